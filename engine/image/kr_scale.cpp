/*
 * Resizes packed byte pictures by three routes. ImgScale turns a kernel and half width into
 * normalised weights per output position in BuildLines, then applies them along rows or columns;
 * each pass fills a fresh image and moves it over the old one at the end, so lines and image
 * describe the latest pass alone. ShrinkToFit averages whole boxes first and leaves the remainder
 * to ImgScale. ResampleAsMipmapped goes without ImgScale: it builds a chain of halved float levels
 * and blends two of them.
 */
#include "engine/image/kr_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Kernels are evaluated in double: near the edge of a narrow window the terms nearly cancel.
float BoxKernel(float x, float support, float) {
  return std::fabs(x) <= support ? 1.0f : 0.0f;
}

float TriangleKernel(float x, float support, float) {
  const float distance = std::fabs(x);
  // The peak equals the support, not 1; BuildLines cancels that when it divides by the sum. With
  // support 1, a centre of 2.25 gives pixels 2 and 3 the weights 0.75 and 0.25, plain linear
  // interpolation.
  return distance < support ? support - distance : 0.0f;
}

float GaussianKernel(float x, float support, float) {
  if (std::fabs(x) > support) return 0.0f;
  return (float)(std::exp(-(double)x * x / 2.0) / std::sqrt(2.0 * kPi));
}

float HammingSincKernel(float x, float support, float) {
  if (std::fabs(x) > support) return 0.0f;
  const double t = kPi * x;
  const double sinc = x == 0.0f ? 1.0 : std::sin(t) / t;
  // This window has a fixed period of 1 and does not stretch with the support: it falls to 0.08 at
  // x = 0.5 and rises again beyond, so a larger support lets in further lobes of the sinc, some
  // negative.
  return (float)((0.54 + 0.46 * std::cos(2.0 * t)) * sinc);
}

float BlackmanKernel(float x, float support, float) {
  if (std::fabs(x) > support) return 0.0f;
  // n is the full window width, so this window stretches with the support: 0.42 + 0.5 + 0.08 = 1
  // in the middle, 0.42 - 0.5 + 0.08 = 0 at either edge.
  const double n = 2.0 * support;
  const double w = 0.42 + 0.5 * std::cos(2.0 * kPi * x / n) + 0.08 * std::cos(4.0 * kPi * x / n);
  return w > 0.0 ? (float)w : 0.0f; // the window is never negative; rounding can make it so
}

float GaussianVarianceKernel(float x, float support, float variance) {
  if (std::fabs(x) > support) return 0.0f;
  return (float)(std::exp(-(double)x * x / (2.0 * variance)) / std::sqrt(2.0 * kPi * variance));
}

} // namespace

ImgScale::ImgScale(int32_t filterType) {
  SelectFilter(filterType);
}

void ImgScale::SelectFilter(int32_t type) {
  switch (type) {
  case kFilterTriangle:
  case kFilterTriangle2:
    kernel = TriangleKernel, support = 1.0f;
    break;
  case kFilterGaussian:
    kernel = GaussianKernel, support = 3.0f;
    break;
  case kFilterHammingSinc:
    kernel = HammingSincKernel, support = 0.5f;
    break;
  case kFilterBlackman:
    kernel = BlackmanKernel, support = 0.5f;
    break;
  case kFilterGaussianVariance:
    kernel = GaussianVarianceKernel, support = 3.0f, param = 1.5f;
    break;
  default:
    kernel = BoxKernel, support = 0.5f;
    break;
  }
}

void ImgScale::SetFilter(int32_t type, float newSupport, float newParam) {
  // Has to run first, because it overwrites support and, for filter 6, param. A NaN, infinite or
  // non-positive argument then leaves the value already there.
  SelectFilter(type);
  if (std::isfinite(newSupport) && newSupport > 0) support = std::min(newSupport, kMaxSupport);
  if (std::isfinite(newParam) && newParam > 0) param = newParam;
}

