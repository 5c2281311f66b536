/*
 * Parses a font file into records plus one block of coverage bytes, and converts a bitmap to glyph
 * pixels only when its character is first needed. Until then the base's glyphTexture slot holds
 * the record's index + 1; CreateGlyph clears the slot, sets the created bit and lets
 * StoreGlyphCell write the page texture there. `waiting` counts the characters still to convert,
 * and the coverage block is freed when it reaches 0. EncodeFontFile writes the layout that Read
 * takes apart.
 */
#include "engine/render/kr_fontfile.h"

#include "engine/core/kr_file.h"
#include "engine/core/kr_log.h"
#include "engine/render/kr_rdevbase.h"

#include <cstring>

namespace {

constexpr int32_t kAdvanceCount = 256;
// Bytes behind the records: the cell size and the advances.
constexpr int64_t kTrailerBytes = 8 + 4 * kAdvanceCount;

uint32_t LoadU32(const uint8_t* p) {
  // Bitmaps of any length precede the header words, so a word may be unaligned; memcpy reads it at
  // any address.
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v; // the engine runs on little-endian machines only
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  const size_t at = out->size();
  out->resize(at + sizeof v);
  std::memcpy(out->data() + at, &v, sizeof v);
}

} // namespace

krFontFile::krFontFile(krRDevBase* owner) {
  device = owner;
}

krFontFile::~krFontFile() {
  krFontFile::Release();
}

void krFontFile::Release() {
  krFontBase::Release();
  records.SetCount(0);
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint8_t>().swap(bitmaps);
  waiting = 0;
  glyphCount = 0;
  bitmapWidth = bitmapHeight = 0;
}

// The old font is released before the checks, so a refused file also loses what was loaded
// earlier.
bool krFontFile::Read(const void* data, int32_t size, const char* name) {
  Release();
  if (!name) name = "font";
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!bytes || size < 4 + kTrailerBytes) {
    LogMessage(kLogError, "Font file %s: %d bytes is too short", name, size);
    return false;
  }
  int32_t count = (int32_t)LoadU32(bytes);
  int64_t recordsEnd = (int64_t)size - kTrailerBytes; // the records must end by here
  // Each record needs at least its 4-byte header, so this bounds the count before the loop. With
  // 1100 bytes the records must end by 68: 16 records pass, 17 do not. The 64-bit product cannot
  // overflow.
  if (count <= 0 || 4 + (int64_t)count * 4 > recordsEnd) {
    LogMessage(kLogError, "Font file %s: glyph count %d does not fit %d bytes", name, count, size);
    return false;
  }
  int64_t pos = 4;
  for (int32_t i = 0; i < count; ++i) {
    if (pos + 4 > recordsEnd) {
      LogMessage(kLogError, "Font file %s: record %d starts past the glyph data", name, i);
      Release();
      return false;
    }
    // For example, 0x100CA1B0 is unit 0xA1B0 with a bitmap 12 wide and 16 high, followed by 192
    // coverage bytes.
    uint32_t header = LoadU32(bytes + pos);
    pos += 4;
    defWaitingGlyph record;
    record.unit = (uint16_t)(header & 0xFFFF);
    record.width = (uint8_t)(header >> 16);
    record.height = (uint8_t)(header >> 24);
    int64_t length = (int64_t)record.width * record.height;
    if (pos + length > recordsEnd) {
      LogMessage(kLogError, "Font file %s: record %d (%dx%d) runs past the glyph data", name, i,
                 record.width, record.height);
      Release();
      return false;
    }
    // An offset is stored rather than a pointer because `bitmaps` may move as it grows.
    record.offset = (int32_t)bitmaps.size();
    bitmaps.insert(bitmaps.end(), bytes + pos, bytes + pos + length);
    pos += length;
    records.Add(record);
  }
  // The trailer is read right behind the last record. `pos` is at most recordsEnd here, so all
  // 1032 trailer bytes are present.
  int32_t cellW = (int32_t)LoadU32(bytes + pos);
  int32_t cellH = (int32_t)LoadU32(bytes + pos + 4);
  pos += 8;
  if (cellW < 1 || cellH < 1 || cellW > kMaxCell || cellH > kMaxCell) {
    LogMessage(kLogError, "Font file %s: cell %dx%d is not 1..%d on each side", name, cellW, cellH,
               kMaxCell);
    Release();
    return false;
  }
  // The cell size comes after the records in the file, so their sizes can only be checked in a
  // second pass.
  for (int32_t i = 0; i < records.count; ++i) {
    const defWaitingGlyph& r = records[i];
    if (r.width > cellW || r.height > cellH) {
      LogMessage(kLogError, "Font file %s: record %d (%dx%d) is larger than the cell %dx%d", name,
                 i, r.width, r.height, cellW, cellH);
      Release();
      return false;
    }
  }
  for (int32_t c = 0; c < kAdvanceCount; ++c, pos += 4)
    widths[c] = (float)(int32_t)LoadU32(bytes + pos);

  // A later record for the same character replaces an earlier one.
  for (int32_t i = 0; i < records.count; ++i) {
    int32_t& slot = glyphTexture[GlyphKey(records[i].unit)];
    // If records 0 and 5 share a unit, its slot goes from 1 to 6, record 0 is marked done, and
    // `waiting` rises only once.
    if (slot > 0)
      records[slot - 1].done = true;
    else
      ++waiting;
    slot = i + 1;
  }
  const defWaitingGlyph& last = records[records.count - 1];
  bitmapWidth = last.width;
  bitmapHeight = last.height;
  defaultAdvance = (float)last.width;
  lineHeight = (float)last.height;
  // This must follow the advance loop, as it overrides the file's own values for tab, line feed
  // and carriage return.
  widths[9] = widths[10] = widths[13] = defaultAdvance;
  cellWidth = (float)cellW;
  cellHeight = (float)cellH;
  glyphCount = count;
  return true;
}

