// The text conversions between pages (UTF-8, escaped ASCII) and the program's code page 950.
#include "graph/orbin_mgr.h"
#include "platform/codepage.h"
#include "tests/web/web_fixtures.h"
#include "web/text_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kRen = Bytes({0xA4, 0x48});                          // 人
const std::string kChen = Bytes({0xB3, 0xAF, 0xA7, 0xD3, 0xA9, 0xFA}); // 陳志明

TEST(Codepage, KnownCharacters) {
  char out[2];
  EXPECT_EQ(CodeUnitToCp950(0x41, out), 1);
  EXPECT_EQ(out[0], 'A');
  ASSERT_EQ(CodeUnitToCp950(0x4EBA, out), 2);
  EXPECT_EQ(std::string(out, 2), kRen);
  ASSERT_EQ(CodeUnitToCp950(0x00B0, out), 2); // the degree sign has a double-byte form
  EXPECT_EQ(std::string(out, 2), Bytes({0xA2, 0x58}));
  // Characters the code page lacks and lone surrogate halves give the default character.
  for (uint16_t unit : {0x8BB8 /* 许 */, 0xD83D, 0xDE00, 0xFFFF}) {
    ASSERT_EQ(CodeUnitToCp950(unit, out), 1) << unit;
    EXPECT_EQ(out[0], '?') << unit;
  }
}

TEST(TextConvert, Utf8AndBack) {
  OrbinMgr mgr;
  EXPECT_EQ(std::string(FromUtf8(mgr, "\xE9\x99\xB3\xE5\xBF\x97\xE6\x98\x8E")), kChen);
  EXPECT_EQ(std::string(ToUtf8(mgr, kChen)), "\xE9\x99\xB3\xE5\xBF\x97\xE6\x98\x8E");
  EXPECT_EQ(std::string(ToUtf8(mgr, "plain ascii")), "plain ascii");
  EXPECT_EQ(std::string(ToUtf8(mgr, "")), "");
}

TEST(TextConvert, BadBytesBecomeDefaultCharactersAndTheRestSurvives) {
  OrbinMgr mgr;
  struct Case {
    std::string in, utf8ToCp950;
  } cases[] = {
      {"a\xFF"
       "b",
       "a?b"},
      {"a\xE4\xBA"
       "b",
       "a??b"}, // a cut three-byte sequence
      {"\xC0\xAF"
       "x",
       "??x"}, // an overlong "/"
      {"\xED\xA0\x80"
       "x",
       "???x"}, // a surrogate written in UTF-8
      {"\xF0\x9F\x98\x80"
       "z",
       "?z"},                                   // beyond the BMP: one character, one "?"
      {"\xE8\xAE\xB8\xE4\xBA\xBA", "?" + kRen}, // 许 is not in code page 950, 人 is
      {"end\xE4", "end?"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(FromUtf8(mgr, c.in)), c.utf8ToCp950) << c.in;
  // Code page 950 to UTF-8: a lead byte without its trail, and a byte that is no character.
  EXPECT_EQ(std::string(ToUtf8(mgr, "A\xA4")), "A?");
  EXPECT_EQ(std::string(ToUtf8(mgr, "\xFF"
                                    "B" +
                                        kRen)),
            "?B\xE4\xBA\xBA");
}

TEST(TextConvert, EncodeUrlBytes) {
  OrbinMgr mgr;
  EXPECT_EQ(std::string(EncodeUrlBytes(mgr, "?q=a&amp;b=c")), "?q=a&b=c");
  EXPECT_EQ(std::string(EncodeUrlBytes(mgr, "\xA4\x48")), "%A4H");
  EXPECT_EQ(std::string(EncodeUrlBytes(mgr, "amp;amp;\xFF\x80x")), "%FF%80x");
  EXPECT_EQ(std::string(EncodeUrlBytes(mgr, "am")), "am");
}

TEST(TextConvert, StripSlashes) {
  OrbinMgr mgr;
  EXPECT_EQ(std::string(StripSlashes(mgr, "http:\\/\\/host\\/pics\\/1.png\\")),
            "http:\\\\host\\pics\\1.png");
  // Only one backslash goes from the end, and only after the slashes are gone.
  EXPECT_EQ(std::string(StripSlashes(mgr, "a\\\\")), "a\\");
  EXPECT_EQ(std::string(StripSlashes(mgr, "a\\/")), "a");
  EXPECT_EQ(std::string(StripSlashes(mgr, "///")), "");
  // Texts are taken eight bytes at a time: slashes before, inside and across those words, and
  // texts of every length up to three words, against removing them one by one.
  for (size_t length = 0; length <= 24; ++length) {
    for (size_t slash = 0; slash < 26; slash += 3) {
      std::string text;
      for (size_t i = 0; i < length; ++i)
        text += (i % 9 == slash % 9 || i == slash) ? '/' : 'a' + i;
      std::string expected;
      for (char c : text)
        if (c != '/') expected += c;
      EXPECT_EQ(std::string(StripSlashesView(mgr, text)), expected) << text;
    }
  }
}

TEST(TextConvert, DecodeUnicodeEscapes) {
  OrbinMgr mgr;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\\u4eba", kRen},
      {"\\\\u4eba", kRen},
      {"\\u4EBA", kRen},
      {"x\\u0041y", "xAy"},
      {"\\u9673\\u5fd7\\u660e", kChen},
      {"\\ud83d\\ude00", "??"}, // a surrogate pair: each half alone has no form
      {"\\u0000z", "?z"},       // a zero would cut the text
      {"\\u4eb", "\\u4eb"},     // cut escapes are copied as they stand
      {"\\u4eg0", "\\u4eg0"},
      {"\\", "\\"},
      {"\\\\", "\\\\"},
      {"\\\\u", "\\\\u"},
      {"a\\nb", "a\\nb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(DecodeUnicodeEscapes(mgr, c.in)), c.out) << c.in;
}

TEST(TextConvert, ResultMayFeedTheNextConversion) {
  OrbinMgr mgr;
  // Long enough that the scratch buffers must grow while the input lies in the other one.
  std::string escaped;
  for (int i = 0; i < 500; ++i) escaped += "\\u4eba\\/";
  const char* decoded = DecodeUnicodeEscapes(mgr, escaped);
  const char* stripped = StripSlashes(mgr, decoded);
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += kRen + "\\";
  expected.pop_back(); // the last backslash goes
  EXPECT_EQ(std::string(stripped), expected);
  const char* again = EncodeUrlBytes(mgr, stripped);
  EXPECT_EQ(std::string(again).substr(0, 7), "%A4H\\%A");
}

} // namespace
