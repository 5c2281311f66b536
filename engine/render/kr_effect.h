// krEffect: the parameters of a GPU program, read from an effect script. The script names the
// program file (a GLSL file for the OpenGL device, an FX file for Direct3D), the vertex inputs
// the program reads, constant parameters, automatic parameters that the device fills from its
// own state by semantic id, and textures by file or by a key of the device's name registry.
// Effects are loaded and owned by krEffectMgr (kr_effectmgr.h); when a pass with an effect is
// applied, the device lets the effect send its parameters (Apply).
//
// Effect script commands (matched without regard to case; unknown commands are ignored):
//   Name name                 the effect's name
//   Vertex input...           Pos Normal Diffuse|Color Specular UV UV2|LMUV Tangent BINormal
//                             Weight BoneIndex
//   Set / SetVec4 / SetMat4 name float...   a constant of float, vector or matrix type
//   Alias uniform semantic    an automatic parameter (unknown semantic names give id 0)
//   Texture sampler file option...          Cube 1D 2D 3D select the kind, NoMip, NoCompress
//   TextureID sampler key     a texture of the device's name registry
//   FX file / GLSL file       the program file, taken on a device whose name begins DX / GL
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_str.h"

#include <cstdint>

class krReader;
class krRDevBase;
class krTexture;

// Vertex input bits (krEffect::vertexInputs).
constexpr uint32_t kInputPosition = 0x1;
constexpr uint32_t kInputNormal = 0x2;
constexpr uint32_t kInputDiffuse = 0x8;
constexpr uint32_t kInputSpecular = 0x10;
constexpr uint32_t kInputUV = 0x20;
constexpr uint32_t kInputUV2 = 0x40;
constexpr uint32_t kInputTangent = 0x80;
constexpr uint32_t kInputBinormal = 0x100;
constexpr uint32_t kInputWeight = 0x200;
constexpr uint32_t kInputBoneIndex = 0x400;

// Flags of an effect texture when no option is given: mipmaps, compress, two-dimensional.
constexpr uint32_t kEffectTextureFlags = 0xB;

// The semantic id of a semantic name (any letter case, as listed in kr_shaderparam.h); 0 when
// unknown.
int32_t SemanticId(const char* name);
// Whether a program index names a program on that device: above 0 on the OpenGL device (whose
// failure value is 0), 0 or above on others (whose failure value is -1).
bool ValidShaderIndex(krRDevBase* device, int32_t index);

// A constant parameter: its name, value type (kParamFloat, kParamVector, kParamMatrix) and floats.
struct defEffectParam {
  KRSTR name;
  int32_t type = 0;
  kr::List<float> values;
  virtual ~defEffectParam() = default;
};

// An automatic parameter: the uniform's name and the semantic that fills it.
struct defEffectAlias {
  KRSTR name;
  KRSTR semantic;
  int32_t id = 0;
  virtual ~defEffectAlias() = default;
};

// A texture of the program: the sampler it feeds and the texture file (or registry key).
struct defEffectTex {
  KRSTR sampler;
  KRSTR name;
  int32_t texture = 0;
  uint32_t flags = kEffectTextureFlags;
  virtual ~defEffectTex() = default;
};

class krEffect {
public:
  int32_t shaderIndex = -1; // the device's program index; negative: none
  KRSTR name;
  KRSTR programFile; // from FX or GLSL; the script's file name until then
  KRSTR scriptFile;  // the file the effect was read from; empty for a bare program
  uint32_t vertexInputs = 0;
  kr::List<defEffectParam*> params;   // owned
  kr::List<defEffectAlias*> aliases;  // owned
  kr::List<defEffectTex*> textures;   // owned, by file
  kr::List<defEffectTex*> textureIds; // owned, by registry key

  krEffect() = default;
  krEffect(const krEffect&) = delete;
  krEffect& operator=(const krEffect&) = delete;
  virtual ~krEffect();

  // Reads the script's statements to the end. `device` chooses between FX and GLSL lines (none
  // takes neither). Lines with missing values are reported as "%s Line %d Error!".
  virtual void Parse(krReader& reader, krRDevBase* device);
  // Loads every texture by file through the texture table.
  virtual void ResolveTextures(krTexture& table);
  // Drops constants, aliases and textures and reads the script again (the program is kept);
  // textures are resolved when a table is given. False when the script cannot be read.
  virtual bool Reload(krRDevBase* device, krTexture* table);
  // Sends every constant, automatic parameter and texture to the device's program. Nothing for a
  // negative shader index or without a device.
  virtual void Apply(krRDevBase* device);
  // Looks up the registry textures in the device's name registry (0 when not registered).
  virtual void BindRegistryTextures(krRDevBase* device);
  // The constant of that name (any letter case), or none.
  virtual defEffectParam* FindParam(const char* paramName);

  // Empties constants, aliases and both texture lists.
  void ClearParameters();
};
