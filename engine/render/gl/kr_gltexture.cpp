/*
 * Gives texture records their OpenGL storage from raw pixels, image files or DDS surfaces.
 * LoadFromMemory looks at the leading bytes: DDS data goes through CreateFromDDS to the 2D, cube
 * or volume path, while other images are decoded, resampled if needed and passed to CreateFromDesc
 * as a description. The creation paths check format and size before they bind, set the sampling
 * before they upload, and store the dimensions last. They bind the record's name without
 * generating it, so Generate must have run first with the same context current.
 */
#include "engine/render/gl/kr_gltexture.h"

#include "engine/core/kr_log.h"
#include "engine/image/kr_dds.h"
#include "engine/image/kr_image.h"
#include "engine/image/kr_scale.h"
#include "engine/render/gl/kr_gldecoded.h"

#include <epoxy/gl.h>

#include <cstring>

namespace {

constexpr int32_t kResampleFilter = ImgScale::kFilterBlackman;
constexpr int32_t kLoadedFilter = 2; // loaded images sample linearly

const char* Text(const char* name) {
  return name ? name : "(unnamed)";
}

// Callers pass 1 for a side the texture does not have, so the same test serves flat and volume
// textures.
bool Within(int32_t w, int32_t h, int32_t d, int32_t limit) {
  return w >= 1 && h >= 1 && d >= 1 && w <= limit && h <= limit && d <= limit;
}

// Bytes of one 4x4 block. Every code but DXT1 counts as 16, so the format must have passed
// CompressedFormat before.
int32_t BlockBytes(uint32_t fourCC) {
  return fourCC == (uint32_t)kFormatDXT1 ? 8 : 16;
}

uint32_t CompressedFormat(uint32_t fourCC) {
  if (fourCC == (uint32_t)kFormatDXT1) return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
  if (fourCC == (uint32_t)kFormatDXT3) return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
  if (fourCC == (uint32_t)kFormatDXT5) return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  return 0;
}

// Bytes of a block-compressed w x h (x d) level.
int64_t CompressedBytes(uint32_t fourCC, int32_t w, int32_t h, int32_t d) {
  // Sides round up to whole blocks: a 5x5 DXT1 level has 2 x 2 blocks of 8 bytes, 32 in all. The
  // cast comes first so that the product is formed in 64 bits.
  return (int64_t)((w + 3) / 4) * ((h + 3) / 4) * BlockBytes(fourCC) * d;
}

// A DDS level holds at least the bytes its size and format need.
bool LevelComplete(const krDDSImage& level, const KRDDS& dds) {
  if (!level.pixels || level.width < 1 || level.height < 1 || level.depth < 1) return false;
  int64_t need = (dds.kind & KRDDS::kKindCompressed)
                     ? CompressedBytes(dds.format, level.width, level.height, level.depth)
                     : (int64_t)level.width * level.height * level.depth * dds.bpp;
  // A need of 0, as from 0 bytes per pixel, is refused too; spare bytes behind the pixels are
  // accepted.
  return need > 0 && need <= level.size;
}

// Stored mip levels of a DDS face that are complete and follow level 0 in halving sizes.
int32_t UsableMips(const krDDSImage& top, const KRDDS& dds) {
  int32_t usable = 0;
  for (const krDDSImage& level : top.mips) {
    // Stops at the first bad level, even if good ones follow, because the uploaded chain may not
    // have a gap.
    if (!LevelComplete(level, dds)) break;
    ++usable;
  }
  return usable;
}

void SetMipChainSampling(uint32_t target, int32_t levels) {
  // `levels` does not count level 0, so it is also the index of the last level: 3 stored mips give
  // levels 0 to 3. Without this limit OpenGL expects a chain down to 1x1, and a shorter one would
  // leave the texture incomplete.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

} // namespace

// The three 16-bit codes are chosen by `format` and ignore kTexCompress; everything else goes by
// bytesPerPixel alone. `out` is written only on success and may be null when just the answer is
// wanted.
bool TranslateTextureFormat(int32_t bytesPerPixel, int32_t format, uint32_t flags, defGLFormat* out,
                            bool d3dLayout) {
  const bool compress = (flags & kTexCompress) != 0;
  defGLFormat f;
  switch (format) {
  case kFormatR5G6B5:
    f = {GL_RGB5_A1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    break;
  case kFormatA1R5G5B5:
    // The _REV types put the first component in the lowest bits, so BGRA ends with alpha in the
    // top bit. The other form starts with red at the top and leaves alpha in the lowest bit.
    f = d3dLayout ? defGLFormat{GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2}
                  : defGLFormat{GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2};
    break;
  case kFormatA4R4G4B4:
    f = d3dLayout ? defGLFormat{GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2}
                  : defGLFormat{GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2};
    break;
  default:
    switch (bytesPerPixel) {
    case 1:
      f = {compress ? (uint32_t)GL_COMPRESSED_ALPHA : 1u, GL_ALPHA, GL_UNSIGNED_BYTE, 1};
      break;
    case 2: // two 8-bit channels: grey and alpha
      f = {compress ? (uint32_t)GL_COMPRESSED_LUMINANCE_ALPHA : 2u, GL_LUMINANCE_ALPHA,
           GL_UNSIGNED_BYTE, 2};
      break;
    case 3:
      // The bare 3 is a component count, which OpenGL accepts as an internal format, here meaning
      // RGB.
      f = {compress ? (uint32_t)GL_COMPRESSED_RGB : 3u, GL_BGR, GL_UNSIGNED_BYTE, 3};
      break;
    case 4:
      f = {compress ? (uint32_t)GL_COMPRESSED_RGBA : 4u, GL_BGRA, GL_UNSIGNED_BYTE, 4};
      break;
    default:
      return false;
    }
  }
  if (out) *out = f;
  return true;
}

uint32_t TextureTargetFromFlags(uint32_t flags) {
  // The first match wins, so a description with both the 1D and the cube flag becomes 1D.
  if (flags & kTex1D) return GL_TEXTURE_1D;
  if (flags & kTex2D) return GL_TEXTURE_2D;
  if (flags & kTexCube) return GL_TEXTURE_CUBE_MAP;
  if (flags & kTexVolume) return GL_TEXTURE_3D;
  return GL_TEXTURE_2D;
}

// With a limit of 2048, 300 gives 512, 256 stays 256 and 3000 gives 2048, so a large side shrinks.
// The 1 << 30 bound keeps the shift from overflowing whatever the limit.
int32_t NextPowerOfTwo(int32_t v, int32_t limit) {
  int32_t p = 1;
  while (p < v && p < limit && p < (1 << 30)) p <<= 1;
  return p;
}

void SetTextureSampling(uint32_t target, uint32_t flags, int32_t filter, const defGLCaps& caps) {
  if ((flags & kTexMipmaps) && caps.Has(kGLCap14)) {
    // This must be set before level 0 is uploaded, since it is the change of that level that
    // triggers the generation.
    glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return;
  }
  // The parameter exists only from OpenGL 1.4 on; setting it on an older context would raise an
  // error.
  if (caps.Has(kGLCap14)) glTexParameteri(target, GL_GENERATE_MIPMAP, GL_FALSE);
  // Without generation a mipmap filter would leave the texture incomplete: plain linear.
  const GLint f = (flags & kTexMipmaps) || filter >= 2 ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, f);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, f);
}

