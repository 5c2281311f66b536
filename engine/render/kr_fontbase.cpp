/*
 * Turns double-byte text into 16-bit units and draws each as a rectangle cut from shared page
 * textures. DrawString and Preload both convert through TextToUnits into the one `units` buffer,
 * then reach CreateGlyph for units whose created bit is clear. A subclass's CreateGlyph hands its
 * cell to StoreGlyphCell, which records page and place under the same GlyphKey; GetGlyphQuad reads
 * them back for DrawGlyph. Release resets these tables together, since places and texture slots
 * mean nothing without their pages.
 */
#include "engine/render/kr_fontbase.h"

#include "engine/core/kr_file.h"
#include "engine/render/kr_quadvertex.h"
#include "engine/render/kr_rdevbase.h"

#include <algorithm>

void ConvertCoverage(const uint8_t* coverage, int32_t width, int32_t height, int32_t sourceStride,
                     uint16_t* cell, int32_t cellWidth, int32_t cellHeight, int32_t atX,
                     int32_t atY, krColorOrder order) {
  if (!cell || cellWidth <= 0 || cellHeight <= 0) return;
  // Zero coverage is not a zero pixel: it is 0x0FFF in ARGB order and 0xFFF0 in RGBA order, so the
  // cell needs a fill with this value.
  const uint16_t clear = GlyphPixel(0, order);
  std::fill(cell, cell + (size_t)cellWidth * (size_t)cellHeight, clear);
  if (!coverage || width <= 0 || height <= 0) return;
  for (int32_t y = 0; y < height; ++y) {
    int32_t cy = atY + y;
    if (cy < 0 || cy >= cellHeight) continue;
    const uint8_t* row = coverage + (size_t)y * (size_t)sourceStride;
    uint16_t* to = cell + (size_t)cy * (size_t)cellWidth;
    for (int32_t x = 0; x < width; ++x) {
      int32_t cx = atX + x;
      if (cx >= 0 && cx < cellWidth) to[cx] = GlyphPixel(row[x], order);
    }
  }
}

krFontBase::krFontBase()
    : glyphTexture(new int32_t[kGlyphSlots]()), glyphPlace(new int32_t[kGlyphSlots]()) {}

krFontBase::~krFontBase() {
  krFontBase::Release();
}

void krFontBase::Release() {
  // With a null device the page indices are forgotten without any DeleteTexture call.
  pages.Release(device);
  places.SetCount(0);
  std::fill(glyphTexture.get(), glyphTexture.get() + kGlyphSlots, 0);
  std::fill(glyphPlace.get(), glyphPlace.get() + kGlyphSlots, 0);
  created.reset();
}

// Both slots are cleared first, so a failed store leaves the unit without texture. The created bit
// is not touched here: the caller must set it, or GlyphTexture keeps returning 0.
int32_t krFontBase::StoreGlyphCell(uint16_t unit, const uint16_t* cellPixels, int32_t filter) {
  const uint16_t key = GlyphKey(unit);
  glyphTexture[key] = 0;
  glyphPlace[key] = 0;
  defGlyphPlace place;
  if (!device || !pages.Store(*device, cellPixels, (int32_t)cellWidth, (int32_t)cellHeight,
                              PixelOrder(), filter, &place))
    return 0;
  glyphTexture[key] = place.page;
  glyphPlace[key] = places.Add(place) + 1;
  return place.page;
}

bool krFontBase::GetGlyphQuad(uint16_t unit, float rect[4], float uv[4]) const {
  // GlyphTexture tests the created bit first, so a subclass's bookkeeping value in the slot is not
  // taken for a texture.
  if (!rect || !uv || GlyphTexture(unit) <= 0) return false;
  const int32_t index = glyphPlace[GlyphKey(unit)] - 1;
  if (index < 0 || index >= places.count) return false;
  const defGlyphPlace& place = places[index];
  rect[0] = (float)place.inkLeft;
  rect[1] = (float)place.inkTop;
  rect[2] = (float)place.inkRight;
  rect[3] = (float)place.inkBottom;
  pages.InkRect(place, uv);
  return true;
}

int32_t krFontBase::AddPagePicture(const krImage& picture) {
  return device ? pages.AddPicture(*device, picture) : -1;
}

