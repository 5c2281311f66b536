// PNG decoding from memory and PNG writing, through libpng 1.6.
//
// libpng reports errors by calling our handler, which logs and jumps back to the setjmp of the
// decode or encode step. Those steps hold no C++ objects with destructors, and everything they
// change lives in a context record of the caller, so nothing is lost or leaked on the jump.
#include "engine/core/kr_log.h"
#include "engine/image/kr_decoders.h"
#include "engine/image/kr_image.h"
#include "platform/file_write.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Ancillary chunks (text, profiles) larger than this are refused.
constexpr png_alloc_size_t kPngChunkMax = 8u << 20;
// Above the largest expansion deflate can give (about 1032 to 1).
constexpr uint64_t kDeflateMaxRatio = 1100;

struct defPngContext {
  const char* name = "";
};

void PngError(png_structp png, png_const_charp message) {
  const auto* context = static_cast<const defPngContext*>(png_get_error_ptr(png));
  LogMessage(kLogError, "%s:PNG %s", context ? context->name : "", message ? message : "error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct defPngRead : defPngContext {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t offset = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
};

// Hands out the next bytes; asking for more than remain is an error, never a short read.
void PngReadData(png_structp png, png_bytep out, size_t length) {
  auto* read = static_cast<defPngRead*>(png_get_io_ptr(png));
  if (length > read->size - read->offset) png_error(png, "data ends early");
  std::memcpy(out, read->data + read->offset, length);
  read->offset += length;
}

bool DecodeRows(defPngRead* read, krImage* out) {
  png_structp png = read->png;
  png_infop info = read->info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, read, PngReadData);
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, kImageMaxSide, kImageMaxSide);
  png_set_chunk_malloc_max(png, kPngChunkMax);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  // Deflate expands at most about 1032 times: refuse sizes the remaining bytes cannot fill
  // before anything is allocated for them.
  const uint64_t storedRow = ((uint64_t)width * png_get_channels(png, info) * depth + 7) / 8 + 1;
  if (storedRow * height > (uint64_t)(read->size - read->offset) * kDeflateMaxRatio)
    png_error(png, "data too short for the picture size");
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_color_16p background = nullptr;
  if (png_get_bKGD(png, info, &background))
    png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
  png_set_interlace_handling(png);
  png_set_bgr(png); // the image keeps blue, green, red (, alpha)
  png_read_update_info(png, info);

  const size_t rowBytes = png_get_rowbytes(png, info);
  const int32_t bpp = width ? (int32_t)(rowBytes / width) : 0;
  if ((bpp != 3 && bpp != 4) || rowBytes != (size_t)width * (size_t)bpp)
    png_error(png, "unexpected pixel layout");
  if (!ImageSizeAllowed(width, height, bpp)) png_error(png, "image too large");
  if (!out->Create((int32_t)width, (int32_t)height, bpp)) png_error(png, "out of memory");
  read->rows = new (std::nothrow) png_bytep[height];
  if (!read->rows) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y) read->rows[y] = out->pixels + rowBytes * y;
  png_read_image(png, read->rows);
  return true;
}

// A growing block for the encoder's output.
struct defPngWrite : defPngContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint8_t* bytes = nullptr;
  size_t used = 0;
  size_t capacity = 0;
};

void PngWriteData(png_structp png, png_bytep data, size_t length) {
  auto* write = static_cast<defPngWrite*>(png_get_io_ptr(png));
  if (length > write->capacity - write->used) {
    size_t wanted = write->capacity ? write->capacity : 4096;
    while (wanted - write->used < length) {
      if (wanted > SIZE_MAX / 2) png_error(png, "output too large");
      wanted *= 2;
    }
    void* grown = std::realloc(write->bytes, wanted);
    if (!grown) png_error(png, "out of memory");
    write->bytes = static_cast<uint8_t*>(grown);
    write->capacity = wanted;
  }
  std::memcpy(write->bytes + write->used, data, length);
  write->used += length;
}

void PngFlush(png_structp) {}

bool EncodeRows(defPngWrite* write, int32_t width, int32_t height, int32_t bpp,
                const uint8_t* pixels) {
  png_structp png = write->png;
  png_infop info = write->info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, write, PngWriteData, PngFlush);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
               bpp == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png); // our pixels are blue first
  const size_t rowBytes = (size_t)width * (size_t)bpp;
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + rowBytes * (size_t)y));
  png_write_end(png, info);
  return true;
}

} // namespace

bool DecodePNG(const uint8_t* data, size_t size, const char* name, krImage& out) {
  out.Free();
  if (!data || size < 8 || png_sig_cmp(data, 0, 8)) {
    LogMessage(kLogError, "%s:PNG signature missing", LogName(name));
    return false;
  }
  defPngRead read;
  read.name = LogName(name);
  read.data = data;
  read.size = size;
  read.offset = 8;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, PngError, PngWarning);
  if (read.png) read.info = png_create_info_struct(read.png);
  const bool decoded = read.info && DecodeRows(&read, &out);
  png_destroy_read_struct(read.png ? &read.png : nullptr, read.info ? &read.info : nullptr,
                          nullptr);
  delete[] read.rows;
  if (!decoded) out.Free();
  return decoded;
}

bool krImage::SavePNG(const char* path, int32_t width, int32_t height, int32_t bpp,
                      const uint8_t* pixels) {
  if (!path || !*path || !pixels || (bpp != 3 && bpp != 4) ||
      !ImageSizeAllowed(width, height, bpp)) {
    LogMessage(kLogError, "SavePNG(%s): no picture to write", LogName(path));
    return false;
  }
  defPngWrite write;
  write.name = path;
  write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, PngError, PngWarning);
  if (write.png) write.info = png_create_info_struct(write.png);
  bool saved = write.info && EncodeRows(&write, width, height, bpp, pixels);
  png_destroy_write_struct(write.png ? &write.png : nullptr, write.info ? &write.info : nullptr);
  std::string error;
  if (saved && !WriteFileReplacing(path, write.bytes, write.used, &error)) {
    LogMessage(kLogError, "SavePNG: %s", error.c_str());
    saved = false;
  }
  std::free(write.bytes);
  return saved;
}
