// krFontBase: the shared part of every font the device lists. A font draws text as one textured
// rectangle per character with the glyph textures of its device.
#pragma once

#include <cstdint>

class krRDevBase;

class krFontBase {
public:
  // Set by AddFont or at creation. A device that is being destroyed clears it before it deletes
  // the font, so a font never calls back into a device that is gone.
  krRDevBase* device = nullptr;

  krFontBase() = default;
  krFontBase(const krFontBase&) = delete;
  krFontBase& operator=(const krFontBase&) = delete;
  virtual ~krFontBase() = default;

  // Draws `length` bytes of text with the pen starting at (x, y) in the current 2D projection.
  virtual void DrawString(float x, float y, const char* text, int32_t length) = 0;
};
