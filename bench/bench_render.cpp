// Drawing the graph headless at 1000x700 (llvmpipe) with 10^3 and 10^4 nodes: time per frame,
// draw calls and texture binds per frame. Every node has an icon (a handful of textures shared
// round-robin, as a page of friends' pictures gives) and a label; every link a ribbon.
#include "engine/core/kr_msg.h"
#include "engine/image/kr_image.h"
#include "engine/render/gl/kr_gldevice.h"
#include "engine/render/kr_begin2d.h"
#include "engine/render/kr_fontbase.h"
#include "engine/render/kr_frame.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_texturedesc.h"
#include "graph/orbin_mgr.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 1000, kHeight = 700;
constexpr int kIconTextures = 16;

int32_t MakeIcon(GLRDev& device, uint32_t seed) {
  std::vector<uint8_t> pixels(32 * 32 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(seed * 37 + i * 13);
  TextureDesc desc;
  desc.width = desc.height = 32;
  desc.bytesPerPixel = 4;
  desc.pixels = pixels.data();
  return device.CreateTexture(desc);
}

void RenderGraph(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "4", 1);
  std::unique_ptr<GLRDev> device = CreateHeadlessGLDevice(kWidth, kHeight);
  if (!device) {
    state.SkipWithError("no headless OpenGL context");
    return;
  }
  SetCurrentDevice(device.get());
  device->AddFont(device->CreateFont(12, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", 0));
  int32_t icons[kIconTextures];
  for (int i = 0; i < kIconTextures; ++i) icons[i] = MakeIcon(*device, (uint32_t)i);
  {
    OrbinMgr graph;
    graph.displayFlags |= OrbinMgr::ShowNames | OrbinMgr::ShowIcons;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> spread(-60, 60);
    const int count = (int)state.range(0);
    for (int i = 0; i < count; ++i) {
      OrbinNode* n = graph.FindOrAddNode(("person" + std::to_string(i)).c_str());
      n->info.Set(("Person " + std::to_string(i)).c_str());
      n->pos = n->simPos = KRVEC3(spread(rng), spread(rng), spread(rng));
      n->alpha = 1;
      n->icon.texture = icons[i % kIconTextures];
      n->icon.width = n->icon.height = 32;
    }
    for (int i = 0; i < count * 3; ++i)
      graph.FindOrAddLink(graph.nodes[(int)(rng() % count)], graph.nodes[(int)(rng() % count)]);
    graph.SetUpView(kWidth, kHeight);
    graph.camera.orbit.z = 160;
    graph.camera.Orbit();
    graph.Refresh();
    krInputState.Clear();
    graph.Update(0.016f);

    defFrameSteps steps;
    steps.projection = &graph.camera.projection;
    steps.view = &graph.camera.view;
    steps.width = kWidth;
    steps.height = kHeight;
    steps.draw3D = [&graph] { graph.Draw3D(); };
    steps.begin2D = [&] { Begin2D(*device, kWidth, kHeight); };
    steps.draw2D = [&graph] { graph.Draw2D(); };
    uint64_t frames = 0;
    krImage sync;
    device->ResetStats();
    for (auto _ : state) {
      DrawDeviceFrame(*device, steps);
      device->ReadPixels(0, 0, 1, 1, &sync); // waits for the rasteriser to finish the frame
      ++frames;
    }
    const defGLStats& stats = device->GetStats();
    state.counters["drawCalls/frame"] = frames ? (double)stats.drawCalls / (double)frames : 0;
    state.counters["binds/frame"] = frames ? (double)stats.textureBinds / (double)frames : 0;
    state.counters["LP_NUM_THREADS"] = 4;
    graph.Shutdown();
  }
  SetCurrentDevice(nullptr);
}

} // namespace

BENCHMARK(RenderGraph)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
