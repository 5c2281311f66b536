#include "engine/mesh/kr_mrmminlist.h"

#include "engine/mesh/kr_pmesh.h"

bool krMRMMinList::Before(const krMRMVertex* a, const krMRMVertex* b) {
  return a->heapCost < b->heapCost ||
         (!(b->heapCost < a->heapCost) && a->heapSequence < b->heapSequence);
}

void krMRMMinList::Place(int32_t at, krMRMVertex* vertex) {
  heap[at] = vertex;
  vertex->heapIndex = at;
}

void krMRMMinList::SiftUp(int32_t at) {
  krMRMVertex* vertex = heap[at];
  while (at > 0) {
    const int32_t parent = (at - 1) / 2;
    if (!Before(vertex, heap[parent])) break;
    Place(at, heap[parent]);
    at = parent;
  }
  Place(at, vertex);
}

void krMRMMinList::SiftDown(int32_t at) {
  krMRMVertex* vertex = heap[at];
  const int32_t count = (int32_t)heap.size();
  for (;;) {
    int32_t child = 2 * at + 1;
    if (child >= count) break;
    if (child + 1 < count && Before(heap[child + 1], heap[child])) ++child;
    if (!Before(heap[child], vertex)) break;
    Place(at, heap[child]);
    at = child;
  }
  Place(at, vertex);
}

void krMRMMinList::AddGreat(krMRMVertex* vertex, float cost) {
  Remove(vertex);
  if (literal) {
    vertex->node = list.AddSorted(vertex, cost);
    return;
  }
  vertex->heapCost = cost;
  vertex->heapSequence = ++nextSequence;
  heap.push_back(vertex);
  SiftUp((int32_t)heap.size() - 1);
}

void krMRMMinList::Remove(krMRMVertex* vertex) {
  if (literal) {
    list.Remove(vertex->node);
    vertex->node = nullptr;
    return;
  }
  const int32_t at = vertex->heapIndex;
  if (at < 0) return;
  vertex->heapIndex = -1;
  krMRMVertex* last = heap.back();
  heap.pop_back();
  if (last == vertex) return;
  // The last vertex fills the hole and moves up or down to its place.
  Place(at, last);
  SiftUp(at);
  SiftDown(last->heapIndex);
}

krMRMVertex* krMRMMinList::Head() const {
  if (literal) return list.head ? list.head->value : nullptr;
  return heap.empty() ? nullptr : heap.front();
}

void krMRMMinList::Clear() {
  for (Node* node = list.head; node; node = node->next) node->value->node = nullptr;
  list.Clear();
  for (krMRMVertex* vertex : heap) vertex->heapIndex = -1;
  heap.clear();
}
