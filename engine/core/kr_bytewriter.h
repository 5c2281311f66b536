// krByteWriter: a growing block of bytes that binary chunk writers append to, little-endian.
// The reading side is krFile (kr_file.h), which reads the same block back from memory.
#pragma once

#include "engine/core/kr_list.h"

#include <cstdint>
#include <cstring>

class krByteWriter {
public:
  kr::List<uint8_t> bytes;

  int32_t Size() const { return bytes.count; }
  const uint8_t* Data() const { return bytes.data; }
  void Clear() { bytes.SetCount(0); }

  void WriteUInt(uint32_t value) {
    const uint8_t le[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16),
                           (uint8_t)(value >> 24)};
    Write(le, 4);
  }
  void WriteInt(int32_t value) { WriteUInt((uint32_t)value); }
  void WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteUInt(bits);
  }
  // Appends `length` bytes (nothing for none or a length below 1).
  void Write(const void* data, int32_t length) {
    if (!data || length <= 0) return;
    const int32_t at = bytes.count;
    // Doubling keeps a long run of small writes linear (SetCount alone grows to the exact size).
    if (bytes.capacity < at + length) {
      const int32_t doubled = bytes.capacity > 0 ? bytes.capacity * 2 : 64;
      bytes.Reserve(doubled > at + length ? doubled : at + length);
    }
    bytes.SetCount(at + length);
    std::memcpy(bytes.data + at, data, (size_t)length);
  }
};
