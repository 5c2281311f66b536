// ImgScale: resamples a krImage to a new size with a separable filter, rows first, then columns.
// For each output position along an axis a sample line (the contributing input pixels and their
// normalised weights) is computed once and reused for every row or column.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/image/kr_image.h"

#include <cstdint>

class ImgScale {
public:
  enum : int32_t {
    kFilterBox = 0, // also any number not listed
    kFilterTriangle = 1,
    kFilterGaussian = 2,
    kFilterHammingSinc = 3,
    kFilterBlackman = 4,
    kFilterTriangle2 = 5, // the same as 1
    kFilterGaussianVariance = 6,
  };
  // Larger half widths are clamped to this many input pixels.
  static constexpr float kMaxSupport = 64.0f;

  // Weight of a distance x (in input pixels) for the filter's support and parameter.
  using Kernel = float (*)(float x, float support, float param);

  struct SampleLine {
    kr::List<float> weights; // count = the line's capacity; the first last - first + 1 are used
    int32_t first = 0;       // first and last contributing input pixel, inclusive
    int32_t last = -1;
  };

  Kernel kernel = nullptr;
  krImage* image = nullptr; // the image being scaled, not owned
  kr::List<SampleLine> lines;
  float support = 0.5f; // half width in input pixels
  float param = 1.5f;   // variance of filter 6
  int32_t stride = 0;   // bytes between vertically adjacent pixels, for the column pass

  explicit ImgScale(int32_t filterType = kFilterBlackman);
  virtual ~ImgScale() = default;

  // SelectFilter, then the given support (clamped to (0, kMaxSupport]) and parameter (kept
  // when not positive).
  virtual void SetFilter(int32_t type, float support, float param);
  // The filter's kernel with its default support (and parameter 1.5 for filter 6).
  virtual void SelectFilter(int32_t type);
  // One sample line per output pixel for resampling oldSize pixels to newSize.
  virtual bool BuildLines(int32_t newSize, int32_t oldSize);
  // Resamples the image in place: rows when the width changes, then columns when the height
  // does. False, with the image unchanged, for an empty image, a size below 1 or a result
  // beyond the image limits. The same size changes and allocates nothing.
  virtual bool Scale(krImage& image, int32_t newWidth, int32_t newHeight);
  virtual bool ScaleWidth(krImage& image, int32_t newWidth);
  // Gives what ResampleColumn on every column gives, computed row by row for the cache.
  virtual bool ScaleHeight(krImage& image, int32_t newHeight);
  // Resample one row (pixels bpp bytes apart) or one column (pixels `stride` bytes apart) into
  // `count` output pixels with the current lines.
  virtual void ResampleRow(const uint8_t* source, uint8_t* destination, int32_t count);
  virtual void ResampleColumn(const uint8_t* source, uint8_t* destination, int32_t count);

private:
  void Resample(const uint8_t* source, uint8_t* destination, int32_t count, size_t step);
};

// Scales a picture down, keeping its shape (each side at least 1 pixel), so that it fits in
// maxWidth x maxHeight; one that fits is left as it is. Whole multiples of the final size are
// first averaged in boxes, which is exact and cheap on a huge picture, and the remaining step of
// less than two uses the Blackman filter. False (image unchanged) for an empty picture or a
// bound below 1.
bool ShrinkToFit(krImage& image, int32_t maxWidth, int32_t maxHeight);

// The picture as a mipmapped texture with linear filtering within and between its levels, and
// repeating coordinates, shows it when drawn over width x height pixels: each level a 2 x 2
// average of the one above, the level chosen by the larger of the two shrinks. Four bytes per
// pixel only; false for anything else or an empty size. This lets a quad drawn from a copy with
// point sampling (a label box in a glyph page) look as it does drawn from the mipmapped texture.
bool ResampleAsMipmapped(const krImage& source, int32_t width, int32_t height, krImage* out);
