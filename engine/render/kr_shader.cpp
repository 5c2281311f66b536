/*
 * Animates shader passes and owns the passes and texture references made while a shader is built.
 * Each Animate step moves the pass's clock, then recomputes what its flags and colour mode ask
 * for: the wave colour, the texture matrix and the current frame. The results stay in fields of
 * the pass, and the matrix can also go to the shader's block. A frame hands on the index stored by
 * defTex::Resolve, so an unresolved one yields 0.
 */
#include "engine/render/kr_shader.h"

#include "engine/render/kr_texture.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;

float WaveSin(const krShaderPass& p, float b) {
  return p.waveBase + p.waveAmplitude * std::sin(b);
}
// Falls from 1 at b = 0 to -1 at pi and rises again; with base and amplitude 0.5 the results are
// 1, 0 and 1.
float WaveTriangle(const krShaderPass& p, float b) {
  return p.waveBase + p.waveAmplitude * (2 * std::fabs(kPi - b) / kPi - 1);
}
float WaveSquare(const krShaderPass& p, float b) {
  return p.waveBase + p.waveAmplitude * (b < kPi ? 1.0f : -1.0f);
}
float WaveSawtooth(const krShaderPass& p, float b) {
  return p.waveBase + p.waveAmplitude * (b / kPi - 1);
}
float WaveInverseSawtooth(const krShaderPass& p, float b) {
  return p.waveBase + p.waveAmplitude * (1 - b / kPi);
}
float WaveNoise(const krShaderPass& p, float) {
  // The largest remainder, 32765, scales to just under 2, so the noise factor stays between -1 and
  // 1.
  const int r = std::rand() % 32766;
  return p.waveBase + p.waveAmplitude * ((float)r * 0.00006103702f - 1);
}

constexpr krWaveFunction kWaveFunctions[kWaveTypes] = {
    WaveSin, WaveTriangle, WaveSquare, WaveSawtooth, WaveInverseSawtooth, WaveNoise, nullptr};

float Clamp01(float v) {
  if (!(v > 0)) return 0; // also NaN
  return v > 1 ? 1 : v;
}

KRMATRIX ScaleMatrix(float su, float sv) {
  KRMATRIX s;
  s[0] = su;
  s[5] = sv;
  return s;
}

} // namespace

krWaveFunction WaveFunctionOf(int32_t waveType) {
  if (waveType < 0 || waveType >= kWaveTypes) return nullptr;
  return kWaveFunctions[waveType];
}

// A negative index from the table becomes 0, so readers of `texture` see a single value for none.
int32_t defTex::Resolve(krTexture& table) {
  texture = table.LoadTexture(name.GetText(), flags);
  if (texture < 0) texture = 0;
  return texture;
}

// The two lists own the references; the main, light, bump and specular pointers only alias their
// entries and must not be deleted too.
krShaderPass::~krShaderPass() {
  textures.DeleteAll();
  frames.DeleteAll();
}

defTex* krShaderPass::AddTexture(const char* textureName, uint32_t textureFlags_) {
  auto* t = new defTex();
  t->name.Set(textureName);
  t->flags = textureFlags_;
  textures.Add(t);
  return t;
}

bool krShaderPass::SetWaveType(int32_t type) {
  if (type < 0 || type >= kWaveTypes) return false;
  waveType = type;
  waveFunction = kWaveFunctions[type];
  return true;
}

// Without an evaluator the value stays 1. A program wave with base 1, amplitude 2 and phase 1
// gives 0.5 at second 0.5, 1 at second 2 and 0.5 at second 3.5.
float krShaderPass::WaveValue() const {
  float v = 1;
  if (waveType == kWaveProgram) {
    // Fade in over `base` seconds, hold for `amplitude`, fade out over `phase`.
    const float p = wavePosition;
    if (p < waveBase)
      v = waveBase > 0 ? p / waveBase : 0;
    else if (p < waveBase + waveAmplitude)
      v = 1;
    else
      v = wavePhase == 0 ? 1 : 1 - (p - waveBase - waveAmplitude) / wavePhase;
  } else if (waveFunction) {
    float b = std::fmod(wavePosition, kTwoPi);
    // fmod keeps the sign of its input, so a negative angle is lifted into the range the
    // evaluators expect.
    if (b < 0) b += kTwoPi;
    v = waveFunction(*this, b);
  }
  return Clamp01(v);
}

