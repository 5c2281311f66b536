/*
 * Lets the device draw into a texture in one of two ways. A framebuffer object has the texture
 * attached and receives the drawing directly; the copy method draws into the back buffer and
 * copies the pixels over in Unbind. Both check the shape and allocate empty storage in Create,
 * then Bind stores the layer and slot and sets the viewport. Unbind finishes the texture, so its
 * result is complete only after that call.
 */
#include "engine/render/gl/kr_glrendertarget.h"

#include "engine/core/kr_log.h"
#include "engine/render/gl/kr_gltexture.h"
#include "engine/render/kr_texturedesc.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace {

// Colour storage shared by both methods: RGBA with the alpha flag, else RGB; clamped edges and
// nearest sampling.
void MakeStorage(GLRenderTexture& t, GLint internalFormat, GLenum pixelFormat) {
  glBindTexture(t.target, t.texture);
  glTexParameteri(t.target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(t.target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (t.target == GL_TEXTURE_3D) glTexParameteri(t.target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  // OpenGL's default minifying filter reads mipmaps; with level 0 alone the texture would count as
  // incomplete and could not be sampled.
  glTexParameteri(t.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(t.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  switch (t.target) {
  case GL_TEXTURE_1D:
    glTexImage1D(t.target, 0, internalFormat, t.width, 0, pixelFormat, GL_UNSIGNED_BYTE, nullptr);
    break;
  case GL_TEXTURE_3D:
    glTexImage3D(t.target, 0, internalFormat, t.width, t.height, t.depth, 0, pixelFormat,
                 GL_UNSIGNED_BYTE, nullptr);
    break;
  case GL_TEXTURE_CUBE_MAP:
    // The six face constants are consecutive, so adding 0 to 5 reaches each one. A cube map is
    // usable only when all its faces have the same size and format.
    for (int32_t face = 0; face < 6; ++face)
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internalFormat, t.width, t.height, 0,
                   pixelFormat, GL_UNSIGNED_BYTE, nullptr);
    break;
  default:
    glTexImage2D(t.target, 0, internalFormat, t.width, t.height, 0, pixelFormat, GL_UNSIGNED_BYTE,
                 nullptr);
  }
}

// Size, kind and limits common to both methods; false for targets that cannot exist.
bool TakeShape(GLRenderTexture& t, uint32_t name, int32_t width, int32_t height, uint32_t flags,
               int32_t depth, const defGLCaps& caps) {
  t.texture = name;
  t.flags = flags;
  t.target = TextureTargetFromFlags(flags);
  t.width = width;
  // Dimensions the target lacks become 1, so the limit check and the byte count below work for
  // every kind.
  t.height = t.target == GL_TEXTURE_1D ? 1 : height;
  t.depth = t.target == GL_TEXTURE_3D ? depth : 1;
  int32_t limit = caps.maxTextureSize;
  if (t.target == GL_TEXTURE_CUBE_MAP) limit = caps.maxCubeSize;
  if (t.target == GL_TEXTURE_3D) limit = caps.max3DSize;
  if (t.width < 1 || t.height < 1 || t.depth < 1 || t.width > limit || t.height > limit ||
      t.depth > limit || (t.target == GL_TEXTURE_CUBE_MAP && t.width != t.height)) {
    LogMessage(kLogError, "CreateRenderTexture: %dx%dx%d is not possible here (limit %d)", width,
               height, t.depth, limit);
    return false;
  }
  const int64_t faces = t.target == GL_TEXTURE_CUBE_MAP ? 6 : t.depth;
  // A 512x512 cube map with alpha gives 512 * 512 * 6 * 4 = 6291456 bytes. The widening cast comes
  // first so that the product cannot wrap in 32 bits.
  const int64_t bytes = (int64_t)t.width * t.height * faces * ((flags & kTexAlpha) ? 4 : 3);
  // The size is kept in 32 bits: a 1024x1024x1024 volume without alpha needs 3221225472 bytes and
  // is refused.
  if (bytes > 0x7FFFFFFF) {
    LogMessage(kLogError, "CreateRenderTexture: %dx%dx%d is too large", width, height, t.depth);
    return false;
  }
  t.size = (int32_t)bytes;
  return true;
}

// Works on whichever framebuffer is bound and takes the slice or cube face from t.layer, so both
// must be set beforehand.
void AttachTexture(const GLRenderTexture& t, GLenum attachment) {
  switch (t.target) {
  case GL_TEXTURE_1D:
    glFramebufferTexture1D(GL_FRAMEBUFFER, attachment, t.target, t.texture, 0);
    break;
  case GL_TEXTURE_3D:
    glFramebufferTexture3D(GL_FRAMEBUFFER, attachment, t.target, t.texture, 0, t.layer);
    break;
  case GL_TEXTURE_CUBE_MAP:
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + t.layer,
                           t.texture, 0);
    break;
  default:
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, t.target, t.texture, 0);
  }
}

int32_t ClampLayer(const GLRenderTexture& t, int32_t layer) {
  const int32_t layers = t.target == GL_TEXTURE_CUBE_MAP ? 6 : t.depth;
  // An index out of range falls back to layer 0, not to the nearest one: on a cube map 5 stays 5,
  // but 6 becomes 0. Other targets except volumes have just layer 0.
  return layer < 0 || layer >= layers ? 0 : layer;
}

} // namespace

// ---- Framebuffer objects ----

bool GLFramebufferObject::Create(uint32_t name, int32_t w, int32_t h, uint32_t f, int32_t d,
                                 const defGLCaps& caps) {
  // A refusal here comes before any OpenGL object is made, so there is nothing to release.
  if (!TakeShape(*this, name, w, h, f, d, caps)) return false;
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  framebuffer = id;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  const bool alpha = (flags & kTexAlpha) != 0;
  MakeStorage(*this, alpha ? GL_RGBA8 : GL_RGB8, alpha ? GL_RGBA : GL_RGB);
  if (flags & kTexDepthBuffer) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    depthBuffer = rb;
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    // The depth storage takes the size of the colour image so that both attachments cover the same
    // pixels.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  }
  // Proven drawable now, with the first layer attached, rather than failing silently later.
  layer = 0;
  AttachTexture(*this, GL_COLOR_ATTACHMENT0);
  uint32_t status = 0;
  const bool complete = BoundIsComplete(&status);
  // Done before the result is tested, so success and failure both leave the default framebuffer
  // bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    LogMessage(kLogError, "CreateRenderTexture: framebuffer incomplete (0x%04X)", status);
    Release();
    return false;
  }
  return true;
}

