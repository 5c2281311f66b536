// GLRDev: the OpenGL render device. It draws with the fixed-function pipeline of OpenGL 1.x and
// client-side vertex arrays, multitexturing and texture combiners (1.3), GLSL programs (2.0) and
// framebuffer objects where the context offers them, and translates the interface's Direct3D
// values into OpenGL's (kr_gltranslate.h).
//
// Callers draw one rectangle, quad or glyph per call; the device gathers consecutive ones drawn
// with the same state into one vertex array and one draw (kr_glbatch.h). Every operation that
// changes OpenGL state, reads pixels or presents draws what is waiting first, so callers see no
// difference. kGLNoBatching, or SetBatching (false), draws every quad at once.
//
// It runs on a context of the platform layer: its own headless one (InitHeadless), its own one on
// an X11 window (Init with the window's XID), or one that the caller made current on this thread
// beforehand (Init borrows it and never destroys it). Every call must come from the thread on
// which the context is current.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_str.h"
#include "engine/render/gl/kr_glbatch.h"
#include "engine/render/gl/kr_glcaps.h"
#include "engine/render/gl/kr_glrendertarget.h"
#include "engine/render/gl/kr_glshader.h"
#include "engine/render/gl/kr_gltexture.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_vlight.h"

#include <cstdint>
#include <memory>

class GLMesh;
class krImage;
namespace gl {
class Context;
}

struct defGLMaterial {
  float ambient[4] = {};
  float diffuse[4] = {};
  float specular[4] = {};
  float emission[4] = {};
  float shininess = 0;
};

// Work counters, for measuring what a frame costs.
struct defGLStats {
  uint64_t drawCalls = 0;    // glDrawElements / glDrawArrays issued
  uint64_t textureBinds = 0; // textures bound by SetTexture
  uint64_t handOvers = 0;    // batches handed to a software rasteriser at once (kr_glbatch.h)
};

// State flags.
constexpr uint32_t kGLStateLighting = 0x1;
constexpr uint32_t kGLStateShadersOff = 0x2;
constexpr uint32_t kGLStateBorrowed = 0x4;

class GLRDev : public krRDevBase {
public:
  // `disabled` (kGLNo*) turns features off even where the context has them, so that the paths
  // without them can run anywhere.
  explicit GLRDev(krRDevice* settings = nullptr, uint32_t disabled = 0);
  ~GLRDev() override;

