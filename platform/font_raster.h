// FontRaster: the platform's glyph rasteriser. A face name is matched against the installed fonts
// (fontconfig), the match is opened at a pixel height (FreeType), and single Unicode code points
// are rasterised into 8-bit coverage bitmaps with their metrics.
//
// Matching prefers fonts for Traditional Chinese: the program's texts are in code page 950, so a
// face name that is not installed falls to the best installed font for that language, and a code
// point the matched face lacks is drawn with the best installed face that has it.
//
// One object is used by one thread at a time; separate objects may be used by separate threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct defFaceMetrics {
  int32_t ascent = 0;  // baseline to the top of the line, pixels
  int32_t descent = 0; // baseline to the bottom of the line, pixels (positive)
  int32_t lineGap = 0; // the face's recommended distance between lines, pixels
};

struct defRasterGlyph {
  int32_t width = 0, height = 0; // bitmap size; 0 x 0 for blank glyphs such as the space
  int32_t left = 0;              // pen position to the bitmap's left column, pixels
  int32_t top = 0;               // baseline to the bitmap's top row, pixels, upward positive
  int32_t advance = 0;           // pen movement, whole pixels
  bool found = false;            // false: no installed face has the code point (notdef drawn)
  std::vector<uint8_t> coverage; // width * height bytes, rows top-down, 0 = empty, 255 = full
};

class FontRaster {
public:
  // Heights above this are refused; the glyph caches above are sized by it.
  static constexpr int32_t kMaxPixelHeight = 256;

  FontRaster();
  ~FontRaster();
  FontRaster(const FontRaster&) = delete;
  FontRaster& operator=(const FontRaster&) = delete;

  // Opens the best match for the family name (UTF-8; empty or null: the default sans-serif face)
  // with an em of `pixelHeight` (1 .. kMaxPixelHeight); a face whose ascent + descent would then
  // exceed `lineLimit` (when above 0) is made smaller until it fits. `weight` is on the 100
  // (thin) .. 900 (black) scale, 400 regular and 700 bold; below 100 means regular. False when no
  // usable face is installed; the object is then closed.
  bool Open(const char* familyUtf8, int32_t pixelHeight, int32_t weight, int32_t lineLimit = 0);
  void Close();
  bool IsOpen() const;

  // The matched face: family name (UTF-8) and file, for logs.
  std::string Family() const;
  std::string File() const;
  defFaceMetrics Metrics() const;
  // True when the matched face itself has a glyph for the code point (no fallback needed).
  bool HasGlyph(uint32_t codePoint) const;

  // Rasterises the code point with the matched face, or with an installed face that has it;
  // when none has it, the matched face's notdef glyph with found = false. False only when the
  // object is closed or FreeType fails.
  bool Rasterise(uint32_t codePoint, defRasterGlyph* out);
  // The matched face's notdef glyph (what a character no font has looks like).
  bool RasteriseNotdef(defRasterGlyph* out);
  // The advance of the code point, whole pixels (0 when closed).
  int32_t Advance(uint32_t codePoint);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};
