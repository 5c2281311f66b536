// Reads arbitrary bytes as a font file; when they are accepted, turns every waiting bitmap into a
// glyph texture of a recording device and draws a text with the font.
#include "engine/render/kr_fontfile.h"
#include "tests/engine/render/support/recording_device.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  RecordingDevice device;
  device.recording = false;
  krFontFile font(&device);
  if (!font.Read(data, (int32_t)size, "fuzz")) return 0;
  for (uint32_t unit = 0; unit < 0x10000; ++unit) font.GetGlyph((uint16_t)unit, nullptr, nullptr);
  font.DrawString(0, 0, "A\r\n\xA4\xA4\xA4", 6);
  return 0;
}
