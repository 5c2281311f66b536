// Drawing 10^4 textured 16 x 16 quads per frame on the headless OpenGL device (Mesa llvmpipe),
// the shape of a frame full of node icons and glyphs. Each frame clears, draws every quad with
// SetTexture and DrawRect, and waits for the rasteriser (glFinish) so the time is the whole
// frame's. llvmpipe's thread count is pinned before the context exists, so runs compare.
#include "engine/render/gl/kr_gldevice.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr const char* kRasterThreads = "4";
constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kQuads = 10000;
constexpr int32_t kQuadSide = 16;

GLRDev* Device() {
  static std::unique_ptr<GLRDev> device = CreateHeadlessGLDevice(kWidth, kHeight);
  return device.get();
}

// `count` textures of 16 x 16 pixels, each a different colour with a transparent border.
std::vector<int32_t> MakeIcons(GLRDev& device, int32_t count) {
  std::vector<int32_t> icons;
  std::vector<uint8_t> pixels(kQuadSide * kQuadSide * 4);
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t y = 0; y < kQuadSide; ++y)
      for (int32_t x = 0; x < kQuadSide; ++x) {
        uint8_t* p = &pixels[(y * kQuadSide + x) * 4];
        const bool edge = x == 0 || y == 0 || x == kQuadSide - 1 || y == kQuadSide - 1;
        p[0] = (uint8_t)(i * 37), p[1] = (uint8_t)(i * 91), p[2] = (uint8_t)(255 - i * 13);
        p[3] = edge ? 0 : 255;
      }
    TextureDesc desc;
    desc.width = desc.height = kQuadSide;
    desc.bytesPerPixel = 4;
    desc.pixels = pixels.data();
    desc.flags = kTex2D;
    desc.filter = 2;
    icons.push_back(device.CreateTexture(desc));
  }
  return icons;
}

void DrawFrame(GLRDev& device, const std::vector<int32_t>& icons) {
  device.Clear(kClearColor | kClearDepth);
  const int32_t across = kWidth / kQuadSide;
  for (int32_t i = 0; i < kQuads; ++i) {
    const float x = (float)((i % across) * kQuadSide);
    const float y = (float)(((i / across) * 5 % (kHeight - kQuadSide)));
    device.SetTexture(icons[(size_t)i % icons.size()], 0);
    device.DrawRect(x, y, x + kQuadSide, y + kQuadSide);
  }
  glFinish();
}

void QuadFrame(benchmark::State& state) {
  GLRDev* device = Device();
  if (!device) {
    state.SkipWithError("no headless OpenGL context");
    return;
  }
  const std::vector<int32_t> icons = MakeIcons(*device, (int32_t)state.range(0));
  device->SetOrtho2D((float)kWidth, (float)kHeight, 0, 1);
  device->EnableDepthTest(false);
  device->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
  device->SetColor(0xFFFFFFFF);
  DrawFrame(*device, icons); // warm-up: shaders of the rasteriser are compiled on first use
  device->ResetStats();
  for (auto _ : state) DrawFrame(*device, icons);
  const double frames = (double)state.iterations();
  state.counters["draws/frame"] = (double)device->GetStats().drawCalls / frames;
  state.counters["binds/frame"] = (double)device->GetStats().textureBinds / frames;
  state.counters["quads/s"] =
      benchmark::Counter((double)kQuads * frames, benchmark::Counter::kIsRate);
  for (int32_t t : icons) device->DeleteTexture(t);
}
// The argument is the number of distinct icon textures the quads cycle through.
BENCHMARK(QuadFrame)->Arg(1)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  // Before any context exists: llvmpipe reads it once.
  setenv("LP_NUM_THREADS", kRasterThreads, 1);
  unsetenv("DISPLAY");
  std::printf("LP_NUM_THREADS=%s, %d quads of %dx%d per frame on a %dx%d headless target\n",
              getenv("LP_NUM_THREADS"), kQuads, kQuadSide, kQuadSide, kWidth, kHeight);
  if (GLRDev* device = Device()) std::printf("%s\n", device->GetDescription());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
