// GLRDev: the OpenGL render device (the interface is described in kr_gldevice.h).
//
// Sections, in file order:
//   (top)          colour and matrix helpers, ProgramScope; construction and destruction
//   Lifetime       Init, SetWindow, InitHeadless, Start, the default state, Shutdown, CreateFont
//   Frame          Clear, Resize, EndScene, Present, clear colour, viewport, ReadPixels
//   Transforms     projection, view, world and texture matrices loaded into OpenGL
//   TexGen         texture-coordinate generation on the active unit
//   Stages         valid stages, the active unit and its binding
//   Texture table  create, load, delete, bind (deferred while quads wait), update, render textures
//   Targets        render-target slots, framebuffer attachments, SetRenderTarget
//   Stage state    filter, addressing, border colour, combiners, texture factor, coordinate sets
//   Shaders        the GLSL program table, parameters, automatic parameters, sampler textures
//   Drawing        the quad batch and its flushing, rectangles, quads, triangles, lines and points
//   Meshes         mesh arrays from memory or buffers, mesh draws (plain, shaded, objects, nodes)
//   Render state   fill mode, alpha test, blending, culling, depth, clip planes
//   Lighting       lights, fog and material; the swap interval
//   Factory        CreateHeadlessGLDevice
#include "engine/render/gl/kr_gldevice.h"

#include "engine/core/kr_file.h"
#include "engine/core/kr_log.h"
#include "engine/image/kr_image.h"
#include "engine/render/gl/kr_glmesh.h"
#include "engine/render/gl/kr_gltranslate.h"
#include "engine/render/kr_font.h"
#include "engine/render/kr_mesh.h"
#include "engine/render/kr_quadvertex.h"
#include "engine/render/kr_shader.h"
#include "platform/gl_context.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kByteToFloat = 0.003921569f; // 1 / 255
constexpr int32_t kTextureTableReserve = 1024;
constexpr int32_t kShaderTableReserve = 128;
// The same count as GLQuadBatch::kStages. FlushQuads uses it to limit the stages that a batch draw
// may touch.
constexpr int32_t kQuadStages = 4; // stages whose coordinates the shared quad feeds

// Unpacks a colour word from its lowest byte upwards: red, green, blue, alpha. 0xFF000080 becomes
// about 0.5, 0, 0, 1.
void ColorFloats(uint32_t word, float out[4]) {
  for (int32_t i = 0; i < 4; ++i) out[i] = (float)((word >> (8 * i)) & 0xFF) * kByteToFloat;
}

// A null source leaves the destination as it was, which lets the light and material setters take
// null for "keep this colour".
void Copy4(float* to, const float* from) {
  if (from) std::memcpy(to, from, sizeof(float) * 4);
}

const float* Row(const KRMATRIX& m, int32_t row) {
  return &m.m[row * 4];
}

// Takes S, T, R and Q from the four rows of `planes`, on the active unit. OpenGL transforms each
// plane by the inverse of the modelview matrix current at this call, so a later change of that
// matrix does not move planes already set.
void SetEyeLinear(const KRMATRIX& planes) {
  static constexpr GLenum kCoords[4] = {GL_S, GL_T, GL_R, GL_Q};
  static constexpr GLenum kGens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                                      GL_TEXTURE_GEN_Q};
  for (int32_t i = 0; i < 4; ++i) {
    glTexGeni(kCoords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(kCoords[i], GL_EYE_PLANE, Row(planes, i));
    glEnable(kGens[i]);
  }
}

void SetGenMode(GLint mode) {
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
}

// Makes the program current for a uniform call and puts the previous one back afterwards, so
// parameters can be set outside a pass as well as inside one.
class ProgramScope {
public:
  explicit ProgramScope(GLuint program) {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    previous = (GLuint)current;
    if (previous != program) glUseProgram(program);
    // Remembering whether a switch took place saves the destructor a glUseProgram when the program
    // was current anyway.
    changed = previous != program;
  }
  ~ProgramScope() {
    if (changed) glUseProgram(previous);
  }

private:
  GLuint previous = 0;
  bool changed = false;
};

} // namespace

// No context is made here; Init or InitHeadless does that. kGLNoBatching decides how batching
// starts out, and SetBatching can change it afterwards.
GLRDev::GLRDev(krRDevice* deviceSettings, uint32_t disabledFeatures)
    : krRDevBase(deviceSettings), disabled(disabledFeatures),
      batching((disabledFeatures & kGLNoBatching) == 0) {}

GLRDev::~GLRDev() {
  Shutdown();
}

// ---- Lifetime ----

bool GLRDev::Init(krWindowHandle window) {
  // A second Init starts from an empty device: Shutdown deletes the textures and shaders, so
  // indices handed out before it must not be used again.
  if (initialised) Shutdown();
  // A context that is already current wins over the window argument. The device then draws into
  // that context and does not create one of its own.
  if (gl::HasCurrentContext()) {
    context = gl::BorrowCurrentContext();
    stateFlags |= kGLStateBorrowed;
    return Start();
  }
  if (!window) {
    LogMessage(kLogError, "%s (no window and no current context)", gl::kErrorDeviceContext);
    return false;
  }
  gl::ContextConfig config;
  config.depthBits = settings->depthBits;
  config.stencilBits = settings->stencilBits;
  std::string error;
  context = gl::CreateWindowContext((uint64_t)(uintptr_t)window, config, nullptr, &error);
  if (!context) {
    LogMessage(kLogError, "%s", error.c_str());
    return false;
  }
  LogMessage(kLogSuccess, "Create GL RenderContext");
  return Start();
}

bool GLRDev::SetWindow(krWindowHandle window) {
  // Only a context made for a window can move to another one; borrowed and headless contexts are
  // refused with false.
  if (!context || context->Kind() != gl::ContextKind::Window) return false;
  if (!context->SetWindow((uint64_t)(uintptr_t)window)) return false;
  // The swap interval belongs to the drawable.
  if (window) context->SetSwapInterval((settings->flags & kDevVSync) ? 1 : 0);
  return true;
}

bool GLRDev::InitHeadless(int32_t w, int32_t h) {
  if (initialised) Shutdown();
  gl::ContextConfig config;
  config.depthBits = settings->depthBits;
  config.stencilBits = settings->stencilBits;
  std::string error;
  // A width or height below 1 is raised to 1 for the drawable; the log line further down shows the
  // size as it was asked for.
  context = gl::CreateHeadlessContext(std::max(w, 1), std::max(h, 1), config, &error);
  if (!context) {
    LogMessage(kLogError, "%s", error.c_str());
    return false;
  }
  LogMessage(kLogSuccess, "Create GL RenderContext (headless %dx%d)", w, h);
  return Start();
}

// The common second half of Init and InitHeadless; it needs `context` set and current.
// Capabilities are read first because the clip-plane and light tables take their sizes from them,
// and the choice between framebuffers and copies depends on them too.
bool GLRDev::Start() {
  caps = CheckGLCaps(disabled);
  context->SetSwapInterval((settings->flags & kDevVSync) ? 1 : 0); // tolerated where missing
  SetDefaultState();

  int32_t w = 0, h = 0;
  if (!context->GetDrawableSize(&w, &h)) {
    // When the context cannot tell the size of its drawable, the current viewport stands in; its
    // elements 2 and 3 are width and height.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    w = viewport[2];
    h = viewport[3];
  }
  NormaliseBackBufferSize(w, h);
  width = w;
  height = h;

  // Shutdown empties both tables, so a restarted device gets its reserved slot 0 again here. Real
  // textures and shaders therefore start at index 1, and 0 can mean failure or none.
  if (textures.count == 0) {
    textures.Reserve(kTextureTableReserve);
    auto* reserved = new GLTexture();
    reserved->used = true; // index 0 means none and is never handed out
    textures.Add(reserved);
  }
  if (shaders.count == 0) {
    shaders.Reserve(kShaderTableReserve);
    auto* reserved = new GLShader();
    reserved->used = true;
    shaders.Add(reserved);
  }
  freeTextures.SetCount(0);
  freeShaders.SetCount(0);

  clipPlaneOn.SetCount(caps.maxClipPlanes);
  std::memset(clipPlaneOn.data, 0, (size_t)clipPlaneOn.count);
  lights.SetCount(caps.maxLights);
  for (krVLight& light : lights) light = krVLight();
  // The cached bindings start as "nothing known". In particular stageSynced = 0 makes the first
  // real bind of a stage reach OpenGL and switch its target on, whatever a borrowed context had
  // bound there.
  for (int32_t& t : stageTexture) t = 0;
  for (uint32_t& t : stageExtraTarget) t = 0;
  for (GLRenderTexture*& t : boundTargets) t = nullptr;
  activeUnit = 0;
  stageSynced = 0;
  quadArraysSet = false;
  batch.Begin(0);
  deferredStages = 0;

  useFramebuffers = caps.Has(kGLCapFramebuffer);
  const char* version = (const char*)glGetString(GL_VERSION);
  const char* renderer = (const char*)glGetString(GL_RENDERER);
  char text[512];
  std::snprintf(text, sizeof text, "GL %s %s", version ? version : "", renderer ? renderer : "");
  description = text;
  initialised = true;
  return true;
}

void GLRDev::SetDefaultState() {
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  // Fragments of equal depth pass, so a surface drawn a second time at the same place still shows.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  // Fragments whose alpha is 0 are dropped, and so they do not write depth either.
  glAlphaFunc(GL_GREATER, 0);
  glDepthMask(GL_TRUE);
  glCullFace(GL_BACK);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glHint(GL_FOG_HINT, GL_DONT_CARE);
  glClearStencil(0);
  // Rows of any width are packed tightly: 3-byte rows are not padded to 4 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The buffer the context really draws to is remembered, because ApplyTargets has to select it
  // again when it leaves a framebuffer object. GL_BACK is just the value to start from.
  GLint drawBuffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  windowDrawBuffer = (uint32_t)drawBuffer;
  glMatrixMode(GL_MODELVIEW);
  LoadProjection();
  LoadModelView();
  glColor4ub(0xFF, 0xFF, 0xFF, 0xFF);
  currentColor = 0xFFFFFFFF;
}