// Fills lines for one axis, replacing those of the axis before. Halving 8 pixels to 4 with the box
// filter gives a width of 1 and a step of 2: output 1 is centred on input 2, and inputs 1 to 3 get
// 1/3 each. Output 0 loses its tap at -1 and gives inputs 0 and 1 half each.
bool ImgScale::BuildLines(int32_t newSize, int32_t oldSize) {
  if (newSize <= 0 || oldSize <= 0 || !kernel) return false;
  const float scale = (float)newSize / (float)oldSize;
  // Shrinking widens the filter so that every input pixel contributes.
  const float width = scale < 1.0f ? support / scale : support;
  const float factor = scale < 1.0f ? scale : 1.0f;
  // More taps than input pixels can never be used.
  const int32_t capacity = 2 * (int32_t)std::ceil(std::min(width, (float)oldSize + 1.0f)) + 1;
  const float step = 1.0f / scale;
  lines.SetCount(newSize);
  for (int32_t i = 0; i < newSize; ++i) {
    SampleLine& line = lines[i];
    line.weights.SetCount(capacity);
    std::fill(line.weights.begin(), line.weights.end(), 0.0f);
    // No half-pixel offset: output pixel 0 sits on input pixel 0.
    const float centre = step * (float)i;
    // Floor and ceil can take in pixels outside the filter. A width of 1 and a centre of 2.5 give
    // 1 to 4, one more than the capacity of 3; the loop below then drops pixel 1, which at
    // distance 1.5 has no weight anyway.
    int32_t first = std::max((int32_t)std::floor(centre - width), 0);
    int32_t last = std::min((int32_t)std::ceil(centre + width), oldSize - 1);
    while (last - first + 1 > capacity) ++first;
    line.first = first, line.last = last;
    if (last < first) continue;
    double sum = 0;
    for (int32_t j = first; j <= last; ++j) {
      const float w = factor * kernel(factor * (centre - (float)j), support, param);
      line.weights[j - first] = w;
      sum += w;
    }
    // Dividing by the sum keeps the brightness even where taps were cut off at the picture's edge.
    // The threshold is above 0 because a sum of mere rounding residue would be blown up into
    // arbitrary weights.
    if (sum > 1e-12) {
      for (int32_t j = first; j <= last; ++j)
        line.weights[j - first] = (float)(line.weights[j - first] / sum);
      continue;
    }
    // Every tap fell on the filter's zero edge (a narrow window exactly between two pixels):
    // share the weight evenly among the nearest input pixels.
    float nearest = 1e30f;
    for (int32_t j = first; j <= last; ++j)
      nearest = std::min(nearest, std::fabs(centre - (float)j));
    // Doubling 2 pixels with the default Blackman filter puts output 1 at 0.5, where both weights
    // vanish; two ties then give 1/2 each. The tolerance stops a rounding error in centre from
    // handing everything to one side.
    int32_t ties = 0;
    for (int32_t j = first; j <= last; ++j) ties += std::fabs(centre - (float)j) <= nearest + 1e-4f;
    for (int32_t j = first; j <= last; ++j)
      line.weights[j - first] =
          std::fabs(centre - (float)j) <= nearest + 1e-4f ? 1.0f / ties : 0.0f;
  }
  return true;
}

// Shared by both directions: step is the byte distance between successive pixels, in source and
// destination alike. Nothing is written without an image, with more than the 16 channels sums has
// room for, or with more outputs than lines.
void ImgScale::Resample(const uint8_t* source, uint8_t* destination, int32_t count, size_t step) {
  const int32_t bpp = image ? image->bpp : 0;
  if (bpp <= 0 || bpp > 16 || count > lines.count) return;
  for (int32_t i = 0; i < count; ++i, destination += step) {
    const SampleLine& line = lines[i];
    int32_t sums[16] = {};
    for (int32_t j = line.first; j <= line.last; ++j) {
      const float w = line.weights[j - line.first];
      const uint8_t* pixel = source + step * (size_t)j;
      // Each product is truncated before it is added.
      for (int32_t c = 0; c < bpp; ++c) sums[c] += (int32_t)(pixel[c] * w);
    }
    // Negative kernel lobes can push a sum below 0 or above 255, and a bare cast would wrap it
    // round.
    for (int32_t c = 0; c < bpp; ++c) destination[c] = (uint8_t)std::clamp(sums[c], 0, 255);
  }
}

void ImgScale::ResampleRow(const uint8_t* source, uint8_t* destination, int32_t count) {
  Resample(source, destination, count, image ? (size_t)image->bpp : 0);
}

void ImgScale::ResampleColumn(const uint8_t* source, uint8_t* destination, int32_t count) {
  Resample(source, destination, count, (size_t)stride);
}

bool ImgScale::ScaleWidth(krImage& target, int32_t newWidth) {
  if (!target.pixels || !ImageSizeAllowed(newWidth, target.height, target.bpp)) return false;
  // Set before any row is resampled, because Resample reads the bytes per pixel through it. It
  // still points at the caller's picture afterwards.
  image = &target;
  if (!BuildLines(newWidth, target.width)) return false;
  krImage result;
  if (!result.Create(newWidth, target.height, target.bpp)) return false;
  const size_t fromRow = (size_t)target.width * target.bpp, toRow = (size_t)newWidth * target.bpp;
  for (int32_t y = 0; y < target.height; ++y)
    ResampleRow(target.pixels + fromRow * y, result.pixels + toRow * y, newWidth);
  // Replacing the picture last leaves it untouched when BuildLines or Create fails.
  target = std::move(result);
  return true;
}