  // ---- Beyond the device interface ----
  // Makes an own headless context with a width x height back buffer and starts on it.
  bool InitHeadless(int32_t width, int32_t height);
  const defGLCaps& GetCaps() const { return caps; }
  uint32_t GetDisabled() const { return disabled; }
  uint32_t GetStateFlags() const { return stateFlags; }
  bool IsInitialised() const { return initialised; }
  // True when render targets are framebuffer objects, false when they are copies.
  bool UsesFramebufferObjects() const { return useFramebuffers; }
  // The record behind a texture index, or none for an index that is not handed out.
  const GLTexture* GetTextureRecord(int32_t texture) const;
  int32_t GetTextureCount() const; // indices handed out now
  int64_t GetTextureBytes() const { return textureBytes; }
  int32_t GetStageTexture(int32_t stage) const;
  const GLShader* GetShaderRecord(int32_t shader) const;
  // The light record as the light slots last left it (a light beyond the table: light 0).
  const krVLight& GetLight(int32_t light) const;
  const defGLMaterial& GetMaterial() const { return material; }
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  float time = 0; // animation time of the pass being applied (the automatic parameter Time)
  const defGLStats& GetStats() const { return stats; }
  // Batching on (the default unless kGLNoBatching was given) or off; switching draws what waits.
  void SetBatching(bool on);
  bool IsBatching() const { return batching; }
  // Draws the quads waiting in the batch and makes the texture bindings asked for since then.
  void FlushQuads();
  void ResetStats() { stats = {}; }
  // The own window context draws on another X11 window of the same visual from now on (the 3D
  // view's window was made anew); textures, shaders and state stay. Null lets go of the window
  // before it is destroyed: the device keeps working and shows nothing until the next one. False
  // (nothing changed) for headless and borrowed contexts and for a window that does not fit.
  bool SetWindow(krWindowHandle window);
  // Device meshes made by CreateMesh (true) that are alive now.
  int32_t GetMeshCount() const { return meshes.count; }
  // For GLMesh: points the client arrays at the mesh's fields, at `base` plus each offset (base
  // none: offsets in the bound array buffer); draws the mesh's indices from `indices` (none:
  // from the bound element buffer); and takes a destroyed mesh off the list.
  void SetMeshArrays(const krMeshBase& mesh, const uint8_t* base);
  void DrawMeshIndices(const krMeshBase& mesh, const void* indices);
  void ForgetMesh(GLMesh* mesh);
  // Reads the current draw buffer's width x height pixels from (x, y) (origin top-left) into a
  // 4-byte blue, green, red, alpha image with rows top-down. False when nothing can be read.
  bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, krImage* out);

  // ---- Lifetime and frame ----
  // `window` is an X11 window id; with a context already current on this thread, that context is
  // borrowed instead (and the window may be null).
  bool Init(krWindowHandle window) override;
  void Shutdown() override;
  const char* GetDescription() override { return description.GetText(); }
  const char* GetName() override { return "GL"; }
  krColorOrder GetColorOrder() const override { return krColorOrder::RGBA; }
  krFontBase* CreateFont(int32_t height, const char* face, int32_t weight) override;
  void Clear(uint32_t flags) override;
  void Resize(int32_t width, int32_t height) override;
  bool BeginScene() override { return true; }
  void EndScene() override;
  bool Present() override;
  void SetClearColor(uint32_t color) override;
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void SetRenderTarget(int32_t texture, int32_t surface, int32_t slot) override;
  void SetColorWriteMask(uint32_t bits) override;

  // ---- Transforms ----
  void SetProjection(const KRMATRIX& m) override;
  void SetPerspective(float fovDegrees, float aspect, float zNear, float zFar) override;
  void SetScreenProjection(const KRMATRIX& m) override;
  void SetOrtho2D(float right, float bottom, float zNear, float zFar) override;
  void ResetView() override;
  void SetView(const KRMATRIX& m) override;
  void MultiplyView(const KRMATRIX& m) override;
  void ResetWorld() override;
  void SetWorld(const KRMATRIX& m) override;
  void MultiplyWorld(const KRMATRIX& m) override;
  void ResetTextureMatrix(int32_t stage) override;
  void SetTextureMatrix(const KRMATRIX& m, int32_t stage) override;
  void MultiplyTextureMatrix(const KRMATRIX& m, int32_t stage) override;

  // ---- Texture-coordinate generation ----
  void TexGenOff() override;
  void TexGenSphereMap() override;
  void TexGenCameraPosition() override;
  void TexGenReflection() override;
  void TexGenCameraNormal() override;
  void TexGenEyePlanes(const KRMATRIX& planes) override;

  // ---- Shader programs ----
  int32_t CreateShader(const char* programFile) override;
  void DeleteShader(int32_t shader) override;
  void SetShaderParam(int32_t shader, const defShaderParam& value) override;
  void SetShaderAutoParam(int32_t shader, const defShaderAutoParam& param) override;
  void SetShaderTexture(int32_t shader, const char* sampler, int32_t texture) override;
  void EnableShaders(bool enable) override;
  // Makes the program current (0 or an unknown index: none) and resets its first free unit to
  // `firstUnit`, as applying a pass with a program does.
  void UseShader(int32_t shader, int32_t firstUnit);

  // ---- Textures and texture stages ----
  int32_t CreateTexture(const TextureDesc& desc) override;
  int32_t LoadTexture(const char* name, int32_t size, uint32_t flags, const void* data) override;
  void DeleteTexture(int32_t texture) override;
  void SetTexture(int32_t texture, int32_t stage) override;
  int32_t UpdateTexture(const defTextureUpdate& update) override;
  int32_t CreateRenderTexture(int32_t width, int32_t height, uint32_t flags, int32_t depthOrFormat,
                              int32_t format) override;
  void SetTextureFilter(int32_t filter, int32_t stage) override;
  void SetTextureAddress(int32_t mode, int32_t stage) override;
  void SetTextureBorderColor(uint32_t color, int32_t stage) override;
  void SetTextureAlphaOp(int32_t stage, int32_t op, int32_t arg1, int32_t arg2) override;
  void SetTextureColorOp(int32_t stage, int32_t op, int32_t arg1, int32_t arg2) override;
  void DisableTextureStage(int32_t stage) override;
  void SetTextureFactor(uint32_t color) override;
  void SetTexCoordIndex(int32_t stage, int32_t coordSet) override;

  // ---- Meshes and drawing ----
  krMeshBase* CreateMesh(bool hardware) override;
  krHWShader* CreateHWShader() override;
  void SetColor(uint32_t color) override;
  void DrawShadedMesh(krMesh* drawable, krShader* shader) override;
  void DrawMesh(krMeshBase* mesh) override;
  void DrawMeshObject(krMesh* drawable) override;
  void DrawQuad(const KRVEC3 corners[4], uint32_t color) override;
  void DrawQuadColors(const KRVEC3 corners[4], const uint32_t colors[4]) override;
  void DrawShadedRect(float x0, float y0, float x1, float y1, krShader* shader) override;
  void DrawRect(float x0, float y0, float x1, float y1) override;
  void DrawTriangle(const KRVEC3 corners[3]) override;
  void DrawPolyline(const void* points, int32_t count, int32_t stride, float width) override;
  void DrawLines(const void* points, int32_t count, int32_t stride) override;
  void DrawLineStrip(const void* points, int32_t count, int32_t stride) override;
  void DrawPoints(const void* points, int32_t count, int32_t stride, float size) override;

  // ---- Fixed-function state ----
  void SetFillMode(int32_t mode) override;
  void EnableAlphaTest(bool enable) override;
  void SetAlphaFunc(int32_t comparison, float reference) override;
  void EnableBlend(bool enable) override;
  void SetBlendFunc(int32_t source, int32_t destination) override;
  void SetCullMode(int32_t mode) override;
  void EnableDepthTest(bool enable) override;
  void EnableDepthWrite(bool enable) override;
  void SetDepthFunc(int32_t comparison) override;
  void SetDepthBias(float bias, float scale) override;
  void EnableClipPlanes(bool enable) override;
  void SetClipPlane(int32_t index, const float* plane) override;

  // ---- Lights, fog and material ----
  void EnableLighting(bool enable) override;
  void SetLightColors(int32_t light, const float* ambient, const float* diffuse,
                      const KRVEC3& position) override;
  void SetLight(int32_t light, const krVLight& value) override;
  void SetLightPosition(int32_t light, const KRVEC3& position) override;
  void DisableLight(int32_t light) override;
  void EnableFog(bool enable) override;
  void SetFog(const krFog& value) override;
  void SetFogColor(uint32_t color) override;
  void SetMaterial(int32_t face, const float* ambient, const float* diffuse, const float* specular,
                   const float* emission, float shininess) override;

  // ---- Swap chains and queries ----
  void SetSwapInterval(int32_t interval) override;

  void DrawNode(defRenderNode* node) override;

