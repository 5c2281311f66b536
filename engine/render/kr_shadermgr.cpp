/*
 * Loads shader scripts and makes named shaders ready for drawing on demand. Load feeds a file or
 * memory text to Parse, which creates shaders through NewShader; Get finds one by name and
 * resolves it, and Update then animates it. Resolve loads textures before it copies their indices,
 * and programs before the device binds the effects.
 */
#include "engine/render/kr_shadermgr.h"

#include "engine/core/kr_file.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_effect.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"

#include <cstring>

namespace {

// The part of a path after its last folder separator.
const char* FileNamePart(const char* path) {
  const char* part = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') part = p + 1;
  return part;
}

} // namespace

krShaderMgr::~krShaderMgr() {
  Clear();
}

void krShaderMgr::SetDevice(krRDevBase* device) {
  ownDevice = device;
  textures.SetDevice(device);
  effects.SetDevice(device);
}

krRDevBase* krShaderMgr::Device() const {
  return ownDevice ? ownDevice : CurrentDevice();
}

bool krShaderMgr::Load(const char* fileName, int32_t group, const char* data, int32_t size) {
  if (!fileName || !*fileName) return false;
  if (data) {
    krFile file;
    // A negative size needs zero-terminated text, because strlen then measures it.
    const size_t bytes = size < 0 ? std::strlen(data) : (size_t)size;
    if (!file.AttachCopy(fileName, data, bytes)) return false;
    krReader reader(&file);
    Parse(reader, group);
  } else {
    krReader reader;
    if (!reader.Open(fileName, nullptr)) return false;
    Parse(reader, group);
  }
  // Reached only after a successful open, so a failed load keeps the earlier name.
  name.Set(FileNamePart(fileName));
  return true;
}

krShader* krShaderMgr::NewShader(const char* shaderName, int32_t group) {
  auto* shader = new krShader();
  shader->owner = this;
  shader->name.Set(shaderName);
  shader->group = group;
  shader->index = shaders.Add(shader);
  // A nameless shader is still owned by the list, but it is not entered for lookup by name.
  if (shaderName && *shaderName) shaderByName.Set(shaderName, shader);
  return shader;
}

krShader* krShaderMgr::Find(const char* shaderName) {
  krShader* shader = nullptr;
  if (!shaderByName.Find(shaderName, &shader)) return nullptr;
  return shader;
}

krShader* krShaderMgr::Get(const char* shaderName) {
  krShader* shader = Find(shaderName);
  if (shader) Resolve(shader);
  return shader;
}

void krShaderMgr::Resolve(krShader* shader) {
  if (!shader || shader->IsResolved()) return;
  for (krShaderPass* pass : shader->passes) {
    for (defTex* tex : pass->textures) tex->Resolve(textures);
    for (defTex* tex : pass->frames) tex->Resolve(textures);
    pass->textureIndex = pass->texture ? pass->texture->texture : 0;
    // A program file wins over an effect script; with neither, an index set by the FX command
    // stays.
    if (!pass->programFile.IsEmpty()) {
      pass->effectIndex = effects.LoadProgram(pass->programFile.GetText());
    } else if (!pass->effectName.IsEmpty()) {
      pass->effectIndex = effects.LoadEffect(pass->effectName.GetText(), this);
      pass->effect = effects.Find(pass->effectName.GetText());
    }
  }
  if (krRDevBase* device = Device()) device->BindShaderEffects(shader);
  if (shader->passes.count > 0 && !(shader->passes[0]->flags & kPassNoDepthWrite))
    shader->flags |= kShaderOpaque;
  else
    shader->flags &= ~kShaderOpaque;
  // Set even when a texture or program could not be loaded, so later calls do not try again.
  shader->flags |= kShaderResolved;
}

void krShaderMgr::Update(float seconds) {
  for (krShader* shader : shaders) {
    if (!shader->IsResolved()) continue;
    for (krShaderPass* pass : shader->passes) pass->Animate(seconds, shader);
  }
}

void krShaderMgr::Clear() {
  name.Set(nullptr);
  shaders.DeleteAll();
  effects.Clear();
  textures.Clear();
  // The map holds plain pointers to the shaders deleted above, so it must be emptied before the
  // next lookup.
  shaderByName.Reset();
}
