// RecordingDevice: a render device for tests that records the calls it receives (the interface
// is described in recording_device.h).
//
// Sections, in file order:
//   (top)          FormatArgs and small argument formatters; construction and destruction
//   The record     Record, RecordDraw, RecordPoints; the queries over the calls
//   Lifetime       Init, Shutdown, fonts and text; Clear, Resize, scenes, viewport, targets
//   Transforms     projection, view, world and texture matrices
//   TexGen         texture-coordinate generation, recorded only
//   Shaders        the shader file table and parameters, captured matrices; shadow volumes
//   Textures       the texture table: create, load, delete, bind, regions, updates, render textures
//   Stage state    filter, addressing, border colour, combiners, texture factor, coordinate sets
//   Drawing        meshes, the shared quad's colours and coordinates, quad, line and point draws
//   Render state   fill mode, alpha test, blending, culling, depth, clip planes
//   Lighting       lights, fog, material, specular
//   Swap chains    swap chains and the swap interval
//   Draw stacks    clearing and drawing stacks, DrawNode
#include "tests/engine/render/support/recording_device.h"

#include "engine/render/kr_meshbase.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Acts as a render device without drawing: calls are written to a list with their arguments as
// text, and enough state is kept for later calls to behave sensibly. A typical method formats its
// arguments, passes them to Record, then updates its own tables or hands over to krRDevBase.
// Record returns the new entry so the caller can add a matrix, an object or a result, or null when
// recording is off; the state changes happen either way. Draw calls also note the texture on stage
// 0 and, where a quad is used, a copy of the shared quad. Preset results and factories let a test
// make calls fail or supply its own objects.
std::string FormatArgs(const char* format, ...) {
  // Longer text is cut to 511 characters, since vsnprintf never writes past the given size and
  // still ends the string. A very long name or text is therefore incomplete in the record.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

namespace {

// Building a std::string from a null pointer is undefined, so null gets a readable word of its
// own.
std::string Text(const char* text) {
  return text ? text : "null";
}
std::string Flag(bool value) {
  return value ? "1" : "0";
}
bool ValidStage(int32_t stage) {
  return stage >= 0 && stage < kMaxTextureStages;
}

} // namespace

// The colour order decides the reported name and is kept, because SetFog needs it to take a packed
// colour apart.
RecordingDevice::RecordingDevice(krColorOrder colorOrder, krRDevice* settings)
    : krRDevBase(settings), name(colorOrder == krColorOrder::ARGB ? "DX9" : "GL"),
      order(colorOrder) {
  textures.resize(1); // index 0 is "no texture"
}

RecordingDevice::~RecordingDevice() {
  // A virtual call in a destructor runs this class's own version, so a further override in a
  // derived class is not reached. The tables are still intact here, so clearing fonts can use
  // them.
  Shutdown();
}

// ---- The record ----

defDeviceCall* RecordingDevice::Record(const char* callName, std::string args, const void* object,
                                       const void* object2) {
  // Callers must test for null before filling in an entry, but still carry out their state
  // changes.
  if (!recording) return nullptr;
  defDeviceCall call;
  call.name = callName;
  call.args = std::move(args);
  call.object = object;
  call.object2 = object2;
  calls.push_back(std::move(call));
  // The pointer is good until the next call is recorded, when the vector may move its elements.
  // Anything added to the entry has to be written before that.
  return &calls.back();
}

defDeviceCall* RecordingDevice::RecordDraw(const char* callName, std::string args, bool withQuad) {
  defDeviceCall* call = Record(callName, std::move(args));
  if (!call) return nullptr;
  // The binding is noted at the time of the draw; later SetTexture or DeleteTexture calls do not
  // alter the entry.
  call->texture = stageTexture[0];
  if (withQuad) {
    call->hasQuad = true;
    // krSharedQuad is overwritten by later quad draws, so the entry needs its own copy. Callers
    // have to fill the quad before they come here.
    std::memcpy(call->quad, krSharedQuad, sizeof call->quad);
  }
  return call;
}

void RecordingDevice::RecordPoints(const char* callName, std::string args, const void* points,
                                   int32_t count, int32_t stride) {
  defDeviceCall* call = RecordDraw(callName, std::move(args), false);
  // A draw with null points or no count is still in the record, just without any points.
  if (!call || !points || count <= 0) return;
  // A stride of 0 means tightly packed positions, 12 bytes apart.
  const int32_t step = stride ? stride : (int32_t)sizeof(float) * 3;
  const auto* bytes = static_cast<const uint8_t*>(points);
  for (int32_t i = 0; i < count; ++i) {
    float xyz[3];
    // Reads the three leading floats of each vertex and skips the rest. With a stride of 20, point
    // 2 starts at byte 40. Copying bytes avoids relying on the alignment of the caller's data.
    std::memcpy(xyz, bytes + (size_t)i * (size_t)step, sizeof xyz);
    call->points.push_back({xyz[0], xyz[1], xyz[2]});
  }
}

std::vector<std::string> RecordingDevice::Texts() const {
  std::vector<std::string> out;
  for (const auto& call : calls) out.push_back(call.Text());
  return out;
}

// The result follows the order of the calls, not that of the given names, so a test can check how
// different kinds of calls interleave.
std::vector<std::string> RecordingDevice::Texts(std::initializer_list<const char*> names) const {
  std::vector<std::string> out;
  for (const auto& call : calls)
    for (const char* n : names)
      if (call.name == n) {
        out.push_back(call.Text());
        // Stops at the first match so that a name listed twice does not duplicate the call.
        break;
      }
  return out;
}

std::vector<std::string> RecordingDevice::Names() const {
  std::vector<std::string> out;
  for (const auto& call : calls) out.push_back(call.name);
  return out;
}

int32_t RecordingDevice::Count(const char* callName) const {
  int32_t n = 0;
  for (const auto& call : calls) n += call.name == callName;
  return n;
}

// Searches from the newest entry backwards and gives null if there was no such call. The pointer
// refers into the call list, so it should not be kept while more calls are recorded.
const defDeviceCall* RecordingDevice::Last(const char* callName) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->name == callName) return &*it;
  return nullptr;
}

