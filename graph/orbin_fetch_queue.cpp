/*
 * Hands nodes to the worker through a linked stack, and starts, interrupts and ends its walks
 * through state bits kept under the same lock. A wake-up only asks for a walk: BeginWalk decides
 * by the quit bit and the holds whether one starts. TakeNext checks that state again before each
 * node, so a hold or a quit takes effect between nodes and the rest stay queued.
 */
#include "graph/orbin_fetch_queue.h"

#include "graph/orbin_node.h"

#include <chrono>

bool OrbinFetchQueue::MarkQueued(OrbinNode& node) {
  // Copied even for a node that is already waiting: pushed with URL A and then with URL B, it is
  // fetched once, from B.
  node.fetchUrl.SetBytes(node.icon.url.text, node.icon.url.length);
  if (node.fetchQueued) return false;
  node.fetchQueued = true;
  return true;
}

void OrbinFetchQueue::Push(OrbinNode* node) {
  if (!node) return;
  std::lock_guard<std::mutex> guard(lock);
  if (!MarkQueued(*node)) return;
  node->nextFetch = fetchHead;
  fetchHead = node;
  fetchCount.fetch_add(1);
}

OrbinFetchQueue::Batch::Batch(OrbinFetchQueue& queue_) : queue(queue_), guard(queue_.lock) {}

bool OrbinFetchQueue::Batch::Mark(OrbinNode& node) const {
  return MarkQueued(node);
}

OrbinNode* OrbinFetchQueue::Batch::Head() const {
  return queue.fetchHead;
}

void OrbinFetchQueue::Batch::Chain(OrbinNode& node, OrbinNode* next) const {
  node.nextFetch = next;
}

void OrbinFetchQueue::Batch::Link(OrbinNode* head, int32_t added) {
  queue.fetchHead = head;
  queue.fetchCount.fetch_add(added);
  // The worker may take nodes from here on, so the batch must not be used again.
  guard.unlock();
}

void OrbinFetchQueue::Hold(void (*pump)(void* user), void* user) {
  std::unique_lock<std::mutex> guard(lock);
  ++holds;
  if (workerFlags & WorkerBusy) workerFlags |= AbortFetch;
  while (workerFlags & WorkerBusy) {
    if (pump) {
      guard.unlock();
      pump(user);
      guard.lock();
      // EndWalk may have notified while the lock was free for the pump; waiting now would miss
      // that and lose up to 10 ms.
      if (!(workerFlags & WorkerBusy)) break;
    }
    walkDone.wait_for(guard, std::chrono::milliseconds(10));
  }
  workerFlags &= (uint8_t)~AbortFetch;
}

void OrbinFetchQueue::Release() {
  bool last;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (holds > 0) --holds;
    last = holds == 0;
  }
  if (last) Wake();
}

void OrbinFetchQueue::RequestQuit() {
  {
    std::lock_guard<std::mutex> guard(lock);
    workerFlags |= QuitWorker;
  }
  event.Set();
}

void OrbinFetchQueue::Reset() {
  std::lock_guard<std::mutex> guard(lock);
  for (OrbinNode* n = fetchHead; n;) {
    OrbinNode* next = n->nextFetch;
    n->nextFetch = nullptr;
    n->fetchQueued = false;
    n->fetchUrl.Set("");
    n = next;
  }
  fetchHead = nullptr;
  fetchCount = 0;
  holds = 0;
  event.Reset();
  workerFlags = 0;
}

OrbinNode* OrbinFetchQueue::Head() const {
  std::lock_guard<std::mutex> guard(lock);
  return fetchHead;
}

uint8_t OrbinFetchQueue::Flags() const {
  std::lock_guard<std::mutex> guard(lock);
  return workerFlags;
}

bool OrbinFetchQueue::WaitForWalk() {
  for (;;) {
    event.Wait();
    if (BeginWalk()) return true;
    if (Flags() & QuitWorker) return false;
    // Held: the last release wakes the worker again.
  }
}

bool OrbinFetchQueue::BeginWalk() {
  std::lock_guard<std::mutex> guard(lock);
  if ((workerFlags & QuitWorker) || holds > 0) return false;
  // Set in the same locked step that checks the holds: a Hold either comes first and prevents the
  // walk, or finds the worker busy and waits for it.
  workerFlags |= WorkerBusy;
  return true;
}

OrbinNode* OrbinFetchQueue::TakeNext(std::string* url) {
  std::lock_guard<std::mutex> guard(lock);
  if (!fetchHead || (workerFlags & (QuitWorker | AbortFetch)) || holds > 0) return nullptr;
  OrbinNode* node = fetchHead;
  fetchHead = node->nextFetch;
  node->nextFetch = nullptr;
  node->fetchQueued = false;
  url->assign(node->fetchUrl.GetText(), (size_t)node->fetchUrl.length);
  node->fetchUrl.Set("");
  return node;
}

void OrbinFetchQueue::EndWalk() {
  {
    std::lock_guard<std::mutex> guard(lock);
    workerFlags &= (uint8_t) ~(WorkerBusy | AbortFetch);
  }
  walkDone.notify_all();
}
