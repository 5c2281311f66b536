// Value parsers of the engine's scripts and the texts they are written back with.
//
// Numbers are expression chains evaluated strictly left to right without precedence: "2+3*4" is
// 20, "-5" is -5 (a leading sign belongs to the first number), and every '+', '-', '*' or '/'
// after the first character splits the text, so "1e-5" is 1e-5 minus 5. Decimal numbers only.
// A missing text (none) gives 0 and raises the parse error flag (kr_reader.h); other text that is
// not a number gives what the number conversion makes of it, usually 0, without the flag.
#pragma once

#include "engine/core/kr_math.h"

#include <cstdint>

// --- Native colour words ----------------------------------------------------------------------
// Colours travel as one 32-bit word in the current render device's byte order, which the parsers
// take from CurrentColorOrder() (kr_colorword.h): RGBA (red in the low byte; OpenGL, and also
// without a device) or ARGB (0xAARRGGBB). This packs four channels in that order.
uint32_t krPackColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// --- Numbers ---------------------------------------------------------------------------------
// Integer chain. Operands are converted like atoi, clamped to the 32-bit range; the chain itself
// wraps modulo 2^32 (two's complement), so "-1" and "255*16777216" are the colour words they look
// like. Division truncates toward zero; dividing by zero leaves the accumulator unchanged, and
// INT32_MIN / -1 wraps to INT32_MIN.
int32_t ParseInt(const char* text);
// Floating-point chain in double precision (store with krToFloat). Operands are decimal numbers
// read independently of the process locale ("inf", "nan" and hexadecimal forms read as 0; values
// beyond the double range become +-infinity or 0). Dividing by zero leaves the accumulator
// unchanged.
double ParseFloat(const char* text);
// None: false; "true"/"false" in any letter case; otherwise whether ParseInt is non-zero.
bool ParseBool(const char* text);

// Defined narrowing of a parsed double: NaN gives 0, values beyond the int32 range the nearest
// end of it; fractions are truncated toward zero.
int32_t krToInt(double value);
// NaN stays NaN; values beyond the float range become +-infinity.
float krToFloat(double value);

// --- Colours ---------------------------------------------------------------------------------
// "RGBA(r,g,b,a)" or "RGB(r,g,b)" (any letter case, each component an integer chain keeping its
// low 8 bits; RGB gives alpha 255), otherwise an integer chain whose bytes are red (lowest),
// green, blue, alpha. The result is packed in the native colour order. A missing component (also
// "RGB" without a "(") raises the parse error flag and reads as 0. The text is not modified.
uint32_t ParseColour(const char* text);
// "RGBA(%d,%d,%d,%d)" of a native colour word, through FormatText.
const char* ColourText(uint32_t colour);

// --- Value texts for writing back (all through FormatText: valid until the next call) ---------
const char* IntText(int32_t value);          // "%d"
const char* FloatText(double value);         // "%3.3f"
const char* VectorText(const KRVEC3& value); // "%3.3f %3.3f %3.3f"
const char* RawColourText(uint32_t rgba);    // "RGBA(%d,%d,%d,%d)", red in the low byte

// --- Parameter conversions of particle systems, emitters and forces ----------------------------
// Each parses the text into the value and returns the value written back as text. The text is
// not modified and the word tokeniser's position is left alone.
// Up to three words split at spaces and tabs, each a plain decimal number (no chains);
// components without a word keep their values.
const char* ParseVectorParam(const char* text, KRVEC3& value);
// A colour kept in red, green, blue, alpha byte order (red lowest), without device packing:
// text without "(" is an integer chain; text beginning with "RGB" (so "RGBA" too) is split at ","
// behind the "(" and up to four components (ParseInt, low 8 bits) go to red, green, blue, alpha;
// bytes without a component keep their values. Other text with "(" leaves the colour unchanged.
const char* ParseRawColourParam(const char* text, uint32_t& rgba);
// ParseFloat, written back with "%3.3f".
const char* ParseFloatParam(const char* text, float& value);
