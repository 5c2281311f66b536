// The native colour word: a 32-bit colour whose byte order belongs to the render device.
//   krColorOrder::RGBA  red in the low byte, then green, blue, alpha (the OpenGL device)
//   krColorOrder::ARGB  0xAARRGGBB (the Direct3D device)
// Code below the renderer (the script value parsers) asks CurrentColorOrder() for the order of
// the current device; the renderer installs the answer when it creates a device.
#pragma once

#include <cstdint>

enum class krColorOrder : uint8_t { RGBA = 0, ARGB = 1 };

struct defColorBytes {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

constexpr uint32_t ClampColorByte(int32_t v) {
  return v < 0 ? 0u : (v > 255 ? 255u : (uint32_t)v);
}

// Builds a native word; each component is clamped to 0..255.
constexpr uint32_t PackColor(krColorOrder order, int32_t r, int32_t g, int32_t b, int32_t a) {
  uint32_t R = ClampColorByte(r), G = ClampColorByte(g), B = ClampColorByte(b);
  uint32_t A = ClampColorByte(a);
  if (order == krColorOrder::ARGB) return A << 24 | R << 16 | G << 8 | B;
  return A << 24 | B << 16 | G << 8 | R;
}

// 0xAARRGGBB to the native word: RGBA swaps the red and blue bytes, ARGB keeps the word.
constexpr uint32_t ArgbToNative(krColorOrder order, uint32_t argb) {
  if (order == krColorOrder::ARGB) return argb;
  return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

// The swap is its own inverse.
constexpr uint32_t NativeToArgb(krColorOrder order, uint32_t native) {
  return ArgbToNative(order, native);
}

constexpr defColorBytes UnpackColor(krColorOrder order, uint32_t word) {
  uint32_t argb = NativeToArgb(order, word);
  return {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24)};
}

// Byte order of the current render device. Before any device exists (and without one) it is
// RGBA, the order of the OpenGL device, which is the device this platform uses.
krColorOrder CurrentColorOrder();

// Installed by the renderer; the source is asked on every CurrentColorOrder() call. Null removes
// it.
using krColorOrderSource = krColorOrder (*)();
void SetColorOrderSource(krColorOrderSource source);

// Builds a word in the current device's order.
inline uint32_t MakeNativeColor(int32_t r, int32_t g, int32_t b, int32_t a) {
  return PackColor(CurrentColorOrder(), r, g, b, a);
}
