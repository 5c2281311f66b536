// Shader scripts, resolving shaders, and the per-frame animation of their passes.
#include "engine/render/kr_effect.h"
#include "engine/render/kr_shadermgr.h"
#include "tests/engine/render/support/recording_device.h"
#include "tests/engine/render/texture_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Drives krShaderMgr with scripts held in memory and checks three things: the shader and pass
// fields the script sets, the calls that reach a RecordingDevice, and the values animation leaves
// in a pass. The usual path is Load to parse, Find to fetch a shader as it stands, Resolve (or
// Get, which also resolves) to load textures and programs, then Update to advance time. That order
// matters, because Update leaves an unresolved shader alone. One manager and one device serve a
// whole test, so the table-driven tests call Clear before each case, where the same shader name is
// used again.
constexpr float kPi = 3.14159265f;

// The manager holds a pointer to the device, so mgr is declared after dev and is destroyed before
// it. The files object is not handed to the manager, yet mgr.Load and Resolve find what a test
// adds to it, so it must exist for the whole test.
class ShaderTest : public ::testing::Test {
protected:
  RecordingDevice dev;
  MemoryFiles files;
  krShaderMgr mgr;

  void SetUp() override { mgr.SetDevice(&dev); }
  // Clearing sends DeleteShader and DeleteTexture calls to the device, so it is done here while
  // dev is certainly alive. A test that has already cleared the manager is fine, since a second
  // Clear makes no calls.
  void TearDown() override { mgr.Clear(); }

  // Loads the script from memory and returns the named shader.
  krShader* Load(const std::string& script, const char* name) {
    // EXPECT is used because ASSERT needs a function returning void. After a failed load the
    // caller still gets whatever Find returns, so callers check the pointer themselves.
    EXPECT_TRUE(mgr.Load("test.shader", 0, script.c_str()));
    return mgr.Find(name);
  }
  // One shader with one pass made of the given pass lines.
  krShaderPass* Pass(const std::string& lines) {
    krShader* s = Load("Shader s\n{\n{\n" + lines + "\n}\n}\n", "s");
    // Null covers both a shader that was not found and a script that made no pass or several, so
    // one ASSERT_NE in the caller handles them all.
    if (!s || s->passes.count != 1) return nullptr;
    return s->passes[0];
  }
};

// Where the matrix takes the texture point (u, v).
void Apply(const KRMATRIX& m, float u, float v, float* outU, float* outV) {
  *outU = u * m[0] + v * m[4] + m[12];
  *outV = u * m[1] + v * m[5] + m[13];
}

} // namespace

