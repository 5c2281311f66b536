// The device's stored matrices and the cache of their derived products.
#include "engine/render/kr_rdevbase.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the matrices a device stores, the products and inverses it derives from them, and the
// projection builders. Changing world, view or projection clears the cached results that depend on
// it; a derived getter recomputes what is missing, writes it to the caller's matrix and returns
// that pointer. kDerived lists those getters and Expected computes the same values without the
// cache, so the two can be compared after a change. Vectors are rows: a translation sits in
// elements 12 to 14, and products run world, view, projection from left to right.
KRMATRIX Translation(float x, float y, float z) {
  KRMATRIX m;
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

// Elements other than the three diagonal ones written here, [15] included, come from the default
// constructor. Scale(0) therefore makes a singular matrix.
KRMATRIX Scale(float s) {
  KRMATRIX m;
  m[0] = m[5] = m[10] = s;
  return m;
}

// The tolerance grows with the expected value: 1e-4 around 0, about 0.1 around 1000. A NaN in
// actual fails, since comparisons with NaN are false.
void ExpectMatrixNear(const KRMATRIX& actual, const KRMATRIX& expected, const char* what) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-4f * (1 + std::fabs(expected[i])))
        << what << " [" << i << "]";
}

bool AllFinite(const KRMATRIX& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

using Getter = KRMATRIX* (krRDevBase::*)(KRMATRIX*);

// Ties a getter to the semantic id that must return the same matrix through GetSemanticMatrix.
struct defDerivedCase {
  const char* name;
  Getter get;
  int32_t semantic; // 0: none
};

// A row's position is the index that Expected switches on, so keep both in the same order. A new
// row also needs a case there and a higher loop bound in checkAll, which counts to 16.
const defDerivedCase kDerived[] = {
    {"ViewInverse", &krRDevBase::GetViewInverse, kSemViewInverse},
    {"ViewInverseTranspose", &krRDevBase::GetViewInverseTranspose, kSemViewInverseTranspose},
    {"ViewProjection", &krRDevBase::GetViewProjection, kSemViewProjection},
    {"ViewProjectionInverse", &krRDevBase::GetViewProjectionInverse, kSemViewProjectionInverse},
    {"ViewProjectionInverseTranspose", &krRDevBase::GetViewProjectionInverseTranspose,
     kSemViewProjectionInverseTranspose},
    {"WorldView", &krRDevBase::GetWorldView, kSemWorldView},
    {"WorldViewInverse", &krRDevBase::GetWorldViewInverse, kSemWorldViewInverse},
    {"WorldViewInverseTranspose", &krRDevBase::GetWorldViewInverseTranspose,
     kSemWorldViewInverseTranspose},
    {"WorldViewProjection", &krRDevBase::GetWorldViewProjection, kSemWorldViewProjection},
    {"WorldViewProjectionTranspose", &krRDevBase::GetWorldViewProjectionTranspose, 0},
    {"WorldViewProjectionInverse", &krRDevBase::GetWorldViewProjectionInverse,
     kSemWorldViewProjectionInverse},
    {"WorldViewProjectionInverseTranspose", &krRDevBase::GetWorldViewProjectionInverseTranspose,
     kSemWorldViewProjectionInverseTranspose},
    {"WorldInverse", &krRDevBase::GetWorldInverse, kSemWorldInverse},
    {"WorldInverseTranspose", &krRDevBase::GetWorldInverseTranspose, kSemWorldInverseTranspose},
    {"ProjectionInverse", &krRDevBase::GetProjectionInverse, kSemProjectionInverse},
    {"ProjectionInverseTranspose", &krRDevBase::GetProjectionInverseTranspose,
     kSemProjectionInverseTranspose},
};

// The value each derived getter must return, computed directly from the three inputs.
KRMATRIX Expected(int index, const KRMATRIX& w, const KRMATRIX& v, const KRMATRIX& p) {
  KRMATRIX vp = MatrixMultiply(v, p), wv = MatrixMultiply(w, v), wvp = MatrixMultiply(w, vp);
  switch (index) {
  case 0:
    return MatrixInverse(v);
  case 1:
    return MatrixTranspose(MatrixInverse(v));
  case 2:
    return vp;
  case 3:
    return MatrixInverse(vp);
  case 4:
    return MatrixTranspose(MatrixInverse(vp));
  case 5:
    return wv;
  case 6:
    return MatrixInverse(wv);
  case 7:
    return MatrixTranspose(MatrixInverse(wv));
  case 8:
    return wvp;
  case 9:
    return MatrixTranspose(wvp);
  case 10:
    return MatrixInverse(wvp);
  case 11:
    return MatrixTranspose(MatrixInverse(wvp));
  case 12:
    return MatrixInverse(w);
  case 13:
    return MatrixTranspose(MatrixInverse(w));
  case 14:
    return MatrixInverse(p);
  default:
    return MatrixTranspose(MatrixInverse(p));
  }
}

} // namespace

