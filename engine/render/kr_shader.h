// krShader: a named material of one or more passes, loaded from shader scripts. This header holds
// what the device needs of it: the flags that decide how a node is queued, and the matrix block
// and fog record that CaptureMatrices fills.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/render/kr_fog.h"

#include <cstdint>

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

class krShader {
public:
  uint32_t flags = 0;
  uint32_t captureMask = kCaptureWorld;
  // Entry k holds the captured matrix of semantic id k (entry 0 is unused).
  kr::List<KRMATRIX> matrices;
  krFog fog; // the device's fog when the matrices were last captured

  krShader() { matrices.SetCount(kShaderMatrixEntries); }
  krShader(const krShader&) = delete;
  krShader& operator=(const krShader&) = delete;
  virtual ~krShader() = default;
};
