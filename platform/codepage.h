// Code page 950 (Big5, the program's own code page) to and from UTF-8 and UTF-16 code units.
// Malformed input and characters the target lacks become kCp950DefaultChar, one per bad
// character; the rest of the text is always converted. Outputs are never zero-terminated and
// never longer than the capacity given. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char kCp950DefaultChar = '?';

// UTF-8 form of n CP950 bytes. Needs at most 2 * n bytes of output. Returns the bytes written.
size_t Cp950ToUtf8(const char* in, size_t n, char* out, size_t capacity);

// CP950 form of n UTF-8 bytes. Needs at most n bytes of output. Returns the bytes written.
size_t Utf8ToCp950(const char* in, size_t n, char* out, size_t capacity);

// CP950 form of one UTF-16 code unit: one byte for ASCII and the default character, two for the
// code page's double-byte characters. A surrogate half alone has no form and gives the default.
// Returns the byte count (1 or 2) written to out.
int32_t CodeUnitToCp950(uint16_t unit, char out[2]);

// The Unicode code point of the one CP950 character in `bytes` (1 or 2 bytes), or 0 when they are
// not exactly one character of the code page. Fonts look glyphs up by it.
uint32_t Cp950ToCodePoint(const char* bytes, size_t n);
