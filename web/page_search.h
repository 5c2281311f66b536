// Bounded searches over page text. A page is a std::string_view: nothing before its start or
// behind its end is ever read, and positions are offsets into it (kNotFound when absent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string.h>
#include <string_view>

constexpr size_t kNotFound = std::string_view::npos;

// The first occurrence of `marker` in text at or behind `from`. Compares blocks of the text
// with the marker's first and last bytes at once, then the candidates in full.
size_t FindMarker(std::string_view text, size_t from, std::string_view marker);

inline bool IsOneOf(char c, std::string_view set) {
  for (char s : set)
    if (c == s) return true;
  return false;
}

// The first byte at or behind `from` that is one of `set` (a few characters).
inline size_t FindFirstOf(std::string_view text, size_t from, std::string_view set) {
  for (size_t i = from; i < text.size(); ++i)
    if (IsOneOf(text[i], set)) return i;
  return kNotFound;
}

// The first byte at or behind `from` that is `c`.
inline size_t FindByte(std::string_view text, size_t from, char c) {
  if (from >= text.size()) return kNotFound;
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit ? (size_t)(static_cast<const char*>(hit) - text.data()) : kNotFound;
}

// The next word at `pos`: separators skipped, then the run up to the next separator or the end.
// `pos` moves to the separator behind the word. Empty when only separators are left.
inline std::string_view TakeWord(std::string_view text, size_t& pos, std::string_view separators) {
  size_t begin = pos < text.size() ? pos : text.size();
  while (begin < text.size() && IsOneOf(text[begin], separators)) ++begin;
  size_t end = begin;
  while (end < text.size() && !IsOneOf(text[end], separators)) ++end;
  pos = end;
  return text.substr(begin, end - begin);
}

// The text from `from` up to (not including) the first `c` behind it; false when there is none.
inline bool TakeUntil(std::string_view text, size_t from, char c, std::string_view* value,
                      size_t* end) {
  size_t at = FindByte(text, from, c);
  if (at == kNotFound) return false;
  *value = text.substr(from, at - from);
  *end = at;
  return true;
}

// A member id as the scrapers take it: empty, naming nobody, when it holds a control character
// (a byte below 0x20, DEL, or a C1 control U+0080..U+009F in UTF-8), so that none reaches a
// node's name, a navigation or a terminal.
inline std::string_view MemberId(std::string_view id) {
  for (size_t i = 0; i < id.size(); ++i) {
    unsigned char c = (unsigned char)id[i];
    if (c < 0x20 || c == 0x7F) return {};
    if (c == 0xC2 && i + 1 < id.size() && (unsigned char)id[i + 1] <= 0x9F) return {};
  }
  return id;
}

// Case-insensitive (ASCII) test that text begins with the whole prefix.
inline bool BeginsWithNoCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = (char)(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}
