// The shader script reader of krShaderMgr.
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdenums.h"
#include "engine/render/kr_shadermgr.h"
#include "engine/render/kr_texturedesc.h"

#include <cctype>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.28318530717959f;

// Commands by their table index.
enum krShaderCommand : int32_t {
  // The values are script syntax as well as positions in kCommandNames: a line may start with 27
  // instead of Map. Inserting a command in the middle would renumber the later ones and change
  // what such scripts mean.
  kCmdNone = 0,
  kCmdShader = 1,
  kCmdOpen,
  kCmdClose,
  kCmdNoCollide,
  kCmdNoBlock,
  kCmdNoDraw,
  kCmdCull,
  kCmdNoCull,
  kCmdNoLight,
  kCmdNoFog,
  kCmdMask,
  kCmdFlat,
  kCmdAmbient,
  kCmdDiffuse,
  kCmdSpecular,
  kCmdEmission,
  kCmdShininess,
  kCmdAlpha,
  kCmdBlend,
  kCmdDepth,
  kCmdDepthTest,
  kCmdDepthWrite,
  kCmdTcGen,
  kCmdTcMod,
  kCmdTcID,
  kCmdRGBGen,
  kCmdMap,
  kCmdCubeMap,
  kCmdVolumeMap,
  kCmdLightMap,
  kCmdBumpMap,
  kCmdSpecularMap,
  kCmdNearest,
  kCmdRepeat,
  kCmdMipmap,
  kCmdCompress,
  kCmdAnimap,
  kCmdTexBind,
  kCmdPolyMode,
  kCmdPointSize,
  kCmdLineWidth,
  kCmdFX,
  kCmdFXFile,
  kCmdKRX,
  kCmdDepthBias,
  kCmdTexFilter,
  kCmdTexAddress,
  kCmdBorderColor,
  kCmdCount
};

// Must keep the order of krShaderCommand, because CommandOf returns the position of the matching
// name as the command.
constexpr const char* kCommandNames[kCmdCount] = {
    "",          "Shader",     "{",        "}",         "NoCollide",   "NoBlock",    "NoDraw",
    "Cull",      "NoCull",     "NoLight",  "NoFog",     "Mask",        "Flat",       "Ambient",
    "Diffuse",   "Specular",   "Emission", "Shininess", "Alpha",       "Blend",      "Depth",
    "DepthTest", "DepthWrite", "tcGen",    "tcMod",     "tcID",        "RGBGen",     "Map",
    "CubeMap",   "VolumeMap",  "LightMap", "BumpMap",   "SpecularMap", "Nearest",    "Repeat",
    "Mipmap",    "Compress",   "Animap",   "TexBind",   "PolyMode",    "PointSize",  "LineWidth",
    "FX",        "FXFile",     "KRX",      "DepthBias", "TexFilter",   "TexAddress", "BorderColor"};

// One row of a word table. Several words may share a value, and the first row that matches wins.
struct defEnum {
  const char* name;
  int32_t value;
};

constexpr defEnum kComparisons[] = {{"Never", 1},   {"Less", 2},     {"Equal", 3},  {"LEqual", 4},
                                    {"Greater", 5}, {"NotEqual", 6}, {"GEqual", 7}, {"Always", 8}};
// Alternative spellings share a value: InvSrcAlpha and OneMinusSrcAlpha both give 6.
constexpr defEnum kBlendFactors[] = {{"Zero", 1},
                                     {"One", 2},
                                     {"SrcColor", 3},
                                     {"InvSrcColor", 4},
                                     {"OneMinusSrcColor", 4},
                                     {"SrcAlpha", 5},
                                     {"InvSrcAlpha", 6},
                                     {"OneMinusSrcAlpha", 6},
                                     {"DstAlpha", 7},
                                     {"InvDstAlpha", 8},
                                     {"OneMinusDstAlpha", 8},
                                     {"DstColor", 9},
                                     {"InvDstColor", 10},
                                     {"OneMinusDstColor", 10},
                                     {"SrcAlphaSaturate", 11},
                                     {"BothSrcAlpha", 12},
                                     {"BothInvSrcAlpha", 13},
                                     {"BlendFactor", 14},
                                     {"InvBlendFactor", 15}};
