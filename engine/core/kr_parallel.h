// Running one piece of work on several threads at once, for the few jobs (loading a large graph)
// that are worth splitting. The caller's thread does the first share, so a single worker runs
// inline with no thread involved.
#pragma once

#include "platform/processors.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace kr {

// Threads worth using for bulk work: the processors this process may use, at most `cap`.
inline int32_t WorkerThreads(int32_t cap) {
  return std::max(1, std::min(cap, UsableProcessors()));
}

// A fixed set of threads that run one job after another. A job made of many short phases (a
// graph load has about ten) would spend a good part of its time starting threads otherwise.
class WorkerPool {
public:
  // The calling thread and threads - 1 helpers.
  explicit WorkerPool(int32_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int32_t Size() const { return (int32_t)helpers.size() + 1; }

  // Calls work(i) for every i in [0, workers), at most Size() of them, each on its own thread,
  // and returns when all are done; whatever they wrote is then visible to the caller.
  template <typename Work> void Run(int32_t workers, Work&& work) {
    workers = std::clamp(workers, 1, Size());
    if (workers == 1) {
      work(0);
      return;
    }
    using Job = std::remove_reference_t<Work>;
    RunJob(
        workers, [](void* job, int32_t i) { (*static_cast<Job*>(job))(i); }, &work);
  }

private:
  using Call = void (*)(void* job, int32_t worker);
  void RunJob(int32_t workers, Call call, void* job);
  void HelperMain(int32_t index);

  std::mutex lock;
  std::condition_variable wake;     // a job started, or the pool ends
  std::condition_variable finished; // the last helper of a job is done
  Call call = nullptr;
  void* job = nullptr;
  int32_t workers = 0;     // of the current job
  int32_t running = 0;     // helpers of the current job still at work
  uint64_t generation = 0; // jobs started so far
  bool quit = false;
  std::vector<std::thread> helpers;
};

} // namespace kr
