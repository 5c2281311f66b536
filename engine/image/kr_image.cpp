/*
 * Owns a block of pixels and its sizes, fills it from picture files, and edits it: flips, channel
 * swap, crop, conversion to 4 channels and pasting. Load picks a decoder by the ending of the
 * name, and the decoder writes into this image. New pixel blocks come from Create, which applies
 * ImageSizeAllowed, so the limits on side length and byte count hold for them. Crop and conversion
 * build their result in a local image and move it in at the end, so a failure leaves the old
 * picture standing.
 */
#include "engine/image/kr_image.h"

#include "engine/core/kr_file.h"
#include "engine/core/kr_log.h"
#include "engine/image/kr_decoders.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

// Takes 64-bit values so that callers can pass sizes straight from a file. The sides are checked
// before they are multiplied. The bpp limit of 16 is also what the pixel buffer in FlipHorizontal
// relies on.
bool ImageSizeAllowed(int64_t width, int64_t height, int64_t bpp) {
  if (width <= 0 || height <= 0 || bpp <= 0 || bpp > 16) return false;
  if (width > kImageMaxSide || height > kImageMaxSide) return false;
  return width * height * bpp <= kImageMaxBytes;
}

krImage::krImage(const krImage& other) {
  *this = other;
}

krImage::krImage(krImage&& other) noexcept {
  *this = std::move(other);
}

krImage& krImage::operator=(const krImage& other) {
  // Without this, Free would delete the very pixels about to be copied.
  if (this == &other) return *this;
  Free();
  // If Create fails, this image stays empty and nothing is reported; a caller that must know has
  // to look at pixels.
  if (other.pixels && Create(other.width, other.height, other.bpp))
    std::memcpy(pixels, other.pixels, (size_t)size);
  return *this;
}

krImage& krImage::operator=(krImage&& other) noexcept {
  if (this == &other) return *this;
  Free();
  width = other.width, height = other.height, bpp = other.bpp;
  pixels = other.pixels, size = other.size;
  // The source gives up the block, so that just one of the two images deletes it.
  other.pixels = nullptr;
  other.width = other.height = other.bpp = other.size = 0;
  return *this;
}

krImage::~krImage() {
  delete[] pixels;
}

void krImage::Free() {
  delete[] pixels;
  pixels = nullptr;
  width = height = bpp = size = 0;
}

// The old pixels are gone even when this returns false. The new ones are not initialised: the
// caller has to write them.
bool krImage::Create(int32_t newWidth, int32_t newHeight, int32_t newBpp) {
  Free();
  if (!ImageSizeAllowed(newWidth, newHeight, newBpp)) return false;
  const int64_t bytes = (int64_t)newWidth * newHeight * newBpp;
  pixels = new (std::nothrow) uint8_t[(size_t)bytes];
  if (!pixels) return false;
  // Set after the allocation has succeeded, so a failed Create leaves null pixels together with
  // zero sizes.
  width = newWidth, height = newHeight, bpp = newBpp;
  size = (int32_t)bytes;
  return true;
}

namespace {

enum class ImageKind { None, Bmp, Tga, Jpg, Png };

// Looks at the last three characters in either case and does not ask for a dot: "A.BMP" is Bmp,
// while "a.jpeg" ends in "peg" and gives None.
ImageKind KindOfName(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 3) return ImageKind::None;
  char ending[4] = {};
  for (int i = 0; i < 3; ++i) {
    char c = name[length - 3 + i];
    ending[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
  }
  if (!std::strcmp(ending, "bmp")) return ImageKind::Bmp;
  if (!std::strcmp(ending, "tga")) return ImageKind::Tga;
  if (!std::strcmp(ending, "jpg")) return ImageKind::Jpg;
  if (!std::strcmp(ending, "png")) return ImageKind::Png;
  return ImageKind::None;
}

} // namespace

bool krImage::Load(const void* data, const char* name, int32_t byteCount) {
  Free();
  const char* text = LogName(name);
  // The name alone chooses the decoder; the bytes are not examined to guess the format.
  const ImageKind kind = KindOfName(text);
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t count = (bytes && byteCount > 0) ? (size_t)byteCount : 0;
  bool decoded = false;
  switch (kind) {
  case ImageKind::None:
    LogMessage(kLogError, "%s:Image Format not support", text);
    break;
  case ImageKind::Bmp:
    decoded = DecodeBMP(bytes, count, text, *this);
    break;
  case ImageKind::Tga:
    decoded = DecodeTGA(bytes, count, text, *this);
    break;
  case ImageKind::Jpg:
    decoded = DecodeJPEG(bytes, count, text, *this);
    break;
  case ImageKind::Png:
    decoded = DecodePNG(bytes, count, text, *this);
    break;
  }
  // Also catches a decoder that reports success without pixels. Free drops anything a failed
  // decoder left behind.
  if (!decoded || !pixels) {
    Free();
    LogMessage(kLogError, "%s:can't read image!", text);
    return false;
  }
  // The decoders write blue first, as the engine keeps it.
  return true;
}

bool krImage::LoadFile(const char* name) {
  Free();
  // The opener is tested as well, so with none set this returns false.
  if (!name || !*name || !krOpenFile) return false;
  std::unique_ptr<krFile> file = krOpenFile(name, nullptr); // the opener logs a missing file
  if (!file) return false;
  // The file object lives until Load has returned, so its bytes stay valid during decoding.
  return Load(file->start, name, file->size);
}

namespace {

// The byte count of a block, or 0 when the sizes make no sense.
size_t BlockBytes(int32_t width, int32_t height, int32_t bpp) {
  if (!ImageSizeAllowed(width, height, bpp)) return 0;
  return (size_t)width * (size_t)height * (size_t)bpp;
}

} // namespace

