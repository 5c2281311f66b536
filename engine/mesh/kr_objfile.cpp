/*
 * Turns OBJ text into flat vertex and index arrays and back. Parse goes through the text once,
 * line by line, gathering the items as listed and the triangle corners as index triples; only
 * after the last line does Build decide whether the vertex list can stay as it is or must be split
 * per distinct corner. The first error ends the parse with its line number and leaves the output
 * untouched. WriteObj numbers all parts of a corner alike, which leads Build to the unsplit case
 * on reading.
 */
#include "engine/mesh/kr_objfile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

// One face corner as written: indices from 0, -1 when absent.
struct Corner {
  // In a corner that ReadFace has accepted v is a valid index; only vt and vn can still be -1.
  int64_t v = -1, vt = -1, vn = -1;
};

// The carriage return counts as space, so lines ending in "\r\n" parse like those ending in "\n".
// The newline itself never gets here, since Parse splits at it.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Splits a line into words at spaces and tabs.
std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into the line, valid only as long as the file's text is.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A word of the file as an error message shows it: in quotes, at most 32 bytes, control and
// non-ASCII bytes as '?'.
std::string Quote(std::string_view word) {
  std::string out = "'";
  for (char c : word.substr(0, 32)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out + (word.size() > 32 ? "...'" : "'");
}

// The whole word has to be a number: "1.5x" fails because parsing stops before its end. from_chars
// takes no leading plus, so one is dropped first. It does accept "inf" and "nan", which isfinite
// then refuses, and it reports a value too large for a float, such as 1e99, as an error.
bool ParseFloat(std::string_view word, float* out) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  auto [at, ec] = std::from_chars(word.data(), end, *out);
  return ec == std::errc() && at == end && std::isfinite(*out);
}

// Like ParseFloat for whole numbers: "1.5" stops at the point and fails, and so does a value
// beyond 64 bits.
bool ParseIndex(std::string_view word, int64_t* out) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  auto [at, ec] = std::from_chars(word.data(), end, *out);
  return ec == std::errc() && at == end;
}

// Statements that name, group or dress geometry without changing it, and the point and line
// elements, which are not triangles.
bool IsSkipped(std::string_view key) {
  // Matching is exact and case-sensitive; a keyword in neither this list nor Parse is an error.
  static constexpr std::string_view kSkipped[] = {
      "o",          "g",         "s",   "mg",    "mtllib",   "usemtl",
      "usemap",     "maplib",    "lod", "bevel", "c_interp", "d_interp",
      "shadow_obj", "trace_obj", "l",   "p",     "vp"};
  for (std::string_view skipped : kSkipped)
    if (key == skipped) return true;
  return false;
}

// Holds the state of a single parse. Nothing resets the line number, the arrays or the flags, so
// each text needs a new parser.
class ObjParser {
public:
  bool Parse(std::string_view text, krObjMesh* out, std::string* error);

private:
  // Returns false so that callers can write "return Fail(...)". The caller's error string must
  // exist.
  bool Fail(const std::string& what) {
    *error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  }
  bool ReadNumbers(const std::vector<std::string_view>& words, size_t min, size_t max,
                   std::vector<float>* to, size_t keep);
  bool ReadIndex(std::string_view word, size_t count, const char* kind, int64_t* out);
  bool ReadFace(const std::vector<std::string_view>& words);
  void Build(krObjMesh* out) const;

  std::string* error = nullptr;
  int lineNumber = 0;
  std::vector<float> positions, normals, texcoords;
  std::vector<Corner> corners; // three per triangle
  bool anyTex = false, anyNormal = false;
};

// Appends exactly `keep` values, so that item i always starts at i * keep. A line may give fewer
// or more: "vt 0.5" stores 0.5 and 0, while the fourth number of "v 1 2 3 1" is checked and then
// dropped. A failure can leave part of an item behind, which does no harm as the parse ends there.
bool ObjParser::ReadNumbers(const std::vector<std::string_view>& words, size_t min, size_t max,
                            std::vector<float>* to, size_t keep) {
  const size_t given = words.size() - 1;
  if (given < min || given > max)
    return Fail(Quote(words[0]) + " needs " + std::to_string(min) +
                (min == max ? "" : " to " + std::to_string(max)) + " numbers");
  // The array holds `keep` floats per item, so the division gives the number of items so far.
  if (to->size() / keep >= kObjMaxItems) return Fail("too many " + Quote(words[0]) + " lines");
  for (size_t i = 0; i < keep; ++i) {
    float value = 0;
    if (i < given && !ParseFloat(words[i + 1], &value))
      return Fail(Quote(words[i + 1]) + " is not a finite number");
    to->push_back(value);
  }
  for (size_t i = keep; i < given; ++i) {
    float ignored;
    if (!ParseFloat(words[i + 1], &ignored))
      return Fail(Quote(words[i + 1]) + " is not a finite number");
  }
  return true;
}

