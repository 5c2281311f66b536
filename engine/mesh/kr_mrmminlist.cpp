#include "engine/mesh/kr_mrmminlist.h"

#include "engine/mesh/kr_pmesh.h"

#include <algorithm>

void krMRMMinList::AddGreat(krMRMVertex* vertex, float cost) {
  Remove(vertex);
  krMRMNode* node = &vertex->ownNode;
  node->vertex = vertex;
  node->cost = cost;
  node->sequence = ++nextSequence;
  node->prev = node->next = nullptr;
  vertex->node = node;
  if (!literal) {
    heap.push_back({cost, node->sequence, vertex});
    std::push_heap(heap.begin(), heap.end(), Later);
    return;
  }
  krMRMNode* at = head;
  while (at && !(at->cost > cost)) at = at->next;
  if (!at) { // at the tail
    node->prev = tail;
    if (tail)
      tail->next = node;
    else
      head = node;
    tail = node;
    return;
  }
  node->next = at;
  node->prev = at->prev;
  if (at->prev)
    at->prev->next = node;
  else
    head = node;
  at->prev = node;
}

void krMRMMinList::Remove(krMRMVertex* vertex) {
  krMRMNode* node = vertex->node;
  if (!node) return;
  vertex->node = nullptr;
  if (!literal) return; // its heap entry is dropped when it reaches the top
  if (node->prev)
    node->prev->next = node->next;
  else
    head = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    tail = node->prev;
  node->prev = node->next = nullptr;
}

bool krMRMMinList::Stale(const HeapEntry& entry) const {
  const krMRMNode* node = entry.vertex->node;
  return !node || node->sequence != entry.sequence;
}

krMRMVertex* krMRMMinList::Head() {
  if (literal) return head ? head->vertex : nullptr;
  while (!heap.empty() && Stale(heap.front())) {
    std::pop_heap(heap.begin(), heap.end(), Later);
    heap.pop_back();
  }
  return heap.empty() ? nullptr : heap.front().vertex;
}

void krMRMMinList::Clear() {
  for (krMRMNode* node = head; node;) {
    krMRMNode* next = node->next;
    node->vertex->node = nullptr;
    node->prev = node->next = nullptr;
    node = next;
  }
  head = tail = nullptr;
  // The fast form's vertices live until their owner's Clear, which empties this list first.
  for (const HeapEntry& entry : heap) entry.vertex->node = nullptr;
  heap.clear();
}