// Two empty passes show the pass defaults, and the second shader shows that indices follow script
// order. Lookup ignores case: GLOW finds the shader, whose stored name keeps the script's
// spelling.
TEST_F(ShaderTest, ScriptBuildsShadersAndPassesWithTheirDefaults) {
  krShader* s = Load("// materials\n"
                     "Shader Glow\n"
                     "{\n"
                     "  NoDraw\n"
                     "  mask\n"
                     "  {\n"
                     "  }\n"
                     "  {\n"
                     "  }\n"
                     "}\n"
                     "Shader Second\n"
                     "{\n"
                     "}\n",
                     "GLOW");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name.GetText(), std::string("Glow"));
  EXPECT_EQ(s->owner, &mgr);
  EXPECT_EQ(s->index, 0);
  EXPECT_EQ(s->flags, kShaderNoDraw | kShaderMask);
  EXPECT_EQ(s->captureMask, kCaptureWorld);
  EXPECT_EQ(s->matrices.count, kShaderMatrixEntries);
  ASSERT_EQ(s->passes.count, 2);
  const krShaderPass& p = *s->passes[0];
  EXPECT_EQ(p.flags, 0x10010u);
  // No program is -1, which differs from both the device's first program number, 1, and the 0 that
  // a failed CreateShader returns.
  EXPECT_EQ(p.effectIndex, -1);
  EXPECT_EQ(p.alphaFunc, 8);
  EXPECT_EQ(p.srcBlend, 2);
  EXPECT_EQ(p.dstBlend, 2);
  EXPECT_EQ(p.depthFunc, 4);
  EXPECT_EQ(p.fillMode, 3);
  EXPECT_EQ(p.waveType, kWaveSquare);
  EXPECT_EQ(p.textureFlags, 0x3u);
  EXPECT_EQ(p.color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(p.emission[0], 1.0f);
  // The shader's default emission differs from the pass's 1.0, so the two sets of material colours
  // start out independently.
  EXPECT_FLOAT_EQ(s->emission[0], 0.0f);
  krShader* second = mgr.Find("second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->index, 1);
  EXPECT_EQ(mgr.shaders.count, 2);
  EXPECT_EQ(mgr.name.GetText(), std::string("test.shader"));
  EXPECT_EQ(mgr.Find("third"), nullptr);
}

// Each case is one pass line with the flags it must set, the flags it must leave clear and an
// optional look at other fields. Commands can change more than their own flag: a real blend or an
// alpha test also turns depth writing off, while Blend One Zero, where the source simply replaces
// the target, does not.
TEST_F(ShaderTest, PassStateCommands) {
  struct Case {
    const char* line;
    // Zero asks nothing of that side. A case lists only the bits it cares about; other bits may
    // have any value.
    uint32_t flagsSet, flagsClear;
    std::function<void(const krShaderPass&)> check;
  };
  // Source and target blend are packed into one number so that a case needs one check: One and
  // Zero are 2 and 1, giving 2 * 100 + 1 = 201. The switch commands choose a definite value for
  // "no" as well, so Nearest gives filter 1 for yes and 2 for 0.
  const Case cases[] = {
      {"Blend One Zero", kPassBlend, kPassNoDepthWrite,
       [](const krShaderPass& p) { EXPECT_EQ(p.srcBlend * 100 + p.dstBlend, 201); }},
      {"Blend SrcAlpha OneMinusSrcAlpha", kPassBlend | kPassNoDepthWrite, 0,
       [](const krShaderPass& p) { EXPECT_EQ(p.srcBlend * 100 + p.dstBlend, 506); }},
      {"Alpha Greater 0.5", kPassAlphaTest | kPassNoDepthWrite, 0,
       [](const krShaderPass& p) {
         EXPECT_EQ(p.alphaFunc, 5);
         EXPECT_FLOAT_EQ(p.alphaRef, 0.5f);
         // The byte form is truncated, not rounded: 0.5 * 255 = 127.5 becomes 127.
         EXPECT_EQ(p.alphaRefByte, 127);
       }},
      {"Depth Equal", kPassDepthFunc, kPassNoDepthWrite,
       [](const krShaderPass& p) { EXPECT_EQ(p.depthFunc, 3); }},
      {"DepthWrite off", kPassNoDepthWrite, kPassDepthWrite, nullptr},
      {"DepthTest false", kPassNoDepthWrite, 0, nullptr},
      {"Cull Front", kPassCullFront, kPassCullBack, nullptr},
      {"Cull Disable", 0, kPassCullBack | kPassCullFront, nullptr},
      {"Cull 65536", kPassCullBack, kPassCullFront, nullptr},
      {"tcGen Sphere", kPassTexGen, 0, [](const krShaderPass& p) { EXPECT_EQ(p.texGen, 2); }},
      {"PolyMode Line", kPassPolyMode, 0, [](const krShaderPass& p) { EXPECT_EQ(p.fillMode, 2); }},
      {"LineWidth 2.5", kPassLineWidth, 0,
       [](const krShaderPass& p) { EXPECT_FLOAT_EQ(p.lineWidth, 2.5f); }},
      {"PointSize 3", kPassPointSize, 0,
       [](const krShaderPass& p) { EXPECT_FLOAT_EQ(p.pointSize, 3.0f); }},
      {"DepthBias 0.25", kPassDepthBias, 0,
       [](const krShaderPass& p) { EXPECT_FLOAT_EQ(p.depthBias, 0.25f); }},
      {"Nearest yes", 0, 0, [](const krShaderPass& p) { EXPECT_EQ(p.filter, 1); }},
      {"Nearest 0", 0, 0, [](const krShaderPass& p) { EXPECT_EQ(p.filter, 2); }},
      {"Repeat off", 0, 0, [](const krShaderPass& p) { EXPECT_EQ(p.address, 3); }},
      {"TexFilter Anisotropic", 0, 0, [](const krShaderPass& p) { EXPECT_EQ(p.filter, 3); }},
      {"TexAddress MirrorOnce", 0, 0, [](const krShaderPass& p) { EXPECT_EQ(p.address, 5); }},
      {"Mipmap off", 0, 0, [](const krShaderPass& p) { EXPECT_EQ(p.textureFlags, 0x2u); }},
      {"Compress false", 0, 0, [](const krShaderPass& p) { EXPECT_EQ(p.textureFlags, 0x1u); }},
      {"BorderColor RGBA(1,2,3,4)", 0, 0,
       [](const krShaderPass& p) {
         EXPECT_EQ(p.textureFlags, 0x3u | kTexBorderColor);
         // The first component lands in the lowest byte and the fourth in the highest, so 1,2,3,4
         // reads backwards in hexadecimal.
         EXPECT_EQ(p.borderColor, 0x04030201u);
       }},
      {"tcID 3", 0, 0, [](const krShaderPass& p) { EXPECT_EQ(p.coordSet, 3); }},
      {"FX 7", 0, 0, [](const krShaderPass& p) { EXPECT_EQ(p.effectIndex, 7); }},
      {"RGBGen RGB RGB(255,0,0)", kPassColorGen, 0,
       [](const krShaderPass& p) {
         EXPECT_EQ(p.colorGen, kColorConstant);
         // Red is the lowest byte here, and RGB without an alpha gets a full one in the highest
         // byte.
         EXPECT_EQ(p.color, 0xFF0000FFu);
       }},
      {"19 One Zero", kPassBlend, kPassNoDepthWrite, nullptr}, // a command by its index
      {"TexBind 1 2", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Every case builds a shader called "s", so the previous one has to go before Find can be
    // relied on to return the new one.
    mgr.Clear();
    krShaderPass* p = Pass(c.line);
    ASSERT_NE(p, nullptr);
    // Comparing with the whole mask demands every listed bit; a plain truth test would pass with
    // just one of them set.
    EXPECT_EQ(p->flags & c.flagsSet, c.flagsSet);
    EXPECT_EQ(p->flags & c.flagsClear, 0u);
    // Cases given nullptr hold an empty std::function, and calling that would throw.
    if (c.check) c.check(*p);
  }
}

TEST_F(ShaderTest, MaterialColoursGoToThePassAndWhileItIsTheOnlyPassToTheShader) {
  // Diffuse stands before any pass and so belongs to the shader. The first Ambient is read while
  // the shader has one pass and goes to both; by the second Ambient there are two passes, and the
  // shader keeps 1 0 0 1.
  krShader* s = Load("Shader m\n{\n"
                     "Diffuse 0.1 0.2 0.3 0.4\n"
                     "{\nAmbient 1 0 0 1\nShininess 5\n}\n"
                     "{\nAmbient 0 1 0 1\n}\n"
                     "}\n",
                     "m");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->passes.count, 2);
  EXPECT_FLOAT_EQ(s->diffuse[3], 0.4f);
  EXPECT_FLOAT_EQ(s->ambient[0], 1.0f) << "the first pass's colour reached the shader";
  EXPECT_FLOAT_EQ(s->ambient[1], 0.0f) << "the second pass's did not";
  EXPECT_FLOAT_EQ(s->shininess, 5.0f);
  EXPECT_TRUE(s->passes[0]->flags & kPassMaterial);
  EXPECT_FLOAT_EQ(s->passes[1]->ambient[1], 1.0f);
  EXPECT_FLOAT_EQ(s->passes[1]->diffuse[0], 0.8f) << "the shader colour is not the pass's";
}

TEST_F(ShaderTest, BadLinesAreReportedAndOutOfTableIndicesChangeNothing) {
  LogCapture log;
  ASSERT_TRUE(log.listening);
  krShader* s = Load("Shader bad\n"                 // 1
                     "{\n"                          // 2
                     "NoLight\n"                    // 3
                     "{\n"                          // 4
                     "Alpha Greater\n"              // 5: missing reference
                     "RGBGen Wave 2D 0.5 0.5 0 1\n" // 6: a texture kind, no wave
                     "RGBGen Wave 99 0.5 0.5 0 1\n" // 7
                     "RGBGen 9\n"                   // 8: no colour mode
                     "tcMod 8 1 1\n"                // 9: no modifier type
                     "tcID 8\n"                     // 10: no coordinate set
                     "99 x\n"                       // 11: no command; ignored
                     "Frobnicate\n"                 // 12: unknown; ignored
                     "}\n"
                     "}\n"
                     "NoFog\n", // outside a shader: ignored
                     "bad");
  ASSERT_NE(s, nullptr);
  // Exact equality also proves that NoFog after the closing brace did not reach the shader just
  // finished.
  EXPECT_EQ(s->flags, kShaderNoLight);
  const krShaderPass& p = *s->passes[0];
  // A reported line may still take effect in part: Greater is kept although its reference is
  // missing, and the reference stays 0.
  EXPECT_EQ(p.alphaFunc, 5);
  EXPECT_FLOAT_EQ(p.alphaRef, 0.0f);
  EXPECT_EQ(p.colorGen, kColorIdentity);
  EXPECT_EQ(p.waveType, kWaveSquare);
  EXPECT_EQ(p.flags & (kPassColorGen | kPassTexMods), 0u);
  EXPECT_EQ(p.texMods.count, 0);
  EXPECT_EQ(p.coordSet, 0);
  // Exactly six entries are expected, so this also checks that the ignored lines log nothing.
  const std::vector<std::string> expected = {
      "test.shader Line 5 Error!", "test.shader Line 6 Error!", "test.shader Line 7 Error!",
      "test.shader Line 8 Error!", "test.shader Line 9 Error!", "test.shader Line 10 Error!"};
  EXPECT_EQ(log.Lines(), expected);
  // Animating the refused pass is harmless.
  mgr.Resolve(s);
  mgr.Update(0.5f);
  EXPECT_EQ(p.color, 0xFFFFFFFFu);
}

TEST_F(ShaderTest, LoadReadsFilesAndReportsUnreadableOnes) {
  // Carriage returns before the newlines and a last brace with no line end must both be accepted.
  files.Add("data/ui.shader", std::string("Shader FromFile\r\n{\r\n{\r\nMap a.png\r\n}\r\n}"));
  EXPECT_TRUE(mgr.Load("data/ui.shader", 3));
  krShader* s = mgr.Find("fromfile");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->group, 3);
  // The manager keeps the file name without its directory, and the failed load below must not
  // replace it.
  EXPECT_EQ(mgr.name.GetText(), std::string("ui.shader"));
  EXPECT_FALSE(mgr.Load("missing.shader"));
  EXPECT_EQ(mgr.name.GetText(), std::string("ui.shader"));
}

