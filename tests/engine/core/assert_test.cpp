// KR_ASSERT: an invariant that a comment states stops the program when it does not hold (in the
// builds that check them), and the checks stay silent while it holds.
#include "engine/core/kr_assert.h"
#include "engine/core/kr_list.h"
#include "engine/core/kr_map.h"
#include "engine/core/kr_small_alloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using TextTable = kr::MapTable<krMap<int>::defNode>;
using ValueTable = kr::MapTable<krVMap<int>::defNode>;

// Builds a filled entry but leaves it out of the table; the caller hands it to Insert. That gap
// lets a test alter the hash first or build two entries with the same key.
krMap<int>::defNode* TextEntry(TextTable& table, const char* key) {
  return kr::NewTextEntry<krMap<int>::defNode>(table, kr::TextHash(key), key,
                                               (int32_t)std::strlen(key));
}

} // namespace

TEST(Assert, InvariantsThatHoldPassTheirChecks) {
  kr::List<int> list;
  for (int i = 0; i < 40; ++i) list.Add(i);
  EXPECT_EQ(list[0] + list[39], 39);

  // Keys of one hash are different keys: both go in.
  TextTable table(kr::kMapBuckets);
  auto* first = table.Insert(TextEntry(table, "a"));
  auto* second = TextEntry(table, "b");
  // With both hashes equal, Insert can only tell the entries apart by their text, so a duplicate
  // check on the hash alone would stop this valid case.
  second->hash = first->hash;
  table.Insert(second);
  EXPECT_EQ(table.entryCount, 2);

  void* block = kr::SmallAllocate(kr::kSmallBlockMax);
  kr::SmallFree(block, kr::kSmallBlockMax);
}

#if KR_ASSERTS_ON
TEST(AssertDeathTest, ViolatedInvariantsStopTheProgram) {
  // The threadsafe style runs the test binary afresh for each death instead of only forking it, so
  // threads of the parent cannot upset the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<void()> violate;
    const char* condition; // a piece of the printed condition
  };
  const Case cases[] = {
      {"index past the end",
       [] {
         kr::List<int> list;
         list.Add(1);
         (void)list[1];
       },
       "i < count"},
      {"negative index",
       [] {
         const kr::List<int> list;
         (void)list[-1];
       },
       "i >= 0"},
      {"text key inserted twice",
       [] {
         TextTable table(kr::kMapBuckets);
         table.Insert(TextEntry(table, "Ann"));
         table.Insert(TextEntry(table, "Ann"));
       },
       "!Find"},
      {"value key inserted twice",
       [] {
         ValueTable table(kr::kMapBuckets);
         // A value key has no text, its hash is the key. The first pass stores 7 and must survive;
         // the second pass has to die.
         for (int i = 0; i < 2; ++i) {
           auto* entry = table.NewEntry();
           entry->hash = 7;
           table.Insert(entry);
         }
       },
       "!Find"},
      {"small block freed with a size it cannot have",
       [] { kr::SmallFree(kr::SmallAllocate(16), kr::kSmallBlockMax + 1); },
       "bytes <= kSmallBlockMax"},
      {"small block of no bytes", [] { (void)kr::SmallAllocate(0); }, "bytes >= 1"},
  };
  // Each violation runs in a child process, so the loop goes on after a death. The condition
  // becomes part of a regular expression, so special characters in a new case need escaping.
  for (const Case& c : cases)
    EXPECT_DEATH(c.violate(), std::string("invariant does not hold: .*") + c.condition) << c.what;
}
#endif
