// Fuzz target for shader and effect scripts. The input is cut at the first line "====": the part
// before it is a shader script, the part after it the text of every other file the shaders ask
// for (effect scripts named by KRX, textures). Every shader is resolved and animated over a few
// frames of different lengths, the effects are reloaded, and the second part is also read as an
// effect script on its own.
#include "engine/core/kr_file.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_effect.h"
#include "engine/render/kr_shadermgr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string other;

std::unique_ptr<krFile> OpenOther(const char* name, const char*) {
  if (!name) return nullptr;
  auto file = std::make_unique<krFile>();
  if (!file->AttachCopy(name, other.data(), other.size())) return nullptr;
  return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find("\n====\n");
  const std::string shaders = input.substr(0, cut);
  other = cut == std::string::npos ? std::string() : input.substr(cut + 6);

  krFileOpener saved = krOpenFile;
  krOpenFile = OpenOther;
  {
    krShaderMgr mgr; // no device: nothing is created or compiled, all scripts are still read
    mgr.Load("fuzz.shader", 1, shaders.data(), (int32_t)shaders.size());
    for (krShader* shader : mgr.shaders) mgr.Resolve(shader);
    const float steps[] = {0.0f, 0.016f, 0.5f, 3.0f, 1000.0f};
    for (float dt : steps) mgr.Update(dt);
    mgr.effects.ReloadAll(&mgr);
    mgr.Get("a");

    std::string text = other;
    krReader reader(text.data(), (int32_t)text.size(), "fuzz.krx");
    krEffect effect;
    effect.Parse(reader, nullptr);
    effect.FindParam("a");
  }
  krOpenFile = saved;
  return 0;
}
