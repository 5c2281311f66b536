// Colour words of graph objects: the most significant byte is the object's opacity.
#pragma once

#include <cstdint>

inline uint32_t OpacityByte(uint32_t colour) {
  return colour >> 24;
}

inline uint32_t WithOpacity(uint32_t colour, uint32_t opacity) {
  return (colour & 0x00FFFFFFu) | (opacity & 0xFFu) << 24;
}

// An opacity 0..255 from a float, truncated toward zero; anything outside (or NaN) is clamped.
inline uint32_t OpacityOf(float value) {
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return (uint32_t)value;
}

// The three low bytes of a colour word, lowest first, keeping its opacity byte.
inline uint32_t WithLowBytes(uint32_t colour, uint8_t b0, uint8_t b1, uint8_t b2) {
  return (colour & 0xFF000000u) | (uint32_t)b2 << 16 | (uint32_t)b1 << 8 | b0;
}
