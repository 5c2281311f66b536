// The engine's hash maps. Buckets hold entries sorted by hash (unsigned), found by binary search;
// keys are compared only on equal hashes.
//   krIMap<T>: text keys, ASCII letters folded to lower case (names of files, nodes, widgets)
//   krMap<T>:  text keys used exactly as given
//   krVMap<T>: unsigned 32-bit keys, the key being its own hash
// Maps own their entries and key copies, never the values. They are not walked: owners that
// enumerate keep a kr::List beside the map.
//
// Every map starts with 17 buckets. When the entries outnumber the buckets eight to one the table
// is rebuilt with about twice as many, so that a map of 10^5 node names stays fast; lookups give
// the same answers at any bucket count.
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

constexpr int32_t kMapBuckets = 17;
constexpr int32_t kMapLoad = 8;

// Shared bucket table; Node must have `uint32_t hash`. KeyOps supplies the key handling.
template <typename Node> class MapTable {
public:
  class defTable {
  public:
    int32_t lastIndex = 0;
    kr::List<Node*> entries;
    virtual ~defTable() { entries.DeleteAll(); }
  };

  kr::List<defTable*> buckets;
  int32_t entryCount = 0;

  explicit MapTable(int32_t bucketCount) : initialBuckets(bucketCount > 0 ? bucketCount : 1) {
    buckets.SetCount(initialBuckets);
    for (auto& b : buckets) b = nullptr;
  }
  virtual ~MapTable() { buckets.DeleteAll(); }
  MapTable(const MapTable&) = delete;
  MapTable& operator=(const MapTable&) = delete;

  void Reset() {
    buckets.DeleteAll();
    buckets.SetCount(initialBuckets);
    for (auto& b : buckets) b = nullptr;
    entryCount = 0;
  }

  // Binary search by hash. Returns true when an entry with that hash exists (at *at, the first
  // of its run is not guaranteed); otherwise *at is the insertion position.
  static bool Search(const defTable* table, uint32_t hash, int32_t* at) {
    const int32_t n = table ? table->entries.count : 0;
    if (n == 0) {
      *at = 0;
      return false;
    }
    int32_t low = 0, high = n, probe = high / 2;
    for (;;) {
      uint32_t h = table->entries.data[probe]->hash;
      if (h == hash) {
        *at = probe;
        return true;
      }
      if (probe == low) {
        *at = h < hash ? probe + 1 : probe;
        return false;
      }
      if (h < hash)
        low = probe;
      else
        high = probe;
      probe = (low + high) / 2;
      if (low == high) {
        *at = probe;
        return false;
      }
    }
  }

  defTable*& BucketFor(uint32_t hash) { return buckets.data[hash % (uint32_t)buckets.count]; }

  // Finds the entry with this hash for which `same(entry)` holds.
  template <typename Same> Node* Find(uint32_t hash, Same same) {
    defTable* table = BucketFor(hash);
    int32_t at = 0;
    if (!Search(table, hash, &at)) return nullptr;
    int32_t first = at;
    while (first > 0 && table->entries.data[first - 1]->hash == hash) --first;
    for (int32_t i = first; i < table->entries.count && table->entries.data[i]->hash == hash; ++i) {
      if (same(table->entries.data[i])) {
        table->lastIndex = i;
        return table->entries.data[i];
      }
    }
    return nullptr;
  }

  void Insert(Node* node) {
    if (entryCount >= buckets.count * kMapLoad) Grow();
    defTable*& table = BucketFor(node->hash);
    if (!table) table = new defTable();
    int32_t at = 0;
    Search(table, node->hash, &at);
    // An equal hash goes in front of the entry found.
    table->entries.Insert(at, node);
    table->lastIndex = at;
    ++entryCount;
  }

private:
  int32_t initialBuckets;

  void Grow() {
    kr::List<defTable*> old = std::move(buckets);
    buckets.SetCount(old.count * 2 + 1);
    for (auto& b : buckets) b = nullptr;
    entryCount = 0;
    for (defTable* table : old) {
      if (!table) continue;
      for (Node* node : table->entries) Insert(node);
      table->entries.SetCount(0); // moved, not deleted
    }
    old.DeleteAll();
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
