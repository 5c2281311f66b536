// Picture work on the texture path: stretching a picture to power-of-two sides with the Blackman
// filter (as the OpenGL upload does), and decoding a PNG held in memory.
#include "engine/image/kr_image.h"
#include "engine/image/kr_scale.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

krImage Picture(int32_t width, int32_t height, int32_t bpp) {
  krImage image;
  image.Create(width, height, bpp);
  for (int32_t i = 0; i < image.size; ++i) image.pixels[i] = (uint8_t)((i * 7) ^ (i >> 9));
  return image;
}

void ScaleToPowerOfTwo(benchmark::State& state) {
  const krImage source = Picture((int32_t)state.range(0), (int32_t)state.range(1), 4);
  ImgScale scale(ImgScale::kFilterBlackman);
  for (auto _ : state) {
    krImage image = source;
    scale.Scale(image, (int32_t)state.range(2), (int32_t)state.range(3));
    benchmark::DoNotOptimize(image.pixels);
  }
  state.SetBytesProcessed(state.iterations() * state.range(2) * state.range(3) * 4);
}
BENCHMARK(ScaleToPowerOfTwo)
    ->Args({600, 450, 1024, 512})
    ->Args({600, 450, 1024, 450})
    ->Args({600, 450, 600, 512})
    ->Args({100, 75, 128, 128})
    ->Unit(benchmark::kMillisecond);

void DecodePng(benchmark::State& state) {
  const krImage source = Picture(512, 512, 4);
  const std::string path = "/tmp/orbin-bench-" + std::to_string(getpid()) + ".png";
  krImage::SavePNG(path.c_str(), 512, 512, 4, source.pixels);
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  for (auto _ : state) {
    krImage image;
    image.Load(file.data(), "bench.png", (int32_t)file.size());
    benchmark::DoNotOptimize(image.pixels);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)file.size());
}
BENCHMARK(DecodePng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
