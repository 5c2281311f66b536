// krShader: a named material of shader-wide flags and material colours plus one or more passes,
// loaded from shader scripts by krShaderMgr (kr_shadermgr.h). The device reads a shader's NoDraw,
// NoCull, Mask and opaque flags when it queues a node, fills its matrix block and fog record
// (CaptureMatrices), and draws pass by pass with the fields of krShaderPass.
//
// A pass chooses textures (defTex references, resolved by name through the texture table),
// blending, depth and culling state, texture-coordinate generation and modifiers, colour
// generation and optionally a GPU program (effectIndex, with its krEffect parameters). Each frame
// the manager advances the animations of resolved shaders' passes (krShaderPass::Animate).
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_str.h"
#include "engine/render/kr_fog.h"

#include <cstdint>

class krEffect;
class krShader;
class krShaderMgr;
class krShaderPass;
class krTexture;

// Shader flags. The device reads only NoDraw, NoCull, Mask and the opaque bit.
constexpr uint32_t kShaderResolved = 0x1;
constexpr uint32_t kShaderOpaque = 0x2; // the first pass writes depth
constexpr uint32_t kShaderNoCollide = 0x4;
constexpr uint32_t kShaderNoBlock = 0x8;
constexpr uint32_t kShaderNoDraw = 0x10;
constexpr uint32_t kShaderBumpColor = 0x20;
constexpr uint32_t kShaderNoCull = 0x40;
constexpr uint32_t kShaderNoLight = 0x80;
constexpr uint32_t kShaderNoFog = 0x100;
constexpr uint32_t kShaderFlat = 0x200;
constexpr uint32_t kShaderVertexColor = 0x400;
constexpr uint32_t kShaderMask = 0x1000;

// Capture-mask bits: which current matrices CaptureMatrices copies into the matrix block.
// Bit n for n = 4..17 captures the derived matrix of semantic id n + 1 (entry n + 1).
constexpr uint32_t kCaptureWorld = 0x1;      // entry 1
constexpr uint32_t kCaptureWorldView = 0x2;  // entry 3
constexpr uint32_t kCaptureProjection = 0x4; // entry 2
constexpr uint32_t kCaptureView = 0x8;       // entry 4
constexpr int32_t kShaderMatrixEntries = 5;  // entries of a new shader's block
// The pass animation also writes its texture matrix here when the block is this long.
constexpr int32_t kShaderTextureMatrixEntry = 19;

// Pass flags.
constexpr uint32_t kPassAlphaTest = 0x1;
constexpr uint32_t kPassBlend = 0x2;
constexpr uint32_t kPassDepthFunc = 0x4;
constexpr uint32_t kPassNoDepthWrite = 0x8;
constexpr uint32_t kPassDepthWrite = 0x10;
constexpr uint32_t kPassTexMods = 0x20;
constexpr uint32_t kPassTexGen = 0x40;
constexpr uint32_t kPassColorGen = 0x80;
constexpr uint32_t kPassAnimated = 0x200;
constexpr uint32_t kPassCullBack = 0x10000;
constexpr uint32_t kPassCullFront = 0x20000;
constexpr uint32_t kPassPolyMode = 0x40000;
constexpr uint32_t kPassLineWidth = 0x80000;
constexpr uint32_t kPassPointSize = 0x100000;
constexpr uint32_t kPassDepthBias = 0x200000;
constexpr uint32_t kPassMaterial = 0x800000;
constexpr uint32_t kPassDefaultFlags = kPassDepthWrite | kPassCullBack;

// Bit of krShaderPass::textureFlags beside the texture flags of kr_texturedesc.h.
constexpr uint32_t kTexBorderColor = 0x400000;

// Texture-coordinate generation (krShaderPass::texGen).
constexpr int32_t kTexGenNone = 0;
constexpr int32_t kTexGenReflect = 1;
constexpr int32_t kTexGenSphere = 2;
constexpr int32_t kTexGenEnvironment = 3;
constexpr int32_t kTexGenEye = 4;

// Colour generation (krShaderPass::colorGen).
constexpr int32_t kColorIdentity = 0;
constexpr int32_t kColorWave = 1;
constexpr int32_t kColorVertex = 2;
constexpr int32_t kColorBump = 3;
constexpr int32_t kColorToon = 4;
constexpr int32_t kColorConstant = 5;

// Colour wave types (krShaderPass::waveType); other values are refused by the script reader.
constexpr int32_t kWaveSin = 0;
constexpr int32_t kWaveTriangle = 1;
constexpr int32_t kWaveSquare = 2;
constexpr int32_t kWaveSawtooth = 3;
constexpr int32_t kWaveInverseSawtooth = 4;
constexpr int32_t kWaveNoise = 5;
constexpr int32_t kWaveProgram = 6;
constexpr int32_t kWaveTypes = 7;

// Texture-modifier types (defTCMod::type).
constexpr int32_t kTCModScale = 0;
constexpr int32_t kTCModRotate = 1;
constexpr int32_t kTCModScroll = 2;
constexpr int32_t kTCModStretch = 3;
constexpr int32_t kTCModTransform = 4;
constexpr int32_t kTCModTurb = 5;
constexpr int32_t kTCModCamera = 6;
constexpr int32_t kTCModGrow = 7;
constexpr int32_t kTCModTypes = 8;

