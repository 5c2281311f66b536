// krRDevBase: the render device. Every drawing subsystem calls the device by these operations;
// the OpenGL device (and, where it exists, the Direct3D 9 device) implements them. The base keeps
// the state both share: the world, view and projection matrices with a lazily computed cache of
// their products, eight texture matrices, the fog settings, the font list and the draw stacks.
//
// Conventions: enumerated arguments are the Direct3D 9 values of kr_rdenums.h; colours are native
// colour words (kr_colorword.h) in the order GetColorOrder() names; matrices are row-vector
// (p * M, translation in elements 12..14); stages count from 0; texture, shader and swap-chain
// indices are small positive numbers and 0 means none.
//
// Operations marked "base" are implemented here once. The rest belong to each device; a few have
// a default here that a device may keep (noted at each).
#pragma once

#include "engine/core/kr_colorword.h"
#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/render/kr_drawstack.h"
#include "engine/render/kr_fog.h"
#include "engine/render/kr_rdenums.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_shaderparam.h"
#include "engine/render/kr_texturedesc.h"

#include <cstdint>

class krFontBase;
class krHWShader;
class krMesh;
class krMeshBase;
class krShader;
class krVLight;

// A platform window handle (the host's native window).
using krWindowHandle = void*;

// Draw stacks made by the constructor.
constexpr int32_t kDefaultDrawStacks = 2;

class krRDevBase {
public:
  // Settings are kept for the device's life; null means the process-wide krDeviceSettings.
  explicit krRDevBase(krRDevice* settings = nullptr);
  krRDevBase(const krRDevBase&) = delete;
  krRDevBase& operator=(const krRDevBase&) = delete;
  // Deletes the listed fonts and the draw stacks and, when this device is the current one,
  // clears krDeviceSettings.device. A device's own destructor calls its Shutdown first.
  virtual ~krRDevBase();

  // ---- Lifetime and frame ----
  // Creates the platform device on the window and reads the client size as the back-buffer
  // size; false when the platform device cannot be created.
  virtual bool Init(krWindowHandle window) = 0;
  // Deletes fonts, textures, shaders and render targets; releases the platform device.
  virtual void Shutdown() = 0;
  virtual const char* GetDescription() = 0;
  // "GL" or "DX9"; effect scripts choose their program by the first two letters.
  virtual const char* GetName() = 0;
  // Byte order of this device's colour words.
  virtual krColorOrder GetColorOrder() const = 0;
  // 0xAARRGGBB to a native word. Default: from GetColorOrder().
  virtual uint32_t ConvertColor(uint32_t argb);
  // Components 0..255 (clamped). Default: from GetColorOrder().
  virtual uint32_t MakeColor(int32_t r, int32_t g, int32_t b, int32_t a);
  // An unlisted font of the device's kind; face null selects the system font.
  virtual krFontBase* CreateFont(int32_t height, const char* face, int32_t weight) = 0;
  // base. Stores this device in the font and lists it; returns its index. A font already listed
  // keeps its index; a null font is not listed (-1).
  virtual int32_t AddFont(krFontBase* font);
  // base. None outside 0 .. count - 1.
  virtual krFontBase* GetFont(int32_t index);
  // base. Deletes every listed font and empties the list.
  virtual void ClearFonts();
  // base. Draws the text with the font's string drawing in the quad's current colours; an
  // unknown font index or a null text draws nothing.
  virtual void DrawText(int32_t font, float x, float y, const char* text);
  // kClearColor | kClearDepth | kClearStencil | kClearAccum; depth writing is switched on first.
  virtual void Clear(uint32_t flags) = 0;
  // New back-buffer size (see NormaliseBackBufferSize); the viewport becomes the whole target.
  virtual void Resize(int32_t width, int32_t height) = 0;
  // False when the device cannot draw this frame: the caller then calls Resize with the window
  // size and skips the frame.
  virtual bool BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual bool Present() = 0;
  virtual void SetClearColor(uint32_t color) = 0;
  // Window coordinates, origin top-left.
  virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // Draws into a render texture; texture 0 returns to the window's back buffer.
  virtual void SetRenderTarget(int32_t texture, int32_t surface, int32_t slot) = 0;
  // kWriteRed | kWriteGreen | kWriteBlue | kWriteAlpha.
  virtual void SetColorWriteMask(uint32_t bits) = 0;