TEST(DeviceMatrices, StartAsIdentityWithNothingCached) {
  RecordingDevice dev;
  EXPECT_EQ(dev.GetCacheValid(), 0u);
  // Starting from zeros makes a getter that writes nothing fail the first comparison.
  KRMATRIX m = KRMATRIX::Zero();
  ExpectMatrixNear(*dev.GetWorld(&m), KRMATRIX::Identity(), "world");
  ExpectMatrixNear(*dev.GetView(&m), KRMATRIX::Identity(), "view");
  ExpectMatrixNear(*dev.GetProjection(&m), KRMATRIX::Identity(), "projection");
  for (int stage = 0; stage < kMaxTextureStages; ++stage)
    ExpectMatrixNear(*dev.GetTextureMatrix(&m, stage), KRMATRIX::Identity(), "texture");
}

// Every derived getter stays right through a sequence of changes of each input, whichever
// getters were asked before: a missing invalidation shows up as a stale product.
TEST(DeviceMatrices, DerivedGettersFollowEveryInputChange) {
  RecordingDevice dev;
  KRMATRIX w = MatrixMultiply(Scale(2), Translation(1, 2, 3));
  KRMATRIX v = MatrixLookAt({3, 4, 10}, {0, 1, 0}, {0, 1, 0});
  KRMATRIX p = krRDevBase::PerspectiveMatrix(45, 4.0f / 3.0f, 1, 2000);
  dev.SetWorld(w);
  dev.SetView(v);
  dev.SetProjection(p);

  // w, v and p are captured by reference, so the steps below must change the local matrix together
  // with the device for the expectation to follow.
  auto checkAll = [&](const char* step) {
    SCOPED_TRACE(step);
    for (int i = 0; i < 16; ++i) {
      KRMATRIX got;
      const Getter get = kDerived[i].get;
      KRMATRIX* returned = (dev.*get)(&got);
      EXPECT_EQ(returned, &got);
      ExpectMatrixNear(got, Expected(i, w, v, p), kDerived[i].name);
    }
  };
  // The first pass fills the whole cache, so a later change that forgets to clear an entry is
  // caught by the next pass.
  checkAll("initial");
  w = Translation(-5, 0, 7);
  dev.SetWorld(w);
  checkAll("world set");
  v = MatrixLookAt({0, 0, 50}, {0, 0, 0}, {0, 1, 0});
  dev.SetView(v);
  checkAll("view set");
  p = krRDevBase::PerspectiveMatrix(60, 1, 0.5f, 100);
  dev.SetProjection(p);
  checkAll("projection set");
  KRMATRIX a = Translation(0, 3, 0);
  dev.MultiplyWorld(a);
  w = MatrixMultiply(a, w); // pre-multiplied: argument x old
  checkAll("world multiplied");
  dev.MultiplyView(Scale(0.5f));
  v = MatrixMultiply(Scale(0.5f), v);
  checkAll("view multiplied");
  // Another route to the projection, which must clear the same cached products as SetProjection.
  dev.SetPerspectiveState(30, 2, 1, 10);
  p = krRDevBase::PerspectiveMatrix(30, 2, 1, 10);
  checkAll("perspective state");
}

TEST(DeviceMatrices, WorldViewProjectionInverseIsComputedOnceUntilAnInputChanges) {
  RecordingDevice dev;
  dev.SetProjection(krRDevBase::PerspectiveMatrix(45, 1, 1, 100));
  dev.SetWorld(Translation(1, 0, 0));
  KRMATRIX m;
  uint32_t before = dev.GetDerivedComputeCount();
  dev.GetWorldViewProjectionInverse(&m);
  // view x projection, world x that, and its inverse.
  EXPECT_EQ(dev.GetDerivedComputeCount() - before, 3u);
  dev.GetWorldViewProjectionInverse(&m);
  EXPECT_EQ(dev.GetDerivedComputeCount() - before, 3u);

  dev.SetView(Translation(0, 0, -5));
  dev.GetWorldViewProjectionInverse(&m);
  // The view feeds all three matrices, so they are recomputed: 3 + 3 = 6. The repeated call before
  // this change added nothing.
  EXPECT_EQ(dev.GetDerivedComputeCount() - before, 6u);

  // A world change keeps the cached view x projection.
  dev.SetWorld(Translation(2, 0, 0));
  dev.GetWorldViewProjectionInverse(&m);
  // Only world x that product and its inverse are redone, so 6 + 2 = 8.
  EXPECT_EQ(dev.GetDerivedComputeCount() - before, 8u);
}

