// Fuzz target for the script reader and the value parsers: the input is read as a script file
// (statements, words, nested blocks, error reports), as zero-terminated text (lines and
// separator searches), and handed whole to every value parser.
#include "engine/core/kr_colorword.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Keeps the results alive so the calls are not optimised away.
volatile uint32_t sink;

krColorOrder DeviceOrderArgb() {
  return krColorOrder::ARGB;
}

void ParseWord(const char* word, int kind) {
  KRVEC3 v;
  uint32_t rgba = 0;
  float f = 0;
  switch (kind % 8) {
  case 0:
    sink = uint32_t(ParseInt(word));
    break;
  case 1:
    sink = uint32_t(krToInt(ParseFloat(word)));
    break;
  case 2:
    sink = ParseColour(word);
    break;
  case 3:
    sink = std::strlen(ColourText(ParseColour(word)));
    break;
  case 4:
    sink = std::strlen(ParseVectorParam(word, v));
    break;
  case 5:
    sink = std::strlen(ParseRawColourParam(word, rgba));
    break;
  case 6:
    sink = std::strlen(ParseFloatParam(word, f));
    break;
  case 7:
    sink = ParseBool(word);
    break;
  }
}

void ReadBlock(krReader& reader, int depth) {
  while (char* key = reader.NextInBlock()) {
    if (krSameWord(key, "Object") && depth < 16) {
      ReadBlock(reader, depth + 1);
      continue;
    }
    if (krSameWord(key, "Text")) {
      sink = std::strlen(krWordRest() ? krWordRest() : "");
      continue;
    }
    int kind = (unsigned char)key[0];
    while (char* word = reader.NextWord()) ParseWord(word, kind++);
    // A missing value, as a handler that wants one more word would see it.
    ParseWord(reader.NextWord(), kind);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  SetColorOrderSource(size && (data[0] & 1) ? DeviceOrderArgb : nullptr);

  // As a file: exactly `size` bytes in a block that ends there, so any read past the data shows.
  {
    std::vector<char> bytes(data, data + size);
    krReader reader(bytes.data(), int32_t(size), "fuzz.ui");
    ReadBlock(reader, 0);
    reader.ReportError();
  }

  // As zero-terminated text: lines first, then separator searches over what is left.
  {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    krReader reader(text.data());
    char separator[3] = {char(size > 1 ? data[1] : ','), char(size > 2 ? data[2] : 0), 0};
    if (reader.ReadLine()) sink = uint32_t(reader.line);
    while (reader.ReadUntil(separator)) sink = uint32_t(reader.cur - reader.start);
    sink = reader.ReadBool();
  }

  // Every parser on the whole input as one word.
  {
    std::vector<char> word(data, data + size);
    word.push_back(0);
    for (int kind = 0; kind < 8; ++kind) ParseWord(word.data(), kind);
  }

  krClearParseError();
  SetColorOrderSource(nullptr);
  return 0;
}
