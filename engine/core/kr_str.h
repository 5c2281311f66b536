// KRSTR: the engine's owned, zero-terminated byte string. Grows to exactly the size needed.
// Works on bytes: double-byte code-page text is stored unchanged and `length` counts bytes.
#pragma once

#include "engine/core/kr_list.h"

#include <cstdint>

class KRSTR {
public:
  kr::List<char> buffer; // the bytes including the terminating zero
  char* text = nullptr;  // first byte of buffer, or none when empty
  int32_t length = 0;    // bytes before the terminating zero

  KRSTR() = default;
  KRSTR(const char* value) { Set(value); }
  KRSTR(const KRSTR& other) { Set(other.text); }
  KRSTR(KRSTR&& other) noexcept;
  KRSTR& operator=(const KRSTR& other);
  KRSTR& operator=(KRSTR&& other) noexcept;
  KRSTR& operator=(const char* value) {
    Set(value);
    return *this;
  }
  virtual ~KRSTR() = default;

  void Set(const char* value);
  // Sets the string to n bytes (which may contain no zero), terminated.
  void SetBytes(const char* bytes, int32_t n);
  void Resize(int32_t n);
  void Append(const char* value);
  char* Insert(int32_t position, const char* bytes, int32_t n);
  char* Erase(int32_t position, int32_t n);
  const char* GetText() const { return text ? text : ""; }
  bool IsEmpty() const { return length == 0; }
  bool operator==(const KRSTR& other) const;

private:
  bool PointsIntoBuffer(const char* p) const {
    return buffer.data && p >= buffer.data && p < buffer.data + buffer.capacity;
  }
};
