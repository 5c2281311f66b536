#include "engine/core/kr_map.h"

#include <cstring>

// Text is in code page 950: a byte from 0x81 to 0xFE leads a two-byte character whose second byte
// may look like an ASCII letter. Both bytes are kept, so that two different characters never
// fold to one key.
void kr::FoldCase(KRSTR& out, const char* text) {
  out.SetBytes(text, text ? (int32_t)std::strlen(text) : 0);
  for (int32_t i = 0; i < out.length; ++i) {
    unsigned char c = (unsigned char)out.text[i];
    if (c >= 0x81 && c <= 0xFE) {
      ++i; // skip the trail byte
      continue;
    }
    out.text[i] = FoldAscii(out.text[i]);
  }
}
