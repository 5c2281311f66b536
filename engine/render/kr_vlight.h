// krVLight: one fixed-function light as the scene hands it to the device, shaped like a Direct3D
// light with a four-float position. The OpenGL device sends the colours and the position (an
// OpenGL position: w = 0 makes a light from that direction, transformed by the model-view matrix
// current when the light is applied); the Direct3D device passes every field on.
#pragma once

#include "engine/render/kr_rdenums.h"

#include <cstdint>

// Final: it has no virtual destructor, so nothing derives from it.
class krVLight final {
public:
  int32_t type = kLightDirectional;
  float diffuse[4] = {1, 1, 1, 1};
  float specular[4] = {1, 1, 1, 1};
  float ambient[4] = {1, 1, 1, 1};
  float position[4] = {0, 0, 0, 1};
  float direction[3] = {0, 0, 0};
  float range = 100.0f;
  float falloff = 1.0f;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0.7853982f; // inner cone angle
  float phi = 1.5707964f;   // outer cone angle

  virtual void MakePoint() { type = kLightPoint; }
  virtual void MakeSpot() { type = kLightSpot; }
  virtual void MakeDirectional() { type = kLightDirectional; }
  // SetLight (index, this) on the current device.
  virtual void Apply(int32_t index);
  // DisableLight (index) on the current device.
  virtual void Disable(int32_t index);
  // EnableLighting (on) on the current device.
  virtual void SwitchLighting(bool on);
};
