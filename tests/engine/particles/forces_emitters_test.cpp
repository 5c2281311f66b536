// Emitters and forces: the registers, the birth shapes, the pushes, the parameter texts and the
// file slices each type reads and writes.
#include "engine/particles/kr_emitter.h"
#include "engine/particles/kr_force.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies the register's C strings into std::string, so that the comparison below is by text and
// keeps the register's order.
std::vector<std::string> Names(const krRegister& reg) {
  std::vector<std::string> out;
  for (const char* n : reg.names) out.push_back(n);
  return out;
}

// The slice an object writes, through a writer.
template <typename T> std::string Slice(const T& object) {
  // The string is built from pointer and size, because a slice holds zero bytes that a plain C
  // string would stop at.
  krByteWriter out;
  object.Write(out);
  return std::string(reinterpret_cast<const char*>(out.Data()), (size_t)out.Size());
}

// Reads a slice into a fresh object of the same type and writes that back.
template <typename T, typename Make> std::string Reread(const std::string& slice, Make make) {
  // Make supplies an object with default settings. A field that Read skips or misplaces therefore
  // keeps a wrong value and shows when the caller compares the returned bytes with the slice.
  std::unique_ptr<T> copy(make());
  krByteReader in(slice.data(), (int32_t)slice.size());
  copy->Read(in);
  EXPECT_FALSE(in.failed);
  EXPECT_EQ(in.Remaining(), 0) << "Read consumes exactly the slice";
  return Slice(*copy);
}

} // namespace

// Type lookup is case-sensitive, and an unknown or null name gives null instead of an object.
TEST(Registers, HoldEveryTypeInOrderAndMatchNamesExactly) {
  EXPECT_EQ(Names(krEmitterRegister()), (std::vector<std::string>{"Line", "Rect", "Plane", "Disk",
                                                                  "Sphere", "Points", "Mesh"}));
  EXPECT_EQ(Names(krForceRegister()),
            (std::vector<std::string>{"Acc", "Push", "Gravity", "Twirl", "Rotate", "Wave"}));
  EXPECT_EQ(CreateEmitter("sphere"), nullptr);
  EXPECT_EQ(CreateForce("gravity"), nullptr);
  EXPECT_EQ(CreateForce(nullptr), nullptr);
}

TEST(Emitters, EveryTypeWritesWhatItReadsAndMeasuresIt) {
  std::srand(7);
  for (const char* name : krEmitterRegister().names) {
    std::unique_ptr<krEmitter> e(CreateEmitter(name));
    ASSERT_TRUE(e) << name;
    EXPECT_STREQ(e->GetTypeName(), name);
    // Settings other than the defaults, so that a field read into the wrong place shows.
    int32_t count = 0;
    e->GetParamNames(count);
    // The same text goes to scalar and vector parameters alike. Its three numbers differ, so
    // swapped components show too.
    for (int32_t i = 0; i < count; ++i) e->SetParam(i, "1.5 -2.25 3");
    // The points emitter takes no text parameters, so its list is filled by hand. Otherwise only
    // an empty list would be round-tripped.
    if (auto* points = dynamic_cast<krEmitterPoints*>(e.get())) {
      points->points.Add(KRVEC3(1, 2, 3));
      points->points.Add(KRVEC3(-4, 5, 0.5f));
    }
    const std::string slice = Slice(*e);
    EXPECT_EQ((int32_t)slice.size(), e->GetDataSize()) << name;
    // A slice starts with the type name and its terminating zero, hence the length plus one.
    EXPECT_EQ(slice.substr(0, std::strlen(name) + 1), std::string(name, std::strlen(name) + 1));
    // Read takes the leading name as well, since Reread expects nothing to remain of the whole
    // slice.
    EXPECT_EQ(Reread<krEmitter>(slice, [&] { return CreateEmitter(name); }), slice) << name;
    std::unique_ptr<krEmitter> clone(e->Clone());
    EXPECT_EQ(Slice(*clone), slice) << name;
  }
}

