// Effect scripts and the effect manager: parsing, the device's choice of program line, applying
// parameters, loading once, reloading, and releasing programs.
#include "engine/core/kr_reader.h"
#include "engine/render/kr_effect.h"
#include "engine/render/kr_effectmgr.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_shadermgr.h"
#include "tests/engine/render/support/recording_device.h"
#include "tests/engine/render/texture_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One script serves every parsing check. It holds both an FX and a GLSL line, so the device's
// choice can be seen, and a few words the parser doesn't know (Unknown, NoSuchSemantic, Mystery)
// that must not stop the lines around them from being read.
const char* kScript =
    "Name Glow\n"
    "Vertex Pos Normal UV Color Unknown\n"
    "Set strength 0.5\n"
    "SetVec4 tint 1 0.5 0.25 1\n"
    "SetMat4 bones 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1\n"
    "Alias mvp WorldViewProjection\n"
    "Alias clock time\n"
    "Alias odd NoSuchSemantic\n"
    "Texture diffuseMap base.png\n"
    "Texture skyMap sky.dds Cube NoMip\n"
    "Texture lineMap line.png 1d NoCompress\n"
    "TextureID shadow shadowmap\n"
    "FX glow.fx\n"
    "GLSL glow.glsl\n"
    "Mystery 1 2 3\n";

// A null device is allowed. The script text and the reader are gone once this returns, so the
// effect must not keep pointers into either.
std::unique_ptr<krEffect> Parsed(const char* script, krRDevBase* device) {
  std::string text = script;
  krReader reader(text.data(), (int32_t)text.size(), "glow.krx");
  auto effect = std::make_unique<krEffect>();
  effect->Parse(reader, device);
  return effect;
}

} // namespace

TEST(Effect, ScriptListsInputsConstantsAliasesAndTextures) {
  RecordingDevice gl(krColorOrder::RGBA);
  std::string text = kScript;
  krReader reader(text.data(), (int32_t)text.size(), "glow.krx");
  krEffect e;
  e.Parse(reader, &gl);
  EXPECT_EQ(e.name.GetText(), std::string("Glow"));
  // Color sets the kInputDiffuse bit, and the unrecognised word adds no bit.
  EXPECT_EQ(e.vertexInputs, kInputPosition | kInputNormal | kInputUV | kInputDiffuse);
  ASSERT_EQ(e.params.count, 3);
  // Set, SetVec4 and SetMat4 each give their own type number, which Apply later passes to the
  // device unchanged.
  EXPECT_EQ(e.params[0]->type, 10);
  EXPECT_EQ(e.params[1]->type, 35);
  EXPECT_EQ(e.params[2]->type, 38);
  EXPECT_EQ(e.params[1]->values.count, 4);
  // Two 4x4 matrices on one line make a single parameter of 2 * 16 = 32 values.
  EXPECT_EQ(e.params[2]->values.count, 32);
  EXPECT_FLOAT_EQ(e.params[1]->values[2], 0.25f);
  EXPECT_EQ(e.FindParam("TINT"), e.params[1]);
  EXPECT_EQ(e.FindParam("absent"), nullptr);
  ASSERT_EQ(e.aliases.count, 3);
  EXPECT_EQ(e.aliases[0]->id, 9);
  EXPECT_EQ(e.aliases[1]->id, 47) << "semantic names match in any letter case";
  // An alias with an unknown semantic stays in the list with id 0 instead of being dropped.
  EXPECT_EQ(e.aliases[2]->id, 0);
  ASSERT_EQ(e.textures.count, 3);
  // The options change these default flags. Cube NoMip drops 1 and swaps 8 for 0x10, giving 0x12;
  // 1d NoCompress drops 2 and swaps 8 for 4, giving 0x5.
  EXPECT_EQ(e.textures[0]->flags, 0xBu);
  EXPECT_EQ(e.textures[1]->flags, 0x12u) << "cube, compressed, no mipmaps";
  EXPECT_EQ(e.textures[2]->flags, 0x5u) << "one-dimensional with mipmaps";
  ASSERT_EQ(e.textureIds.count, 1);
  EXPECT_EQ(e.textureIds[0]->name.GetText(), std::string("shadowmap"));
  EXPECT_EQ(e.programFile.GetText(), std::string("glow.glsl"));

  // The FX line comes before the GLSL line, so this result shows that the device's colour order
  // picks the program, not whichever line is read last.
  RecordingDevice dx(krColorOrder::ARGB);
  EXPECT_EQ(Parsed(kScript, &dx)->programFile.GetText(), std::string("glow.fx"));
  EXPECT_TRUE(Parsed(kScript, nullptr)->programFile.IsEmpty());
}