// The wave table also names texture kinds; those are no wave and are refused as wave types.
constexpr defEnum kWaves[] = {{"Sin", 0},    {"Triangle", 1}, {"Square", 2},  {"Saw", 3},
                              {"InvSaw", 4}, {"Noise", 5},    {"Program", 6}, {"1D", 4},
                              {"2D", 8},     {"Cube", 16}};
constexpr defEnum kBooleans[] = {{"off", 0}, {"no", 0},  {"false", 0},
                                 {"on", 1},  {"yes", 1}, {"true", 1}};
// The values are pass flag bits, not small indices, so they can be merged straight into the pass
// flags; No and Disable add no bit.
constexpr defEnum kCull[] = {{"Back", (int32_t)kPassCullBack},
                             {"Front", (int32_t)kPassCullFront},
                             {"No", 0},
                             {"Disable", 0}};
constexpr defEnum kTexGens[] = {{"None", kTexGenNone},
                                {"Reflect", kTexGenReflect},
                                {"Sphere", kTexGenSphere},
                                {"Environment", kTexGenEnvironment},
                                {"Eye", kTexGenEye}};
constexpr defEnum kTCMods[] = {{"Scale", kTCModScale},         {"Rotate", kTCModRotate},
                               {"Scroll", kTCModScroll},       {"Stretch", kTCModStretch},
                               {"Transform", kTCModTransform}, {"Turb", kTCModTurb},
                               {"Camera", kTCModCamera},       {"Grow", kTCModGrow}};
constexpr defEnum kColorGens[] = {{"Identity", kColorIdentity}, {"Wave", kColorWave},
                                  {"Vertex", kColorVertex},     {"Bump", kColorBump},
                                  {"Toon", kColorToon},         {"RGB", kColorConstant}};
constexpr defEnum kPolyModes[] = {
    {"Fill", kFillSolid}, {"Point", kFillPoint}, {"Line", kFillWireframe}};
constexpr defEnum kFilters[] = {{"None", kFilterNone},
                                {"Point", kFilterPoint},
                                {"Linear", kFilterLinear},
                                {"Anisotropic", kFilterAnisotropic},
                                {"PyramidalQuad", kFilterPyramidalQuad},
                                {"Gauss", kFilterGaussian}};
constexpr defEnum kAddresses[] = {{"Wrap", kAddressWrap},
                                  {"Mirror", kAddressMirror},
                                  {"Clamp", kAddressClamp},
                                  {"Border", kAddressBorder},
                                  {"MirrorOnce", kAddressMirrorOnce}};

// A word's value in its table, else the word read as an integer (a missing word raises the
// parse error flag and reads as 0).
template <size_t N> int32_t EnumValue(const defEnum (&table)[N], const char* word) {
  // Names are tried before numbers, so LEqual and 4 both give 4 from kComparisons. The result is
  // not checked against the table: a caller that uses it as an index must test the range itself.
  if (word)
    for (const defEnum& entry : table)
      if (krSameWord(word, entry.name)) return entry.value;
  return ParseInt(word);
}

float NextFloat(krReader& reader) {
  return krToFloat(ParseFloat(reader.NextWord()));
}

// Returns kCmdNone for an unknown word or a number outside the table, such as 99, and Parse then
// ignores the statement. The word must not be null, as its first character is read at once.
int32_t CommandOf(const char* word) {
  if (std::isdigit((unsigned char)word[0])) {
    const int32_t index = ParseInt(word);
    return index > kCmdNone && index < kCmdCount ? index : kCmdNone;
  }
  // Starts at 1 because entry 0 is the empty name that stands for no command.
  for (int32_t i = 1; i < kCmdCount; ++i)
    if (krSameWord(word, kCommandNames[i])) return i;
  return kCmdNone;
}

