/*
 * Turns the statements of an effect script into lists of constants, aliases and textures, and
 * sends those lists to a device program. Parse only fills the lists and picks the program file;
 * the caller compiles that file and stores the result in shaderIndex. ResolveTextures must run
 * before Apply, which passes on whatever texture handles it finds. Registry textures need no such
 * step, because Apply looks them up itself. Reload repeats parsing, resolving and sending for a
 * program that is already compiled.
 */
#include "engine/render/kr_effect.h"

#include "engine/core/kr_log.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_shaderparam.h"
#include "engine/render/kr_texture.h"

#include <cstring>

namespace {

struct defNamedValue {
  const char* name;
  int32_t value;
};

// Two names may share an id: SpecularPower equals Shininess, and lightColor equals lightDiffuse.
// The texture names count up from kSemTexture0, so those ten ids must stay consecutive.
constexpr defNamedValue kSemantics[] = {
    {"World", kSemWorld},
    {"Projection", kSemProjection},
    {"WorldView", kSemWorldView},
    {"View", kSemView},
    {"WorldInverse", kSemWorldInverse},
    {"WorldInverseTranspose", kSemWorldInverseTranspose},
    {"WorldViewInverse", kSemWorldViewInverse},
    {"WorldViewInverseTranspose", kSemWorldViewInverseTranspose},
    {"WorldViewProjection", kSemWorldViewProjection},
    {"WorldViewProjectionInverse", kSemWorldViewProjectionInverse},
    {"WorldViewProjectionInverseTranspose", kSemWorldViewProjectionInverseTranspose},
    {"ViewProjection", kSemViewProjection},
    {"ViewInverse", kSemViewInverse},
    {"ViewInverseTranspose", kSemViewInverseTranspose},
    {"ViewProjectionInverse", kSemViewProjectionInverse},
    {"ViewProjectionInverseTranspose", kSemViewProjectionInverseTranspose},
    {"ProjectionInverse", kSemProjectionInverse},
    {"ProjectionInverseTranspose", kSemProjectionInverseTranspose},
    {"TextureMatrix", kSemTextureMatrix},
    {"materialAmbient", kSemMaterialAmbient},
    {"materialDiffuse", kSemMaterialDiffuse},
    {"materialSpecular", kSemMaterialSpecular},
    {"materialEmission", kSemMaterialEmission},
    {"Shininess", kSemShininess},
    {"SpecularPower", kSemShininess},
    {"lightPos", kSemLightPos},
    {"lightDirect", kSemLightDirection},
    {"lightColor", kSemLightDiffuse},
    {"lightDiffuse", kSemLightDiffuse},
    {"lightAmbient", kSemLightAmbient},
    {"Texture0", kSemTexture0},
    {"Texture1", kSemTexture0 + 1},
    {"Texture2", kSemTexture0 + 2},
    {"Texture3", kSemTexture0 + 3},
    {"Texture4", kSemTexture0 + 4},
    {"Texture5", kSemTexture0 + 5},
    {"Texture6", kSemTexture0 + 6},
    {"Texture7", kSemTexture0 + 7},
    {"Texture8", kSemTexture0 + 8},
    {"Texture9", kSemTexture0 + 9},
    {"NormalCube", kSemNormalCube},
    {"EnvCube", kSemEnvCube},
    {"FogStart", kSemFogStart},
    {"FogEnd", kSemFogEnd},
    {"FogDensity", kSemFogDensity},
    {"FogColor", kSemFogColor},
    {"eyePos", kSemEyePos},
    {"Time", kSemTime},
    {"ScrW", kSemScreenWidth},
    {"ScrH", kSemScreenHeight},
};

constexpr defNamedValue kVertexInputs[] = {
    {"Pos", kInputPosition},      {"Normal", kInputNormal},     {"Diffuse", kInputDiffuse},
    {"Color", kInputDiffuse},     {"Specular", kInputSpecular}, {"UV", kInputUV},
    {"UV2", kInputUV2},           {"LMUV", kInputUV2},          {"Tangent", kInputTangent},
    {"BINormal", kInputBinormal}, {"Weight", kInputWeight},     {"BoneIndex", kInputBoneIndex},
};

// Mask of the bits that choose a texture's kind; Parse clears them together before it sets a new
// one.
constexpr uint32_t kTextureKinds = kTex1D | kTex2D | kTexCube | kTexVolume;

// On a miss `*out` is left untouched, so callers put their default in it first, as SemanticId does
// with kSemNone.
template <size_t N> bool Lookup(const defNamedValue (&table)[N], const char* word, int32_t* out) {
  for (const defNamedValue& entry : table) {
    if (krSameWord(word, entry.name)) {
      *out = entry.value;
      return true;
    }
  }
  return false;
}

// The constant type a Set command makes, or 0 for other commands.
int32_t ParamTypeOf(const char* key) {
  if (krSameWord(key, "Set")) return kParamFloat;
  if (krSameWord(key, "SetVec4")) return kParamVector;
  if (krSameWord(key, "SetMat4")) return kParamMatrix;
  // Parse takes 0 to mean that the command is not a constant, so the kParam* types returned above
  // must be nonzero.
  return 0;
}

// Compares exactly two characters, so a longer prefix would not be checked in full. Without a
// device or a name the answer is false.
bool DeviceNameStarts(krRDevBase* device, const char* prefix) {
  if (!device) return false;
  const char* name = device->GetName();
  return name && std::strncmp(name, prefix, 2) == 0;
}

} // namespace

