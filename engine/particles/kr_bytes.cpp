/*
 * Decodes numbers, vectors and names from a bounded byte range and writes vectors and names in the
 * same layout. Numbers all go through the bounds check in ReadBytes; one that does not fit comes
 * back as zero, and nothing here clears the flag again.
 */
#include "engine/particles/kr_bytes.h"

#include <cstring>

bool krByteReader::Skip(int32_t n) {
  if (n < 0 || n > Remaining()) {
    failed = true;
    return false;
  }
  cur += n;
  return true;
}

bool krByteReader::ReadBytes(void* out, int32_t n) {
  if (n < 0 || n > Remaining()) {
    failed = true;
    return false;
  }
  if (n > 0) std::memcpy(out, cur, (size_t)n);
  cur += n;
  return true;
}

uint32_t krByteReader::ReadUInt() {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!ReadBytes(b, 4)) return 0;
  // Built by shifts, so the host's byte order does not matter: bytes 1, 2, 0, 0 give 513.
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

int32_t krByteReader::ReadInt() {
  return (int32_t)ReadUInt();
}

float krByteReader::ReadFloat() {
  const uint32_t bits = ReadUInt();
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

KRVEC3 krByteReader::ReadVec3() {
  KRVEC3 v;
  v.x = ReadFloat();
  v.y = ReadFloat();
  v.z = ReadFloat();
  return v;
}

const char* krByteReader::ReadName(int32_t maxLength) {
  // The extra byte is the zero itself: with maxLength 259, a zero at offset 259 is still found.
  const int32_t limit = Remaining() < maxLength + 1 ? Remaining() : maxLength + 1;
  const void* zero = limit > 0 ? std::memchr(cur, 0, (size_t)limit) : nullptr;
  if (!zero) {
    failed = true;
    return nullptr;
  }
  const char* name = reinterpret_cast<const char*>(cur);
  cur = static_cast<const uint8_t*>(zero) + 1;
  return name;
}

void WriteVec3(krByteWriter& out, const KRVEC3& value) {
  out.WriteFloat(value.x);
  out.WriteFloat(value.y);
  out.WriteFloat(value.z);
}

void WriteName(krByteWriter& out, const char* text) {
  if (!text) text = "";
  out.Write(text, (int32_t)std::strlen(text) + 1);
}