bool ImgScale::ScaleHeight(krImage& target, int32_t newHeight) {
  if (!target.pixels || !ImageSizeAllowed(target.width, newHeight, target.bpp)) return false;
  image = &target;
  if (!BuildLines(newHeight, target.height)) return false;
  stride = target.width * target.bpp;
  krImage result;
  if (!result.Create(target.width, newHeight, target.bpp)) return false;
  // The sums of ResampleColumn on every column, formed a whole row at a time: walking down
  // columns of a power-of-two-wide picture maps every row to the same cache sets.
  std::vector<int32_t> sums((size_t)stride);
  for (int32_t i = 0; i < newHeight; ++i) {
    const SampleLine& line = lines[i];
    std::fill(sums.begin(), sums.end(), 0);
    for (int32_t j = line.first; j <= line.last; ++j) {
      const float w = line.weights[j - line.first];
      const uint8_t* row = target.pixels + (size_t)stride * (size_t)j;
      // Runs over bytes, not pixels, since all channels of a row share one weight. Truncating each
      // product must match Resample, or the two ways would give different bytes.
      for (int32_t k = 0; k < stride; ++k) sums[(size_t)k] += (int32_t)(row[k] * w);
    }
    uint8_t* out = result.pixels + (size_t)stride * (size_t)i;
    for (int32_t k = 0; k < stride; ++k) out[k] = (uint8_t)std::clamp(sums[(size_t)k], 0, 255);
  }
  target = std::move(result);
  return true;
}

bool ImgScale::Scale(krImage& target, int32_t newWidth, int32_t newHeight) {
  image = &target;
  if (!target.pixels || !ImageSizeAllowed(newWidth, newHeight, target.bpp)) return false;
  // Going from 10 x 10000 to 10000 x 10 rows first would pass through 10000 x 10000; columns first
  // needs just 10 x 10 in between.
  const bool widen = newWidth != target.width, heighten = newHeight != target.height;
  // Rows first, unless that middle step alone would be beyond the limits.
  if (widen && heighten && !ImageSizeAllowed(newWidth, target.height, target.bpp))
    return ScaleHeight(target, newHeight) && ScaleWidth(target, newWidth);
  if (widen && !ScaleWidth(target, newWidth)) return false;
  if (heighten && !ScaleHeight(target, newHeight)) return false;
  return true;
}

namespace {

// Each output pixel the rounded average of a kx x ky box of the picture (the last boxes of a row
// or column take what is left).
krImage AverageBoxes(const krImage& from, int32_t kx, int32_t ky) {
  krImage to;
  // Rounding up gives the remainder its own box: a width of 10 with kx 4 makes 3 boxes, the last 2
  // pixels wide.
  const int32_t w = (from.width + kx - 1) / kx, h = (from.height + ky - 1) / ky, bpp = from.bpp;
  if (!to.Create(w, h, bpp)) return to;
  std::vector<uint32_t> sums((size_t)w * (size_t)bpp);
  for (int32_t y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int32_t y0 = y * ky, y1 = std::min(y0 + ky, from.height);
    for (int32_t sy = y0; sy < y1; ++sy) {
      const uint8_t* row = from.pixels + (size_t)sy * (size_t)from.width * (size_t)bpp;
      for (int32_t sx = 0; sx < from.width; ++sx)
        for (int32_t c = 0; c < bpp; ++c)
          sums[(size_t)(sx / kx) * (size_t)bpp + (size_t)c] +=
              row[(size_t)sx * (size_t)bpp + (size_t)c];
    }
    uint8_t* out = to.pixels + (size_t)y * (size_t)w * (size_t)bpp;
    for (int32_t x = 0; x < w; ++x) {
      // The area really covered, so that partial boxes at the right and bottom edges are not
      // darkened. Adding half of it rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4
      // = 2.
      const uint32_t count = (uint32_t)((std::min((x + 1) * kx, from.width) - x * kx) * (y1 - y0));
      for (int32_t c = 0; c < bpp; ++c)
        out[(size_t)x * (size_t)bpp + (size_t)c] =
            (uint8_t)((sums[(size_t)x * (size_t)bpp + (size_t)c] + count / 2) / count);
    }
  }
  return to;
}

} // namespace

bool ShrinkToFit(krImage& image, int32_t maxWidth, int32_t maxHeight) {
  if (!image.pixels || image.width <= 0 || image.height <= 0 || maxWidth < 1 || maxHeight < 1)
    return false;
  if (image.width <= maxWidth && image.height <= maxHeight) return true;
  // The tighter bound scales both sides. 1000 x 600 into 300 x 300 gives 0.3 and a target of 300 x
  // 180; boxes of 3 x 3 make 334 x 200, and the filter does the rest.
  const double scale =
      std::min((double)maxWidth / (double)image.width, (double)maxHeight / (double)image.height);
  // The short side of a long thin picture can round to 0, hence the lower limit of 1.
  const int32_t w = std::clamp((int32_t)std::lround(image.width * scale), 1, maxWidth);
  const int32_t h = std::clamp((int32_t)std::lround(image.height * scale), 1, maxHeight);
  const int32_t kx = std::max(image.width / w, 1), ky = std::max(image.height / h, 1);
  if (kx > 1 || ky > 1) {
    krImage boxes = AverageBoxes(image, kx, ky);
    if (!boxes.pixels) return false;
    image = std::move(boxes);
  }
  ImgScale scaler(ImgScale::kFilterBlackman);
  return scaler.Scale(image, w, h);
}