void GLTexture::Generate() {
  GLuint id = 0;
  glGenTextures(1, &id);
  name = id;
}

void GLTexture::Release() {
  if (name) {
    GLuint id = name;
    glDeleteTextures(1, &id);
  }
  Reset();
}

void GLTexture::Reset() {
  name = target = internalFormat = format = type = 0;
  bytesPerPixel = width = height = depth = size = 0;
  // Only the pointer is dropped here; the render target itself is not deleted.
  renderTarget = nullptr;
  used = false;
}

bool GLTexture::CreateFromDesc(const TextureDesc& desc, const defGLCaps& caps) {
  target = TextureTargetFromFlags(desc.flags);
  defGLFormat f;
  // A description whose size field differs from this struct's size is refused with the same
  // message as an unknown format.
  if (desc.size != (int32_t)sizeof(TextureDesc) ||
      !TranslateTextureFormat(desc.bytesPerPixel, desc.format, desc.flags, &f)) {
    LogMessage(kLogError, "CreateTexture: no pixel format for %d bytes per pixel, format %d",
               desc.bytesPerPixel, desc.format);
    return false;
  }
  // The upload reads pixelBytes per pixel; the description promises bytesPerPixel of them.
  if (f.pixelBytes != desc.bytesPerPixel) {
    // A 5-6-5 description with 4 bytes per pixel ends here: the translation goes by the format
    // code and gives 2.
    LogMessage(kLogError, "CreateTexture: format %d needs %d bytes per pixel, not %d", desc.format,
               f.pixelBytes, desc.bytesPerPixel);
    return false;
  }
  const bool flat = target == GL_TEXTURE_1D || target == GL_TEXTURE_2D;
  // A 1D description's height is ignored, whatever it holds.
  const int32_t h = target == GL_TEXTURE_1D ? 1 : desc.height;
  // Cubes and volumes skip the limit check, as no storage is made for them below.
  if (flat && !Within(desc.width, h, 1, caps.maxTextureSize)) {
    LogMessage(kLogError, "CreateTexture: %dx%d is beyond the limit of %d", desc.width, desc.height,
               caps.maxTextureSize);
    return false;
  }
  internalFormat = f.internalFormat;
  format = f.format;
  type = f.type;
  bytesPerPixel = f.pixelBytes;
  glBindTexture(target, name);
  SetTextureSampling(target, desc.flags, desc.filter, caps);
  // The format fields are set by now, but the dimensions stay as they were, 0 in an empty record.
  if (!flat) return true; // cube and volume descriptions get the name only
  // Null pixels are allowed in these calls: OpenGL then reserves the storage and leaves its
  // contents undefined.
  if (target == GL_TEXTURE_1D)
    glTexImage1D(target, 0, (GLint)internalFormat, desc.width, 0, format, type, desc.pixels);
  else
    glTexImage2D(target, 0, (GLint)internalFormat, desc.width, h, 0, format, type, desc.pixels);
  if ((desc.flags & kTexCompress) && caps.decodeCompressed)
    StoreCompressedLevelsDecoded(target, target, caps.Has(kGLCap14));
  width = desc.width;
  height = h;
  depth = 1;
  // Counts level 0 as uploaded, without generated mipmaps or the effect of compression: 64x64 at 4
  // bytes is 16384.
  size = width * height * bytesPerPixel;
  return true;
}

