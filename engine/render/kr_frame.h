// One frame of drawing in the order the host drives the device: camera matrices, animation,
// scene begin (a lost device is resized and the frame skipped), 3D state, the 3D scene, the
// flush of draw stack 0, the 2D set-up, the 2D overlay, the status line, scene end and present.
#pragma once

#include "engine/core/kr_math.h"

#include <cstdint>
#include <functional>

class krRDevBase;

struct defFrameSteps {
  const KRMATRIX* projection = nullptr; // the camera's matrices; null keeps the device's
  const KRMATRIX* view = nullptr;
  int32_t width = 0; // window client size: the 2D projection, and Resize on a lost device
  int32_t height = 0;
  float dt = 0;                       // seconds since the last frame, handed to `animate`
  std::function<void(float)> animate; // shader and widget animation
  std::function<void()> draw3D;
  // Replaces the built-in 2D set-up (SetOrtho2D (width - 1, height - 1, 0, 1), depth test off,
  // alpha blending, lighting off, no culling) when given.
  std::function<void()> begin2D;
  std::function<void()> draw2D;
  const char* statusText = nullptr; // drawn in white with font 0 at (0, 0) when given
};

// Runs the frame on the device; false when BeginScene failed and the frame was skipped.
bool DrawDeviceFrame(krRDevBase& device, const defFrameSteps& steps);