int32_t SemanticId(const char* name) {
  int32_t id = kSemNone;
  Lookup(kSemantics, name, &id);
  return id;
}

bool ValidShaderIndex(krRDevBase* device, int32_t index) {
  // Without a device the second rule applies, so index 0 counts as valid there, while an OpenGL
  // device refuses it.
  return DeviceNameStarts(device, "GL") ? index > 0 : index >= 0;
}

krEffect::~krEffect() {
  ClearParameters();
}

void krEffect::ClearParameters() {
  params.DeleteAll();
  aliases.DeleteAll();
  textures.DeleteAll();
  textureIds.DeleteAll();
}

void krEffect::Parse(krReader& reader, krRDevBase* device) {
  while (char* key = reader.NextStatement()) {
    const int32_t paramType = ParamTypeOf(key);
    if (krSameWord(key, "Name")) {
      if (char* word = reader.NextWord()) name.Set(word);
    } else if (krSameWord(key, "Vertex")) {
      while (char* word = reader.NextWord()) {
        int32_t bit = 0;
        // Bits are added to those already set, so the inputs may be spread over several Vertex
        // lines; an unknown word adds nothing.
        if (Lookup(kVertexInputs, word, &bit)) vertexInputs |= (uint32_t)bit;
      }
    } else if (paramType) {
      // A constant without a name is not stored. Each further word becomes one float: `SetVec4
      // tint 1 0.5 0 1` gives a vector constant holding four values.
      if (char* word = reader.NextWord()) {
        auto* param = new defEffectParam();
        param->name.Set(word);
        param->type = paramType;
        while (char* value = reader.NextWord()) param->values.Add(krToFloat(ParseFloat(value)));
        params.Add(param);
      }
    } else if (krSameWord(key, "Alias")) {
      char* uniform = reader.NextWord();
      char* semantic = reader.NextWord();
      if (uniform) {
        auto* alias = new defEffectAlias();
        alias->name.Set(uniform);
        alias->semantic.Set(semantic);
        // Looking the id up here spares Apply a search through the names. An alias with an unknown
        // semantic stays in the list with id 0, and Apply still passes its text to the device.
        alias->id = SemanticId(semantic);
        aliases.Add(alias);
      }
    } else if (krSameWord(key, "Texture")) {
      char* sampler = reader.NextWord();
      char* file = reader.NextWord();
      if (sampler && file) {
        auto* tex = new defEffectTex();
        tex->sampler.Set(sampler);
        tex->name.Set(file);
        while (char* option = reader.NextWord()) {
          uint32_t kind = 0;
          if (krSameWord(option, "Cube"))
            kind = kTexCube;
          else if (krSameWord(option, "1D"))
            kind = kTex1D;
          else if (krSameWord(option, "2D"))
            kind = kTex2D;
          else if (krSameWord(option, "3D"))
            kind = kTexVolume;
          else if (krSameWord(option, "NoMip"))
            tex->flags &= ~kTexMipmaps;
          else if (krSameWord(option, "NoCompress"))
            tex->flags &= ~kTexCompress;
          // The old kind is cleared before the new one is set, so the last kind option wins. With
          // the default 0xB, `Cube` swaps the two-dimensional bit for the cube bit and keeps
          // mipmaps and compression; NoMip and NoCompress leave `kind` at 0 and skip this.
          if (kind) tex->flags = (tex->flags & ~kTextureKinds) | kind;
        }
        textures.Add(tex);
      }
    } else if (krSameWord(key, "TextureID")) {
      char* sampler = reader.NextWord();
      char* registryKey = reader.NextWord();
      // This form reads no options, and `name` holds a registry key instead of a file. The handle
      // stays 0 until BindRegistryTextures looks the key up.
      if (sampler && registryKey) {
        auto* tex = new defEffectTex();
        tex->sampler.Set(sampler);
        tex->name.Set(registryKey);
        textureIds.Add(tex);
      }
    } else if (krSameWord(key, "FX")) {
      char* file = reader.NextWord();
      // A script may carry both an FX and a GLSL line; only the one matching the device is taken.
      // If neither matches, programFile keeps what the caller put there.
      if (file && DeviceNameStarts(device, "DX")) programFile.Set(file);
    } else if (krSameWord(key, "GLSL")) {
      char* file = reader.NextWord();
      if (file && DeviceNameStarts(device, "GL")) programFile.Set(file);
    }
    // Runs after each statement, once its words have been read, so a faulty line is reported and
    // parsing goes on with the next.
    reader.ReportError();
  }
}

