// krForce: what moves particles and particle systems every update. Types are made by name from
// krForceRegister() (as effect files name them) and read and write their own slice of a file:
// the type name with its zero byte, then their fields as little-endian floats.
//
//   "Acc"     constant acceleration                 "Push"    acceleration divided by weight
//   "Gravity" towards (or, negative, away from) pos "Twirl"   swirl around an axis through pos
//   "Rotate"  moves positions around an axis        "Wave"    sideways wave over the age
#pragma once

#include "engine/core/kr_math.h"
#include "engine/core/kr_register.h"
#include "engine/particles/kr_bytes.h"
#include "engine/particles/kr_value.h"

class krForce : public krValue {
public:
  // Where the system stands, set before every application; none reads as the origin.
  const KRVEC3* reference = nullptr;

  virtual const char* GetTypeName() const = 0;
  // Changes position and velocity over t seconds for a body of that weight and age.
  virtual bool Apply(float t, KRVEC3& position, KRVEC3& velocity, float weight, float age) = 0;
  // Bytes in a file: name, its zero and the payload.
  int32_t GetDataSize() const;
  void Write(krByteWriter& out) const;
  // Skips the name and reads the payload (exactly PayloadSize bytes).
  void Read(krByteReader& in);
  virtual krForce* Clone() const = 0;

protected:
  // The fields in file order; every force is a short row of floats.
  virtual float* Fields() = 0;
  virtual int32_t FieldCount() const = 0;
  const float* Fields() const { return const_cast<krForce*>(this)->Fields(); }
  KRVEC3 Reference() const { return reference ? *reference : KRVEC3(); }
};

// The force types by name: "Acc", "Push", "Gravity", "Twirl", "Rotate", "Wave".
krRegister& krForceRegister();
// A new force of the named type (exact name), or none.
krForce* CreateForce(const char* name);
