/*
 * Loads effects once per file name and answers later requests from its maps. LoadEffect and
 * LoadProgram both end in Register, which adds the effect to the owning list and files it by name
 * and by program index. The maps hold plain pointers into that list, so they must be emptied
 * whenever the effects are deleted, as Clear does.
 */
#include "engine/render/kr_effectmgr.h"

#include "engine/core/kr_log.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_effect.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_shadermgr.h"

krEffectMgr::~krEffectMgr() {
  Clear();
}

krRDevBase* krEffectMgr::Device() const {
  return ownDevice ? ownDevice : CurrentDevice();
}

// The effect's file names and shaderIndex must be final before this call, because the map keys are
// taken from them here. A script effect is filed under its script name only, even though it also
// has a program file.
void krEffectMgr::Register(krEffect* effect) {
  effects.Add(effect);
  if (!effect->scriptFile.IsEmpty())
    effectByScript.Set(effect->scriptFile.GetText(), effect);
  else if (!effect->programFile.IsEmpty())
    effectByProgram.Set(effect->programFile.GetText(), effect);
  if (ValidShaderIndex(Device(), effect->shaderIndex))
    effectByIndex.Set((uint32_t)effect->shaderIndex, effect);
}

int32_t krEffectMgr::LoadEffect(const char* fileName, krShaderMgr* shaders) {
  if (!fileName || !*fileName) return 0;
  krEffect* known = nullptr;
  // A script whose program failed to compile is registered too, so asking again returns the same
  // failure value without a new attempt.
  if (effectByScript.Find(fileName, &known) && known) return known->shaderIndex;
  krReader reader;
  if (!reader.Open(fileName, nullptr)) return 0;
  krRDevBase* device = Device();
  auto* effect = new krEffect();
  effect->scriptFile.Set(fileName);
  // Stands in as the program file when the script has no FX or GLSL line for this device.
  effect->programFile.Set(fileName);
  effect->Parse(reader, device);
  // Without a device shaderIndex stays -1, and the Apply below does nothing.
  if (device) effect->shaderIndex = device->CreateShader(effect->programFile.GetText());
  if (shaders) effect->ResolveTextures(shaders->textures);
  effect->Apply(device);
  Register(effect);
  return effect->shaderIndex;
}

int32_t krEffectMgr::LoadProgram(const char* fileName) {
  if (!fileName || !*fileName) return 0;
  krEffect* known = nullptr;
  if (effectByProgram.Find(fileName, &known) && known) return known->shaderIndex;
  krRDevBase* device = Device();
  if (!device) return 0;
  const int32_t index = device->CreateShader(fileName);
  if (index < 0) return index;
  // A failed compile on the OpenGL device (0) is not kept: the next request tries again.
  if (!ValidShaderIndex(device, index)) return index;
  auto* effect = new krEffect();
  effect->programFile.Set(fileName);
  effect->shaderIndex = index;
  Register(effect);
  return index;
}

int32_t krEffectMgr::TestShader(int32_t index) {
  krEffect* effect = nullptr;
  // The sign is tested before the cast, which would turn -1 into a large unsigned key.
  if (index < 0 || !effectByIndex.Find((uint32_t)index, &effect) || !effect) return 0;
  return index;
}

krEffect* krEffectMgr::Find(const char* name) {
  krEffect* effect = nullptr;
  if (effectByProgram.Find(name, &effect) && effect) return effect;
  if (effectByScript.Find(name, &effect) && effect) return effect;
  LogMessage(kLogError, "%s not found", name ? name : "");
  return nullptr;
}

void krEffectMgr::ReloadAll(krShaderMgr* shaders) {
  krRDevBase* device = Device();
  for (krEffect* effect : effects)
    if (!effect->scriptFile.IsEmpty())
      effect->Reload(device, shaders ? &shaders->textures : nullptr);
}

void krEffectMgr::Clear() {
  // The destructor comes through here as well, so a device given to SetDevice must outlive the
  // manager.
  krRDevBase* device = Device();
  for (krEffect* effect : effects) {
    if (device && ValidShaderIndex(device, effect->shaderIndex))
      device->DeleteShader(effect->shaderIndex);
    effect->shaderIndex = -1;
  }
  // Device programs are deleted first, while the effects still hold their indices.
  effects.DeleteAll();
  effectByScript.Reset();
  effectByProgram.Reset();
  effectByIndex.Reset();
}
