/*
 * Applies accelerations, pulls, swirls and waves to a body's position or velocity. The settings of
 * a type sit in one short row of floats: the parameter tables hold offsets into that row, Apply()
 * reads it, and Write() and Read() store it in order, so changing a row's layout also changes the
 * file format. krForceRegister() ties the type names to their makers, and CreateForce() builds a
 * force from such a name. Types that work around a point measure it from Reference(), so
 * `reference` has to be current when Apply() runs.
 */
#include "engine/particles/kr_force.h"

#include "engine/core/kr_format.h"

#include <cmath>
#include <cstring>

namespace {

// The last number is the index in `field` where the parameter starts; a vector takes three floats,
// so a value stored after one starts at 3.
constexpr defFieldParam kAccParams[] = {{"Acc", kKindVector, 0}};
constexpr const char* kAccNames[] = {"Acc"};

class krForceAcc : public krFieldTable<krForce, 3> {
public:
  krForceAcc() { field[1] = -1; }
  const char* GetTypeName() const override { return "Acc"; }
  krForce* Clone() const override { return new krForceAcc(*this); }
  // The vector is set whole but read back one component at a time.
  const char* GetParam(int32_t index, int32_t& kind) override {
    if (index < 0 || index > 2) return nullptr;
    kind = kKindFloat;
    return FormatText("%3.4f", field[index]);
  }
  bool Apply(float t, KRVEC3&, KRVEC3& velocity, float, float) override {
    velocity += Vec(0) * t;
    return true;
  }

protected:
  const defFieldParam* Params() const override { return kAccParams; }
  const char* const* Names() const override { return kAccNames; }
  int32_t ParamCount() const override { return 1; }
};

constexpr defFieldParam kPushParams[] = {{"Acc", kKindVector, 0}, {"Force", kKindFloat, 3}};
constexpr const char* kPushNames[] = {"Acc", "Force"};

class krForcePush : public krFieldTable<krForce, 4> {
public:
  krForcePush() { field[1] = -1, field[3] = 10; }
  const char* GetTypeName() const override { return "Push"; }
  krForce* Clone() const override { return new krForcePush(*this); }
  bool Apply(float t, KRVEC3&, KRVEC3& velocity, float weight, float) override {
    // The weight is a divisor below, so a body of weight 0 is left as it is.
    if (weight == 0) return true;
    // With Force 10 and weight 2 the vector counts five times: Acc (0, -1, 0) over 0.1 seconds
    // adds -0.5 to velocity.y.
    velocity += Vec(0) * (t * (field[3] / weight));
    return true;
  }

protected:
  const defFieldParam* Params() const override { return kPushParams; }
  const char* const* Names() const override { return kPushNames; }
  int32_t ParamCount() const override { return 2; }
};

constexpr defFieldParam kGravityParams[] = {{"Pos", kKindVector, 0}, {"GForce", kKindFloat, 3}};
constexpr const char* kGravityNames[] = {"Pos", "GForce"};

class krForceGravity : public krFieldTable<krForce, 4> {
public:
  krForceGravity() { field[3] = 100; }
  const char* GetTypeName() const override { return "Gravity"; }
  krForce* Clone() const override { return new krForceGravity(*this); }
  bool Apply(float t, KRVEC3& position, KRVEC3& velocity, float weight, float) override {
    // Here the weight only switches the pull on or off; its size does not scale it.
    if (weight == 0) return true;
    const KRVEC3 d = Vec(0) + Reference() - position;
    const float q = d.x * d.x + d.y * d.y + d.z * d.z;
    // A body exactly on the point has no direction towards it, and the division below would be by
    // zero.
    if (q == 0) return true;
    // d keeps its full length, so dividing by the cube of the distance leaves a pull that falls
    // with its square: GForce 100 at distance 10 adds 100 * 10 / 1000 = 1 unit of speed per
    // second.
    velocity += d * (t * field[3] / (q * std::sqrt(q)));
    return true;
  }

protected:
  const defFieldParam* Params() const override { return kGravityParams; }
  const char* const* Names() const override { return kGravityNames; }
  int32_t ParamCount() const override { return 2; }
};

constexpr defFieldParam kAxisParams[] = {
    {"Pos", kKindVector, 0}, {"Vec", kKindVector, 3}, {"Force", kKindFloat, 6}};
constexpr const char* kAxisNames[] = {"Pos", "Vec", "Force"};

// "Twirl" and "Rotate" share their fields: a point, an axis and a strength.
class krAxisForce : public krFieldTable<krForce, 7> {
public:
  krAxisForce() { field[4] = 1, field[6] = 10; }

protected:
  const defFieldParam* Params() const override { return kAxisParams; }
  const char* const* Names() const override { return kAxisNames; }
  int32_t ParamCount() const override { return 3; }
};

class krForceTwirl : public krAxisForce {
public:
  const char* GetTypeName() const override { return "Twirl"; }
  krForce* Clone() const override { return new krForceTwirl(*this); }
  bool Apply(float t, KRVEC3& position, KRVEC3& velocity, float weight, float) override {
    if (weight == 0) return true;
    const KRVEC3 d = position - (Vec(0) + Reference());
    const float length = Vec3Length(d);
    if (length == 0) return true;
    // The push is at right angles to both the axis and the line from the point, and weakens with
    // distance: Force 10 at distance 5 gives 2 units of speed per second for a unit axis square to
    // that line. The axis is not normalized, so its length scales the push.
    velocity += Vec3Cross(d * (1 / length), Vec(3)) * (t * field[6] / length);
    return true;
  }
};

class krForceRotate : public krAxisForce {
public:
  const char* GetTypeName() const override { return "Rotate"; }
  krForce* Clone() const override { return new krForceRotate(*this); }
  bool Apply(float t, KRVEC3& position, KRVEC3&, float weight, float) override {
    if (weight == 0) return true;
    KRVEC3 n = position - (Vec(0) + Reference());
    Vec3Normalize(n);
    // Moves the body directly and leaves its velocity alone. n has been normalized, so the step
    // does not grow with the distance from the point.
    position += Vec3Cross(n, Vec(3)) * (t * field[6]);
    return true;
  }
};

constexpr defFieldParam kWaveParams[] = {
    {"Vec", kKindVector, 0}, {"Amplify", kKindFloat, 3}, {"Frequency", kKindFloat, 4}};
constexpr const char* kWaveNames[] = {"Vec", "Amplify", "Frequency"};

class krForceWave : public krFieldTable<krForce, 5> {
public:
  krForceWave() { field[0] = 1, field[3] = 0.05f, field[4] = 10; }
  const char* GetTypeName() const override { return "Wave"; }
  krForce* Clone() const override { return new krForceWave(*this); }
  // Not scaled by t: the displacement follows the age directly.
  bool Apply(float, KRVEC3& position, KRVEC3&, float weight, float age) override {
    if (weight == 0) return true;
    // With the default amplitude 0.05 and frequency 10, a call at age 0.1 adds sin(1) * 0.05,
    // about 0.042, times Vec.
    position += Vec(0) * (std::sin(field[4] * age) * field[3]);
    return true;
  }

protected:
  const defFieldParam* Params() const override { return kWaveParams; }
  const char* const* Names() const override { return kWaveNames; }
  int32_t ParamCount() const override { return 3; }
};

template <typename T> void* Make() {
  // CreateForce() casts the untyped pointer back to krForce*, so it must be a krForce* before it
  // loses its type.
  return static_cast<krForce*>(new T);
}

} // namespace