private:
  bool Start();
  void SetDefaultState();
  void ReleaseContext();
  bool ValidStage(int32_t stage) const;
  void ActiveUnit(int32_t stage);
  // Binds the active unit's remembered texture again after a texture was created or updated.
  void RestoreActiveBinding();
  void LoadProjection();
  void LoadModelView();
  void LoadTextureMatrix(int32_t stage);
  int32_t TakeTextureIndex();
  void FreeTextureIndex(int32_t texture);
  GLTexture* Texture(int32_t texture);
  GLShader* Shader(int32_t shader);
  int32_t LightIndex(int32_t light) const;
  void SendLight(int32_t light, bool withSpecular);
  void DrawQuadIndices(const uint16_t* indices, int32_t count);
  // Draws the shared quad's first `count` vertices: into the batch, or at once without batching.
  void DrawSharedQuad(const uint16_t* indices, int32_t count);
  // SetTexture's binding, made at once.
  void BindStageTexture(int32_t texture, int32_t stage);
  // The coordinate stages the shared quad feeds with the current bindings.
  uint32_t QuadCoordStages() const;
  void DrawPointList(uint32_t mode, const void* points, int32_t count, int32_t stride);
  void SetCombiner(bool alpha, int32_t stage, int32_t op, int32_t arg1, int32_t arg2);
  void ReleaseAllTargets();
  void KeepWindowSize(GLRenderTexture* target);
  void ApplyTargets(GLRenderTexture* current);
  int32_t RenderSlots() const;
  void BeginShaded(krShader* shader);
  void EndShaded(krShader* shader);
  // The mesh's arrays set (client memory or its buffers); none for a mesh it cannot draw.
  bool BeginMeshArrays(krMeshBase* mesh);
  void DrawMeshOnce(krMeshBase* mesh);
  // Switches the arrays a mesh draw used off and unbinds both buffer targets.
  void EndMeshArrays();
  // The mesh as a GLMesh of this device, or none.
  GLMesh* OwnMesh(krMeshBase* mesh) const;

  uint32_t disabled;
  defGLCaps caps;
  std::unique_ptr<gl::Context> context;
  bool initialised = false;
  bool useFramebuffers = false;
  KRSTR description;
  kr::List<uint8_t> clipPlaneOn;
  int32_t stageTexture[kMaxTextureStages] = {};
  uint32_t stageExtraTarget[kMaxTextureStages] = {}; // a non-2D target enabled by SetTexture
  uint32_t stageSynced = 0; // stages whose remembered texture is bound and switched on
  int32_t activeUnit = 0;
  kr::List<krVLight> lights; // one per platform light
  defGLMaterial material;
  kr::List<GLShader*> shaders;
  kr::List<int32_t> freeShaders;
  kr::List<GLTexture*> textures;
  kr::List<int32_t> freeTextures;
  int64_t textureBytes = 0;
  kr::List<GLRenderTexture*> renderTextures;
  kr::List<GLMesh*> meshes; // not owned: each mesh leaves the list when destroyed
  GLRenderTexture* boundTargets[kMaxRenderSlots] = {};
  uint32_t stateFlags = 0;
  int32_t width = 0, height = 0;
  uint32_t windowDrawBuffer = 0; // the draw buffer of the window's framebuffer
  uint32_t currentColor = 0xFFFFFFFF;
  // The client arrays point at the shared quad (anything else that sets arrays clears this), and
  // which stages' coordinate arrays are on.
  bool quadArraysSet = false;
  uint32_t quadCoordStages = 0;
  bool batching = true;
  GLQuadBatch batch;
  // Textures asked for by SetTexture while the batch held quads: bound (or found to be the
  // batch's own, so that the batch goes on) at the next draw or state change.
  int32_t deferredTexture[kMaxTextureStages] = {};
  uint32_t deferredStages = 0;
  defGLStats stats;
};

// A device on an own headless context of width x height, started; none (with the reason logged)
// when the machine cannot make one.
std::unique_ptr<GLRDev> CreateHeadlessGLDevice(int32_t width, int32_t height, uint32_t disabled = 0,
                                               krRDevice* settings = nullptr);