// ---- Lifetime ----

bool RecordingDevice::Init(krWindowHandle handle) {
  Record("Init", "", handle);
  // A refused Init is recorded but leaves window, size and viewport as they were.
  if (!initResult) return false;
  window = handle;
  width = windowWidth;
  height = windowHeight;
  // Comes before the viewport is set, so that the viewport covers the normalised size.
  NormaliseBackBufferSize(width, height);
  viewport[0] = viewport[1] = 0;
  viewport[2] = width;
  viewport[3] = height;
  return true;
}

void RecordingDevice::Shutdown() {
  Record("Shutdown");
  // Fonts go first, while the texture table still has its entries for any textures they release.
  if (shutdownClearsFonts) ClearFonts();
  // Slot 0 stays as "no texture", and numbering starts again at 1, for programs too once their
  // table is emptied. A number held from before Shutdown may therefore name something else
  // afterwards.
  textures.assign(1, defRecordedTexture());
  freeTextures.clear();
  liveTextures = 0;
  shaderFiles.clear();
  for (int32_t& t : stageTexture) t = 0;
}

krFontBase* RecordingDevice::CreateFont(int32_t fontHeight, const char* face, int32_t weight) {
  Record("CreateFont", FormatArgs("%d,%s,%d", fontHeight, Text(face).c_str(), weight));
  // Without a factory there is no font to give, and the caller gets null.
  return fontFactory ? fontFactory(fontHeight, face, weight) : nullptr;
}

void RecordingDevice::DrawText(int32_t font, float x, float y, const char* text) {
  // The request is recorded before the base class handles it, so any device calls the base makes
  // for the text follow it in the list.
  Record("DrawText", FormatArgs("%d,%g,%g,%s", font, x, y, Text(text).c_str()));
  krRDevBase::DrawText(font, x, y, text);
}

void RecordingDevice::Clear(uint32_t flags) {
  Record("Clear", FormatArgs("%u", flags));
  // Depth writing is on after a clear, whatever the flags and whatever was set before. A caller
  // that had turned it off has to do so again.
  depthWrite = true;
}

void RecordingDevice::Resize(int32_t newWidth, int32_t newHeight) {
  Record("Resize", FormatArgs("%d,%d", newWidth, newHeight));
  NormaliseBackBufferSize(newWidth, newHeight);
  width = newWidth;
  height = newHeight;
  viewport[0] = viewport[1] = 0;
  viewport[2] = width;
  viewport[3] = height;
}

bool RecordingDevice::BeginScene() {
  Record("BeginScene");
  // The result is preset by the test, which can thus follow the path a caller takes when a scene
  // cannot begin.
  return beginSceneResult;
}

void RecordingDevice::EndScene() {
  Record("EndScene");
}

bool RecordingDevice::Present() {
  Record("Present");
  return presentResult;
}

void RecordingDevice::SetClearColor(uint32_t color) {
  Record("SetClearColor", FormatArgs("0x%08X", color));
  clearColor = color;
}

void RecordingDevice::SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  Record("SetViewport", FormatArgs("%d,%d,%d,%d", x, y, w, h));
  viewport[0] = x, viewport[1] = y, viewport[2] = w, viewport[3] = h;
}

void RecordingDevice::SetRenderTarget(int32_t texture, int32_t surface, int32_t slot) {
  // Just recorded: the tracked viewport and size do not follow the new target.
  Record("SetRenderTarget", FormatArgs("%d,%d,%d", texture, surface, slot));
}

void RecordingDevice::SetColorWriteMask(uint32_t bits) {
  Record("SetColorWriteMask", FormatArgs("%u", bits));
  colorWriteMask = bits;
}

// ---- Transforms ----

void RecordingDevice::SetProjection(const KRMATRIX& m) {
  if (auto* call = Record("SetProjection")) call->matrix = m;
  SetProjectionState(m);
}

