// Drawing the graph headless at 1000x700 (llvmpipe, LP_NUM_THREADS=4) with 10^3 and 10^4 nodes:
// time per frame, draw calls and texture binds per frame. Every node has an icon of its own
// (packed into the icon atlases in the order the fetch worker delivers them, the last node
// first) and a label; every link a ribbon; the ribbon picture comes from the engine pack.
//
// RenderGraph draws as the program does; RenderGraphPerCall is the same frame as the device drew
// it before its speed tricks: one draw call per quad, compressed textures kept compressed;
// RenderGraphWithoutRibbons leaves the link ribbons out, to show what they cost;
// RenderGraphPlainRibbons draws the same ribbon quads with the lightest state the device has (no
// texture, depth test, alpha test or blending): not the program's picture, but the least that
// ribbons of this shape cost the rasteriser, whatever they show. Baseline is one full-screen
// textured quad per frame, the least a frame costs. The ratios printed at the end compare them in
// this run.
//
// The counter cpuMsAllThreads/frame is the CPU time of the whole process per frame, llvmpipe's
// rasteriser threads included: the work a frame takes, steadier than its time on a shared machine.
//
// The scene: nodes spread evenly through a cube, links between random nodes, the camera a little
// nearer than the program's framing of them (FrameNodes gives 178, not 160). Neither makes the
// frame easier than the program's. Measured as CPU of all threads per frame: framed as the
// program frames it, 10^3 nodes take 89 ms against 104; the same graph settled by the layout for
// 600 frames and framed as after a load takes 100 ms against 104, and at 10^4 nodes 548 ms
// against 1046 (the springs draw a random graph into a ball that its links cross, many of them
// beyond the view). So the scene is kept as it is, the harder one.
#include "bench/bench_gl_frame.h"
#include "bench/bench_ratio.h"
#include "engine/core/kr_iface.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_msg.h"
#include "engine/core/kr_pack.h"
#include "engine/image/kr_image.h"
#include "engine/render/gl/kr_gldevice.h"
#include "engine/render/kr_begin2d.h"
#include "engine/render/kr_fontbase.h"
#include "engine/render/kr_frame.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_texture.h"
#include "engine/render/kr_texturedesc.h"
#include "graph/orbin_link.h"
#include "graph/orbin_mgr.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 1000, kHeight = 700;
constexpr int32_t kIconSide = 32;

std::unique_ptr<GLRDev> MakeDevice(bool tricks) {
  return MakeBenchDevice(kWidth, kHeight, tricks ? 0 : kGLNoBatching | kGLKeepCompressed);
}

krImage IconPicture(uint32_t seed) {
  krImage picture;
  picture.Create(kIconSide, kIconSide, 4);
  for (int32_t i = 0; i < picture.size; ++i)
    picture.pixels[i] = (i & 3) == 3 ? 255 : (uint8_t)(seed * 37 + (uint32_t)i * 13);
  return picture;
}

enum class Ribbons { Program, None, Plain };

// The ribbons as the program draws them, but with texturing, depth and alpha tests and blending
// off: each link's quad is that of OrbinLink::Draw (between its nodes, which stay put here).
void DrawPlainRibbons(krRDevBase& device, const OrbinMgr& graph,
                      const std::vector<OrbinLink*>& links) {
  device.SetTexture(0, 0);
  device.EnableDepthTest(false);
  device.EnableAlphaTest(false);
  device.EnableBlend(false);
  for (const OrbinLink* link : links) {
    KRVEC3 corners[4];
    SegmentQuad(link->from->pos, link->to->pos, kRibbonHalfWidth, graph.camera.eye, corners);
    const uint32_t colours[4] = {link->from->color, link->from->color, link->to->color,
                                 link->to->color};
    device.DrawQuadColors(corners, colours);
  }
  device.EnableBlend(true);
  device.EnableAlphaTest(true);
  device.EnableDepthTest(true);
}

