// krFontFile: a font of prebuilt 8-bit glyph bitmaps read from a font file.
//
// The file, every integer 32-bit little-endian:
//   count                      number of glyph records
//   record x count             a header word (bits 0-15 the character's unit, 16-23 the bitmap
//                              width w, 24-31 its height h), then w * h coverage bytes, rows
//                              top to bottom
//   cell width, cell height    the rectangle every glyph is drawn into
//   advances x 256             the advance of each one-byte character
// The last record's width and height become the em width (defaultAdvance, also the advance of
// tab, line feed and carriage return) and the line height.
//
// Every record is checked against the bytes present and against the cell; a file that fails a
// check is refused whole with a log line naming the fault, and the font stays empty.
#pragma once

#include "engine/render/kr_fontbase.h"

#include <cstdint>
#include <vector>

class krFontFile : public krFontBase {
public:
  // Largest accepted cell side.
  static constexpr int32_t kMaxCell = 1024;

  explicit krFontFile(krRDevBase* device = nullptr);
  ~krFontFile() override;

  // Deletes every glyph texture, drops the waiting bitmaps; the font is empty afterwards.
  void Release() override;
  // Reads a font file held in memory; `name` is for the log. False (the font empty) when the
  // bytes are not a valid font file.
  bool Read(const void* bytes, int32_t size, const char* name = "font");
  // Opens the file through the engine's file opener and reads it.
  bool Load(const char* fileName);
  // Turns the unit's bitmap into a cell texture; 0 when the file has no bitmap for it.
  int32_t CreateGlyph(uint16_t unit) override;
  // The cell of glyph pixels a waiting bitmap becomes (cellWidth x cellHeight, rows top-down):
  // the bitmap at the top-left, the rest transparent. False when the unit has no waiting bitmap.
  bool BuildGlyphPixels(uint16_t unit, krColorOrder order, kr::List<uint16_t>* out) const;

  // Size of the last record's bitmap.
  int32_t GetBitmapWidth() const { return bitmapWidth; }
  int32_t GetBitmapHeight() const { return bitmapHeight; }
  // Bitmaps still waiting for their texture.
  int32_t WaitingCount() const { return waiting; }

private:
  // The waiting record of a unit, or -1.
  int32_t WaitingRecord(uint16_t unit) const;

  struct defWaitingGlyph {
    uint16_t unit = 0;
    uint8_t width = 0, height = 0;
    int32_t offset = 0; // into bitmaps
    bool done = false;
  };
  // While a unit's created bit is clear, glyphTexture holds its record's index + 1.
  kr::List<defWaitingGlyph> records;
  std::vector<uint8_t> bitmaps; // every record's coverage, back to back
  int32_t waiting = 0;
  int32_t bitmapWidth = 0, bitmapHeight = 0;
  kr::List<uint16_t> pixels; // scratch cell
};

// What a font file holds, for writing one.
struct defFontFileGlyph {
  uint16_t unit = 0;
  uint8_t width = 0, height = 0;
  std::vector<uint8_t> coverage; // width * height bytes, rows top to bottom
};

// The bytes of a font file with these glyphs (in this order), cell and one-byte advances.
// Coverage shorter than width * height is padded with zeros.
std::vector<uint8_t> EncodeFontFile(const std::vector<defFontFileGlyph>& glyphs, int32_t cellWidth,
                                    int32_t cellHeight, const int32_t advances[256]);

// The widget scripts' font-file command: a new font file read by name through the file opener
// and listed in the device. Returns its index, or -1 (logging "Init Font %s failed!") when the
// file cannot be read.
int32_t AddFontFile(krRDevBase* device, const char* fileName);
