#include "engine/render/kr_fontbase.h"

#include "engine/core/kr_file.h"
#include "engine/render/kr_rdevbase.h"

#include <algorithm>

void ConvertCoverage(const uint8_t* coverage, int32_t width, int32_t height, int32_t sourceStride,
                     uint16_t* cell, int32_t cellWidth, int32_t cellHeight, int32_t atX,
                     int32_t atY, krColorOrder order) {
  if (!cell || cellWidth <= 0 || cellHeight <= 0) return;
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

krFontBase::krFontBase() : glyphTexture(new int32_t[kGlyphSlots]()) {}

krFontBase::~krFontBase() {
  krFontBase::Release();
}

void krFontBase::Release() {
  if (device)
    for (int32_t texture : textures) device->DeleteTexture(texture);
  textures.SetCount(0);
  std::fill(glyphTexture.get(), glyphTexture.get() + kGlyphSlots, 0);
  created.reset();
}

krColorOrder krFontBase::PixelOrder() const {
  return device ? device->GetColorOrder() : CurrentColorOrder();
}

int32_t krFontBase::CreateGlyph(uint16_t unit) {
  MarkCreated(unit);
  return 0;
}

int32_t krFontBase::StoreGlyph(uint16_t unit, int32_t texture) {
  if (texture <= 0) {
    glyphTexture[GlyphKey(unit)] = 0;
    return texture;
  }
  glyphTexture[GlyphKey(unit)] = texture;
  textures.Add(texture);
  return texture;
}

void krFontBase::DrawGlyph(float x, float y, uint16_t unit) {
  if (!device) return;
  if (!IsCreated(unit)) CreateGlyph(unit);
  device->SetTexture(GlyphTexture(unit), 0);
  device->DrawRect(x, y, x + cellWidth, y + cellHeight);
}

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
    penX += unit < 256 ? widths[unit] : defaultAdvance;
  }
}

int32_t krFontBase::GetGlyph(uint16_t unit, int32_t* advance, int32_t* height) {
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
  file.reset();
  if (device && glyphCount != 0)
    for (uint16_t unit : units)
      if (!IsCreated(unit)) CreateGlyph(unit);
  return count;
}