TEST(DeviceMatrices, EachInputClearsExactlyItsDependents) {
  struct defCase {
    const char* input;
    void (*change)(krRDevBase&);
    uint32_t cleared;
  };
  const defCase cases[] = {
      {"world", [](krRDevBase& d) { d.SetWorldState(Scale(3)); }, krRDevBase::kWorldDependents},
      {"view", [](krRDevBase& d) { d.SetViewState(Scale(3)); }, krRDevBase::kViewDependents},
      {"projection", [](krRDevBase& d) { d.SetProjectionState(Scale(3)); },
       krRDevBase::kProjectionDependents},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    RecordingDevice dev;
    KRMATRIX m;
    for (const auto& d : kDerived) (dev.*d.get)(&m);
    const uint32_t all = dev.GetCacheValid();
    // 0x7FFF2 is bit 1 and bits 4 to 18: sixteen bits, as many as kDerived has rows.
    EXPECT_EQ(all, 0x7FFF2u);
    c.change(dev);
    // Comparing the whole word catches too many cleared bits as well as too few.
    EXPECT_EQ(dev.GetCacheValid(), all & ~c.cleared);
  }
}

TEST(DeviceMatrices, SemanticIdsNameTheMatchingMatrices) {
  RecordingDevice dev;
  dev.SetWorld(Translation(1, 2, 3));
  dev.SetView(MatrixLookAt({0, 5, 5}, {0, 0, 0}, {0, 1, 0}));
  dev.SetProjection(krRDevBase::PerspectiveMatrix(50, 1.5f, 1, 500));
  KRMATRIX tex = Scale(4);
  // The semantic id for the texture matrix carries no stage; stage 0 is the one it reads.
  dev.SetTextureMatrix(tex, 0);

  KRMATRIX got, want;
  ASSERT_TRUE(dev.GetSemanticMatrix(kSemWorld, &got));
  ExpectMatrixNear(got, *dev.GetWorld(&want), "world");
  ASSERT_TRUE(dev.GetSemanticMatrix(kSemProjection, &got));
  ExpectMatrixNear(got, *dev.GetProjection(&want), "projection");
  ASSERT_TRUE(dev.GetSemanticMatrix(kSemView, &got));
  ExpectMatrixNear(got, *dev.GetView(&want), "view");
  ASSERT_TRUE(dev.GetSemanticMatrix(kSemTextureMatrix, &got));
  ExpectMatrixNear(got, tex, "texture matrix");
  for (const auto& d : kDerived) {
    if (!d.semantic) continue;
    ASSERT_TRUE(dev.GetSemanticMatrix(d.semantic, &got)) << d.name;
    ExpectMatrixNear(got, *(dev.*d.get)(&want), d.name);
  }
  EXPECT_FALSE(dev.GetSemanticMatrix(0, &got));
  EXPECT_FALSE(dev.GetSemanticMatrix(20, &got));
  EXPECT_FALSE(dev.GetSemanticMatrix(-1, &got));
}

TEST(DeviceMatrices, SingularOrNonFiniteInputsNeverCacheNonFiniteMatrices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  KRMATRIX withNan;
  withNan[5] = nan;
  // Scale(1e30f) is finite on its own, but world x view gives 1e60, beyond the float range of
  // about 3.4e38, so the products need guarding and not just the inverses.
  const KRMATRIX inputs[] = {KRMATRIX::Zero(), Scale(0), withNan, Scale(1e30f)};
  for (const KRMATRIX& bad : inputs) {
    RecordingDevice dev;
    dev.SetProjection(krRDevBase::PerspectiveMatrix(45, 1, 1, 100));
    dev.SetWorld(bad);
    dev.SetView(bad);
    KRMATRIX m;
    for (const auto& d : kDerived) EXPECT_TRUE(AllFinite(*(dev.*d.get)(&m))) << d.name;
  }
  // The inverse of a singular world is the identity.
  RecordingDevice dev;
  dev.SetWorld(KRMATRIX::Zero());
  KRMATRIX m;
  ExpectMatrixNear(*dev.GetWorldInverse(&m), KRMATRIX::Identity(), "world inverse");
}

TEST(DeviceMatrices, PerspectiveFollowsTheRightHandedFormula) {
  KRMATRIX p = krRDevBase::PerspectiveMatrix(90, 2, 1, 101);
  // 90 degrees gives e = 1, so p[0] = 0.5 and p[10] = 101 / -100 = -1.01.
  float e = 1.0f / std::tan(90 * 0.017453292f / 2);
  EXPECT_NEAR(p[0], e / 2, 1e-5f);
  EXPECT_NEAR(p[5], e, 1e-5f);
  EXPECT_NEAR(p[10], 101.0f / (1 - 101), 1e-5f);
  EXPECT_EQ(p[11], -1.0f);
  EXPECT_NEAR(p[14], 1 * p[10], 1e-5f);
  EXPECT_EQ(p[15], 0.0f);
  // Near plane to depth 0, far plane to depth 1.
  EXPECT_NEAR(TransformCoord({0, 0, -1}, p).z, 0, 1e-5f);
  // At z = -101 the depth before division is 101 x 1.01 - 1.01 = 101 and w is 101, so the quotient
  // is 1. At z = -1 it is 1.01 - 1.01 = 0.
  EXPECT_NEAR(TransformCoord({0, 0, -101}, p).z, 1, 1e-5f);

  RecordingDevice dev;
  dev.SetPerspective(90, 2, 1, 101);
  KRMATRIX stored;
  ExpectMatrixNear(*dev.GetProjection(&stored), p, "SetPerspective");
}