// The order matters: fonts go before the texture table because they delete glyph textures through
// this device, targets are released before the textures that own them, and the context goes last
// because the deletions before it need it.
void GLRDev::Shutdown() {
  // Reached when Init failed, or when the destructor runs after an explicit Shutdown: no tables
  // are left to clear, so releasing the context is enough.
  if (!initialised) {
    ReleaseContext();
    return;
  }
  // OpenGL deletes objects in whichever context is current, so this device's own must be current
  // before anything is released.
  if (!context->IsCurrent()) context->MakeCurrent();
  batch.Begin(0); // a frame that was not presented is dropped
  deferredStages = 0;
  ClearFonts(); // glyph textures are deleted through this device
  // Meshes may outlive the device: they give up their buffers while the context still exists.
  for (GLMesh* mesh : meshes) mesh->LoseDevice();
  meshes.SetCount(0);
  // With the slots emptied first, no DeleteTexture in the loop below finds its target bound and
  // has to set up a framebuffer again.
  ReleaseAllTargets();
  for (int32_t i = 1; i < textures.count; ++i)
    if (textures[i]->name || textures[i]->renderTarget) DeleteTexture(i);
  textures.DeleteAll();
  freeTextures.SetCount(0);
  for (GLShader* s : shaders) s->Release();
  shaders.DeleteAll();
  freeShaders.SetCount(0);
  renderTextures.DeleteAll(); // any left over release their own objects
  textureBytes = 0;
  if (useFramebuffers) glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Cleared so that a second Shutdown, such as the destructor's, takes the short way out at the
  // top.
  initialised = false;
  ReleaseContext();
}

void GLRDev::ReleaseContext() {
  // A borrowed context is only forgotten; an own one is destroyed with its wrapper.
  context.reset();
  stateFlags &= ~kGLStateBorrowed;
}

krFontBase* GLRDev::CreateFont(int32_t height, const char* face, int32_t weight) {
  auto* font = new krFont(this);
  // A font that cannot be created is deleted again and the caller gets null, so a returned font is
  // ready for use.
  if (font->Create(face, height, weight)) return font;
  delete font;
  return nullptr;
}

// ---- Frame ----

void GLRDev::Clear(uint32_t flags) {
  // Quads drawn before the clear must reach the buffer first; otherwise they would appear on top
  // of the cleared picture.
  FlushQuads();
  // glClear obeys the depth mask, so with depth writes off the depth buffer would keep its old
  // values. Writes stay on afterwards, whatever EnableDepthWrite had set.
  glDepthMask(GL_TRUE);
  GLbitfield bits = 0;
  if (flags & kClearColor) bits |= GL_COLOR_BUFFER_BIT;
  if (flags & kClearDepth) bits |= GL_DEPTH_BUFFER_BIT;
  if (flags & kClearStencil) bits |= GL_STENCIL_BUFFER_BIT;
  if (flags & kClearAccum) bits |= GL_ACCUM_BUFFER_BIT;
  if (bits) glClear(bits);
}

void GLRDev::Resize(int32_t w, int32_t h) {
  FlushQuads();
  NormaliseBackBufferSize(w, h);
  // The new height must be in place before SetViewport runs, since it counts y from that height.
  width = w;
  height = h;
  if (context && context->Kind() == gl::ContextKind::Headless) context->ResizeDrawable(w, h);
  SetViewport(0, 0, w, h);
}

void GLRDev::EndScene() {
  FlushQuads();
}

bool GLRDev::Present() {
  FlushQuads();
  return context && context->SwapBuffers();
}

// Needs no flush: the clear colour affects glClear alone, and Clear draws the waiting quads
// itself.
void GLRDev::SetClearColor(uint32_t color) {
  float c[4];
  ColorFloats(color, c);
  glClearColor(c[0], c[1], c[2], c[3]);
}

void GLRDev::SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  FlushQuads();
  // Callers count y from the top and OpenGL from the bottom. With a height of 600, a viewport at y
  // = 10 that is 100 high starts at 600 - 10 - 100 = 490.
  glViewport(x, height - y - h, w, h);
}

void GLRDev::SetColorWriteMask(uint32_t bits) {
  FlushQuads();
  glColorMask((bits & kWriteRed) != 0, (bits & kWriteGreen) != 0, (bits & kWriteBlue) != 0,
              (bits & kWriteAlpha) != 0);
}

bool GLRDev::ReadPixels(int32_t x, int32_t y, int32_t w, int32_t h, krImage* out) {
  if (!initialised || !out || w < 1 || h < 1) return false;
  if (!out->Create(w, h, 4)) return false;
  FlushQuads();
  // The flip of y needs the height of what is being read: the first bound target when framebuffer
  // objects are in use, else the window, because copy targets are drawn in the back buffer.
  int32_t targetHeight = height;
  if (useFramebuffers)
    for (GLRenderTexture* t : boundTargets)
      if (t) {
        targetHeight = t->height;
        break;
      }
  glReadPixels(x, targetHeight - y - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out->pixels);
  // OpenGL delivers the bottom row first, while the image is wanted with its top row first.
  krImage::FlipVertical(out->pixels, w, h, 4);
  return glGetError() == GL_NO_ERROR;
}

// ---- Transforms ----

void GLRDev::LoadProjection() {
  // Waiting quads hold untransformed positions, so they must be drawn under the old matrix before
  // a new one is loaded. LoadModelView and LoadTextureMatrix flush for the same reason.
  FlushQuads();
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.m);
  // Modelview is left as the current matrix mode because LoadModelView loads its matrix without
  // selecting a mode.
  glMatrixMode(GL_MODELVIEW);
}

void GLRDev::LoadModelView() {
  FlushQuads();
  KRMATRIX worldView;
  GetWorldView(&worldView);
  glLoadMatrixf(worldView.m);
}

void GLRDev::LoadTextureMatrix(int32_t stage) {
  FlushQuads();
  // Each unit has its own texture matrix, so the stage has to be active before the load. It stays
  // the active one afterwards.
  ActiveUnit(stage);
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(textureMatrix[stage].m);
  glMatrixMode(GL_MODELVIEW);
}

void GLRDev::SetProjection(const KRMATRIX& m) {
  SetProjectionState(m);
  LoadProjection();
}

void GLRDev::SetPerspective(float fovDegrees, float aspect, float zNear, float zFar) {
  SetPerspectiveState(fovDegrees, aspect, zNear, zFar);
  LoadProjection();
}

// Resets world, view and the texture matrix of stage 0 along with the projection, so positions
// given afterwards are read directly in the projection's own coordinates. Texture matrices of
// other stages keep their values.
void GLRDev::SetScreenProjection(const KRMATRIX& m) {
  SetProjection(m);
  ResetWorld();
  ResetView();
  ResetTextureMatrix(0);
}

void GLRDev::SetOrtho2D(float right, float bottom, float zNear, float zFar) {
  SetScreenProjection(Ortho2DMatrix(right, bottom, zNear, zFar));
}

void GLRDev::ResetView() {
  ResetViewState();
  LoadModelView();
}

void GLRDev::SetView(const KRMATRIX& m) {
  SetViewState(m);
  LoadModelView();
}

void GLRDev::MultiplyView(const KRMATRIX& m) {
  MultiplyViewState(m);
  LoadModelView();
}

void GLRDev::ResetWorld() {
  ResetWorldState();
  LoadModelView();
}

void GLRDev::SetWorld(const KRMATRIX& m) {
  SetWorldState(m);
  LoadModelView();
}

void GLRDev::MultiplyWorld(const KRMATRIX& m) {
  MultiplyWorldState(m);
  LoadModelView();
}

void GLRDev::ResetTextureMatrix(int32_t stage) {
  SetTextureMatrix(KRMATRIX::Identity(), stage);
}

void GLRDev::SetTextureMatrix(const KRMATRIX& m, int32_t stage) {
  if (!ValidStage(stage)) return;
  SetTextureMatrixState(m, stage);
  LoadTextureMatrix(stage);
}

void GLRDev::MultiplyTextureMatrix(const KRMATRIX& m, int32_t stage) {
  // The check comes before textureMatrix is indexed in the next line; the one inside
  // SetTextureMatrix would be too late for that.
  if (!ValidStage(stage)) return;
  SetTextureMatrix(MatrixMultiply(m, textureMatrix[stage]), stage);
}

// ---- TexGen ----

void GLRDev::TexGenOff() {
  // Coordinate generation is state of the active unit. This call and the other TexGen methods act
  // on the stage last selected, for instance by SetTexture, and the flush puts that selection back
  // after making deferred bindings.
  FlushQuads();
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_Q);
}

void GLRDev::TexGenSphereMap() {
  FlushQuads();
  SetGenMode(GL_SPHERE_MAP);
}

// Uses the same reflection mapping as TexGenReflection, with the same need for OpenGL 1.3.
void GLRDev::TexGenCameraPosition() {
  TexGenReflection();
}

void GLRDev::TexGenReflection() {
  FlushQuads();
  // GL_REFLECTION_MAP came with cube maps in OpenGL 1.3. On an older context the call draws the
  // waiting quads and leaves the generation mode as it was.
  if (caps.Has(kGLCap13)) SetGenMode(GL_REFLECTION_MAP);
}

void GLRDev::TexGenCameraNormal() {
  FlushQuads();
  // The rows of the view matrix serve as the four eye planes.
  SetEyeLinear(view);
}

void GLRDev::TexGenEyePlanes(const KRMATRIX& planes) {
  FlushQuads();
  SetEyeLinear(planes);
}

// ---- Stages ----

