/*
 * Keeps the state of a render device that does not depend on the graphics library: matrices,
 * fonts, the shared quad's settings and the draw stacks. Setting the world, view or projection
 * matrix marks the matrices derived from it as stale, and they are computed again when next asked
 * for. Queueing a drawable captures matrices into its shader and files a node in the current
 * stack; the draw functions later walk the stack's opaque, masked and sorted lists and hand each
 * node to DrawNode. Operations that need a concrete library are empty here or return 0.
 */
#include "engine/render/kr_rdevbase.h"

#include "engine/render/kr_fontbase.h"
#include "engine/render/kr_quadvertex.h"
#include "engine/render/kr_shader.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

bool IsFinite(const KRMATRIX& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// A cached matrix is always finite: anything else (the inverse of a singular matrix, an
// overflowing product, non-finite input) is replaced by the identity.
KRMATRIX Finite(const KRMATRIX& m) {
  return IsFinite(m) ? m : KRMATRIX::Identity();
}

// Looks up the current device at each call instead of remembering one, so the answer follows a
// change of device; without a device the order is RGBA.
krColorOrder CurrentDeviceColorOrder() {
  krRDevBase* device = krDeviceSettings.device;
  return device ? device->GetColorOrder() : krColorOrder::RGBA;
}

bool ValidStage(int32_t stage) {
  return stage >= 0 && stage < kMaxTextureStages;
}

} // namespace

// Null settings select the global record. The colour order source and the quad are shared by the
// whole program, so constructing another device also puts the quad back to white and default
// coordinates.
krRDevBase::krRDevBase(krRDevice* deviceSettings)
    : settings(deviceSettings ? deviceSettings : &krDeviceSettings) {
  SetColorOrderSource(&CurrentDeviceColorOrder);
  ResetSharedQuad();
  CreateDrawStacks(kDefaultDrawStacks);
}

krRDevBase::~krRDevBase() {
  // Fonts release their glyph textures through their device; the derived device is gone by now,
  // so the fonts must not call back into it.
  for (krFontBase* font : fonts)
    if (font) font->device = nullptr;
  fonts.DeleteAll();
  stacks.DeleteAll();
  // Each pointer is cleared only if it still names this device, so a device registered in the
  // meantime stays current. The two records may be the same one.
  if (krDeviceSettings.device == this) krDeviceSettings.device = nullptr;
  if (settings->device == this) settings->device = nullptr;
}

// ---- Colours ----

uint32_t krRDevBase::ConvertColor(uint32_t argb) {
  return ArgbToNative(GetColorOrder(), argb);
}

uint32_t krRDevBase::MakeColor(int32_t r, int32_t g, int32_t b, int32_t a) {
  return PackColor(GetColorOrder(), r, g, b, a);
}

// ---- Fonts ----

int32_t krRDevBase::AddFont(krFontBase* font) {
  // A listed font belongs to the device, which deletes it in ClearFonts or in the destructor.
  // Adding a font again points it at this device and returns its existing index; null gives -1.
  if (!font) return -1;
  font->device = this;
  int32_t listed = fonts.IndexOf(font);
  if (listed >= 0) return listed; // listing twice would delete it twice
  return fonts.Add(font);
}

krFontBase* krRDevBase::GetFont(int32_t index) {
  if (index < 0 || index >= fonts.count) return nullptr;
  return fonts[index];
}

void krRDevBase::ClearFonts() {
  // The fonts keep their device pointer here, unlike in the destructor, because the device is
  // still complete and can release their textures. Indices handed out earlier no longer name these
  // fonts.
  fonts.DeleteAll();
}

void krRDevBase::DrawText(int32_t font, float x, float y, const char* text) {
  krFontBase* f = GetFont(font);
  if (!f || !text) return;
  size_t length = std::strlen(text);
  // DrawString takes a signed 32-bit count, so a longer text is cut at that limit instead of
  // wrapping to a negative length.
  if (length > (size_t)std::numeric_limits<int32_t>::max())
    length = (size_t)std::numeric_limits<int32_t>::max();
  f->DrawString(x, y, text, (int32_t)length);
}

// ---- Stored matrices ----

void krRDevBase::ResetViewState() {
  SetViewState(KRMATRIX::Identity());
}

void krRDevBase::SetViewState(const KRMATRIX& m) {
  view = m;
  // Must accompany each change of the view matrix; otherwise Cached would go on returning products
  // and inverses of the old one.
  cacheValid &= ~kViewDependents;
}