void RecordingDevice::SetPerspective(float fovDegrees, float aspect, float zNear, float zFar) {
  // The state is set first because the entry stores the resulting projection matrix, which this
  // call computes from the angles and distances.
  SetPerspectiveState(fovDegrees, aspect, zNear, zFar);
  if (auto* call =
          Record("SetPerspective", FormatArgs("%g,%g,%g,%g", fovDegrees, aspect, zNear, zFar)))
    call->matrix = projection;
}

void RecordingDevice::SetScreenProjection(const KRMATRIX& m) {
  if (auto* call = Record("SetScreenProjection")) call->matrix = m;
  SetProjectionState(m);
  // Screen drawing starts from a clean set of matrices: world, view and the texture matrix of
  // stage 0 are reset. Texture matrices of other stages are not touched.
  ResetWorldState();
  ResetViewState();
  SetTextureMatrixState(KRMATRIX::Identity(), 0);
}

void RecordingDevice::SetOrtho2D(float right, float bottom, float zNear, float zFar) {
  // As in SetPerspective, the matrix must be in place before the entry copies it.
  SetProjectionState(Ortho2DMatrix(right, bottom, zNear, zFar));
  ResetWorldState();
  ResetViewState();
  SetTextureMatrixState(KRMATRIX::Identity(), 0);
  if (auto* call = Record("SetOrtho2D", FormatArgs("%g,%g,%g,%g", right, bottom, zNear, zFar)))
    call->matrix = projection;
}

void RecordingDevice::ResetView() {
  Record("ResetView");
  ResetViewState();
}

void RecordingDevice::SetView(const KRMATRIX& m) {
  if (auto* call = Record("SetView")) call->matrix = m;
  SetViewState(m);
}

void RecordingDevice::MultiplyView(const KRMATRIX& m) {
  // The entry holds the factor that was passed in, not the product; the product is in the view
  // state.
  if (auto* call = Record("MultiplyView")) call->matrix = m;
  MultiplyViewState(m);
}

void RecordingDevice::ResetWorld() {
  Record("ResetWorld");
  ResetWorldState();
}

void RecordingDevice::SetWorld(const KRMATRIX& m) {
  if (auto* call = Record("SetWorld")) call->matrix = m;
  SetWorldState(m);
}

void RecordingDevice::MultiplyWorld(const KRMATRIX& m) {
  if (auto* call = Record("MultiplyWorld")) call->matrix = m;
  MultiplyWorldState(m);
}

void RecordingDevice::ResetTextureMatrix(int32_t stage) {
  Record("ResetTextureMatrix", FormatArgs("%d", stage));
  SetTextureMatrixState(KRMATRIX::Identity(), stage);
}

void RecordingDevice::SetTextureMatrix(const KRMATRIX& m, int32_t stage) {
  if (auto* call = Record("SetTextureMatrix", FormatArgs("%d", stage))) call->matrix = m;
  SetTextureMatrixState(m, stage);
}

void RecordingDevice::MultiplyTextureMatrix(const KRMATRIX& m, int32_t stage) {
  if (auto* call = Record("MultiplyTextureMatrix", FormatArgs("%d", stage))) call->matrix = m;
  // The new matrix is the left operand and the current one the right. The stage is checked first
  // because the current matrix is read from an array by that index.
  if (ValidStage(stage)) SetTextureMatrixState(MatrixMultiply(m, textureMatrix[stage]), stage);
}

// ---- TexGen ----

void RecordingDevice::TexGenOff() {
  Record("TexGenOff");
}
void RecordingDevice::TexGenSphereMap() {
  // Texture-coordinate generation leaves no state behind, so a test can learn the current mode
  // only from the order of these calls.
  Record("TexGenSphereMap");
}
void RecordingDevice::TexGenCameraPosition() {
  Record("TexGenCameraPosition");
}
void RecordingDevice::TexGenReflection() {
  Record("TexGenReflection");
}
void RecordingDevice::TexGenCameraNormal() {
  Record("TexGenCameraNormal");
}
void RecordingDevice::TexGenEyePlanes(const KRMATRIX& planes) {
  if (auto* call = Record("TexGenEyePlanes")) call->matrix = planes;
}

// ---- Shaders ----

int32_t RecordingDevice::CreateShader(const char* programFile) {
  defDeviceCall* call = Record("CreateShader", Text(programFile));
  // The attempt is already recorded, so a failed creation shows in the list although no number is
  // given out.
  if (failShaders || !programFile) return 0;
  shaderFiles.push_back(programFile);
  // The size after adding is the program number: the first program is 1, and 0 is left to mean
  // failure.
  int32_t index = (int32_t)shaderFiles.size();
  if (call) call->result = index;
  return index;
}

void RecordingDevice::DeleteShader(int32_t shader) {
  // The entry stays in shaderFiles, so a deleted program's number is not given out again before
  // Shutdown. Texture numbers, in contrast, are reused.
  Record("DeleteShader", FormatArgs("%d", shader));
}

