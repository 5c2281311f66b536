// krFog: the fog settings the scene hands to the device. The device keeps the record it was last
// given, and every shader keeps a copy that CaptureMatrices refreshes from the device.
#pragma once

#include "engine/render/kr_rdenums.h"

#include <cstdint>

class krFog {
public:
  uint8_t enabled = 1;
  uint8_t rangeBased = 0; // range-based fog (Direct3D)
  float start = 30.0f;    // linear fog
  float end = 500.0f;
  float density = 1.0f;  // exponential fog
  uint32_t color = 0;    // native colour word
  int32_t tableMode = 0; // Direct3D fog table mode
  int32_t mode = kFogLinear;
  float colorFloats[4] = {1, 1, 1, 1}; // the colour as floats, filled by SetFog

  virtual ~krFog() = default;
  // On the current device: SetFog (this) when enabled, then the colour floats the device made
  // are copied back here; else EnableFog (false), leaving the device's settings as they were.
  virtual void Apply();
};
