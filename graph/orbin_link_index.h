// OrbinLinkIndex: every link by the unordered pair of its end nodes, so that finding the link
// between two nodes takes constant time. Open addressing over flat arrays: a lookup touches one
// slot (rarely a few), which matters when a loaded file makes hundreds of thousands of links.
//
// The pairs are spread over kShards independent tables by their hash. Calls for pairs of
// different shards touch different memory, so a bulk loader can fill the index from several
// threads, one set of shards each.
#pragma once

#include "engine/core/kr_assert.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class OrbinLink;
class OrbinNode;

class OrbinLinkIndex {
public:
  static constexpr size_t kShards = 64;

  // The link between the two nodes (either order), or none. Keyed by the nodes' addresses, so
  // that a lookup reads no node.
  OrbinLink* Find(const OrbinNode* a, const OrbinNode* b) const {
    const Key key = KeyOf(a, b);
    const size_t hash = Hash(key);
    const Shard& shard = shards[ShardOfHash(hash)];
    if (shard.slots.empty()) return nullptr;
    for (size_t i = hash & shard.mask;; i = (i + 1) & shard.mask) {
      const Slot& slot = shard.slots[i];
      if (!slot.link) return nullptr;
      if (slot.key.low == key.low && slot.key.high == key.high) return slot.link;
    }
  }

  // Loads the slot the pair lands on and gives a word of it: batched callers touch it early.
  uintptr_t Touch(const OrbinNode* a, const OrbinNode* b) const {
    const Key key = KeyOf(a, b);
    const size_t hash = Hash(key);
    const Shard& shard = shards[ShardOfHash(hash)];
    return shard.slots.empty() ? 0 : shard.slots[hash & shard.mask].key.low;
  }

  // Adds a link for a pair that has none yet. The link is only stored, not read.
  void Add(const OrbinNode* a, const OrbinNode* b, OrbinLink* link) {
    KR_ASSERT(link != nullptr); // a slot without a link is a free one
    KR_ASSERT(!Find(a, b));
    const Key key = KeyOf(a, b);
    const size_t hash = Hash(key);
    Shard& shard = shards[ShardOfHash(hash)];
    if ((shard.count + 1) * 2 > shard.slots.size()) shard.Grow(shard.count + 1);
    shard.Place(key, hash, link);
    ++shard.count;
  }

  // The shard a pair belongs to: pairs of different shards may be added at the same time.
  static size_t ShardOf(const OrbinNode* a, const OrbinNode* b) {
    return ShardOfHash(Hash(KeyOf(a, b)));
  }
  // Makes room for `more` further pairs in one shard, so that adding them rehashes nothing.
  void ReserveShard(size_t shardIndex, size_t more) {
    Shard& shard = shards[shardIndex];
    if ((shard.count + more) * 2 > shard.slots.size()) shard.Grow(shard.count + more);
  }

  void Clear() {
    for (Shard& shard : shards) {
      shard.slots.clear();
      shard.slots.shrink_to_fit();
      shard.count = 0;
      shard.mask = 0;
    }
  }

private:
  struct Key {
    uintptr_t low = 0, high = 0;
  };
  struct Slot {
    Key key;
    OrbinLink* link = nullptr; // none: the slot is free
  };
  // A cache line each: threads that fill different shards do not share lines.
  struct alignas(64) Shard {
    std::vector<Slot> slots;
    size_t count = 0;
    size_t mask = 0;

    void Place(const Key& key, size_t hash, OrbinLink* link) {
      size_t i = hash & mask;
      while (slots[i].link) i = (i + 1) & mask;
      slots[i] = {key, link};
    }
    // At least twice `needed` slots, a power of two.
    void Grow(size_t needed) {
      size_t size = slots.empty() ? 16 : slots.size();
      while (size < needed * 2) size *= 2;
      std::vector<Slot> old = std::move(slots);
      slots.assign(size, Slot());
      mask = size - 1;
      for (const Slot& s : old)
        if (s.link) Place(s.key, Hash(s.key), s.link);
    }
  };
  Shard shards[kShards];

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
  // The top bits pick the shard; the slot within it comes from the low bits.
  static size_t ShardOfHash(size_t hash) { return (size_t)((uint64_t)hash >> 58); }
  static_assert(kShards == 64, "ShardOfHash takes six bits");
};