bool GLTexture::LoadFromMemory(const char* fileName, const void* data, int32_t byteCount,
                               uint32_t flags, const defGLCaps& caps) {
  if (!data || byteCount <= 0) {
    LogMessage(kLogError, "LoadTexture(%s): no data", Text(fileName));
    return false;
  }
  // The count is tested first so that a file of one or two bytes is not read past its end.
  if (byteCount >= 3 && std::memcmp(data, "DDS", 3) == 0) {
    KRDDS dds;
    if (!dds.Load(data, fileName, byteCount)) return false;
    // `flags` has no effect on this path; the DDS data itself decides target and mip levels.
    return CreateFromDDS(dds, caps);
  }
  krImage image;
  if (!image.Load(data, fileName, byteCount)) return false;
  // Power-of-two sides, and never beyond what the context can hold.
  const int32_t w = NextPowerOfTwo(image.width, caps.maxTextureSize);
  const int32_t h = NextPowerOfTwo(image.height, caps.maxTextureSize);
  // Under a limit of 2048, a 300x200 image is resampled to 512x256; one that is already 256x128 is
  // left untouched.
  if (w != image.width || h != image.height) {
    ImgScale scaler(kResampleFilter);
    if (!scaler.Scale(image, w, h)) {
      LogMessage(kLogError, "LoadTexture(%s): cannot resample %dx%d to %dx%d", Text(fileName),
                 image.width, image.height, w, h);
      return false;
    }
  }
  TextureDesc desc;
  // Size and pixels are taken from the image after the resampling, since w and h may differ from
  // the decoded sides.
  desc.width = image.width;
  desc.height = image.height;
  desc.bytesPerPixel = image.bpp;
  desc.pixels = image.pixels;
  desc.flags = flags;
  desc.levels = 0;
  desc.filter = kLoadedFilter;
  return CreateFromDesc(desc, caps);
}

bool GLTexture::CreateFromDDS(const KRDDS& dds, const defGLCaps& caps) {
  // The three creation paths dereference face 0 without a test of their own and rely on this one.
  if (dds.faces.count < 1 || !dds.faces[0]) return false;
  // Past this point a compressed surface has a nonzero OpenGL format, which the block sizes and
  // the uploads depend on.
  if ((dds.kind & KRDDS::kKindCompressed) && (!caps.s3tc || !CompressedFormat(dds.format))) {
    LogMessage(kLogError, "DDS: this OpenGL has no DXT textures");
    return false;
  }
  if (dds.kind & KRDDS::kKindCube) return CreateDDSCube(dds, caps);
  if (dds.kind & KRDDS::kKindVolume) return CreateDDSVolume(dds, caps);
  return CreateDDS2D(dds, caps);
}