TEST_F(ShaderTest, ResolveLoadsTexturesAndProgramsOnceAndSetsTheOpaqueBit) {
  files.Add("base.png", std::string("b"));
  files.Add("light.png", std::string("l"));
  files.Add("prog.glsl", std::string("[Vertex]\nvoid main(){}\n"));
  // Each resource appears in a telling way: base.png and prog.glsl are used by both passes to show
  // sharing, and sky.dds is not among the files to show a miss.
  krShader* s = Load("Shader lit\n{\n"
                     "{\nMap base.png 1\nLightMap light.png\nCubeMap sky.dds\nFXFile prog.glsl\n}\n"
                     "{\nMipmap off\nMap base.png\nFXFile prog.glsl\nDepthWrite off\n}\n"
                     "}\n"
                     "Shader see\n{\n{\nDepthWrite off\n}\n}\n"
                     "Shader none\n{\n}\n",
                     "lit");
  ASSERT_NE(s, nullptr);
  // Find returned the shader untouched; Get returns the same object, but resolved.
  EXPECT_FALSE(s->IsResolved());
  EXPECT_EQ(mgr.Get("lit"), s);
  EXPECT_TRUE(s->IsResolved());
  // This shader counts as opaque although its second pass has depth writing off. Further down, a
  // shader whose only pass has it off does not, and neither does one with no passes.
  EXPECT_TRUE(s->flags & kShaderOpaque);
  const krShaderPass& p = *s->passes[0];
  ASSERT_NE(p.texture, nullptr);
  EXPECT_GT(p.textureIndex, 0);
  EXPECT_EQ(p.textureIndex, p.texture->texture);
  ASSERT_NE(p.lightMap, nullptr);
  EXPECT_GT(p.lightMap->texture, 0);
  // The list holds Map, LightMap and CubeMap in script order. The missing cube map keeps its
  // entry, so later positions would not shift.
  EXPECT_EQ(p.textures.count, 3);
  EXPECT_EQ(p.textures[2]->texture, 0) << "a missing texture resolves to 0";
  EXPECT_EQ(p.effectIndex, 1);
  EXPECT_EQ(s->passes[1]->effectIndex, 1) << "a known program is not compiled again";
  EXPECT_EQ(dev.Texts({"LoadTexture", "CreateShader", "BindShaderEffects"}),
            (std::vector<std::string>{"LoadTexture(base.png,1,0xB)", "LoadTexture(light.png,1,0xB)",
                                      "CreateShader(prog.glsl)", "BindShaderEffects()"}))
      << "the second pass's base.png (flags 0xA) is the same cached name";
  // The pass keeps the flags it asked for, 0xB less the lowest bit that Mipmap off clears, even
  // though the shared device texture was loaded with 0xB.
  EXPECT_EQ(s->passes[1]->texture->flags, 0xAu);

  // Resolving again does nothing.
  dev.ClearCalls();
  mgr.Resolve(s);
  EXPECT_TRUE(dev.Calls().empty());

  krShader* see = mgr.Get("see");
  EXPECT_FALSE(see->flags & kShaderOpaque);
  krShader* none = mgr.Get("none");
  EXPECT_TRUE(none->IsResolved());
  EXPECT_FALSE(none->flags & kShaderOpaque);
}

