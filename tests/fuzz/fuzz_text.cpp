// Lays out arbitrary bytes as a krText (labels and widgets show text from web pages) and runs
// every operation that takes byte indices, keys or points from outside, checking the byte map.
#include "engine/render/kr_fontbase.h"
#include "engine/ui/kr_text.h"
#include "tests/engine/render/support/recording_device.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Advances 0 .. 12 (zero-width characters included), em 16, lines 16.
class FuzzFont : public krFontBase {
public:
  FuzzFont() {
    // The remainder wraps every 13 codes: 'A' (65) gets width 0 and 'B' (66) width 1.
    for (int32_t c = 0; c < 256; ++c) widths[c] = (float)(c % 13);
    defaultAdvance = lineHeight = cellWidth = cellHeight = 16;
    glyphCount = kGlyphSlots;
  }
  int32_t CreateGlyph(uint16_t unit) override {
    MarkCreated(unit);
    return 0;
  }
};

// Consumes the input from the front, moving p and n together so that what is left over can become
// the text. Once the bytes run out each read gives 0, so a short input still sets every option.
struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // Ranges from -8 to 247, so spacings can be negative; exhausted input gives -8, not 0.
  int32_t Small() { return (int32_t)Byte() - 8; }
};

// Holds the layout to its invariants: one map entry per text byte, each a valid node index, as are
// the entries of shown. Line counts must add up to the text, so 5 bytes may lie as 3 + 2.
void Check(krText& t) {
  if (t.map.count != t.text.length && !(t.text.length == 0 && t.map.count == 0)) std::abort();
  for (int32_t i = 0; i < t.map.count; ++i)
    if (t.map[i] < 0 || t.map[i] >= t.nodes.count) std::abort();
  for (int32_t s : t.shown)
    if (s < 0 || s >= t.nodes.count) std::abort();
  int32_t bytes = 0;
  for (const krText::defTextLine& line : t.lines) bytes += line.charCount;
  if (t.lines.count > 0 && bytes != t.text.length) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  RecordingDevice device;
  device.recording = false;
  device.AddFont(new FuzzFont);
  SetCurrentDevice(&device);
  Input in{data, size};
  // The order of these reads is the input format; changing it gives stored inputs another meaning.
  bool wrap = in.Byte() & 1;
  float boxW = (float)in.Byte(), boxH = (float)in.Byte();
  float charSpacing = (float)in.Small(), lineSpacing = (float)in.Small();
  std::string key;
  for (uint8_t k = in.Byte() % 4; k > 0; --k) key.push_back((char)in.Byte());
  uint8_t ops = in.Byte();
  std::string value(reinterpret_cast<const char*>(in.p), in.n);
  value = value.c_str(); // the text ends at its first zero byte

  krText text;
  text.charSpacing = charSpacing;
  text.lineSpacing = lineSpacing;
  KRRECTF box{1, 2, 1 + boxW, 2 + boxH};
  text.SetText(value.c_str(), 0, (ops & 1) ? &box : nullptr, wrap);
  Check(text);
  if (!key.empty()) {
    float uv[4] = {0, 0, 1, 1};
    text.AddIconRect(key.c_str(), 5, 7, 9, uv);
    Check(text);
  }
  int32_t length = text.GetLength();
  // Starts one before the first index and ends one past the last.
  for (int32_t i = -1; i <= length; ++i) {
    KRRECTF r;
    text.GetCharBytes(i);
    text.IsTrailByte(i);
    text.GetCharRect(i, r);
  }
  text.SetColorRange(0xFF0000FF, length / 3, length);
  text.SetColorOf(0xFF00FF00, key.c_str());
  KRRECTF clip{0, 0, boxW, boxH};
  text.SetClip(&clip);
  for (float px = 0; px < boxW; px += 7) {
    int32_t start = 0;
    text.HitTest(px, 3);
    text.HitWord(px, 3, start);
  }
  text.Draw();
  // From here on length is still the count taken before any edit, so indices may miss the current
  // text; an empty text gets DeleteChars(0, 1).
  if (ops & 2) text.InsertChars(length / 2, value.c_str(), (int32_t)value.size() / 2);
  Check(text);
  if (ops & 4) text.DeleteChars(length / 4, length / 3 + 1);
  Check(text);
  if (ops & 8) text.FillChars('*', 1, length / 2);
  Check(text);
  if (ops & 16) text.SetWrap(!wrap);
  if (ops & 32) text.SetSpacing(lineSpacing, charSpacing);
  Check(text);
  krText copy;
  copy.CopyFrom(text);
  Check(copy);
  text.ClearIcons();
  Check(text);
  // The device is local to this call, so the global pointer must not outlive it.
  SetCurrentDevice(nullptr);
  return 0;
}