bool krFontBase::GetPagePictureRect(int32_t picture, int32_t page, float uv[4]) const {
  return pages.PictureRect(picture, page, uv);
}

krColorOrder krFontBase::PixelOrder() const {
  return device ? device->GetColorOrder() : CurrentColorOrder();
}

int32_t krFontBase::CreateGlyph(uint16_t unit) {
  // Marking the unit even though nothing was made keeps DrawGlyph from calling this again for each
  // drawing.
  MarkCreated(unit);
  return 0;
}

void krFontBase::DrawGlyph(float x, float y, uint16_t unit) {
  if (!device) return;
  if (!IsCreated(unit)) CreateGlyph(unit);
  float rect[4], uv[4];
  if (!GetGlyphQuad(unit, rect, uv)) {
    device->SetTexture(0, 0);
    device->DrawRect(x, y, x + cellWidth, y + cellHeight);
    return;
  }
  if (rect[2] <= rect[0] || rect[3] <= rect[1]) return; // nothing shows
  // The quad is shared, so its stage 0 coordinates are kept as u, v pairs and put back after the
  // draw.
  float saved[2 * kQuadVertices];
  for (int32_t i = 0; i < kQuadVertices; ++i) {
    saved[2 * i] = krSharedQuad[i].uv[0][0];
    saved[2 * i + 1] = krSharedQuad[i].uv[0][1];
  }
  device->SetTexture(GlyphTexture(unit), 0);
  device->SetQuadTexRect(uv[0], uv[1], uv[2], uv[3], 0);
  device->DrawRect(x + rect[0], y + rect[1], x + rect[2], y + rect[3]);
  device->SetQuadTexCoords(saved, 0);
}

// For example, the bytes 41 B0 A1 give the units 0x0041 and 0xA1B0. A zero byte ends the text only
// as a second byte; on its own it becomes unit 0.
int32_t krFontBase::TextToUnits(const char* text, int32_t length, kr::List<uint16_t>* units) {
  units->count = 0;
  if (!text || length <= 0) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  for (int32_t i = 0; i < length; ++i) {
    uint8_t first = bytes[i];
    if (first < 0x80) {
      units->Add(first);
      continue;
    }
    if (i + 1 >= length || bytes[i + 1] == 0) break;
    units->Add((uint16_t)(first | bytes[i + 1] << 8));
    ++i;
  }
  return units->count;
}

void krFontBase::DrawString(float x, float y, const char* text, int32_t length) {
  if (!text || length <= 0 || glyphCount == 0 || !device) return;
  // The loop below walks this member buffer, so a DrawGlyph or CreateGlyph override must not
  // refill it.
  TextToUnits(text, length, &units);
  float penX = x, penY = y;
  for (uint16_t unit : units) {
    if (unit == 13) {
      penX = x;
      continue;
    }
    if (unit == 10) {
      penY += lineHeight;
      continue;
    }
    DrawGlyph(penX, penY, unit);
    // A second byte is never 0, so every two-byte unit is 256 or more and cannot index past
    // `widths`.
    penX += unit < 256 ? widths[unit] : defaultAdvance;
  }
}

int32_t krFontBase::GetGlyph(uint16_t unit, int32_t* advance, int32_t* height) {
  // Both outputs are written before the empty-font check, with fractions cut off.
  if (advance) *advance = (int32_t)(unit < 256 ? widths[unit] : defaultAdvance);
  if (height) *height = (int32_t)lineHeight;
  if (glyphCount == 0 || !device) return 0;
  if (!IsCreated(unit)) CreateGlyph(unit);
  return GlyphTexture(unit);
}

int32_t krFontBase::Preload(const char* fileName) {
  if (!fileName || !krOpenFile) return -1;
  std::unique_ptr<krFile> file = krOpenFile(fileName, nullptr);
  if (!file) return -1;
  int32_t count = TextToUnits(file->start, file->size, &units);
  // The units are copies, so the file can be closed before the glyphs are made.
  file.reset();
  if (device && glyphCount != 0)
    for (uint16_t unit : units)
      if (!IsCreated(unit)) CreateGlyph(unit);
  return count;
}
