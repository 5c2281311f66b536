#include "engine/core/kr_parse.h"

#include "engine/core/kr_colorword.h"
#include "engine/core/kr_format.h"
#include "engine/core/kr_reader.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsOperator(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/';
}

// Decimal integer conversion: spaces, a sign, digits; stops at anything else. Out-of-range values
// clamp to the ends of the int32 range.
int32_t ConvertInt(const char* p) {
  while (IsSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int64_t value = 0;
  for (; IsDigit(*p); ++p)
    if (value <= int64_t(1) << 31) value = value * 10 + (*p - '0');
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

const char* SkipDigits(const char* p) {
  while (IsDigit(*p)) ++p;
  return p;
}

// Decimal floating-point conversion, independent of the process locale: spaces, a sign, digits
// with an optional fraction, an optional exponent. No hexadecimal, infinity or NaN forms.
double ConvertFloat(const char* p) {
  while (IsSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* begin = p;
  const char* intEnd = SkipDigits(p);
  const char* end = intEnd;
  const char* fracBegin = intEnd;
  if (*intEnd == '.') {
    fracBegin = intEnd + 1;
    end = SkipDigits(fracBegin);
  }
  if (intEnd == begin && end == fracBegin) return 0.0; // no digits at all
  int64_t exponent = 0;
  if (*end == 'e' || *end == 'E') {
    const char* e = end + 1;
    bool negativeExp = *e == '-';
    if (*e == '+' || *e == '-') ++e;
    if (IsDigit(*e)) {
      for (; IsDigit(*e); ++e)
        if (exponent < 100000000) exponent = exponent * 10 + (*e - '0');
      if (negativeExp) exponent = -exponent;
      end = e;
    }
  }
  // Up to 15 digits without an exponent: the digits as an integer and the power of ten are both
  // exact doubles, so one division gives the correctly rounded value, as from_chars would.
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const ptrdiff_t digits = (intEnd - begin) + (end - fracBegin);
  if (exponent == 0 && digits <= 15) {
    int64_t mantissa = 0;
    for (const char* d = begin; d < intEnd; ++d) mantissa = mantissa * 10 + (*d - '0');
    for (const char* d = fracBegin; d < end; ++d) mantissa = mantissa * 10 + (*d - '0');
    double exact = (double)mantissa / kPowersOfTen[end - fracBegin];
    return negative ? -exact : exact;
  }
  double value = 0.0;
  std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow by the decimal position of the first significant
    // digit: out-of-range values lie hundreds of decades away from 1.
    const char* d = begin;
    while (d < intEnd && *d == '0') ++d;
    int64_t position;
    if (d < intEnd) {
      position = int64_t(intEnd - d) - 1;
    } else {
      const char* f = fracBegin;
      while (f < end && *f == '0') ++f;
      position = -int64_t(f - fracBegin) - 1;
    }
    value = position + exponent > 0 ? HUGE_VAL : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

// Wrapping 32-bit arithmetic: no overflow is undefined.
int32_t ApplyInt(char op, int32_t accumulator, int32_t operand) {
  uint32_t a = uint32_t(accumulator), b = uint32_t(operand);
  switch (op) {
  case '+':
    return int32_t(a + b);
  case '-':
    return int32_t(a - b);
  case '*':
    return int32_t(a * b);
  case '/':
    if (operand == 0) return accumulator;
    if (operand == -1) return int32_t(0u - a); // INT32_MIN / -1 wraps to INT32_MIN
    return accumulator / operand;
  }
  return accumulator;
}

double ApplyFloat(char op, double accumulator, double operand) {
  switch (op) {
  case '+':
    return accumulator + operand;
  case '-':
    return accumulator - operand;
  case '*':
    return accumulator * operand;
  case '/':
    return operand == 0.0 ? accumulator : accumulator / operand;
  }
  return accumulator;
}

// Strict left-to-right chain: every operator after the first character ends the operand before
// it; the next operand starts right behind the operator (so a second operator is its sign).
template <typename T, typename Convert, typename Apply>
T EvaluateChain(const char* text, Convert convert, Apply apply) {
  if (!text) {
    krRaiseParseError();
    return 0;
  }
  T accumulator = 0;
  char pending = '+';
  const char* operand = text;
  bool afterOperator = false;
  char seen = 0;
  if (*text) {
    for (const char* p = text + 1; *p; ++p) {
      if (afterOperator) {
        accumulator = apply(pending, accumulator, convert(operand));
        operand = p;
        pending = seen;
      }
      afterOperator = IsOperator(*p);
      if (afterOperator) seen = *p;
    }
  }
  return apply(pending, accumulator, convert(operand));
}

} // namespace

uint32_t krPackColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  return PackColor(CurrentColorOrder(), red, green, blue, alpha);
}

int32_t ParseInt(const char* text) {
  return EvaluateChain<int32_t>(text, ConvertInt, ApplyInt);
}

double ParseFloat(const char* text) {
  return EvaluateChain<double>(text, ConvertFloat, ApplyFloat);
}

bool ParseBool(const char* text) {
  if (!text) return false;
  if (krSameWord(text, "true")) return true;
  if (krSameWord(text, "false")) return false;
  return ParseInt(text) != 0;
}

int32_t krToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

float krToFloat(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return float(value);
}

uint32_t ParseColour(const char* text) {
  if (!krHasPrefix(text, "RGB")) {
    uint32_t v = uint32_t(ParseInt(text));
    return krPackColour(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24));
  }
  // Work on a copy: the component reader overwrites the commas.
  const char* open = std::strchr(text, '(');
  std::string inner = open ? open + 1 : "";
  krReader components(inner.data());
  uint8_t channel[4] = {0, 0, 0, 255};
  int count = krHasPrefix(text, "RGBA") ? 4 : 3;
  for (int i = 0; i + 1 < count; ++i) channel[i] = uint8_t(ParseInt(components.ReadUntil(",")));
  // The last component is the rest; its conversion stops at the ")".
  channel[count - 1] = uint8_t(ParseInt(components.cur));
  return krPackColour(channel[0], channel[1], channel[2], channel[3]);
}

const char* ColourText(uint32_t colour) {
  // Both device orders only keep or swap red and blue, so packing again restores RGBA order.
  uint32_t c = krPackColour(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16),
                            uint8_t(colour >> 24));
  return RawColourText(c);
}