TEST_F(ShaderTest, AShaderThatDoesNotWriteDepthIsQueuedSorted) {
  krShader* s = Load("Shader see\n{\n{\nDepthWrite off\n}\n}\nShader solid\n{\n{\n}\n}\n", "see");
  // Both shaders are resolved before queuing because resolving sets the opaque bit, which "solid"
  // would otherwise lack.
  mgr.Resolve(s);
  krShader* solid = mgr.Get("solid");
  // Only the address serves as a drawable. It is not a krMesh, so the stack must not be drawn in
  // this test.
  static int drawable;
  dev.QueueNode(reinterpret_cast<krMesh*>(&drawable), s, 1.0f);
  dev.QueueNode(reinterpret_cast<krMesh*>(&drawable), solid, 1.0f);
  EXPECT_EQ(dev.GetDrawStack(0)->sorted.count, 1);
  EXPECT_EQ(dev.GetDrawStack(0)->opaque.count, 1);
}

TEST_F(ShaderTest, SetDepthWriteSwitchesEveryPass) {
  // One pass starts with depth writing off and the other with the default, so switching on has
  // something to change in one pass and something to preserve in the other. The two flags are
  // opposites and have to change together.
  krShader* s = Load("Shader d\n{\n{\nDepthWrite off\n}\n{\n}\n}\n", "d");
  s->SetDepthWrite(true);
  for (krShaderPass* p : s->passes) {
    EXPECT_TRUE(p->flags & kPassDepthWrite);
    EXPECT_FALSE(p->flags & kPassNoDepthWrite);
  }
  s->SetDepthWrite(false);
  for (krShaderPass* p : s->passes) {
    EXPECT_FALSE(p->flags & kPassDepthWrite);
    EXPECT_TRUE(p->flags & kPassNoDepthWrite);
  }
}

