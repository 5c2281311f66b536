// Drawing a mesh of 10^5 triangles headless at 1000x700 (llvmpipe, LP_NUM_THREADS=4): time per
// frame. The mesh is a lit UV sphere (200 rings of 250 segments: 50451 vertices of position and
// normal, 16-bit indices) that fills most of the view, queued into draw stack 0 by the frame's 3D
// step as the 3D view does.
//
// MeshFrame/1 draws it from buffer objects (GLMesh), MeshFrame/0 from client memory (a plain
// mesh, uploaded by the driver every draw); Baseline is one full-screen textured quad per frame,
// the least a frame costs. The ratios printed at the end compare them in this run. Each frame ends
// with a one-pixel read, so the time includes the rasteriser's work.
#include "bench/bench_gl_frame.h"
#include "bench/bench_ratio.h"
#include "engine/render/kr_mesh.h"
#include "engine/render/kr_meshshapes.h"
#include "engine/render/kr_vlight.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int32_t kWidth = 1000, kHeight = 700;
constexpr int32_t kRings = 200, kSegments = 250; // 2 x 200 x 250 = 10^5 triangles

void MeshFrame(benchmark::State& state) {
  std::unique_ptr<GLRDev> device = MakeBenchDevice(kWidth, kHeight);
  if (!device) {
    state.SkipWithError("no headless OpenGL context");
    return;
  }
  SetCurrentDevice(device.get());
  {
    krMesh sphere;
    if (!MakeSphereMesh(sphere, kRings, kSegments, 1.0f, state.range(0) != 0)) {
      state.SkipWithError("the sphere could not be made");
      SetCurrentDevice(nullptr);
      return;
    }
    const KRMATRIX projection =
        krRDevBase::PerspectiveMatrix(45, (float)kWidth / (float)kHeight, 0.5f, 20);
    const KRMATRIX view = MatrixLookAt({0, 0, 3}, {0, 0, 0}, {0, 1, 0});
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    krVLight light;
    light.position[0] = 1;
    light.position[2] = 1;
    light.position[3] = 0;
    defFrameSteps steps;
    steps.projection = &projection;
    steps.view = &view;
    steps.width = kWidth;
    steps.height = kHeight;
    steps.draw3D = [&] {
      device->EnableDepthWrite(true);
      device->SetCullMode(kCullBack);
      device->SetMaterial(kFaceBoth, black, white, black, black, 0);
      light.Apply(0);
      device->QueueNode(&sphere, nullptr, 0);
    };
    steps.begin2D = [&] { Begin2D(*device, kWidth, kHeight); };
    RunDeviceFrames(state, *device, steps);
    state.counters["triangles"] = (double)sphere.current->triangleCount;
  }
  SetCurrentDevice(nullptr);
}

void Baseline(benchmark::State& state) {
  RunBaselineFrames(state, kWidth, kHeight);
}

} // namespace

BENCHMARK(Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MeshFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("10^5 triangles (buffers) vs one quad:", "MeshFrame/1", "Baseline");
  reporter.PrintRatio("10^5 triangles (client memory) vs one quad:", "MeshFrame/0", "Baseline");
  reporter.PrintRatio("client memory vs buffers:", "MeshFrame/0", "MeshFrame/1");
  benchmark::Shutdown();
  return 0;
}
