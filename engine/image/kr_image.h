// krImage: the engine's in-memory picture, and the decoders that turn picture files into one.
//
// Pixels are 8-bit channels in blue, green, red (, alpha) order, rows from the top down, no row
// padding. PNG, JPEG, BMP and TGA files are decoded from memory by `Load`, which picks the
// decoder by the file name's last three letters. Pictures may come from the web, so every decoder
// treats its bytes as hostile: a bad file logs a line and leaves no pixels.
//
// Decoders keep no shared state: images may be loaded on several threads at once, each thread
// with its own images.
#pragma once

#include <cstddef>
#include <cstdint>

// Pictures larger than this are refused by every decoder and by Create.
constexpr int32_t kImageMaxSide = 16384;
constexpr int64_t kImageMaxBytes = 256ll << 20;

// True when a width x height x bpp picture is within the limits above (all three positive).
bool ImageSizeAllowed(int64_t width, int64_t height, int64_t bpp);

// A pixel box, right and bottom inclusive.
struct defImageBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class krImage {
public:
  int32_t width = 0;
  int32_t height = 0;
  int32_t bpp = 0; // bytes per pixel: 1, 2, 3 or 4
  uint8_t* pixels = nullptr;
  int32_t size = 0; // width * height * bpp

  krImage() = default;
  krImage(const krImage& other);
  krImage(krImage&& other) noexcept;
  krImage& operator=(const krImage& other);
  krImage& operator=(krImage&& other) noexcept;
  virtual ~krImage();

  // Frees the old pixels and allocates width * height * bpp uninitialised bytes. False (and an
  // empty image) when a size is not positive or the picture is beyond the limits.
  bool Create(int32_t width, int32_t height, int32_t bpp);
  // Frees the pixels; all sizes become 0.
  void Free();

  // Decodes a whole picture file held in memory. The decoder is chosen by the last three letters
  // of `name`, in any letter case: "bmp", "tga", "jpg", "png". True when pixels resulted; on
  // failure the image is empty and "%s:can't read image!" is logged.
  bool Load(const void* data, const char* name, int32_t byteCount);
  // Opens the file through the engine's file opener (packs, then disk) and decodes it.
  bool LoadFile(const char* name);

  // Writes an 8-bit-per-channel PNG (RGBA for bpp 4, RGB for bpp 3) from blue, green, red (,
  // alpha) pixels, rows of width * bpp bytes. The file is written to a temporary name and renamed
  // over `path` when complete, so a failure leaves no partial file. False on any failure.
  static bool SavePNG(const char* path, int32_t width, int32_t height, int32_t bpp,
                      const uint8_t* pixels);

  // In-place pixel operations on a width x height block of bpp-byte pixels.
  static void FlipVertical(uint8_t* pixels, int32_t width, int32_t height, int32_t bpp);
  static void FlipHorizontal(uint8_t* pixels, int32_t width, int32_t height, int32_t bpp);
  // Exchanges bytes 0 and 2 of every pixel; nothing for bpp below 3.
  static void SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height, int32_t bpp);

  // For 4-byte sources: this image becomes a copy of the smallest box holding every pixel whose
  // alpha is not zero, and `box` receives that box. False when the source is not 4 bytes per
  // pixel or wholly transparent (this image is then unchanged). `source` may be this image.
  bool CropToAlpha(const krImage& source, defImageBox* box);
  // This image becomes a 4-byte (blue, green, red, alpha) copy of `source`: 1 byte per pixel is
  // opaque grey, 2 bytes grey and alpha, 3 bytes opaque colour; 4 bytes are copied. False when
  // the source is empty. `source` may be this image.
  bool ConvertToBGRA(const krImage& source);
  // Copies `source` in with its top-left corner at (x, y), clipped at this image's edges. Equal
  // bpp copies whole pixels; otherwise each pixel copies the smaller bpp in bytes and the rest
  // of a wider destination pixel is kept. Negative x or y copies nothing.
  void Blit(int32_t x, int32_t y, const krImage& source);
};
