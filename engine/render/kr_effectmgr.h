// krEffectMgr: loads and owns the effects of a shader manager. An effect comes from an effect
// script (registered under the script's file name) or is a bare program file (registered under
// the program's name); both are also known by their device program index. Deleting an effect
// deletes its device program.
//
// Programs are compiled by the manager's device: the one given to SetDevice, else the current
// device. Without a device nothing is compiled.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_map.h"

#include <cstdint>

class krEffect;
class krRDevBase;
class krShaderMgr;

class krEffectMgr {
public:
  kr::List<krEffect*> effects; // owned, in load order
  krIMap<krEffect*> effectByScript;
  krIMap<krEffect*> effectByProgram;
  krVMap<krEffect*> effectByIndex;

  krEffectMgr() = default;
  krEffectMgr(const krEffectMgr&) = delete;
  krEffectMgr& operator=(const krEffectMgr&) = delete;
  virtual ~krEffectMgr();

  void SetDevice(krRDevBase* device) { ownDevice = device; }
  krRDevBase* Device() const;

  // Rereads every effect's script and applies it again (programs are not recompiled); textures
  // are resolved with the shader manager's texture table when one is given.
  virtual void ReloadAll(krShaderMgr* shaders);
  // An effect script: the known script's program index; 0 when the file cannot be read;
  // otherwise the script is parsed, its program compiled (CreateShader), its textures resolved
  // (when a shader manager is given), its parameters applied once, and the program index
  // returned (the device's failure value when it did not compile).
  virtual int32_t LoadEffect(const char* fileName, krShaderMgr* shaders);
  // Deletes every effect and its device program.
  virtual void Clear();
  // A program file without a script: 0 for an empty name; the known program's index; otherwise
  // CreateShader, and a successful result is registered as an effect of that program alone.
  virtual int32_t LoadProgram(const char* fileName);
  // The index when an effect holds that program, else 0.
  virtual int32_t TestShader(int32_t index);
  // The effect of that program name or, failing that, script name; none (logged "%s not found")
  // when neither is known.
  virtual krEffect* Find(const char* name);

private:
  krRDevBase* ownDevice = nullptr;

  void Register(krEffect* effect);
};
