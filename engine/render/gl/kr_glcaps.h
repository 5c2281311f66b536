// What the current OpenGL context offers, decided from its version and extension strings (a
// driver may return an entry point for any name, so finding one proves nothing). The device
// settings can turn off framebuffer objects, vertex buffers and GLSL, so that the paths that do
// without them run on any machine.
#pragma once

#include <cstdint>

// Capability groups.
constexpr uint32_t kGLCap12 = 0x01;
constexpr uint32_t kGLCap13 = 0x02; // multitexture, combiners
constexpr uint32_t kGLCap14 = 0x04; // mipmap generation, mirrored repeat
constexpr uint32_t kGLCap15 = 0x08; // vertex-buffer objects
constexpr uint32_t kGLCap20 = 0x10; // GLSL programs
constexpr uint32_t kGLCap21 = 0x20;
constexpr uint32_t kGLCapFramebuffer = 0x40; // framebuffer objects
constexpr uint32_t kGLCapPBuffer = 0x80;     // pixel-buffer render targets (not on this platform)

// Features the device settings turn off (GLRDev's constructor).
constexpr uint32_t kGLNoFramebuffers = 0x1;
constexpr uint32_t kGLNoVertexBuffers = 0x2;
constexpr uint32_t kGLNoShaders = 0x4;
constexpr uint32_t kGLNoAll = 0x7;
// Not a capability: every quad is drawn with a call of its own, as without batching (the device's
// fallback, and the reference its pixel tests compare with).
constexpr uint32_t kGLNoBatching = 0x8;
// Not a capability: textures asked for compressed stay compressed on a software rasteriser too
// (the reference the pixel tests of kr_gldecoded.h compare with).
constexpr uint32_t kGLKeepCompressed = 0x10;

struct defGLCaps {
  uint32_t mask = 0;              // kGLCap* groups available (and not turned off)
  int32_t version = 0;            // major * 10 + minor
  bool drawBuffers = false;       // several draw buffers (OpenGL 2.0 or ARB_draw_buffers)
  bool s3tc = false;              // DXT1, DXT3, DXT5 uploads
  bool anisotropic = false;       // (reported only)
  bool softwareRenderer = false;  // Mesa's llvmpipe, softpipe or swrast
  bool decodeCompressed = false;  // compressed textures are kept decoded (kr_gldecoded.h)
  int32_t maxTextureSize = 64;    // 2D and 1D edge
  int32_t maxCubeSize = 16;       // cube face edge
  int32_t max3DSize = 16;         // volume edge
  int32_t textureUnits = 1;       // fixed-function texture stages
  int32_t shaderTextureUnits = 0; // samplers a GLSL program can use at once
  int32_t maxLights = 8;
  int32_t maxClipPlanes = 6;
  int32_t maxDrawBuffers = 1;
  int32_t maxColorAttachments = 0;

  bool Has(uint32_t group) const { return (mask & group) == group; }
};

// Reads the current context; logs "Check OpenGL Version..." and one line per group, green when
// it is available and red when it is missing or turned off.
defGLCaps CheckGLCaps(uint32_t disabled);
