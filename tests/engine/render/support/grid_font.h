// A font with round metrics for layout tests: one-byte characters advance 8 ('W' 40, 'i' 5),
// two-byte ones 16; lines are 16 high, cells 16 x 16. Glyph textures are numbered 1000 + unit.
#pragma once

#include "engine/render/kr_fontbase.h"

class GridFont : public krFontBase {
public:
  GridFont() {
    for (float& w : widths) w = 8;
    widths[(uint8_t)'W'] = 40;
    widths[(uint8_t)'i'] = 5;
    defaultAdvance = lineHeight = 16;
    cellWidth = cellHeight = 16;
    glyphCount = kGlyphSlots;
  }
  int32_t CreateGlyph(uint16_t unit) override {
    MarkCreated(unit);
    glyphTexture[GlyphKey(unit)] = 1000 + unit;
    return 1000 + unit;
  }
};
