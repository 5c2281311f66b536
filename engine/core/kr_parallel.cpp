/*
 * Runs a job by sharing it between the calling thread and helpers that sleep between jobs. RunJob
 * publishes the job under the lock and raises the generation; the caller then does share 0 itself
 * and waits until the helpers have counted running down to zero.
 */
#include "engine/core/kr_parallel.h"

kr::WorkerPool::WorkerPool(int32_t threads) {
  for (int32_t i = 1; i < threads; ++i) helpers.emplace_back([this, i] { HelperMain(i); });
}

kr::WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> guard(lock);
    quit = true;
  }
  wake.notify_all();
  for (std::thread& t : helpers) t.join();
}

void kr::WorkerPool::RunJob(int32_t count, Call jobCall, void* jobData) {
  {
    std::lock_guard<std::mutex> guard(lock);
    call = jobCall;
    job = jobData;
    workers = count;
    running = count - 1;
    ++generation;
  }
  wake.notify_all();
  jobCall(jobData, 0);
  std::unique_lock<std::mutex> guard(lock);
  finished.wait(guard, [this] { return running == 0; });
}

void kr::WorkerPool::HelperMain(int32_t index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    // Comparing generations lets a helper that was not yet waiting when the notification came
    // still take the job.
    wake.wait(guard, [&] { return quit || generation != seen; });
    if (quit) return;
    seen = generation;
    // A job with fewer workers than the pool leaves this helper out.
    if (index >= workers) continue;
    const Call jobCall = call;
    void* const jobData = job;
    guard.unlock();
    jobCall(jobData, index);
    guard.lock();
    if (--running == 0) finished.notify_one();
  }
}
