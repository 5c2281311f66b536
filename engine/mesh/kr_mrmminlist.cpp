/*
 * Keeps vertices ordered by collapse cost, either in a linked list or in a binary heap, as chosen
 * at construction. In the heap form a vertex gets a slot at its first insertion and keeps it until
 * Clear; Place is the one way an entry moves, so that placeOfSlot stays in step with heap and
 * Remove can find a vertex without searching.
 */
#include "engine/mesh/kr_mrmminlist.h"

#include "engine/mesh/kr_pmesh.h"

bool krMRMMinList::Before(const Entry& a, const Entry& b) {
  return a.cost < b.cost || (!(b.cost < a.cost) && a.sequence < b.sequence);
}

void krMRMMinList::Place(int32_t at, const Entry& entry) {
  heap[at] = entry;
  placeOfSlot[entry.slot] = at;
}

void krMRMMinList::SiftUp(int32_t at) {
  // The entry is held aside while parents drop into the hole, so it is written just once, at its
  // final place.
  const Entry entry = heap[at];
  while (at > 0) {
    const int32_t parent = (at - 1) / 2;
    if (!Before(entry, heap[parent])) break;
    Place(at, heap[parent]);
    at = parent;
  }
  Place(at, entry);
}

void krMRMMinList::SiftDown(int32_t at) {
  const Entry entry = heap[at];
  const int32_t count = (int32_t)heap.size();
  for (;;) {
    int32_t child = 2 * at + 1;
    if (child >= count) break;
    if (child + 1 < count && Before(heap[child + 1], heap[child])) ++child;
    if (!Before(heap[child], entry)) break;
    Place(at, heap[child]);
    at = child;
  }
  Place(at, entry);
}

void krMRMMinList::AddGreat(krMRMVertex* vertex, float cost) {
  // Taking the vertex out first lets the same call re-price it, and keeps it from being in the
  // heap twice.
  Remove(vertex);
  if (literal) {
    vertex->node = list.AddSorted(vertex, cost);
    return;
  }
  if (vertex->heapSlot < 0) {
    vertex->heapSlot = (int32_t)vertexOfSlot.size();
    vertexOfSlot.push_back(vertex);
    placeOfSlot.push_back(-1);
  }
  heap.push_back({cost, vertex->heapSlot, ++nextSequence});
  SiftUp((int32_t)heap.size() - 1);
}

void krMRMMinList::Remove(krMRMVertex* vertex) {
  if (literal) {
    list.Remove(vertex->node);
    vertex->node = nullptr;
    return;
  }
  const int32_t slot = vertex->heapSlot;
  if (slot < 0) return;
  const int32_t at = placeOfSlot[slot];
  if (at < 0) return;
  placeOfSlot[slot] = -1;
  const Entry last = heap.back();
  heap.pop_back();
  if (last.slot == slot) return;
  // The last vertex fills the hole and moves up or down to its place.
  Place(at, last);
  // The filler comes from another branch, so it may be smaller than its new parent or greater than
  // its new children. At most one of the two sifts moves it; the second starts from wherever the
  // first left it.
  SiftUp(at);
  SiftDown(placeOfSlot[last.slot]);
}

krMRMVertex* krMRMMinList::Head() const {
  if (literal) return list.head ? list.head->value : nullptr;
  return heap.empty() ? nullptr : vertexOfSlot[heap.front().slot];
}

void krMRMMinList::Clear() {
  // This writes into the vertices, so it has to run before their storage is released.
  for (Node* node = list.head; node; node = node->next) node->value->node = nullptr;
  list.Clear();
  for (krMRMVertex* vertex : vertexOfSlot) vertex->heapSlot = -1;
  heap.clear();
  placeOfSlot.clear();
  vertexOfSlot.clear();
}
