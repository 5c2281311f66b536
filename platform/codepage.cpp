/*
 * Converts text between CP950 and Unicode through three iconv descriptors, each opened on first
 * use and guarded by its own lock. The way to CP950 decodes UTF-8 by hand and looks each code unit
 * up in a table that keeps iconv's answers, so repeated characters take no lock. The way to UTF-8
 * hands iconv the whole buffer and steps over what it rejects. When a descriptor cannot be opened,
 * ASCII still converts and the rest becomes the default character, or 0 for a code point.
 */
#include "platform/codepage.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

// One iconv descriptor per direction, shared under a lock (glibc descriptors keep state).
class Converter {
public:
  Converter(const char* to, const char* from, const char* fallbackTo, const char* fallbackFrom) {
    cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) cd = iconv_open(fallbackTo, fallbackFrom);
  }
  ~Converter() {
    if (Ready()) iconv_close(cd);
  }
  bool Ready() const { return cd != (iconv_t)-1; }
  iconv_t cd;
  std::mutex lock;
};

Converter& ToUtf8Converter() {
  static Converter c("UTF-8", "CP950", "UTF-8", "BIG5");
  return c;
}
Converter& ToCodePointConverter() {
  // Naming the byte order keeps iconv from putting a byte order mark first, so one character is
  // exactly four bytes of output.
  static Converter c("UTF-32LE", "CP950", "UTF-32LE", "BIG5");
  return c;
}
Converter& FromUnitConverter() {
  static Converter c("CP950", "UTF-16LE", "BIG5", "UTF-16LE");
  return c;
}

// CP950 form of every UTF-16 code unit from 0x80 up, filled on first use: 0 not yet known,
// below 0x100 one byte, else lead byte << 8 | trail byte. Racing fills store the same value.
std::atomic<uint16_t> unitTable[0x10000];

// A result of 0 would read as "not yet known" in unitTable, so failures and a lone zero byte give
// the default character. Unit 0x4E00 goes in as 00 4E, comes out as A4 40 and is returned as
// 0xA440.
uint16_t LookUpUnit(uint16_t unit) {
  Converter& c = FromUnitConverter();
  if (!c.Ready()) return (uint8_t)kCp950DefaultChar;
  char in[2] = {(char)(unit & 0xFF), (char)(unit >> 8)};
  unsigned char out[4];
  char* inPos = in;
  char* outPos = reinterpret_cast<char*>(out);
  size_t inLeft = 2, outLeft = sizeof out;
  size_t done;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    // Returns the shared descriptor to its initial state, whatever an earlier conversion left in
    // it.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    done = iconv(c.cd, &inPos, &inLeft, &outPos, &outLeft);
  }
  size_t written = sizeof out - outLeft;
  if (done == (size_t)-1 || inLeft != 0) return (uint8_t)kCp950DefaultChar;
  if (written == 1 && out[0] != 0) return out[0];
  if (written == 2) return (uint16_t)(out[0] << 8 | out[1]);
  return (uint8_t)kCp950DefaultChar;
}

// True for a CP950 trail byte.
bool IsTrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}

} // namespace

int32_t CodeUnitToCp950(uint16_t unit, char out[2]) {
  if (unit < 0x80) {
    out[0] = (char)unit;
    return 1;
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) {
    out[0] = kCp950DefaultChar;
    return 1;
  }
  // Relaxed order is enough: the entry is the whole answer and no other data is published through
  // it.
  uint16_t form = unitTable[unit].load(std::memory_order_relaxed);
  if (form == 0) {
    form = LookUpUnit(unit);
    unitTable[unit].store(form, std::memory_order_relaxed);
  }
  if (form < 0x100) {
    out[0] = (char)form;
    return 1;
  }
  out[0] = (char)(form >> 8);
  out[1] = (char)(form & 0xFF);
  return 2;
}

