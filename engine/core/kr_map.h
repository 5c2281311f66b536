// The engine's hash maps.
//   krIMap<T>: text keys, ASCII letters folded to lower case (names of files, nodes, widgets)
//   krMap<T>:  text keys used exactly as given
//   krVMap<T>: unsigned 32-bit keys, the key being its own hash
// Maps own their entries and key copies, never the values. They are not walked: owners that
// enumerate keep a kr::List beside the map. Entries are never removed one by one; Reset empties.
//
// The table is open addressing over one flat array of (hash, entry) slots, at most half full,
// doubling as it grows: a lookup reads one slot (rarely a few) and touches an entry only when the
// hash matches, so a map of 10^5 node names stays fast. Keys are compared only on equal hashes.
// Entries, and the bytes of text keys right behind them, come from the map's own arena: the
// entries of a large map sit together in memory instead of scattered between the objects they
// name, so a lookup costs one or two cache misses rather than several page walks.
#pragma once

#include "engine/core/kr_assert.h"
#include "engine/core/kr_list.h"
#include "engine/core/kr_str.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace kr {

// h = h * 33 + c for every byte c read as a signed 8-bit value, wrapping at 32 bits.
inline uint32_t TextHash(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; *p; ++p) h = h * 33u + (uint32_t)(int32_t)(int8_t)*p;
  return h;
}

// A code page 950 lead byte: it and the byte after it form one character, left unfolded.
inline bool IsLeadByte(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

inline char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}
// Folds `length` bytes in place, as FoldCase does.
void FoldInPlace(char* text, int32_t length);

// Copies the text into `out`, turning only 'A'..'Z' into 'a'..'z' (never a double-byte
// character's second byte).
void FoldCase(KRSTR& out, const char* text);
// TextHash of the folded text, without making the copy.
uint32_t FoldedTextHash(const char* text);