TEST_F(ShaderTest, ColourWavesFollowTheirShape) {
  struct Case {
    const char* line;
    float seconds;
    float value;
  };
  // The first two numbers put the wave around 0.5 with a swing of 0.5, so Sin after a quarter
  // period gives 0.5 + 0.5 * 1 = 1. The phase is an angle in radians: 0.25 / (2 * pi) = 0.0397887
  // of a sawtooth period. The Program case repeats after 1 + 1 + 2 = 4 seconds, so 4.5 seconds is
  // again halfway through the fade in.
  const Case cases[] = {
      {"RGBGen Wave Sin 0.5 0.5 0 1", 0.25f, 1.0f},
      {"RGBGen Wave Triangle 0.5 0.5 0 1", 0.25f, 0.5f},
      {"RGBGen Wave Triangle 0.5 0.5 0 1", 0.5f, 0.0f},
      {"RGBGen Wave Square 0.5 0.5 0 1", 0.25f, 1.0f},
      {"RGBGen Wave Square 0.5 0.5 0 1", 0.75f, 0.0f},
      {"RGBGen Wave Saw 0.5 0.5 0 1", 0.25f, 0.25f},
      {"RGBGen Wave Saw 0.5 0.5 0 1", 0.9f, 0.9f},
      {"RGBGen Wave InvSaw 0.5 0.5 0 1", 0.25f, 0.75f},
      {"RGBGen Wave InvSaw 0.5 0.5 0 1", 0.9f, 0.1f},
      {"RGBGen Wave Saw 0.5 0.5 0.25 1", 0.0f, 0.0397887f}, // the phase is the starting angle
      {"RGBGen Wave Sin 2 1 0 1", 0.1f, 1.0f},              // clamped
      {"RGBGen Wave Program 1 1 2 9", 0.5f, 0.5f},          // fading in over a second
      {"RGBGen Wave Program 1 1 2 9", 1.5f, 1.0f},          // held for a second
      {"RGBGen Wave Program 1 1 2 9", 3.0f, 0.5f},          // fading out over two
      {"RGBGen Wave Program 1 1 2 9", 4.5f, 0.5f},          // and again from the start
      {"RGBGen Wave Program 0 0 0 1", 1.0f, 1.0f},          // no length at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " after " + std::to_string(c.seconds));
    mgr.Clear();
    krShaderPass* p = Pass(c.line);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->colorGen, kColorWave);
    // The channels differ so that a swap would show, and the lowest byte is 0, which is why the
    // expected value below has three terms.
    p->baseColor = 0xFFC86400;
    mgr.Resolve(mgr.Find("s"));
    mgr.Update(c.seconds);
    EXPECT_NEAR(p->WaveValue(), c.value, 1e-4);
    // Every channel, the highest byte included, is scaled and truncated. With a wave value of 0.5
    // the parts are 127, 100 and 50, giving 0x7F643200.
    const uint32_t expected = (uint32_t)(0xFF * p->WaveValue()) << 24 |
                              (uint32_t)(0xC8 * p->WaveValue()) << 16 |
                              (uint32_t)(0x64 * p->WaveValue()) << 8;
    EXPECT_EQ(p->color, expected);
  }
}