// Tests the framebuffer bound at the moment, not necessarily this object's own.
bool GLFramebufferObject::BoundIsComplete(uint32_t* status) {
  const GLenum s = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status) *status = s;
  return s == GL_FRAMEBUFFER_COMPLETE;
}

// Puts another target's current layer on colour attachment `at` of the bound framebuffer; null
// detaches what is there, since texture 0 means no image.
void GLFramebufferObject::AttachColor(const GLRenderTexture* other, int32_t at) {
  const GLenum attachment = GL_COLOR_ATTACHMENT0 + at;
  if (other)
    AttachTexture(*other, attachment);
  else
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
}

void GLFramebufferObject::Bind(int32_t bindLayer, int32_t bindSlot) {
  layer = ClampLayer(*this, bindLayer);
  slot = bindSlot;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // Attached anew on each Bind because the layer or slot may differ from last time; the layer must
  // already be stored.
  AttachTexture(*this, GL_COLOR_ATTACHMENT0 + bindSlot);
  glViewport(0, 0, width, height);
}

void GLFramebufferObject::Unbind() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  slot = -1;
  // The smaller levels are derived from level 0, so they can be built only once drawing into it
  // has ended.
  if (flags & kTexMipmaps) {
    glBindTexture(target, texture);
    glGenerateMipmap(target);
  }
}

// Frees the framebuffer and depth buffer but not the texture. Zeroed names make a second call
// harmless.
void GLFramebufferObject::Release() {
  if (depthBuffer) {
    GLuint rb = depthBuffer;
    glDeleteRenderbuffers(1, &rb);
    depthBuffer = 0;
  }
  if (framebuffer) {
    GLuint fb = framebuffer;
    glDeleteFramebuffers(1, &fb);
    framebuffer = 0;
  }
}

// ---- Copy to texture ----

bool GLRenderCopyTexture::Create(uint32_t name, int32_t w, int32_t h, uint32_t f, int32_t d,
                                 const defGLCaps& caps) {
  if (!TakeShape(*this, name, w, h, f, d, caps)) return false;
  const bool alpha = (flags & kTexAlpha) != 0;
  MakeStorage(*this, alpha ? GL_RGBA : GL_RGB, alpha ? GL_RGBA : GL_RGB);
  return true;
}

void GLRenderCopyTexture::Bind(int32_t bindLayer, int32_t bindSlot) {
  layer = ClampLayer(*this, bindLayer);
  slot = bindSlot;
  // Drawing stays in the current framebuffer, and the viewport starts at its lower left corner,
  // where Unbind begins its copy.
  glViewport(0, 0, width, height);
}

void GLRenderCopyTexture::Unbind() {
  slot = -1;
  // Only what the back buffer holds can be copied.
  const int32_t w = std::min(width, windowWidth), h = std::min(height, windowHeight);
  // A 1024x1024 target with an 800x600 window copies 800x600 pixels and leaves the other texels as
  // they were. A window size of zero copies nothing.
  if (w < 1 || h < 1) return;
  glBindTexture(target, texture);
  switch (target) {
  case GL_TEXTURE_1D:
    glCopyTexSubImage1D(target, 0, 0, 0, 0, w);
    break;
  case GL_TEXTURE_3D:
    // The stored layer selects the slice to write; the copy reads the current read buffer, so the
    // drawn pixels must still be there.
    glCopyTexSubImage3D(target, 0, 0, 0, layer, 0, 0, w, h);
    break;
  case GL_TEXTURE_CUBE_MAP:
    glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + layer, 0, 0, 0, 0, 0, w, h);
    break;
  default:
    glCopyTexSubImage2D(target, 0, 0, 0, 0, 0, w, h);
  }
}
