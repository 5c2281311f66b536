// Begin2D: the engine's 2D drawing set-up, run every frame before the labels, the overlay and the
// widgets are drawn: a pixel-space orthographic projection of the screen (origin top-left, y
// down; world and view reset), depth test off, alpha blending, lighting off, no culling.
#pragma once

#include <cstdint>

class krRDevBase;

// On the given device for a screen of width × height pixels.
void Begin2D(krRDevBase& device, int32_t width, int32_t height);
// On the current device with the engine's screen size (the application record's width and
// height). False, with nothing done, when there is no current device.
bool Begin2D();