TEST_F(ShaderTest, TheSawtoothRisesOverOnePeriodAndStartsAgain) {
  krShaderPass* p = Pass("RGBGen Wave Saw 0.5 0.5 0 2");
  ASSERT_NE(p, nullptr);
  // The script gives cycles per second; the pass stores the angular speed, so 2 becomes 4 * pi.
  EXPECT_FLOAT_EQ(p->waveFrequency, 2 * 2 * kPi);
  mgr.Resolve(mgr.Find("s"));
  // Starts below the lowest wave value, so the first comparison holds too.
  float last = -1;
  // Nine steps of 0.05 reach 0.45 seconds, inside the half-second period. The step of 0.06 then
  // gives 0.51, which is 0.01 into the next period, a value near 0.02.
  for (int i = 0; i < 9; ++i) {
    mgr.Update(0.05f);
    EXPECT_GT(p->WaveValue(), last);
    last = p->WaveValue();
  }
  mgr.Update(0.06f); // past the period of half a second
  EXPECT_LT(p->WaveValue(), 0.1f);
}

TEST_F(ShaderTest, UnresolvedShadersDoNotAnimate) {
  krShaderPass* p = Pass("RGBGen Wave Saw 0.5 0.5 0 1");
  mgr.Update(0.25f);
  EXPECT_EQ(p->color, 0xFFFFFFFFu);
  // The clock stands still as well, so time spent unresolved is not caught up later.
  EXPECT_FLOAT_EQ(p->time, 0.0f);
}

