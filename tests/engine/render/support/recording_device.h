// RecordingDevice: a render device for tests. It implements every device operation without a
// GPU, keeps the state a test wants to look at (back-buffer size, bound textures, texture and
// shader tables, switches, clip planes) and records each call it receives, in order.
//
// Recorded: every device operation called on it from outside, and those the base's own
// operations call (DrawStack calls DrawNode, EnableLighting, SetFogColor; SetClipRect calls
// SetClipPlane; QueueNode calls CaptureMatrices). The recording device's own operations apply
// what they imply silently (Resize sets the viewport, SetOrtho2D resets world and view) and do
// not record it. Pure queries (GetName, MakeColor, getters, GetFont) are not recorded.
//
// Use: link the `recording_device` library and include this header.
//   RecordingDevice dev(krColorOrder::ARGB);
//   dev.SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
//   EXPECT_EQ(dev.Texts(), (std::vector<std::string>{"SetBlendFunc(5,6)"}));
#pragma once

#include "engine/render/kr_quadvertex.h"
#include "engine/render/kr_rdevbase.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct defDeviceCall {
  std::string name;
  std::string args;              // scalar arguments, comma-separated; colours as 0xAABBCCDD
  const void* object = nullptr;  // first pointer argument (drawable, mesh, shader, font, light)
  const void* object2 = nullptr; // second pointer argument (the shader of a drawable)
  KRMATRIX matrix;               // the matrix argument; DrawNode: the node's world
  int32_t result = 0;            // the index an operation returned (textures, shaders)
  int32_t texture = 0;           // draws: the texture bound on stage 0 at the time
  bool hasQuad = false;          // quad draws: the shared quad as it was drawn
  QuadVertex quad[kQuadVertices];
  std::vector<KRVEC3> points; // line and point draws: the points given

  std::string Text() const { return name + "(" + args + ")"; }
};

struct defRecordedTexture {
  bool live = false;
  std::string name; // LoadTexture's image name
  int32_t width = 0, height = 0, bytesPerPixel = 0;
  uint32_t flags = 0;
  int32_t format = 0, filter = 0, levels = 0, pool = 0;
  bool renderTarget = false;
  std::vector<uint8_t> pixels; // copy of CreateTexture's pixels, when given
  int32_t updates = 0;         // UpdateTexture calls
};

class RecordingDevice : public krRDevBase {
public:
  static constexpr int32_t kClipPlanes = 8;

  explicit RecordingDevice(krColorOrder order = krColorOrder::RGBA, krRDevice* settings = nullptr);
  ~RecordingDevice() override;

  // ---- The record ----
  const std::vector<defDeviceCall>& Calls() const { return calls; }
  // Every call as "Name(args)".
  std::vector<std::string> Texts() const;
  // Only the calls with one of these names, as "Name(args)".
  std::vector<std::string> Texts(std::initializer_list<const char*> names) const;
  std::vector<std::string> Names() const;
  int32_t Count(const char* name) const;
  // The last call of that name, or none.
  const defDeviceCall* Last(const char* name) const;
  void ClearCalls() { calls.clear(); }
  bool recording = true; // false pauses the record (state still changes)

  // ---- Behaviour a test can choose ----
  std::string name; // GetName: "GL" for RGBA, "DX9" for ARGB
  std::string description = "Recording device";
  bool initResult = true;
  bool beginSceneResult = true;
  bool presentResult = true;
  bool failTextures = false;       // texture creation returns 0
  bool failShaders = false;        // CreateShader returns 0
  bool shutdownClearsFonts = true; // false leaves the fonts to the base destructor
  int32_t windowWidth = 640;       // client size that Init reads
  int32_t windowHeight = 480;
  std::function<krFontBase*(int32_t height, const char* face, int32_t weight)> fontFactory;
  std::function<krMeshBase*(bool hardware)> meshFactory; // default: a plain krMeshBase
  std::function<krHWShader*()> hwShaderFactory;
  // Called by DrawNode after its record, in place of the drawable's own draw.
  std::function<void(defRenderNode* node)> onDrawNode;