TEST(DeviceMatrices, DegenerateProjectionsAreFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct defCase {
    float fov, aspect, zNear, zFar;
  };
  // Each row brings a divisor of the formula to about zero (the aspect, near minus far, or the
  // tangent of half the angle) or makes an input non-finite. For 360 degrees the half angle is
  // 180, whose tangent is about 0.
  const defCase perspectives[] = {
      {45, 0, 1, 100},   {45, 1, 5, 5},    {0, 1, 1, 100},    {360, 1, 1, 100},
      {45, inf, 1, 100}, {nan, 1, 1, 100}, {45, 1, nan, 100},
  };
  for (const auto& c : perspectives) {
    KRMATRIX p = krRDevBase::PerspectiveMatrix(c.fov, c.aspect, c.zNear, c.zFar);
    EXPECT_TRUE(AllFinite(p)) << c.fov << " " << c.aspect << " " << c.zNear << " " << c.zFar;
  }
  // An aspect of 0 counts as 1.
  ExpectMatrixNear(krRDevBase::PerspectiveMatrix(45, 0, 1, 100),
                   krRDevBase::PerspectiveMatrix(45, 1, 1, 100), "aspect 0");

  // A 1x1 window gives SetOrtho2D (0, 0, 0, 1); zero extents count as 1 pixel.
  KRMATRIX o = krRDevBase::Ortho2DMatrix(0, 0, 0, 1);
  EXPECT_TRUE(AllFinite(o));
  // The extent of 0 became 1, so the x scale is 2 / 1; y is negative because pixel rows grow
  // downwards.
  EXPECT_EQ(o[0], 2.0f);
  EXPECT_EQ(o[5], -2.0f);
  EXPECT_TRUE(AllFinite(krRDevBase::Ortho2DMatrix(10, 10, 1, 1)));
  EXPECT_TRUE(AllFinite(krRDevBase::Ortho2DMatrix(nan, 10, 0, 1)));
}

TEST(DeviceMatrices, Ortho2DPutsTheOriginTopLeft) {
  // The far corner is the last pixel of an 800 x 600 window, so 799 and not 800 maps to x = 1.
  KRMATRIX o = krRDevBase::Ortho2DMatrix(799, 599, 0, 1);
  KRVEC3 topLeft = TransformCoord({0, 0, 0}, o);
  KRVEC3 bottomRight = TransformCoord({799, 599, 0}, o);
  EXPECT_NEAR(topLeft.x, -1, 1e-6f);
  EXPECT_NEAR(topLeft.y, 1, 1e-6f);
  EXPECT_NEAR(bottomRight.x, 1, 1e-6f);
  EXPECT_NEAR(bottomRight.y, -1, 1e-6f);
  ExpectMatrixNear(o, MatrixOrtho(0, 799, 599, 0, 0, 1), "same as MatrixOrtho");
}

TEST(DeviceMatrices, TextureMatricesPerStageIgnoreUnknownStages) {
  RecordingDevice dev;
  dev.SetTextureMatrix(Scale(2), 3);
  // Pre-multiplies, as for the world. With row vectors the translation applies first and is then
  // scaled, so element 12 becomes 2; the other order would leave it at 1.
  dev.MultiplyTextureMatrix(Translation(1, 0, 0), 3);
  // Stages 8 and -1 lie outside the valid range, so these writes must leave stages 0 and 3 alone.
  dev.SetTextureMatrix(Scale(9), 8);
  dev.SetTextureMatrix(Scale(9), -1);
  KRMATRIX m;
  ExpectMatrixNear(*dev.GetTextureMatrix(&m, 3), MatrixMultiply(Translation(1, 0, 0), Scale(2)),
                   "stage 3");
  ExpectMatrixNear(*dev.GetTextureMatrix(&m, 0), KRMATRIX::Identity(), "stage 0");
  ExpectMatrixNear(*dev.GetTextureMatrix(&m, 8), KRMATRIX::Identity(), "stage 8");
  dev.ResetTextureMatrix(3);
  ExpectMatrixNear(*dev.GetTextureMatrix(&m, 3), KRMATRIX::Identity(), "reset");
  EXPECT_EQ(dev.GetTextureMatrix(nullptr, 3), nullptr);
}