void krRDevBase::MultiplyViewState(const KRMATRIX& m) {
  // The new matrix goes on the left. As in world x view x projection, the left factor acts first,
  // so m applies before the transform already stored.
  SetViewState(MatrixMultiply(m, view));
}

void krRDevBase::ResetWorldState() {
  SetWorldState(KRMATRIX::Identity());
}

void krRDevBase::SetWorldState(const KRMATRIX& m) {
  world = m;
  cacheValid &= ~kWorldDependents;
}

void krRDevBase::MultiplyWorldState(const KRMATRIX& m) {
  SetWorldState(MatrixMultiply(m, world));
}

void krRDevBase::SetProjectionState(const KRMATRIX& m) {
  projection = m;
  cacheValid &= ~kProjectionDependents;
}

void krRDevBase::SetPerspectiveState(float fovDegrees, float aspect, float zNear, float zFar) {
  SetProjectionState(PerspectiveMatrix(fovDegrees, aspect, zNear, zFar));
}

void krRDevBase::SetTextureMatrixState(const KRMATRIX& m, int32_t stage) {
  // No derived matrix is built from a texture matrix, so there are no cache bits to clear. A stage
  // outside the range is ignored, and GetTextureMatrix answers identity for it.
  if (ValidStage(stage)) textureMatrix[stage] = m;
}

KRMATRIX* krRDevBase::GetProjection(KRMATRIX* out) {
  if (out) *out = projection;
  return out;
}

KRMATRIX* krRDevBase::GetWorld(KRMATRIX* out) {
  if (out) *out = world;
  return out;
}

KRMATRIX* krRDevBase::GetView(KRMATRIX* out) {
  if (out) *out = view;
  return out;
}

KRMATRIX* krRDevBase::GetTextureMatrix(KRMATRIX* out, int32_t stage) {
  if (out) *out = ValidStage(stage) ? textureMatrix[stage] : KRMATRIX::Identity();
  return out;
}

// ---- Derived matrices ----

const KRMATRIX& krRDevBase::Cached(Derived which) {
  // Indexed by Derived, so the entries must stay in the order of its enumerators; a misplaced bit
  // would mark a different matrix as valid.
  static constexpr uint32_t kBits[kDerivedCount] = {
      kCacheViewInverse,
      kCacheViewInverseTranspose,
      kCacheViewProjection,
      kCacheViewProjectionInverse,
      kCacheViewProjectionInverseTranspose,
      kCacheWorldView,
      kCacheWorldViewInverse,
      kCacheWorldViewInverseTranspose,
      kCacheWorldViewProjection,
      kCacheWorldViewProjectionTranspose,
      kCacheWorldViewProjectionInverse,
      kCacheWorldViewProjectionInverseTranspose,
      kCacheWorldInverse,
      kCacheWorldInverseTranspose,
      kCacheProjectionInverse,
      kCacheProjectionInverseTranspose,
  };
  const uint32_t bit = kBits[which];
  // The reference points into the cache and is overwritten when that matrix is next recomputed, so
  // callers that keep the value copy it.
  if (cacheValid & bit) return derived[which];

  KRMATRIX value;
  // Intermediate results are fetched through Cached and so are stored as well. With an empty
  // cache, the world-view-projection inverse transpose first computes view-projection, then
  // world-view-projection, then its inverse, and raises derivedComputes by 4.
  switch (which) {
  case kViewInverse:
    value = MatrixInverse(view);
    break;
  case kViewInverseTranspose:
    value = MatrixTranspose(Cached(kViewInverse));
    break;
  case kViewProjection:
    value = MatrixMultiply(view, projection);
    break;
  case kViewProjectionInverse:
    value = MatrixInverse(Cached(kViewProjection));
    break;
  case kViewProjectionInverseTranspose:
    value = MatrixTranspose(Cached(kViewProjectionInverse));
    break;
  case kWorldView:
    value = MatrixMultiply(world, view);
    break;
  case kWorldViewInverse:
    value = MatrixInverse(Cached(kWorldView));
    break;
  case kWorldViewInverseTranspose:
    value = MatrixTranspose(Cached(kWorldViewInverse));
    break;
  case kWorldViewProjection:
    value = MatrixMultiply(world, Cached(kViewProjection));
    break;
  case kWorldViewProjectionTranspose:
    value = MatrixTranspose(Cached(kWorldViewProjection));
    break;
  case kWorldViewProjectionInverse:
    value = MatrixInverse(Cached(kWorldViewProjection));
    break;
  case kWorldViewProjectionInverseTranspose:
    value = MatrixTranspose(Cached(kWorldViewProjectionInverse));
    break;
  case kWorldInverse:
    value = MatrixInverse(world);
    break;
  case kWorldInverseTranspose:
    value = MatrixTranspose(Cached(kWorldInverse));
    break;
  case kProjectionInverse:
    value = MatrixInverse(projection);
    break;
  case kProjectionInverseTranspose:
    value = MatrixTranspose(Cached(kProjectionInverse));
    break;
  case kDerivedCount:
    break;
  }
  // Checked before it is stored, so a matrix derived from this one starts from finite values.
  derived[which] = Finite(value);
  cacheValid |= bit;
  ++derivedComputes;
  return derived[which];
}

