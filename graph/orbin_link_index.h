// OrbinLinkIndex: every link by the unordered pair of its end nodes, so that finding the link
// between two nodes takes constant time. Open addressing over one flat array: a lookup touches
// one slot (rarely a few), which matters when a loaded file makes hundreds of thousands of links.
#pragma once

#include <cstdint>
#include <vector>

class OrbinLink;
class OrbinNode;

class OrbinLinkIndex {
public:
  // The link between the two nodes (either order), or none. Keyed by the nodes' addresses, so
  // that a lookup reads no node.
  OrbinLink* Find(const OrbinNode* a, const OrbinNode* b) const {
    if (slots.empty()) return nullptr;
    const Key key = KeyOf(a, b);
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      if (!slots[i].link) return nullptr;
      if (slots[i].key.low == key.low && slots[i].key.high == key.high) return slots[i].link;
    }
  }

  // Loads the slot the pair lands on and gives a word of it: batched callers touch it early.
  uintptr_t Touch(const OrbinNode* a, const OrbinNode* b) const {
    return slots.empty() ? 0 : slots[Hash(KeyOf(a, b)) & mask].key.low;
  }

  // Adds a link for a pair that has none yet.
  void Add(const OrbinNode* a, const OrbinNode* b, OrbinLink* link) {
    if ((count + 1) * 2 > slots.size()) Grow();
    Place(KeyOf(a, b), link);
    ++count;
  }

  void Clear() {
    slots.clear();
    slots.shrink_to_fit();
    count = 0;
    mask = 0;
  }

private:
  struct Key {
    uintptr_t low = 0, high = 0;
  };
  struct Slot {
    Key key;
    OrbinLink* link = nullptr; // none: the slot is free
  };
  std::vector<Slot> slots;
  size_t count = 0;
  size_t mask = 0;

  static Key KeyOf(const OrbinNode* a, const OrbinNode* b) {
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? Key{x, y} : Key{y, x};
  }
  static size_t Hash(const Key& key) {
    uint64_t h = (uint64_t)key.low * 0x9E3779B97F4A7C15ull ^ (uint64_t)key.high;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return (size_t)h;
  }
  void Place(const Key& key, OrbinLink* link) {
    size_t i = Hash(key) & mask;
    while (slots[i].link) i = (i + 1) & mask;
    slots[i] = {key, link};
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 64 : old.size() * 2, Slot());
    mask = slots.size() - 1;
    for (const Slot& s : old)
      if (s.link) Place(s.key, s.link);
  }
};