// With 8 items so far, 8 and -1 both give 7, -8 gives 0, and 9, 0 and -9 are refused. `count` is
// what has been read up to this line, so a face can only name items listed before it.
bool ObjParser::ReadIndex(std::string_view word, size_t count, const char* kind, int64_t* out) {
  int64_t index;
  if (!ParseIndex(word, &index)) return Fail(Quote(word) + " is not an index");
  // 1 is the first item, -1 the last one so far.
  const int64_t resolved = index > 0 ? index - 1 : (int64_t)count + index;
  if (index == 0 || resolved < 0 || resolved >= (int64_t)count)
    return Fail(std::string(kind) + " index " + std::to_string(index) + " names none of the " +
                std::to_string(count) + " so far");
  *out = resolved;
  return true;
}

// Reads the corners into a local list first, so that a face with a bad corner adds no triangles.
bool ObjParser::ReadFace(const std::vector<std::string_view>& words) {
  if (words.size() < 4) return Fail("a face needs at least 3 corners");
  std::vector<Corner> face;
  for (size_t i = 1; i < words.size(); ++i) {
    std::string_view word = words[i];
    std::string_view parts[3];
    int partCount = 0;
    size_t start = 0;
    // Running one step past the last character lets the end of the word close the final part like
    // a slash: "5//7" gives "5", "" and "7".
    for (size_t at = 0; at <= word.size(); ++at) {
      if (at < word.size() && word[at] != '/') continue;
      if (partCount == 3) return Fail("corner " + Quote(word) + " has too many parts");
      parts[partCount++] = word.substr(start, at - start);
      start = at + 1;
    }
    Corner c;
    if (!ReadIndex(parts[0], positions.size() / 3, "position", &c.v)) return false;
    // An empty middle part means no texture coordinate, as in "5//7". An empty third part gets no
    // such leave: "5//" fails in ReadIndex.
    if (partCount > 1 && !parts[1].empty()) {
      if (!ReadIndex(parts[1], texcoords.size() / 2, "texture coordinate", &c.vt)) return false;
      anyTex = true;
    }
    if (partCount > 2) {
      if (!ReadIndex(parts[2], normals.size() / 3, "normal", &c.vn)) return false;
      anyNormal = true;
    }
    face.push_back(c);
  }
  // At least three corners are certain here, so the subtraction cannot wrap. Five corners make the
  // triangles (0, 1, 2), (0, 2, 3) and (0, 3, 4), that is 3 * (5 - 2) = 9 entries, and the limit
  // is tested before they are added.
  if (corners.size() + 3 * (face.size() - 2) > kObjMaxIndices) return Fail("too many faces");
  for (size_t i = 1; i + 1 < face.size(); ++i)
    corners.insert(corners.end(), {face[0], face[i], face[i + 1]});
  return true;
}

bool ObjParser::Parse(std::string_view text, krObjMesh* out, std::string* errorOut) {
  error = errorOut;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Steps over the newline. After a last line without one this passes the end of the text, which
    // also ends the loop.
    at = end + 1;
    // Counted before blank and comment lines are skipped, so that the number in an error matches
    // the file.
    ++lineNumber;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    const std::string_view key = words[0];
    bool ok = true;
    if (key == "v")
      ok = ReadNumbers(words, 3, 7, &positions, 3); // x y z [w] or x y z r g b
    else if (key == "vn")
      ok = ReadNumbers(words, 3, 3, &normals, 3);
    else if (key == "vt")
      ok = ReadNumbers(words, 1, 3, &texcoords, 2);
    else if (key == "f")
      ok = ReadFace(words);
    else if (IsSkipped(key))
      continue;
    else
      ok = Fail("unknown statement " + Quote(key));
    if (!ok) return false;
  }
  // Has to wait for the whole text: one late corner with a normal or an unequal index changes how
  // all the vertices are laid out.
  Build(out);
  return true;
}