  // ---- State ----
  krColorOrder order;
  krWindowHandle window = nullptr;
  int32_t width = 0, height = 0; // back buffer
  int32_t viewport[4] = {0, 0, 0, 0};
  uint32_t clearColor = 0;
  uint32_t colorWriteMask = kWriteAll;
  int32_t stageTexture[kMaxTextureStages] = {};
  std::vector<defRecordedTexture> textures; // by index; index 0 is never used
  int32_t liveTextures = 0;
  // The kept pixels of the part (left, top, right, bottom in texture coordinates) of a texture,
  // rows top-down; empty when the texture kept none.
  std::vector<uint8_t> Region(int32_t texture, const float uv[4]) const;
  std::vector<std::string> shaderFiles; // by index - 1
  bool shadersEnabled = true;
  bool lighting = false, fogEnabled = false, blend = false, alphaTest = false;
  bool depthTest = true, depthWrite = true;
  int32_t blendSource = kBlendOne, blendDestination = kBlendZero;
  int32_t cullMode = kCullNone, fillMode = kFillSolid;
  uint32_t clipDefined = 0; // one bit per defined clip plane
  uint32_t clipEnabled = 0; // one bit per plane switched on
  float clipPlane[kClipPlanes][4] = {};

  // ---- Device operations ----
  bool Init(krWindowHandle window) override;
  void Shutdown() override;
  const char* GetDescription() override { return description.c_str(); }
  const char* GetName() override { return name.c_str(); }
  krColorOrder GetColorOrder() const override { return order; }
  krFontBase* CreateFont(int32_t height, const char* face, int32_t weight) override;
  void DrawText(int32_t font, float x, float y, const char* text) override;
  void Clear(uint32_t flags) override;
  void Resize(int32_t width, int32_t height) override;
  bool BeginScene() override;
  void EndScene() override;
  bool Present() override;
  void SetClearColor(uint32_t color) override;
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void SetRenderTarget(int32_t texture, int32_t surface, int32_t slot) override;
  void SetColorWriteMask(uint32_t bits) override;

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

  void TexGenOff() override;
  void TexGenSphereMap() override;
  void TexGenCameraPosition() override;
  void TexGenReflection() override;
  void TexGenCameraNormal() override;
  void TexGenEyePlanes(const KRMATRIX& planes) override;

  int32_t CreateShader(const char* programFile) override;
  void DeleteShader(int32_t shader) override;
  void SetShaderParam(int32_t shader, const defShaderParam& value) override;
  void SetShaderAutoParam(int32_t shader, const defShaderAutoParam& param) override;
  void SetShaderTexture(int32_t shader, const char* sampler, int32_t texture) override;
  void BindShaderEffects(krShader* shader) override;
  void CaptureMatrices(krShader* shader) override;
  void EnableShaders(bool enable) override;
  void EndShadowVolumes() override;
  void BeginShadowVolumes() override;
  void DrawShadowVolume(krMeshBase* mesh) override;
  void DrawShadowOverlay() override;

  int32_t CreateTexture(const TextureDesc& desc) override;
  int32_t LoadTexture(const char* name, int32_t size, uint32_t flags, const void* data) override;
  void DeleteTexture(int32_t texture) override;
  void SetTexture(int32_t texture, int32_t stage) override;
  int32_t UpdateTexture(const defTextureUpdate& update) override;
  void CopyTexture(int32_t source, int32_t destination) override;
  int32_t CreateNormalizationCubeMap(int32_t edge) override;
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

  krMeshBase* CreateMesh(bool hardware) override;
  krHWShader* CreateHWShader() override;
  void SetQuadColors(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                     uint32_t bottomLeft) override;
  void SetColor(uint32_t color) override;
  void ResetQuadTexCoords(int32_t stage) override;
  void SetQuadTexRect(float u0, float v0, float u1, float v1, int32_t stage) override;
  void SetQuadTexCoords(const float uv[8], int32_t stage) override;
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
  void EnableSpecular(bool enable) override;

  int32_t CreateSwapChain(krWindowHandle window) override;
  void SetSwapChain(int32_t index) override;
  void DeleteSwapChain(int32_t index) override;
  void SetSwapInterval(int32_t interval) override;

  void ClearDrawStack(int32_t stack) override;
  void DrawStack(int32_t stack) override;
  void DrawNode(defRenderNode* node) override;

private:
  std::vector<defDeviceCall> calls;
  std::vector<int32_t> freeTextures;

  defDeviceCall* Record(const char* name, std::string args = {}, const void* object = nullptr,
                        const void* object2 = nullptr);
  defDeviceCall* RecordDraw(const char* name, std::string args, bool withQuad);
  void RecordPoints(const char* name, std::string args, const void* points, int32_t count,
                    int32_t stride);
  int32_t NewTexture();
  bool LiveTexture(int32_t texture) const;
};

// printf-style formatting into a std::string, for call arguments.
std::string FormatArgs(const char* format, ...) __attribute__((format(printf, 1, 2)));