// The cache entry is filled even when out is null. The result is the pointer passed in, so null
// comes back as null.
KRMATRIX* krRDevBase::CopyDerived(Derived which, KRMATRIX* out) {
  const KRMATRIX& value = Cached(which);
  if (out) *out = value;
  return out;
}

KRMATRIX* krRDevBase::GetViewInverse(KRMATRIX* out) {
  return CopyDerived(kViewInverse, out);
}
KRMATRIX* krRDevBase::GetViewInverseTranspose(KRMATRIX* out) {
  return CopyDerived(kViewInverseTranspose, out);
}
KRMATRIX* krRDevBase::GetViewProjection(KRMATRIX* out) {
  return CopyDerived(kViewProjection, out);
}
KRMATRIX* krRDevBase::GetViewProjectionInverse(KRMATRIX* out) {
  return CopyDerived(kViewProjectionInverse, out);
}
KRMATRIX* krRDevBase::GetViewProjectionInverseTranspose(KRMATRIX* out) {
  return CopyDerived(kViewProjectionInverseTranspose, out);
}
KRMATRIX* krRDevBase::GetWorldView(KRMATRIX* out) {
  return CopyDerived(kWorldView, out);
}
KRMATRIX* krRDevBase::GetWorldViewInverse(KRMATRIX* out) {
  return CopyDerived(kWorldViewInverse, out);
}
KRMATRIX* krRDevBase::GetWorldViewInverseTranspose(KRMATRIX* out) {
  return CopyDerived(kWorldViewInverseTranspose, out);
}
KRMATRIX* krRDevBase::GetWorldViewProjection(KRMATRIX* out) {
  return CopyDerived(kWorldViewProjection, out);
}
KRMATRIX* krRDevBase::GetWorldViewProjectionTranspose(KRMATRIX* out) {
  return CopyDerived(kWorldViewProjectionTranspose, out);
}
KRMATRIX* krRDevBase::GetWorldViewProjectionInverse(KRMATRIX* out) {
  return CopyDerived(kWorldViewProjectionInverse, out);
}
KRMATRIX* krRDevBase::GetWorldViewProjectionInverseTranspose(KRMATRIX* out) {
  return CopyDerived(kWorldViewProjectionInverseTranspose, out);
}
KRMATRIX* krRDevBase::GetWorldInverse(KRMATRIX* out) {
  return CopyDerived(kWorldInverse, out);
}
KRMATRIX* krRDevBase::GetWorldInverseTranspose(KRMATRIX* out) {
  return CopyDerived(kWorldInverseTranspose, out);
}
KRMATRIX* krRDevBase::GetProjectionInverse(KRMATRIX* out) {
  return CopyDerived(kProjectionInverse, out);
}
KRMATRIX* krRDevBase::GetProjectionInverseTranspose(KRMATRIX* out) {
  return CopyDerived(kProjectionInverseTranspose, out);
}

// Covers both the stored matrices and the derived ones by semantic id. An unknown id gives false
// and leaves out untouched; a null out still tells whether the id is known.
bool krRDevBase::GetSemanticMatrix(int32_t id, KRMATRIX* out) {
  // Semantic ids 5..18 in order, as derived matrices.
  static constexpr Derived kBySemantic[] = {
      kWorldInverse,
      kWorldInverseTranspose,
      kWorldViewInverse,
      kWorldViewInverseTranspose,
      kWorldViewProjection,
      kWorldViewProjectionInverse,
      kWorldViewProjectionInverseTranspose,
      kViewProjection,
      kViewInverse,
      kViewInverseTranspose,
      kViewProjectionInverse,
      kViewProjectionInverseTranspose,
      kProjectionInverse,
      kProjectionInverseTranspose,
  };
  KRMATRIX value;
  switch (id) {
  case kSemWorld:
    value = world;
    break;
  case kSemProjection:
    value = projection;
    break;
  case kSemWorldView:
    value = Cached(kWorldView);
    break;
  case kSemView:
    value = view;
    break;
  case kSemTextureMatrix:
    // The id carries no stage, so stage 0 is meant.
    value = textureMatrix[0];
    break;
  default:
    if (id < kSemWorldInverse || id > kSemProjectionInverseTranspose) return false;
    // Id 9, for example, gives entry 9 - 5 = 4, the world-view-projection matrix.
    value = Cached(kBySemantic[id - kSemWorldInverse]);
  }
  if (out) *out = value;
  return true;
}