  // ---- Transforms ----
  // These change the stored matrix, invalidate the cache and hand the result to the platform.
  // Multiplying operations pre-multiply: new = argument * old.
  virtual void SetProjection(const KRMATRIX& m) = 0;
  // Right-handed perspective from a field of view in degrees (PerspectiveMatrix).
  virtual void SetPerspective(float fovDegrees, float aspect, float zNear, float zFar) = 0;
  // projection = m, then ResetWorld, ResetView and ResetTextureMatrix (0).
  virtual void SetScreenProjection(const KRMATRIX& m) = 0;
  // projection = Ortho2DMatrix (origin top-left), then the three resets of SetScreenProjection.
  virtual void SetOrtho2D(float right, float bottom, float zNear, float zFar) = 0;
  virtual void ResetView() = 0;
  virtual void SetView(const KRMATRIX& m) = 0;
  virtual void MultiplyView(const KRMATRIX& m) = 0;
  virtual void ResetWorld() = 0;
  virtual void SetWorld(const KRMATRIX& m) = 0;
  virtual void MultiplyWorld(const KRMATRIX& m) = 0;
  virtual void ResetTextureMatrix(int32_t stage) = 0;
  virtual void SetTextureMatrix(const KRMATRIX& m, int32_t stage) = 0;
  virtual void MultiplyTextureMatrix(const KRMATRIX& m, int32_t stage) = 0;
  // base. The same, stored only (nothing reaches the platform).
  virtual void ResetViewState();
  virtual void SetViewState(const KRMATRIX& m);
  virtual void MultiplyViewState(const KRMATRIX& m);
  virtual void ResetWorldState();
  virtual void SetWorldState(const KRMATRIX& m);
  virtual void MultiplyWorldState(const KRMATRIX& m);
  virtual void SetProjectionState(const KRMATRIX& m);
  virtual void SetPerspectiveState(float fovDegrees, float aspect, float zNear, float zFar);
  // Stored-only texture matrix change (a stage outside 0..7 is ignored); devices use it.
  void SetTextureMatrixState(const KRMATRIX& m, int32_t stage);
  // base. Getters copy into `out` (when not null) and return it.
  virtual KRMATRIX* GetProjection(KRMATRIX* out);
  virtual KRMATRIX* GetWorld(KRMATRIX* out);
  virtual KRMATRIX* GetView(KRMATRIX* out);
  // Identity for a stage outside 0..7.
  virtual KRMATRIX* GetTextureMatrix(KRMATRIX* out, int32_t stage);
  // base. Derived matrices, computed on first use and cached until an input changes. An inverse
  // of a singular matrix, or any product that is not finite, is cached as the identity.
  virtual KRMATRIX* GetViewInverse(KRMATRIX* out);
  virtual KRMATRIX* GetViewInverseTranspose(KRMATRIX* out);
  virtual KRMATRIX* GetViewProjection(KRMATRIX* out);
  virtual KRMATRIX* GetViewProjectionInverse(KRMATRIX* out);
  virtual KRMATRIX* GetViewProjectionInverseTranspose(KRMATRIX* out);
  virtual KRMATRIX* GetWorldView(KRMATRIX* out);
  virtual KRMATRIX* GetWorldViewInverse(KRMATRIX* out);
  virtual KRMATRIX* GetWorldViewInverseTranspose(KRMATRIX* out);
  virtual KRMATRIX* GetWorldViewProjection(KRMATRIX* out);
  virtual KRMATRIX* GetWorldViewProjectionTranspose(KRMATRIX* out);
  virtual KRMATRIX* GetWorldViewProjectionInverse(KRMATRIX* out);
  virtual KRMATRIX* GetWorldViewProjectionInverseTranspose(KRMATRIX* out);
  virtual KRMATRIX* GetWorldInverse(KRMATRIX* out);
  virtual KRMATRIX* GetWorldInverseTranspose(KRMATRIX* out);
  virtual KRMATRIX* GetProjectionInverse(KRMATRIX* out);
  virtual KRMATRIX* GetProjectionInverseTranspose(KRMATRIX* out);

