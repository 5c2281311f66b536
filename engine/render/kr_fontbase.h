// krFontBase: the shared part of every font the device lists. A font draws text as one textured
// rectangle per character with the glyph textures of its device, created the first time each
// character is needed.
//
// Text is double-byte code-page text: a byte of 0x80 or above starts a two-byte character. A
// character's 16-bit unit holds its first byte in the low half and its second byte (0 for
// one-byte characters) in the high half. The glyph table is indexed by the unit with its bytes
// swapped (GlyphKey), so one-byte characters sit at c * 256 and two-byte ones at lead * 256 +
// trail.
//
// Glyph pixels are 16-bit (format A4R4G4B4), white, with the coverage in alpha, in the device's
// own layout (GlyphPixel). Glyphs are not textures of their own: each is one cell of the font's
// page textures (kr_glyphpages.h), so that a run of text draws from one texture, and only the
// part of its cell that shows is drawn.
#pragma once

#include "engine/core/kr_colorword.h"
#include "engine/core/kr_list.h"
#include "engine/render/kr_glyphpages.h"

#include <bitset>
#include <cstdint>
#include <memory>

class krImage;
class krRDevBase;

// The glyph-table index of a unit.
constexpr uint16_t GlyphKey(uint16_t unit) {
  return (uint16_t)(unit << 8 | unit >> 8);
}

// One 16-bit glyph pixel of coverage c (0..255): alpha c >> 4. OpenGL (RGBA order) keeps alpha
// in the low nibble (0xFFF0 | alpha), Direct3D (ARGB order) in the high one (alpha << 12 | 0x0FFF).
constexpr uint16_t GlyphPixel(uint8_t coverage, krColorOrder order) {
  uint16_t alpha = (uint16_t)(coverage >> 4);
  return order == krColorOrder::ARGB ? (uint16_t)(alpha << 12 | 0x0FFF)
                                     : (uint16_t)(0xFFF0 | alpha);
}

// Converts `width` x `height` coverage bytes (rows `sourceStride` bytes apart) into glyph pixels
// at the top-left of a `cellWidth` x `cellHeight` block (rows `cellWidth` pixels); the bitmap is
// cut at the cell's edges and the rest of the block is transparent.
void ConvertCoverage(const uint8_t* coverage, int32_t width, int32_t height, int32_t sourceStride,
                     uint16_t* cell, int32_t cellWidth, int32_t cellHeight, int32_t atX,
                     int32_t atY, krColorOrder order);

class krFontBase {
public:
  static constexpr int32_t kGlyphSlots = 65536;
  static constexpr float kDefaultMetric = 12.0f;

  // Set by AddFont or at creation. A device that is being destroyed clears it before it deletes
  // the font, so a font never calls back into a device that is gone.
  krRDevBase* device = nullptr;
  // Number of characters the font can provide; 0: the font is empty and draws nothing.
  int32_t glyphCount = 0;
  float widths[256] = {};                // advance of each one-byte character
  float defaultAdvance = kDefaultMetric; // advance of two-byte characters (the em width)
  float lineHeight = kDefaultMetric;     // distance between lines
  float cellWidth = 0, cellHeight = 0;   // size of the rectangle a glyph is drawn into

  krFontBase();
  krFontBase(const krFontBase&) = delete;
  krFontBase& operator=(const krFontBase&) = delete;
  virtual ~krFontBase();

  // Deletes every glyph texture (through the device, when it is still set) and forgets them.
  virtual void Release();
  // Draws the glyph of the unit with its cell's top-left at (x, y), creating it on first use:
  // SetTexture (its page, 0) and DrawRect over the part of the cell that shows, with the quad's
  // current colours and that part's texture coordinates (the quad's stage 0 coordinates are as
  // before afterwards). A glyph without texture draws its whole cell untextured; one that shows
  // nothing draws nothing.
  virtual void DrawGlyph(float x, float y, uint16_t unit);
  // Creates the glyph texture of the unit and marks it created; the texture index, or 0 when the
  // character has none (it then draws untextured and is not tried again). Default: none.
  virtual int32_t CreateGlyph(uint16_t unit);
  // Draws `length` bytes of text with the pen starting at (x, y) in the current 2D projection.
  // A carriage return moves the pen back to x, a line feed down by lineHeight (same column); every
  // other character is drawn at the pen, which then moves right by its advance. A lead byte with
  // no second byte ends the text.
  virtual void DrawString(float x, float y, const char* text, int32_t length);
  // The unit's glyph page texture (created when needed), with its advance (widths for one-byte
  // units, defaultAdvance for two-byte ones) and the line height. Either output may be null.
  virtual int32_t GetGlyph(uint16_t unit, int32_t* advance, int32_t* height);
  // Creates the glyph of every character of a text file read through the file opener; returns
  // the number of characters, or -1 when the file cannot be opened.
  virtual int32_t Preload(const char* fileName);

  // Code-page text to units; a lead byte with no second byte (at the end, or before a zero byte)
  // ends the conversion. Returns the unit count.
  static int32_t TextToUnits(const char* text, int32_t length, kr::List<uint16_t>* units);

  // The unit's glyph page texture; 0 while it has not been created, or when it has none.
  int32_t GlyphTexture(uint16_t unit) const {
    return IsCreated(unit) ? glyphTexture[GlyphKey(unit)] : 0;
  }
  // The part of the unit's cell that shows, relative to the cell's top-left in pixels (left, top,
  // right, bottom; empty when nothing shows), and its texture coordinates in the glyph's page.
  // False for a glyph without texture (or not yet created).
  bool GetGlyphQuad(uint16_t unit, float rect[4], float uv[4]) const;
  bool IsCreated(uint16_t unit) const { return created.test(GlyphKey(unit)); }
  // Glyph page textures made so far.
  int32_t TextureCount() const { return pages.Count(); }
  int32_t PageTexture(int32_t index) const { return pages.Texture(index); }
  int32_t PageSide() const { return pages.Side(); }
  // A picture (4 bytes per pixel) that the pages carry beside the glyphs (krGlyphPages): its
  // index, or -1 when it is refused.
  int32_t AddPagePicture(const krImage& picture);
  // The texture coordinates of a page picture in the page with that texture; false when that
  // page does not hold it.
  bool GetPagePictureRect(int32_t picture, int32_t page, float uv[4]) const;

protected:
  // Puts a cell of glyph pixels (cellWidth x cellHeight, rows top-down, in this font's pixel
  // order) into the pages as the unit's glyph; `filter` is the sampling of new pages
  // (TextureDesc). Returns the page texture, or 0 (the glyph then has none) when the device made
  // no page.
  int32_t StoreGlyphCell(uint16_t unit, const uint16_t* cellPixels, int32_t filter);
  void MarkCreated(uint16_t unit) { created.set(GlyphKey(unit)); }
  // The byte order of the glyph pixels this font's device wants.
  krColorOrder PixelOrder() const;

  kr::List<uint16_t> units; // conversion buffer for the string being drawn
  // Texture index of each character's glyph by GlyphKey; 0 while none. Subclasses may keep their
  // own bookkeeping here for characters whose created bit is still clear.
  std::unique_ptr<int32_t[]> glyphTexture;
  std::bitset<kGlyphSlots> created; // set when a glyph has been created (or attempted)
  krGlyphPages pages;
  // Where each glyph with a texture is: index + 1 into `places` by GlyphKey, 0 for none.
  std::unique_ptr<int32_t[]> glyphPlace;
  kr::List<defGlyphPlace> places;
};
