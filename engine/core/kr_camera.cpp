/*
 * Turns camera parameters into matrices and maps points through them. Orbit and Follow change eye,
 * target and up, then call UpdateView, which stores a new view only after it and its inverse pass
 * their checks. viewProjValid links the two halves: SetPerspective and UpdateView clear it, and
 * UpdateFrustum then multiplies view and projection again.
 */
#include "engine/core/kr_camera.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// Degrees to radians as the device's projection formula has it.
constexpr float kDegreesToRadians = 0.017453292f;

bool Finite(const KRMATRIX& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// Moves value towards goal by the fraction t when it is farther than t from it.
bool Approach(KRVEC3& value, const KRVEC3& goal, float t, float fraction) {
  KRVEC3 d = goal - value;
  // Written as a negated comparison so that a NaN distance counts as no move.
  if (!(Vec3Dot(d, d) > t * t)) return false;
  value += d * fraction;
  return true;
}

} // namespace

// Dividing by 360 halves the angle and converts it to radians at once; 45 matches the default fov.
krCamera::krCamera() : tanHalfFov(std::tan(45.0f * kPi / 360.0f)) {}

void krCamera::SetPerspective(float fovDegrees, float aspectRatio, float zNear, float zFar) {
  bool valid = std::isfinite(fovDegrees) && std::isfinite(aspectRatio) && std::isfinite(zNear) &&
               std::isfinite(zFar) && fovDegrees > 0 && fovDegrees < 180 && aspectRatio > 0 &&
               zNear != zFar;
  if (!valid) return;
  KRMATRIX p = MatrixPerspective(fovDegrees * kDegreesToRadians, aspectRatio, zNear, zFar);
  // Tested before any field is written, so fov, aspect and projection always change together.
  if (!Finite(p)) return;
  fov = fovDegrees;
  aspect = aspectRatio;
  near = zNear;
  far = zFar;
  tanHalfFov = std::tan(fovDegrees * kPi / 360.0f);
  projection = p;
  viewProjValid = false;
}

void krCamera::SetOrtho(float width, float height, float zNear, float zFar) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  // The size is stored even when no projection can be built from it; the screen mappings test it
  // for 0.
  viewportWidth = width > 0 ? width : 0;
  viewportHeight = height > 0 ? height : 0;
  if (!(width > 0) || !(height > 0) || !std::isfinite(zNear) || !std::isfinite(zFar) ||
      zNear == zFar)
    return;
  // Left 0 and top 0: pixel coordinates with y growing downward.
  KRMATRIX o = MatrixOrtho(0, width, height, 0, zNear, zFar);
  if (Finite(o)) ortho = o;
}

void krCamera::Orbit() {
  KRVEC3 offset;
  up.y = SphericalOffset(orbit, offset);
  eye = target + offset;
  UpdateView();
}

void krCamera::Follow(float t) {
  if (!(t > 0)) return;
  float fraction = t < 1 ? t : 1; // more than the whole way would overshoot and diverge
  bool moved = Approach(eye, goalEye, t, fraction);
  moved |= Approach(target, goalTarget, t, fraction);
  moved |= Approach(up, goalUp, t, fraction);
  if (moved) UpdateView();
}

KRVEC3 krCamera::ScreenToWorld(float x, float y, float depth) const {
  // Maps pixels to -1..1: with a width of 800, x = 600 gives 0.5. The y line is flipped because
  // pixels grow downward.
  float nx = viewportWidth > 0 ? 2 * x / viewportWidth - 1 : 0;
  float ny = viewportHeight > 0 ? 1 - 2 * y / viewportHeight : 0;
  KRVEC3 p(nx * aspect * tanHalfFov * depth, ny * tanHalfFov * depth, -depth);
  return TransformCoord(p, inverseView);
}

KRVEC3 krCamera::WorldToScreen(const KRVEC3& p) {
  if (!viewProjValid) UpdateFrustum();
  const KRMATRIX& m = viewProj;
  float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
  float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
  float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
  float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  if (!(std::fabs(w) > 0) || !std::isfinite(w)) return kOffScreen;
  // The divide by w gives -1..1 for x and y inside the view; the next line scales that to pixels.
  x /= w, y /= w, z /= w;
  KRVEC3 s((x + 1) * viewportWidth * 0.5f, (1 - y) * viewportHeight * 0.5f, z);
  if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) return kOffScreen;
  return s;
}

void krCamera::UpdateView() {
  KRMATRIX v = MatrixLookAt(eye, target, up);
  // A zero x or z axis means eye == target or up parallel to the view direction: no view.
  KRVEC3 xAxis(v[0], v[4], v[8]), zAxis(v[2], v[6], v[10]);
  if (!(Vec3Dot(xAxis, xAxis) > 0.25f) || !(Vec3Dot(zAxis, zAxis) > 0.25f) || !Finite(v)) return;
  KRMATRIX inverse = MatrixInverse(v);
  if (!Finite(inverse)) return;

  view = v;
  inverseView = inverse;
  billboard = inverse;
  // Clearing the translation leaves rotation only, so sprites turn without being moved to the eye.
  billboard[12] = billboard[13] = billboard[14] = 0;
  viewProjValid = false;
  UpdateFrustum();
}

void krCamera::UpdateFrustum() {
  if (!viewProjValid) {
    viewProj = MatrixMultiply(view, projection);
    viewProjValid = true;
  }
  frustum.FromMatrix(viewProj);
}
