/*
 * Turns the version and extension strings of the current context into one record of what the
 * renderer may use. CheckGLCaps first settles the capability groups: a group counts when the
 * context has it and the device settings have not turned it off. It then reads the numeric limits,
 * which come second because several of them are queried only when their group was granted and
 * otherwise take a fixed value without asking the driver.
 */
#include "engine/render/gl/kr_glcaps.h"

#include "engine/core/kr_log.h"
#include "engine/render/gl/kr_gldecoded.h"

#include <epoxy/gl.h>

namespace {

int32_t GetInt(GLenum name, int32_t fallback) {
  // The value starts at 0, so a query that writes nothing ends in the fallback. So does an error
  // still pending from an earlier call, since glGetError reports it here.
  GLint value = 0;
  glGetIntegerv(name, &value);
  return glGetError() == GL_NO_ERROR && value > 0 ? value : fallback;
}

void LogGroup(const char* name, bool available, bool turnedOff) {
  if (available)
    LogMessage(kLogSuccess, "%s Support!", name);
  else if (turnedOff)
    LogMessage(kLogError, "%s not Support! (turned off in the device settings)", name);
  else
    LogMessage(kLogError, "%s not Support!", name);
}

} // namespace

defGLCaps CheckGLCaps(uint32_t disabled) {
  LogMessage(kLogSuccess, "Check OpenGL Version...");
  defGLCaps caps;
  caps.version = epoxy_gl_version();
  // Versions compare as whole numbers: OpenGL 2.1 is 21, so at(15) and at(20) hold and at(30) does
  // not.
  const auto at = [&](int32_t v) { return caps.version >= v; };
  const auto ext = [](const char* name) { return epoxy_has_gl_extension(name); };

  struct Group {
    uint32_t flag;
    const char* name;
    bool present;
    bool turnedOff;
  };
  const Group groups[] = {
      {kGLCap12, "OpenGL_1_2", at(12), false},
      {kGLCap13, "OpenGL_1_3", at(13), false},
      {kGLCap14, "OpenGL_1_4", at(14), false},
      {kGLCap15, "OpenGL_1_5", at(15) || ext("GL_ARB_vertex_buffer_object"),
       (disabled & kGLNoVertexBuffers) != 0},
      {kGLCap20, "OpenGL_2_0", at(20), (disabled & kGLNoShaders) != 0},
      {kGLCap21, "OpenGL_2_1", at(21), (disabled & kGLNoShaders) != 0},
      {kGLCapFramebuffer, "GL_EXT_framebuffer_object",
       at(30) || ext("GL_ARB_framebuffer_object") || ext("GL_EXT_framebuffer_object"),
       (disabled & kGLNoFramebuffers) != 0},
      // Render-to-texture pixel buffers are a WGL feature; copies and framebuffer objects serve.
      {kGLCapPBuffer, "GL_PBuffer", false, false},
  };
  for (const Group& g : groups) {
    const bool available = g.present && !g.turnedOff;
    if (available) caps.mask |= g.flag;
    // The last argument is true only for a feature that the context has and the settings refuse,
    // so a group that is missing anyway is logged as plainly missing.
    LogGroup(g.name, available, g.present && g.turnedOff);
  }

  caps.drawBuffers = at(20) || ext("GL_ARB_draw_buffers");
  caps.s3tc = ext("GL_EXT_texture_compression_s3tc");
  caps.anisotropic = ext("GL_EXT_texture_filter_anisotropic");
  caps.softwareRenderer = IsSoftwareRenderer((const char*)glGetString(GL_RENDERER));
  caps.decodeCompressed = caps.softwareRenderer && !(disabled & kGLKeepCompressed);
  caps.maxTextureSize = GetInt(GL_MAX_TEXTURE_SIZE, 64);
  caps.maxCubeSize = caps.Has(kGLCap13) ? GetInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE, 16) : 0;
  caps.max3DSize = caps.Has(kGLCap12) ? GetInt(GL_MAX_3D_TEXTURE_SIZE, 16) : 0;
  // Set before shaderTextureUnits, which falls back to this count when its own query fails.
  caps.textureUnits = caps.Has(kGLCap13) ? GetInt(GL_MAX_TEXTURE_UNITS, 1) : 1;
  caps.shaderTextureUnits =
      caps.Has(kGLCap20) ? GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, caps.textureUnits) : 0;
  caps.maxLights = GetInt(GL_MAX_LIGHTS, 8);
  caps.maxClipPlanes = GetInt(GL_MAX_CLIP_PLANES, 6);
  caps.maxDrawBuffers = caps.drawBuffers ? GetInt(GL_MAX_DRAW_BUFFERS, 1) : 1;
  caps.maxColorAttachments = caps.Has(kGLCapFramebuffer) ? GetInt(GL_MAX_COLOR_ATTACHMENTS, 1) : 0;
  return caps;
}
