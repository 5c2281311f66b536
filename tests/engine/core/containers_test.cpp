/*
 * Checks the engine's list, string, hash map, sorted link, class register and text formatter
 * against exact results, including capacities, null pointers and order. The tests share no
 * containers, but the containers build on each other: lists hold strings, and the maps fold and
 * hash their text keys, so a fault in folding or hashing also shows up as failed map lookups. Many
 * cases sit on a boundary, such as a full array, a used-up pool, a text that reads from its own
 * buffer or two keys with one hash.
 */
#include "engine/core/kr_format.h"
#include "engine/core/kr_link.h"
#include "engine/core/kr_list.h"
#include "engine/core/kr_map.h"
#include "engine/core/kr_register.h"
#include "engine/core/kr_str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

TEST(List, GrowsFrom16ByDoubling) {
  kr::List<int> list;
  EXPECT_EQ(list.data, nullptr);
  list.Add(1);
  EXPECT_EQ(list.capacity, 16);
  // One element is already in, so these sixteen make 17 and the last of them forces the step from
  // 16 to 32.
  for (int i = 0; i < 16; ++i) list.Add(i);
  EXPECT_EQ(list.count, 17);
  EXPECT_EQ(list.capacity, 32);
}

TEST(List, SetCountAndReserve) {
  kr::List<int> list;
  // Setting the count on an empty list allocates just that many elements; the minimum of 16
  // applies to Add.
  list.SetCount(5);
  EXPECT_EQ(list.capacity, 5);
  EXPECT_EQ(list.count, 5);
  list.SetCount(2);
  EXPECT_EQ(list.capacity, 5) << "storage never shrinks except for 0";
  list.SetCount(0);
  EXPECT_EQ(list.data, nullptr);
  EXPECT_EQ(list.capacity, 0);
}

TEST(List, RemoveTakesFirstOccurrenceAndKeepsOrder) {
  kr::List<int> list;
  for (int v : {1, 2, 3, 2, 4}) list.Add(v);
  list.Remove(2);
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ((std::vector<int>(list.begin(), list.end())), (std::vector<int>{1, 3, 2, 4}));
  // Removing a value that is not in the list changes nothing.
  list.Remove(9);
  EXPECT_EQ(list.count, 4);
  list.Insert(0, 7);
  // 7 is already at the front and is not added again, while 8 is new and goes to the end.
  list.AddUnique(7);
  list.AddUnique(8);
  EXPECT_EQ((std::vector<int>(list.begin(), list.end())), (std::vector<int>{7, 1, 3, 2, 4, 8}));
}

TEST(List, AddOfOwnElementSurvivesGrowth) {
  kr::List<KRSTR> list;
  // Sixteen elements fill the first allocation exactly, so the next Add has to move the array.
  for (int i = 0; i < 16; ++i) list.Add(KRSTR(std::to_string(i).c_str()));
  list.Add(list[3]); // reference into the array that is about to move
  EXPECT_STREQ(list[16].GetText(), "3");
}

TEST(List, ClassElementsCopyAndMoveWithoutSharing) {
  kr::List<KRSTR> a;
  for (int i = 0; i < 40; ++i) a.Add(KRSTR(("name" + std::to_string(i)).c_str()));
  kr::List<KRSTR> b(a);
  b[0].Set("changed");
  EXPECT_STREQ(a[0].GetText(), "name0");
  kr::List<KRSTR> c;
  c = a;
  kr::List<KRSTR> d(std::move(c));
  EXPECT_EQ(c.count, 0);
  EXPECT_STREQ(d[39].GetText(), "name39");
  a.Insert(1, KRSTR("mid"));
  // The temporary matches by its text, not by its address. With "name0" gone, "mid" moves from
  // index 1 to 0.
  a.Remove(KRSTR("name0"));
  EXPECT_STREQ(a[0].GetText(), "mid");
  EXPECT_STREQ(b[39].GetText(), "name39");
}

