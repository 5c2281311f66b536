/*
 * Tests the conversions between text and numbers, booleans, colours and vectors. Numbers are read
 * as chains of operands and operators worked strictly from left to right, and colour components
 * use the same chains. Two pieces of global state link the tests: a parse error flag that stays
 * set until it is cleared, and the source that gives the device's colour order. The fixture resets
 * both, so a test can change them freely. The last test checks that parameter conversions do not
 * disturb the shared word tokeniser.
 */
#include "engine/core/kr_colorword.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The flag and the colour order source are global, so a value left behind by one test would change
// the results of the next.
class Parse : public ::testing::Test {
protected:
  void SetUp() override { krClearParseError(); }
  void TearDown() override {
    SetColorOrderSource(nullptr);
    krClearParseError();
  }
};

} // namespace

// Operators have no precedence: "10-2*3" is (10 - 2) * 3 = 24. Division by zero leaves the value
// as it was, a missing last operand changes nothing, and integer division rounds toward zero.
TEST_F(Parse, IntegerChains) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"10-2*3", 24},
      {"2+3*4", 20},
      {"-4", -4},
      {"+4", 4},
      {"7/0", 7},
      {"7/2", 3},
      {"-7/2", -3},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"5+", 5},
      {"3-", 3},
      {"1)", 1},
      {"-1", -1},
      {"007", 7},
      // The second operator splits again and also signs the next operand: 5 - (-3) - 3.
      {"5--3", 5},
      // Operands out of range clamp; the chain wraps modulo 2^32.
      {"99999999999", kMax},
      {"-99999999999", kMin},
      {"2147483647+1", kMin},
      {"65536*65536", 0},
      {"255*16777216", int32_t(0xFF000000u)},
      // INT32_MIN / -1 wraps to INT32_MIN, then the split-off "1" is subtracted.
      {"-2147483648/-1", kMax},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
  EXPECT_EQ(krParseError(), 0) << "text that is present never raises the flag";
}

// Null text gives 0 and raises the flag, while empty text gives 0 without raising it. The flag has
// to be cleared between calls, or the later checks would pass on the first error.
TEST_F(Parse, MissingTextRaisesTheFlag) {
  EXPECT_EQ(ParseInt(nullptr), 0);
  EXPECT_EQ(krParseError(), 1);
  krClearParseError();
  EXPECT_EQ(ParseFloat(nullptr), 0.0);
  EXPECT_EQ(krParseError(), 1);
  krClearParseError();
  EXPECT_EQ(ParseColour(nullptr), 0u);
  EXPECT_EQ(krParseError(), 1);
}

TEST_F(Parse, FloatChains) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.5+1.5", 3.0},
      {"-2.5", -2.5},
      {"3/0", 3.0},
      {".5*4", 2.0},
      {"5.", 5.0},
      {"2.5e2", 250.0},
      {"1e+2", 102.0},
      {"abc", 0.0},
      {"", 0.0},
      {"1.5x", 1.5},
      // An exponent's sign splits the text: 1e-5 minus 5, 1e+2 plus 2.
      {"1e-5", 1e-5 - 5},
      // Decimal only, whatever the process locale: no hexadecimal, infinity or NaN forms.
      {"0x10", 0.0},
      {"inf", 0.0},
      {"nan", 0.0},
      {"-inf", 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseFloat(c.text), c.value) << c.text;
  // A number too large for a double becomes an infinity with its sign kept, though the word "inf"
  // itself reads as 0.
  EXPECT_TRUE(std::isinf(ParseFloat("1e999")) && ParseFloat("1e999") > 0);
  EXPECT_TRUE(std::isinf(ParseFloat("-1e999")) && ParseFloat("-1e999") < 0);
}

// Short decimals take a quicker conversion than long ones: both must give the double nearest to
// the text, as the library conversion does.
TEST_F(Parse, ShortDecimalsConvertExactlyAsTheLibraryDoes) {
  // The fixed seed makes the random texts the same on every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "0.1",
                                    "2.000000",
                                    "-347.125",
                                    "999999999999999",
                                    "0.000000000000001",
                                    "123456789.012345",
                                    "9007199254740993",
                                    "1234567890123456",
                                    ".5",
                                    "5.",
                                    "00000000000000001.5"};
  for (int i = 0; i < 20000; ++i) {
    // The remainder keeps the number to at most 15 digits, so these are the short decimals; the
    // fixed list above adds longer ones, such as 9007199254740993, which no double holds exactly.
    std::string digits = std::to_string(rng() % 1000000000000000ull);
    // The + 1 lets the point fall at either end as well, as in ".123" or "123.".
    size_t point = rng() % (digits.size() + 1);
    std::string text =
        (rng() % 2 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const char* begin = text.c_str() + (text[0] == '-' ? 1 : 0);
    double expected = 0;
    std::from_chars(begin, text.c_str() + text.size(), expected);
    if (text[0] == '-') expected = -expected;
    expected = 0.0 + expected; // a chain starts from 0: "-0" reads as 0
    double got = ParseFloat(text.c_str());
    // Comparing the bytes catches an error in the last bit, which EXPECT_DOUBLE_EQ would let pass,
    // and tells -0 from 0, which == does not.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " " << got;
  }
}

