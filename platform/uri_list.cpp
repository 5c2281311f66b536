/*
 * Turns dropped URI-list text into local file paths. The list function cuts the text into trimmed
 * lines and hands each one that is neither blank nor a comment to the single-URI function, which
 * checks scheme and host, then percent-decodes. A rejected line is skipped and the rest still
 * count.
 */
#include "platform/uri_list.h"

#include <cstring>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the text is folded to lower case, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

} // namespace

bool LocalPathFromUri(const std::string& uri, std::string* path) {
  if (!StartsWithNoCase(uri, "file:")) return false;
  std::string rest = uri.substr(5);
  // "file:///p" and "file://localhost/p" name local files; "file:/p" is the short form.
  if (rest.compare(0, 2, "//") == 0) {
    size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) return false;
    std::string host = rest.substr(2, slash - 2);
    // The length test turns the prefix match into an exact one: "localhost.example" is refused.
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return false;
    rest = rest.substr(slash);
  }
  // A query or fragment is not part of a file's name.
  size_t end = rest.find_first_of("?#");
  // Cut before decoding, so an escaped "%3F" or "%23" stays in the name as '?' or '#'.
  if (end != std::string::npos) rest.resize(end);
  if (rest.empty() || rest[0] != '/') return false;
  std::string decoded;
  decoded.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      if (i + 2 >= rest.size()) return false; // an escape needs two hex digits
      int high = HexValue(rest[i + 1]), low = HexValue(rest[i + 2]);
      if (high < 0 || low < 0) return false;
      // "%41" gives 4 * 16 + 1 = 65, 'A'.
      c = (char)(high * 16 + low);
      i += 2;
    }
    // Catches a raw NUL as well as a decoded "%00".
    if (c == '\0') return false;
    decoded.push_back(c);
  }
  if (decoded.size() > kMaxDroppedPath) return false;
  *path = std::move(decoded);
  return true;
}

std::vector<std::string> LocalPathsFromUriList(const char* text, size_t length) {
  std::vector<std::string> paths;
  if (!text) return paths;
  size_t start = 0;
  while (start < length) {
    size_t end = start;
    while (end < length && text[end] != '\n' && text[end] != '\0') ++end;
    std::string line(text + start, end - start);
    // Steps over the terminator; a last line without one ends the loop here.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Surrounding blanks are not part of a URI.
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    std::string path;
    if (LocalPathFromUri(line, &path)) paths.push_back(std::move(path));
  }
  return paths;
}