  // ---- Texture-coordinate generation, for the active stage ----
  virtual void TexGenOff() = 0;
  virtual void TexGenSphereMap() = 0;
  virtual void TexGenCameraPosition() = 0;
  virtual void TexGenReflection() = 0;
  virtual void TexGenCameraNormal() = 0;
  // Eye-linear s, t, r, q with the matrix rows as planes.
  virtual void TexGenEyePlanes(const KRMATRIX& planes) = 0;

  // ---- Shader programs, effects and shadows ----
  // Compiles a program file. OpenGL: an index above 0, or 0 on failure.
  virtual int32_t CreateShader(const char* programFile) = 0;
  virtual void DeleteShader(int32_t shader) = 0;
  virtual void SetShaderParam(int32_t shader, const defShaderParam& value) = 0;
  virtual void SetShaderAutoParam(int32_t shader, const defShaderAutoParam& param) = 0;
  virtual void SetShaderTexture(int32_t shader, const char* sampler, int32_t texture) = 0;
  // Direct3D: merges the matrix needs of the shader's pass effects. Default: nothing.
  virtual void BindShaderEffects(krShader* shader);
  // Copies the current matrices the shader's capture mask asks for into its matrix block (grown
  // when too short), then the device's fog into the shader's fog. Nothing for null. Default: that.
  virtual void CaptureMatrices(krShader* shader);
  // False makes shaded draws ignore shader passes and draw with the drawable's own texture.
  virtual void EnableShaders(bool enable) = 0;
  // Direct3D stencil shadows. Default: nothing.
  virtual void EndShadowVolumes();
  virtual void BeginShadowVolumes();
  virtual void DrawShadowVolume(krMeshBase* mesh);
  virtual void DrawShadowOverlay();

  // ---- Textures and texture stages ----
  virtual int32_t CreateTexture(const TextureDesc& desc) = 0;
  // From an image file held in memory (`size` bytes); 0 on failure.
  virtual int32_t LoadTexture(const char* name, int32_t size, uint32_t flags, const void* data) = 0;
  // Index 0 is ignored; the index is reused later.
  virtual void DeleteTexture(int32_t texture) = 0;
  // Binds the texture to the stage (0 unbinds) and remembers it.
  virtual void SetTexture(int32_t texture, int32_t stage) = 0;
  virtual int32_t UpdateTexture(const defTextureUpdate& update) = 0;
  // Direct3D stretch copy. Default: nothing.
  virtual void CopyTexture(int32_t source, int32_t destination);
  // Direct3D. Default: 0.
  virtual int32_t CreateNormalizationCubeMap(int32_t edge);
  virtual int32_t CreateRenderTexture(int32_t width, int32_t height, uint32_t flags,
                                      int32_t depthOrFormat, int32_t format) = 0;
  // kFilter* values.
  virtual void SetTextureFilter(int32_t filter, int32_t stage) = 0;
  // kAddress* values.
  virtual void SetTextureAddress(int32_t mode, int32_t stage) = 0;
  virtual void SetTextureBorderColor(uint32_t color, int32_t stage) = 0;
  // kTop* operations with kTa* arguments.
  virtual void SetTextureAlphaOp(int32_t stage, int32_t op, int32_t arg1, int32_t arg2) = 0;
  virtual void SetTextureColorOp(int32_t stage, int32_t op, int32_t arg1, int32_t arg2) = 0;
  virtual void DisableTextureStage(int32_t stage) = 0;
  virtual void SetTextureFactor(uint32_t color) = 0;
  virtual void SetTexCoordIndex(int32_t stage, int32_t coordSet) = 0;