TEST_F(ShaderTest, TextureModifiersMoveTheTextureOverTime) {
  struct Case {
    const char* lines;
    float seconds;
    float u, v;     // a texture point
    float toU, toV; // where it goes
  };
  // Scaling keeps the centre fixed: with factors 2 and 4 the point (1, 1) goes to 0.5 + 0.5 * 2 =
  // 1.5 and 0.5 + 0.5 * 4 = 2.5. Modifiers apply in script order: in the last case u = 0 scales to
  // -0.5 and then scrolls to -0.25, whereas the other order would give 0. Scrolling is not wrapped
  // at 1.
  const Case cases[] = {
      {"tcMod Scroll 0.5 0", 1.0f, 0, 0, 0.5f, 0},
      {"tcMod Scroll 0.5 0", 2.0f, 0, 0, 1.0f, 0},
      {"tcMod Rotate 3.1415927", 1.0f, 0, 0, 1, 1}, // half a turn about the centre
      {"tcMod Rotate 3.1415927", 1.0f, 0.5f, 0.5f, 0.5f, 0.5f},
      {"tcMod Scale 2 4", 0.0f, 1, 1, 1.5f, 2.5f}, // about the centre
      {"tcMod Transform 1.5707963 1 0.2 0", 1.0f, 0, 0, 0.2f, 0},
      {"tcMod Stretch 0 1 1 5 5", 3.0f, 1, 1, 1, 1},  // frequency 0: sin 0
      {"tcMod Grow 1 2 1", 0.5f, 1, 1, 2.25f, 2.25f}, // scale 1 + 2 - 0.5 + 1 = 3.5
      {"tcMod Grow 1 0 1", 0.5f, 1, 1, 1.5f, 1.5f},   // no range: scale 2
      {"tcMod Camera", 1.0f, 0.25f, 0.75f, 0.25f, 0.75f},
      {"tcMod Scale 2 1\ntcMod Scroll 0.25 0", 1.0f, 0, 0, -0.25f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    mgr.Clear();
    krShaderPass* p = Pass(c.lines);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->flags & kPassTexMods);
    mgr.Resolve(mgr.Find("s"));
    mgr.Update(c.seconds);
    float u = 0, v = 0;
    Apply(p->animatedMatrix, c.u, c.v, &u, &v);
    EXPECT_NEAR(u, c.toU, 1e-4);
    EXPECT_NEAR(v, c.toV, 1e-4);
  }
}

TEST_F(ShaderTest, TheTextureMatrixReachesALongEnoughMatrixBlock) {
  krShaderPass* p = Pass("tcMod Scroll 1 0");
  krShader* s = mgr.Find("s");
  mgr.Resolve(s);
  mgr.Update(0.25f);
  EXPECT_EQ(s->matrices.count, kShaderMatrixEntries) << "a short block is left alone";
  // The texture matrix is copied to entry 19, so the block needs at least twenty entries to
  // receive it.
  s->matrices.SetCount(20);
  mgr.Update(0.25f);
  EXPECT_FLOAT_EQ(s->matrices[19][12], p->animatedMatrix[12]);
  // Two updates of a quarter second at speed 1 add up to 0.5; the pass kept animating while the
  // block was too short.
  EXPECT_FLOAT_EQ(p->animatedMatrix[12], 0.5f);
}

