// krGlyphPages: the page textures a font keeps its glyphs in. Every glyph is one cell of a grid in
// a page (cells of the font's cell size, one clear texel between them), so that a run of text
// draws from one texture and the device draws the run with one call (kr_glbatch.h).
//
// A page may also carry pictures beside its glyphs: a picture added to the pages is placed in the
// last page (when it has room) and in every later one, so that a quad drawn from it between
// glyphs (a label's box) keeps the texture of the glyphs around it.
//
// Pages are 4 bytes per pixel (blue, green, red, alpha). Glyph cells arrive as 16-bit glyph
// pixels in the device's layout (GlyphPixel) and are widened exactly, each 4-bit value n becoming
// n * 17, so a page samples as the 16-bit cells did; the pictures keep their 8-bit values.
//
// For each glyph the pages also keep the part of its cell that shows: the texels that are not
// fully transparent, with one clear texel around them. Only that part needs drawing, since a fully
// transparent texel changes nothing under the alpha test and the alpha blending text is drawn with.
#pragma once

#include "engine/core/kr_colorword.h"
#include "engine/core/kr_list.h"

#include <cstdint>
#include <vector>

class krImage;
class krRDevBase;

// Where a glyph is: its page and cell, and the part of the cell that shows (texels of the cell,
// right and bottom exclusive; empty when nothing shows).
struct defGlyphPlace {
  int32_t page = 0; // the page's texture
  int32_t x = 0, y = 0;
  int32_t inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;
};

class krGlyphPages {
public:
  // A page holds at least this many cells where the cell size allows it.
  static constexpr int32_t kCellsPerPage = 1024;
  // Pages are at most this large, unless their cells are so large that fewer would fit than two.
  static constexpr int32_t kSideLimit = 2048;

  krGlyphPages() = default;
  krGlyphPages(const krGlyphPages&) = delete;
  krGlyphPages& operator=(const krGlyphPages&) = delete;

  // Deletes every page through the device (when given) and forgets the pages, their layout and
  // the pictures.
  void Release(krRDevBase* device);
  // Stores a cell of cellWidth x cellHeight 16-bit glyph pixels (rows top-down, in the `order`
  // layout) in the last page, or in a new one (sampled with `filter`, TextureDesc's) when that is
  // full. The cell size must stay the same until Release. False when the device made no page.
  bool Store(krRDevBase& device, const uint16_t* cell, int32_t cellWidth, int32_t cellHeight,
             krColorOrder order, int32_t filter, defGlyphPlace* out);
  // Adds a picture of 4 bytes per pixel: it goes into the last page when that has room for it, and
  // into every page made later. Its index, or -1 when it is not 4 bytes per pixel or larger than
  // half a page (the side of a page is known once a page exists; before that, the limit).
  int32_t AddPicture(krRDevBase& device, const krImage& picture);
  // The texture coordinates of a picture in the page with that texture; false when the page does
  // not hold it.
  bool PictureRect(int32_t picture, int32_t page, float uv[4]) const;
  // The texture coordinates of the part of a glyph's cell that shows.
  void InkRect(const defGlyphPlace& place, float uv[4]) const;

  int32_t Count() const { return pages.count; }
  int32_t Texture(int32_t index) const;
  int32_t Side() const { return side; } // 0 before the first page

private:
  struct defPicture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
  };
  struct defPlacedPicture {
    int32_t page = 0, picture = 0, y = 0;
  };

  int32_t NewPage(krRDevBase& device, int32_t filter);
  // Reserves whole rows of cells in the last page for the picture and uploads it; false when the
  // page has not enough rows left.
  bool PlacePicture(krRDevBase& device, int32_t picture);

  kr::List<int32_t> pages; // textures, in order
  std::vector<defPicture> pictures;
  std::vector<defPlacedPicture> placed;
  int32_t side = 0;
  int32_t stepX = 0, stepY = 0;  // from one cell to the next: the cell and its clear texel
  int32_t columns = 0, rows = 0; // cells across and down a page
  int32_t used = 0;              // cells taken in the last page, rows of pictures included
};
