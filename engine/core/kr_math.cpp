/*
 * Vector, matrix and geometry helpers that work on plain values and keep no state between calls,
 * apart from the planes stored in krFrustum. The small vector functions carry the rest: lengths
 * come from the dot product, and normals, view axes and quads come from cross products that are
 * then normalised. A zero vector survives normalising, so degenerate geometry yields zero axes or
 * flat quads instead of NaN. Fill a krFrustum with FromMatrix before asking it about points.
 */
#include "engine/core/kr_math.h"

#include <cmath>

float Vec3Dot(const KRVEC3& a, const KRVEC3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

KRVEC3 Vec3Cross(const KRVEC3& a, const KRVEC3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3Length(const KRVEC3& v) {
  return std::sqrt(Vec3Dot(v, v));
}

KRVEC3 Vec3Lerp(const KRVEC3& a, const KRVEC3& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

void Vec3Normalize(KRVEC3& v) {
  float len = Vec3Length(v);
  if (len > 0) v *= 1.0f / len;
}

KRVEC3 Vec3Sub(const KRVEC3& a, const KRVEC3& b) {
  return a - b;
}

// The point is treated as (x, y, z, 1), which is why elements 12..15 are added unscaled. A point
// whose w comes out as 0 gives non-finite coordinates.
KRVEC3 TransformCoord(const KRVEC3& p, const KRMATRIX& m) {
  float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
  float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
  float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
  float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  return {x / w, y / w, z / w};
}

// The product is built in a local matrix, so the result may be assigned back to either argument,
// as MatrixRotateZ does.
KRMATRIX MatrixMultiply(const KRMATRIX& a, const KRMATRIX& b) {
  KRMATRIX r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.At(row, k) * b.At(k, col);
      r.At(row, col) = sum;
    }
  return r;
}

// inv receives the transposed cofactors, so each group of four below fills one column of the
// result. For a diagonal of 2, 2, 2, 1, inv[0] is 2 * 2 * 1 = 4, det is 2 * 4 = 8 and the first
// element becomes 0.5.
KRMATRIX MatrixInverse(const KRMATRIX& mat) {
  const float* m = mat.m;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first row of m, reusing the four cofactors already stored in the first
  // column of inv.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  KRMATRIX r;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

KRMATRIX MatrixTranspose(const KRMATRIX& m) {
  KRMATRIX r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r.At(row, col) = m.At(col, row);
  return r;
}

// Scales all 16 elements, the w column included, so TransformCoord gives the same point apart from
// rounding. s must not be 0.
void MatrixDivide(KRMATRIX& m, float s) {
  float inv = 1.0f / s;
  for (float& v : m.m) v *= inv;
}

void MatrixRotateZ(KRMATRIX& m, float radians) {
  if (radians == 0) return;
  KRMATRIX rz;
  float c = std::cos(radians), s = std::sin(radians);
  // The other elements keep their identity values. A quarter turn has c = 0 and s = 1 and takes
  // (1, 0, 0) to (0, 1, 0).
  rz[0] = c, rz[1] = s, rz[4] = -s, rz[5] = c;
  m = MatrixMultiply(m, rz);
}

// The axes go into the columns, so multiplying a point by the matrix takes its dot product with
// each axis. z points from the target back to the eye, which puts the target on the negative Z
// side. If up is parallel to z, or eye equals target, x and y become zero and the view collapses.
KRMATRIX MatrixLookAt(const KRVEC3& eye, const KRVEC3& target, const KRVEC3& up) {
  KRVEC3 z = eye - target;
  Vec3Normalize(z);
  KRVEC3 x = Vec3Cross(up, z);
  Vec3Normalize(x);
  KRVEC3 y = Vec3Cross(z, x);
  Vec3Normalize(y);
  KRMATRIX r;
  r[0] = x.x, r[4] = x.y, r[8] = x.z;
  r[1] = y.x, r[5] = y.y, r[9] = y.z;
  r[2] = z.x, r[6] = z.y, r[10] = z.z;
  r[3] = r[7] = r[11] = 0;
  // Moves the eye to the origin: p·x - eye·x equals (p - eye)·x, and likewise for y and z.
  r[12] = -Vec3Dot(x, eye);
  r[13] = -Vec3Dot(y, eye);
  r[14] = -Vec3Dot(z, eye);
  r[15] = 1;
  return r;
}

// fovRadians is the vertical angle, and aspect is width over height. zNear and zFar are positive
// distances and must differ.
KRMATRIX MatrixPerspective(float fovRadians, float aspect, float zNear, float zFar) {
  KRMATRIX r = KRMATRIX::Zero();
  float f = 1.0f / std::tan(fovRadians / 2);
  r[0] = f / aspect;
  r[5] = f;
  r[10] = zFar / (zNear - zFar);
  // Makes w equal to -z, the distance in front of the eye. With near 1 and far 101, r[10] and
  // r[14] are both -1.01: z = -1 gives 0 / 1 = 0, and z = -101 gives 101 / 101 = 1.
  r[11] = -1;
  r[14] = zNear * zFar / (zNear - zFar);
  return r;
}

KRMATRIX MatrixOrtho(float left, float right, float bottom, float top, float zNear, float zFar) {
  KRMATRIX r = KRMATRIX::Zero();
  // Left and right map to -1 and 1, bottom and top likewise. For 0..800 the scale is 0.0025 and
  // the offset r[12] is -1, so x = 800 gives 1. Opposite bounds must differ.
  r[0] = 2 / (right - left);
  r[5] = 2 / (top - bottom);
  r[10] = 1 / (zFar - zNear);
  r[12] = -(right + left) / (right - left);
  r[13] = -(top + bottom) / (top - bottom);
  r[14] = (zFar + zNear) / (zFar - zNear);
  r[15] = 1;
  return r;
}

KRVEC3 TriangleNormal(const KRVEC3& a, const KRVEC3& b, const KRVEC3& c) {
  // Using c - b gives the same product as c - a, because b - a crossed with itself is zero.
  // Swapping two corners flips the normal.
  KRVEC3 n = Vec3Cross(b - a, c - b);
  Vec3Normalize(n);
  return n;
}

// Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for T and B, and adds them to the sums
// so that several triangles can share a vertex. The caller clears the sums first and normalises
// them afterwards if unit vectors are needed. With texture corners (0,0), (1,0), (0,1), det is 1,
// T is e1 and B is e2.
void TangentAccumulate(const KRVEC3 p[3], const float u[3], const float v[3], KRVEC3& tangentSum,
                       KRVEC3& binormalSum) {
  KRVEC3 e1 = p[1] - p[0], e2 = p[2] - p[0];
  float du1 = u[1] - u[0], dv1 = v[1] - v[0];
  float du2 = u[2] - u[0], dv2 = v[2] - v[0];
  float det = du1 * dv2 - dv1 * du2;
  // A triangle with almost no texture area has no usable direction and would divide by nearly 0,
  // so it adds nothing.
  if (std::fabs(det) <= 1e-7f) return;
  tangentSum += (e1 * dv2 - e2 * dv1) * (1.0f / det);
  binormalSum += (e2 * du1 - e1 * du2) * (1.0f / det);
}

float SphericalOffset(KRVEC3& orbit, KRVEC3& offset) {
  // Bounded wrap: a huge pitch is reduced with fmod first so the loops stay short.
  if (!std::isfinite(orbit.x)) orbit.x = 0;
  // At 1e10 neighbouring floats are 1024 apart, so subtracting 360 would change nothing and the
  // loop below would not end.
  if (std::fabs(orbit.x) > 1e6f) orbit.x = std::fmod(orbit.x, 360.0f);
  while (orbit.x > 180) orbit.x -= 360;
  while (orbit.x <= -180) orbit.x += 360;
  constexpr float kDegrees = 3.14159265358979f / 180.0f;
  float pitch = orbit.x * kDegrees, yaw = orbit.y * kDegrees, distance = orbit.z;
  int whole = (int)orbit.x;
  // Near a pole a tiny horizontal part is kept, so the offset is not parallel to the Y axis and
  // MatrixLookAt can still build its x axis from up. The cast truncates, so 90.7 counts as 90.
  float cp = (whole == 90 || whole == -90) ? 0.001f : std::cos(pitch);
  offset.y = std::sin(pitch) * distance;
  offset.x = cp * std::cos(yaw) * distance;
  offset.z = cp * std::sin(yaw) * distance;
  return (whole <= 90 && whole >= -90) ? 1.0f : -1.0f;
}

// With unit axes, size is half the edge length. The corners run around the outline, not in strip
// order.
void BillboardQuad(const KRVEC3& centre, float size, const KRVEC3& axisA, const KRVEC3& axisB,
                   KRVEC3 out[4]) {
  KRVEC3 a = axisA * size, b = axisB * size;
  out[0] = centre - a - b;
  out[1] = centre + a - b;
  out[2] = centre + a + b;
  out[3] = centre - a + b;
}

// The quad widens at right angles to both the segment and the direction to viewPoint, so it faces
// the viewer. width goes to each side, making the full breadth twice that. A viewPoint in line
// with the segment gives a quad without area.
void SegmentQuad(const KRVEC3& p0, const KRVEC3& p1, float width, const KRVEC3& viewPoint,
                 KRVEC3 out[4]) {
  KRVEC3 n = Vec3Cross(p1 - p0, viewPoint - p0);
  Vec3Normalize(n);
  KRVEC3 w = n * width;
  out[0] = p0 - w;
  out[1] = p0 + w;
  out[2] = p1 + w;
  out[3] = p1 - w;
}

bool PointInRect(const KRRECTF& r, float x, float y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// For a clip position p * m, the test x <= w is the same as p·(c3 - c0) >= 0, so sums and
// differences of columns give plane coefficients directly. The planes lie in the space m
// transforms from: pass view * projection to test world positions.
void krFrustum::FromMatrix(const KRMATRIX& m) {
  for (int i = 0; i < 4; ++i) {
    float c0 = m.At(i, 0), c1 = m.At(i, 1), c2 = m.At(i, 2), c3 = m.At(i, 3);
    planes[Right][i] = c3 - c0;
    planes[Left][i] = c3 + c0;
    planes[Top][i] = c3 - c1;
    planes[Bottom][i] = c3 + c1;
    planes[Far][i] = c3 - c2;
    planes[Near][i] = c3 + c2;
  }
}

bool krFrustum::PointInside(const KRVEC3& p) const {
  for (const auto& pl : planes)
    if (pl[0] * p.x + pl[1] * p.y + pl[2] * p.z + pl[3] < 0) return false;
  return true;
}
