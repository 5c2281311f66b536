// Code page 950 (Big5) for the font layer: a character's Unicode code point, and face names in
// UTF-8 for matching. The two conversions fonts need; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The code point of the one code-page character in `bytes` (1 or 2 bytes), or 0 when they are
// not exactly one character of the code page.
uint32_t FontCp950ToCodePoint(const char* bytes, size_t n);

// UTF-8 form of code-page text; a byte that starts no character becomes '?'. A lead byte with no
// second byte (the end) is such a byte.
std::string FontCp950ToUtf8(const char* text, size_t n);

// UTF-8 bytes of one code point (U+FFFD for one that is not a Unicode scalar value).
void AppendUtf8(uint32_t codePoint, std::string* out);