namespace {

// One level of a mipmap chain as floats, 4 channels per pixel.
struct defMipLevel {
  int32_t width = 0, height = 0;
  std::vector<float> pixels;
  const float* At(int32_t x, int32_t y) const {
    // Repeating coordinates, as a texture's default wrap mode gives.
    x = ((x % width) + width) % width;
    y = ((y % height) + height) % height;
    return &pixels[((size_t)y * (size_t)width + (size_t)x) * 4];
  }
  // Bilinear sample at texture coordinates (u, v).
  void Sample(float u, float v, float out[4]) const {
    // Texel centres lie at half units. In a width of 4, u = 0.375 gives 1.0, exactly texel 1,
    // while u = 0 gives -0.5, an even blend of texel 0 and texel -1, which wraps to 3.
    const float fx = u * (float)width - 0.5f, fy = v * (float)height - 0.5f;
    const int32_t x0 = (int32_t)std::floor(fx), y0 = (int32_t)std::floor(fy);
    const float ax = fx - (float)x0, ay = fy - (float)y0;
    const float *p00 = At(x0, y0), *p10 = At(x0 + 1, y0), *p01 = At(x0, y0 + 1),
                *p11 = At(x0 + 1, y0 + 1);
    for (int32_t c = 0; c < 4; ++c)
      out[c] =
          (p00[c] * (1 - ax) + p10[c] * ax) * (1 - ay) + (p01[c] * (1 - ax) + p11[c] * ax) * ay;
  }
};

// An odd side rounds down and its last texel is left out: 5 becomes 2, made from texels 0 to 3.
defMipLevel HalfLevel(const defMipLevel& from) {
  defMipLevel to;
  to.width = std::max(from.width / 2, 1);
  to.height = std::max(from.height / 2, 1);
  to.pixels.resize((size_t)to.width * (size_t)to.height * 4);
  for (int32_t y = 0; y < to.height; ++y)
    for (int32_t x = 0; x < to.width; ++x)
      for (int32_t c = 0; c < 4; ++c) {
        // A side of 1 averages the same texel twice.
        const int32_t x0 = std::min(2 * x, from.width - 1),
                      x1 = std::min(2 * x + 1, from.width - 1);
        const int32_t y0 = std::min(2 * y, from.height - 1),
                      y1 = std::min(2 * y + 1, from.height - 1);
        to.pixels[((size_t)y * to.width + x) * 4 + c] =
            (from.At(x0, y0)[c] + from.At(x1, y0)[c] + from.At(x0, y1)[c] + from.At(x1, y1)[c]) / 4;
      }
  return to;
}

} // namespace

bool ResampleAsMipmapped(const krImage& source, int32_t width, int32_t height, krImage* out) {
  if (!out || source.bpp != 4 || !source.pixels || width <= 0 || height <= 0) return false;
  std::vector<defMipLevel> levels(1);
  levels[0].width = source.width;
  levels[0].height = source.height;
  levels[0].pixels.assign(source.pixels, source.pixels + source.size);
  while (levels.back().width > 1 || levels.back().height > 1)
    levels.push_back(HalfLevel(levels.back()));
  const float shrink =
      std::max((float)source.width / (float)width, (float)source.height / (float)height);
  // A shrink of 4 gives exactly level 2; a shrink of 3 gives about 1.58, so levels 1 and 2 with a
  // blend of 0.58. Enlarging gives a negative logarithm, clamped to the full-size level.
  const float lod = std::clamp(std::log2(shrink), 0.0f, (float)(levels.size() - 1));
  // On the last level both indices are equal, so the blend changes nothing.
  const size_t near = (size_t)lod, far = std::min(near + 1, levels.size() - 1);
  const float blend = lod - (float)near;
  if (!out->Create(width, height, 4)) return false;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const float u = ((float)x + 0.5f) / (float)width, v = ((float)y + 0.5f) / (float)height;
      float a[4], b[4];
      levels[near].Sample(u, v, a);
      levels[far].Sample(u, v, b);
      uint8_t* to = out->pixels + ((size_t)y * width + x) * 4;
      for (int32_t c = 0; c < 4; ++c)
        to[c] = (uint8_t)std::clamp(std::lround(a[c] + (b[c] - a[c]) * blend), 0L, 255L);
    }
  return true;
}