void RecordingDevice::SetShaderParam(int32_t shader, const defShaderParam& value) {
  // The type and the size in bytes are recorded, but not the value itself; a test cannot check the
  // value from this text.
  Record("SetShaderParam",
         FormatArgs("%d,%s,%d,%d", shader, Text(value.name).c_str(), value.type, value.bytes));
}

void RecordingDevice::SetShaderAutoParam(int32_t shader, const defShaderAutoParam& param) {
  Record("SetShaderAutoParam", FormatArgs("%d,%s,%s,%d", shader, Text(param.name).c_str(),
                                          Text(param.semantic).c_str(), param.id));
}

void RecordingDevice::SetShaderTexture(int32_t shader, const char* sampler, int32_t texture) {
  Record("SetShaderTexture", FormatArgs("%d,%s,%d", shader, Text(sampler).c_str(), texture));
}

void RecordingDevice::BindShaderEffects(krShader* shader) {
  Record("BindShaderEffects", "", shader);
}

void RecordingDevice::CaptureMatrices(krShader* shader) {
  Record("CaptureMatrices", "", shader);
  // The base class does the actual capture, so the shader receives its matrices just as it would
  // without recording.
  krRDevBase::CaptureMatrices(shader);
}

void RecordingDevice::EnableShaders(bool enable) {
  Record("EnableShaders", Flag(enable));
  shadersEnabled = enable;
}

void RecordingDevice::EndShadowVolumes() {
  Record("EndShadowVolumes");
}
void RecordingDevice::BeginShadowVolumes() {
  Record("BeginShadowVolumes");
}
void RecordingDevice::DrawShadowVolume(krMeshBase* mesh) {
  Record("DrawShadowVolume", "", mesh);
}
void RecordingDevice::DrawShadowOverlay() {
  Record("DrawShadowOverlay");
}

// ---- Textures ----

int32_t RecordingDevice::NewTexture() {
  int32_t index;
  if (!freeTextures.empty()) {
    index = freeTextures.back(); // reused last-in first-out
    freeTextures.pop_back();
  } else {
    index = (int32_t)textures.size();
    // Growing the table can move it, so a reference to a texture must be taken after NewTexture
    // and not be held across it.
    textures.emplace_back();
  }
  // A reused slot is reset completely, so size, pixels and update count of the deleted texture do
  // not show through.
  textures[index] = defRecordedTexture();
  textures[index].live = true;
  ++liveTextures;
  return index;
}

bool RecordingDevice::LiveTexture(int32_t texture) const {
  // Rejects 0, negative numbers, numbers past the table and slots whose texture was deleted.
  return texture > 0 && texture < (int32_t)textures.size() && textures[texture].live;
}

int32_t RecordingDevice::CreateTexture(const TextureDesc& desc) {
  defDeviceCall* call =
      Record("CreateTexture", FormatArgs("%d,%d,%d,0x%X,%d,%d", desc.width, desc.height,
                                         desc.bytesPerPixel, desc.flags, desc.format, desc.filter));
  if (failTextures) return 0;
  int32_t index = NewTexture();
  defRecordedTexture& t = textures[index];
  t.width = desc.width;
  t.height = desc.height;
  t.bytesPerPixel = desc.bytesPerPixel;
  t.flags = desc.flags;
  t.format = desc.format;
  t.filter = desc.filter;
  t.levels = desc.levels;
  t.pool = desc.pool;
  // Pixels are kept up to 64 MiB, exactly reached by 4096 x 4096 at 4 bytes. The size is computed
  // in 64 bits because 65536 x 65536 would already overflow 32. A larger texture still gets a
  // number but no pixels, and Region then returns nothing for it.
  constexpr int64_t kMaxCopy = 64 << 20;
  int64_t bytes = (int64_t)desc.width * desc.height * desc.bytesPerPixel;
  if (desc.pixels && desc.width > 0 && desc.height > 0 && desc.bytesPerPixel > 0 &&
      bytes <= kMaxCopy) {
    const auto* p = static_cast<const uint8_t*>(desc.pixels);
    // The pixels are copied, so the caller may free or change its buffer after the call.
    t.pixels.assign(p, p + bytes);
  }
  if (call) call->result = index;
  return index;
}

// The image is not opened: the entry gets a name and flags but no dimensions or pixels, and a file
// that does not exist loads just as well. Failure comes only from failTextures.
int32_t RecordingDevice::LoadTexture(const char* imageName, int32_t size, uint32_t flags,
                                     const void*) {
  defDeviceCall* call =
      Record("LoadTexture", FormatArgs("%s,%d,0x%X", Text(imageName).c_str(), size, flags));
  if (failTextures) return 0;
  int32_t index = NewTexture();
  textures[index].name = Text(imageName);
  textures[index].flags = flags;
  if (call) call->result = index;
  return index;
}