// A texture a pass refers to by name; resolved to a device texture through the texture table.
class defTex {
public:
  KRSTR name;
  int32_t texture = 0; // 0 until resolved, and when the texture cannot be loaded
  uint32_t flags = 0;  // texture flags for loading

  virtual ~defTex() = default;
  // Loads or finds the texture by name with the flags; returns the index (0 when none).
  virtual int32_t Resolve(krTexture& textures);
};

// A texture-coordinate modifier; a value the script did not give reads as 0.
struct defTCMod {
  int32_t type = kTCModScale;
  kr::List<float> values;

  float Value(int32_t i) const { return i >= 0 && i < values.count ? values[i] : 0.0f; }
};

// The colour-wave evaluator of a wave type: the wave's value at angle b (0 <= b < 2 pi), before
// clamping.
using krWaveFunction = float (*)(const krShaderPass& pass, float b);
// The evaluator of a wave type, or none outside the table (the program wave has none).
krWaveFunction WaveFunctionOf(int32_t waveType);

class krShaderPass {
public:
  krWaveFunction waveFunction = nullptr;
  uint32_t flags = kPassDefaultFlags;
  KRSTR effectName;           // effect script named by KRX
  KRSTR programFile;          // program file named by FXFile
  int32_t effectIndex = -1;   // device shader index; > 0 means a program is used
  krEffect* effect = nullptr; // owned by the effect manager
  int32_t alphaFunc = 8;      // kCmp*
  float alphaRef = 0;         // 0..1
  int32_t alphaRefByte = 0;
  int32_t srcBlend = 2, dstBlend = 2;
  uint32_t blendFactor = 0xFFFFFFFF;
  int32_t depthFunc = 4;
  float depthBias = 0;
  int32_t fillMode = 3;
  float lineWidth = 1, pointSize = 1;
  int32_t coordSet = 0;
  int32_t texGen = kTexGenNone;
  KRMATRIX textureMatrix;
  KRMATRIX animatedMatrix; // computed from the modifiers each frame
  kr::List<defTCMod> texMods;
  int32_t colorGen = kColorIdentity;
  int32_t waveType = kWaveSquare;
  float waveBase = 0.5f, waveAmplitude = 0.5f, wavePhase = 0;
  float waveFrequency = 1;     // radians per second (the script's cycles per second times 2 pi)
  float wavePosition = 0;      // running angle; seconds for the program wave
  uint32_t color = 0xFFFFFFFF; // native colour word: computed or constant
  uint32_t baseColor = 0xFFFFFFFF;
  uint32_t borderColor = 0;
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float specular[4] = {1, 1, 1, 1};
  float emission[4] = {1, 1, 1, 1};
  float shininess = 20;
  uint32_t textureFlags = 0x3; // flags given to new texture references
  int32_t filter = 0;          // kFilter*; 0 leaves the sampler alone
  int32_t address = 0;         // kAddress*; 0 leaves it alone
  int32_t textureIndex = 0;    // resolved main texture (the current frame when animated)
  defTex* texture = nullptr;   // main texture: one of `textures` or `frames`
  defTex* lightMap = nullptr;
  defTex* bumpMap = nullptr;
  defTex* specularMap = nullptr;
  kr::List<defTex*> frames; // owned animation frames
  float framePosition = 0;
  float frameRate = 1; // frames per second
  float timeScale = 1;
  float time = 0;             // seconds of animation; handed to the program as Time
  kr::List<defTex*> textures; // owned: every reference made by the map commands

  krShaderPass() = default;
  krShaderPass(const krShaderPass&) = delete;
  krShaderPass& operator=(const krShaderPass&) = delete;
  virtual ~krShaderPass();

  // A new texture reference of this pass (listed in `textures`).
  defTex* AddTexture(const char* name, uint32_t flags);
  // Chooses the wave type and its evaluator; false (nothing changed) outside the table.
  bool SetWaveType(int32_t type);
  // One animation step of dt seconds: time, colour wave, texture modifiers, texture frames. The
  // texture matrix also goes to the shader's matrix block when the block is long enough.
  void Animate(float dt, krShader* shader);
  // The texture matrix of the modifiers at the pass's current time.
  KRMATRIX ModifierMatrix() const;
  // The colour wave's value for the current position, clamped to 0..1.
  float WaveValue() const;
};

class krShader {
public:
  krShaderMgr* owner = nullptr;
  KRSTR name;
  int32_t index = 0; // position in the owner's list
  int32_t group = 0;
  uint32_t flags = 0;
  uint32_t captureMask = kCaptureWorld;
  // Entry k holds the captured matrix of semantic id k (entry 0 is unused).
  kr::List<KRMATRIX> matrices;
  krFog fog; // the device's fog when the matrices were last captured
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float specular[4] = {1, 1, 1, 1};
  float emission[4] = {0, 0, 0, 0};
  float shininess = 20;
  kr::List<krShaderPass*> passes; // owned, in script order

  krShader() { matrices.SetCount(kShaderMatrixEntries); }
  krShader(const krShader&) = delete;
  krShader& operator=(const krShader&) = delete;
  virtual ~krShader();

  // Depth writing of every pass: true sets the depth-write flag, false the no-depth-write flag;
  // the other of the two is cleared.
  virtual void SetDepthWrite(bool on);

  krShaderPass* AddPass();
  bool IsResolved() const { return (flags & kShaderResolved) != 0; }
};
