/*
 * Turns code page 950 bytes into Unicode through iconv, one character at a time. Text conversion
 * walks the bytes, copies ASCII itself, hands other bytes in pairs to the single-character
 * conversion and encodes the result as UTF-8. Both share one descriptor, opened on first need and
 * kept until the process exits.
 */
#include "platform/font_codepage.h"

#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

// One descriptor shared under a lock (glibc descriptors keep state between calls).
struct Converter {
  iconv_t cd = (iconv_t)-1;
  std::mutex lock;
  Converter() {
    cd = iconv_open("UTF-32LE", "CP950");
    if (cd == (iconv_t)-1) cd = iconv_open("UTF-32LE", "BIG5");
  }
  ~Converter() {
    if (cd != (iconv_t)-1) iconv_close(cd);
  }
};

Converter& ToUnicode() {
  static Converter converter;
  return converter;
}

} // namespace

uint32_t FontCp950ToCodePoint(const char* bytes, size_t n) {
  if (!bytes || n == 0 || n > 2) return 0;
  if (n == 1 && (unsigned char)bytes[0] < 0x80) return (unsigned char)bytes[0];
  Converter& c = ToUnicode();
  // With neither converter available, ASCII still converts and other bytes become '?' in text.
  if (c.cd == (iconv_t)-1) return 0;
  char in[2] = {bytes[0], n == 2 ? bytes[1] : '\0'};
  // Room for two UTF-32 units, so a pair that decodes to two characters shows as 8 bytes and is
  // refused.
  unsigned char out[8];
  char* inPos = in;
  char* outPos = reinterpret_cast<char*>(out);
  size_t inLeft = n, outLeft = sizeof out;
  size_t done;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    // Resets the shared descriptor, so state left by an earlier call cannot affect this one.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    done = iconv(c.cd, &inPos, &inLeft, &outPos, &outLeft);
  }
  // Exactly one character must come out of all the bytes.
  if (done == (size_t)-1 || inLeft != 0 || sizeof out - outLeft != 4) return 0;
  uint32_t codePoint;
  std::memcpy(&codePoint, out, 4); // UTF-32LE on a little-endian machine
  return codePoint;
}

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back((char)cp);
  } else if (cp < 0x800) {
    out->push_back((char)(0xC0 | cp >> 6));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+4E2D becomes E4 B8 AD: the top 4 bits, then two groups of 6.
    out->push_back((char)(0xE0 | cp >> 12));
    out->push_back((char)(0x80 | (cp >> 6 & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else {
    out->push_back((char)(0xF0 | cp >> 18));
    out->push_back((char)(0x80 | (cp >> 12 & 0x3F)));
    out->push_back((char)(0x80 | (cp >> 6 & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  }
}

std::string FontCp950ToUtf8(const char* text, size_t n) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; i < n;) {
    auto first = (unsigned char)text[i];
    if (first < 0x80) {
      out.push_back((char)first);
      ++i;
      continue;
    }
    uint32_t cp = i + 1 < n ? FontCp950ToCodePoint(text + i, 2) : 0;
    if (cp) {
      AppendUtf8(cp, &out);
      i += 2;
    } else {
      out.push_back('?');
      // Skips one byte only: the next may be ASCII or start a valid pair.
      ++i;
    }
  }
  return out;
}
