// krMRMMinList: the vertices of a progressive mesh sorted by the cost of their cheapest collapse,
// lowest first; equal costs keep the order in which they were added.
//
// Two forms that give the same head after every change:
// - literal: kr::LinkU, each insertion walking from the head to the first greater cost.
//   Quadratic over a whole simplification; kept so tests can check the fast form.
// - fast (the default): a binary heap of the vertices keyed by (cost, insertion number), each
//   vertex's place kept so that it is taken out in place. The insertion number gives equal
//   costs the list's order. Costs are never NaN (a cost starts at the largest float and only
//   drops to smaller prices), so the order is total and both forms agree. Keys and places live
//   in the heap's own arrays, not in the vertices: a sift then misses no cache on the vertex
//   records of far parts of the mesh.
// On a 10^4-triangle bumpy grid a whole Compute takes 0.03 s in the fast form (heap, edge hash,
// counted removals) and 0.4 s in the literal one, a gap that grows with the mesh.
#pragma once

#include "engine/core/kr_link.h"

#include <cstdint>
#include <vector>

struct krMRMVertex;

class krMRMMinList {
public:
  using Node = kr::LinkU<krMRMVertex*>::defLinkNode;

  explicit krMRMMinList(bool literal = false) : literal(literal) {}

  // Inserts the vertex after every vertex whose cost is not greater than `cost`.
  void AddGreat(krMRMVertex* vertex, float cost);
  // Takes the vertex out; nothing when it is not in the list.
  void Remove(krMRMVertex* vertex);
  // The vertex of lowest cost, or none when the list is empty.
  krMRMVertex* Head() const;
  void Clear();

private:
  // A heap entry holds the key and the vertex's slot, a small number given at its first
  // insertion; the entry's place is kept per slot. Sifting then touches only these compact
  // arrays and never the vertex records, which with 10^5 triangles no longer fit the caches.
  struct Entry {
    float cost;
    int32_t slot;
    uint64_t sequence;
  };
  static bool Before(const Entry& a, const Entry& b);
  void Place(int32_t at, const Entry& entry);
  void SiftUp(int32_t at);
  void SiftDown(int32_t at);

  bool literal;
  kr::LinkU<krMRMVertex*> list;
  std::vector<Entry> heap;
  std::vector<int32_t> placeOfSlot; // index in heap, or -1 while the vertex is not in it
  std::vector<krMRMVertex*> vertexOfSlot;
  uint64_t nextSequence = 0;
};
