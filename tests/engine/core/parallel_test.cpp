// The worker pool: every share of every job runs once, on as many threads as asked for.
#include "engine/core/kr_parallel.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

TEST(WorkerPool, EachShareOfEachJobRunsOnce) {
  for (int32_t size : {1, 2, 5}) {
    kr::WorkerPool pool(size);
    ASSERT_EQ(pool.Size(), size);
    // Jobs of every width, one after another; a width beyond the pool takes the whole pool.
    for (int32_t job = 0; job < 60; ++job) {
      const int32_t asked = job % (size + 2);
      const int32_t expected = std::clamp(asked, 1, size);
      std::vector<int32_t> calls((size_t)size, 0);
      std::vector<std::thread::id> threads((size_t)size);
      pool.Run(asked, [&](int32_t i) {
        ++calls[(size_t)i]; // each share writes only its own slot
        threads[(size_t)i] = std::this_thread::get_id();
      });
      for (int32_t i = 0; i < size; ++i)
        EXPECT_EQ(calls[(size_t)i], i < expected ? 1 : 0) << "size " << size << " job " << job;
      std::set<std::thread::id> distinct(threads.begin(), threads.begin() + expected);
      EXPECT_EQ((int32_t)distinct.size(), expected) << "one thread per share";
      EXPECT_EQ(threads[0], std::this_thread::get_id()) << "the caller runs the first share";
    }
  }
}
