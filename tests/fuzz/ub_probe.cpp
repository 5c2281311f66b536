// Not a fuzz target: a planted signed overflow that the fuzz build must stop on. The test script
// runs it once and fails when it finishes instead, as it would if the build let undefined
// behaviour recover.
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  volatile int32_t big = INT32_MAX;
  int32_t sum = big + (int32_t)(size > 0 ? data[0] | 1 : 1); // overflows
  std::printf("ub_probe: %d\n", sum);
  return 0;
}
