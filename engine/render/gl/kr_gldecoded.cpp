/*
 * Replaces the block-compressed levels of a bound texture with the same texels in 8-bit channels.
 * StoreCompressedLevelsDecoded works in two passes: it reads each compressed level back into
 * memory, then uploads those levels again under the same level numbers, with mipmap generation
 * held off meanwhile. DecodedForm picks the matching pixel and internal formats, and a format it
 * does not list leaves its level alone.
 */
#include "engine/render/gl/kr_gldecoded.h"

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

namespace {

// The 8-bit form of a compressed format: the read-back pixel format and the internal format that
// holds the same channels. False for formats whose channels are not known here.
bool DecodedForm(GLint compressed, GLenum* pixelFormat, GLint* internalFormat) {
  switch (compressed) {
  case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
  case GL_COMPRESSED_RGB:
    *pixelFormat = GL_RGB;
    *internalFormat = GL_RGB8;
    return true;
  case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
  case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
  case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
  case GL_COMPRESSED_RGBA:
    *pixelFormat = GL_RGBA;
    *internalFormat = GL_RGBA8;
    return true;
  case GL_COMPRESSED_ALPHA:
    *pixelFormat = GL_ALPHA;
    *internalFormat = GL_ALPHA8;
    return true;
  case GL_COMPRESSED_LUMINANCE_ALPHA:
  case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT:
    *pixelFormat = GL_LUMINANCE_ALPHA;
    *internalFormat = GL_LUMINANCE8_ALPHA8;
    return true;
  default:
    return false;
  }
}

// Bytes per texel at 8 bits a channel. The default of 1 serves GL_ALPHA, the remaining pixel
// format that DecodedForm hands out.
int32_t Channels(GLenum pixelFormat) {
  switch (pixelFormat) {
  case GL_RGBA:
    return 4;
  case GL_RGB:
    return 3;
  case GL_LUMINANCE_ALPHA:
    return 2;
  default:
    return 1;
  }
}

struct DecodedLevel {
  GLint width = 0, height = 0;
  GLenum pixelFormat = 0;
  GLint internalFormat = 0;
  std::vector<uint8_t> texels;
};

} // namespace

bool IsSoftwareRenderer(const char* renderer) {
  if (!renderer) return false;
  return std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
         std::strstr(renderer, "Software Rasterizer");
}

bool StoreCompressedLevelsDecoded(uint32_t bindTarget, uint32_t levelTarget, bool canGenerate) {
  const bool oneDimensional = levelTarget == GL_TEXTURE_1D;
  // Every level is read before any is stored again: a level stored anew would otherwise make
  // the driver see a chain of mixed formats while the others are still being read.
  std::vector<DecodedLevel> levels;
  // A level without width or height ends the chain: a 256 x 256 texture with full mipmaps gives
  // levels 0 to 8 and stops at 9.
  for (GLint level = 0; level < 32; ++level) {
    DecodedLevel d;
    glGetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_WIDTH, &d.width);
    glGetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_HEIGHT, &d.height);
    if (d.width < 1 || d.height < 1) break;
    GLint compressed = GL_FALSE, format = 0;
    glGetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_COMPRESSED, &compressed);
    glGetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
    if (!compressed || !DecodedForm(format, &d.pixelFormat, &d.internalFormat)) {
      // The entry is stored without texels so that the position in `levels` stays equal to the
      // level number; the second pass skips it.
      levels.push_back(std::move(d)); // kept as it is
      continue;
    }
    // The size assumes tightly packed rows, which the device sets up with a pack alignment of 1.
    // With an alignment of 4, a one-texel RGB row would take 4 bytes instead of 3, and
    // glGetTexImage could write past the end.
    d.texels.resize((size_t)d.width * (size_t)d.height * (size_t)Channels(d.pixelFormat));
    glGetTexImage(levelTarget, level, d.pixelFormat, GL_UNSIGNED_BYTE, d.texels.data());
    // Nothing has been uploaded at this point, so giving up leaves the texture whole.
    if (glGetError() != GL_NO_ERROR) return false;
    levels.push_back(std::move(d));
  }
  GLint generate = GL_FALSE;
  if (canGenerate) {
    glGetTexParameteriv(bindTarget, GL_GENERATE_MIPMAP, &generate);
    // With generation on, uploading level 0 would make the driver rebuild the smaller levels from
    // it, replacing the ones just read.
    glTexParameteri(bindTarget, GL_GENERATE_MIPMAP, GL_FALSE);
  }
  for (size_t level = 0; level < levels.size(); ++level) {
    const DecodedLevel& d = levels[level];
    if (d.texels.empty()) continue;
    if (oneDimensional)
      glTexImage1D(levelTarget, (GLint)level, d.internalFormat, d.width, 0, d.pixelFormat,
                   GL_UNSIGNED_BYTE, d.texels.data());
    else
      glTexImage2D(levelTarget, (GLint)level, d.internalFormat, d.width, d.height, 0, d.pixelFormat,
                   GL_UNSIGNED_BYTE, d.texels.data());
  }
  if (canGenerate) glTexParameteri(bindTarget, GL_GENERATE_MIPMAP, generate);
  return glGetError() == GL_NO_ERROR;
}
