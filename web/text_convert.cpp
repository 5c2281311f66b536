#include "web/text_convert.h"

#include "graph/orbin_mgr.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Longest input converted; more is cut (a page's field never comes near it).
constexpr size_t kMaxInput = (size_t)(INT32_MAX / 4) - 16;

// A scratch buffer of at least `size` bytes that the input does not lie in: buffer 0, unless the
// input is there.
char* Scratch(OrbinMgr& mgr, std::string_view& input, size_t perByte) {
  if (input.size() > kMaxInput) input = input.substr(0, kMaxInput);
  kr::List<char>& first = mgr.convertBuffer[0];
  bool inFirst =
      first.data && input.data() >= first.data && input.data() < first.data + first.capacity;
  kr::List<char>& buffer = inFirst ? mgr.convertBuffer[1] : first;
  int32_t size = (int32_t)(input.size() * perByte + 1);
  if (buffer.capacity < size) {
    // Nothing in the buffer is kept: free first so the old and new blocks are not both held.
    buffer.SetCount(0);
    buffer.Reserve(size);
  }
  buffer.count = size;
  return buffer.data;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of four hexadecimal digits at text[at], or -1.
int32_t CodeUnitAt(std::string_view text, size_t at) {
  if (at > text.size() || text.size() - at < 4) return -1;
  int32_t unit = 0;
  for (size_t i = 0; i < 4; ++i) {
    int v = HexValue(text[at + i]);
    if (v < 0) return -1;
    unit = unit << 4 | v;
  }
  return unit;
}

} // namespace

std::string_view ToUtf8View(OrbinMgr& mgr, std::string_view cp950) {
  char* out = Scratch(mgr, cp950, 2);
  size_t n = Cp950ToUtf8(cp950.data(), cp950.size(), out, cp950.size() * 2);
  out[n] = 0;
  return {out, n};
}

std::string_view FromUtf8View(OrbinMgr& mgr, std::string_view utf8) {
  char* out = Scratch(mgr, utf8, 1);
  size_t n = Utf8ToCp950(utf8.data(), utf8.size(), out, utf8.size());
  out[n] = 0;
  return {out, n};
}

std::string_view EncodeUrlBytesView(OrbinMgr& mgr, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  char* out = Scratch(mgr, text, 3);
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 4, "amp;") == 0) {
      i += 4;
      continue;
    }
    auto b = (unsigned char)text[i++];
    if (b >= 128) {
      out[n++] = '%';
      out[n++] = kHex[b >> 4];
      out[n++] = kHex[b & 15];
    } else {
      out[n++] = (char)b;
    }
  }
  out[n] = 0;
  return {out, n};
}

std::string_view StripSlashesView(OrbinMgr& mgr, std::string_view text) {
  char* out = Scratch(mgr, text, 1);
  size_t n = 0;
  size_t i = 0;
  // Eight bytes at a time while they hold no slash (a zero byte in word ^ "////////"), then the
  // word with the slash byte by byte. The output never runs ahead of the input.
  constexpr uint64_t kSlashes = 0x2F2F2F2F2F2F2F2Full;
  constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      const uint64_t x = word ^ kSlashes;
      if (((x - kLow) & ~x & kHigh) == 0) {
        std::memcpy(out + n, &word, 8);
        n += 8;
        i += 8;
        continue;
      }
    }
    // This word (or the short rest) byte by byte.
    for (const size_t stop = std::min(i + 8, text.size()); i < stop; ++i) {
      out[n] = text[i];
      n += text[i] != '/';
    }
  }
  if (n > 0 && out[n - 1] == '\\') --n;
  out[n] = 0;
  return {out, n};
}

std::string_view DecodeUnicodeEscapesView(OrbinMgr& mgr, std::string_view text) {
  char* out = Scratch(mgr, text, 1);
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    // Copy up to the next backslash in one go.
    const void* hit = std::memchr(text.data() + i, '\\', text.size() - i);
    size_t next = hit ? (size_t)(static_cast<const char*>(hit) - text.data()) : text.size();
    std::memcpy(out + n, text.data() + i, next - i);
    n += next - i;
    i = next;
    if (i >= text.size()) break;
    int32_t unit = -1;
    size_t length = 0;
    if (i + 1 < text.size()) {
      if (text[i + 1] == 'u') {
        unit = CodeUnitAt(text, i + 2);
        length = 6;
      } else if (text[i + 1] == '\\' && i + 2 < text.size() && text[i + 2] == 'u') {
        unit = CodeUnitAt(text, i + 3);
        length = 7;
      }
    }
    if (unit < 0) {
      out[n++] = text[i++];
      continue;
    }
    // An escape is at least six bytes and gives at most two, so the output stays within n.
    char bytes[2];
    int32_t count = unit == 0 ? (bytes[0] = '?', 1) : CodeUnitToCp950((uint16_t)unit, bytes);
    for (int32_t k = 0; k < count; ++k) out[n++] = bytes[k];
    i += length;
  }
  out[n] = 0;
  return {out, n};
}

const char* ToUtf8(OrbinMgr& mgr, std::string_view cp950) {
  return ToUtf8View(mgr, cp950).data();
}
const char* FromUtf8(OrbinMgr& mgr, std::string_view utf8) {
  return FromUtf8View(mgr, utf8).data();
}
const char* EncodeUrlBytes(OrbinMgr& mgr, std::string_view text) {
  return EncodeUrlBytesView(mgr, text).data();
}
const char* StripSlashes(OrbinMgr& mgr, std::string_view text) {
  return StripSlashesView(mgr, text).data();
}
const char* DecodeUnicodeEscapes(OrbinMgr& mgr, std::string_view text) {
  return DecodeUnicodeEscapesView(mgr, text).data();
}
