/*
 * Keeps the application's window settings and gathers processor facts. The krApp methods only
 * store values and keep appFlags in step with them. Detect fills a krCPU in stages, each relying
 * on the one before: identification, feature bits, SIMD level, then the clock rate. GetCPU runs it
 * once and shares the result.
 */
#include "engine/core/kr_app.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KR_HAVE_CPUID 1
#endif

void krCursor::Release() {
  // The pointer shapes belong to the platform's window; nothing of the engine's own to destroy.
  previous = nullptr;
  handle = nullptr;
}

void krApp::SetParams(const char* newTitle, int32_t newWidth, int32_t newHeight, uint8_t newBpp,
                      bool fullScreen) {
  title = newTitle;
  width = newWidth;
  height = newHeight;
  bpp = newBpp;
  if (fullScreen)
    appFlags |= kFullScreen;
  else
    appFlags &= (uint8_t)~kFullScreen;
}

void krApp::Shutdown() {
  appFlags &= (uint8_t)~kFullScreen;
  drawingContext = nullptr;
  window = nullptr;
  instance = nullptr;
}

void krApp::SetCustomStyle(uint32_t style) {
  customStyle = style;
  if (style)
    appFlags |= kCustomStyle;
  else
    appFlags &= (uint8_t)~kCustomStyle;
}

void krApp::UseCustomCursor() {
  appFlags |= kCustomPointer;
  classCursor = nullptr;
}

// Starts from a default record, so a repeated call keeps nothing from an earlier one.
void krCPU::Detect() {
  *this = krCPU();
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  long page = sysconf(_SC_PAGESIZE);
  processors = online > 0 ? (int32_t)online : 1;
  pageSize = page > 0 ? (int32_t)page : 4096;

#ifdef KR_HAVE_CPUID
  unsigned a, b, c, d;
  // Leaving here keeps simdLevel at 0 and clockMHz at -1.
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return;
  cpuFlags |= kIdentify;
  // Vendor text: second, fourth, third result words.
  std::memcpy(vendor + 0, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  vendor[12] = 0;
  // Here a still holds the highest basic query from query 0; the call then overwrites it.
  if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d)) features = d;
  if (features & (1u << 23)) cpuFlags |= kMMX;
  if (features & (1u << 25)) cpuFlags |= kSSE;
  if (features & (1u << 26)) cpuFlags |= kSSE2;
  if (features & (1u << 4)) cpuFlags |= kTimeStamp;
  unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
  if (highest >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d) && (d & (1u << 31)))
    cpuFlags |= kExtended;
#endif
  simdLevel = (cpuFlags & kExtended) ? 2 : ((cpuFlags & kSSE) ? 1 : 0);

#ifdef KR_HAVE_CPUID
  if (cpuFlags & kTimeStamp) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point begin = Clock::now();
    uint64_t ticks0 = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint64_t ticks1 = __rdtsc();
    auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
    // Ticks per microsecond are MHz: 300,000,000 ticks in 100,000 microseconds give 3000.
    if (micros > 0 && ticks1 > ticks0) clockMHz = (int32_t)((ticks1 - ticks0) / (uint64_t)micros);
  }
#endif
}

const krCPU& GetCPU() {
  // A function-local static is initialised once even when threads race, so the 100 ms wait happens
  // once.
  static const krCPU cpu = [] {
    krCPU c;
    c.Detect();
    return c;
  }();
  return cpu;
}
