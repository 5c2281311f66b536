/*
 * Checks the matrix, vector, frustum and rectangle helpers against values that can be worked out
 * by hand. The cases fix the conventions that callers depend on: points are row vectors,
 * translation sits in elements 12 to 14, the view looks along negative z, and a product applies
 * its left matrix first. Degenerate input such as collinear points or a zero vector has to give
 * finite results.
 */
#include "engine/core/kr_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {
constexpr float kPi = 3.14159265358979f;

void ExpectNear(const KRVEC3& v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}
} // namespace

TEST(Math, LookAtFromPositiveZIsIdentityRotation) {
  KRMATRIX m = MatrixLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
  // The eye at z = 10 moves points by -10, so z = 3 becomes -7.
  ExpectNear(TransformCoord({1, 2, 3}, m), 1, 2, -7);
}

TEST(Math, PerspectiveMapsNearToZeroAndFarToOne) {
  KRMATRIX p = MatrixPerspective(kPi / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
  EXPECT_NEAR(TransformCoord({0, 0, -1}, p).z, 0.0f, 1e-6f);
  EXPECT_NEAR(TransformCoord({0, 0, -1000}, p).z, 1.0f, 1e-5f);
  // With row vectors this element makes w equal to -z, the distance in front of the eye by which
  // the result is divided.
  EXPECT_EQ(p[11], -1.0f);
}

TEST(Math, OrthoPutsOriginTopLeft) {
  KRMATRIX o = MatrixOrtho(0, 800, 600, 0, 0, 1);
  ExpectNear(TransformCoord({0, 0, 0}, o), -1, 1, 1);
  ExpectNear(TransformCoord({800, 600, 0}, o), 1, -1, 1);
}

TEST(Math, InverseAndMultiply) {
  KRMATRIX view = MatrixLookAt({3, 4, 5}, {0, 1, 0}, {0, 1, 0});
  KRMATRIX product = MatrixMultiply(view, MatrixInverse(view));
  // Indices 0, 5, 10 and 15 are the diagonal.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f);
  KRMATRIX t = MatrixTranspose(view);
  EXPECT_EQ(t[1], view[4]);
  EXPECT_EQ(t[12], view[3]);
  KRMATRIX d = view;
  MatrixDivide(d, 2);
  EXPECT_FLOAT_EQ(d[0], view[0] / 2);
}

TEST(Math, RotateZ) {
  KRMATRIX m = MatrixLookAt({1, 2, 3}, {0, 0, 0}, {0, 1, 0});
  KRMATRIX same = m;
  MatrixRotateZ(same, 0);
  EXPECT_EQ(std::memcmp(same.m, m.m, sizeof m.m), 0);
  KRMATRIX r;
  MatrixRotateZ(r, kPi / 2);
  ExpectNear(TransformCoord({1, 0, 0}, r), 0, 1, 0);
}

TEST(Math, SphericalOffsetTable) {
  struct Case {
    float pitch, yaw, distance;
    float wrappedPitch, upY, x, y, z;
  } cases[] = {
      {0, 0, 10, 0, 1, 10, 0, 0},
      {0, 90, 10, 0, 1, 0, 0, 10},
      {90, 0, 10, 90, 1, 0.01f, 10, 0},    // never exactly on the pole
      {270, 0, 10, -90, 1, 0.01f, -10, 0}, // wrapped
      {135, 0, 10, 135, -1, -7.0710678f, 7.0710678f, 0},
      {-180, 0, 10, 180, -1, -10, 0, 0},
  };
  for (const Case& c : cases) {
    KRVEC3 orbit{c.pitch, c.yaw, c.distance}, offset;
    float up = SphericalOffset(orbit, offset);
    // The pitch is wrapped in place into the range above -180 up to 180: 270 becomes -90, and -180
    // becomes 180. Past 90 degrees the orbit is upside down and the returned up value is -1.
    EXPECT_EQ(orbit.x, c.wrappedPitch) << c.pitch;
    EXPECT_EQ(up, c.upY) << c.pitch;
    ExpectNear(offset, c.x, c.y, c.z, 1e-4f);
  }
  // Subtracting 360 from a float this large does not change it, so wrapping by repeated
  // subtraction would never end.
  KRVEC3 huge{1e30f, 0, 1}, offset;
  SphericalOffset(huge, offset);
  EXPECT_TRUE(huge.x > -180 && huge.x <= 180);
}

TEST(Math, NormalsTangentsAndQuads) {
  KRVEC3 n = TriangleNormal({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  ExpectNear(n, 0, 0, 1);
  // Points on one line span no area; the normal is zero and not NaN.
  ExpectNear(TriangleNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0, 0, 0);

  KRVEC3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  float u[3] = {0, 1, 0}, v[3] = {0, 0, 1};
  KRVEC3 t, b;
  TangentAccumulate(p, u, v, t, b);
  ExpectNear(t, 1, 0, 0);
  ExpectNear(b, 0, 1, 0);
  float flat[3] = {0, 0, 0};
  // Equal texture coordinates give a zero determinant, yet the tangent must still come out as (1,
  // 0, 0).
  TangentAccumulate(p, flat, flat, t, b);
  ExpectNear(t, 1, 0, 0);

  KRVEC3 q[4];
  BillboardQuad({0, 0, 0}, 2, {1, 0, 0}, {0, 1, 0}, q);
  // The size counts from the centre to each edge, so 2 gives a quad 4 wide.
  ExpectNear(q[0], -2, -2, 0);
  ExpectNear(q[2], 2, 2, 0);
  SegmentQuad({0, 0, 0}, {10, 0, 0}, 1, {0, 0, 5}, q);
  // The width is likewise applied to both sides of the segment, from y = 1 to y = -1.
  ExpectNear(q[0], 0, 1, 0);
  ExpectNear(q[2], 10, -1, 0);

  KRVEC3 a{1, 2, 3}, z;
  Vec3Normalize(z);
  ExpectNear(z, 0, 0, 0);
  ExpectNear(Vec3Lerp(a, {3, 2, 1}, 0.5f), 2, 2, 2);
}

TEST(Math, RectEdgesAreInside) {
  KRRECTF r{0, 0, 10, 5};
  EXPECT_TRUE(PointInRect(r, 0, 0));
  EXPECT_TRUE(PointInRect(r, 10, 5));
  EXPECT_FALSE(PointInRect(r, 10.01f, 5));
}

TEST(Math, FrustumOfViewProjection) {
  KRMATRIX vp = MatrixMultiply(MatrixLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0}),
                               MatrixPerspective(kPi / 2, 1, 1, 100));
  krFrustum f;
  f.FromMatrix(vp);
  EXPECT_TRUE(f.PointInside({0, 0, 0}));
  EXPECT_FALSE(f.PointInside({0, 0, 20})) << "behind the eye";
  // With a 90 degree view the half width equals the distance, so at 10 from the eye x = 50 is far
  // outside.
  EXPECT_FALSE(f.PointInside({50, 0, 0})) << "right of the view";
  EXPECT_FALSE(f.PointInside({0, 0, -200})) << "beyond far";
  // right = column 3 - column 0
  EXPECT_FLOAT_EQ(f.planes[krFrustum::Right][0], vp.At(0, 3) - vp.At(0, 0));
  EXPECT_FLOAT_EQ(f.planes[krFrustum::Near][3], vp.At(3, 3) + vp.At(3, 2));
}