bool GLRDev::ValidStage(int32_t stage) const {
  // kMaxTextureStages bounds the per-stage arrays and masks, and caps.textureUnits bounds what the
  // context can do. Without OpenGL 1.3 the unit count is 1, so stage 0 alone is valid.
  return stage >= 0 && stage < kMaxTextureStages && stage < caps.textureUnits;
}

// Keeps activeUnit and OpenGL's own selection in step. An invalid stage changes neither. Without
// multitexture stage 0 is the single valid one, so skipping glActiveTexture loses nothing.
void GLRDev::ActiveUnit(int32_t stage) {
  if (!ValidStage(stage)) return;
  if (caps.Has(kGLCap13)) glActiveTexture(GL_TEXTURE0 + stage);
  activeUnit = stage;
}

// Creating, loading and updating textures binds them on the active unit without telling the stage
// cache. This binds again what stageTexture says belongs there. Callers run FlushQuads beforehand,
// so no deferred binding is pending that the cache does not yet show.
void GLRDev::RestoreActiveBinding() {
  const GLTexture* t = Texture(stageTexture[activeUnit]);
  if (t && t->name)
    glBindTexture(t->target, t->name);
  else
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- Texture table ----

GLTexture* GLRDev::Texture(int32_t texture) {
  // Callers may pass any number: 0, negative, past the end or deleted gives null. Entry 0 is
  // marked used in Start, so it has to be excluded by its index.
  if (texture <= 0 || texture >= textures.count || !textures[texture]->used) return nullptr;
  return textures[texture];
}

const GLTexture* GLRDev::GetTextureRecord(int32_t texture) const {
  return const_cast<GLRDev*>(this)->Texture(texture);
}

int32_t GLRDev::GetTextureCount() const {
  int32_t n = 0;
  for (int32_t i = 1; i < textures.count; ++i)
    if (textures[i]->used) ++n;
  return n;
}

int32_t GLRDev::GetStageTexture(int32_t stage) const {
  if (stage < 0 || stage >= kMaxTextureStages) return 0;
  // A binding that still waits for the next draw counts as made, so the caller reads back what it
  // last asked for.
  return (deferredStages & (1u << stage)) ? deferredTexture[stage] : stageTexture[stage];
}

int32_t GLRDev::TakeTextureIndex() {
  int32_t index;
  if (freeTextures.count > 0) {
    // The index freed last is handed out first. A caller that keeps the index of a deleted texture
    // may therefore find another texture behind it later.
    index = freeTextures[freeTextures.count - 1];
    freeTextures.RemoveAt(freeTextures.count - 1);
  } else {
    index = textures.Add(new GLTexture());
  }
  textures[index]->Reset();
  textures[index]->used = true;
  return index;
}

void GLRDev::FreeTextureIndex(int32_t texture) {
  textures[texture]->Reset();
  freeTextures.Add(texture);
}

int32_t GLRDev::CreateTexture(const TextureDesc& desc) {
  if (!initialised) return 0;
  // Creation binds the new texture on the active unit, so waiting quads must be drawn while their
  // own texture is still bound. LoadTexture, UpdateTexture and CreateRenderTexture flush for this
  // reason as well.
  FlushQuads();
  const int32_t index = TakeTextureIndex();
  GLTexture* t = textures[index];
  t->Generate();
  const bool ok = t->CreateFromDesc(desc, caps);
  RestoreActiveBinding();
  if (!ok) {
    t->Release();
    FreeTextureIndex(index);
    return 0;
  }
  // Added on success only; DeleteTexture subtracts the same t->size, which keeps the total
  // balanced.
  textureBytes += t->size;
  return index;
}

int32_t GLRDev::LoadTexture(const char* name, int32_t size, uint32_t flags, const void* data) {
  if (!initialised) return 0;
  FlushQuads();
  const int32_t index = TakeTextureIndex();
  GLTexture* t = textures[index];
  t->Generate();
  const bool ok = t->LoadFromMemory(name, data, size, flags, caps);
  RestoreActiveBinding();
  if (!ok) {
    // A failed load gives back both the OpenGL name and the table index, so the caller's 0 leaves
    // nothing to clean up.
    t->Release();
    FreeTextureIndex(index);
    return 0;
  }
  textureBytes += t->size;
  return index;
}

void GLRDev::DeleteTexture(int32_t texture) {
  GLTexture* t = Texture(texture);
  if (!t) return; // 0, unknown, or already deleted
  // Waiting quads may still sample this texture. The flush also carries out deferred bindings, so
  // the loop over the stages below sees every use of it.
  FlushQuads();
  bool wasBound = false;
  if (GLRenderTexture* target = t->renderTarget) {
    for (GLRenderTexture*& bound : boundTargets)
      if (bound == target) {
        bound = nullptr;
        wasBound = true;
      }
    // The target is owned through its texture, so it leaves the list and is deleted here.
    // Otherwise renderTextures.DeleteAll in Shutdown would delete it a second time.
    renderTextures.Remove(target);
    delete target;
  }
  // OpenGL drops a deleted texture from its units, and the index may soon name a new texture. A
  // remembered index would then make BindStageTexture take the new one for already bound.
  for (int32_t stage = 0; stage < kMaxTextureStages; ++stage)
    if (stageTexture[stage] == texture) stageTexture[stage] = 0;
  textureBytes -= t->size;
  t->Release();
  FreeTextureIndex(texture);
  // With its target gone, the framebuffer is set up again around a target that is still bound, or
  // drawing returns to the window's buffer.
  if (wasBound && useFramebuffers) ApplyTargets(nullptr);
}

void GLRDev::SetTexture(int32_t texture, int32_t stage) {
  if (!ValidStage(stage)) return;
  // The unit changes at once even when the binding is put off, because calls such as
  // TexGenSphereMap act on the stage selected last.
  ActiveUnit(stage);
  if (batch.Empty()) {
    BindStageTexture(texture, stage);
    return;
  }
  // Quads are waiting: the binding waits for the next draw, which keeps the batch going when the
  // stage ends up with the batch's own texture (a label's glyphs after its box, say).
  deferredTexture[stage] = texture;
  deferredStages |= 1u << stage;
}

void GLRDev::BindStageTexture(int32_t texture, int32_t stage) {
  ActiveUnit(stage);
  const GLTexture* t = Texture(texture);
  // `extra` holds the target other than 2D that is switched on at this stage. Fixed-function
  // texturing prefers a cube map or volume over a 2D texture, so after a cube map that target must
  // be switched off before a 2D texture can show.
  uint32_t& extra = stageExtraTarget[stage];
  // Index 0, an unknown index and a record without an OpenGL name all mean no texture: the 2D
  // binding is cleared, and so is the extra target if there is one.
  if (!t || !t->name) {
    glBindTexture(GL_TEXTURE_2D, 0);
    if (extra) {
      glBindTexture(extra, 0);
      glDisable(extra);
      extra = 0;
    }
    stageTexture[stage] = 0;
    return;
  }
  // Bound and switched on already (every bind goes through this device).
  if (stageTexture[stage] == texture && (stageSynced & (1u << stage))) return;
  if (extra && extra != t->target) {
    glDisable(extra);
    extra = 0;
  }
  // A stage with a texture samples it: its target is switched on at the unit (2D texturing is
  // on only at unit 0 from the start).
  glEnable(t->target);
  if (t->target != GL_TEXTURE_2D) extra = t->target;
  glBindTexture(t->target, t->name);
  stageTexture[stage] = texture;
  stageSynced |= 1u << stage;
  ++stats.textureBinds;
}

// Returns 0 when the pixels were handed to OpenGL, or when texture 0 was named and nothing is to
// be done; refusals return -1. The size of the level is asked from OpenGL, so the caller's pixels
// must cover the whole level unless a rectangle is given.
int32_t GLRDev::UpdateTexture(const defTextureUpdate& update) {
  if (update.texture == 0) return 0;
  GLTexture* t = Texture(update.texture);
  if (!t || !t->name || !update.pixels) return -1;
  FlushQuads();
  // The pixels are re-specified in the texture's own format and type, so exactly as many bytes
  // per pixel are read as the texture was made with; other pixel sizes are refused.
  if (t->format == 0 || update.bytesPerPixel != t->bytesPerPixel) {
    LogMessage(kLogError, "UpdateTexture(%d): %d bytes per pixel for a texture of %d",
               update.texture, update.bytesPerPixel, t->bytesPerPixel);
    return -1;
  }
  GLenum levelTarget = t->target;
  if (t->target == GL_TEXTURE_CUBE_MAP) {
    if (update.faceOrDepth < 0 || update.faceOrDepth > 5) return -1;
    // The six face targets have consecutive values, so face 2 is GL_TEXTURE_CUBE_MAP_POSITIVE_X +
    // 2, which is positive Y.
    levelTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + update.faceOrDepth;
  }
  if (update.level < 0 || update.level > 31) return -1;
  glBindTexture(t->target, t->name);
  GLint w = 0, h = 0, d = 0;
  glGetTexLevelParameteriv(levelTarget, update.level, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(levelTarget, update.level, GL_TEXTURE_HEIGHT, &h);
  if (t->target == GL_TEXTURE_3D)
    glGetTexLevelParameteriv(levelTarget, update.level, GL_TEXTURE_DEPTH, &d);
  int32_t result = 0;
  // A positive width or height selects the rectangle path; otherwise the whole level is replaced.
  // The rectangle's limits subtract the origin from the level's size, because x + width could
  // overflow: in a level 256 wide, x = 200 allows a width of up to 56.
  const bool part = update.width > 0 || update.height > 0;
  if (w < 1 || h < 1 || (t->target == GL_TEXTURE_3D && d < 1)) {
    LogMessage(kLogError, "UpdateTexture(%d): level %d has no storage", update.texture,
               update.level);
    result = -1;
  } else if (part) {
    // One rectangle of a two-dimensional level, read from rows rowLength pixels apart.
    if (t->target != GL_TEXTURE_2D || update.x < 0 || update.y < 0 || update.width < 1 ||
        update.height < 1 || update.width > w - update.x || update.height > h - update.y ||
        update.rowLength < 0 || (update.rowLength > 0 && update.rowLength < update.width)) {
      LogMessage(kLogError, "UpdateTexture(%d): rectangle %d,%d %dx%d outside the level",
                 update.texture, update.x, update.y, update.width, update.height);
      result = -1;
    } else {
      // A row length of 0 means that rows follow each other at the rectangle's own width.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, update.rowLength);
      glTexSubImage2D(levelTarget, update.level, update.x, update.y, update.width, update.height,
                      t->format, t->type, update.pixels);
      // The row length applies to every later upload too, and the others here expect tightly
      // packed rows.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
  } else if (t->target == GL_TEXTURE_1D) {
    glTexImage1D(levelTarget, update.level, (GLint)t->internalFormat, w, 0, t->format, t->type,
                 update.pixels);
  } else if (t->target == GL_TEXTURE_3D) {
    // The level's own depth: never more slices than the texture has.
    glTexImage3D(levelTarget, update.level, (GLint)t->internalFormat, w, h, d, 0, t->format,
                 t->type, update.pixels);
  } else {
    glTexImage2D(levelTarget, update.level, (GLint)t->internalFormat, w, h, 0, t->format, t->type,
                 update.pixels);
  }
  // The update bound its texture on the active unit, so the stage's own binding is put back on the
  // refused paths after that bind as well.
  RestoreActiveBinding();
  return result;
}

int32_t GLRDev::CreateRenderTexture(int32_t w, int32_t h, uint32_t flags, int32_t depthOrFormat,
                                    int32_t) {
  if (!initialised) return 0;
  FlushQuads();
  const int32_t index = TakeTextureIndex();
  GLTexture* t = textures[index];
  t->Generate();
  // Chosen once per device through useFramebuffers, so all targets of one device are of the same
  // class. ApplyTargets relies on that for its cast.
  GLRenderTexture* target = useFramebuffers ? (GLRenderTexture*)new GLFramebufferObject()
                                            : (GLRenderTexture*)new GLRenderCopyTexture();
  const bool ok = target->Create(t->name, w, h, flags, depthOrFormat, caps);
  RestoreActiveBinding();
  if (!ok) {
    delete target;
    t->Release();
    FreeTextureIndex(index);
    return 0;
  }
  // The record is filled in by hand because the target allocated the storage. UpdateTexture checks
  // and uses format, type and bytesPerPixel: 4 with alpha, 3 without.
  const bool alpha = (flags & kTexAlpha) != 0;
  t->target = target->target;
  t->internalFormat = useFramebuffers ? (alpha ? GL_RGBA8 : GL_RGB8) : (alpha ? GL_RGBA : GL_RGB);
  t->format = alpha ? GL_RGBA : GL_RGB;
  t->type = GL_UNSIGNED_BYTE;
  t->bytesPerPixel = alpha ? 4 : 3;
  t->width = target->width;
  t->height = target->height;
  t->depth = target->depth;
  t->size = target->size;
  t->renderTarget = target;
  renderTextures.Add(target);
  // Counted after success, as in CreateTexture, with the size the target reports for itself.
  textureBytes += t->size;
  return index;
}

// ---- Targets ----

void GLRDev::KeepWindowSize(GLRenderTexture* target) {
  // A copy reads the back buffer, so it must know how much of it there is.
  if (auto* copy = dynamic_cast<GLRenderCopyTexture*>(target)) {
    copy->windowWidth = width;
    copy->windowHeight = height;
  }
}

int32_t GLRDev::RenderSlots() const {
  // With framebuffer objects a slot needs both a colour attachment and a draw buffer, so the
  // smaller limit counts: 8 attachments and 4 draw buffers allow no more than 4 slots. At least
  // one is offered.
  if (!useFramebuffers) return kMaxRenderSlots;
  int32_t n = std::min(kMaxRenderSlots, caps.maxColorAttachments);
  return std::max(1, std::min(n, caps.maxDrawBuffers));
}

void GLRDev::ReleaseAllTargets() {
  for (GLRenderTexture*& bound : boundTargets) {
    if (!bound) continue;
    // The window size is handed over before Unbind, so a copy target has current measures when it
    // is released.
    KeepWindowSize(bound);
    bound->Unbind();
    bound = nullptr;
  }
}

// Sets up the framebuffer for the targets now in the slots; called when framebuffer objects are in
// use. `current` is a target that SetRenderTarget has just bound. With null the first occupied
// slot supplies the framebuffer, and with no slot occupied drawing goes back to the window's
// buffer.
void GLRDev::ApplyTargets(GLRenderTexture* current) {
  GLRenderTexture* drawn = current;
  for (int32_t s = 0; !drawn && s < kMaxRenderSlots; ++s) drawn = boundTargets[s];
  auto* fbo = static_cast<GLFramebufferObject*>(drawn);
  if (!fbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(windowDrawBuffer);
    glReadBuffer(windowDrawBuffer);
    return;
  }
  // A target found in the slots was bound earlier, so its framebuffer must be made current again,
  // with the layer and slot it had.
  if (fbo != current) fbo->Bind(fbo->layer, fbo->slot);
  // One framebuffer holds every bound target, each at its slot's attachment; the draw buffers
  // are the attachments of the slots that hold a target, in slot order.
  GLenum buffers[kMaxRenderSlots];
  // At least one buffer is counted, since `fbo` itself sits in a slot. Targets in slots 0 and 2
  // give attachments 0 and 2, so a program's second output lands in slot 2.
  int32_t count = 0;
  const int32_t slots = RenderSlots();
  for (int32_t s = 0; s < slots; ++s) {
    GLRenderTexture* bound = boundTargets[s];
    if (bound != fbo) fbo->AttachColor(bound, s);
    if (bound) buffers[count++] = GL_COLOR_ATTACHMENT0 + s;
  }
  if (count > 1 && caps.drawBuffers)
    glDrawBuffers(count, buffers);
  else
    glDrawBuffer(buffers[0]);
  // Reads come from the attachment of the target whose framebuffer is used.
  glReadBuffer(GL_COLOR_ATTACHMENT0 + fbo->slot);
  uint32_t status = 0;
  if (!GLFramebufferObject::BoundIsComplete(&status))
    LogMessage(kLogError, "SetRenderTarget: framebuffer incomplete (0x%04X)", status);
}

void GLRDev::SetRenderTarget(int32_t texture, int32_t surface, int32_t slot) {
  if (!initialised) return;
  // Quads that wait belong to the old target and have to land there before it is exchanged.
  FlushQuads();
  if (texture == 0) {
    ReleaseAllTargets();
    if (useFramebuffers) ApplyTargets(nullptr);
    // Back at the window, the viewport covers all of it again; one set earlier is not restored.
    glViewport(0, 0, width, height);
    RestoreActiveBinding();
    return;
  }
  if (slot < 0 || slot >= RenderSlots()) {
    LogMessage(kLogError, "SetRenderTarget: slot %d is not available", slot);
    return;
  }
  GLTexture* t = Texture(texture);
  GLRenderTexture* next = t ? t->renderTarget : nullptr;
  // The slot's old target is released even when the same texture is being bound again, so each
  // binding starts with a fresh Bind.
  if (GLRenderTexture* previous = boundTargets[slot]) {
    KeepWindowSize(previous);
    previous->Unbind();
    boundTargets[slot] = nullptr;
  }
  if (next && next->slot >= 0) { // bound at another slot: it moves here
    boundTargets[next->slot] = nullptr;
    next->slot = -1;
  }
  // An index without a render target passes the slot check but has nothing to bind, so the slot
  // stays empty after its old target was released.
  if (next) {
    next->Bind(surface, slot);
    boundTargets[slot] = next;
  }
  if (useFramebuffers) ApplyTargets(next);
  RestoreActiveBinding();
}

// ---- Stage state ----

void GLRDev::SetTextureFilter(int32_t, int32_t stage) {
  ActiveUnit(stage); // filters are fixed per texture on this device
}

void GLRDev::SetTextureAddress(int32_t mode, int32_t stage) {
  if (!ValidStage(stage)) return;
  // Besides drawing what waits, the flush makes deferred bindings, so the parameters below reach
  // the texture the caller asked for last. They are stored in that texture and go with it to other
  // stages.
  FlushQuads();
  ActiveUnit(stage);
  // Mirrored repeat needs OpenGL 1.4 and clamping to the border 1.3; on older contexts both become
  // plain repeat, which avoids an invalid-value error.
  GLenum wrap = gltr::AddressMode(mode);
  if ((wrap == GL_MIRRORED_REPEAT && !caps.Has(kGLCap14)) ||
      (wrap == GL_CLAMP_TO_BORDER && !caps.Has(kGLCap13)))
    wrap = GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)wrap);
}

void GLRDev::SetTextureBorderColor(uint32_t color, int32_t stage) {
  if (!ValidStage(stage)) return;
  FlushQuads();
  ActiveUnit(stage);
  float c[4];
  ColorFloats(color, c);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
}

// Sets either the colour or the alpha half of a stage's combiner; the two public setters differ
// just in the flag. Both halves share GL_COMBINE mode, so setting one also makes the other's
// stored settings take effect. Needs OpenGL 1.3 and does nothing without it.
void GLRDev::SetCombiner(bool alpha, int32_t stage, int32_t op, int32_t arg1, int32_t arg2) {
  if (!ValidStage(stage) || !caps.Has(kGLCap13)) return;
  FlushQuads();
  ActiveUnit(stage);
  const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
  const GLenum source0 = alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB;
  const GLenum source1 = alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB;
  const GLenum operand0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB;
  const GLenum operand1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  // GL_REPLACE reads source 0 alone, so source 1 and its operand may keep old values.
  auto replace = [&](GLenum source, GLenum operand) {
    glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, source0, (GLint)source);
    glTexEnvi(GL_TEXTURE_ENV, operand0, (GLint)operand);
  };
  switch (op) {
  case kTopDisable:
    // A disabled half passes on the previous stage's result unchanged, and the other half keeps
    // working.
    replace(GL_PREVIOUS, alpha ? GL_SRC_ALPHA : GL_SRC_COLOR);
    return;
  case kTopSelectArg1:
    // Selecting one argument is a plain replace by it; arg2 is not looked at.
    replace(gltr::TextureArg(arg1), gltr::TextureOperand(arg1, alpha));
    return;
  case kTopSelectArg2:
    replace(gltr::TextureArg(arg2), gltr::TextureOperand(arg2, alpha));
    return;
  default:
    break;
  }
  GLenum mode = gltr::TextureOp(op);
  // The alpha combiner has no dot product; the colour combiner's DOT3_RGBA writes alpha itself.
  if (alpha && mode == GL_DOT3_RGBA) {
    replace(GL_PREVIOUS, GL_SRC_ALPHA);
    return;
  }
  glTexEnvi(GL_TEXTURE_ENV, combine, (GLint)mode);
  glTexEnvi(GL_TEXTURE_ENV, source0, (GLint)gltr::TextureArg(arg1));
  glTexEnvi(GL_TEXTURE_ENV, operand0, (GLint)gltr::TextureOperand(arg1, alpha));
  glTexEnvi(GL_TEXTURE_ENV, source1, (GLint)gltr::TextureArg(arg2));
  glTexEnvi(GL_TEXTURE_ENV, operand1, (GLint)gltr::TextureOperand(arg2, alpha));
}