// ---- Matrix builders ----

KRMATRIX krRDevBase::PerspectiveMatrix(float fovDegrees, float aspect, float zNear, float zFar) {
  // The cotangent of half the field of view: 90 degrees gives 1. A field of view of 0 makes it
  // infinite and falls back to 1; a zero aspect and equal planes are replaced in the same way
  // below.
  float e = 1.0f / std::tan(fovDegrees * kDegreesToRadians / 2);
  if (!std::isfinite(e)) e = 1.0f;
  if (aspect == 0) aspect = 1.0f;
  float depth = zNear - zFar;
  if (depth == 0) depth = -1.0f;
  KRMATRIX m = KRMATRIX::Zero();
  m[0] = e / aspect;
  m[5] = e;
  // Maps the view depth to 0..1 for a camera looking along -z. With planes at 1 and 101, depth is
  // -100 and both m[10] and m[14] are -1.01; a point at z = -1 then gives 0 / 1 and one at z =
  // -101 gives 101 / 101.
  m[10] = zFar / depth;
  m[11] = -1;
  m[14] = zNear * m[10];
  return Finite(m);
}

KRMATRIX krRDevBase::Ortho2DMatrix(float right, float bottom, float zNear, float zFar) {
  const float left = 0, top = 0;
  // The height is negative for a positive bottom, which turns the y axis over. For 800 x 600,
  // m[12] is -1 and m[13] is 1, so the point (0, 0) lands at (-1, 1) and (800, 600) at (1, -1).
  float width = right - left, height = top - bottom, depth = zFar - zNear;
  if (width == 0) width = 1.0f;
  if (height == 0) height = -1.0f; // y grows downward
  if (depth == 0) depth = 1.0f;
  KRMATRIX m = KRMATRIX::Zero();
  m[0] = 2 / width;
  m[5] = 2 / height;
  m[10] = 1 / depth;
  m[12] = -(right + left) / width;
  m[13] = -(top + bottom) / height;
  m[14] = (zFar + zNear) / depth;
  m[15] = 1;
  return Finite(m);
}

void krRDevBase::NormaliseBackBufferSize(int32_t& width, int32_t& height) {
  // The height ends up at least 1, so it can serve as a divisor in an aspect ratio, while the
  // width may be 0: (-5, 0) becomes (0, 1).
  if (width < 0) width = 0;
  if (height <= 0) height = 1;
}

// ---- Shaders ----

void krRDevBase::BindShaderEffects(krShader*) {}

// Copies the matrices named by the shader's mask into its block, where the entry number equals the
// semantic id. The values are those of this moment; later changes of the device state do not reach
// the shader until the next capture.
void krRDevBase::CaptureMatrices(krShader* shader) {
  if (!shader) return;
  const uint32_t mask = shader->captureMask;
  // Highest entry the mask writes: bits 0..3 reach entries 1..4, bit n >= 4 entry n + 1.
  int32_t highest = 0;
  // These tests run in ascending order of entry, so the last one that matches leaves the largest
  // number. A set bit from 4 up then overrides them: bit 8 gives entry 9 and so a list of at least
  // 10.
  if (mask & kCaptureWorld) highest = 1;
  if (mask & kCaptureProjection) highest = 2;
  if (mask & kCaptureWorldView) highest = 3;
  if (mask & kCaptureView) highest = 4;
  for (int32_t bit = 17; bit >= 4; --bit) {
    if (mask & (1u << bit)) {
      highest = bit + 1;
      break;
    }
  }
  // The list grows when needed and does not shrink, so entries outside the current mask keep their
  // earlier contents.
  if (shader->matrices.count <= highest) shader->matrices.SetCount(highest + 1);
  // Fetched after the resize so that it points at the storage the list has now.
  KRMATRIX* block = shader->matrices.data;
  if (mask & kCaptureWorld) block[kSemWorld] = world;
  if (mask & kCaptureWorldView) block[kSemWorldView] = Cached(kWorldView);
  if (mask & kCaptureProjection) block[kSemProjection] = projection;
  if (mask & kCaptureView) block[kSemView] = view;
  for (int32_t bit = 4; bit <= 17; ++bit)
    if (mask & (1u << bit)) GetSemanticMatrix(bit + 1, &block[bit + 1]);
  // The fog is captured whatever the mask holds.
  shader->fog = fog;
}