void RecordingDevice::DeleteTexture(int32_t texture) {
  Record("DeleteTexture", FormatArgs("%d", texture));
  // Deleting a dead or invalid number is recorded and otherwise ignored. Were it pushed to the
  // free list twice, two new textures would later share one number.
  if (!LiveTexture(texture)) return;
  textures[texture].live = false;
  --liveTextures;
  freeTextures.push_back(texture);
  // Unbinds the texture from every stage, so that a later draw does not report a deleted texture
  // or the one that reuses its number.
  for (int32_t& t : stageTexture)
    if (t == texture) t = 0;
}

void RecordingDevice::SetTexture(int32_t texture, int32_t stage) {
  Record("SetTexture", FormatArgs("%d,%d", texture, stage));
  // The texture number is stored as given, live or not; an invalid stage is recorded without
  // changing any binding.
  if (ValidStage(stage)) stageTexture[stage] = texture;
}

std::vector<uint8_t> RecordingDevice::Region(int32_t texture, const float uv[4]) const {
  if (!LiveTexture(texture) || !uv) return {};
  const defRecordedTexture& t = textures[(size_t)texture];
  if (t.pixels.empty()) return {};
  // Rounds to the nearest pixel because the product can fall just short of a whole number: 2.9999
  // must mean column 3, and truncation would give 2.
  const int32_t x0 = (int32_t)std::lround(uv[0] * (float)t.width);
  const int32_t y0 = (int32_t)std::lround(uv[1] * (float)t.height);
  const int32_t x1 = (int32_t)std::lround(uv[2] * (float)t.width);
  const int32_t y1 = (int32_t)std::lround(uv[3] * (float)t.height);
  // A region that reaches outside the texture, is empty or has its edges swapped gives an empty
  // result, not a clipped one.
  if (x0 < 0 || y0 < 0 || x1 > t.width || y1 > t.height || x1 <= x0 || y1 <= y0) return {};
  const size_t bpp = (size_t)t.bytesPerPixel, row = (size_t)(x1 - x0) * bpp;
  std::vector<uint8_t> out;
  for (int32_t y = y0; y < y1; ++y) {
    // Rows are cut from the full-width image one at a time. In a 4-pixel-wide texture with 4 bytes
    // each, row 1 from column 1 starts at byte (1 * 4 + 1) * 4 = 20. The result is packed, with no
    // gaps between rows.
    const uint8_t* from = &t.pixels[((size_t)y * (size_t)t.width + (size_t)x0) * bpp];
    out.insert(out.end(), from, from + row);
  }
  return out;
}

int32_t RecordingDevice::UpdateTexture(const defTextureUpdate& update) {
  std::string args = FormatArgs("%d,%d,%d,%d,%d", update.texture, update.bytesPerPixel,
                                update.level, update.faceOrDepth, update.format);
  // The rectangle appears in the text only for a partial update, so a whole update has the shorter
  // form that tests compare with.
  if (update.width > 0 || update.height > 0)
    args += FormatArgs(",rect %d,%d,%d,%d", update.x, update.y, update.width, update.height);
  Record("UpdateTexture", args);
  if (!LiveTexture(update.texture)) return 0;
  defRecordedTexture& t = textures[update.texture];
  // Counts every update of a live texture, including those whose pixels are not stored below.
  ++t.updates;
  // Level 0 of a texture whose pixels were kept takes the new ones, whole or in part.
  const int32_t bpp = t.bytesPerPixel;
  // Nothing to store is not an error: other levels, null pixels, a different pixel size or a
  // texture without kept pixels all return 0.
  if (update.level != 0 || !update.pixels || bpp != update.bytesPerPixel || t.pixels.empty())
    return 0;
  const auto* from = static_cast<const uint8_t*>(update.pixels);
  if (update.width <= 0 && update.height <= 0) {
    // With neither width nor height the whole image is replaced, so the source must hold as many
    // bytes as the texture keeps.
    std::memcpy(t.pixels.data(), from, t.pixels.size());
    return 0;
  }
  // A rectangle leaving the texture is refused with -1 before any byte is written.
  if (update.x < 0 || update.y < 0 || update.x + update.width > t.width ||
      update.y + update.height > t.height)
    return -1;
  // rowLength is in pixels and lets the source be a part of a wider image. With 8 pixels taken
  // from rows of 256 at 4 bytes, the source advances 1024 bytes per row while 32 are copied; 0
  // means the rows are packed.
  const int32_t stride = (update.rowLength > 0 ? update.rowLength : update.width) * bpp;
  for (int32_t row = 0; row < update.height; ++row)
    std::memcpy(&t.pixels[((size_t)(update.y + row) * t.width + update.x) * bpp],
                from + (size_t)row * stride, (size_t)update.width * bpp);
  return 0;
}

void RecordingDevice::CopyTexture(int32_t source, int32_t destination) {
  Record("CopyTexture", FormatArgs("%d,%d", source, destination));
}

int32_t RecordingDevice::CreateNormalizationCubeMap(int32_t edge) {
  Record("CreateNormalizationCubeMap", FormatArgs("%d", edge));
  return 0;
}