void krEffect::ResolveTextures(krTexture& table) {
  for (defEffectTex* tex : textures) {
    tex->texture = table.LoadTexture(tex->name.GetText(), tex->flags);
    // A negative load result becomes 0, the value an unresolved texture starts with, so Apply
    // never passes on a negative handle from this list.
    if (tex->texture < 0) tex->texture = 0;
  }
}

bool krEffect::Reload(krRDevBase* device, krTexture* table) {
  // A bare program has no script to read again, so its lists are left alone.
  if (scriptFile.IsEmpty()) return false;
  // Parse appends to the lists, so without this each reload would add a second copy of every
  // entry. They are already empty if opening the file then fails.
  ClearParameters();
  LogMessage(kLogSuccess, "krEffect::Reload %s", scriptFile.GetText());
  krReader reader;
  if (!reader.Open(scriptFile.GetText(), nullptr)) return false;
  // The program stays compiled: keep its file name as it was.
  KRSTR program = programFile;
  Parse(reader, device);
  programFile = program;
  // Has to come before Apply, since the textures just parsed still hold handle 0.
  if (table) ResolveTextures(*table);
  Apply(device);
  return true;
}

void krEffect::BindRegistryTextures(krRDevBase* device) {
  // Without a device or its settings the handles keep their earlier values.
  if (!device || !device->GetSettings()) return;
  for (defEffectTex* tex : textureIds)
    tex->texture = device->GetSettings()->FindTextureName(tex->name.GetText());
}

void krEffect::Apply(krRDevBase* device) {
  if (!device || shaderIndex < 0 || !ValidShaderIndex(device, shaderIndex)) return;
  // Repeated on each Apply, so a texture registered under its key after the effect was loaded is
  // picked up the next time.
  BindRegistryTextures(device);
  for (const defEffectParam* param : params) {
    defShaderParam value;
    value.name = param->name.GetText();
    value.type = param->type;
    // The record borrows the constant's floats and name without copying them; they stay valid only
    // while the constant exists and its list is unchanged.
    value.data = param->values.data;
    // Four bytes per float: a matrix constant with 16 values gives 64.
    value.bytes = 4 * param->values.count;
    device->SetShaderParam(shaderIndex, value);
  }
  for (const defEffectAlias* alias : aliases) {
    defShaderAutoParam auto_;
    auto_.name = alias->name.GetText();
    auto_.semantic = alias->semantic.GetText();
    auto_.id = alias->id;
    device->SetShaderAutoParam(shaderIndex, auto_);
  }
  for (const defEffectTex* tex : textures)
    device->SetShaderTexture(shaderIndex, tex->sampler.GetText(), tex->texture);
  // Registry textures go last, so for a sampler named in both lists this is the later call.
  for (const defEffectTex* tex : textureIds)
    device->SetShaderTexture(shaderIndex, tex->sampler.GetText(), tex->texture);
}

defEffectParam* krEffect::FindParam(const char* paramName) {
  // If a script sets the same name twice, the first one in script order is returned.
  for (defEffectParam* param : params)
    if (krSameWord(param->name.GetText(), paramName)) return param;
  return nullptr;
}