bool krFontFile::Load(const char* fileName) {
  Release();
  if (!fileName || !krOpenFile) return false;
  std::unique_ptr<krFile> file = krOpenFile(fileName, nullptr);
  if (!file) return false;
  return Read(file->start, file->size, fileName);
}

int32_t krFontFile::WaitingRecord(uint16_t unit) const {
  // Once the created bit is set the slot holds a texture index, which must not be read as a record
  // index.
  if (IsCreated(unit)) return -1;
  int32_t index = glyphTexture[GlyphKey(unit)] - 1;
  if (index < 0 || index >= records.count || records[index].done) return -1;
  return index;
}

bool krFontFile::BuildGlyphPixels(uint16_t unit, krColorOrder order,
                                  kr::List<uint16_t>* out) const {
  int32_t index = WaitingRecord(unit);
  if (index < 0 || !out) return false;
  const defWaitingGlyph& record = records[index];
  int32_t w = (int32_t)cellWidth, h = (int32_t)cellHeight;
  out->SetCount(w * h);
  // Each record keeps its own size, so a bitmap smaller than the last record's is never overread.
  ConvertCoverage(bitmaps.data() + record.offset, record.width, record.height, record.width,
                  out->data, w, h, 0, 0, order);
  return true;
}

int32_t krFontFile::CreateGlyph(uint16_t unit) {
  if (!device || glyphCount == 0) return 0;
  if (IsCreated(unit)) return GlyphTexture(unit);
  // The record must be looked up and its pixels built before the next two lines, since either of
  // them makes WaitingRecord return -1.
  int32_t index = WaitingRecord(unit);
  bool built = BuildGlyphPixels(unit, PixelOrder(), &pixels);
  // Cleared before the created bit is set, or GlyphTexture would return the record number as a
  // texture when no bitmap is stored.
  glyphTexture[GlyphKey(unit)] = 0;
  MarkCreated(unit);
  if (!built) return 0;
  records[index].done = true;
  // Freeing the coverage is possible before the store because the cell is already converted into
  // `pixels`.
  if (--waiting == 0) std::vector<uint8_t>().swap(bitmaps);
  return StoreGlyphCell(unit, pixels.data, 1);
}

std::vector<uint8_t> EncodeFontFile(const std::vector<defFontFileGlyph>& glyphs, int32_t cellWidth,
                                    int32_t cellHeight, const int32_t advances[256]) {
  std::vector<uint8_t> out;
  PutU32(&out, (uint32_t)glyphs.size());
  for (const defFontFileGlyph& g : glyphs) {
    PutU32(&out, (uint32_t)g.unit | (uint32_t)g.width << 16 | (uint32_t)g.height << 24);
    size_t length = (size_t)g.width * g.height;
    // Coverage beyond width * height is dropped, so that the next header stands where Read looks
    // for it.
    size_t have = g.coverage.size() < length ? g.coverage.size() : length;
    out.insert(out.end(), g.coverage.begin(), g.coverage.begin() + (ptrdiff_t)have);
    out.insert(out.end(), length - have, 0);
  }
  PutU32(&out, (uint32_t)cellWidth);
  PutU32(&out, (uint32_t)cellHeight);
  for (int32_t c = 0; c < kAdvanceCount; ++c) PutU32(&out, advances ? (uint32_t)advances[c] : 0);
  return out;
}

int32_t AddFontFile(krRDevBase* device, const char* fileName) {
  auto* font = new krFontFile(device);
  if (!device || !font->Load(fileName)) {
    // On failure the font is deleted here; otherwise it passes to the device, which deletes it
    // later.
    delete font;
    LogMessage(kLogError, "Init Font %s failed!", fileName ? fileName : "");
    return -1;
  }
  return device->AddFont(font);
}
