// krShaderMgr: the shaders of one owner (the 3D view, the widget system), read from shader
// scripts, with the texture table that resolves their texture references and the effect manager
// that loads their GPU programs. A shader is resolved lazily, the first time it is asked for;
// each frame Update advances the animations of resolved shaders.
//
// Shader script: line statements read with krReader. "Shader name" names the next shader; the
// first "{" creates it (registered under its lower-case name), a "{" inside it opens a pass, "}"
// closes the pass or the shader. Command words and enumerated arguments are matched without
// regard to case; a first word that is a number is the command's index (1 Shader .. 48
// BorderColor); an enumerated argument not in its table is read as an integer. Pass commands
// outside a pass are ignored. A missing value reads as 0 and its line is reported as
// "%s Line %d Error!"; a value that would index past its table (a wave or modifier type, a
// colour mode, a coordinate set) is reported the same way and changes nothing.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_map.h"
#include "engine/core/kr_str.h"
#include "engine/render/kr_effectmgr.h"
#include "engine/render/kr_shader.h"
#include "engine/render/kr_texture.h"

#include <cstdint>

class krReader;
class krRDevBase;

class krShaderMgr {
public:
  KRSTR name; // file name (without folders) of the last script loaded
  krTexture textures;
  krEffectMgr effects;
  kr::List<krShader*> shaders; // owned; a shader's index is its position
  krIMap<krShader*> shaderByName;

  krShaderMgr() = default;
  krShaderMgr(const krShaderMgr&) = delete;
  krShaderMgr& operator=(const krShaderMgr&) = delete;
  virtual ~krShaderMgr();

  // The device of the textures, programs and BindShaderEffects; null returns to the current one.
  void SetDevice(krRDevBase* device);
  krRDevBase* Device() const;

  // Reads a shader script from the file (through the engine's file opener) or, when `data` is
  // given, from those `size` bytes (a negative size: zero-terminated text) under the file's name.
  // Shaders get the group value. False when the file cannot be read.
  bool Load(const char* fileName, int32_t group = 0, const char* data = nullptr, int32_t size = -1);
  // Reads shader statements from a reader to its end.
  void Parse(krReader& reader, int32_t group);
  // The shader of that name (any letter case), or none.
  krShader* Find(const char* shaderName);
  // Find, then Resolve.
  krShader* Get(const char* shaderName);
  // Resolves the pass textures and programs once: texture references and animation frames
  // through the texture table, a program file or effect script per pass through the effect
  // manager; then BindShaderEffects, the opaque bit (set unless the first pass does not write
  // depth) and the resolved flag.
  void Resolve(krShader* shader);
  // One animation step of `seconds` for every pass of every resolved shader.
  void Update(float seconds);
  // Forgets the name, deletes every shader and clears the effect manager and the texture table.
  void Clear();

private:
  krRDevBase* ownDevice = nullptr;

  krShader* NewShader(const char* shaderName, int32_t group);
};
