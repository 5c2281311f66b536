#include "engine/core/kr_reader.h"

#include "engine/core/kr_file.h"
#include "engine/core/kr_format.h"
#include "engine/core/kr_log.h"
#include "engine/core/kr_parse.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

// Continuation point of the word tokeniser. Per thread, so that a worker thread that ever
// tokenises cannot disturb the UI thread's statement.
thread_local char* wordPosition = nullptr;
thread_local int32_t parseError = 0;

char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool Within(const char* p, const char* begin, const char* end) {
  std::less_equal<const char*> le;
  return p && begin && end && le(begin, p) && le(p, end);
}

// First occurrence of `needle` (n >= 1 bytes) in [from, end), or none.
char* FindBytes(char* from, char* end, const char* needle, size_t n) {
  while (from && size_t(end - from) >= n) {
    char* hit = (char*)std::memchr(from, needle[0], size_t(end - from) - n + 1);
    if (!hit) return nullptr;
    if (std::memcmp(hit, needle, n) == 0) return hit;
    from = hit + 1;
  }
  return nullptr;
}

// The separator bytes as a set, so that scanning a word tests each byte once. Byte 0 is never a
// member: it ends the text.
struct ByteSet {
  uint64_t bits[4] = {0, 0, 0, 0};
  explicit ByteSet(const char* bytes) {
    for (const unsigned char* b = (const unsigned char*)bytes; *b; ++b)
      bits[*b >> 6] |= uint64_t(1) << (*b & 63);
  }
  bool Has(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
};

template <typename IsSeparator> char* SplitWith(char*& position, IsSeparator isSeparator) {
  char* p = position;
  while (*p && isSeparator((unsigned char)*p)) ++p;
  if (!*p) {
    position = p;
    return nullptr;
  }
  char* word = p;
  while (*p && !isSeparator((unsigned char)*p)) ++p;
  if (*p) *p++ = 0;
  position = p;
  return word;
}

} // namespace

char* krSplitWord(char*& position, const char* separators) {
  if (!position) return nullptr;
  if (!separators) separators = "";
  // Blanks and tabs separate the words of every script statement: test them directly.
  if (separators[0] == ' ' && separators[1] == '\t' && separators[2] == 0)
    return SplitWith(position, [](unsigned char c) { return c == ' ' || c == '\t'; });
  const ByteSet set(separators);
  return SplitWith(position, [&set](unsigned char c) { return set.Has(c); });
}

char* krNextWord(char* text, const char* separators) {
  if (text) wordPosition = text;
  return krSplitWord(wordPosition, separators);
}

char* krWordRest() {
  return wordPosition;
}

void krForgetWords(const char* begin, const char* end) {
  if (Within(wordPosition, begin, end)) wordPosition = nullptr;
}

int32_t krParseError() {
  return parseError;
}
void krRaiseParseError() {
  parseError = 1;
}
void krClearParseError() {
  parseError = 0;
}

bool krHasPrefix(const char* text, const char* prefix) {
  if (!text || !prefix) return false;
  for (; *prefix; ++text, ++prefix)
    if (FoldCase(*text) != FoldCase(*prefix)) return false;
  return true;
}

krReader::krReader(char* text) {
  SetText(text, -1, nullptr);
}

krReader::krReader(char* bytes, int32_t byteCount, const char* textName) {
  SetText(bytes, byteCount, textName);
}

krReader::krReader(krFile* source) {
  if (source) SetText(source->start, source->size, source->name.GetText());
}

krReader::~krReader() {
  Release();
}

void krReader::SetText(char* bytes, int32_t byteCount, const char* textName) {
  name = textName;
  start = cur = bytes;
  line = 0;
  lastLine.SetCount(0);
  if (!bytes) {
    size = byteCount == -1 ? -1 : 0;
    textEnd = nullptr;
    return;
  }
  if (byteCount == -1) {
    size = -1;
    textEnd = bytes + std::strlen(bytes);
    return;
  }
  size = byteCount > 0 ? byteCount : 0;
  textEnd = bytes + size;
}