int32_t RecordingDevice::CreateRenderTexture(int32_t w, int32_t h, uint32_t flags,
                                             int32_t depthOrFormat, int32_t format) {
  defDeviceCall* call = Record("CreateRenderTexture",
                               FormatArgs("%d,%d,0x%X,%d,%d", w, h, flags, depthOrFormat, format));
  if (failTextures) return 0;
  int32_t index = NewTexture();
  textures[index].width = w;
  textures[index].height = h;
  textures[index].flags = flags;
  // Render textures share the numbering and the free list of ordinary ones but keep no pixels, so
  // Region gives nothing for them.
  textures[index].renderTarget = true;
  if (call) call->result = index;
  return index;
}

// ---- Stage state ----

void RecordingDevice::SetTextureFilter(int32_t filter, int32_t stage) {
  // The setters of this section are recorded and nothing more. The current filter or addressing of
  // a stage has to be read from the last matching call.
  Record("SetTextureFilter", FormatArgs("%d,%d", filter, stage));
}

void RecordingDevice::SetTextureAddress(int32_t mode, int32_t stage) {
  Record("SetTextureAddress", FormatArgs("%d,%d", mode, stage));
}

void RecordingDevice::SetTextureBorderColor(uint32_t color, int32_t stage) {
  Record("SetTextureBorderColor", FormatArgs("0x%08X,%d", color, stage));
}

void RecordingDevice::SetTextureAlphaOp(int32_t stage, int32_t op, int32_t arg1, int32_t arg2) {
  Record("SetTextureAlphaOp", FormatArgs("%d,%d,%d,%d", stage, op, arg1, arg2));
}

void RecordingDevice::SetTextureColorOp(int32_t stage, int32_t op, int32_t arg1, int32_t arg2) {
  Record("SetTextureColorOp", FormatArgs("%d,%d,%d,%d", stage, op, arg1, arg2));
}

void RecordingDevice::DisableTextureStage(int32_t stage) {
  Record("DisableTextureStage", FormatArgs("%d", stage));
}

void RecordingDevice::SetTextureFactor(uint32_t color) {
  Record("SetTextureFactor", FormatArgs("0x%08X", color));
}

void RecordingDevice::SetTexCoordIndex(int32_t stage, int32_t coordSet) {
  Record("SetTexCoordIndex", FormatArgs("%d,%d", stage, coordSet));
}

// ---- Drawing ----

krMeshBase* RecordingDevice::CreateMesh(bool hardware) {
  Record("CreateMesh", Flag(hardware));
  // The default mesh is created with new and not kept here, so whoever asked for it has to delete
  // it. A factory lets a test supply its own kind.
  return meshFactory ? meshFactory(hardware) : new krMeshBase();
}

krHWShader* RecordingDevice::CreateHWShader() {
  Record("CreateHWShader");
  return hwShaderFactory ? hwShaderFactory() : nullptr;
}

void RecordingDevice::SetQuadColors(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                                    uint32_t bottomLeft) {
  Record("SetQuadColors",
         FormatArgs("0x%08X,0x%08X,0x%08X,0x%08X", topLeft, topRight, bottomRight, bottomLeft));
  krRDevBase::SetQuadColors(topLeft, topRight, bottomRight, bottomLeft);
}

void RecordingDevice::SetColor(uint32_t color) {
  Record("SetColor", FormatArgs("0x%08X", color));
  krRDevBase::SetColor(color);
}

void RecordingDevice::ResetQuadTexCoords(int32_t stage) {
  Record("ResetQuadTexCoords", FormatArgs("%d", stage));
  krRDevBase::ResetQuadTexCoords(stage);
}

void RecordingDevice::SetQuadTexRect(float u0, float v0, float u1, float v1, int32_t stage) {
  Record("SetQuadTexRect", FormatArgs("%g,%g,%g,%g,%d", u0, v0, u1, v1, stage));
  krRDevBase::SetQuadTexRect(u0, v0, u1, v1, stage);
}

void RecordingDevice::SetQuadTexCoords(const float uv[8], int32_t stage) {
  Record("SetQuadTexCoords", FormatArgs("%d", stage));
  krRDevBase::SetQuadTexCoords(uv, stage);
}

void RecordingDevice::DrawShadedMesh(krMesh* drawable, krShader* shader) {
  if (auto* call = RecordDraw("DrawShadedMesh", "", false)) {
    // The drawable and the shader are kept as addresses for comparison; the entry does not own
    // them or keep them alive.
    call->object = drawable;
    call->object2 = shader;
  }
}

void RecordingDevice::DrawMesh(krMeshBase* mesh) {
  if (auto* call = RecordDraw("DrawMesh", "", false)) call->object = mesh;
}

void RecordingDevice::DrawMeshObject(krMesh* drawable) {
  if (auto* call = RecordDraw("DrawMeshObject", "", false)) call->object = drawable;
}

void RecordingDevice::DrawQuad(const KRVEC3 corners[4], uint32_t color) {
  // Positions and colours go into the shared quad before the draw is recorded, since RecordDraw
  // copies the quad at that moment. In the other order the entry would show the previous draw.
  SetQuadPositions(corners, 4);
  SetQuadVertexColors(color, color, color, color);
  RecordDraw("DrawQuad", FormatArgs("0x%08X", color), true);
}