TEST(Effect, SemanticTable) {
  EXPECT_EQ(SemanticId("World"), 1);
  EXPECT_EQ(SemanticId("ViewProjectionInverseTranspose"), 16);
  EXPECT_EQ(SemanticId("TextureMatrix"), 19);
  EXPECT_EQ(SemanticId("SpecularPower"), 25);
  EXPECT_EQ(SemanticId("lightColor"), 28);
  EXPECT_EQ(SemanticId("Texture9"), 39);
  EXPECT_EQ(SemanticId("fogColor"), 45);
  EXPECT_EQ(SemanticId("ScrH"), 49);
  // Names match as a whole: Texture10 must not be taken for a shorter Texture name. 0 means no
  // match, so real ids start at 1.
  EXPECT_EQ(SemanticId("Texture10"), 0);
  EXPECT_EQ(SemanticId(nullptr), 0);
}

TEST(Effect, ApplySendsEveryParameterOnTheProgram) {
  // Declared before the device, which is given its address, so that it is destroyed after it.
  krRDevice settings;
  RecordingDevice dev(krColorOrder::RGBA, &settings);
  std::unique_ptr<krEffect> parsed = Parsed(kScript, &dev);
  krEffect& e = *parsed;
  // Parsing alone loads no textures, so a handle is set by hand here; skyMap and lineMap keep 0
  // and are still sent.
  e.textures[0]->texture = 4;
  // Registered in a different letter case from the script's shadowmap, so the lookup by name must
  // ignore case.
  settings.RegisterTextureName("ShadowMap", 9);
  e.Apply(&dev); // no program yet
  EXPECT_TRUE(dev.Calls().empty());
  e.shaderIndex = 0; // the OpenGL device's failure value
  e.Apply(&dev);
  EXPECT_TRUE(dev.Calls().empty());
  e.shaderIndex = 3;
  e.Apply(&dev);
  // The order is part of the check: parameters, aliases, loaded textures, then textures by name. A
  // parameter's last argument is its size in bytes, so bones has 32 floats * 4 = 128.
  EXPECT_EQ(dev.Texts(), (std::vector<std::string>{
                             "SetShaderParam(3,strength,10,4)",
                             "SetShaderParam(3,tint,35,16)",
                             "SetShaderParam(3,bones,38,128)",
                             "SetShaderAutoParam(3,mvp,WorldViewProjection,9)",
                             "SetShaderAutoParam(3,clock,time,47)",
                             "SetShaderAutoParam(3,odd,NoSuchSemantic,0)",
                             "SetShaderTexture(3,diffuseMap,4)",
                             "SetShaderTexture(3,skyMap,0)",
                             "SetShaderTexture(3,lineMap,0)",
                             "SetShaderTexture(3,shadow,9)",
                         }));
}

class EffectMgrTest : public ::testing::Test {
protected:
  // The device is declared before the shader manager that uses it, so it is destroyed last.
  RecordingDevice dev;
  MemoryFiles files;
  krShaderMgr shaders;
  // Refers to the manager inside shaders, so shaders must be declared first.
  krEffectMgr& effects = shaders.effects;

  void SetUp() override { shaders.SetDevice(&dev); }
};

TEST_F(EffectMgrTest, AnEffectScriptIsLoadedOnceCompiledAndApplied) {
  files.Add("glow.krx", std::string("GLSL glow.glsl\nTexture base base.png\nSet k 1 2\n"));
  files.Add("base.png", std::string("b"));
  const int32_t index = effects.LoadEffect("glow.krx", &shaders);
  EXPECT_EQ(index, 1);
  // The program is compiled first because the later calls need its index, 1. The two values of k
  // take 8 bytes.
  EXPECT_EQ(dev.Texts({"CreateShader", "LoadTexture", "SetShaderParam", "SetShaderTexture"}),
            (std::vector<std::string>{"CreateShader(glow.glsl)", "LoadTexture(base.png,1,0xB)",
                                      "SetShaderParam(1,k,10,8)", "SetShaderTexture(1,base,1)"}));
  dev.ClearCalls();
  // A second load under another letter case returns the same index without touching the device or
  // opening the file again.
  EXPECT_EQ(effects.LoadEffect("GLOW.KRX", &shaders), index);
  EXPECT_TRUE(dev.Calls().empty());
  EXPECT_EQ(files.Opens("glow.krx"), 1);
  EXPECT_EQ(effects.TestShader(index), index);
  EXPECT_EQ(effects.TestShader(5), 0);
  ASSERT_NE(effects.Find("glow.krx"), nullptr);
  EXPECT_EQ(effects.Find("glow.krx")->scriptFile.GetText(), std::string("glow.krx"));

  EXPECT_EQ(effects.LoadEffect("missing.krx", &shaders), 0);
  EXPECT_EQ(effects.LoadEffect("", &shaders), 0);
  // Without a program line the script's own name is the program, which does not compile here.
  files.Add("bare.krx", std::string("Set k 1\n"));
  dev.failShaders = true;
  EXPECT_EQ(effects.LoadEffect("bare.krx", &shaders), 0);
  EXPECT_EQ(dev.Last("CreateShader")->args, "bare.krx");
  // Counts only calls since ClearCalls, so the parameter sent for glow.krx is not included.
  EXPECT_EQ(dev.Count("SetShaderParam"), 0) << "a program that failed gets no parameters";
}

