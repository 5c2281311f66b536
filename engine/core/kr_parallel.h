// Running one piece of work on several threads at once, for the few jobs (loading a large graph)
// that are worth splitting. The caller's thread does the first share, so a single worker runs
// inline with no thread made.
#pragma once

#include "platform/processors.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace kr {

// Threads worth using for bulk work: the processors this process may use, at most `cap`.
inline int32_t WorkerThreads(int32_t cap) {
  return std::max(1, std::min(cap, UsableProcessors()));
}

// Calls work(i) for every i in [0, workers), each on its own thread, and returns when all are
// done; whatever they wrote is then visible to the caller.
template <typename Work> void RunWorkers(int32_t workers, Work&& work) {
  if (workers <= 1) {
    work(0);
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve((size_t)workers - 1);
  for (int32_t i = 1; i < workers; ++i) threads.emplace_back([&work, i] { work(i); });
  work(0);
  for (std::thread& t : threads) t.join();
}

} // namespace kr