void RecordingDevice::DrawQuadColors(const KRVEC3 corners[4], const uint32_t colors[4]) {
  SetQuadPositions(corners, 4);
  // With null colours the quad keeps those from earlier calls, and the entry shows them.
  if (colors) SetQuadVertexColors(colors[0], colors[1], colors[2], colors[3]);
  RecordDraw("DrawQuadColors", "", true);
}

void RecordingDevice::DrawShadedRect(float x0, float y0, float x1, float y1, krShader* shader) {
  SetQuadRectPositions(x0, y0, x1, y1);
  if (auto* call = RecordDraw("DrawShadedRect", FormatArgs("%g,%g,%g,%g", x0, y0, x1, y1), true))
    call->object = shader;
}

void RecordingDevice::DrawRect(float x0, float y0, float x1, float y1) {
  SetQuadRectPositions(x0, y0, x1, y1);
  RecordDraw("DrawRect", FormatArgs("%g,%g,%g,%g", x0, y0, x1, y1), true);
}

void RecordingDevice::DrawTriangle(const KRVEC3 corners[3]) {
  // Three corners are given, yet the entry copies the whole quad, so its fourth corner says
  // nothing about the triangle.
  SetQuadPositions(corners, 3);
  RecordDraw("DrawTriangle", "", true);
}

void RecordingDevice::DrawPolyline(const void* points, int32_t count, int32_t stride,
                                   float lineWidth) {
  // The count is a number of points, not of segments. The points are copied into the entry, so the
  // caller's array may go afterwards.
  RecordPoints("DrawPolyline", FormatArgs("%d,%d,%g", count, stride, lineWidth), points, count,
               stride);
}

void RecordingDevice::DrawLines(const void* points, int32_t count, int32_t stride) {
  RecordPoints("DrawLines", FormatArgs("%d,%d", count, stride), points, count, stride);
}

void RecordingDevice::DrawLineStrip(const void* points, int32_t count, int32_t stride) {
  RecordPoints("DrawLineStrip", FormatArgs("%d,%d", count, stride), points, count, stride);
}

void RecordingDevice::DrawPoints(const void* points, int32_t count, int32_t stride, float size) {
  RecordPoints("DrawPoints", FormatArgs("%d,%d,%g", count, stride, size), points, count, stride);
}

// ---- Render state ----

void RecordingDevice::SetFillMode(int32_t mode) {
  Record("SetFillMode", FormatArgs("%d", mode));
  fillMode = mode;
}

void RecordingDevice::EnableAlphaTest(bool enable) {
  Record("EnableAlphaTest", Flag(enable));
  alphaTest = enable;
}

void RecordingDevice::SetAlphaFunc(int32_t comparison, float reference) {
  Record("SetAlphaFunc", FormatArgs("%d,%g", comparison, reference));
  // Choosing a comparison also switches the test on, without a separate EnableAlphaTest entry. The
  // reference value is found in the recorded text alone.
  alphaTest = true;
}

void RecordingDevice::EnableBlend(bool enable) {
  Record("EnableBlend", Flag(enable));
  blend = enable;
}

void RecordingDevice::SetBlendFunc(int32_t source, int32_t destination) {
  Record("SetBlendFunc", FormatArgs("%d,%d", source, destination));
  // Setting the factors turns blending on, so a caller that wants it off must disable it after
  // this call, not before.
  blend = true;
  blendSource = source;
  blendDestination = destination;
}

void RecordingDevice::SetCullMode(int32_t mode) {
  Record("SetCullMode", FormatArgs("%d", mode));
  cullMode = mode;
}

void RecordingDevice::EnableDepthTest(bool enable) {
  Record("EnableDepthTest", Flag(enable));
  depthTest = enable;
}

void RecordingDevice::EnableDepthWrite(bool enable) {
  Record("EnableDepthWrite", Flag(enable));
  depthWrite = enable;
}

void RecordingDevice::SetDepthFunc(int32_t comparison) {
  Record("SetDepthFunc", FormatArgs("%d", comparison));
  // The depth test comes on with its comparison, as it does for alpha and blending.
  depthTest = true;
}

void RecordingDevice::SetDepthBias(float bias, float scale) {
  Record("SetDepthBias", FormatArgs("%g,%g", bias, scale));
}

void RecordingDevice::EnableClipPlanes(bool enable) {
  Record("EnableClipPlanes", Flag(enable));
  // Switching on brings back every plane that is defined, and switching off forgets none. With
  // planes 0 and 2 defined, the mask goes to 5, to 0 and back to 5.
  clipEnabled = enable ? clipDefined : 0;
}