void DrawGraph(benchmark::State& state, bool tricks, Ribbons ribbons) {
  std::unique_ptr<GLRDev> device = MakeDevice(tricks);
  if (!device) {
    state.SkipWithError("no headless OpenGL context");
    return;
  }
  SetCurrentDevice(device.get());
  GetIFace().MountPack(kEnginePackResource, nullptr);
  device->AddFont(device->CreateFont(12, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", 0));
  {
    krTexture textures;
    textures.SetDevice(device.get());
    OrbinMgr graph;
    graph.displayFlags |= OrbinMgr::ShowNames | OrbinMgr::ShowIcons;
    graph.LoadRibbon(textures);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> spread(-60, 60);
    const int count = (int)state.range(0);
    for (int i = 0; i < count; ++i) {
      OrbinNode* n = graph.FindOrAddNode(("person" + std::to_string(i)).c_str());
      n->info.Set(("Person " + std::to_string(i)).c_str());
      n->pos = n->simPos = KRVEC3(spread(rng), spread(rng), spread(rng));
      n->alpha = 1;
    }
    for (int i = count - 1; i >= 0; --i) {
      OrbinNode* n = graph.nodes[i];
      const OrbinTexture icon =
          MakeOrbinPictureTexture(textures, ("icon" + std::to_string(i)).c_str(),
                                  IconPicture((uint32_t)i), OrbinFetchMode::Small);
      n->icon.texture = icon.texture;
      for (int k = 0; k < 4; ++k) n->icon.texRect[k] = icon.texRect[k];
      n->icon.width = icon.width;
      n->icon.height = icon.height;
    }
    for (int i = 0; i < count * 3; ++i)
      graph.FindOrAddLink(graph.nodes[(int)(rng() % count)], graph.nodes[(int)(rng() % count)]);
    std::vector<OrbinLink*> plainLinks;
    if (ribbons == Ribbons::Plain)
      for (OrbinLink* link : graph.links) plainLinks.push_back(link);
    if (ribbons != Ribbons::Program) graph.links.SetCount(0); // still owned through `objects`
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
    steps.draw3D = [&] {
      graph.Draw3D();
      if (!plainLinks.empty()) DrawPlainRibbons(*device, graph, plainLinks);
    };
    steps.begin2D = [&] { Begin2D(*device, kWidth, kHeight); };
    steps.draw2D = [&graph] { graph.Draw2D(); };
    RunDeviceFrames(state, *device, steps);
    graph.Shutdown();
  }
  SetCurrentDevice(nullptr);
}

void RenderGraph(benchmark::State& state) {
  DrawGraph(state, true, Ribbons::Program);
}

void RenderGraphPerCall(benchmark::State& state) {
  DrawGraph(state, false, Ribbons::Program);
}

void RenderGraphWithoutRibbons(benchmark::State& state) {
  DrawGraph(state, true, Ribbons::None);
}

void RenderGraphPlainRibbons(benchmark::State& state) {
  DrawGraph(state, true, Ribbons::Plain);
}

// One full-screen quad with a 1024 x 1024 texture, through the same frame steps.
void Baseline(benchmark::State& state) {
  RunBaselineFrames(state, kWidth, kHeight);
}

} // namespace

BENCHMARK(Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderGraph)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderGraphPerCall)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderGraphWithoutRibbons)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(RenderGraphPlainRibbons)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("10^3 nodes vs one full-screen quad:", "RenderGraph/1000", "Baseline");
  reporter.PrintRatio("10^4 nodes vs one full-screen quad:", "RenderGraph/10000", "Baseline");
  reporter.PrintRatio("10^3 nodes vs the device before its tricks:", "RenderGraph/1000",
                      "RenderGraphPerCall/1000");
  reporter.PrintRatio("10^4 nodes vs the device before its tricks:", "RenderGraph/10000",
                      "RenderGraphPerCall/10000");
  reporter.PrintRatio("10^3 nodes without ribbons vs one quad:", "RenderGraphWithoutRibbons/1000",
                      "Baseline");
  reporter.PrintRatio("10^4 nodes without ribbons vs one quad:", "RenderGraphWithoutRibbons/10000",
                      "Baseline");
  reporter.PrintRatio("10^3 nodes, plain ribbons vs one quad:", "RenderGraphPlainRibbons/1000",
                      "Baseline");
  reporter.PrintRatio("10^4 nodes, plain ribbons vs one quad:", "RenderGraphPlainRibbons/10000",
                      "Baseline");
  benchmark::Shutdown();
  return 0;
}