TEST_F(EffectMgrTest, ProgramFilesAreCompiledOnceAndFailuresAreTriedAgain) {
  EXPECT_EQ(effects.LoadProgram(""), 0);
  EXPECT_EQ(effects.LoadProgram(nullptr), 0);
  const int32_t index = effects.LoadProgram("a.glsl");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(effects.LoadProgram("A.GLSL"), index);
  EXPECT_EQ(dev.Count("CreateShader"), 1);
  // A program loaded without a script is found under its own file name.
  EXPECT_EQ(effects.Find("a.glsl")->shaderIndex, index);
  dev.failShaders = true;
  EXPECT_EQ(effects.LoadProgram("b.glsl"), 0);
  dev.failShaders = false;
  // The failed attempt used up no index, so the retry gets 2. The three compiles are one for
  // a.glsl and two for b.glsl.
  EXPECT_EQ(effects.LoadProgram("b.glsl"), 2);
  EXPECT_EQ(dev.Count("CreateShader"), 3);
}

TEST_F(EffectMgrTest, FindingAnUnknownEffectIsLogged) {
  LogCapture log;
  ASSERT_TRUE(log.listening);
  EXPECT_EQ(effects.Find("nothing.krx"), nullptr);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"nothing.krx not found"}));
}

TEST_F(EffectMgrTest, ReloadRereadsScriptsWithoutCompilingAgain) {
  LogCapture log;
  ASSERT_TRUE(log.listening);
  files.Add("e.krx", std::string("GLSL e.glsl\nSet a 1\n"));
  ASSERT_EQ(effects.LoadEffect("e.krx", &shaders), 1);
  ASSERT_EQ(effects.LoadProgram("p.glsl"), 2);
  // Replaces the script under the same name, changing the program line, the parameter and the
  // texture together.
  files.Add("e.krx", std::string("GLSL other.glsl\nSet b 1 2 3\nTexture t t.png\n"));
  files.Add("t.png", std::string("t"));
  dev.ClearCalls();
  effects.ReloadAll(&shaders);
  krEffect* e = effects.Find("e.krx");
  ASSERT_NE(e, nullptr);
  // Reloading replaces the old parameters: a is gone, and b is not added after it.
  ASSERT_EQ(e->params.count, 1);
  EXPECT_EQ(e->params[0]->name.GetText(), std::string("b"));
  EXPECT_EQ(e->programFile.GetText(), std::string("e.glsl")) << "the compiled program stays";
  EXPECT_EQ(dev.Texts(),
            (std::vector<std::string>{"LoadTexture(t.png,1,0xB)", "SetShaderParam(1,b,10,12)",
                                      "SetShaderTexture(1,t,1)"}));
  // p.glsl has no script to read again, so it adds no line to the log.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"krEffect::Reload e.krx"}));
}

TEST_F(EffectMgrTest, ClearDeletesEachProgramOnce) {
  files.Add("e.krx", std::string("GLSL e.glsl\n"));
  files.Add("broken.krx", std::string("GLSL broken.glsl\n"));
  ASSERT_EQ(effects.LoadEffect("e.krx", &shaders), 1);
  ASSERT_EQ(effects.LoadProgram("p.glsl"), 2);
  dev.failShaders = true;
  ASSERT_EQ(effects.LoadEffect("broken.krx", &shaders), 0);
  dev.ClearCalls();
  effects.Clear();
  // The broken effect has index 0, so no delete is sent for it.
  EXPECT_EQ(dev.Texts(), (std::vector<std::string>{"DeleteShader(1)", "DeleteShader(2)"}));
  effects.Clear();
  // The count is still 2 because the first Clear emptied the list, leaving the second nothing to
  // delete.
  EXPECT_EQ(dev.Count("DeleteShader"), 2);
  EXPECT_EQ(effects.TestShader(1), 0);
  EXPECT_EQ(effects.effects.count, 0);
}