// Byte-equality of two keys of the same length: keys are short, so words are compared in place
// rather than through a library call.
inline bool SameKeyBytes(const char* a, const char* b, int32_t length) {
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

constexpr int32_t kMapBuckets = 17; // the size every map is created with (its least capacity)

// Bump allocation in chunks that are freed all at once; chunks grow from 1 KiB to 256 KiB so that
// the many small maps of the engine stay small.
class MapArena {
public:
  MapArena() = default;
  MapArena(const MapArena&) = delete;
  MapArena& operator=(const MapArena&) = delete;
  ~MapArena() { Release(); }

  // `bytes` of storage aligned for any entry; never fails (operator new throws on exhaustion).
  void* Allocate(size_t bytes);
  void Release();

private:
  struct Chunk {
    Chunk* next;
    size_t size; // usable bytes after the header
  };
  Chunk* chunks = nullptr;
  char* cursor = nullptr;
  char* limit = nullptr;
  size_t nextChunkSize = 1024;
};

// A text key kept in the map's arena beside its entry (zero-terminated).
struct MapKey {
  const char* text = nullptr;
  int32_t length = 0;
  const char* GetText() const { return text ? text : ""; }
};

// Whether `key` folds to the stored (folded) key, folding as FoldCase does.
inline bool SameFoldedKey(const MapKey& stored, const char* key) {
  int32_t i = 0;
  for (; i < stored.length; ++i) {
    const char c = key[i];
    if (!c) return false;
    if (IsLeadByte((unsigned char)c) && key[i + 1]) {
      // A double-byte character: both bytes as they are.
      if (stored.text[i] != c || i + 1 >= stored.length || stored.text[i + 1] != key[i + 1])
        return false;
      ++i;
      continue;
    }
    if (stored.text[i] != FoldAscii(c)) return false;
  }
  return key[i] == 0;
}

// Shared slot table; Node must have `uint32_t hash`.
template <typename Node> class MapTable {
public:
  int32_t entryCount = 0;

  explicit MapTable(int32_t initialSize) : initialSlots(SlotsFor(initialSize)) {}
  virtual ~MapTable() { Release(); }
  MapTable(const MapTable&) = delete;
  MapTable& operator=(const MapTable&) = delete;

  // Deletes every entry and restores the initial size.
  void Reset() { Release(); }

  // Finds the entry with this hash for which `same(entry)` holds.
  template <typename Same> Node* Find(uint32_t hash, Same same) const {
    if (!slots) return nullptr;
    for (uint32_t i = Spread(hash) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (!slot.node) return nullptr;
      if (slot.hash == hash && same(slot.node)) return slot.node;
    }
  }

  // Loads the slot a hash lands on and gives the entry it holds (or none): batched callers touch
  // it to start the entry's miss early.
  const Node* FirstEntry(uint32_t hash) const {
    return slots ? slots[Spread(hash) & mask].node : nullptr;
  }

  // A new entry in the arena, with `keyBytes` more bytes right behind it for its key; the
  // caller fills it and then inserts it.
  Node* NewEntry(size_t keyBytes = 0) {
    void* storage = arena.Allocate(sizeof(Node) + keyBytes);
    return new (storage) Node();
  }

  // Room for `more` further entries, so that inserting them does not grow the table on the way.
  void Reserve(int32_t more) {
    if (more <= 0) return;
    const uint32_t needed = SlotsFor(entryCount + more);
    if (!slots) {
      Allocate(needed > initialSlots ? needed : initialSlots);
      return;
    }
    if (needed > mask + 1) Rehash(needed);
  }
  // Adds an entry (made by NewEntry) whose key is not in the table yet.
  Node* Insert(Node* node) {
    KR_ASSERT(node != nullptr);
    KR_ASSERT(!slots || !Find(node->hash, [node](const Node* n) { return SameKey(n, node); }));
    if (!slots)
      Allocate(initialSlots);
    else if ((uint32_t)(entryCount + 1) * 2 > mask + 1)
      Grow();
    Place(node);
    ++entryCount;
    KR_ASSERT((uint32_t)entryCount * 2 <= mask + 1); // at most half full: every probe ends
    return node;
  }

private:
  struct Slot {
    uint32_t hash = 0;
    Node* node = nullptr; // none: free
  };
  Slot* slots = nullptr;
  uint32_t mask = 0;
  uint32_t initialSlots;
  MapArena arena;

  // The text hash varies little in its low bits between similar keys: mix before masking.
  static uint32_t Spread(uint32_t hash) {
    hash ^= hash >> 16;
    hash *= 0x7FEB352Du;
    hash ^= hash >> 15;
    return hash;
  }
  static uint32_t SlotsFor(int32_t entries) {
    uint32_t n = 32;
    while (n < (uint32_t)(entries > 0 ? entries : 1) * 2) n *= 2;
    return n;
  }
  void Allocate(uint32_t count) {
    slots = new Slot[count]();
    mask = count - 1;
  }
  void Place(uint32_t hash, Node* node) {
    uint32_t i = Spread(hash) & mask;
    while (slots[i].node) i = (i + 1) & mask;
    slots[i].hash = hash;
    slots[i].node = node;
  }
  void Place(Node* node) { Place(node->hash, node); }
  // Whether two entries have one key: text entries compare their stored keys (already folded in
  // a folding map), value-keyed entries their hashes, which are the keys.
  static bool SameKey(const Node* a, const Node* b) {
    if constexpr (requires { a->key.length; })
      return a->key.length == b->key.length &&
             SameKeyBytes(a->key.GetText(), b->key.GetText(), a->key.length);
    else
      return a->hash == b->hash;
  }
  void Grow() { Rehash((mask + 1) * 2); }
  // Rehashes from the slots' copies of the hashes: no entry is read.
  void Rehash(uint32_t count) {
    Slot* old = slots;
    uint32_t oldCount = mask + 1;
    Allocate(count);
    for (uint32_t i = 0; i < oldCount; ++i)
      if (old[i].node) Place(old[i].hash, old[i].node);
    delete[] old;
  }
  void Release() {
    if (slots)
      for (uint32_t i = 0; i <= mask; ++i)
        if (slots[i].node) slots[i].node->~Node();
    arena.Release();
    delete[] slots;
    slots = nullptr;
    mask = 0;
    entryCount = 0;
  }
};

// An entry of a text-keyed map with its key's bytes copied right behind it.
template <typename Node, typename Table>
Node* NewTextEntry(Table& table, uint32_t hash, const char* key, int32_t length) {
  Node* node = table.NewEntry((size_t)length + 1);
  char* bytes = reinterpret_cast<char*>(node + 1);
  std::memcpy(bytes, key, (size_t)length);
  bytes[length] = 0;
  node->hash = hash;
  node->key.text = bytes;
  node->key.length = length;
  return node;
}

} // namespace kr

