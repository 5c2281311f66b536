/*
 * Shared helpers for settings edited as text: lookup by name, random numbers, and conversion
 * between text and a row of floats.
 */
#include "engine/particles/kr_value.h"

#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"

#include <cstdlib>

const char* krValue::SetParamByName(const char* name, const char* text) {
  int32_t count = 0;
  const char* const* names = GetParamNames(count);
  for (int32_t i = 0; i < count; ++i)
    if (krSameWord(names[i], name)) return SetParam(i, text);
  return nullptr;
}

float krRandomUnit() {
  // The remainder is at most 32765, so the result peaks at 32765 / 32767, just below 1.
  return (float)(std::rand() % 32766) / 32767.0f;
}

float krRandomSigned() {
  return (float)(std::rand() % 32766) * 2.0f / 32767.0f - 1.0f;
}

const char* SetFieldParam(const defFieldParam& param, float* fields, const char* text) {
  // `first` counts floats, not parameters: a vector with first 3 occupies fields 3, 4 and 5.
  float* f = fields + param.first;
  if (param.kind != kKindVector) return ParseFloatParam(text, *f);
  KRVEC3 v(f[0], f[1], f[2]);
  const char* back = ParseVectorParam(text, v);
  f[0] = v.x, f[1] = v.y, f[2] = v.z;
  return back;
}

const char* GetFieldParam(const defFieldParam& param, const float* fields, int32_t& kind) {
  const float* f = fields + param.first;
  kind = param.kind;
  return param.kind == kKindVector ? VectorText(KRVEC3(f[0], f[1], f[2])) : FloatText(*f);
}