size_t Utf8ToCp950(const char* in, size_t n, char* out, size_t capacity) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const auto* end = p + n;
  size_t written = 0;
  while (p < end) {
    uint32_t code;
    size_t take = 1;
    unsigned char b = *p;
    if (b < 0x80) {
      code = b;
    } else {
      // Decode one well-formed sequence; anything else is one bad byte.
      size_t need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      // The smallest code that needs this length; it rejects overlong forms such as C0 80, which
      // decodes to 0. E4 B8 80 passes: 4, then 0x138, then 0x4E00, which is above 0x800.
      uint32_t min = need == 1 ? 0x80 : need == 2 ? 0x800 : 0x10000;
      code = need == 1 ? (b & 0x1Fu) : need == 2 ? (b & 0x0Fu) : (b & 0x07u);
      // The lead byte counts in end - p, hence the strict comparison. A sequence cut off by the
      // end of input is bad, and each of its bytes gives one default character.
      bool ok = need > 0 && b < 0xF5 && (size_t)(end - p) > need;
      for (size_t i = 1; ok && i <= need; ++i) {
        if ((p[i] & 0xC0) != 0x80) ok = false;
        code = code << 6 | (p[i] & 0x3Fu);
      }
      if (ok && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) ok = false;
      if (ok)
        take = need + 1;
      else
        code = (uint32_t)-1;
    }
    p += take;
    char bytes[2] = {kCp950DefaultChar, 0};
    // Characters above 0xFFFF and the bad-byte marker both skip the table and keep the default
    // character already in bytes.
    int32_t count = code <= 0xFFFF ? CodeUnitToCp950((uint16_t)code, bytes) : 1;
    // Stops before a character that does not fit whole, so the output does not end in half a pair.
    if (written + (size_t)count > capacity) break;
    for (int32_t i = 0; i < count; ++i) out[written++] = bytes[i];
  }
  return written;
}

size_t Cp950ToUtf8(const char* in, size_t n, char* out, size_t capacity) {
  Converter& c = ToUtf8Converter();
  size_t written = 0;
  auto put = [&](char ch) {
    if (written < capacity) out[written++] = ch;
  };
  if (!c.Ready()) {
    for (size_t i = 0; i < n; ++i) put((unsigned char)in[i] < 0x80 ? in[i] : kCp950DefaultChar);
    return written;
  }
  std::lock_guard<std::mutex> hold(c.lock);
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  char* inPos = const_cast<char*>(in); // iconv's signature; the input is not written
  size_t inLeft = n;
  while (inLeft > 0 && written < capacity) {
    char* outPos = out + written;
    size_t outLeft = capacity - written;
    // Even on failure iconv moves both pointers past what it converted, so inPos then stands on
    // the offending character.
    size_t done = iconv(c.cd, &inPos, &inLeft, &outPos, &outLeft);
    written = capacity - outLeft;
    if (done != (size_t)-1) break;
    if (errno == E2BIG) break;
    // A bad or cut character: one default character, then go on behind it.
    size_t skip = 1;
    auto lead = (unsigned char)inPos[0];
    // The second byte is skipped only when it can be a trail byte; a newline after a stray lead
    // byte survives as itself.
    if (errno == EILSEQ && lead >= 0x81 && lead <= 0xFE && inLeft >= 2 &&
        IsTrailByte((unsigned char)inPos[1]))
      skip = 2;
    // EINVAL means the input ends inside a character, so the remainder counts as one bad
    // character.
    if (errno == EINVAL) skip = inLeft;
    inPos += skip;
    inLeft -= skip;
    put(kCp950DefaultChar);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  }
  return written;
}

uint32_t Cp950ToCodePoint(const char* bytes, size_t n) {
  if (!bytes || n == 0 || n > 2) return 0;
  if (n == 1 && (unsigned char)bytes[0] < 0x80) return (unsigned char)bytes[0];
  Converter& c = ToCodePointConverter();
  if (!c.Ready()) return 0;
  char in[2] = {bytes[0], n == 2 ? bytes[1] : '\0'};
  // Room for two characters, so that a surplus one shows: the bytes "AB" give 8 bytes and are
  // refused, while A4 40 gives 4 and yields 0x4E00.
  unsigned char out[8];
  char* inPos = in;
  char* outPos = reinterpret_cast<char*>(out);
  size_t inLeft = n, outLeft = sizeof out;
  size_t done;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    done = iconv(c.cd, &inPos, &inLeft, &outPos, &outLeft);
  }
  // Exactly one character must come out of all the bytes.
  if (done == (size_t)-1 || inLeft != 0 || sizeof out - outLeft != 4) return 0;
  uint32_t codePoint;
  std::memcpy(&codePoint, out, 4); // UTF-32LE on a little-endian machine
  return codePoint;
}
