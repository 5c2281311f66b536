// Vectors, matrices and the small math library shared by the devices, the camera and picking.
// Row-vector convention: a point p becomes p * M, translation sits in elements 12..14, and in
// A * B the transform A applies first. Right-handed; view space looks along -Z with +Y up.
#pragma once

#include <cstdint>

struct KRVEC3 {
  float x = 0, y = 0, z = 0;
  KRVEC3() = default;
  constexpr KRVEC3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  KRVEC3 operator+(const KRVEC3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  KRVEC3 operator-(const KRVEC3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  KRVEC3 operator*(float s) const { return {x * s, y * s, z * s}; }
  KRVEC3& operator+=(const KRVEC3& o) {
    x += o.x, y += o.y, z += o.z;
    return *this;
  }
  KRVEC3& operator-=(const KRVEC3& o) {
    x -= o.x, y -= o.y, z -= o.z;
    return *this;
  }
  KRVEC3& operator*=(float s) {
    x *= s, y *= s, z *= s;
    return *this;
  }
  bool operator==(const KRVEC3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct KRMATRIX {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // row by row; identity
  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
  float& At(int row, int col) { return m[row * 4 + col]; }
  float At(int row, int col) const { return m[row * 4 + col]; }
  static KRMATRIX Identity() { return KRMATRIX(); }
  static KRMATRIX Zero() {
    KRMATRIX z;
    for (float& v : z.m) v = 0;
    return z;
  }
};

// Floating-point rectangle; a point is inside when left <= x <= right and top <= y <= bottom.
struct KRRECTF {
  float left = 0, top = 0, right = 0, bottom = 0;
};

float Vec3Dot(const KRVEC3& a, const KRVEC3& b);
KRVEC3 Vec3Cross(const KRVEC3& a, const KRVEC3& b);
float Vec3Length(const KRVEC3& v);
KRVEC3 Vec3Lerp(const KRVEC3& a, const KRVEC3& b, float t);
// Divides by the length when it is greater than 0; a zero vector stays zero.
void Vec3Normalize(KRVEC3& v);
KRVEC3 Vec3Sub(const KRVEC3& a, const KRVEC3& b);

// (p * M) divided by its w.
KRVEC3 TransformCoord(const KRVEC3& p, const KRMATRIX& m);
KRMATRIX MatrixMultiply(const KRMATRIX& a, const KRMATRIX& b);
// Inverse by cofactors over the determinant; a singular matrix gives non-finite elements.
KRMATRIX MatrixInverse(const KRMATRIX& m);
KRMATRIX MatrixTranspose(const KRMATRIX& m);
void MatrixDivide(KRMATRIX& m, float s);
// m becomes m * Rz; an angle of exactly 0 leaves m untouched.
void MatrixRotateZ(KRMATRIX& m, float radians);
KRMATRIX MatrixLookAt(const KRVEC3& eye, const KRVEC3& target, const KRVEC3& up);
// Depth maps to 0 at the near plane and 1 at the far plane.
KRMATRIX MatrixPerspective(float fovRadians, float aspect, float zNear, float zFar);
KRMATRIX MatrixOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

KRVEC3 TriangleNormal(const KRVEC3& a, const KRVEC3& b, const KRVEC3& c);
void TangentAccumulate(const KRVEC3 p[3], const float u[3], const float v[3], KRVEC3& tangentSum,
                       KRVEC3& binormalSum);
// orbit = (pitch degrees, yaw degrees, distance); wraps the pitch in place. Returns the y of the
// up vector: 1 while the eye is not past a pole, else -1.
float SphericalOffset(KRVEC3& orbit, KRVEC3& offset);
void BillboardQuad(const KRVEC3& centre, float size, const KRVEC3& axisA, const KRVEC3& axisB,
                   KRVEC3 out[4]);
void SegmentQuad(const KRVEC3& p0, const KRVEC3& p1, float width, const KRVEC3& viewPoint,
                 KRVEC3 out[4]);
bool PointInRect(const KRRECTF& r, float x, float y);

// View frustum: six unnormalised planes (a, b, c, d) in the order right, left, top, bottom, far,
// near. A point is inside a plane when a*x + b*y + c*z + d >= 0.
class krFrustum {
public:
  enum { Right, Left, Top, Bottom, Far, Near };
  float planes[6][4] = {};

  virtual ~krFrustum() = default;
  void FromMatrix(const KRMATRIX& m);
  bool PointInside(const KRVEC3& p) const;
};
