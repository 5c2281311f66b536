// Picture decoding and rescaling. Decoding a 1024x1024 PNG and JPEG through our loader is timed
// beside plain libpng and libjpeg decodes of the same bytes into a buffer, in the same run.
#include "bench/bench_ratio.h"
#include "engine/image/kr_image.h"
#include "engine/image/kr_scale.h"
#include "tools/jpeg/jpeg_encode.h"

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

namespace {

// A photo-like picture: smooth gradients with some texture, so neither codec has it easy.
krImage Picture(int32_t width, int32_t height, int32_t bpp) {
  krImage image;
  image.Create(width, height, bpp);
  // A fixed seed gives the same picture on each run, so timings of different runs compare.
  uint32_t noise = 12345;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = image.pixels + ((size_t)y * width + x) * bpp;
      // A congruential step modulo 2^32; the top four bits are taken as noise 0 to 15, because the
      // low bits of such a sequence repeat after short periods.
      noise = noise * 1664525u + 1013904223u;
      int n = (int)(noise >> 28);
      // The sum can pass 255 near the right edge and wraps: at x = 1023 of 1024 the ramp is 254,
      // so n = 5 stores 3. The third channel peaks at 126 + 64 + 15 = 205 and doesn't wrap.
      p[0] = (uint8_t)((x * 255 / width + n) & 0xFF);
      p[1] = (uint8_t)((y * 255 / height + n) & 0xFF);
      p[2] = (uint8_t)(((x + y) * 127 / (width + height) + 64 + n) & 0xFF);
      // With 3 bytes per pixel, p[3] would belong to the next pixel, or lie past the buffer at the
      // last one.
      if (bpp == 4) p[3] = 255;
    }
  return image;
}

// Takes 4-byte pixels only, since the format is fixed to BGRA. The first write has no buffer and
// just reports the size needed; the second fills the buffer and sets size to the bytes written, to
// which the vector is then cut.
std::vector<uint8_t> EncodePng(const krImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = (png_uint_32)image.width;
  png.height = (png_uint_32)image.height;
  png.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels, 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels, 0, nullptr);
  out.resize(size);
  return out;
}

const std::vector<uint8_t>& PngBytes() {
  // Encoded once, on the first call; the benchmarks call this before their loops, so encoding
  // isn't timed.
  static std::vector<uint8_t> bytes = EncodePng(Picture(1024, 1024, 4));
  return bytes;
}
const std::vector<uint8_t>& JpegBytes() {
  static std::vector<uint8_t> bytes = [] {
    const krImage picture = Picture(1024, 1024, 3);
    return EncodeJpegBgr(picture.width, picture.height, picture.pixels, 85);
  }();
  return bytes;
}

void OurPng(benchmark::State& state) {
  const auto& file = PngBytes();
  for (auto _ : state) {
    krImage image;
    if (!image.Load(file.data(), "bench.png", (int32_t)file.size())) state.SkipWithError("decode");
    benchmark::DoNotOptimize(image.pixels);
  }
}

void PlainPng(benchmark::State& state) {
  const auto& file = PngBytes();
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&png, file.data(), file.size());
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it.
    png.format = PNG_FORMAT_BGRA;
    pixels.resize(PNG_IMAGE_SIZE(png));
    png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void OurJpeg(benchmark::State& state) {
  const auto& file = JpegBytes();
  for (auto _ : state) {
    krImage image;
    if (!image.Load(file.data(), "bench.jpg", (int32_t)file.size())) state.SkipWithError("decode");
    benchmark::DoNotOptimize(image.pixels);
  }
}

void PlainJpeg(benchmark::State& state) {
  const auto& file = JpegBytes();
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    // The error handler must be in place before the decompressor is created, as creation itself
    // can report errors.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), (unsigned long)file.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output dimensions are final only after jpeg_start_decompress. The vector outlives the
    // pass, so only the first one allocates.
    pixels.resize((size_t)d.output_width * d.output_height * d.output_components);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the next
    // row.
    while (d.output_scanline < d.output_height) {
      JSAMPROW row =
          pixels.data() + (size_t)d.output_scanline * d.output_width * d.output_components;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void Rescale(benchmark::State& state) {
  const krImage source = Picture((int32_t)state.range(0), (int32_t)state.range(1), 4);
  ImgScale scale(ImgScale::kFilterBlackman);
  for (auto _ : state) {
    // Scaling changes the image it is given, so each pass starts again from the source; this copy
    // is part of the measured time.
    krImage image = source;
    scale.Scale(image, (int32_t)state.range(2), (int32_t)state.range(3));
    benchmark::DoNotOptimize(image.pixels);
  }
}

} // namespace

BENCHMARK(OurPng)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainPng)->Unit(benchmark::kMillisecond);
BENCHMARK(OurJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainJpeg)->Unit(benchmark::kMillisecond);
// Arguments are source width and height, then target width and height.
BENCHMARK(Rescale)
    ->Args({1000, 700, 1024, 1024})
    ->Args({100, 60, 128, 64})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("decode 1024x1024 PNG, ours vs plain libpng:", "OurPng", "PlainPng");
  reporter.PrintRatio("decode 1024x1024 JPEG, ours vs plain libjpeg:", "OurJpeg", "PlainJpeg");
  benchmark::Shutdown();
  return 0;
}
