// krValue: the base of objects whose settings are edited as text by parameter index (forces;
// emitters and particle systems have the same interface of their own). Each parameter has a name,
// a kind (how an editor shows it) and a text form it is written back in.
#pragma once

#include "engine/core/kr_math.h"

#include <cstdint>

// Parameter kinds as editors know them.
enum krParamKind : int32_t {
  kKindInt = 4,
  kKindFloat = 10,
  kKindText = 15,
  kKindChoice = 28,
  kKindCount = 29,
  kKindVector = 34,
  kKindColour = 39,
};

class krValue {
public:
  virtual ~krValue() = default;
  // The parameter names in index order; count receives their number.
  virtual const char* const* GetParamNames(int32_t& count) const = 0;
  // Sets the parameter from text and returns the value written back as text (valid until the
  // next formatting call), or none for an index the type does not have.
  virtual const char* SetParam(int32_t index, const char* text) = 0;
  // SetParam by name, the name compared without regard to letter case; none for an unknown one.
  virtual const char* SetParamByName(const char* name, const char* text);
  // The value as text with its kind, or none.
  virtual const char* GetParam(int32_t index, int32_t& kind) = 0;
};

// Random numbers of emitters and particle systems, from the process-wide generator (std::rand,
// seeded once at start): r in [0, 1) and s in [-1, 1).
float krRandomUnit();
float krRandomSigned();

// A parameter over a row of floats: a vector of three fields or one number, from field `first`.
// Forces and emitters describe their settings with tables of these.
struct defFieldParam {
  const char* name;
  int32_t kind; // kKindVector or kKindFloat
  int32_t first;
};
// Sets the fields from text ("%3.3f" numbers and vectors) and returns the text written back.
const char* SetFieldParam(const defFieldParam& param, float* fields, const char* text);
const char* GetFieldParam(const defFieldParam& param, const float* fields, int32_t& kind);

// A force or emitter (Base) whose settings are N floats, edited through a fixed parameter table
// that each type names; the file payload is the N floats in order.
template <typename Base, int N> class krFieldTable : public Base {
public:
  float field[N] = {};

  const char* const* GetParamNames(int32_t& count) const override {
    count = ParamCount();
    return Names();
  }
  const char* SetParam(int32_t index, const char* text) override {
    if (index < 0 || index >= ParamCount()) return nullptr;
    return SetFieldParam(Params()[index], field, text);
  }
  const char* GetParam(int32_t index, int32_t& kind) override {
    if (index < 0 || index >= ParamCount()) return nullptr;
    return GetFieldParam(Params()[index], field, kind);
  }

protected:
  virtual const defFieldParam* Params() const = 0;
  virtual const char* const* Names() const = 0;
  virtual int32_t ParamCount() const = 0;
  float* Fields() override { return field; }
  int32_t FieldCount() const override { return N; }
  KRVEC3 Vec(int32_t first) const { return {field[first], field[first + 1], field[first + 2]}; }
};