  // ---- Meshes and drawing ----
  // A device mesh when `hardware` and the device supports it, else a plain mesh in memory.
  virtual krMeshBase* CreateMesh(bool hardware) = 0;
  virtual krHWShader* CreateHWShader() = 0;
  // The shared quad (kr_quadvertex.h). Defaults write it; a device may add its own state.
  virtual void SetQuadColors(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                             uint32_t bottomLeft);
  // All four quad colours, and the current drawing colour.
  virtual void SetColor(uint32_t color);
  virtual void ResetQuadTexCoords(int32_t stage);
  // (u0,v0), (u1,v0), (u1,v1), (u0,v1).
  virtual void SetQuadTexRect(float u0, float v0, float u1, float v1, int32_t stage);
  // One (u, v) per vertex in vertex order.
  virtual void SetQuadTexCoords(const float uv[8], int32_t stage);
  // The drawable's current mesh once per pass; nothing when the shader has NoDraw.
  virtual void DrawShadedMesh(krMesh* drawable, krShader* shader) = 0;
  virtual void DrawMesh(krMeshBase* mesh) = 0;
  // With shaders enabled and a shader on the drawable: DrawShadedMesh; else SetTexture (its
  // texture, 0) and its mesh's draw.
  virtual void DrawMeshObject(krMesh* drawable) = 0;
  // Four corners in vertex order, one colour.
  virtual void DrawQuad(const KRVEC3 corners[4], uint32_t color) = 0;
  virtual void DrawQuadColors(const KRVEC3 corners[4], const uint32_t colors[4]) = 0;
  // As DrawRect once per shader pass; with shaders disabled exactly DrawRect.
  virtual void DrawShadedRect(float x0, float y0, float x1, float y1, krShader* shader) = 0;
  // The quad at z = 0 with its current colours and coordinates.
  virtual void DrawRect(float x0, float y0, float x1, float y1) = 0;
  // The first three quad vertices.
  virtual void DrawTriangle(const KRVEC3 corners[3]) = 0;
  // Point lists: `count` points of three floats, `stride` bytes apart (0 means 12).
  virtual void DrawPolyline(const void* points, int32_t count, int32_t stride, float width) = 0;
  virtual void DrawLines(const void* points, int32_t count, int32_t stride) = 0;
  virtual void DrawLineStrip(const void* points, int32_t count, int32_t stride) = 0;
  virtual void DrawPoints(const void* points, int32_t count, int32_t stride, float size) = 0;

  // ---- Fixed-function state ----
  // kFill* values.
  virtual void SetFillMode(int32_t mode) = 0;
  virtual void EnableAlphaTest(bool enable) = 0;
  // Enables the test; kCmp* comparison, reference 0..1 (the Direct3D device scales it to 0..255).
  virtual void SetAlphaFunc(int32_t comparison, float reference) = 0;
  virtual void EnableBlend(bool enable) = 0;
  // Enables blending; kBlend* factors.
  virtual void SetBlendFunc(int32_t source, int32_t destination) = 0;
  // kCullNone, kCullBack, kCullFront.
  virtual void SetCullMode(int32_t mode) = 0;
  virtual void EnableDepthTest(bool enable) = 0;
  virtual void EnableDepthWrite(bool enable) = 0;
  // Enables the depth test.
  virtual void SetDepthFunc(int32_t comparison) = 0;
  virtual void SetDepthBias(float bias, float scale) = 0;
  // Switches every currently defined clip plane on or off without forgetting it.
  virtual void EnableClipPlanes(bool enable) = 0;
  // Planes 0..3 keep x0 <= x <= x1 and y0 <= y <= y1: (1,0,0,-x0), (0,1,0,-y0), (-1,0,0,x1),
  // (0,-1,0,y1), each through SetClipPlane. Default: that.
  virtual void SetClipRect(float x0, float y0, float x1, float y1);
  // Defines and enables plane `index` (a, b, c, d), or forgets and disables it when null.
  virtual void SetClipPlane(int32_t index, const float* plane) = 0;