int32_t krForce::GetDataSize() const {
  // For "Push" this is 4 + 1 + 4 * 4 = 21 bytes; it must agree with what Write() puts out.
  return (int32_t)std::strlen(GetTypeName()) + 1 + 4 * FieldCount();
}

void krForce::Write(krByteWriter& out) const {
  WriteName(out, GetTypeName());
  const float* f = Fields();
  for (int32_t i = 0; i < FieldCount(); ++i) out.WriteFloat(f[i]);
}

void krForce::Read(krByteReader& in) {
  // If the name cannot be read, the fields keep their present values.
  if (!in.ReadName(kMaxEffectName)) return;
  float* f = Fields();
  for (int32_t i = 0; i < FieldCount(); ++i) f[i] = in.ReadFloat();
}

krRegister& krForceRegister() {
  static krRegister reg;
  // A function-local static is initialized once, so the types are registered on the first call and
  // later calls only return the table.
  static const bool filled = [] {
    reg.Register("Acc", Make<krForceAcc>);
    reg.Register("Push", Make<krForcePush>);
    reg.Register("Gravity", Make<krForceGravity>);
    reg.Register("Twirl", Make<krForceTwirl>);
    reg.Register("Rotate", Make<krForceRotate>);
    reg.Register("Wave", Make<krForceWave>);
    return true;
  }();
  (void)filled;
  return reg;
}

krForce* CreateForce(const char* name) {
  return name ? static_cast<krForce*>(krForceRegister().Create(name)) : nullptr;
}