void GLRDev::SetTextureAlphaOp(int32_t stage, int32_t op, int32_t arg1, int32_t arg2) {
  SetCombiner(true, stage, op, arg1, arg2);
}

void GLRDev::SetTextureColorOp(int32_t stage, int32_t op, int32_t arg1, int32_t arg2) {
  SetCombiner(false, stage, op, arg1, arg2);
}

void GLRDev::DisableTextureStage(int32_t stage) {
  if (!ValidStage(stage)) return;
  FlushQuads();
  ActiveUnit(stage);
  // GL_MODULATE is OpenGL's initial mode and takes the stage out of combiner mode for colour and
  // alpha alike.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  // Naming a target the context does not know raises an OpenGL error, which a later glGetError,
  // such as the one in ReadPixels, would report as its own.
  if (caps.Has(kGLCap12)) glDisable(GL_TEXTURE_3D);
  if (caps.Has(kGLCap13)) glDisable(GL_TEXTURE_CUBE_MAP);
  stageExtraTarget[stage] = 0;
  stageSynced &= ~(1u << stage); // the next SetTexture switches texturing on again
}

void GLRDev::SetTextureFactor(uint32_t color) {
  // One constant colour for every stage, as the stages' CONSTANT argument expects.
  FlushQuads();
  float c[4];
  ColorFloats(color, c);
  const int32_t keep = activeUnit;
  // The loop ends at the first invalid stage, so it covers the stages from 0 up to the smaller of
  // the two limits in ValidStage.
  for (int32_t stage = 0; ValidStage(stage); ++stage) {
    ActiveUnit(stage);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
  }
  // The loop moved the active unit; later calls that act on the active stage expect the one
  // selected before.
  ActiveUnit(keep);
}