void ObjParser::Build(krObjMesh* out) const {
  *out = krObjMesh();
  // Corners that name every item by its position's index keep the vertex list as it is.
  bool sameIndex = (!anyTex || texcoords.size() / 2 == positions.size() / 3) &&
                   (!anyNormal || normals.size() / 3 == positions.size() / 3);
  // A corner lacking a part that other corners have holds -1 there, which never equals v, so such
  // a file takes the splitting path below and gets its zeros.
  for (const Corner& c : corners)
    if ((anyTex && c.vt != c.v) || (anyNormal && c.vn != c.v)) sameIndex = false;
  // Positions that no face names survive here, so a file of bare vertices is kept whole; the
  // splitting path drops them.
  if (sameIndex) {
    out->positions = positions;
    if (anyTex) out->texcoords = texcoords;
    if (anyNormal) out->normals = normals;
    for (const Corner& c : corners) out->indices.push_back((uint32_t)c.v);
    return;
  }
  // Each distinct corner becomes a vertex; a missing part reads as zeros.
  struct Hash {
    // The factors make the sum of v and vt depend on which is which, so swapped indices rarely
    // collide. The arithmetic is unsigned, so wrapping and a part of -1 are well defined, and
    // Equal has the final say.
    size_t operator()(const Corner& c) const {
      return std::hash<int64_t>()(c.v * 0x9E3779B97F4A7C15ull ^ c.vt * 0xC2B2AE3D27D4EB4Full ^
                                  c.vn);
    }
  };
  struct Equal {
    bool operator()(const Corner& a, const Corner& b) const {
      return a.v == b.v && a.vt == b.vt && a.vn == b.vn;
    }
  };
  std::unordered_map<Corner, uint32_t, Hash, Equal> vertexOf;
  for (const Corner& c : corners) {
    // The size is taken before the insertion, so a new corner gets the next free number: 0, 1, 2
    // and so on, in step with the arrays filled below. Corners 1/1 and 1/2 become two vertices at
    // one position.
    auto [it, added] = vertexOf.emplace(c, (uint32_t)vertexOf.size());
    out->indices.push_back(it->second);
    if (!added) continue;
    out->positions.insert(out->positions.end(), positions.begin() + 3 * c.v,
                          positions.begin() + 3 * c.v + 3);
    if (anyTex) {
      if (c.vt >= 0)
        out->texcoords.insert(out->texcoords.end(), texcoords.begin() + 2 * c.vt,
                              texcoords.begin() + 2 * c.vt + 2);
      else
        out->texcoords.insert(out->texcoords.end(), {0.0f, 0.0f});
    }
    if (anyNormal) {
      if (c.vn >= 0)
        out->normals.insert(out->normals.end(), normals.begin() + 3 * c.vn,
                            normals.begin() + 3 * c.vn + 3);
      else
        out->normals.insert(out->normals.end(), {0.0f, 0.0f, 0.0f});
    }
  }
}

void AppendFloat(std::string& s, float value) {
  char buffer[32];
  // Without a precision to_chars gives the shortest text that reads back to the same float,
  // whatever the locale; 32 bytes are more than that needs.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  s += ' ';
  s.append(buffer, end);
}

} // namespace

bool ReadObj(const char* text, size_t size, krObjMesh* out, std::string* error) {
  ObjParser parser;
  return parser.Parse(std::string_view(text, size), out, error);
}

std::string WriteObj(const krObjMesh& mesh) {
  const size_t n = mesh.positions.size() / 3;
  // A part is written only when it has an entry for every vertex, because the faces below use the
  // position's number for it as well.
  const bool tex = mesh.texcoords.size() == 2 * n && n > 0;
  const bool normals = mesh.normals.size() == 3 * n && n > 0;
  std::string s = "# " + std::to_string(n) + " vertices, " +
                  std::to_string(mesh.indices.size() / 3) + " triangles\n";
  for (size_t i = 0; i < n; ++i) {
    s += 'v';
    for (int k = 0; k < 3; ++k) AppendFloat(s, mesh.positions[3 * i + k]);
    s += '\n';
  }
  for (size_t i = 0; tex && i < n; ++i) {
    s += "vt";
    for (int k = 0; k < 2; ++k) AppendFloat(s, mesh.texcoords[2 * i + k]);
    s += '\n';
  }
  for (size_t i = 0; normals && i < n; ++i) {
    s += "vn";
    for (int k = 0; k < 3; ++k) AppendFloat(s, mesh.normals[3 * i + k]);
    s += '\n';
  }
  // One or two indices left over at the end form no triangle and are not written.
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    s += 'f';
    for (int k = 0; k < 3; ++k) {
      // The file counts from 1, so triangle 0, 1, 2 with both parts present becomes "f 1/1/1 2/2/2
      // 3/3/3", and with normals alone "f 1//1 2//2 3//3".
      const std::string index = std::to_string(mesh.indices[t + k] + 1);
      s += ' ' + index;
      if (tex && normals)
        s += '/' + index + '/' + index;
      else if (tex)
        s += '/' + index;
      else if (normals)
        s += "//" + index;
    }
    s += '\n';
  }
  return s;
}