TEST_F(ShaderTest, AnAnimatedTextureShowsEachFrameInTurnAndStartsOver) {
  files.Add("f0.png", std::string("0"));
  files.Add("f1.png", std::string("1"));
  files.Add("f2.png", std::string("2"));
  krShaderPass* p = Pass("Animap 2 f0.png f1.png f2.png");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->frames.count, 3);
  EXPECT_TRUE(p->flags & kPassAnimated);
  mgr.Resolve(mgr.Find("s"));
  const int32_t f0 = p->frames[0]->texture, f1 = p->frames[1]->texture;
  const int32_t f2 = p->frames[2]->texture;
  // Texture 0 is what a missing file resolves to, so this makes sure the comparisons below use a
  // real texture.
  ASSERT_GT(f0, 0);
  EXPECT_EQ(p->frames[0]->flags, 0xBu);
  // At two frames a second, each quarter second moves the position by half a frame: 0.5 shows f0,
  // 1.0 and 1.5 show f1, 2.0 and 2.5 show f2. Reaching 3 shows f0 and resets the position to 0,
  // then 0.5 shows f0 and 1.0 shows f1.
  const int32_t shown[] = {f0, f1, f1, f2, f2, f0, f0, f1};
  for (int32_t expected : shown) {
    mgr.Update(0.25f);
    EXPECT_EQ(p->textureIndex, expected);
  }
  // A long frame wraps the frame number and starts the count again.
  mgr.Update(2.0f); // position 1 + 4 frames = 5 -> frame 5 % 3 = 2
  EXPECT_EQ(p->textureIndex, f2);
  EXPECT_FLOAT_EQ(p->framePosition, 0.0f);
}

TEST_F(ShaderTest, KRXPassesLoadTheirEffectAndClearReleasesEverything) {
  files.Add("glow.krx", std::string("Name glow\nGLSL glow.glsl\nSet strength 0.5\n"));
  files.Add("tex.png", std::string("t"));
  krShader* s = Load("Shader fx\n{\n{\nMap tex.png\nKRX glow.krx\n}\n}\n"
                     "Shader fx2\n{\n{\nKRX glow.krx\n}\n}\n",
                     "fx");
  mgr.Resolve(s);
  mgr.Resolve(mgr.Find("fx2"));
  const krShaderPass& p = *s->passes[0];
  EXPECT_EQ(p.effectIndex, 1);
  ASSERT_NE(p.effect, nullptr);
  EXPECT_EQ(p.effect->name.GetText(), std::string("glow"));
  // Both passes point at one effect object, which is why the device sees a single CreateShader and
  // a single SetShaderParam.
  EXPECT_EQ(mgr.Find("fx2")->passes[0]->effect, p.effect);
  EXPECT_EQ(
      dev.Texts({"CreateShader", "SetShaderParam"}),
      (std::vector<std::string>{"CreateShader(glow.glsl)", "SetShaderParam(1,strength,10,4)"}));

  dev.ClearCalls();
  mgr.Clear();
  // The shared effect is released once, not once per pass. Programs and textures are numbered
  // separately, so both numbers are 1.
  EXPECT_EQ(dev.Texts({"DeleteShader", "DeleteTexture"}),
            (std::vector<std::string>{"DeleteShader(1)", "DeleteTexture(1)"}));
  EXPECT_EQ(mgr.shaders.count, 0);
  EXPECT_EQ(mgr.Find("fx"), nullptr);
  EXPECT_TRUE(mgr.name.IsEmpty());
  dev.ClearCalls();
  mgr.Clear();
  EXPECT_TRUE(dev.Calls().empty());
}
