// krFont: a font rasterised from the installed system fonts (the platform rasteriser). The face
// name and the text are code page 950 bytes; each character's glyph is rasterised into a square
// cell texture the first time it is drawn.
//
// Its device decides the glyph layout: on an OpenGL device (RGBA colour order) the cell is the
// smallest power of two not below the height and glyphs sit at its top-left; on a Direct3D device
// (ARGB order) the cell is 2 pixels larger and glyphs sit one pixel in, with linear filtering.
//
// The devices' CreateFont makes one with `new krFont(this)` and Create (height, face, weight).
#pragma once

#include "engine/core/kr_str.h"
#include "engine/render/kr_fontbase.h"

#include <cstdint>
#include <memory>

class FontRaster;

class krFont : public krFontBase {
public:
  static constexpr int32_t kMaxHeight = 256;

  explicit krFont(krRDevBase* device = nullptr);
  ~krFont() override;

  // Deletes every glyph texture and closes the platform face; the font is empty afterwards.
  void Release() override;
  // Create with height 12 and weight 1.
  bool Create(const char* face);
  // Opens the installed face that best matches the name (code page 950; null: the default
  // sans-serif face) so that a line of text is `height` pixels tall (0 counts as 12, a negative
  // height as its magnitude; above kMaxHeight is refused). `weight` is 0..1000 (400 regular, 700
  // bold). Sets the metrics: defaultAdvance = lineHeight = height, the 256 one-byte advances and
  // the cell. False (and logged) when no face can be opened; the font is then empty.
  bool Create(const char* face, int32_t height, int32_t weight);
  // Rasterises the unit's character into a cell texture (point sampling on OpenGL).
  int32_t CreateGlyph(uint16_t unit) override;

  // The face fontconfig chose (UTF-8), for logs and tests; empty while not created.
  const char* GetFamily() const { return family.GetText(); }
  int32_t GetHeight() const { return height; }
  int32_t GetCellSize() const { return cell; }

  // The Unicode code point a unit stands for in code page 950; 0 for a unit that is not a
  // character of the code page.
  static uint32_t UnitToCodePoint(uint16_t unit);

private:
  std::unique_ptr<FontRaster> raster;
  KRSTR family;
  int32_t height = 0;
  int32_t cell = 0;
  int32_t ascent = 0;
  bool direct3D = false; // the Direct3D cell layout
  kr::List<uint16_t> pixels;
};