// krToInt drops the fraction, clamps to the int32_t range and turns NaN into 0. krToFloat turns
// values beyond the float range into infinities and keeps NaN.
TEST_F(Parse, DefinedNarrowing) {
  EXPECT_EQ(krToInt(3.9), 3);
  EXPECT_EQ(krToInt(-3.9), -3);
  EXPECT_EQ(krToInt(1e20), kMax);
  EXPECT_EQ(krToInt(-1e20), kMin);
  EXPECT_EQ(krToInt(2147483647.5), kMax);
  EXPECT_EQ(krToInt(-2147483648.5), kMin);
  EXPECT_EQ(krToInt(std::nan("")), 0);
  EXPECT_EQ(krToInt(HUGE_VAL), kMax);
  EXPECT_EQ(krToFloat(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(krToFloat(-1e300), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(krToFloat(0.25), 0.25f);
  EXPECT_TRUE(std::isnan(krToFloat(std::nan(""))));
}

TEST_F(Parse, Bool) {
  EXPECT_TRUE(ParseBool("TRUE"));
  EXPECT_TRUE(ParseBool("5"));
  EXPECT_FALSE(ParseBool("false"));
  EXPECT_FALSE(ParseBool("no"));
  EXPECT_FALSE(ParseBool("0"));
  // Null is simply false here and raises no flag, unlike in the number and colour conversions.
  EXPECT_FALSE(ParseBool(nullptr));
  EXPECT_EQ(krParseError(), 0);
}

TEST_F(Parse, ColourTextsInBothDeviceOrders) {
  // The last text is the same red as a signed integer: -16776961 has the bits 0xFF0000FF, with red
  // in the lowest byte and alpha in the highest.
  const char* red[] = {"RGBA(255,0,0,255)", "rgba(255,0,0,255)", "RGB(255,0,0)", "-16776961"};
  for (const char* text : red) EXPECT_EQ(ParseColour(text), 0xFF0000FFu) << text;
  EXPECT_EQ(ParseColour("-1"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseColour("RGBA(1,2,3,4)"), 0x04030201u);
  EXPECT_STREQ(ColourText(0x04030201u), "RGBA(1,2,3,4)");

  SetColorOrderSource([] { return krColorOrder::ARGB; });
  for (const char* text : red) EXPECT_EQ(ParseColour(text), 0xFFFF0000u) << text;
  EXPECT_EQ(ParseColour("RGBA(1,2,3,4)"), 0x04010203u);
  // 67305985 is 0x04030201, so red is 1, green 2, blue 3 and alpha 4. Packing for ARGB then swaps
  // the places of red and blue.
  EXPECT_EQ(ParseColour("67305985"), 0x04010203u) << "an integer's bytes are red lowest";
  EXPECT_STREQ(ColourText(0x04010203u), "RGBA(1,2,3,4)");
  EXPECT_EQ(krPackColour(1, 2, 3, 4), 0x04010203u);
  EXPECT_EQ(krParseError(), 0);
}

TEST_F(Parse, ColourComponents) {
  EXPECT_EQ(ParseColour("RGB(256,0,0)"), 0xFF000000u) << "each component keeps its low 8 bits";
  EXPECT_EQ(ParseColour("RGB(200+55,0,0)"), 0xFF0000FFu) << "components are chains";
  // Empty components between commas count as present and read as 0, so no flag is raised. The RGB
  // form fills alpha with 255.
  EXPECT_EQ(ParseColour("RGB(,,)"), 0xFF000000u);
  EXPECT_EQ(krParseError(), 0);

  // A missing component is a parse error.
  EXPECT_EQ(ParseColour("RGBA(255,0,0)"), 0x000000FFu);
  EXPECT_EQ(krParseError(), 1);
  krClearParseError();
  EXPECT_EQ(ParseColour("RGB"), 0xFF000000u);
  EXPECT_EQ(krParseError(), 1);

  char text[] = "RGBA(1,2,3,4)";
  ParseColour(text);
  EXPECT_STREQ(text, "RGBA(1,2,3,4)") << "the caller's text is left alone";
}

TEST_F(Parse, ValueTexts) {
  EXPECT_STREQ(IntText(-12), "-12");
  EXPECT_STREQ(FloatText(3), "3.000");
  EXPECT_STREQ(FloatText(-2.25), "-2.250");
  EXPECT_STREQ(VectorText(KRVEC3(1, -2.5f, 1000)), "1.000 -2.500 1000.000");
  EXPECT_STREQ(RawColourText(0x04030201u), "RGBA(1,2,3,4)");
}

// The vector v carries over from one call to the next, so the order matters: components missing
// from the text keep their old value, as the 9 does. A fourth number is ignored, and "1-2" reads
// as 1 where a chain would give -1.
TEST_F(Parse, VectorParam) {
  KRVEC3 v(7, 8, 9);
  EXPECT_STREQ(ParseVectorParam("1 \t 2", v), "1.000 2.000 9.000");
  EXPECT_STREQ(ParseVectorParam("1-2 0.5 3 99", v), "1.000 0.500 3.000") << "no chains";
  EXPECT_STREQ(ParseVectorParam(nullptr, v), "1.000 0.500 3.000");
  EXPECT_STREQ(ParseVectorParam("1e999", v), "inf 0.500 3.000");
}

TEST_F(Parse, RawColourParam) {
  // The bytes from the lowest up are 17, 34, 51 and 68. "RGB(1,2)" replaces the first two and
  // keeps 51 and 68, so unlike ParseColour it does not set alpha to 255.
  uint32_t c = 0x44332211u;
  EXPECT_STREQ(ParseRawColourParam("RGB(1,2)", c), "RGBA(1,2,51,68)");
  EXPECT_EQ(c, 0x44330201u);
  EXPECT_STREQ(ParseRawColourParam("rgba(5,6,7,8,9)", c), "RGBA(5,6,7,8)");
  EXPECT_STREQ(ParseRawColourParam("X(1,2)", c), "RGBA(5,6,7,8)") << "unchanged";
  EXPECT_STREQ(ParseRawColourParam("-1", c), "RGBA(255,255,255,255)");
  // A plain integer is a chain and sets all four bytes: 257 is 0x101, so red and green are 1 and
  // the rest 0.
  EXPECT_STREQ(ParseRawColourParam("256+1", c), "RGBA(1,1,0,0)");
  EXPECT_EQ(krParseError(), 0);
  // Null sets the colour to 0 and raises the flag, whereas ParseVectorParam leaves its vector
  // unchanged on null.
  EXPECT_STREQ(ParseRawColourParam(nullptr, c), "RGBA(0,0,0,0)");
  EXPECT_EQ(krParseError(), 1);

  // Raw colours are not device colours.
  SetColorOrderSource([] { return krColorOrder::ARGB; });
  EXPECT_STREQ(ParseRawColourParam("RGBA(1,2,3,4)", c), "RGBA(1,2,3,4)");
  EXPECT_EQ(c, 0x04030201u);
}

TEST_F(Parse, ParamConversionsLeaveTheStatementTokeniserAlone) {
  char line[] = "Param 1 2 RGB(1,2,3) 4";
  // Passing the text starts the tokeniser and passing nullptr goes on from its stored position. A
  // conversion that used the same tokeniser for its own text would lose that position, and the
  // next word would be wrong.
  ASSERT_STREQ(krNextWord(line, kWordSeparators), "Param");
  EXPECT_STREQ(krNextWord(nullptr, kWordSeparators), "1");
  KRVEC3 v;
  uint32_t c = 0;
  float f = 0;
  ParseVectorParam("5 6 7", v);
  ParseRawColourParam("RGB(9,9,9)", c);
  EXPECT_STREQ(krNextWord(nullptr, kWordSeparators), "2");
  // A single float parameter does accept a chain: 2.5 * 2 is 5.
  EXPECT_STREQ(ParseFloatParam("2.5*2", f), "5.000");
  EXPECT_EQ(f, 5.0f);
  EXPECT_STREQ(krNextWord(nullptr, kWordSeparators), "RGB(1,2,3)");
  ParseColour("RGBA(1,2,3,4)");
  EXPECT_STREQ(krNextWord(nullptr, kWordSeparators), "4");
  // The array is local, so the tokeniser must drop its position in it before the test returns.
  krForgetWords(line, line + sizeof line);
}
