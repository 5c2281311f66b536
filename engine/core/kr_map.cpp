#include "engine/core/kr_map.h"

#include <cstring>

void kr::FoldCase(KRSTR& out, const char* text) {
  out.SetBytes(text, text ? (int32_t)std::strlen(text) : 0);
  for (int32_t i = 0; i < out.length; ++i) out.text[i] = FoldAscii(out.text[i]);
}
