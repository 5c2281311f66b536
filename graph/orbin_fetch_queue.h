// OrbinFetchQueue: the icon fetch queue and the state that the fetch worker shares with the
// user-interface thread.
//
// The queue is a stack of nodes linked through their nextFetch, headed by fetchHead: the node
// queued last is fetched first. fetchCount counts the nodes queued or being fetched (the status
// line shows it). Besides the queue the object holds the worker's wake-up event, its state bits
// (it must end, it walks the queue, it must stop walking) and the holds that keep it from walking
// during a scrape.
//
// One lock guards the queue (fetchHead, the nodes' nextFetch, fetchQueued and fetchUrl), the state
// bits and the holds; fetchCount is atomic so that a frame can read it without the lock. The
// user-interface thread pushes, wakes, holds and quits; the worker waits for a walk, takes nodes
// one at a time and reports each fetch done. Nothing else touches these fields.
#pragma once

#include "platform/auto_reset_event.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class OrbinNode;

class OrbinFetchQueue {
public:
  // The worker's state bits, as Flags() reads them.
  enum WorkerFlags : uint8_t {
    QuitWorker = 0x01, // the fetch worker must end
    WorkerBusy = 0x04, // the fetch worker is walking its queue
    AbortFetch = 0x08, // the worker must stop walking
  };

  OrbinFetchQueue() = default;
  OrbinFetchQueue(const OrbinFetchQueue&) = delete;
  OrbinFetchQueue& operator=(const OrbinFetchQueue&) = delete;

  // --- The user-interface thread's side.

  // Puts a node on top of the queue with its current icon URL, unless it is waiting there already
  // (its queued URL is then brought up to date). Does not wake the worker.
  void Push(OrbinNode* node);

  // Many pushes at once, for a graph load that fills its nodes on several threads. The batch holds
  // the queue's lock while it lives, so the worker waits meanwhile. Mark every node as Push would,
  // from any thread; then chain each node that Mark took onto the one queued before it, newest on
  // top as successive pushes leave them, and Link the chain in.
  class Batch {
  public:
    explicit Batch(OrbinFetchQueue& queue);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Marks the node queued with its current icon URL. True when it was not waiting, so that it
    // must be chained in. Several threads may mark different nodes at once.
    bool Mark(OrbinNode& node) const;
    // The top of the queue before this batch: what its first node is chained onto.
    OrbinNode* Head() const;
    // Sets the node that follows `node` in the queue. Several threads may chain different nodes
    // at once.
    void Chain(OrbinNode& node, OrbinNode* next) const;
    // Makes `head` the top of the queue, with `added` marked nodes chained from it down to the
    // old top, and releases the lock.
    void Link(OrbinNode* head, int32_t added);

  private:
    OrbinFetchQueue& queue;
    std::unique_lock<std::mutex> guard;
  };

  // Wakes the worker so that it walks the queue.
  void Wake() { event.Set(); }
  // Stops a walk of the worker after the download in progress, waiting for that download (calling
  // `pump` about every 10 ms meanwhile, to keep the window responsive), and keeps the worker from
  // walking until Release. Holds nest.
  void Hold(void (*pump)(void* user), void* user);
  // Ends one hold; the last release wakes the worker on what is queued.
  void Release();
  // Tells the worker to end and wakes it. It ends between two downloads.
  void RequestQuit();
  // Drops every queued node and forgets holds, the state bits and a pending wake-up. Only while
  // no worker runs.
  void Reset();

  // The nodes queued or being fetched; readable on any thread without the lock.
  int32_t Count() const { return fetchCount.load(); }
  // The top of the queue. Walking on through nextFetch is safe only while the worker does not.
  OrbinNode* Head() const;
  // The worker's state bits.
  uint8_t Flags() const;
  bool IsBusy() const { return (Flags() & WorkerBusy) != 0; }

  // --- The worker's side: WaitForWalk, then TakeNext and FetchDone for each node, then EndWalk.

  // Waits for a wake-up that finds the worker not held, then starts a walk. False when the worker
  // must end.
  bool WaitForWalk();
  // Starts a walk (WorkerBusy) unless the worker is held or must end; false then.
  bool BeginWalk();
  // Takes the top node off the queue and gives its queued icon URL, or gives none when the queue
  // is empty or the walk must stop. The node leaves the queue before its download, so that nodes
  // pushed meanwhile go on top of the queue, and the node can be queued again.
  OrbinNode* TakeNext(std::string* url);
  // One taken node is fetched: it no longer counts.
  void FetchDone() { fetchCount.fetch_sub(1); }
  // Ends a walk and lets a waiting Hold go on.
  void EndWalk();

private:
  // Push's step on one node, under the lock: true when it must go on top.
  static bool MarkQueued(OrbinNode& node);

  mutable std::mutex lock;
  OrbinNode* fetchHead = nullptr;
  std::atomic<int32_t> fetchCount{0};
  uint8_t workerFlags = 0;
  int32_t holds = 0;                // the worker walks only while this is 0
  AutoResetEvent event;             // wakes the worker
  std::condition_variable walkDone; // the worker left a walk
};