void krReader::Release() {
  // The tokeniser may still stand in our text or in the copied last line.
  krForgetWords(start, textEnd);
  if (lastLine.data) krForgetWords(lastLine.data, lastLine.data + lastLine.capacity);
  file.reset();
}

krFile* krReader::Open(const char* fileName, const char* pack) {
  Release();
  SetText(nullptr, 0, nullptr);
  if (!fileName || !krOpenFile) return nullptr;
  file = krOpenFile(fileName, pack);
  if (!file) return nullptr;
  SetText(file->start, file->size, file->name.GetText());
  return file.get();
}

char* krReader::ReadLine() {
  if (!cur || !textEnd) return nullptr;
  if (cur < textEnd) {
    // Bounded: a zero byte in the data ends nothing but its own line.
    char* lf = (char*)std::memchr(cur, '\n', size_t(textEnd - cur));
    if (lf) {
      *lf = 0;
      // Only a carriage return of this same line; the byte before `cur` is not ours to look at.
      if (lf > cur && lf[-1] == '\r') lf[-1] = 0;
      char* text = cur;
      cur = lf + 1;
      ++line;
      return text;
    }
  }
  // A reader over zero-terminated text never hands out a final piece without a line end.
  if (size < 0) return nullptr;
  int32_t remaining = int32_t(textEnd - cur);
  if (remaining <= 0) return nullptr;
  lastLine.SetCount(remaining + 1);
  std::memcpy(lastLine.data, cur, size_t(remaining));
  lastLine.data[remaining] = 0;
  if (lastLine.data[remaining - 1] == '\r') lastLine.data[remaining - 1] = 0;
  cur = textEnd;
  ++line;
  return lastLine.data;
}

char* krReader::NextStatement() {
  bool inComment = false;
  commentOpen = false;
  while (char* text = ReadLine()) {
    char* token = krNextWord(text, kWordSeparators);
    if (!token) continue;
    // Only a token starting with one of these bytes can open or close a comment.
    if (token[0] != '/' && token[0] != '\\' && token[0] != '*') {
      if (inComment) continue;
      return token;
    }
    if (std::strncmp(token, "//", 2) == 0 || std::strncmp(token, "\\\\", 2) == 0) continue;
    if (std::strncmp(token, "/*", 2) == 0) {
      inComment = true;
      continue;
    }
    if (std::strncmp(token, "*/", 2) == 0) {
      inComment = false;
      continue;
    }
    if (inComment) continue;
    return token;
  }
  commentOpen = inComment;
  return nullptr;
}

char* krReader::NextInBlock() {
  ReportError();
  while (char* token = NextStatement()) {
    if (std::strcmp(token, "{") == 0) continue;
    if (std::strcmp(token, "}") == 0) return nullptr;
    return token;
  }
  return nullptr;
}

char* krReader::ReadUntil(const char* separator) {
  if (!separator || !*separator || !cur || !textEnd || cur >= textEnd) return nullptr;
  size_t n = std::strlen(separator);
  char* hit = FindBytes(cur, textEnd, separator, n);
  if (!hit) return nullptr;
  std::memset(hit, 0, n);
  char* text = cur;
  cur = hit + n;
  return text;
}

bool krReader::ReadBool() const {
  if (!cur || !textEnd || cur > textEnd) return false;
  // Bounded copy: the bytes behind `cur` need not be zero-terminated.
  std::string word(cur, strnlen(cur, size_t(textEnd - cur)));
  return ParseBool(word.c_str());
}

const char* krReader::ReportError() {
  if (!krParseError()) return nullptr;
  krClearParseError();
  ++errors;
  char text[kFormatBufferSize];
  FormatInto(text, sizeof text, "%s Line %d Error!", name ? name : "", line);
  lastError.Set(text);
  LogMessage(kLogError, "%s", lastError.GetText());
  return lastError.GetText();
}