void GLRDev::SetTexCoordIndex(int32_t stage, int32_t coordSet) {
  if (!ValidStage(stage) || !ValidStage(coordSet)) return;
  FlushQuads();
  ActiveUnit(stage);
  // Selects the client unit, so the coordinate array the caller sets next feeds coordSet.
  if (caps.Has(kGLCap13)) glClientActiveTexture(GL_TEXTURE0 + coordSet);
  quadArraysSet = false; // the caller is about to set arrays of its own
}

// ---- Shaders ----

GLShader* GLRDev::Shader(int32_t shader) {
  // An entry needs a linked program besides its used mark, which also rules out the reserved entry
  // 0.
  if (shader <= 0 || shader >= shaders.count || !shaders[shader]->used || !shaders[shader]->program)
    return nullptr;
  return shaders[shader];
}

const GLShader* GLRDev::GetShaderRecord(int32_t shader) const {
  return const_cast<GLRDev*>(this)->Shader(shader);
}

// Returns 0 without GLSL support, without a readable file or when the build fails. The table takes
// the shader only after a successful build, so a failure uses up no index.
int32_t GLRDev::CreateShader(const char* programFile) {
  if (!initialised || !caps.Has(kGLCap20) || !programFile) return 0;
  std::unique_ptr<krFile> file = krOpenFile(programFile, nullptr);
  if (!file) return 0;
  auto* shader = new GLShader();
  const bool ok = shader->Build(file->start, file->size, programFile);
  file.reset();
  if (!ok) {
    delete shader;
    return 0;
  }
  shader->used = true;
  int32_t index;
  if (freeShaders.count > 0) {
    index = freeShaders[freeShaders.count - 1];
    freeShaders.RemoveAt(freeShaders.count - 1);
    // DeleteShader leaves the released record in its slot, so it is deleted when the slot is taken
    // again.
    delete shaders[index];
    shaders[index] = shader;
  } else {
    index = shaders.Add(shader);
  }
  return index;
}

void GLRDev::DeleteShader(int32_t shader) {
  GLShader* s = Shader(shader);
  if (!s) return;
  FlushQuads();
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  // OpenGL only marks a program for deletion while it is current, so it is taken out of use first.
  if ((GLuint)current == s->program) glUseProgram(0);
  s->Release();
  s->used = false;
  freeShaders.Add(shader);
}

// Makes the program current; 0 or an unknown index returns to fixed-function drawing. It also sets
// the first texture unit that SetShaderTexture may hand out, so it has to run before a pass's
// sampler textures are set.
void GLRDev::UseShader(int32_t shader, int32_t firstUnit) {
  if (!caps.Has(kGLCap20)) return;
  FlushQuads();
  GLShader* s = Shader(shader);
  glUseProgram(s ? s->program : 0);
  if (s) s->firstFreeUnit = firstUnit;
}

void GLRDev::SetShaderParam(int32_t shader, const defShaderParam& value) {
  GLShader* s = Shader(shader);
  if (!s || !value.name || !value.data || value.bytes <= 0) return;
  // Waiting quads may be drawn with this very program and must see its old values.
  FlushQuads();
  ProgramScope scope(s->program);
  const GLint at = glGetUniformLocation(s->program, value.name);
  // -1 means the program has no active uniform of that name. A compiler may drop one that does not
  // affect the result, so this is ignored quietly.
  if (at < 0) return;
  switch (value.type) {
  case kParamInt:
    // `bytes` covers the whole array and is turned into a count of elements: 4 bytes for a number,
    // 16 for a vector, 64 for a matrix. 128 bytes of matrices set 2 of them, and less than one
    // whole element sets nothing.
    glUniform1iv(at, value.bytes / 4, (const GLint*)value.data);
    break;
  case kParamFloat:
    glUniform1fv(at, value.bytes / 4, (const GLfloat*)value.data);
    break;
  case kParamVector:
    if (value.bytes >= 16) glUniform4fv(at, value.bytes / 16, (const GLfloat*)value.data);
    break;
  case kParamMatrix:
    if (value.bytes >= 64)
      glUniformMatrix4fv(at, value.bytes / 64, GL_FALSE, (const GLfloat*)value.data);
    break;
  default:
    break;
  }
}

// Fills a uniform from the device's own state, chosen by id. The value is copied at this call, so
// it has to be sent again after the matrix, light or material behind it changes. An id with no
// matching state leaves the uniform alone.
void GLRDev::SetShaderAutoParam(int32_t shader, const defShaderAutoParam& param) {
  GLShader* s = Shader(shader);
  if (!s || !param.name) return;
  FlushQuads();
  ProgramScope scope(s->program);
  const GLint at = glGetUniformLocation(s->program, param.name);
  if (at < 0) return;
  const int32_t id = param.id;
  KRMATRIX m;
  // Matrix ids are settled first; what follows handles the ids that name no matrix.
  if (GetSemanticMatrix(id, &m)) {
    glUniformMatrix4fv(at, 1, GL_FALSE, m.m);
    return;
  }
  const krVLight& light0 = GetLight(0);
  switch (id) {
  case kSemMaterialAmbient:
    glUniform4fv(at, 1, material.ambient);
    break;
  case kSemMaterialDiffuse:
    glUniform4fv(at, 1, material.diffuse);
    break;
  case kSemMaterialSpecular:
    glUniform4fv(at, 1, material.specular);
    break;
  case kSemMaterialEmission:
    glUniform4fv(at, 1, material.emission);
    break;
  case kSemShininess:
    glUniform1f(at, material.shininess);
    break;
  case kSemLightPos:
    glUniform4fv(at, 1, light0.position);
    break;
  case kSemLightDirection: {
    // The fourth component is 0 because this is a direction, which translation must not move.
    const float d[4] = {light0.direction[0], light0.direction[1], light0.direction[2], 0};
    glUniform4fv(at, 1, d);
    break;
  }
  case kSemLightDiffuse:
    glUniform4fv(at, 1, light0.diffuse);
    break;
  case kSemLightAmbient:
    glUniform4fv(at, 1, light0.ambient);
    break;
  case kSemEyePos: {
    KRMATRIX inverse;
    GetViewInverse(&inverse);
    // The last row of the inverted view matrix holds its translation, which is the eye's position
    // in world space.
    glUniform4fv(at, 1, Row(inverse, 3));
    break;
  }
  case kSemTime:
    glUniform1f(at, time);
    break;
  case kSemScreenWidth:
    glUniform1i(at, width);
    break;
  case kSemScreenHeight:
    glUniform1i(at, height);
    break;
  default:
    // A sampler takes a unit number: kSemTexture0 + 3 sets it to unit 3. Ten ids from kSemTexture0
    // on are accepted.
    if (id >= kSemTexture0 && id < kSemTexture0 + 10) glUniform1i(at, id - kSemTexture0);
    break;
  }
}

