// Particle systems. ParticleUpdate advances a looping system of 10^5 particles born from a sphere
// emitter and moved by two forces (a repelling gravity and a constant acceleration), rebuilding
// its quads in the mesh each update; a counting allocator checks that no update after the first
// allocates (the run fails otherwise). UpdateBaseline moves 10^5 positions by their velocities,
// the least an update could cost.
//
// BurstDraw draws the burst effect (exp01.emi, 1,100 particles, 0.1 s into its play) headless at
// 1000x700 (llvmpipe, LP_NUM_THREADS=4), as the graph's 3D pass draws it, with the draw calls per
// frame; Baseline is one full-screen textured quad per frame, the least a frame costs. The ratios
// printed at the end compare them in this run.
#include "bench/bench_gl_frame.h"
#include "bench/bench_ratio.h"
#include "engine/core/kr_iface.h"
#include "engine/core/kr_pack.h"
#include "engine/image/kr_image.h"
#include "engine/particles/kr_emitter.h"
#include "engine/particles/kr_force.h"
#include "engine/particles/kr_particle.h"
#include "engine/render/gl/kr_gldevice.h"
#include "engine/render/kr_frame.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_texture.h"
#include "tests/engine/render/support/recording_device.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Every allocation of the process, counted. The replacements pair malloc with free; g++ 12 sees
// the inlined free of a `new` pointer and warns although the pair is the replaced one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<uint64_t> allocations{0};

void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace {

constexpr int32_t kWidth = 1000, kHeight = 700;
constexpr float kDt = 1.0f / 60;

void ParticleUpdate(benchmark::State& state) {
  RecordingDevice device; // plain meshes in memory: the quads are rebuilt as on any device
  device.recording = false;
  SetCurrentDevice(&device);
  device.SetView(MatrixLookAt(KRVEC3(0, 0, 30), KRVEC3(), KRVEC3(0, 1, 0)));
  std::srand(1);
  {
    krParticle system;
    system.maxParticles = (int32_t)state.range(0);
    system.duration = 1;
    system.lifeMin = 1, system.lifeRange = 1;
    system.speed = 1, system.speedVar = 1;
    system.pitchVar = 360, system.yawVar = 360;
    system.size = 0.2f;
    system.particleWeight = 1;
    system.colorCount = 4;
    system.SetEmitter(CreateEmitter("Sphere"));
    krForce* gravity = CreateForce("Gravity");
    gravity->SetParamByName("GForce", "-100");
    system.forces.Add(gravity);
    system.forces.Add(CreateForce("Acc"));
    system.BuildBuffers();
    system.SetLooping(true);
    system.Reset();
    system.Update(kDt); // the first update may allocate
    const uint64_t before = allocations.load();
    uint64_t updates = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(system.Update(kDt));
      ++updates;
    }
    const uint64_t allocated = allocations.load() - before;
    state.counters["allocs/update"] = updates ? (double)allocated / (double)updates : 0;
    state.counters["particles"] = (double)system.particles.count;
    if (allocated != 0) state.SkipWithError("an update after the first allocated");
  }
  SetCurrentDevice(nullptr);
}

void UpdateBaseline(benchmark::State& state) {
  std::vector<defParticle> particles((size_t)state.range(0));
  for (size_t i = 0; i < particles.size(); ++i) particles[i].velocity = KRVEC3(1, (float)i, 2);
  for (auto _ : state) {
    for (defParticle& p : particles) {
      p.prevPosition = p.position;
      p.position += p.velocity * kDt;
    }
    benchmark::DoNotOptimize(particles.data());
    benchmark::ClobberMemory();
  }
}

// The burst 0.1 s in, drawn as the graph's 3D pass draws it.
void BurstDraw(benchmark::State& state) {
  std::unique_ptr<GLRDev> device = MakeBenchDevice(kWidth, kHeight);
  if (!device) {
    state.SkipWithError("no headless OpenGL context");
    return;
  }
  SetCurrentDevice(device.get());
  GetIFace().MountPack(kEnginePackResource, nullptr);
  {
    krTexture textures;
    textures.SetDevice(device.get());
    std::unique_ptr<krParticle> burst(LoadParticleFile("exp01.emi", &textures));
    if (burst) {
      burst->SetLooping(false);
      burst->Reset();
      for (int i = 0; i < 6; ++i) burst->Update(kDt);
      const KRMATRIX view = MatrixLookAt(KRVEC3(0, 0, 20), KRVEC3(), KRVEC3(0, 1, 0));
      const KRMATRIX projection =
          krRDevBase::PerspectiveMatrix(45, (float)kWidth / kHeight, 1, 2000);
      defFrameSteps steps;
      steps.projection = &projection;
      steps.view = &view;
      steps.width = kWidth;
      steps.height = kHeight;
      steps.draw3D = [&] {
        device->EnableDepthTest(true);
        device->EnableDepthWrite(false);
        KRMATRIX axes;
        device->GetViewInverse(&axes);
        burst->UpdateVertices(KRVEC3(axes[12], axes[13], axes[14]), axes);
        burst->Draw();
      };
      RunDeviceFrames(state, *device, steps);
      state.counters["particles"] = burst->TotalParticles();
    } else {
      state.SkipWithError("exp01.emi did not load");
    }
  }
  GetIFace().UnmountPacks();
  SetCurrentDevice(nullptr);
}

void Baseline(benchmark::State& state) {
  RunBaselineFrames(state, kWidth, kHeight);
}

} // namespace

BENCHMARK(UpdateBaseline)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleUpdate)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BurstDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("update of 10^5 particles vs moving them:", "ParticleUpdate/100000",
                      "UpdateBaseline/100000");
  reporter.PrintRatio("burst frame vs one full-screen quad:", "BurstDraw", "Baseline");
  benchmark::Shutdown();
  return 0;
}