void krRDevBase::EndShadowVolumes() {}
void krRDevBase::BeginShadowVolumes() {}
void krRDevBase::DrawShadowVolume(krMeshBase*) {}
void krRDevBase::DrawShadowOverlay() {}

// ---- Textures ----

void krRDevBase::CopyTexture(int32_t, int32_t) {}
int32_t krRDevBase::CreateNormalizationCubeMap(int32_t) {
  return 0;
}

// ---- The shared quad ----

void krRDevBase::SetQuadColors(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                               uint32_t bottomLeft) {
  SetQuadVertexColors(topLeft, topRight, bottomRight, bottomLeft);
}

void krRDevBase::SetColor(uint32_t color) {
  SetQuadVertexColors(color, color, color, color);
}

void krRDevBase::ResetQuadTexCoords(int32_t stage) {
  SetQuadStageRect(stage, 0, 0, 1, 1);
}

void krRDevBase::SetQuadTexRect(float u0, float v0, float u1, float v1, int32_t stage) {
  SetQuadStageRect(stage, u0, v0, u1, v1);
}

void krRDevBase::SetQuadTexCoords(const float uv[8], int32_t stage) {
  SetQuadStageCoords(stage, uv);
}

// ---- Clip planes, lights, swap chains ----

void krRDevBase::SetClipRect(float x0, float y0, float x1, float y1) {
  // Each plane (a, b, c, d) makes ax + by + cz + d non-negative inside the rectangle. With x0 = 10
  // and x1 = 50, a point at x = 30 gives 20 for the first and for the third plane. Clip planes 0
  // to 3 are overwritten.
  const float planes[4][4] = {{1, 0, 0, -x0}, {0, 1, 0, -y0}, {-1, 0, 0, x1}, {0, -1, 0, y1}};
  for (int32_t i = 0; i < 4; ++i) SetClipPlane(i, planes[i]);
}

void krRDevBase::EnableSpecular(bool) {}
int32_t krRDevBase::CreateSwapChain(krWindowHandle) {
  return 0;
}
void krRDevBase::SetSwapChain(int32_t) {}
void krRDevBase::DeleteSwapChain(int32_t) {}
void krRDevBase::SetSwapInterval(int32_t) {}
uint32_t krRDevBase::GetAvailableTextureMem() {
  return 0;
}

// ---- Draw stacks ----

defDrawStack* krRDevBase::GetDrawStack(int32_t stack) {
  if (stack < 0 || stack >= stacks.count) return nullptr;
  return stacks[stack];
}

bool krRDevBase::SetCurrentStack(int32_t stack) {
  // An invalid number leaves the current stack as it was.
  if (!GetDrawStack(stack)) return false;
  currentStack = stack;
  return true;
}

// Replaces the existing stacks together with their queued nodes and selects stack 0. The walks
// below hold a pointer to the stack they draw, so this must not be called from within one. A count
// of 0 leaves no stack, and queueing then does nothing.
void krRDevBase::CreateDrawStacks(int32_t count) {
  stacks.DeleteAll();
  for (int32_t i = 0; i < count; ++i) stacks.Add(new defDrawStack());
  currentStack = 0;
}

void krRDevBase::ClearDrawStack(int32_t stack) {
  if (defDrawStack* s = GetDrawStack(stack)) s->Clear();
}

void krRDevBase::QueueNode(krMesh* drawable, krShader* shader, float key) {
  // Done before the checks below, so a shader receives current matrices even when nothing is
  // queued, as with a null drawable or a shader flagged not to draw.
  if (shader) CaptureMatrices(shader);
  if (!drawable || (shader && (shader->flags & kShaderNoDraw))) return;
  defDrawStack* stack = GetDrawStack(currentStack);
  if (!stack) return;
  defRenderNode* node = stack->NewNode();
  if (!node) return;
  node->drawable = drawable;
  node->shader = shader;
  // Kept for every node, not only unshaded ones: shaded nodes that share a shader are drawn with
  // their own world matrix (RestoreNodeMatrices).
  node->world = world;
  // The mask flag is tested before the opaque flag, so a shader with both goes to the masked list.
  // The key counts only for the sorted list; the other two keep the order of queueing.
  if (!shader)
    stack->opaque.Add(node);
  else if (shader->flags & kShaderMask)
    stack->masked.Add(node);
  else if (shader->flags & kShaderOpaque)
    stack->opaque.Add(node);
  else
    stack->sorted.AddSorted(node, key); // a full pool leaves the node unlisted and undrawn
}

