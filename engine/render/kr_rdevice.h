// krRDevice: the device settings record, one process-wide instance (krDeviceSettings) made
// before any device. Besides the settings it holds the current device: the host publishes its
// device here after Init and every other caller reaches the device through CurrentDevice().
#pragma once

#include "engine/core/kr_map.h"
#include "engine/render/kr_rdenums.h"

#include <cstdint>

class krRDevBase;

struct krRDevice {
  krRDevBase* device = nullptr; // the current device, or none
  int32_t multisample = 0;      // Direct3D multisample type, 0 none
  int32_t adapter = 0;          // Direct3D adapter ordinal
  int32_t depthBits = 24;       // 16: a 16-bit depth buffer; else 24-bit depth with 8-bit stencil
  int32_t stencilBits = 8;      // stencil bits of the OpenGL pixel format
  uint8_t flags = 0;            // kDevFullScreen, kDevKeepCulling, kDevVSync, kDevKeepBlending
  // Name to texture index, for the "TextureID" entries of effect scripts. Names fold to lower case.
  krIMap<int32_t> names;

  // Registers (or replaces) a texture under the name; an empty name or index <= 0 is ignored.
  void RegisterTextureName(const char* name, int32_t texture);
  // The texture registered under the name, or 0.
  int32_t FindTextureName(const char* name);
};

extern krRDevice krDeviceSettings;

inline krRDevBase* CurrentDevice() {
  return krDeviceSettings.device;
}
// Publishes the device (none clears it). The colour order of CurrentColorOrder() follows.
inline void SetCurrentDevice(krRDevBase* device) {
  krDeviceSettings.device = device;
}
