/*
 * Counts the processors in the calling thread's affinity mask, falling back to the hardware thread
 * count, then to 1.
 */
#include "platform/processors.h"

#include <sched.h>
#include <thread>

int32_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? (int32_t)hardware : 1;
}
