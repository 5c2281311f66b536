/*
 * Packs equal-sized glyph cells, and pictures beside them, into square page textures. The first
 * Store fixes the page side and grid until Release. `used` is the next free cell, row by row, of
 * the newest page only; Store advances it by one cell and PlacePicture by whole rows, and a full
 * page makes Store call NewPage. Pictures are kept as copies so that NewPage can upload them again
 * into later pages.
 */
#include "engine/render/kr_glyphpages.h"

#include "engine/image/kr_image.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_texturedesc.h"

#include <algorithm>
#include <cstring>

namespace {

// The 4-bit channels of a 16-bit glyph pixel as blue, green, red, alpha bytes (n becomes n * 17).
void Widen(uint16_t pixel, krColorOrder order, uint8_t out[4]) {
  // For example, 0x8FFF in ARGB order and 0xFFF8 in RGBA order both become 255, 255, 255, 136.
  // Multiplying by 17 maps 15 to exactly 255.
  const uint8_t n3 = (uint8_t)(pixel >> 12), n2 = (uint8_t)(pixel >> 8 & 0xF);
  const uint8_t n1 = (uint8_t)(pixel >> 4 & 0xF), n0 = (uint8_t)(pixel & 0xF);
  // RGBA order keeps red in the top nibble and alpha in the bottom one; ARGB alpha on top.
  const uint8_t r = order == krColorOrder::ARGB ? n2 : n3;
  const uint8_t g = order == krColorOrder::ARGB ? n1 : n2;
  const uint8_t b = order == krColorOrder::ARGB ? n0 : n1;
  const uint8_t a = order == krColorOrder::ARGB ? n3 : n0;
  out[0] = (uint8_t)(b * 17), out[1] = (uint8_t)(g * 17), out[2] = (uint8_t)(r * 17);
  out[3] = (uint8_t)(a * 17);
}

} // namespace

void krGlyphPages::Release(krRDevBase* device) {
  if (device)
    for (int32_t texture : pages) device->DeleteTexture(texture);
  pages.SetCount(0);
  pictures.clear();
  placed.clear();
  // A side of 0 lets the next Store choose a grid for a new cell size. Picture indices handed out
  // earlier are void after this.
  side = stepX = stepY = columns = rows = used = 0;
}

int32_t krGlyphPages::Texture(int32_t index) const {
  return index >= 0 && index < pages.count ? pages[index] : 0;
}

int32_t krGlyphPages::NewPage(krRDevBase& device, int32_t filter) {
  // A clear page: white with no alpha, as a glyph's empty texels are.
  std::vector<uint8_t> pixels((size_t)side * (size_t)side * 4);
  // Only the three colour bytes are set; alpha stays at the vector's initial 0. White rather than
  // black keeps filtered glyph edges from darkening.
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
  TextureDesc desc;
  desc.width = desc.height = side;
  desc.bytesPerPixel = 4;
  desc.pixels = pixels.data();
  desc.flags = kTex2D;
  desc.levels = 1;
  desc.format = kFormatA8R8G8B8;
  desc.pool = 1;
  desc.filter = filter;
  const int32_t texture = device.CreateTexture(desc);
  if (texture <= 0) return 0;
  pages.Add(texture);
  // The cursor belongs to the newest page, so it restarts before PlacePicture takes rows from it.
  used = 0;
  // The pictures, as long as they leave at least half of the page to glyphs.
  for (int32_t i = 0; i < (int32_t)pictures.size() && 2 * used < columns * rows; ++i)
    PlacePicture(device, i);
  return texture;
}

bool krGlyphPages::PlacePicture(krRDevBase& device, int32_t index) {
  const defPicture& picture = pictures[(size_t)index];
  if (pages.count == 0 || picture.width > side || 2 * picture.height > side) return false;
  // Whole rows from the next free one, so that the picture never shares a row with glyphs.
  const int32_t firstRow = (used + columns - 1) / columns;
  // Rounds height + 1 up to whole rows: with a stepY of 17, a height of 16 needs one row and a
  // height of 17 needs two.
  const int32_t needed = (picture.height + stepY) / stepY; // with a clear texel below
  if (firstRow + needed > rows) return false;
  // Cells left in a partly filled row are given up. With 10 columns, 13 cells used and 2 rows
  // needed, the picture starts at row 2 and the cursor moves to 40.
  used = (firstRow + needed) * columns;
  const int32_t page = pages[pages.count - 1];
  placed.push_back({page, index, firstRow * stepY});
  defTextureUpdate update;
  update.texture = page;
  update.pixels = picture.pixels.data();
  update.bytesPerPixel = 4;
  update.x = 0;
  update.y = firstRow * stepY;
  update.width = picture.width;
  update.height = picture.height;
  device.UpdateTexture(update);
  return true;
}

