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
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_str.h"

#include <cstdint>
#include <cstring>

namespace kr {

// h = h * 33 + c for every byte c read as a signed 8-bit value, wrapping at 32 bits.
inline uint32_t TextHash(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; *p; ++p) h = h * 33u + (uint32_t)(int32_t)(int8_t)*p;
  return h;
}

inline char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// Copies the text into `out`, turning only 'A'..'Z' into 'a'..'z' (never a double-byte
// character's second byte).
void FoldCase(KRSTR& out, const char* text);

constexpr int32_t kMapBuckets = 17; // the size every map is created with (its least capacity)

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

  // Adds an entry whose key is not in the table yet.
  void Insert(Node* node) {
    if (!slots)
      Allocate(initialSlots);
    else if ((uint32_t)(entryCount + 1) * 2 > mask + 1)
      Grow();
    Place(node);
    ++entryCount;
  }

private:
  struct Slot {
    uint32_t hash = 0;
    Node* node = nullptr; // none: free
  };
  Slot* slots = nullptr;
  uint32_t mask = 0;
  uint32_t initialSlots;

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
  void Place(Node* node) {
    uint32_t i = Spread(node->hash) & mask;
    while (slots[i].node) i = (i + 1) & mask;
    slots[i].hash = node->hash;
    slots[i].node = node;
  }
  void Grow() {
    Slot* old = slots;
    uint32_t oldCount = mask + 1;
    Allocate(oldCount * 2);
    for (uint32_t i = 0; i < oldCount; ++i)
      if (old[i].node) Place(old[i].node);
    delete[] old;
  }
  void Release() {
    if (slots)
      for (uint32_t i = 0; i <= mask; ++i) delete slots[i].node;
    delete[] slots;
    slots = nullptr;
    mask = 0;
    entryCount = 0;
  }
};

} // namespace kr

// Text-keyed map folding ASCII letters to lower case.
template <typename T> class krIMap {
public:
  struct defNode {
    uint32_t hash = 0;
    KRSTR key; // the case-folded key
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
             std::memcmp(n->key.text, scratch.text, scratch.length) == 0;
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
    auto* node = new defNode();
    node->hash = lastHash;
    node->key = scratch;
    table.Insert(node);
    return node;
  }
  void Set(const char* key, const T& value) {
    if (defNode* node = GetNode(key)) node->value = value;
  }
  void Reset() { table.Reset(); }
  int32_t Count() const { return table.entryCount; }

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
    KRSTR key;
    T value{};
  };

  uint32_t lastHash = 0;

  explicit krMap(int32_t bucketCount = kr::kMapBuckets) : table(bucketCount) {}

  defNode* FindNode(const char* key) {
    if (!key || !*key) return nullptr;
    lastHash = kr::TextHash(key);
    return table.Find(lastHash,
                      [key](defNode* n) { return std::strcmp(n->key.GetText(), key) == 0; });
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
    auto* node = new defNode();
    node->hash = lastHash;
    node->key.Set(key);
    table.Insert(node);
    return node;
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
    auto* node = new defNode();
    node->hash = key;
    table.Insert(node);
    return node;
  }
  void Set(uint32_t key, const T& value) { GetNode(key)->value = value; }
  void Reset() { table.Reset(); }
  int32_t Count() const { return table.entryCount; }

private:
  kr::MapTable<defNode> table;
};