namespace {

// Uploads one 1D or 2D level (or a cube face's level) of a DDS surface.
void UploadFlatLevel(uint32_t target, int32_t level, const krDDSImage& image, const KRDDS& dds,
                     const defGLFormat& f, bool oneDimensional) {
  if (dds.kind & KRDDS::kKindCompressed) {
    // OpenGL rejects a byte count that does not match the size and format exactly, so it is
    // computed here and not taken from the level, whose data may be longer.
    const GLsizei bytes = (GLsizei)CompressedBytes(dds.format, image.width, image.height, 1);
    glCompressedTexImage2D(target, level, CompressedFormat(dds.format), image.width, image.height,
                           0, bytes, image.pixels);
    return;
  }
  if (oneDimensional)
    glTexImage1D(target, level, (GLint)f.internalFormat, image.width, 0, f.format, f.type,
                 image.pixels);
  else
    glTexImage2D(target, level, (GLint)f.internalFormat, image.width, image.height, 0, f.format,
                 f.type, image.pixels);
}

bool DDSFormat(const KRDDS& dds, defGLFormat* f) {
  // Blocks are uploaded as they are, so there is no pixel format or type to give.
  if (dds.kind & KRDDS::kKindCompressed) {
    *f = {CompressedFormat(dds.format), 0, 0, 0};
    return true;
  }
  // Flags of 0 keep uncompressed files uncompressed, and the last argument selects the Direct3D
  // bit layout that DDS files use.
  if (!TranslateTextureFormat(dds.bpp, dds.d3dFormat, 0, f, true) || f->pixelBytes != dds.bpp) {
    LogMessage(kLogError, "DDS: no pixel format for format %d", dds.d3dFormat);
    return false;
  }
  if (dds.d3dFormat == 22) f->internalFormat = 3; // X8R8G8B8: the fourth byte is not alpha
  return true;
}

// Bytes of one level with all its slices; callers use it after LevelComplete has accepted the
// level.
int32_t LevelBytes(const krDDSImage& image, const KRDDS& dds) {
  if (dds.kind & KRDDS::kKindCompressed)
    return (int32_t)CompressedBytes(dds.format, image.width, image.height, image.depth);
  return image.width * image.height * image.depth * dds.bpp;
}

} // namespace

bool GLTexture::CreateDDS2D(const KRDDS& dds, const defGLCaps& caps) {
  const krDDSImage& top = *dds.faces[0];
  defGLFormat f;
  if (!DDSFormat(dds, &f)) return false;
  if (!LevelComplete(top, dds) || !Within(top.width, top.height, 1, caps.maxTextureSize)) {
    LogMessage(kLogError, "DDS: %dx%d surface refused", top.width, top.height);
    return false;
  }
  // A compressed surface stays 2D even with one row, because UploadFlatLevel sends blocks through
  // the 2D call, which takes no 1D target.
  const bool oneDimensional =
      (dds.kind & KRDDS::kKind1D) && top.height == 1 && !(dds.kind & KRDDS::kKindCompressed);
  target = oneDimensional ? GL_TEXTURE_1D : GL_TEXTURE_2D;
  glBindTexture(target, name);
  // Without stored levels the texture gets plain linear filtering, as flags of 0 ask for no
  // generated mipmaps.
  const int32_t mips = UsableMips(top, dds);
  if (mips > 0)
    SetMipChainSampling(target, mips);
  else
    SetTextureSampling(target, 0, kLoadedFilter, caps);
  UploadFlatLevel(target, 0, top, dds, f, oneDimensional);
  // The mips array starts below the top image, so entry i is OpenGL level i + 1.
  for (int32_t i = 0; i < mips; ++i)
    UploadFlatLevel(target, i + 1, top.mips[i], dds, f, oneDimensional);
  if ((dds.kind & KRDDS::kKindCompressed) && caps.decodeCompressed)
    StoreCompressedLevelsDecoded(target, target, caps.Has(kGLCap14));
  internalFormat = f.internalFormat;
  format = f.format;
  type = f.type;
  bytesPerPixel = dds.bpp;
  width = top.width;
  height = top.height;
  depth = 1;
  // Only level 0 is counted, not the stored mips.
  size = LevelBytes(top, dds);
  return true;
}