// A line whose value would index past a table changes nothing and is reported.
void Refuse() {
  // Only raises the flag; the message comes from the ReportError call that Parse makes after each
  // statement. Callers must return before they store anything.
  krRaiseParseError();
}

// Takes four words from the line in order; missing ones read as 0, so a colour given as three
// numbers gets a fourth component of 0, not 1.
void ReadColour(krReader& reader, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = NextFloat(reader);
}

// Emission is the default case: ReadMaterial deals with shininess before it calls this, which
// leaves the four colour commands.
float* ShaderColour(krShader& shader, int32_t command) {
  switch (command) {
  case kCmdAmbient:
    return shader.ambient;
  case kCmdDiffuse:
    return shader.diffuse;
  case kCmdSpecular:
    return shader.specular;
  default:
    return shader.emission;
  }
}

float* PassColour(krShaderPass& pass, int32_t command) {
  switch (command) {
  case kCmdAmbient:
    return pass.ambient;
  case kCmdDiffuse:
    return pass.diffuse;
  case kCmdSpecular:
    return pass.specular;
  default:
    return pass.emission;
  }
}

// Material colours and shininess: in a pass the pass's (and, while it is the only pass, the
// shader's too); outside a pass the shader's.
void ReadMaterial(krReader& reader, krShader& shader, krShaderPass* pass, int32_t command) {
  // Shininess is a single number and has no colour array, so it must be handled before the
  // four-float path below.
  if (command == kCmdShininess) {
    const float value = NextFloat(reader);
    // passes.count is 1 only while the first pass is being read, so that pass also sets the
    // shader's value and later passes leave it alone.
    if (!pass || shader.passes.count == 1) shader.shininess = value;
    if (pass) {
      pass->shininess = value;
      pass->flags |= kPassMaterial;
    }
    return;
  }
  // The words can be taken from the line only once, so they are read into a local array and then
  // copied to one or both targets.
  float value[4];
  ReadColour(reader, value);
  if (!pass || shader.passes.count == 1) std::memcpy(ShaderColour(shader, command), value, 16);
  if (pass) {
    std::memcpy(PassColour(*pass, command), value, 16);
    pass->flags |= kPassMaterial;
  }
}

// Reads the colour mode and its arguments. colorGen is stored last, so a refused line leaves the
// previous mode in force.
void ReadRGBGen(krReader& reader, krShader& shader, krShaderPass& pass) {
  const int32_t mode = EnumValue(kColorGens, reader.NextWord());
  switch (mode) {
  case kColorIdentity:
    // Identity drops the bit that a Wave or RGB line set earlier in the same pass.
    pass.flags &= ~kPassColorGen;
    break;
  case kColorWave: {
    const int32_t type = EnumValue(kWaves, reader.NextWord());
    // Tested before the arguments are read or stored. The word 2D gives 8, which is past the last
    // wave type, so that line leaves the pass's wave as it was.
    if (type < 0 || type >= kWaveTypes) return Refuse();
    // The initialisers run from left to right, so the words are taken in the order base,
    // amplitude, phase, frequency.
    const float base = NextFloat(reader), amplitude = NextFloat(reader);
    const float phase = NextFloat(reader), frequency = NextFloat(reader);
    pass.SetWaveType(type);
    pass.waveBase = base;
    pass.waveAmplitude = amplitude;
    pass.wavePhase = phase;
    // For the program wave the phase is the fade-out time in seconds, so the position starts at 0.
    // For the other waves it is the starting angle in radians.
    pass.wavePosition = type == kWaveProgram ? 0 : phase;
    // Scripts give cycles per second: 0.5 is stored as about 3.14 radians per second, which
    // Animate multiplies by its step.
    pass.waveFrequency = frequency * kTwoPi;
    pass.flags |= kPassColorGen;
    break;
  }
  case kColorVertex:
    // Vertex and Bump mark the whole shader, not just this pass, and leave kPassColorGen as it
    // was.
    shader.flags |= kShaderVertexColor;
    break;
  case kColorBump:
    shader.flags |= kShaderBumpColor;
    break;
  case kColorToon:
    break;
  case kColorConstant:
    // Animate rewrites `color` only in Wave mode, so a constant colour stays as read.
    pass.color = ParseColour(reader.NextWord());
    pass.flags |= kPassColorGen;
    break;
  default:
    return Refuse();
  }
  pass.colorGen = mode;
}