const char* IntText(int32_t value) {
  return FormatText("%d", value);
}
const char* FloatText(double value) {
  return FormatText("%3.3f", value);
}

const char* VectorText(const KRVEC3& value) {
  return FormatText("%3.3f %3.3f %3.3f", double(value.x), double(value.y), double(value.z));
}

const char* RawColourText(uint32_t rgba) {
  return FormatText("RGBA(%d,%d,%d,%d)", int(rgba & 0xFF), int(rgba >> 8 & 0xFF),
                    int(rgba >> 16 & 0xFF), int(rgba >> 24));
}

const char* ParseVectorParam(const char* text, KRVEC3& value) {
  std::string copy = text ? text : "";
  char* position = copy.data();
  float* component[3] = {&value.x, &value.y, &value.z};
  for (float* c : component) {
    char* word = krSplitWord(position, kWordSeparators);
    if (!word) break;
    *c = krToFloat(ConvertFloat(word));
  }
  return VectorText(value);
}

const char* ParseRawColourParam(const char* text, uint32_t& rgba) {
  if (!text || !std::strchr(text, '(')) {
    rgba = uint32_t(ParseInt(text));
  } else if (krHasPrefix(text, "RGB")) {
    std::string copy = std::strchr(text, '(') + 1;
    char* position = copy.data();
    for (int i = 0; i < 4; ++i) {
      char* word = krSplitWord(position, ",");
      if (!word) break;
      uint32_t shift = 8u * uint32_t(i);
      rgba = (rgba & ~(0xFFu << shift)) | (uint32_t(ParseInt(word)) & 0xFF) << shift;
    }
  }
  return RawColourText(rgba);
}

const char* ParseFloatParam(const char* text, float& value) {
  value = krToFloat(ParseFloat(text));
  return FloatText(value);
}
