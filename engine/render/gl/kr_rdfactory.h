// The render device the host creates, by the device-kind setting: 0 asks for the Direct3D 9
// device, any other value for OpenGL. Direct3D 9 does not exist on this platform, so every kind
// gives the OpenGL device (kind 0 says so in the log). The device is not started: the host calls
// Init with its window.
#pragma once

#include "engine/render/kr_rdevbase.h"

#include <cstdint>
#include <memory>

constexpr int32_t kDeviceKindDirect3D9 = 0;
constexpr int32_t kDeviceKindOpenGL = 1;

// `disabled` takes kGLNo* (kr_glcaps.h) for the OpenGL device.
std::unique_ptr<krRDevBase> CreateRenderDevice(int32_t kind, krRDevice* settings = nullptr,
                                               uint32_t disabled = 0);