// Binds a texture to the next free unit and points the sampler at that unit. The units run up from
// the one given to UseShader and may go past the fixed-function stages, as far as the context's
// limit for programs.
void GLRDev::SetShaderTexture(int32_t shader, const char* sampler, int32_t texture) {
  GLShader* s = Shader(shader);
  if (!s || !sampler) return;
  FlushQuads();
  if (s->firstFreeUnit >= caps.shaderTextureUnits) {
    LogMessage(kLogError, "SetShaderTexture: no texture unit left for %s", sampler);
    return;
  }
  // Each call takes another unit, even for a sampler set before; the next UseShader starts the
  // count again.
  const int32_t unit = s->firstFreeUnit++;
  glActiveTexture(GL_TEXTURE0 + unit);
  const GLTexture* t = Texture(texture);
  glBindTexture(t && t->name ? t->target : GL_TEXTURE_2D, t ? t->name : 0);
  if (unit < kMaxTextureStages) {
    // Where the unit is also a stage, the cache must know what is bound now. The synced bit is
    // cleared because the texture target was not switched on here, so the next BindStageTexture
    // does its full work.
    stageTexture[unit] = t && t->name ? texture : 0;
    stageSynced &= ~(1u << unit);
  }
  // activeUnit did not change during the detour, so OpenGL is brought back in line with it.
  glActiveTexture(GL_TEXTURE0 + activeUnit);
  ProgramScope scope(s->program);
  const GLint at = glGetUniformLocation(s->program, sampler);
  if (at >= 0) glUniform1i(at, unit);
}

void GLRDev::EnableShaders(bool enable) {
  // Affects the shaded draw methods, which fall back to plain drawing while the flag is set. A
  // program chosen with UseShader stays current.
  if (enable)
    stateFlags &= ~kGLStateShadersOff;
  else
    stateFlags |= kGLStateShadersOff;
}

// ---- Drawing ----

krMeshBase* GLRDev::CreateMesh(bool hardware) {
  // Without vertex buffers, or when the caller does not want them, the mesh lives in memory;
  // DrawMesh accepts both kinds.
  if (!hardware || !initialised || !caps.Has(kGLCap15)) return new krMeshBase();
  auto* mesh = new GLMesh(this);
  // The list lets Shutdown reach the meshes and make them give up their buffers. It does not own
  // them: Shutdown clears it without deleting any.
  meshes.Add(mesh);
  return mesh;
}

void GLRDev::ForgetMesh(GLMesh* mesh) {
  meshes.Remove(mesh);
}

krHWShader* GLRDev::CreateHWShader() {
  return nullptr; // program records are made by CreateShader
}

// No flush is needed, since each waiting vertex carries its own colour. The copy in currentColor
// is kept because draws with a colour array leave OpenGL's current colour undefined, and it is
// sent again from there.
void GLRDev::SetColor(uint32_t color) {
  krRDevBase::SetColor(color);
  currentColor = color;
  glColor4ubv((const GLubyte*)&currentColor);
}

void GLRDev::SetBatching(bool on) {
  // Quads gathered so far are drawn before the mode changes, so none stay behind in the batch.
  FlushQuads();
  batching = on;
}

// Does two things in a fixed order: it draws the waiting quads with the textures bound so far,
// then makes the bindings put off meanwhile. Reversed, the quads would sample textures asked for
// after them. State setters call it before touching OpenGL. With no quads and no deferred bindings
// it does nothing.
void GLRDev::FlushQuads() {
  if (!batch.Empty()) {
    const int32_t drawn = batch.VertexCount();
    batch.Draw(caps.Has(kGLCap13), std::min(caps.textureUnits, kQuadStages));
    ++stats.drawCalls;
    quadArraysSet = false; // the arrays point at the batch's vertices now
    // A software rasteriser starts on what it has while the frame goes on (kr_glbatch.h).
    if (caps.softwareRenderer && drawn >= GLQuadBatch::kHandOverVertices) {
      glFlush();
      ++stats.handOvers;
    }
  }
  if (!deferredStages) return;
  // BindStageTexture selects each stage it binds, so the caller's active unit is noted here and
  // selected again at the end.
  const int32_t keep = activeUnit;
  for (int32_t stage = 0; stage < kMaxTextureStages; ++stage)
    if (deferredStages & (1u << stage)) BindStageTexture(deferredTexture[stage], stage);
  deferredStages = 0;
  ActiveUnit(keep);
}

uint32_t GLRDev::QuadCoordStages() const {
  uint32_t stages = 0;
  // Builds one bit per stage with a texture: textures at stages 0 and 2 give 1 + 4 = 5. It reads
  // the bindings actually made, so deferred ones must be carried out first.
  for (int32_t stage = 0; stage < kQuadStages; ++stage)
    if (ValidStage(stage) && stageTexture[stage]) stages |= 1u << stage;
  return stages;
}

// Expects the caller to have filled the shared quad. With batching on, the first `count` vertices
// are appended to the batch and `indices` is not used; without it the quad is drawn right away
// through the indices.
void GLRDev::DrawSharedQuad(const uint16_t* indices, int32_t count) {
  if (!batching) {
    FlushQuads();
    DrawQuadIndices(indices, count);
    return;
  }
  if (!batch.Empty() && deferredStages) {
    // The batch goes on only when every texture asked for since it began is the one it draws
    // with (and that texture is switched on).
    bool same = true;
    // Suppose the batch draws with texture 7 at stage 0. Asking for 9 and then 7 again before the
    // next quad leaves 7 in deferredTexture, so the batch goes on and 9 is not bound at all. If 9
    // is still wanted at the draw, the batch ends.
    for (int32_t stage = 0; stage < kMaxTextureStages && same; ++stage) {
      if (!(deferredStages & (1u << stage))) continue;
      const GLTexture* t = Texture(deferredTexture[stage]);
      // An index without a usable texture counts as 0, the same value BindStageTexture would store
      // for it.
      const int32_t wanted = t && t->name ? deferredTexture[stage] : 0;
      same = wanted == stageTexture[stage] && (wanted == 0 || (stageSynced & (1u << stage)));
    }
    if (same)
      deferredStages = 0;
    else
      FlushQuads();
  }
  if (batch.Empty()) {
    FlushQuads(); // makes the deferred bindings
    // The mask is taken after the flush, when stageTexture shows the textures this batch will be
    // drawn with. It stays fixed until the batch is drawn.
    batch.Begin(QuadCoordStages());
  }
  batch.Add(krSharedQuad, count);
  // Drawing as soon as another whole quad would not fit means that every Add finds room below
  // kMaxVertices.
  if (batch.Full()) FlushQuads();
}

// Draws the shared quad at once, reading it through client arrays. The pointers are memory
// addresses, so no vertex buffer may be bound; EndMeshArrays sees to that after mesh draws.
// Waiting quads must have been flushed, or they would come out after this one.
void GLRDev::DrawQuadIndices(const uint16_t* indices, int32_t count) {
  // The shared quad never moves, so its arrays stay set between quad draws; only the stages'
  // coordinate arrays follow which stages have a texture.
  if (!quadArraysSet) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(QuadVertex), &krSharedQuad[0].x);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(QuadVertex), &krSharedQuad[0].color);
    glDisableClientState(GL_NORMAL_ARRAY);
    quadArraysSet = true;
    // No real mask has all bits set, so the comparison below fails and the coordinate arrays are
    // set up as well.
    quadCoordStages = ~0u;
  }
  const uint32_t stages = QuadCoordStages();
  if (stages != quadCoordStages) {
    // Counting down makes stage 0 the last client unit selected, and so the one left current. The
    // loops in the mesh and point code do the same.
    for (int32_t stage = kQuadStages - 1; stage >= 0; --stage) {
      if (!ValidStage(stage)) continue;
      if (caps.Has(kGLCap13)) glClientActiveTexture(GL_TEXTURE0 + stage);
      if (stages & (1u << stage)) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), krSharedQuad[0].uv[stage]);
      } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
    }
    quadCoordStages = stages;
  }
  glDrawElements(GL_TRIANGLE_FAN, count, GL_UNSIGNED_SHORT, indices);
  ++stats.drawCalls;
}

void GLRDev::DrawRect(float x0, float y0, float x1, float y1) {
  // Sets positions only; colours and texture coordinates are those the shared quad holds already.
  SetQuadRectPositions(x0, y0, x1, y1);
  DrawSharedQuad(kQuadIndices, 4);
}

void GLRDev::DrawQuad(const KRVEC3 corners[4], uint32_t color) {
  if (!corners) return;
  SetQuadPositions(corners, 4);
  SetQuadVertexColors(color, color, color, color);
  DrawSharedQuad(kQuadIndices, 4);
}

void GLRDev::DrawQuadColors(const KRVEC3 corners[4], const uint32_t colors[4]) {
  if (!corners || !colors) return;
  SetQuadPositions(corners, 4);
  SetQuadVertexColors(colors[0], colors[1], colors[2], colors[3]);
  DrawSharedQuad(kQuadIndices, 4);
}

void GLRDev::DrawTriangle(const KRVEC3 corners[3]) {
  if (!corners) return;
  // Fills the first three vertices, which are also the three the batch copies; their colours and
  // coordinates stay as they were.
  SetQuadPositions(corners, 3);
  DrawSharedQuad(kTriangleIndices, 3);
}

