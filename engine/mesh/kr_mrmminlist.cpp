#include "engine/mesh/kr_mrmminlist.h"

#include "engine/mesh/kr_pmesh.h"

#include <algorithm>

void krMRMMinList::AddGreat(krMRMVertex* vertex, float cost) {
  Remove(vertex);
  if (literal) {
    vertex->node = list.AddSorted(vertex, cost);
    return;
  }
  vertex->heapSequence = ++nextSequence;
  heap.push_back({cost, vertex->heapSequence, vertex});
  std::push_heap(heap.begin(), heap.end(), Later);
}

void krMRMMinList::Remove(krMRMVertex* vertex) {
  if (literal) {
    list.Remove(vertex->node);
    vertex->node = nullptr;
    return;
  }
  vertex->heapSequence = 0; // its heap entry is dropped when it reaches the top
}

bool krMRMMinList::Stale(const HeapEntry& entry) const {
  return entry.vertex->heapSequence != entry.sequence;
}

krMRMVertex* krMRMMinList::Head() {
  if (literal) return list.head ? list.head->value : nullptr;
  while (!heap.empty() && Stale(heap.front())) {
    std::pop_heap(heap.begin(), heap.end(), Later);
    heap.pop_back();
  }
  return heap.empty() ? nullptr : heap.front().vertex;
}

void krMRMMinList::Clear() {
  for (Node* node = list.head; node; node = node->next) node->value->node = nullptr;
  list.Clear();
  // The fast form's vertices live until their owner's Clear, which empties this list first.
  for (const HeapEntry& entry : heap) entry.vertex->heapSequence = 0;
  heap.clear();
}