void krImage::FlipVertical(uint8_t* pixels, int32_t width, int32_t height, int32_t bpp) {
  if (!pixels || !BlockBytes(width, height, bpp)) return;
  const size_t rowBytes = (size_t)width * (size_t)bpp;
  auto* row = new uint8_t[rowBytes];
  // The two indices meet in the middle: with 5 rows, 0 and 4 swap, then 1 and 3, and row 2 stays.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pixels + rowBytes * (size_t)top;
    uint8_t* b = pixels + rowBytes * (size_t)bottom;
    std::memcpy(row, a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row, rowBytes);
  }
  delete[] row;
}

void krImage::FlipHorizontal(uint8_t* pixels, int32_t width, int32_t height, int32_t bpp) {
  if (!pixels || !BlockBytes(width, height, bpp)) return;
  const size_t rowBytes = (size_t)width * (size_t)bpp;
  // Room for one pixel at the largest bpp that ImageSizeAllowed accepts.
  uint8_t pixel[16];
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + rowBytes * (size_t)y;
    for (int32_t l = 0, r = width - 1; l < r; ++l, --r) {
      uint8_t* a = row + (size_t)l * bpp;
      uint8_t* b = row + (size_t)r * bpp;
      std::memcpy(pixel, a, (size_t)bpp);
      std::memcpy(a, b, (size_t)bpp);
      std::memcpy(b, pixel, (size_t)bpp);
    }
  }
}

void krImage::SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height, int32_t bpp) {
  if (!pixels || bpp < 3) return;
  // A refused size gives 0 here, so the loop below does not run.
  const size_t bytes = BlockBytes(width, height, bpp);
  for (size_t i = 0; i + 2 < bytes; i += (size_t)bpp) std::swap(pixels[i], pixels[i + 2]);
}

// Keeps the smallest rectangle that holds every pixel with nonzero alpha. The box reports
// inclusive edges: columns 3 to 7 give left 3, right 7 and a width of 5.
bool krImage::CropToAlpha(const krImage& source, defImageBox* box) {
  if (source.bpp != 4 || !source.pixels || !BlockBytes(source.width, source.height, 4))
    return false;
  // Starts inside out, so the first visible pixel sets all four edges, and right stays at -1 when
  // there is none.
  int32_t left = source.width, top = source.height, right = -1, bottom = -1;
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* row = source.pixels + (size_t)y * source.width * 4;
    for (int32_t x = 0; x < source.width; ++x) {
      if (!row[(size_t)x * 4 + 3]) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return false;
  krImage crop;
  if (!crop.Create(right - left + 1, bottom - top + 1, 4)) return false;
  const size_t rowBytes = (size_t)crop.width * 4;
  for (int32_t y = 0; y < crop.height; ++y) {
    const uint8_t* from = source.pixels + ((size_t)(top + y) * source.width + left) * 4;
    std::memcpy(crop.pixels + rowBytes * (size_t)y, from, rowBytes);
  }
  *this = std::move(crop); // the source may be this image: replace it only now
  if (box) *box = {left, top, right, bottom};
  return true;
}

bool krImage::ConvertToBGRA(const krImage& source) {
  if (!source.pixels || source.bpp < 1 || source.bpp > 4) return false;
  krImage out;
  if (!out.Create(source.width, source.height, 4)) return false;
  const size_t count = (size_t)source.width * (size_t)source.height;
  const uint8_t* from = source.pixels;
  uint8_t* to = out.pixels;
  for (size_t i = 0; i < count; ++i, to += 4, from += source.bpp) {
    switch (source.bpp) {
    case 1:
      to[0] = to[1] = to[2] = from[0], to[3] = 255;
      break;
    case 2:
      // Two channels are read as grey and alpha, not as a packed 16-bit colour.
      to[0] = to[1] = to[2] = from[0], to[3] = from[1];
      break;
    case 3:
      to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 255;
      break;
    default:
      std::memcpy(to, from, 4);
      break;
    }
  }
  *this = std::move(out); // the source may be this image: replace it only now
  return true;
}

// Copies source with its top left corner at x, y, cut off at the right and bottom: at x = 90 in a
// 100-wide image, a 30-wide source gives 10 columns. A negative position draws nothing.
void krImage::Blit(int32_t x, int32_t y, const krImage& source) {
  if (x < 0 || y < 0 || !pixels || !source.pixels) return;
  if (x >= width || y >= height) return;
  // Source and target rows could overlap, which memcpy does not allow, so an image pasted onto
  // itself goes through a copy. If that copy cannot be allocated it has no pixels, and the inner
  // call returns at once.
  if (&source == this) {
    const krImage copy(source);
    Blit(x, y, copy);
    return;
  }
  const int32_t columns = std::min(source.width, width - x);
  const int32_t rows = std::min(source.height, height - y);
  if (columns <= 0 || rows <= 0) return;
  const size_t toStride = (size_t)width * bpp, fromStride = (size_t)source.width * source.bpp;
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* to = pixels + toStride * (size_t)(y + r) + (size_t)x * bpp;
    const uint8_t* from = source.pixels + fromStride * (size_t)r;
    if (bpp == source.bpp) {
      std::memcpy(to, from, (size_t)columns * bpp);
      continue;
    }
    // The channels both images have are copied. Pasting 3 channels onto 4 leaves the target's
    // fourth byte as it was.
    const size_t copy = (size_t)std::min(bpp, source.bpp);
    for (int32_t c = 0; c < columns; ++c)
      std::memcpy(to + (size_t)c * bpp, from + (size_t)c * source.bpp, copy);
  }
}