KRMATRIX krShaderPass::ModifierMatrix() const {
  KRMATRIX m;
  // Moves the texture centre to the origin so that scaling and rotation pivot about it; the end of
  // the method moves it back. A scale of 2 leaves u = 0.5 alone and takes u = 1 to 1.5.
  m[12] = -0.5f;
  m[13] = -0.5f;
  const float t = time;
  for (const defTCMod& mod : texMods) {
    switch (mod.type) {
    case kTCModScale:
      m = MatrixMultiply(m, ScaleMatrix(mod.Value(0), mod.Value(1)));
      break;
    case kTCModRotate:
      MatrixRotateZ(m, mod.Value(0) * t);
      break;
    case kTCModScroll:
      m[12] += mod.Value(0) * t;
      m[13] += mod.Value(1) * t;
      break;
    case kTCModStretch: {
      const float s = std::sin(mod.Value(0) * t);
      m = MatrixMultiply(
          m, ScaleMatrix(mod.Value(1) + mod.Value(3) * s, mod.Value(2) + mod.Value(4) * s));
      break;
    }
    case kTCModTransform: {
      const float s = std::sin(mod.Value(0) * t) * mod.Value(1);
      m[12] += s * mod.Value(2);
      m[13] += s * mod.Value(3);
      break;
    }
    case kTCModTurb: {
      const float k = mod.Value(0), a = mod.Value(1), p = mod.Value(2), f = mod.Value(3);
      const float s = mod.Value(4);
      m = MatrixMultiply(
          m, ScaleMatrix(1 + s * (k + a * std::sin(f * t)), 1 + s * (k + a * std::sin(f * t + p))));
      break;
    }
    case kTCModGrow: {
      const float b = mod.Value(0), r = mod.Value(1), f = mod.Value(2);
      // A range of 0 would make the modulo undefined: it then adds nothing.
      const float cycle = r != 0 ? std::fmod(f * t, r) : 0;
      // With b = 0, r = 2 and f = 1 the scale starts at 3, is 2.5 at t = 0.5, nears 1 and jumps
      // back to 3.
      const float s = b + r - cycle + 1;
      m = MatrixMultiply(m, ScaleMatrix(s, s));
      break;
    }
    default:
      break; // Camera, and types the reader refused
    }
  }
  m[12] += 0.5f;
  m[13] += 0.5f;
  return m;
}

void krShaderPass::Animate(float dt, krShader* shader) {
  // Only this clock uses timeScale; the wave and the frames below advance by plain dt.
  time += dt * timeScale;

  if (colorGen == kColorWave) {
    if (waveType == kWaveProgram) {
      const float period = waveBase + waveAmplitude + wavePhase;
      wavePosition = period > 0 ? std::fmod(wavePosition + dt, period) : 0;
    } else {
      wavePosition += waveFrequency * dt;
      if (wavePosition > kTwoPi) wavePosition -= kTwoPi;
    }
    if (!std::isfinite(wavePosition)) wavePosition = 0;
    const float v = WaveValue();
    uint32_t c = 0;
    // Scales all four bytes: 0.5 turns 0xFF into 0x7F. The clamp in WaveValue keeps a byte from
    // spilling into its neighbour.
    for (int shift = 0; shift < 32; shift += 8)
      c |= (uint32_t)((float)(baseColor >> shift & 0xFF) * v) << shift;
    color = c;
  }

  if (flags & kPassTexMods) {
    animatedMatrix = ModifierMatrix();
    if (shader && shader->matrices.count > kShaderTextureMatrixEntry)
      shader->matrices[kShaderTextureMatrixEntry] = animatedMatrix;
  }

  if ((flags & kPassAnimated) && frames.count > 0) {
    framePosition += dt * frameRate;
    if (!std::isfinite(framePosition)) framePosition = 0;
    // The cap keeps the cast within int64_t, since converting an oversized float is undefined.
    int64_t frame = framePosition < 0 ? -1 : (int64_t)std::fmin(framePosition, 1e15f);
    if (frame < 0) {
      frame = 0;
      framePosition = 0;
    } else if (frame >= frames.count) {
      framePosition = 0;
      frame %= frames.count;
    }
    texture = frames[(int32_t)frame];
    textureIndex = texture->texture;
  }
}

krShader::~krShader() {
  passes.DeleteAll();
}

void krShader::SetDepthWrite(bool on) {
  for (krShaderPass* pass : passes) {
    pass->flags &= ~(kPassDepthWrite | kPassNoDepthWrite);
    pass->flags |= on ? kPassDepthWrite : kPassNoDepthWrite;
  }
}

krShaderPass* krShader::AddPass() {
  auto* pass = new krShaderPass();
  // waveFunction starts null, so the default type is set again to install its evaluator.
  pass->SetWaveType(pass->waveType);
  passes.Add(pass);
  return pass;
}