// Applies one command to the open pass. Commands take effect in script order and several of them
// change the same depth-write bits, so the later line wins: Blend SrcAlpha InvSrcAlpha turns depth
// writing off, and a Depth line after it turns it on again.
void ReadPassCommand(krReader& reader, krShader& shader, krShaderPass& pass, int32_t command) {
  switch (command) {
  case kCmdCull:
    pass.flags &= ~(kPassCullBack | kPassCullFront);
    // The mask keeps a numeric argument from touching unrelated pass flags: 1 sets nothing, 65536
    // sets kPassCullBack.
    pass.flags |= (uint32_t)EnumValue(kCull, reader.NextWord()) & (kPassCullBack | kPassCullFront);
    break;
  case kCmdAlpha: {
    pass.alphaFunc = EnumValue(kComparisons, reader.NextWord());
    // The reference is read once and kept in two forms, as a fraction and on a scale of 0 to 255:
    // 1 is stored as 1.0 and as 255.
    const double reference = ParseFloat(reader.NextWord());
    pass.alphaRef = krToFloat(reference);
    pass.alphaRefByte = krToInt(reference * 255);
    // kPassDepthWrite is left set, so a pass can carry both depth bits. krShaderMgr::Resolve looks
    // only at kPassNoDepthWrite when it decides whether the shader is opaque.
    pass.flags |= kPassAlphaTest | kPassNoDepthWrite;
    break;
  }
  case kCmdBlend:
    pass.srcBlend = EnumValue(kBlendFactors, reader.NextWord());
    pass.dstBlend = EnumValue(kBlendFactors, reader.NextWord());
    pass.flags |= kPassBlend | kPassNoDepthWrite;
    // One, Zero replaces the target: it keeps depth writes.
    if (pass.srcBlend == kBlendOne && pass.dstBlend == kBlendZero) pass.flags &= ~kPassNoDepthWrite;
    break;
  case kCmdDepth:
    pass.depthFunc = EnumValue(kComparisons, reader.NextWord());
    pass.flags |= kPassDepthFunc;
    // Naming a depth function also lifts the depth-write block left by an earlier Alpha or Blend
    // line.
    pass.flags &= ~kPassNoDepthWrite;
    break;
  case kCmdDepthTest:
    // Changes only the kPassNoDepthWrite bit; the depth function and kPassDepthFunc keep their
    // values.
    if (EnumValue(kBooleans, reader.NextWord()))
      pass.flags &= ~kPassNoDepthWrite;
    else
      pass.flags |= kPassNoDepthWrite;
    break;
  case kCmdDepthWrite:
    // Both bits are cleared first so that exactly one of them is set afterwards.
    pass.flags &= ~(kPassNoDepthWrite | kPassDepthWrite);
    pass.flags |= EnumValue(kBooleans, reader.NextWord()) ? kPassDepthWrite : kPassNoDepthWrite;
    break;
  case kCmdTcGen:
    pass.texGen = EnumValue(kTexGens, reader.NextWord());
    pass.flags |= kPassTexGen;
    break;
  case kCmdTcMod: {
    const int32_t type = EnumValue(kTCMods, reader.NextWord());
    // The type is checked before the modifier is built, so a refused line adds nothing to the
    // pass.
    if (type < 0 || type >= kTCModTypes) return Refuse();
    // All remaining words of the line become values, whatever their number, and defTCMod::Value
    // supplies 0 for those left out. Scroll 0.1 0 shifts u by 0.3 after 3 seconds; Scale with no
    // values scales by 0.
    defTCMod mod;
    mod.type = type;
    while (char* word = reader.NextWord()) mod.values.Add(krToFloat(ParseFloat(word)));
    // Appended, because ModifierMatrix applies the modifiers in script order and a scroll before a
    // scale differs from one after it.
    pass.texMods.Add(mod);
    pass.flags |= kPassTexMods;
    break;
  }
  case kCmdTcID: {
    const int32_t set = ParseInt(reader.NextWord());
    if (set < 0 || set >= kMaxTextureStages) return Refuse();
    pass.coordSet = set;
    break;
  }
  case kCmdRGBGen:
    ReadRGBGen(reader, shader, pass);
    break;
  case kCmdMap:
    // A Map line without a name adds no reference and leaves the main texture alone.
    if (char* word = reader.NextWord()) {
      // The reference takes a copy of the pass's texture flags as they stand now, so Mipmap and
      // Compress lines must come before the maps they are meant for.
      pass.AddTexture(word, pass.textureFlags | kTex2D);
      // The main texture is the first reference in the list, so a second Map line adds a reference
      // without replacing it.
      pass.texture = pass.textures[0];
    }
    break;
  case kCmdCubeMap:
    if (char* word = reader.NextWord()) pass.AddTexture(word, pass.textureFlags | kTexCube);
    break;
  case kCmdVolumeMap:
    if (char* word = reader.NextWord()) pass.AddTexture(word, pass.textureFlags | kTexVolume);
    break;
  case kCmdLightMap:
    // The reference goes into `textures`, which owns it and gets it resolved; lightMap only
    // remembers which one it is.
    if (char* word = reader.NextWord())
      pass.lightMap = pass.AddTexture(word, pass.textureFlags | kTex2D);
    break;
  case kCmdBumpMap:
    if (char* word = reader.NextWord())
      pass.bumpMap = pass.AddTexture(word, pass.textureFlags | kTex2D);
    break;
  case kCmdSpecularMap:
    if (char* word = reader.NextWord())
      pass.specularMap = pass.AddTexture(word, pass.textureFlags | kTex2D);
    break;
  case kCmdNearest:
    pass.filter = EnumValue(kBooleans, reader.NextWord()) ? kFilterPoint : kFilterLinear;
    break;
  case kCmdRepeat:
    pass.address = EnumValue(kBooleans, reader.NextWord()) ? kAddressWrap : kAddressClamp;
    break;
  case kCmdMipmap:
    // Affects references created by later lines of this pass; those already made keep their own
    // flags.
    if (EnumValue(kBooleans, reader.NextWord()))
      pass.textureFlags |= kTexMipmaps;
    else
      pass.textureFlags &= ~kTexMipmaps;
    break;
  case kCmdCompress:
    if (EnumValue(kBooleans, reader.NextWord()))
      pass.textureFlags |= kTexCompress;
    else
      pass.textureFlags &= ~kTexCompress;
    break;
  case kCmdAnimap:
    // The rate comes before the names: Animap 8 a b c shows three frames at 8 per second. A second
    // Animap line replaces the rate and appends its frames to the same list.
    pass.frameRate = NextFloat(reader);
    pass.flags |= kPassAnimated;
    while (char* word = reader.NextWord()) {
      auto* frame = new defTex();
      frame->name.Set(word);
      frame->flags = pass.textureFlags | kTex2D;
      // Frames are kept apart from `textures` because Animate indexes this list by time; the list
      // owns them.
      pass.frames.Add(frame);
    }
    break;
  case kCmdTexBind:
    break;
  case kCmdPolyMode:
    pass.fillMode = EnumValue(kPolyModes, reader.NextWord());
    pass.flags |= kPassPolyMode;
    break;
  case kCmdPointSize:
    pass.pointSize = NextFloat(reader);
    pass.flags |= kPassPointSize;
    break;
  case kCmdLineWidth:
    pass.lineWidth = NextFloat(reader);
    pass.flags |= kPassLineWidth;
    break;
  case kCmdFX:
    // Gives the device shader index directly. It lasts only if the pass names no program file or
    // effect script, since Resolve overwrites it in those cases.
    pass.effectIndex = ParseInt(reader.NextWord());
    break;
  case kCmdFXFile:
    // Only the name is stored; loading waits until Resolve, so parsing a script loads no programs.
    if (char* word = reader.NextWord()) pass.programFile.Set(word);
    break;
  case kCmdKRX:
    if (char* word = reader.NextWord()) pass.effectName.Set(word);
    break;
  case kCmdDepthBias:
    pass.depthBias = NextFloat(reader);
    pass.flags |= kPassDepthBias;
    break;
  case kCmdTexFilter:
    pass.filter = EnumValue(kFilters, reader.NextWord());
    break;
  case kCmdTexAddress:
    pass.address = EnumValue(kAddresses, reader.NextWord());
    break;
  case kCmdBorderColor:
    pass.borderColor = ParseColour(reader.NextWord());
    pass.textureFlags |= kTexBorderColor;
    break;
  default:
    break;
  }
}

