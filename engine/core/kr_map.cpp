#include "engine/core/kr_map.h"

#include <cstring>

// Text is in code page 950: a byte from 0x81 to 0xFE leads a two-byte character whose second byte
// may look like an ASCII letter. Both bytes are kept, so that two different characters never
// fold to one key.
void kr::FoldInPlace(char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (IsLeadByte((unsigned char)text[i])) {
      ++i; // skip the trail byte
      continue;
    }
    text[i] = FoldAscii(text[i]);
  }
}

void kr::FoldCase(KRSTR& out, const char* text) {
  out.SetBytes(text, text ? (int32_t)std::strlen(text) : 0);
  FoldInPlace(out.text, out.length);
}

uint32_t kr::FoldedTextHash(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; *p; ++p) {
    h = h * 33u + (uint32_t)(int32_t)(int8_t)FoldAscii(*p);
    if (IsLeadByte((unsigned char)*p) && p[1]) {
      ++p; // the trail byte as it is
      h = h * 33u + (uint32_t)(int32_t)(int8_t)*p;
    }
  }
  return h;
}

void* kr::MapArena::Allocate(size_t bytes) {
  constexpr size_t kAlign = alignof(std::max_align_t);
  bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
  if (!cursor || (size_t)(limit - cursor) < bytes) {
    size_t size = nextChunkSize > bytes ? nextChunkSize : bytes;
    if (nextChunkSize < 256 * 1024) nextChunkSize *= 2;
    constexpr size_t kHeader = (sizeof(Chunk) + kAlign - 1) & ~(kAlign - 1);
    auto* chunk = static_cast<Chunk*>(::operator new(kHeader + size));
    chunk->next = chunks;
    chunk->size = size;
    chunks = chunk;
    cursor = reinterpret_cast<char*>(chunk) + kHeader;
    limit = cursor + size;
  }
  void* out = cursor;
  cursor += bytes;
  return out;
}

void kr::MapArena::Release() {
  while (chunks) {
    Chunk* next = chunks->next;
    ::operator delete(chunks);
    chunks = next;
  }
  cursor = limit = nullptr;
  nextChunkSize = 1024;
}