bool krGlyphPages::Store(krRDevBase& device, const uint16_t* cell, int32_t cellWidth,
                         int32_t cellHeight, krColorOrder order, int32_t filter,
                         defGlyphPlace* out) {
  if (!cell || cellWidth <= 0 || cellHeight <= 0) return false;
  if (side == 0) {
    // Each step is one texel larger than the cell, leaving a clear gap so that filtering does not
    // pick up a neighbouring glyph.
    stepX = cellWidth + 1;
    stepY = cellHeight + 1;
    int32_t s = 64;
    // With steps of 17, a side of 64 holds 3 x 3 = 9 cells and 128 holds 7 x 7 = 49. The side
    // doubles until kCellsPerPage fit; once at kSideLimit it grows only while fewer than two fit.
    auto cells = [&](int32_t n) { return (n / stepX) * (n / stepY); };
    while (cells(s) < kCellsPerPage && (s < kSideLimit || cells(s) < 2)) s *= 2;
    side = s;
    columns = s / stepX;
    rows = s / stepY;
  }
  // The grid suits one cell size only, so a cell of another size is refused.
  if (cellWidth != stepX - 1 || cellHeight != stepY - 1) return false;
  if ((pages.count == 0 || used >= columns * rows) && NewPage(device, filter) <= 0) return false;
  if (used >= columns * rows) return false; // pictures took the whole page
  // With 7 columns and steps of 17, cell 9 is column 2 of row 1, at texel (34, 17).
  const int32_t at = used++;
  defGlyphPlace place;
  place.page = pages[pages.count - 1];
  place.x = (at % columns) * stepX;
  place.y = (at / columns) * stepY;
  // Widen the cell and find the texels that show.
  std::vector<uint8_t> pixels((size_t)cellWidth * (size_t)cellHeight * 4);
  // The bounds start inverted, so `right` is still -1 when no texel has alpha.
  int32_t left = cellWidth, top = cellHeight, right = -1, bottom = -1;
  for (int32_t y = 0; y < cellHeight; ++y)
    for (int32_t x = 0; x < cellWidth; ++x) {
      uint8_t* p = &pixels[((size_t)y * cellWidth + x) * 4];
      Widen(cell[(size_t)y * cellWidth + x], order, p);
      if (p[3] == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  // The rectangle gets a one-texel margin, cut at the cell's edges, and its right and bottom are
  // exclusive. In a cell 16 wide, showing texels 3 to 10 give 2 to 12.
  if (right >= 0) {
    place.inkLeft = std::max(left - 1, 0);
    place.inkTop = std::max(top - 1, 0);
    place.inkRight = std::min(right + 2, cellWidth);
    place.inkBottom = std::min(bottom + 2, cellHeight);
  }
  defTextureUpdate update;
  update.texture = place.page;
  update.pixels = pixels.data();
  update.bytesPerPixel = 4;
  update.x = place.x;
  update.y = place.y;
  update.width = cellWidth;
  update.height = cellHeight;
  device.UpdateTexture(update);
  if (out) *out = place;
  return true;
}

int32_t krGlyphPages::AddPicture(krRDevBase& device, const krImage& picture) {
  // Before the first Store the side is not known yet, so the limit stands in for it; PlacePicture
  // checks against the real side.
  const int32_t limit = side > 0 ? side : kSideLimit;
  if (picture.bpp != 4 || !picture.pixels || picture.width > limit || 2 * picture.height > limit)
    return -1;
  defPicture copy;
  copy.width = picture.width;
  copy.height = picture.height;
  copy.pixels.assign(picture.pixels, picture.pixels + picture.size);
  pictures.push_back(std::move(copy));
  const int32_t index = (int32_t)pictures.size() - 1;
  // The result is ignored on purpose of the index: a picture without a page or room now is tried
  // again in each NewPage, and PictureRect tells which pages hold it.
  PlacePicture(device, index);
  return index;
}

bool krGlyphPages::PictureRect(int32_t picture, int32_t page, float uv[4]) const {
  if (!uv || side <= 0) return false;
  for (const defPlacedPicture& p : placed) {
    if (p.picture != picture || p.page != page) continue;
    const defPicture& pic = pictures[(size_t)picture];
    const float s = (float)side;
    // Pictures are placed at x = 0. With a side of 256, a 64 x 32 picture at y = 34 gives 0,
    // 0.1328, 0.25, 0.2578.
    uv[0] = 0;
    uv[1] = (float)p.y / s;
    uv[2] = (float)pic.width / s;
    uv[3] = (float)(p.y + pic.height) / s;
    return true;
  }
  return false;
}

void krGlyphPages::InkRect(const defGlyphPlace& place, float uv[4]) const {
  if (!uv) return;
  // Dividing by 1 avoids a division by zero while no grid has been chosen.
  const float s = side > 0 ? (float)side : 1.0f;
  uv[0] = (float)(place.x + place.inkLeft) / s;
  uv[1] = (float)(place.y + place.inkTop) / s;
  uv[2] = (float)(place.x + place.inkRight) / s;
  uv[3] = (float)(place.y + place.inkBottom) / s;
}
