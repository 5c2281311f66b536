// Records that describe textures crossing the device interface. A texture is named by a small
// positive index of the device's texture table; 0 means none and is accepted everywhere.
#pragma once

#include <cstdint>

// Texture flags (raw textures, loaded images, render targets and pass texture references).
constexpr uint32_t kTexMipmaps = 0x1;
constexpr uint32_t kTexCompress = 0x2;
constexpr uint32_t kTex1D = 0x4;
constexpr uint32_t kTex2D = 0x8; // also the kind when none of 1D, 2D, cube, volume is given
constexpr uint32_t kTexCube = 0x10;
constexpr uint32_t kTexVolume = 0x20;
constexpr uint32_t kTexDepthBuffer = 0x40; // render targets
constexpr uint32_t kTexAlpha = 0x100;      // render targets
constexpr uint32_t kTexHalfFloat = 0x200;  // Direct3D render targets
constexpr uint32_t kTexFloat = 0x400;      // Direct3D render targets
constexpr uint32_t kTexFromFile = 0x1000;  // Direct3D: load by file name

// Pixel format codes (Direct3D values); 0 derives the format from bytesPerPixel.
constexpr int32_t kFormatR8G8B8 = 20;
constexpr int32_t kFormatA8R8G8B8 = 21;
constexpr int32_t kFormatR5G6B5 = 23;
constexpr int32_t kFormatA1R5G5B5 = 25;
constexpr int32_t kFormatA4R4G4B4 = 26;
constexpr int32_t FourCC(char a, char b, char c, char d) {
  return (int32_t)((uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 |
                   (uint32_t)(uint8_t)d << 24);
}
constexpr int32_t kFormatDXT1 = FourCC('D', 'X', 'T', '1');
constexpr int32_t kFormatDXT3 = FourCC('D', 'X', 'T', '3');
constexpr int32_t kFormatDXT5 = FourCC('D', 'X', 'T', '5');

// A raw texture for CreateTexture.
struct TextureDesc {
  int32_t size = (int32_t)sizeof(TextureDesc); // the record's byte size
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 4;    // 1, 2, 3 or 4
  const void* pixels = nullptr; // width * height * bytesPerPixel bytes, rows top-down; or none
  uint32_t flags = 0;
  int32_t levels = 1; // mip levels (Direct3D)
  int32_t format = 0; // format code, 0: from bytesPerPixel
  int32_t usage = 0;  // Direct3D usage
  int32_t pool = 0;   // Direct3D memory pool: 0 default, 1 managed
  int32_t filter = 0; // 0 or 1 point sampling, 2 or more linear (OpenGL)
  int32_t reserved = 0;
  int32_t depth = 0; // depth of a volume texture (Direct3D)
};

// New pixels for one level of an existing texture (UpdateTexture): the whole level, or with a
// width and height one rectangle of a two-dimensional level.
struct defTextureUpdate {
  int32_t texture = 0;
  const void* pixels = nullptr; // the rectangle's first pixel; rows rowLength pixels apart
  int32_t bytesPerPixel = 4;
  int32_t level = 0;
  int32_t faceOrDepth = 0; // cube face (0 = positive x) or volume depth
  int32_t format = 0;
  int32_t x = 0, y = 0, width = 0, height = 0; // width and height 0: the whole level
  int32_t rowLength = 0;                       // pixels from one source row to the next; 0: width
};
