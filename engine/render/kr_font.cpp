#include "engine/render/kr_font.h"

#include "engine/core/kr_log.h"
#include "engine/render/kr_rdevbase.h"
#include "platform/codepage.h"
#include "platform/font_raster.h"

#include <cstring>

namespace {

constexpr int32_t kDefaultHeight = 12;

// Control characters have no picture; they take the room of a space.
bool IsControl(uint32_t codePoint) {
  return codePoint < 0x20 || codePoint == 0x7F;
}

// The smallest power of two that is at least the height, and at least 2.
int32_t CellFor(int32_t height) {
  int32_t cell = 2;
  while (cell < height) cell *= 2;
  return cell;
}

} // namespace

krFont::krFont(krRDevBase* owner) : raster(std::make_unique<FontRaster>()) {
  device = owner;
}

krFont::~krFont() {
  krFont::Release();
}

void krFont::Release() {
  krFontBase::Release();
  raster->Close();
  glyphCount = 0;
  family.Set("");
}

bool krFont::Create(const char* face) {
  return Create(face, kDefaultHeight, 1);
}

uint32_t krFont::UnitToCodePoint(uint16_t unit) {
  char bytes[2] = {(char)(unit & 0xFF), (char)(unit >> 8)};
  return Cp950ToCodePoint(bytes, bytes[1] ? 2 : 1);
}

bool krFont::Create(const char* face, int32_t requestedHeight, int32_t weight) {
  Release();
  int32_t h = requestedHeight < 0 ? -requestedHeight : requestedHeight;
  if (h == 0) h = kDefaultHeight;
  // Code page 950 bytes to UTF-8 for the platform's matching.
  // Face names are matched in UTF-8.
  std::string utf8(face ? 2 * std::strlen(face) : 0, '\0');
  utf8.resize(face ? Cp950ToUtf8(face, std::strlen(face), utf8.data(), utf8.size()) : 0);
  KRSTR faceUtf8(utf8.c_str());
  if (h > kMaxHeight) {
    LogMessage(kLogError, "Font %s: height %d is too large", faceUtf8.GetText(), h);
    return false;
  }
  if (weight < 0) weight = 0;
  if (weight > 1000) weight = 1000;
  // The em is the height; a face with tall ascenders is made smaller so its lines fit the cell.
  if (!raster->Open(face ? faceUtf8.GetText() : nullptr, h, weight, CellFor(h))) {
    LogMessage(kLogError, "Font %s %d: no installed font can be opened", faceUtf8.GetText(), h);
    return false;
  }
  family.Set(raster->Family().c_str());
  height = h;
  defaultAdvance = lineHeight = (float)h;
  // Glyphs hang from the baseline at the ascent below the cell's top; when the rounded ascent and
  // descent overfill the cell, the baseline moves up so that descenders stay inside.
  defFaceMetrics metrics = raster->Metrics();
  int32_t room = CellFor(h);
  ascent = metrics.ascent + metrics.descent > room ? room - metrics.descent : metrics.ascent;
  if (ascent < 0) ascent = 0;

  defRasterGlyph probe;
  int32_t notdefAdvance = raster->RasteriseNotdef(&probe) ? probe.advance : h / 2;
  int32_t spaceAdvance = raster->Advance(' ');
  if (spaceAdvance <= 0) spaceAdvance = h / 2;
  for (int32_t c = 0; c < 256; ++c) {
    uint32_t codePoint = UnitToCodePoint((uint16_t)c);
    int32_t advance;
    if (codePoint == 0 && c != 0)
      advance = notdefAdvance;
    else if (IsControl(codePoint))
      advance = spaceAdvance;
    else
      advance = raster->Advance(codePoint);
    widths[c] = (float)advance;
  }
  glyphCount = kGlyphSlots;

  direct3D = device && device->GetColorOrder() == krColorOrder::ARGB;
  cell = CellFor(h) + (direct3D ? 2 : 0);
  cellWidth = cellHeight = (float)cell;
  return true;
}

int32_t krFont::CreateGlyph(uint16_t unit) {
  if (!device || glyphCount == 0) return 0;
  MarkCreated(unit);
  uint32_t codePoint = UnitToCodePoint(unit);
  defRasterGlyph glyph;
  bool drawn = true;
  if (unit == 0 || (codePoint != 0 && IsControl(codePoint))) {
    // Blank.
  } else if (codePoint == 0) {
    drawn = raster->RasteriseNotdef(&glyph);
  } else {
    drawn = raster->Rasterise(codePoint, &glyph);
  }
  if (!drawn) return 0; // no texture: the character draws untextured

  int32_t inset = direct3D ? 1 : 0;
  pixels.SetCount(cell * cell);
  ConvertCoverage(glyph.coverage.data(), glyph.width, glyph.height, glyph.width, pixels.data, cell,
                  cell, inset + glyph.left, inset + ascent - glyph.top, PixelOrder());
  return StoreGlyphCell(unit, pixels.data, direct3D ? 2 : 0);
}