  // ---- Lights, fog and material ----
  virtual void EnableLighting(bool enable) = 0;
  // Enables lighting and the light. ambient and diffuse are four floats each.
  virtual void SetLightColors(int32_t light, const float* ambient, const float* diffuse,
                              const KRVEC3& position) = 0;
  // Copies the light, enables lighting and the light.
  virtual void SetLight(int32_t light, const krVLight& value) = 0;
  virtual void SetLightPosition(int32_t light, const KRVEC3& position) = 0;
  virtual void DisableLight(int32_t light) = 0;
  virtual void EnableFog(bool enable) = 0;
  // Copies the settings (into `fog`) and enables fog.
  virtual void SetFog(const krFog& value) = 0;
  virtual void SetFogColor(uint32_t color) = 0;
  // kFaceFront, kFaceBack, anything else both. Each colour is four floats and may be null.
  virtual void SetMaterial(int32_t face, const float* ambient, const float* diffuse,
                           const float* specular, const float* emission, float shininess) = 0;
  // Direct3D. Default: nothing.
  virtual void EnableSpecular(bool enable);

  // ---- Swap chains and queries ----
  // Direct3D second presentation target. Default: 0.
  virtual int32_t CreateSwapChain(krWindowHandle window);
  virtual void SetSwapChain(int32_t index); // Default: nothing.
  virtual void DeleteSwapChain(int32_t index);
  // OpenGL vertical-retrace interval. Default: nothing.
  virtual void SetSwapInterval(int32_t interval);
  // Direct3D's estimate in bytes. Default: 0.
  virtual uint32_t GetAvailableTextureMem();

  // ---- Draw stacks (base) ----
  // Empties the stack's storage and lists; the sorted pool is reused. Unknown index: nothing.
  virtual void ClearDrawStack(int32_t stack);
  // Queues into the current stack: captures the shader's matrices, then skips a NoDraw shader or
  // a null drawable, stores the node with the current world matrix, and lists it as opaque (no
  // shader, or the shader's opaque bit), masked (Mask) or sorted by key.
  virtual void QueueNode(krMesh* drawable, krShader* shader, float key);
  // As QueueNode, always into the sorted list (without the capture).
  virtual void QueueSortedNode(krMesh* drawable, krShader* shader, float key);
  // Opaque list, masked list, EnableLighting (false), SetFogColor (0), sorted list.
  virtual void DrawStack(int32_t stack);
  virtual void DrawStackOpaque(int32_t stack);
  // EnableLighting (lighting), SetFogColor (0), sorted list.
  virtual void DrawStackSortedLit(bool lighting, int32_t stack);
  virtual void DrawStackSorted(int32_t stack);
  // CaptureMatrices for the shader of every listed node.
  virtual void CaptureStack(int32_t stack);
  // Discards all stacks and makes `count` empty ones (negative counts as 0); current stack 0.
  virtual void CreateDrawStacks(int32_t count);
  // Per device. With a shader: RestoreNodeMatrices (node), then DrawShadedMesh (drawable,
  // shader). Without: SetWorld (node's world) and the drawable's draw.
  virtual void DrawNode(defRenderNode* node) = 0;

  // ---- Helpers for the devices and callers (not device operations) ----
  // The matrix of a semantic id 1..19 (kSemWorld .. kSemTextureMatrix); false for other ids.
  bool GetSemanticMatrix(int32_t id, KRMATRIX* out);
  // The stack QueueNode fills; false (unchanged) for an unknown index.
  bool SetCurrentStack(int32_t stack);
  int32_t GetCurrentStack() const { return currentStack; }
  int32_t GetStackCount() const { return stacks.count; }
  defDrawStack* GetDrawStack(int32_t stack);
  int32_t GetFontCount() const { return fonts.count; }
  const krFog& GetFog() const { return fog; }
  krRDevice* GetSettings() const { return settings; }
  // Bits of the derived matrices that are cached now.
  uint32_t GetCacheValid() const { return cacheValid; }
  // How many derived matrices were computed so far (the cache's misses).
  uint32_t GetDerivedComputeCount() const { return derivedComputes; }