// Returns 0 for a command that sets no shader flag, and Parse uses that to pass the command on to
// the open pass.
uint32_t ShaderFlagOf(int32_t command) {
  switch (command) {
  case kCmdNoCollide:
    return kShaderNoCollide;
  case kCmdNoBlock:
    return kShaderNoBlock;
  case kCmdNoDraw:
    return kShaderNoDraw;
  case kCmdNoCull:
    return kShaderNoCull;
  case kCmdNoLight:
    return kShaderNoLight;
  case kCmdNoFog:
    return kShaderNoFog;
  case kCmdMask:
    return kShaderMask;
  case kCmdFlat:
    return kShaderFlat;
  default:
    return 0;
  }
}

} // namespace

// Walks the statements with two pointers as its state: no shader, a shader without a pass, or a
// shader with an open pass. A shader is listed as soon as its block opens, so one whose closing
// brace is missing is kept with what was read.
void krShaderMgr::Parse(krReader& reader, int32_t group) {
  KRSTR pendingName;
  krShader* shader = nullptr;
  krShaderPass* pass = nullptr;
  // Counts braces opened inside a pass so that their closing braces do not end it. Commands in
  // such a block still apply to the pass.
  int32_t extraDepth = 0; // blocks opened inside a pass
  while (char* word = reader.NextStatement()) {
    const int32_t command = CommandOf(word);
    switch (command) {
    case kCmdNone:
      break;
    case kCmdShader:
      // The name waits for the next brace that creates a shader. A Shader line inside an open
      // block therefore names the shader after it, not the current one.
      pendingName.Set(reader.NextWord());
      break;
    case kCmdOpen:
      if (!shader) {
        shader = NewShader(pendingName.GetText(), group);
        // Cleared so that a following block without a Shader line does not take over this name.
        pendingName.Set(nullptr);
      } else if (!pass) {
        pass = shader->AddPass();
      } else {
        ++extraDepth;
      }
      break;
    case kCmdClose:
      // Closes the innermost level first. A surplus closing brace outside a shader changes
      // nothing.
      if (extraDepth > 0)
        --extraDepth;
      else if (pass)
        pass = nullptr;
      else
        shader = nullptr;
      break;
    case kCmdAmbient:
    case kCmdDiffuse:
    case kCmdSpecular:
    case kCmdEmission:
    case kCmdShininess:
      // Material lines are accepted at both levels, since a null pass means the shader itself;
      // outside a shader they are skipped.
      if (shader) ReadMaterial(reader, *shader, pass, command);
      break;
    default:
      if (const uint32_t flag = ShaderFlagOf(command)) {
        // Such a flag applies to the whole shader even when its line stands inside a pass.
        if (shader) shader->flags |= flag;
      } else if (pass) {
        // An open pass implies an open shader, because a pass starts only inside one and is closed
        // before it; that is why `shader` is dereferenced here without a test.
        ReadPassCommand(reader, *shader, *pass, command);
      }
      break;
    }
    // Runs after every statement, so an error is reported against the line that raised it and
    // reading goes on.
    reader.ReportError();
  }
}
