// GLTexture: one record of the OpenGL device's texture table, and the ways a texture is made: from
// a raw pixel description, from an image file held in memory (PNG, JPEG, BMP, TGA or DDS), or
// from a DDS surface. Every texture stays within the context's size limits; a texture that
// cannot be made leaves the record empty.
#pragma once

#include "engine/render/gl/kr_glcaps.h"
#include "engine/render/kr_texturedesc.h"

#include <cstdint>

class GLRenderTexture;
class KRDDS;

// How pixels of a format go to OpenGL.
struct defGLFormat {
  uint32_t internalFormat = 0;
  uint32_t format = 0; // pixel format of the upload
  uint32_t type = 0;   // pixel type
  int32_t pixelBytes = 0;
};

// The upload form of (bytes per pixel, Direct3D format code, texture flags); false for
// combinations with no form. 16-bit formats are in this device's own layout (red in the high
// bits); `d3dLayout` selects Direct3D's (alpha in the high bits), the layout of DDS files.
bool TranslateTextureFormat(int32_t bytesPerPixel, int32_t format, uint32_t flags, defGLFormat* out,
                            bool d3dLayout = false);
// TEXTURE_1D, TEXTURE_3D or TEXTURE_CUBE_MAP from the flags; TEXTURE_2D otherwise.
uint32_t TextureTargetFromFlags(uint32_t flags);
// The smallest power of two at or above v (v >= 1), at most `limit` (itself a power of two).
int32_t NextPowerOfTwo(int32_t v, int32_t limit);

class GLTexture {
public:
  uint32_t name = 0;   // the OpenGL texture name, 0 for none
  uint32_t target = 0; // TEXTURE_1D, TEXTURE_2D, TEXTURE_3D or TEXTURE_CUBE_MAP
  uint32_t internalFormat = 0;
  uint32_t format = 0; // pixel format of the upload; UpdateTexture uses it again
  uint32_t type = 0;   // pixel type of the upload; likewise
  int32_t bytesPerPixel = 0;
  int32_t width = 0, height = 0, depth = 0; // level 0; 0 while the texture has no storage
  int32_t size = 0;                         // bytes the texture occupies
  GLRenderTexture* renderTarget = nullptr;  // owned by the device's render-target list
  bool used = false;                        // the table index is handed out

  virtual ~GLTexture() = default;

  // Generates the texture name (the caller's context must be current).
  void Generate();
  // From a description: target from the flags, format translation, sampling set-up, level 0 for
  // 1D and 2D targets (cube and volume descriptions get a name only). False, with no storage,
  // when the description is malformed or beyond the limits.
  bool CreateFromDesc(const TextureDesc& desc, const defGLCaps& caps);
  // From an image file in memory: DDS by its magic, other files decoded by name and resampled to
  // powers of two within the limits. False when nothing could be decoded or uploaded.
  bool LoadFromMemory(const char* name, const void* data, int32_t size, uint32_t flags,
                      const defGLCaps& caps);
  // From a decoded DDS surface, with its faces, slices and stored mip levels.
  bool CreateFromDDS(const KRDDS& dds, const defGLCaps& caps);
  // Deletes the OpenGL name; the record is empty afterwards (the caller handles the target).
  void Release();
  // name 0, size 0, no render target, not used.
  void Reset();

private:
  bool CreateDDS2D(const KRDDS& dds, const defGLCaps& caps);
  bool CreateDDSCube(const KRDDS& dds, const defGLCaps& caps);
  bool CreateDDSVolume(const KRDDS& dds, const defGLCaps& caps);
};

// The sampling set-up of every created texture on the bound target: with kTexMipmaps automatic
// mipmap generation and trilinear filtering; without, nearest filtering for filter 0 or 1 and
// linear otherwise.
void SetTextureSampling(uint32_t target, uint32_t flags, int32_t filter, const defGLCaps& caps);