  // Perspective (row-vector, right-handed, depth 0..1) from a field of view in degrees.
  // Degenerate input gives a finite matrix: an aspect of 0 counts as 1, zNear = zFar as a depth
  // range of 1, a field of view without a finite cotangent as 90 degrees; non-finite results
  // give the identity.
  static KRMATRIX PerspectiveMatrix(float fovDegrees, float aspect, float zNear, float zFar);
  // Orthographic with left 0 and top 0 (origin top-left, y down). A zero extent counts as 1;
  // non-finite results give the identity.
  static KRMATRIX Ortho2DMatrix(float right, float bottom, float zNear, float zFar);
  // The back-buffer size rule of Resize: a height of 0 (or less) becomes 1, a negative width 0.
  static void NormaliseBackBufferSize(int32_t& width, int32_t& height);

  // Cache bits of the derived matrices.
  enum : uint32_t {
    kCacheWorldView = 0x2,
    kCacheWorldInverse = 0x10,
    kCacheWorldInverseTranspose = 0x20,
    kCacheWorldViewInverse = 0x40,
    kCacheWorldViewInverseTranspose = 0x80,
    kCacheWorldViewProjection = 0x100,
    kCacheWorldViewProjectionTranspose = 0x200,
    kCacheWorldViewProjectionInverse = 0x400,
    kCacheWorldViewProjectionInverseTranspose = 0x800,
    kCacheViewProjection = 0x1000,
    kCacheViewInverse = 0x2000,
    kCacheViewInverseTranspose = 0x4000,
    kCacheViewProjectionInverse = 0x8000,
    kCacheViewProjectionInverseTranspose = 0x10000,
    kCacheProjectionInverse = 0x20000,
    kCacheProjectionInverseTranspose = 0x40000,
  };
  // The products each input feeds; a change clears exactly these bits.
  static constexpr uint32_t kWorldDependents = 0xFF2;
  static constexpr uint32_t kViewDependents = 0x1FFC2;
  static constexpr uint32_t kProjectionDependents = 0x79F00;

protected:
  // For DrawNode of a shaded node: makes the node's queue-time world the stored world and
  // captures the shader's matrices again, so nodes that share one shader each draw with their
  // own world matrix.
  void RestoreNodeMatrices(const defRenderNode& node);

  krRDevice* settings;
  int32_t currentStack = 0;
  kr::List<defDrawStack*> stacks;
  kr::List<krFontBase*> fonts;
  uint32_t cacheValid = 0;
  KRMATRIX projection;
  KRMATRIX world;
  KRMATRIX view;
  KRMATRIX textureMatrix[kMaxTextureStages];
  // The device's current fog settings (what SetFog was given; SetFogColor changes the colour).
  krFog fog;

private:
  enum Derived : int32_t {
    kViewInverse,
    kViewInverseTranspose,
    kViewProjection,
    kViewProjectionInverse,
    kViewProjectionInverseTranspose,
    kWorldView,
    kWorldViewInverse,
    kWorldViewInverseTranspose,
    kWorldViewProjection,
    kWorldViewProjectionTranspose,
    kWorldViewProjectionInverse,
    kWorldViewProjectionInverseTranspose,
    kWorldInverse,
    kWorldInverseTranspose,
    kProjectionInverse,
    kProjectionInverseTranspose,
    kDerivedCount
  };
  KRMATRIX derived[kDerivedCount];
  uint32_t derivedComputes = 0;

  const KRMATRIX& Cached(Derived which);
  KRMATRIX* CopyDerived(Derived which, KRMATRIX* out);
  void DrawList(defDrawStack* stack, kr::List<defRenderNode*>& list);
  void DrawSorted(defDrawStack* stack);
};