void GLRDev::BeginShaded(krShader* shader) {
  // The matrices captured when the node was queued become current again.
  const uint32_t mask = shader->captureMask;
  const KRMATRIX* block = shader->matrices.data;
  // A capture may hold fewer entries than the mask suggests, so each matrix is used only if the
  // block reaches far enough to contain it.
  const int32_t entries = shader->matrices.count;
  if ((mask & kCaptureProjection) && entries > kSemProjection) {
    SetProjectionState(block[kSemProjection]);
    LoadProjection();
  }
  if ((mask & kCaptureWorld) && entries > kSemWorld) SetWorldState(block[kSemWorld]);
  if ((mask & kCaptureView) && entries > kSemView) SetViewState(block[kSemView]);
  // World and view share OpenGL's one modelview matrix, so both states are set first and the
  // product is loaded once.
  if (mask & (kCaptureWorld | kCaptureView)) LoadModelView();
}

void GLRDev::EndShaded(krShader* shader) {
  // The captured matrices remain the device's state after the draw; the loads here send that state
  // again.
  const uint32_t mask = shader->captureMask;
  if (mask & kCaptureProjection) LoadProjection();
  if (mask & (kCaptureWorld | kCaptureView)) LoadModelView();
}

void GLRDev::DrawShadedRect(float x0, float y0, float x1, float y1, krShader* shader) {
  if (!shader || (stateFlags & kGLStateShadersOff)) {
    DrawRect(x0, y0, x1, y1);
    return;
  }
  // Such a shader draws nothing, so the call returns before it would break up a running batch.
  if (shader->flags & kShaderNoDraw) return;
  // The draw below bypasses the batch, so earlier quads must go out first to keep the drawing
  // order, and deferred textures must be bound.
  FlushQuads();
  SetQuadRectPositions(x0, y0, x1, y1);
  BeginShaded(shader);
  // The shader's passes are applied here once shaders carry them; until then one draw with the
  // current state.
  DrawQuadIndices(kQuadIndices, 4);
  EndShaded(shader);
}

// ---- Meshes ----

GLMesh* GLRDev::OwnMesh(krMeshBase* mesh) const {
  // Gives the mesh back when its buffers belong to this device. Memory meshes and those of another
  // device give null, and the callers then draw from the vertices and indices kept in memory.
  if (!mesh || !mesh->IsDeviceMesh()) return nullptr;
  auto* own = dynamic_cast<GLMesh*>(mesh);
  return own && own->GetDevice() == this ? own : nullptr;
}

// Describes a mesh's vertex layout to OpenGL. A negative offset means the mesh lacks that
// attribute and its array is switched off, so nothing left from an earlier draw is read. For a
// mesh in a vertex buffer `base` is null and an offset of 12 becomes the "pointer" 12.
void GLRDev::SetMeshArrays(const krMeshBase& mesh, const uint8_t* base) {
  // With a bound buffer the "pointers" are byte offsets into it.
  auto at = [base](int32_t offset) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + (uintptr_t)offset);
  };
  const GLsizei stride = mesh.stride;
  if (mesh.positionOffset >= 0) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, at(mesh.positionOffset));
  } else {
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  if (mesh.normalOffset >= 0) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, at(mesh.normalOffset));
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  if (mesh.diffuseOffset >= 0) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, at(mesh.diffuseOffset));
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
  }
  for (int32_t stage = kQuadStages - 1; stage >= 0; --stage) {
    if (!ValidStage(stage)) continue;
    if (caps.Has(kGLCap13)) glClientActiveTexture(GL_TEXTURE0 + stage);
    // texSize is in bytes: 8 means two floats, u and v. Sets smaller than one float, and stages
    // beyond the mesh's own sets, are switched off.
    if (stage < mesh.texCount && mesh.texSize[stage] >= 4) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(mesh.texSize[stage] / 4, GL_FLOAT, stride, at(mesh.texOffset[stage]));
    } else {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  // The next direct quad draw has to point the arrays at the shared quad again.
  quadArraysSet = false;
}

// `indicesAt` is a memory address, or an offset when an element buffer is bound. Indices are taken
// as 32-bit when indexSize is 4 and as 16-bit otherwise.
void GLRDev::DrawMeshIndices(const krMeshBase& mesh, const void* indicesAt) {
  if (mesh.indexCount <= 0) return;
  glDrawElements(gltr::Primitive(mesh.primitive), mesh.indexCount,
                 mesh.indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indicesAt);
  ++stats.drawCalls;
}

// First step of every mesh draw: begin, one or more draws, then EndMeshArrays. When it returns
// false nothing was set up, and the caller must neither draw nor end. An empty mesh, or one of
// this device without a vertex buffer, is refused.
bool GLRDev::BeginMeshArrays(krMeshBase* mesh) {
  if (!initialised || !mesh || mesh->vertexCount <= 0 || mesh->indexCount <= 0) return false;
  // Mesh draws replace the client arrays that the waiting quads use.
  FlushQuads();
  if (GLMesh* own = OwnMesh(mesh)) {
    if (!own->GetArrayBuffer()) return false;
    own->Bind();
  } else {
    SetMeshArrays(*mesh, mesh->vertices.data);
  }
  return true;
}

void GLRDev::DrawMeshOnce(krMeshBase* mesh) {
  if (GLMesh* own = OwnMesh(mesh))
    own->DrawElements();
  else
    DrawMeshIndices(*mesh, mesh->indices.data);
}

void GLRDev::EndMeshArrays() {
  // While a buffer is bound, OpenGL reads array pointers as offsets into it. Quads, points and
  // memory meshes pass real addresses, so both buffers are released here.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  for (int32_t stage = kQuadStages - 1; stage >= 0; --stage) {
    if (!ValidStage(stage)) continue;
    if (caps.Has(kGLCap13)) glClientActiveTexture(GL_TEXTURE0 + stage);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // Drawing with a colour array leaves the current colour undefined: send it again.
  glColor4ubv((const GLubyte*)&currentColor);
  quadArraysSet = false;
}

void GLRDev::DrawMesh(krMeshBase* mesh) {
  if (!BeginMeshArrays(mesh)) return;
  DrawMeshOnce(mesh);
  EndMeshArrays();
}

void GLRDev::DrawShadedMesh(krMesh* drawable, krShader* shader) {
  if (!drawable || !drawable->current) return;
  if (!shader || (stateFlags & kGLStateShadersOff)) {
    // The binding may be deferred here if quads wait; a mesh draw through this device flushes
    // first and so makes it.
    SetTexture(drawable->texture, 0);
    drawable->current->Draw();
    return;
  }
  if (shader->flags & kShaderNoDraw) return;
  krMeshBase* mesh = drawable->current;
  // Must come before BeginShaded. It draws the waiting quads under their own matrices, and because
  // nothing waits after it, the flushes inside BeginShaded cannot replace the mesh's arrays with
  // the batch's.
  if (!BeginMeshArrays(mesh)) return;
  BeginShaded(shader);
  // As DrawShadedRect: one draw with the current state until passes are applied here.
  DrawMeshOnce(mesh);
  EndShaded(shader);
  EndMeshArrays();
}

void GLRDev::DrawMeshObject(krMesh* drawable) {
  if (!drawable) return;
  // Chooses the shaded path by the drawable's own shader. The plain path is also taken while
  // shaders are switched off, and then the drawable's texture goes to stage 0.
  if (drawable->shader && !(stateFlags & kGLStateShadersOff)) {
    DrawShadedMesh(drawable, drawable->shader);
    return;
  }
  SetTexture(drawable->texture, 0);
  if (drawable->current) drawable->current->Draw();
}

void GLRDev::DrawNode(defRenderNode* node) {
  if (!node || !node->drawable) return;
  if (node->shader) {
    // A node with its own shader gets the matrices recorded with it; one without gets just its
    // world matrix below, under the view and projection current now.
    RestoreNodeMatrices(*node);
    DrawShadedMesh(node->drawable, node->shader);
    return;
  }
  SetWorld(node->world);
  // The drawable's own draw: a particle system draws its quads its own way.
  node->drawable->Draw();
}

// Draws `count` vertices straight from the caller's memory in the current colour, without normals
// or texture coordinates. `count` is the number of points, so GL_LINES needs two for each line.
void GLRDev::DrawPointList(uint32_t mode, const void* points, int32_t count, int32_t stride) {
  if (!points || count <= 0) return;
  // 12 bytes are three tightly packed floats: x, y, z.
  if (stride <= 0) stride = 12;
  // Has to precede the array calls below, because drawing the batch points the vertex array at its
  // own vertices.
  FlushQuads();
  quadArraysSet = false;
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  for (int32_t stage = kQuadStages - 1; stage >= 0; --stage) {
    if (!ValidStage(stage)) continue;
    if (caps.Has(kGLCap13)) glClientActiveTexture(GL_TEXTURE0 + stage);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, points);
  // Drawing with a colour array leaves the current colour undefined: send it again.
  glColor4ubv((const GLubyte*)&currentColor);
  glDrawArrays(mode, 0, count);
  ++stats.drawCalls;
}

void GLRDev::DrawPolyline(const void* points, int32_t count, int32_t stride, float lineWidth) {
  FlushQuads();
  // The width stays in force afterwards, so DrawLines and DrawLineStrip use it too.
  glLineWidth(lineWidth);
  DrawPointList(GL_LINE_STRIP, points, count, stride);
}

void GLRDev::DrawLines(const void* points, int32_t count, int32_t stride) {
  DrawPointList(GL_LINES, points, count, stride);
}

void GLRDev::DrawLineStrip(const void* points, int32_t count, int32_t stride) {
  DrawPointList(GL_LINE_STRIP, points, count, stride);
}

void GLRDev::DrawPoints(const void* points, int32_t count, int32_t stride, float size) {
  FlushQuads();
  // Set after the flush and kept for later point draws.
  glPointSize(size);
  DrawPointList(GL_POINTS, points, count, stride);
}

// ---- Render state ----

void GLRDev::SetFillMode(int32_t mode) {
  // As in the other setters of this section, quads drawn before the call were meant for the old
  // state, so they go out before it changes.
  FlushQuads();
  glPolygonMode(GL_FRONT_AND_BACK, gltr::FillMode(mode));
}

