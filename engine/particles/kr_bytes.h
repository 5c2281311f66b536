// krByteReader: a bounded cursor over the bytes of an effect file. It reads little-endian values
// and zero-terminated names without ever passing its end, which a loader sets to the end of the
// chunk it reads. A read that does not fit sets `failed` and moves nothing, so a loader can test
// the flag once after a record. Writing goes through krByteWriter (kr_bytewriter.h).
#pragma once

#include "engine/core/kr_bytewriter.h"
#include "engine/core/kr_math.h"

#include <cstdint>

class krByteReader {
public:
  const uint8_t* cur = nullptr;
  const uint8_t* end = nullptr;
  bool failed = false;

  krByteReader() = default;
  krByteReader(const void* bytes, int32_t size)
      : cur(static_cast<const uint8_t*>(bytes)), end(cur + (size > 0 ? size : 0)) {}

  int32_t Remaining() const { return (int32_t)(end - cur); }
  // Moves forward by n bytes; false (and failed) when fewer remain or n is negative.
  bool Skip(int32_t n);
  int32_t ReadInt();
  uint32_t ReadUInt();
  float ReadFloat();
  KRVEC3 ReadVec3();
  // Copies n bytes; false (nothing copied, failed) when fewer remain.
  bool ReadBytes(void* out, int32_t n);
  // A zero-terminated text of at most maxLength bytes before its zero, in place (the cursor moves
  // behind the zero). None, and failed, when no zero follows within the bound or the bytes.
  const char* ReadName(int32_t maxLength);
};

// Longest name an effect file may hold (type names, texture file names).
constexpr int32_t kMaxEffectName = 259;

// Three floats.
void WriteVec3(krByteWriter& out, const KRVEC3& value);
// The text with its zero byte (an empty text for none).
void WriteName(krByteWriter& out, const char* text);