// Differs from QueueNode in two ways: the node goes to the sorted list whatever its shader's
// flags, and no matrices are captured, so the shader keeps what it last received.
void krRDevBase::QueueSortedNode(krMesh* drawable, krShader* shader, float key) {
  if (!drawable || (shader && (shader->flags & kShaderNoDraw))) return;
  defDrawStack* stack = GetDrawStack(currentStack);
  if (!stack) return;
  defRenderNode* node = stack->NewNode();
  if (!node) return;
  node->drawable = drawable;
  node->shader = shader;
  node->world = world;
  stack->sorted.AddSorted(node, key);
}

// Walks a list as it was when the walk began; nodes queued meanwhile wait for the next walk, and
// a clear of the stack ends the walk.
void krRDevBase::DrawList(defDrawStack* stack, kr::List<defRenderNode*>& list) {
  const uint32_t generation = stack->generation;
  const int32_t count = list.count;
  // The saved count holds back nodes added during the walk, and the live count guards against a
  // list that became shorter.
  for (int32_t i = 0; i < count && i < list.count; ++i) {
    DrawNode(list[i]);
    if (stack->generation != generation) return;
  }
}

void krRDevBase::DrawSorted(defDrawStack* stack) {
  const uint32_t generation = stack->generation;
  // Follows the live links, so unlike DrawList it also reaches a node that is inserted behind the
  // current entry while drawing. The generation is compared before entry->next is read, because
  // after a clear the entry may no longer be in use.
  for (auto* entry = stack->sorted.head; entry; entry = entry->next) {
    DrawNode(entry->value);
    if (stack->generation != generation) return;
  }
}

void krRDevBase::DrawStack(int32_t stack) {
  defDrawStack* s = GetDrawStack(stack);
  if (!s) return;
  // Remembered across all three lists: a clear while the opaque nodes are drawn also skips the
  // masked and sorted ones. Lighting and fog colour are changed in either case and are not
  // restored here.
  const uint32_t generation = s->generation;
  DrawList(s, s->opaque);
  if (s->generation == generation) DrawList(s, s->masked);
  EnableLighting(false);
  SetFogColor(0);
  if (s->generation == generation) DrawSorted(s);
}

// The first half of DrawStack, without touching lighting or fog. Following it with DrawStackSorted
// gives the same drawing order, but the second call reads the generation afresh and so draws nodes
// queued after a clear.
void krRDevBase::DrawStackOpaque(int32_t stack) {
  defDrawStack* s = GetDrawStack(stack);
  if (!s) return;
  const uint32_t generation = s->generation;
  DrawList(s, s->opaque);
  if (s->generation == generation) DrawList(s, s->masked);
}

void krRDevBase::DrawStackSortedLit(bool lighting, int32_t stack) {
  defDrawStack* s = GetDrawStack(stack);
  if (!s) return;
  EnableLighting(lighting);
  SetFogColor(0);
  DrawSorted(s);
}

void krRDevBase::DrawStackSorted(int32_t stack) {
  DrawStackSortedLit(false, stack);
}

void krRDevBase::CaptureStack(int32_t stack) {
  defDrawStack* s = GetDrawStack(stack);
  if (!s) return;
  // Uses the device's present matrices, not the world stored in each node. Nodes without a shader
  // pass null, which CaptureMatrices ignores.
  for (defRenderNode* node : s->opaque) CaptureMatrices(node->shader);
  for (defRenderNode* node : s->masked) CaptureMatrices(node->shader);
  for (auto* entry = s->sorted.head; entry; entry = entry->next)
    CaptureMatrices(entry->value->shader);
}

// A shader has one matrix block, so after two nodes sharing it are queued with worlds A and B, it
// holds B; this puts A back for the first node. The world must be set before the capture reads it.
// View and projection are those in force now, not at queueing, and the device's world remains the
// node's afterwards.
void krRDevBase::RestoreNodeMatrices(const defRenderNode& node) {
  SetWorldState(node.world);
  CaptureMatrices(node.shader);
}