TEST(Emitters, BirthsLieOnTheirShapes) {
  std::srand(11);
  // A base away from the origin shows a shape that forgets to add it.
  const KRVEC3 base(5, -3, 2);
  std::unique_ptr<krEmitter> sphere(CreateEmitter("Sphere"));
  // With both settings at 1 the births lie in a shell from 1 to 1 + 1 = 2 around the base.
  sphere->SetParam(0, "1");
  sphere->SetParam(1, "1");
  std::unique_ptr<krEmitter> line(CreateEmitter("Line")); // (2, 0, 0)
  std::unique_ptr<krEmitter> disk(CreateEmitter("Disk")); // normal (0, 1, 0), 2 + 2
  int sides[4] = {};
  std::unique_ptr<krEmitter> rect(CreateEmitter("Rect")); // (1, 0, 0), (0, 0, 1)
  for (int i = 0; i < 4000; ++i) {
    KRVEC3 p;
    const float r = Vec3Length(sphere->Generate(p, base) - base);
    ASSERT_GE(r, 1.0f);
    ASSERT_LE(r, 2.0f);
    const KRVEC3 l = line->Generate(p, base) - base;
    ASSERT_GE(l.x, 0.0f);
    ASSERT_LT(l.x, 2.0f) << "never the far end";
    ASSERT_EQ(l.y, 0.0f);
    const KRVEC3 d = disk->Generate(p, base) - base;
    ASSERT_NEAR(d.y, 0.0f, 1e-5f) << "in the plane across the normal";
    // The distance runs from 2 to 2 + 2 = 4. The small margin allows for rounding when the base is
    // added and taken off again.
    ASSERT_GE(Vec3Length(d), 2.0f - 1e-4f);
    ASSERT_LE(Vec3Length(d), 4.0f + 1e-4f);
    const KRVEC3 q = rect->Generate(p, base) - base;
    ASSERT_TRUE(std::fabs(std::fabs(q.x) - 1) < 1e-6f || std::fabs(std::fabs(q.z) - 1) < 1e-6f)
        << "on the outline";
    // Exact comparison works here: 5 + 1 and 2 + 1 are whole numbers, so taking the base off gives
    // exactly 1 or -1. A corner counts for its x side, which is tested first.
    sides[q.x == 1 ? 0 : q.x == -1 ? 1 : q.z == 1 ? 2 : 3]++;
  }
  // 4000 births over four sides give 1000 each. The standard deviation is about 27, so a margin of
  // 120 is more than four of them.
  for (int s : sides) EXPECT_NEAR(s, 1000, 120) << "each side about as often";
  // With no points to choose from, a birth falls on the base itself.
  krEmitterPoints none;
  KRVEC3 p;
  EXPECT_EQ(none.Generate(p, base), base);
}

TEST(Emitters, ParametersAreSetAndReadAsText) {
  std::unique_ptr<krEmitter> plane(CreateEmitter("Plane"));
  // SetParam answers with the stored value as text, in the same form that GetParam gives, here
  // with three decimals.
  EXPECT_STREQ(plane->SetParam(2, "3"), "3.000");
  int32_t kind = 0;
  EXPECT_STREQ(plane->GetParam(2, kind), "3.000");
  EXPECT_EQ(kind, 10);
  EXPECT_STREQ(plane->GetParam(1, kind), "0.000 0.000 1.000");
  EXPECT_EQ(kind, 34);
  // An index outside the parameters, above or below, gives null from both calls.
  EXPECT_EQ(plane->SetParam(4, "1"), nullptr);
  EXPECT_EQ(plane->GetParam(-1, kind), nullptr);
  krEmitterPoints points;
  EXPECT_EQ(points.SetParam(0, "x"), nullptr);
  EXPECT_EQ(points.GetParam(0, kind), nullptr);
}

TEST(Emitters, APointCountBeyondTheBytesIsRefusedBeforeAllocating) {
  krByteWriter out;
  // Seven bytes are the six letters and the terminating zero.
  out.Write("Points", 7);
  out.WriteInt(0x7FFFFFFF);
  // Only four bytes follow the huge count, too few for even one point of three floats. Read has to
  // compare the count with what remains before it makes room.
  out.WriteFloat(1);
  krEmitterPoints points;
  krByteReader in(out.Data(), out.Size());
  points.Read(in);
  EXPECT_TRUE(in.failed);
  // A refused slice leaves the list empty, not partly filled.
  EXPECT_EQ(points.points.count, 0);
}

TEST(Forces, EveryTypeWritesWhatItReadsAndMeasuresIt) {
  for (const char* name : krForceRegister().names) {
    std::unique_ptr<krForce> f(CreateForce(name));
    ASSERT_TRUE(f) << name;
    int32_t count = 0;
    f->GetParamNames(count);
    // As with the emitters, the values differ from one another so that mixed-up fields change the
    // bytes.
    for (int32_t i = 0; i < count; ++i) f->SetParam(i, "0.5 -7 2.5");
    const std::string slice = Slice(*f);
    EXPECT_EQ((int32_t)slice.size(), f->GetDataSize()) << name;
    EXPECT_EQ(Reread<krForce>(slice, [&] { return CreateForce(name); }), slice) << name;
    std::unique_ptr<krForce> clone(f->Clone());
    EXPECT_EQ(Slice(*clone), slice) << name;
  }
}

