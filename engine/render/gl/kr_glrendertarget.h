// Render targets of the OpenGL device: textures that can be drawn into. Two methods exist, chosen
// once when the device starts:
//   - framebuffer objects (GLFramebufferObject): drawing goes straight into the texture, with an
//     optional depth buffer of its own;
//   - copy-to-texture (GLRenderCopyTexture), where framebuffer objects are missing or turned off:
//     drawing goes to the window's back buffer and is copied into the texture when the target is
//     unbound (the window's depth buffer serves).
// The device keeps which target is bound at each draw-buffer slot (kMaxRenderSlots).
#pragma once

#include "engine/render/gl/kr_glcaps.h"

#include <cstdint>

constexpr int32_t kMaxRenderSlots = 16;

class GLRenderTexture {
public:
  uint32_t texture = 0;     // the OpenGL texture drawn into (owned by the texture record)
  uint32_t depthBuffer = 0; // depth renderbuffer (framebuffer objects)
  uint32_t framebuffer = 0; // (framebuffer objects)
  int32_t width = 0, height = 0, depth = 0;
  uint32_t flags = 0;
  uint32_t target = 0; // TEXTURE_1D, TEXTURE_2D, TEXTURE_3D or TEXTURE_CUBE_MAP
  int32_t size = 0;    // bytes of the colour storage
  int32_t layer = 0;   // the volume layer or cube face last bound
  int32_t slot = -1;   // the draw-buffer slot it is bound at, -1 when unbound

  GLRenderTexture() = default;
  GLRenderTexture(const GLRenderTexture&) = delete;
  GLRenderTexture& operator=(const GLRenderTexture&) = delete;
  virtual ~GLRenderTexture() = default;

  // Makes the colour storage of the generated texture `name` (and whatever else the method
  // needs); false, with everything of its own released, when the target cannot be drawn into.
  // The texture is left bound on the active unit.
  virtual bool Create(uint32_t name, int32_t width, int32_t height, uint32_t flags, int32_t depth,
                      const defGLCaps& caps) = 0;
  // Starts drawing into the layer or cube face; sets the viewport to the target's size.
  virtual void Bind(int32_t layer, int32_t slot) = 0;
  // Ends drawing into it (the copy method copies the drawing into the texture here).
  virtual void Unbind() = 0;
  // Deletes the method's own OpenGL objects (not the texture).
  virtual void Release() = 0;
  virtual bool UsesFramebuffer() const = 0;
};

class GLFramebufferObject final : public GLRenderTexture {
public:
  ~GLFramebufferObject() override { Release(); }
  bool Create(uint32_t name, int32_t width, int32_t height, uint32_t flags, int32_t depth,
              const defGLCaps& caps) override;
  void Bind(int32_t layer, int32_t slot) override;
  void Unbind() override;
  void Release() override;
  bool UsesFramebuffer() const override { return true; }
  // Attaches `other`'s texture (at its layer) to this framebuffer's colour attachment `slot`,
  // or detaches that attachment when `other` is null. This framebuffer must be bound.
  void AttachColor(const GLRenderTexture* other, int32_t slot);
  // FRAMEBUFFER_COMPLETE for the bound framebuffer.
  static bool BoundIsComplete(uint32_t* status = nullptr);
};

class GLRenderCopyTexture final : public GLRenderTexture {
public:
  // The size of the buffer drawn into; the copy never reads beyond it.
  int32_t windowWidth = 0, windowHeight = 0;

  bool Create(uint32_t name, int32_t width, int32_t height, uint32_t flags, int32_t depth,
              const defGLCaps& caps) override;
  void Bind(int32_t layer, int32_t slot) override;
  void Unbind() override;
  void Release() override {}
  bool UsesFramebuffer() const override { return false; }
};