bool GLTexture::CreateDDSCube(const KRDDS& dds, const defGLCaps& caps) {
  defGLFormat f;
  if (!DDSFormat(dds, &f)) return false;
  if (dds.faces.count != 6 || !caps.Has(kGLCap13)) {
    LogMessage(kLogError, "DDS: cube maps need six faces and OpenGL 1.3");
    return false;
  }
  const krDDSImage& first = *dds.faces[0];
  int32_t mips = UsableMips(first, dds);
  // All six faces are checked before the first upload, so a bad face cannot leave a half-filled
  // cube. Faces must be square and of equal size, as OpenGL requires of a complete cube map.
  for (int32_t face = 0; face < 6; ++face) {
    const krDDSImage* image = dds.faces[face];
    if (!image || !LevelComplete(*image, dds) || image->width != first.width ||
        image->height != first.height || image->width != image->height ||
        !Within(image->width, image->height, 1, caps.maxCubeSize)) {
      LogMessage(kLogError, "DDS: cube face %d refused", face);
      return false;
    }
    const int32_t faceMips = UsableMips(*image, dds);
    // Every face must have the same levels, so the shortest chain decides: if one face has 3
    // usable mips and the others 5, each uploads 3.
    if (faceMips < mips) mips = faceMips;
  }
  target = GL_TEXTURE_CUBE_MAP;
  glBindTexture(target, name);
  if (mips > 0)
    SetMipChainSampling(target, mips);
  else
    SetTextureSampling(target, 0, kLoadedFilter, caps);
  size = 0;
  for (int32_t face = 0; face < 6; ++face) {
    const krDDSImage& image = *dds.faces[face];
    // The six face targets have consecutive values in the order +X, -X, +Y, -Y, +Z, -Z, so the
    // faces must be stored in that order.
    const uint32_t faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
    UploadFlatLevel(faceTarget, 0, image, dds, f, false);
    for (int32_t i = 0; i < mips; ++i)
      UploadFlatLevel(faceTarget, i + 1, image.mips[i], dds, f, false);
    // Takes both targets: the texture is bound as a whole cube map, while the images belong to
    // single faces.
    if ((dds.kind & KRDDS::kKindCompressed) && caps.decodeCompressed)
      StoreCompressedLevelsDecoded(target, faceTarget, caps.Has(kGLCap14));
    // Sums level 0 of the six faces: 64x64 in DXT1 is 2048 bytes a face, 12288 in total.
    size += LevelBytes(image, dds);
  }
  internalFormat = f.internalFormat;
  format = f.format;
  type = f.type;
  bytesPerPixel = dds.bpp;
  width = first.width;
  height = first.height;
  depth = 1;
  return true;
}

bool GLTexture::CreateDDSVolume(const KRDDS& dds, const defGLCaps& caps) {
  const krDDSImage& top = *dds.faces[0];
  defGLFormat f;
  if (!DDSFormat(dds, &f)) return false;
  // Only uncompressed volumes are accepted, and 3D textures need OpenGL 1.2.
  if ((dds.kind & KRDDS::kKindCompressed) || !caps.Has(kGLCap12) || !LevelComplete(top, dds) ||
      !Within(top.width, top.height, top.depth, caps.max3DSize)) {
    LogMessage(kLogError, "DDS: %dx%dx%d volume refused", top.width, top.height, top.depth);
    return false;
  }
  target = GL_TEXTURE_3D;
  glBindTexture(target, name);
  const int32_t mips = UsableMips(top, dds);
  if (mips > 0)
    SetMipChainSampling(target, mips);
  else
    SetTextureSampling(target, 0, kLoadedFilter, caps);
  glTexImage3D(target, 0, (GLint)f.internalFormat, top.width, top.height, top.depth, 0, f.format,
               f.type, top.pixels);
  for (int32_t i = 0; i < mips; ++i) {
    const krDDSImage& level = top.mips[i];
    // Each level passes its own depth, since a volume's mips shrink in all three directions.
    glTexImage3D(target, i + 1, (GLint)f.internalFormat, level.width, level.height, level.depth, 0,
                 f.format, f.type, level.pixels);
  }
  internalFormat = f.internalFormat;
  format = f.format;
  type = f.type;
  bytesPerPixel = dds.bpp;
  width = top.width;
  height = top.height;
  depth = top.depth;
  // All slices count here: 32x32x16 at 4 bytes is 65536.
  size = LevelBytes(top, dds);
  return true;
}