TEST(Forces, PushMovesVelocitiesAsEachTypeSays) {
  const float t = 0.1f;
  // One row is one Apply call, with the changes it must cause. For Gravity at distance 2 with
  // GForce -10000 that is 10000 / 4 x 0.1 = 250 outward. Weight 0 switches Push and Gravity off,
  // but Acc still adds its -0.1.
  struct Case {
    const char* name;
    const char* settings; // name=value pairs set by name
    KRVEC3 position;
    float weight;
    KRVEC3 velocityChange;
    KRVEC3 positionChange;
  } cases[] = {
      {"Acc", "", {1, 2, 3}, 0, {0, -0.1f, 0}, {}},
      {"Push", "", {}, 2, {0, -0.5f, 0}, {}}, // 5 x t x acc
      {"Push", "", {}, 0, {}, {}},
      // Outward, 10000 / |d|^2 at distance 2 from the centre.
      {"Gravity", "GForce=-10000", {2, 0, 0}, 1, {250, 0, 0}, {}},
      {"Gravity", "GForce=-10000", {}, 1, {}, {}}, // exactly at the centre: left alone
      {"Gravity", "", {2, 0, 0}, 0, {}, {}},
      // n x vec with n = +x and vec = +y is +z; force / |d| = 10 / 2.
      {"Twirl", "", {2, 0, 0}, 1, {0, 0, 0.5f}, {}},
      {"Rotate", "", {2, 0, 0}, 1, {}, {0, 0, 1}},
      {"Wave", "", {}, 1, {}, {0.05f * std::sin(10 * 0.25f), 0, 0}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<krForce> f(CreateForce(c.name));
    if (*c.settings) {
      std::string s = c.settings;
      // "GForce=-10000" splits at index 6 into the name "GForce" and the value "-10000".
      const size_t eq = s.find('=');
      ASSERT_TRUE(f->SetParamByName(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str()));
    }
    // The velocity starts at (1, 1, 1), so a force that overwrites it instead of adding to it
    // fails.
    KRVEC3 p = c.position, v(1, 1, 1);
    // The last argument is the time that Wave puts into its sine: 10 x 0.25 = 2.5.
    EXPECT_TRUE(f->Apply(t, p, v, c.weight, 0.25f));
    const KRVEC3 dv = v - KRVEC3(1, 1, 1), dp = p - c.position;
    for (int i = 0; i < 3; ++i) {
      // Indexing from x relies on the three floats lying next to each other. Velocities get the
      // wider tolerance because they reach 250.
      EXPECT_NEAR((&dv.x)[i], (&c.velocityChange.x)[i], 1e-3f) << c.name << " " << c.settings;
      EXPECT_NEAR((&dp.x)[i], (&c.positionChange.x)[i], 1e-5f) << c.name << " " << c.settings;
    }
  }
}

TEST(Forces, TheReferenceMovesTheCentre) {
  std::unique_ptr<krForce> g(CreateForce("Gravity"));
  const KRVEC3 centre(10, 0, 0);
  // The force keeps a pointer to the centre and does not own it, so the vector must outlive the
  // Apply call.
  g->reference = &centre;
  KRVEC3 p(12, 0, 0), v;
  g->Apply(1, p, v, 1, 0);
  EXPECT_NEAR(v.x, -25.0f, 1e-4f) << "pulled towards (10, 0, 0) with 100 / 2^2";
}

TEST(Forces, ParametersByIndexAndByName) {
  std::unique_ptr<krForce> g(CreateForce("Gravity"));
  // Parameter names match whatever their case, unlike the type names in the registers.
  EXPECT_STREQ(g->SetParamByName("gforce", "-10000"), "-10000.000");
  int32_t kind = 0;
  EXPECT_STREQ(g->GetParam(1, kind), "-10000.000");
  EXPECT_EQ(kind, 10);
  EXPECT_EQ(g->SetParamByName("Radius", "1"), nullptr);
  // Gravity has indices 0 and 1 only, so 2 is the first one refused.
  EXPECT_EQ(g->SetParam(2, "1"), nullptr);
  // "Acc" is set as one vector and read back one component at a time.
  std::unique_ptr<krForce> acc(CreateForce("Acc"));
  EXPECT_STREQ(acc->SetParam(0, "1 2 3"), "1.000 2.000 3.000");
  // Index 2 is the third component of the vector set through index 0. Single components come back
  // with four decimals, the vector with three.
  EXPECT_STREQ(acc->GetParam(2, kind), "3.0000");
  EXPECT_EQ(kind, 10);
  EXPECT_EQ(acc->GetParam(3, kind), nullptr);
}
