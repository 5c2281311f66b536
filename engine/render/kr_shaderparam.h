// Records of the shader-program slots of the device interface, and the semantic ids through
// which effect scripts ask for values the device keeps (matrices, material, light, fog, ...).
#pragma once

#include <cstdint>

// Value types of a constant parameter.
constexpr int32_t kParamInt = 8;     // integer array
constexpr int32_t kParamFloat = 10;  // float array
constexpr int32_t kParamVector = 35; // four-float vectors
constexpr int32_t kParamMatrix = 38; // 4x4 matrices

// A named constant: `bytes` bytes of `data` of the given type.
struct defShaderParam {
  const char* name = nullptr;
  int32_t type = kParamFloat;
  const void* data = nullptr;
  int32_t bytes = 0;
};

// A named parameter taken from device state by semantic id.
struct defShaderAutoParam {
  const char* name = nullptr;
  const char* semantic = nullptr;
  int32_t id = 0;
};

// Semantic ids. 1..19 are matrices the device keeps (the derived ones are cached).
enum krSemantic : int32_t {
  kSemNone = 0,
  kSemWorld = 1,
  kSemProjection = 2,
  kSemWorldView = 3,
  kSemView = 4,
  kSemWorldInverse = 5,
  kSemWorldInverseTranspose = 6,
  kSemWorldViewInverse = 7,
  kSemWorldViewInverseTranspose = 8,
  kSemWorldViewProjection = 9,
  kSemWorldViewProjectionInverse = 10,
  kSemWorldViewProjectionInverseTranspose = 11,
  kSemViewProjection = 12,
  kSemViewInverse = 13,
  kSemViewInverseTranspose = 14,
  kSemViewProjectionInverse = 15,
  kSemViewProjectionInverseTranspose = 16,
  kSemProjectionInverse = 17,
  kSemProjectionInverseTranspose = 18,
  kSemTextureMatrix = 19, // texture matrix of stage 0
  kSemMaterialAmbient = 21,
  kSemMaterialDiffuse = 22,
  kSemMaterialSpecular = 23,
  kSemMaterialEmission = 24,
  kSemShininess = 25,
  kSemLightPos = 26,
  kSemLightDirection = 27,
  kSemLightDiffuse = 28,
  kSemLightAmbient = 29,
  kSemTexture0 = 30, // .. kSemTexture0 + 9
  kSemNormalCube = 40,
  kSemEnvCube = 41,
  kSemFogStart = 42,
  kSemFogEnd = 43,
  kSemFogDensity = 44,
  kSemFogColor = 45,
  kSemEyePos = 46,
  kSemTime = 47,
  kSemScreenWidth = 48,
  kSemScreenHeight = 49,
};
