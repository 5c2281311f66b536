/*
 * Keeps a byte string in a list buffer, with text and length as a cached view of it. Edits that
 * grow the string go through Resize first, which refreshes text because the block may have moved,
 * and then record the new length. An empty string has a null text.
 */
#include "engine/core/kr_str.h"

#include <cstring>
#include <string>

KRSTR::KRSTR(KRSTR&& other) noexcept
    : buffer(std::move(other.buffer)), text(other.text), length(other.length) {
  other.text = nullptr;
  other.length = 0;
}

KRSTR& KRSTR::operator=(const KRSTR& other) {
  if (this != &other) Set(other.text);
  return *this;
}

KRSTR& KRSTR::operator=(KRSTR&& other) noexcept {
  if (this == &other) return *this;
  buffer = std::move(other.buffer);
  text = other.text;
  length = other.length;
  other.text = nullptr;
  other.length = 0;
  return *this;
}

void KRSTR::Set(const char* value) {
  if (!value || !*value) {
    Resize(0);
    length = 0;
    return;
  }
  // Given its own text, the string only counts its length again, which picks up a zero byte
  // written through text.
  if (value == text) {
    length = (int32_t)std::strlen(text);
    return;
  }
  SetBytes(value, (int32_t)std::strlen(value));
}

void KRSTR::SetBytes(const char* bytes, int32_t n) {
  if (!bytes || n <= 0) {
    Resize(0);
    length = 0;
    return;
  }
  if (PointsIntoBuffer(bytes)) {
    // A part of our own text: copy it out before the buffer can move.
    std::string keep(bytes, (size_t)n);
    SetBytes(keep.data(), n);
    return;
  }
  Resize(n + 1);
  std::memcpy(text, bytes, (size_t)n);
  text[n] = 0;
  length = n;
}

// n counts the terminating zero: Resize(4) on "abcdef" leaves "abc" with length 3. Growing leaves
// length and the new bytes to the caller.
void KRSTR::Resize(int32_t n) {
  if (n <= 0) {
    buffer.SetCount(0);
    text = nullptr;
    length = 0;
    return;
  }
  if (buffer.capacity < n) buffer.Reserve(n);
  buffer.count = n;
  text = buffer.data;
  if (length >= n) {
    // Shrunk below the old text: keep the string terminated inside the buffer.
    length = n - 1;
    text[length] = 0;
  }
}

void KRSTR::Append(const char* value) {
  if (!value || !*value) return;
  if (PointsIntoBuffer(value)) {
    std::string keep(value);
    Append(keep.c_str());
    return;
  }
  int32_t added = (int32_t)std::strlen(value);
  int32_t old = length;
  Resize(old + added + 1);
  std::memcpy(text + old, value, (size_t)added + 1);
  length = old + added;
}

char* KRSTR::Insert(int32_t position, const char* bytes, int32_t n) {
  if (position < 0 || position > length || n <= 0 || !bytes) return text;
  if (PointsIntoBuffer(bytes)) {
    std::string keep(bytes, (size_t)n);
    return Insert(position, keep.data(), n);
  }
  int32_t old = length;
  Resize(old + n + 1);
  // Inserting "XY" at 1 into "abcd" moves "bcd" from 1 to 3, then fills 1 and 2. The ranges may
  // overlap, hence memmove.
  std::memmove(text + position + n, text + position, (size_t)(old - position));
  std::memcpy(text + position, bytes, (size_t)n);
  length = old + n;
  text[length] = 0;
  return text;
}

char* KRSTR::Erase(int32_t position, int32_t n) {
  // A range reaching past the end is refused whole, not shortened.
  if (position < 0 || n < 0 || position + n > length || !text) return text;
  std::memmove(text + position, text + position + n, (size_t)(length - position - n));
  length -= n;
  if (length < 1) {
    Resize(0);
    return text;
  }
  text[length] = 0;
  return text;
}

bool KRSTR::operator==(const KRSTR& other) const {
  // Equal lengths are required before memcmp, and two empty strings match without their null text
  // being read.
  return length == other.length &&
         (length == 0 || std::memcmp(text, other.text, (size_t)length) == 0);
}