// Counts its living instances, so a test can see both a missed and a doubled delete.
struct Counted {
  static int alive;
  Counted() { ++alive; }
  virtual ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(List, DeleteAllDeletesOwnedObjects) {
  kr::List<Counted*> list;
  for (int i = 0; i < 20; ++i) list.Add(new Counted());
  // A null entry must pass through DeleteAll without harm; it adds nothing to the count of 20.
  list.Add(nullptr);
  EXPECT_EQ(Counted::alive, 20);
  list.DeleteAll();
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(list.data, nullptr);
  EXPECT_EQ(list.count, 0);
}

TEST(Str, SetEmptyOwnsNothing) {
  KRSTR s("abc");
  s.Set("");
  EXPECT_EQ(s.text, nullptr);
  EXPECT_EQ(s.length, 0);
  // The text pointer is null now, yet GetText still gives a readable empty string, so callers need
  // no null check.
  EXPECT_STREQ(s.GetText(), "");
  s.Set(nullptr);
  EXPECT_EQ(s.buffer.capacity, 0);
}

TEST(Str, AppendGrowsExactly) {
  KRSTR s("a");
  s.Append("bc");
  EXPECT_EQ(s.length, 3);
  // Three characters and the terminating zero: unlike the list, the string takes no spare room
  // here.
  EXPECT_EQ(s.buffer.capacity, 4);
  EXPECT_STREQ(s.text, "abc");
}

TEST(Str, InsertAndEraseBounds) {
  KRSTR s("abc");
  // A position equal to the length appends. Position 6 in the five characters of "abcde" lies
  // beyond the end, and that call is ignored.
  s.Insert(3, "de", 2);
  EXPECT_STREQ(s.text, "abcde");
  s.Insert(6, "x", 1);
  EXPECT_STREQ(s.text, "abcde");
  s.Insert(0, "_", 1);
  EXPECT_STREQ(s.text, "_abcde");
  s.Erase(1, 2);
  EXPECT_STREQ(s.text, "_cde");
  // Two plus three exceeds the length of 4, and the call is dropped whole rather than cut to the
  // two characters that remain.
  s.Erase(2, 3); // past the end: nothing
  EXPECT_STREQ(s.text, "_cde");
  s.Erase(0, 4);
  EXPECT_EQ(s.text, nullptr);
  EXPECT_EQ(s.buffer.capacity, 0);
}

TEST(Str, OperationsFromOwnBuffer) {
  KRSTR s("hello");
  s.Append(s.text); // may reallocate while reading from itself
  EXPECT_STREQ(s.text, "hellohello");
  // The source lies inside the buffer that is being replaced, so it must not be freed or
  // overwritten before it is read.
  s.Set(s.text + 5);
  EXPECT_STREQ(s.text, "hello");
  EXPECT_EQ(s.length, 5);
  s.Set(s.text);
  EXPECT_STREQ(s.text, "hello");
  // The source "hel" spans the insertion point: "he" + "hel" + "llo". Copying after the tail has
  // moved, without allowing for the overlap, would read bytes already overwritten.
  s.Insert(2, s.text, 3);
  EXPECT_STREQ(s.text, "hehelllo");
}

TEST(Str, DoubleByteTextIsBytes) {
  KRSTR s("\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9");
  EXPECT_EQ(s.length, 8);
}

TEST(Map, CaseFoldingOnlyForIMap) {
  krIMap<int> imap;
  imap.Set("UI01.PNG", 1);
  int v = 0;
  EXPECT_TRUE(imap.Find("ui01.png", &v));
  EXPECT_EQ(v, 1);
  // The node keeps the folded key; the spelling given to Set is not preserved.
  EXPECT_STREQ(imap.FindNode("Ui01.Png")->key.GetText(), "ui01.png");
  krMap<int> map;
  map.Set("UI01.PNG", 1);
  map.Set("ui01.png", 2);
  EXPECT_TRUE(map.Find("UI01.PNG", &v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(map.Find("ui01.png", &v));
  EXPECT_EQ(v, 2);
  EXPECT_FALSE(map.Find("Ui01.png", &v));
  EXPECT_FALSE(map.Find("", &v));
  EXPECT_FALSE(imap.Find(nullptr, &v));
}

TEST(Map, FoldingLeavesDoubleByteAndNonAsciiAlone) {
  // 0xC4 would become 0xE4 under a Latin-1 fold; both bytes of a Big5 character stay as they are.
  krIMap<int> map;
  map.Set("A\xC4X", 1);
  // A null result pointer asks only whether the key exists.
  EXPECT_TRUE(map.Find("a\xC4X", nullptr));
  EXPECT_FALSE(map.Find("a\xC4x", nullptr)) << "X is the second byte of a Big5 character";
  EXPECT_FALSE(map.Find("a\xE4X", nullptr));
  map.Set("\xA4\x48Z", 2); // a Big5 character whose second byte is 'H', then a letter
  EXPECT_TRUE(map.Find("\xA4\x48z", nullptr));
  EXPECT_FALSE(map.Find("\xA4\x68z", nullptr));
}

// Folding eight bytes at a time gives what folding byte by byte gives, whatever mix of ASCII,
// lead bytes and other high bytes, at every length and start.
TEST(Map, WordFoldingMatchesByteFolding) {
  // The plain reference version: a byte from 0x81 to 0xFE is a lead byte and shields the one after
  // it. A lead byte at the very end just ends the loop.
  auto byteByByte = [](std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
      if ((unsigned char)s[i] >= 0x81 && (unsigned char)s[i] <= 0xFE) {
        ++i;
        continue;
      }
      if (s[i] >= 'A' && s[i] <= 'Z') s[i] = (char)(s[i] + 32);
    }
    return s;
  };
  // Letters, their neighbours '@', '[', '`', '{', lead bytes whose second byte is a letter, 0x80
  // and 0xFF (no lead bytes), and a zero byte.
  const char alphabet[] = "AZaz@[`{Mq09 \x81\xA4\xFE\x80\xFF";
  const size_t letters = sizeof alphabet - 1;
  // A fixed seed gives the same texts on each run, so a failing round can be repeated.
  uint32_t seed = 5;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Lengths run from 0 to 40, which covers every remainder left over after whole eight-byte
    // words.
    const size_t length = round % 41;
    for (size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The high bits are used because the low bits of such a generator repeat quickly. The one
      // extra pick stands for the zero byte.
      const size_t pick = (seed >> 16) % (letters + 1);
      text.push_back(pick == letters ? '\0' : alphabet[pick]);
    }
    // Runs of ASCII long enough for whole words, now and then.
    if (round % 3 == 0)
      text.insert(std::min(text.size(), (size_t)(round % 7)), "HelloWORLD-Zebra[Apple]");
    std::string folded = text;
    // The length is passed along, so a zero byte inside the text must not end the folding.
    kr::FoldInPlace(folded.data(), (int32_t)folded.size());
    ASSERT_EQ(folded, byteByByte(text)) << "round " << round;
  }
}

TEST(Map, TextHashReadsSignedBytes) {
  EXPECT_EQ(kr::TextHash(""), 0u);
  EXPECT_EQ(kr::TextHash("a"), 97u);
  // Each step multiplies by 33 and adds the next byte as a signed value, modulo 2^32: "ab" gives
  // 3201 + 98 = 3299, and "a\x80" below gives 3201 - 128 = 3073.
  EXPECT_EQ(kr::TextHash("ab"), 97u * 33u + 98u);
  EXPECT_EQ(kr::TextHash("\xFF"), 0xFFFFFFFFu); // -1
  EXPECT_EQ(kr::TextHash("a\x80"), 97u * 33u - 128u);
}

TEST(Map, FoldedHashIsTheHashOfTheFoldedCopy) {
  // The hash batched lookups compute without copying must be the one the map stores under.
  const char* keys[] = {"",
                        "Abc",
                        "ALICE.png",
                        "\xA4\x48Z",
                        "\xA4Q\xA4q",
                        "ZZ\xA4",
                        "\x81"
                        "A",
                        "\xFF"
                        "Ab",
                        "10000130"};
  for (const char* key : keys) {
    KRSTR folded;
    kr::FoldCase(folded, key);
    EXPECT_EQ(kr::FoldedTextHash(key), kr::TextHash(folded.GetText())) << key;
    EXPECT_EQ(krIMap<int>::HashOf(key), kr::TextHash(folded.GetText())) << key;
  }
  // A lookup with the hash known finds exactly what FindNode finds.
  krIMap<int> map;
  for (const char* key : {"Abc", "\xA4\x48Z", "ZZ\xA4", "10000130", "\xA4Q"}) map.Set(key, 1);
  const char* probes[] = {"abc",     "ABC",      "abC ",    "\xA4\x48z", "\xA4\x68z", "zz\xA4",
                          "zz\xA4x", "10000130", "1000013", "\xA4q",     "\xA4Q",     "ab"};
  // Comparing node pointers covers misses too: for a probe such as "1000013", a mere prefix of a
  // key, both calls must return null.
  for (const char* probe : probes)
    EXPECT_EQ(map.FindNodeHashed(probe, krIMap<int>::HashOf(probe)), map.FindNode(probe)) << probe;
  // Making an entry with the hash known: found by every spelling, and made only once.
  krIMap<int> made;
  // Four spellings fold to two keys, so each counter ends at 2. This relies on a new entry's value
  // starting at zero.
  for (const char* key : {"Abc", "\xA4\x48Z", "abc", "\xA4\x48z"})
    made.GetNodeHashed(key, krIMap<int>::HashOf(key))->value++;
  EXPECT_EQ(made.Count(), 2);
  for (const char* probe : {"ABC", "\xA4\x48z"}) {
    ASSERT_NE(made.FindNode(probe), nullptr) << probe;
    EXPECT_EQ(made.FindNode(probe)->value, 2) << probe;
  }
  EXPECT_EQ(made.FindNode("\xA4\x68z"), nullptr); // the second byte of a character keeps its case
  // An empty key gets no entry, so callers must expect null here.
  EXPECT_EQ(made.GetNodeHashed("", 0), nullptr);
  // Room made ahead keeps every entry findable, before and after.
  made.Reserve(1000);
  for (int i = 0; i < 1000; ++i) made.Set(("key" + std::to_string(i)).c_str(), i);
  EXPECT_EQ(made.Count(), 1002);
  EXPECT_EQ(made.FindNode("KEY999")->value, 999);
  EXPECT_EQ(made.FindNode("abc")->value, 2);
}

TEST(Map, CollidingKeysAreBothFound) {
  // 'a'*33 + 'Q' == 'b'*33 + '0': two keys, one hash, one bucket.
  std::string first = "aQ", second = "b0";
  // Both sums are 3282. Were the hashes to differ, the rest would pass without testing a
  // collision, hence the assertion.
  ASSERT_EQ(kr::TextHash(first.c_str()), kr::TextHash(second.c_str()));
  krMap<int> map;
  map.Set(first.c_str(), 1);
  map.Set(second.c_str(), 2);
  int v = 0;
  ASSERT_TRUE(map.Find(first.c_str(), &v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(map.Find(second.c_str(), &v));
  EXPECT_EQ(v, 2);
  EXPECT_EQ(map.Count(), 2);
}

TEST(Map, ManyKeysSurviveGrowthAndReset) {
  krIMap<int> map;
  krVMap<int> vmap;
  for (int i = 0; i < 20000; ++i) {
    // Stored in mixed case and looked up in upper case below, so growth must keep entries under
    // their folded hash.
    map.Set(("Key" + std::to_string(i)).c_str(), i);
    // Multiplying by an odd number modulo 2^32 never maps two values to one, so the 20000 keys are
    // distinct yet scattered.
    vmap.Set((uint32_t)i * 2654435761u, i);
  }
  for (int i = 0; i < 20000; i += 7) {
    int v = -1;
    ASSERT_TRUE(map.Find(("KEY" + std::to_string(i)).c_str(), &v));
    EXPECT_EQ(v, i);
    ASSERT_TRUE(vmap.Find((uint32_t)i * 2654435761u, &v));
    EXPECT_EQ(v, i);
  }
  EXPECT_FALSE(map.Find("key20000", nullptr));
  EXPECT_EQ(map.Count(), 20000);
  map.Reset();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_FALSE(map.Find("key1", nullptr));
  // Reset must leave a map that can be filled again, not just an empty one.
  map.Set("key1", 5);
  EXPECT_TRUE(map.Find("KEY1", nullptr));
}

TEST(Link, SortedInsertKeepsEqualKeysInOrder) {
  kr::Link<int> link(4);
  // The second argument is the sort key, lowest first. 10 and 30 share key 2 and stay in the order
  // they were added.
  link.AddSorted(10, 2);
  link.AddSorted(20, 1);
  link.AddSorted(30, 2);
  std::vector<int> order;
  for (auto* n = link.head; n; n = n->next) order.push_back(n->value);
  EXPECT_EQ(order, (std::vector<int>{20, 10, 30}));
  // Walking back from the tail checks the prev links, which the forward walk never touches.
  std::vector<int> back;
  for (auto* n = link.tail; n; n = n->prev) back.push_back(n->value);
  EXPECT_EQ(back, (std::vector<int>{30, 10, 20}));
  EXPECT_NE(link.AddSorted(40, 0), nullptr);
  EXPECT_EQ(link.AddSorted(50, 0), nullptr) << "pool of 4 is used up";
  EXPECT_EQ(link.head->value, 40);
  link.Clear();
  EXPECT_EQ(link.count, 0);
  EXPECT_EQ(link.AddSorted(1, 5)->index, 0) << "pool reused from the start";
}

TEST(Link, DefaultPoolIs1024) {
  kr::Link<int> link;
  // The repeating keys 0 to 6 make most insertions land inside the chain instead of at its end.
  for (int i = 0; i < 1024; ++i) ASSERT_NE(link.AddSorted(i, (float)(i % 7)), nullptr);
  EXPECT_EQ(link.AddSorted(0, 0), nullptr);
}

TEST(LinkU, SortedInsertAndRemove) {
  kr::LinkU<int> link;
  link.AddSorted(1, 3);
  auto* mid = link.AddSorted(2, 2);
  link.AddSorted(3, 2);
  link.AddSorted(4, 0);
  // The node sits between 4 and 3, so both neighbours must be joined again, in a run of equal
  // keys.
  link.Remove(mid);
  std::vector<int> order;
  for (auto* n = link.head; n; n = n->next) order.push_back(n->value);
  EXPECT_EQ(order, (std::vector<int>{4, 3, 1}));
  EXPECT_EQ(link.tail->value, 1);
}

// The non-zero id shows that the registered function really constructed the object.
struct Widget {
  virtual ~Widget() = default;
  int id = 42;
};

TEST(Register, CreatesByExactName) {
  krRegister reg;
  reg.Register("Panel", []() -> void* { return new Widget(); });
  // Create returns an untyped pointer that the caller owns. The cast must name the very type the
  // function made, since void* carries no adjustment between base and derived classes.
  auto* w = static_cast<Widget*>(reg.Create("Panel"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id, 42);
  delete w;
  EXPECT_EQ(reg.Create("panel"), nullptr);
  EXPECT_EQ(reg.Create("Button"), nullptr);
  ASSERT_EQ(reg.names.count, 1);
  EXPECT_STREQ(reg.names[0], "Panel");
}

TEST(Format, CutsAt4096AndIsPerThread) {
  std::string big(5000, 'x');
  const char* text = FormatText("%s", big.c_str());
  EXPECT_EQ(std::string(text).size(), 4095u);
  char small[8];
  // Eight bytes hold seven characters and the terminator, so "1234-5678" loses its last two
  // digits.
  EXPECT_STREQ(FormatInto(small, sizeof small, "%d-%d", 1234, 5678), "1234-56");

  const char* mine = FormatText("main %d", 1);
  std::string other;
  // The worker copies its text into a string because a per-thread buffer ends with its thread.
  // Joining first means a shared buffer would already have overwritten "main 1" when it is
  // checked.
  std::thread([&] { other = FormatText("worker %d", 2); }).join();
  EXPECT_STREQ(mine, "main 1");
  EXPECT_EQ(other, "worker 2");
}