void GLRDev::EnableAlphaTest(bool enable) {
  FlushQuads();
  if (enable)
    glEnable(GL_ALPHA_TEST);
  else
    glDisable(GL_ALPHA_TEST);
}

void GLRDev::SetAlphaFunc(int32_t comparison, float reference) {
  FlushQuads();
  // Setting a comparison also turns the test on. A value that translates to 0 leaves the earlier
  // function and reference in place.
  glEnable(GL_ALPHA_TEST);
  if (GLenum f = gltr::Comparison(comparison)) glAlphaFunc(f, reference);
}

void GLRDev::EnableBlend(bool enable) {
  FlushQuads();
  if (enable)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
}

void GLRDev::SetBlendFunc(int32_t source, int32_t destination) {
  FlushQuads();
  // Choosing factors switches blending on, so a call to EnableBlend(false) has to come after this
  // one to last.
  glEnable(GL_BLEND);
  glBlendFunc(gltr::BlendFactor(source), gltr::BlendFactor(destination));
}

void GLRDev::SetCullMode(int32_t mode) {
  FlushQuads();
  // An unknown mode changes nothing. The two culling modes name the side that is dropped, so
  // kCullFront keeps back faces.
  switch (mode) {
  case kCullNone:
    glDisable(GL_CULL_FACE);
    break;
  case kCullBack:
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    break;
  case kCullFront:
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    break;
  default:
    break;
  }
}

void GLRDev::EnableDepthTest(bool enable) {
  FlushQuads();
  if (enable)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
}

void GLRDev::EnableDepthWrite(bool enable) {
  FlushQuads();
  // Clear switches depth writes on again, so a caller that wants them off must repeat this after a
  // clear.
  glDepthMask(enable ? GL_TRUE : GL_FALSE);
}

void GLRDev::SetDepthFunc(int32_t comparison) {
  FlushQuads();
  glEnable(GL_DEPTH_TEST);
  if (GLenum f = gltr::Comparison(comparison)) glDepthFunc(f);
}

void GLRDev::SetDepthBias(float bias, float scale) {
  FlushQuads();
  glPixelTransferf(GL_DEPTH_BIAS, bias);
  glPixelTransferf(GL_DEPTH_SCALE, scale);
}

void GLRDev::EnableClipPlanes(bool enable) {
  FlushQuads();
  // Switches the planes that have an equation together. Their marks in clipPlaneOn are left alone,
  // so disabling and enabling again brings back the same set.
  for (int32_t i = 0; i < clipPlaneOn.count; ++i) {
    if (!clipPlaneOn[i]) continue;
    if (enable)
      glEnable(GL_CLIP_PLANE0 + i);
    else
      glDisable(GL_CLIP_PLANE0 + i);
  }
}

void GLRDev::SetClipPlane(int32_t index, const float* plane) {
  if (index < 0 || index >= clipPlaneOn.count) return;
  FlushQuads();
  // A null plane removes the plane for good: its mark is cleared, and EnableClipPlanes(true) will
  // not bring it back.
  if (!plane) {
    clipPlaneOn[index] = 0;
    glDisable(GL_CLIP_PLANE0 + index);
    return;
  }
  clipPlaneOn[index] = 1;
  glEnable(GL_CLIP_PLANE0 + index);
  const GLdouble equation[4] = {plane[0], plane[1], plane[2], plane[3]};
  // OpenGL transforms the equation by the inverse of the modelview matrix current at this call, so
  // the plane is given in the space that matrix maps from and stays put when the matrix changes
  // later.
  glClipPlane(GL_CLIP_PLANE0 + index, equation);
}

// ---- Lighting ----

int32_t GLRDev::LightIndex(int32_t light) const {
  // An index outside the table falls back to light 0. Callers check first that the table is not
  // empty.
  return light >= 0 && light < lights.count ? light : 0;
}

// Before Start has filled the table there is no light to refer to, so a default one stands in and
// the reference is valid in either case.
const krVLight& GLRDev::GetLight(int32_t light) const {
  static const krVLight kNone;
  if (lights.count == 0) return kNone;
  return lights[LightIndex(light)];
}

void GLRDev::EnableLighting(bool enable) {
  FlushQuads();
  if (enable) {
    glEnable(GL_LIGHTING);
    stateFlags |= kGLStateLighting;
  } else {
    glDisable(GL_LIGHTING);
    stateFlags &= ~kGLStateLighting;
  }
}

// Sends the stored record of one light and switches on both the light and lighting as a whole.
// `light` must be a valid index already.
void GLRDev::SendLight(int32_t light, bool withSpecular) {
  FlushQuads();
  const krVLight& l = lights[light];
  const GLenum id = GL_LIGHT0 + light;
  EnableLighting(true);
  glEnable(id);
  glLightfv(id, GL_AMBIENT, l.ambient);
  glLightfv(id, GL_DIFFUSE, l.diffuse);
  if (withSpecular) glLightfv(id, GL_SPECULAR, l.specular);
  // OpenGL transforms the position by the modelview matrix current now, so the light has to be
  // sent again after the view changes if it should stay fixed in the world.
  glLightfv(id, GL_POSITION, l.position);
}

void GLRDev::SetLightColors(int32_t light, const float* ambient, const float* diffuse,
                            const KRVEC3& position) {
  if (lights.count == 0) return;
  const int32_t i = LightIndex(light);
  krVLight& l = lights[i];
  // Null colours keep the stored ones, and these are sent again. The position's fourth component
  // also keeps its value; OpenGL treats 0 there as a directional light.
  Copy4(l.ambient, ambient);
  Copy4(l.diffuse, diffuse);
  l.position[0] = position.x;
  l.position[1] = position.y;
  l.position[2] = position.z;
  SendLight(i, false);
}

void GLRDev::SetLight(int32_t light, const krVLight& value) {
  if (lights.count == 0) return;
  // The whole record is kept (the automatic shader parameters read its direction); fixed-function
  // lighting gets its colours and position only.
  const int32_t i = LightIndex(light);
  lights[i] = value;
  SendLight(i, true);
}

void GLRDev::SetLightPosition(int32_t light, const KRVEC3& position) {
  if (lights.count == 0) return;
  FlushQuads();
  const int32_t i = LightIndex(light);
  krVLight& l = lights[i];
  l.position[0] = position.x;
  l.position[1] = position.y;
  l.position[2] = position.z;
  EnableLighting(true);
  glEnable(GL_LIGHT0 + i);
  // Of the record, the position alone is sent; the colours OpenGL already has for this light stay
  // in force.
  glLightfv(GL_LIGHT0 + i, GL_POSITION, l.position);
}

void GLRDev::DisableLight(int32_t light) {
  FlushQuads();
  if (lights.count == 0) return;
  // Switches off this one light. Lighting itself stays on, and the stored record is kept for the
  // automatic shader parameters.
  glDisable(GL_LIGHT0 + LightIndex(light));
}

void GLRDev::EnableFog(bool enable) {
  FlushQuads();
  if (enable)
    glEnable(GL_FOG);
  else
    glDisable(GL_FOG);
}

void GLRDev::SetFog(const krFog& value) {
  FlushQuads();
  fog = value;
  glEnable(GL_FOG);
  if (GLenum mode = gltr::FogMode(value.mode)) glFogi(GL_FOG_MODE, (GLint)mode);
  glFogf(GL_FOG_START, value.start);
  glFogf(GL_FOG_END, value.end);
  glFogf(GL_FOG_DENSITY, value.density);
  // The packed colour word is what counts: the floats that came with `value` were copied a few
  // lines up and are overwritten from it here.
  ColorFloats(value.color, fog.colorFloats);
  glFogfv(GL_FOG_COLOR, fog.colorFloats);
}

void GLRDev::SetFogColor(uint32_t color) {
  FlushQuads();
  // Changes the colour alone; fog stays on or off as it was.
  fog.color = color;
  ColorFloats(color, fog.colorFloats);
  glFogfv(GL_FOG_COLOR, fog.colorFloats);
}

// A null colour keeps what OpenGL and the stored record have. The record is one for both faces, so
// the automatic shader parameters see whatever was set last, whichever face it was for.
void GLRDev::SetMaterial(int32_t face, const float* ambient, const float* diffuse,
                         const float* specular, const float* emission, float shininess) {
  FlushQuads();
  const GLenum f = gltr::MaterialFace(face);
  if (ambient) {
    glMaterialfv(f, GL_AMBIENT, ambient);
    Copy4(material.ambient, ambient);
  }
  if (diffuse) {
    glMaterialfv(f, GL_DIFFUSE, diffuse);
    Copy4(material.diffuse, diffuse);
  }
  if (specular) {
    glMaterialfv(f, GL_SPECULAR, specular);
    Copy4(material.specular, specular);
  }
  if (emission) {
    glMaterialfv(f, GL_EMISSION, emission);
    Copy4(material.emission, emission);
  }
  // OpenGL takes exponents 0..128 only.
  glMaterialf(f, GL_SHININESS, std::clamp(shininess, 0.0f, 128.0f));
  // The record keeps the value as given: with 200, fixed-function lighting uses 128 while a
  // shader's kSemShininess parameter receives 200.
  material.shininess = shininess;
}

void GLRDev::SetSwapInterval(int32_t interval) {
  // Any nonzero interval becomes 1, so the choice is between waiting for one refresh and not
  // waiting.
  if (context) context->SetSwapInterval(interval ? 1 : 0);
}

// ---- Factory ----

std::unique_ptr<GLRDev> CreateHeadlessGLDevice(int32_t width, int32_t height, uint32_t disabled,
                                               krRDevice* settings) {
  auto device = std::make_unique<GLRDev>(settings, disabled);
  // On failure the half-made device is destroyed by its unique_ptr and the caller gets null, so a
  // returned device is ready to draw.
  if (!device->InitHeadless(width, height)) return nullptr;
  return device;
}
