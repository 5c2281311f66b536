// Whole frames of the headless OpenGL device for the render benchmarks: a device with llvmpipe's
// thread count pinned, a frame loop that waits for the rasteriser every frame, its counters, and
// the baseline frame (one full-screen textured quad, the least a frame costs) that the benchmarks
// state their ratios against.
#pragma once

#include "engine/image/kr_image.h"
#include "engine/render/gl/kr_gldevice.h"
#include "engine/render/kr_begin2d.h"
#include "engine/render/kr_frame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

constexpr int32_t kBenchRasterThreads = 4;

// LP_NUM_THREADS is set before the context exists: llvmpipe reads it once.
inline std::unique_ptr<GLRDev> MakeBenchDevice(int32_t width, int32_t height,
                                               uint32_t disabled = 0) {
  setenv("LP_NUM_THREADS", "4", 1);
  unsetenv("DISPLAY");
  return CreateHeadlessGLDevice(width, height, disabled);
}

inline double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Runs the frame once to warm up (the rasteriser compiles its shaders, labels make their glyphs),
// then once per iteration, each frame ending with a one-pixel read so that its time includes the
// rasteriser's. Counters per frame: draw calls, texture binds and the CPU time of all threads
// (llvmpipe's included: the work a frame takes, steadier than its time on a shared machine).
inline void RunDeviceFrames(benchmark::State& state, GLRDev& device, const defFrameSteps& steps) {
  krImage sync;
  DrawDeviceFrame(device, steps);
  device.ReadPixels(0, 0, 1, 1, &sync);
  uint64_t frames = 0;
  device.ResetStats();
  const double cpuStart = ProcessSeconds();
  for (auto _ : state) {
    DrawDeviceFrame(device, steps);
    device.ReadPixels(0, 0, 1, 1, &sync);
    ++frames;
  }
  const double cpuSeconds = ProcessSeconds() - cpuStart;
  const double perFrame = frames ? 1.0 / (double)frames : 0;
  const defGLStats& stats = device.GetStats();
  state.counters["drawCalls/frame"] = (double)stats.drawCalls * perFrame;
  state.counters["binds/frame"] = (double)stats.textureBinds * perFrame;
  state.counters["cpuMsAllThreads/frame"] = cpuSeconds * 1e3 * perFrame;
  state.counters["LP_NUM_THREADS"] = kBenchRasterThreads;
}

// One full-screen quad with a 1024 x 1024 texture per frame, through the same frame steps.
inline void RunBaselineFrames(benchmark::State& state, int32_t width, int32_t height) {
  std::unique_ptr<GLRDev> device = MakeBenchDevice(width, height);
  if (!device) {
    state.SkipWithError("no headless OpenGL context");
    return;
  }
  std::vector<uint8_t> pixels(1024 * 1024 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i * 7);
  TextureDesc desc;
  desc.width = desc.height = 1024;
  desc.pixels = pixels.data();
  desc.filter = 2;
  const int32_t texture = device->CreateTexture(desc);
  const KRMATRIX identity = KRMATRIX::Identity();
  defFrameSteps steps;
  steps.projection = &identity;
  steps.view = &identity;
  steps.width = width;
  steps.height = height;
  steps.begin2D = [&] { Begin2D(*device, width, height); };
  steps.draw2D = [&] {
    device->SetTexture(texture, 0);
    device->SetColor(0xFFFFFFFF);
    device->DrawRect(0, 0, (float)width, (float)height);
    device->SetTexture(0, 0);
  };
  RunDeviceFrames(state, *device, steps);
}