void RecordingDevice::SetClipPlane(int32_t index, const float* plane) {
  if (!plane) {
    Record("SetClipPlane", FormatArgs("%d,null", index));
  } else {
    Record("SetClipPlane",
           FormatArgs("%d,%g,%g,%g,%g", index, plane[0], plane[1], plane[2], plane[3]));
  }
  // An index out of range is recorded and then ignored; it would be an invalid shift and an access
  // outside the plane array.
  if (index < 0 || index >= kClipPlanes) return;
  const uint32_t bit = 1u << index;
  if (!plane) {
    // A null plane removes the definition as well, so a later EnableClipPlanes(true) does not
    // bring it back.
    clipDefined &= ~bit;
    clipEnabled &= ~bit;
    return;
  }
  std::memcpy(clipPlane[index], plane, sizeof clipPlane[index]);
  clipDefined |= bit;
  // A newly set plane is active at once, even after EnableClipPlanes(false).
  clipEnabled |= bit;
}

// ---- Lighting ----

void RecordingDevice::EnableLighting(bool enable) {
  Record("EnableLighting", Flag(enable));
  lighting = enable;
}

void RecordingDevice::SetLightColors(int32_t light, const float*, const float*,
                                     const KRVEC3& position) {
  // The two colour arrays are not recorded, so a test sees just the light's number and position.
  // Lighting is switched on as a side effect.
  Record("SetLightColors", FormatArgs("%d,%g,%g,%g", light, position.x, position.y, position.z));
  lighting = true;
}

void RecordingDevice::SetLight(int32_t light, const krVLight& value) {
  // The entry keeps the address of the caller's light, not a copy. It can be compared later, but
  // read only while that light still exists.
  Record("SetLight", FormatArgs("%d", light), &value);
  lighting = true;
}

void RecordingDevice::SetLightPosition(int32_t light, const KRVEC3& position) {
  Record("SetLightPosition", FormatArgs("%d,%g,%g,%g", light, position.x, position.y, position.z));
}

void RecordingDevice::DisableLight(int32_t light) {
  // Lighting as a whole stays on, even when this was the last light.
  Record("DisableLight", FormatArgs("%d", light));
}

void RecordingDevice::EnableFog(bool enable) {
  Record("EnableFog", Flag(enable));
  fogEnabled = enable;
}

void RecordingDevice::SetFog(const krFog& value) {
  Record("SetFog", FormatArgs("%d,%g,%g,%g,0x%08X", value.mode, value.start, value.end,
                              value.density, value.color));
  fog = value;
  // The float components are worked out here from the packed colour in the device's own order,
  // replacing those passed in. In ARGB order 0xFF804020 gives red 128 / 255, about 0.50, green
  // 0.25, blue 0.13 and alpha 1.
  const defColorBytes c = UnpackColor(order, value.color);
  fog.colorFloats[0] = c.r / 255.0f;
  fog.colorFloats[1] = c.g / 255.0f;
  fog.colorFloats[2] = c.b / 255.0f;
  fog.colorFloats[3] = c.a / 255.0f;
  fogEnabled = true;
}

void RecordingDevice::SetFogColor(uint32_t color) {
  Record("SetFogColor", FormatArgs("0x%08X", color));
  fog.color = color;
}

void RecordingDevice::SetMaterial(int32_t face, const float*, const float*, const float*,
                                  const float*, float shininess) {
  Record("SetMaterial", FormatArgs("%d,%g", face, shininess));
}

void RecordingDevice::EnableSpecular(bool enable) {
  Record("EnableSpecular", Flag(enable));
}

// ---- Swap chains ----

int32_t RecordingDevice::CreateSwapChain(krWindowHandle handle) {
  Record("CreateSwapChain", "", handle);
  return 0;
}

void RecordingDevice::SetSwapChain(int32_t index) {
  Record("SetSwapChain", FormatArgs("%d", index));
}

void RecordingDevice::DeleteSwapChain(int32_t index) {
  Record("DeleteSwapChain", FormatArgs("%d", index));
}

void RecordingDevice::SetSwapInterval(int32_t interval) {
  Record("SetSwapInterval", FormatArgs("%d", interval));
}

// ---- Draw stacks ----

void RecordingDevice::ClearDrawStack(int32_t stack) {
  Record("ClearDrawStack", FormatArgs("%d", stack));
  krRDevBase::ClearDrawStack(stack);
}

void RecordingDevice::DrawStack(int32_t stack) {
  Record("DrawStack", FormatArgs("%d", stack));
  // The stack is recorded before the base works through it, so the nodes it draws come after this
  // entry in the list.
  krRDevBase::DrawStack(stack);
}

void RecordingDevice::DrawNode(defRenderNode* node) {
  // A null node leaves no trace in the record either.
  if (!node) return;
  if (auto* call = RecordDraw("DrawNode", "", false)) {
    call->object = node->drawable;
    call->object2 = node->shader;
    // The world matrix is copied, so the entry stays valid when the node is cleared or used again.
    call->matrix = node->world;
  }
  // A node with a shader gets back the matrices stored with it; one without has just its world
  // matrix to set. This comes before the callback, so a test's onDrawNode sees the device state
  // that belongs to the node.
  if (node->shader)
    RestoreNodeMatrices(*node);
  else
    SetWorldState(node->world);
  if (onDrawNode) onDrawNode(node);
}