// Text-keyed map folding ASCII letters to lower case.
template <typename T> class krIMap {
public:
  struct defNode {
    uint32_t hash = 0;
    kr::MapKey key; // the case-folded key
    T value{};
  };

  KRSTR scratch;         // case-folded copy of the key being processed
  uint32_t lastHash = 0; // hash of the key last processed

  explicit krIMap(int32_t bucketCount = kr::kMapBuckets) : table(bucketCount) {}

  defNode* FindNode(const char* key) {
    if (!key || !*key) return nullptr;
    Prepare(key);
    return table.Find(lastHash, [this](defNode* n) {
      return n->key.length == scratch.length &&
             kr::SameKeyBytes(n->key.text, scratch.text, scratch.length);
    });
  }
  bool Find(const char* key, T* out) {
    defNode* node = FindNode(key);
    if (!node) return false;
    if (out) *out = node->value;
    return true;
  }
  // Finds or creates the entry; the key must not be empty.
  defNode* GetNode(const char* key) {
    if (defNode* node = FindNode(key)) return node;
    if (!key || !*key) return nullptr;
    return table.Insert(kr::NewTextEntry<defNode>(table, lastHash, scratch.text, scratch.length));
  }
  void Set(const char* key, const T& value) {
    if (defNode* node = GetNode(key)) node->value = value;
  }
  void Reset() { table.Reset(); }
  int32_t Count() const { return table.entryCount; }

  // FindNode for a key whose HashOf is known: compares while folding, without the scratch copy.
  defNode* FindNodeHashed(const char* key, uint32_t hash) const {
    if (!key || !*key) return nullptr;
    return table.Find(hash, [key](defNode* n) { return kr::SameFoldedKey(n->key, key); });
  }

  // Room for `more` further keys (see MapTable::Reserve).
  void Reserve(int32_t more) { table.Reserve(more); }
  // GetNode for a key whose HashOf is known; the key is folded in its entry (scratch is not
  // used).
  defNode* GetNodeHashed(const char* key, uint32_t hash) {
    if (defNode* node = FindNodeHashed(key, hash)) return node;
    if (!key || !*key) return nullptr;
    const int32_t length = (int32_t)std::strlen(key);
    defNode* node = kr::NewTextEntry<defNode>(table, hash, key, length);
    kr::FoldInPlace(const_cast<char*>(node->key.text), length);
    lastHash = hash;
    return table.Insert(node);
  }

  // The hash a key is stored under, and the entry its slot holds (see MapTable::FirstEntry).
  static uint32_t HashOf(const char* key) { return key ? kr::FoldedTextHash(key) : 0; }
  const defNode* FirstEntry(uint32_t hash) const { return table.FirstEntry(hash); }

private:
  kr::MapTable<defNode> table;
  void Prepare(const char* key) {
    kr::FoldCase(scratch, key);
    lastHash = kr::TextHash(scratch.GetText());
  }
};

// Text-keyed map using the key exactly as given.
template <typename T> class krMap {
public:
  struct defNode {
    uint32_t hash = 0;
    kr::MapKey key;
    T value{};
  };

  uint32_t lastHash = 0;

  explicit krMap(int32_t bucketCount = kr::kMapBuckets) : table(bucketCount) {}

  defNode* FindNode(const char* key) {
    if (!key || !*key) return nullptr;
    lastHash = kr::TextHash(key);
    return table.Find(lastHash, [key](defNode* n) { return std::strcmp(n->key.text, key) == 0; });
  }
  bool Find(const char* key, T* out) {
    defNode* node = FindNode(key);
    if (!node) return false;
    if (out) *out = node->value;
    return true;
  }
  defNode* GetNode(const char* key) {
    if (defNode* node = FindNode(key)) return node;
    if (!key || !*key) return nullptr;
    return table.Insert(kr::NewTextEntry<defNode>(table, lastHash, key, (int32_t)std::strlen(key)));
  }
  void Set(const char* key, const T& value) {
    if (defNode* node = GetNode(key)) node->value = value;
  }
  void Reset() { table.Reset(); }
  int32_t Count() const { return table.entryCount; }

private:
  kr::MapTable<defNode> table;
};

// Map keyed by an unsigned 32-bit value, which is also its hash.
template <typename T> class krVMap {
public:
  struct defNode {
    uint32_t hash = 0; // the key
    T value{};
  };

  explicit krVMap(int32_t bucketCount = kr::kMapBuckets) : table(bucketCount) {}

  defNode* FindNode(uint32_t key) {
    return table.Find(key, [](defNode*) { return true; });
  }
  bool Find(uint32_t key, T* out) {
    defNode* node = FindNode(key);
    if (!node) return false;
    if (out) *out = node->value;
    return true;
  }
  defNode* GetNode(uint32_t key) {
    if (defNode* node = FindNode(key)) return node;
    defNode* node = table.NewEntry();
    node->hash = key;
    return table.Insert(node);
  }
  void Set(uint32_t key, const T& value) { GetNode(key)->value = value; }
  void Reset() { table.Reset(); }
  int32_t Count() const { return table.entryCount; }

private:
  kr::MapTable<defNode> table;
};
