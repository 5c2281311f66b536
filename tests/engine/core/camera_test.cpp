#include "engine/core/kr_camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const KRVEC3& v, const KRVEC3& w, float eps = 1e-4f) {
  EXPECT_NEAR(v.x, w.x, eps);
  EXPECT_NEAR(v.y, w.y, eps);
  EXPECT_NEAR(v.z, w.z, eps);
}

bool AllFinite(const krCamera& c) {
  const KRMATRIX* ms[] = {&c.projection, &c.ortho,       &c.view,
                          &c.billboard,  &c.inverseView, &c.viewProj};
  for (const KRMATRIX* m : ms)
    for (float v : m->m)
      if (!std::isfinite(v)) return false;
  return true;
}

// The host view's set-up for an 800 × 600 view, and the graph's initial orbit.
krCamera ViewCamera(float w = 800, float h = 600) {
  krCamera c;
  c.SetOrtho(w, h, 0, 1);
  c.SetPerspective(45, w / h, 1, 2000);
  c.target = {1, 2, 3};
  c.orbit = {45, 315, 20};
  c.Orbit();
  return c;
}

KRVEC3 ViewDirection(const krCamera& c) {
  KRVEC3 d = c.target - c.eye;
  Vec3Normalize(d);
  return d;
}

} // namespace

TEST(Camera, Construction) {
  krCamera c;
  EXPECT_EQ(c.fov, 45);
  EXPECT_EQ(c.near, 1);
  EXPECT_EQ(c.far, 5000);
  EXPECT_EQ(c.up, KRVEC3(0, 1, 0));
  EXPECT_FALSE(c.viewProjValid);
  EXPECT_EQ(c.times.count, 0); // the track part stays empty
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.view[i], KRMATRIX()[i]);
}

TEST(Camera, PerspectiveUsesTheDeviceFormula) {
  krCamera c;
  c.SetPerspective(60, 2, 1, 100);
  float e = 1 / std::tan(60 * 0.017453292f / 2);
  const float expected[16] = {
      e / 2, 0, 0, 0, 0, e, 0, 0, 0, 0, 100 / (1 - 100.0f), -1, 0, 0, 1 * (100 / (1 - 100.0f)), 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(c.projection[i], expected[i], 1e-5f) << i;
  EXPECT_NEAR(c.tanHalfFov, std::tan(60 * 3.14159265f / 360), 1e-6f);
  EXPECT_EQ(c.aspect, 2);

  c.SetOrtho(800, 600, 0, 1);
  EXPECT_EQ(c.viewportWidth, 800);
  EXPECT_EQ(c.viewportHeight, 600);
  // Pixel space: top-left to (-1, 1), bottom-right to (1, -1).
  ExpectNear(TransformCoord({0, 0, 0}, c.ortho), {-1, 1, 1});
  ExpectNear(TransformCoord({800, 600, 0}, c.ortho), {1, -1, 1});
}

TEST(Camera, ZeroSizedViewportKeepsTheMatricesFinite) {
  krCamera c = ViewCamera();
  KRMATRIX projection = c.projection, ortho = c.ortho;
  // What a minimised window gives: width / height of 0 / 0, 5 / 0 and 0 / 5.
  float zero = 0;
  c.SetPerspective(45, zero / zero, 1, 2000);
  c.SetPerspective(45, 5 / zero, 1, 2000);
  c.SetPerspective(45, 0, 1, 2000);
  c.SetPerspective(0, 1, 1, 2000);
  c.SetPerspective(180, 1, 1, 2000);
  c.SetPerspective(45, 1, 7, 7);
  c.SetOrtho(0, 0, 0, 1);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(c.projection[i], projection[i]) << i;
    EXPECT_EQ(c.ortho[i], ortho[i]) << i;
  }
  EXPECT_EQ(c.aspect, 800.0f / 600.0f);
  EXPECT_EQ(c.viewportWidth, 0);
  EXPECT_EQ(c.viewportHeight, 0);

  // Without a viewport: screen points map onto the viewing axis, world points to the corner.
  KRVEC3 p = c.ScreenToWorld(100, 100, 10);
  ExpectNear(p, c.eye + ViewDirection(c) * 10);
  KRVEC3 s = c.WorldToScreen(c.target);
  EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
  c.Orbit();
  EXPECT_TRUE(AllFinite(c));
}

TEST(Camera, ScreenToWorldAndBack) {
  krCamera c = ViewCamera();
  // The viewport centre lies `depth` units along the viewing direction.
  ExpectNear(c.ScreenToWorld(400, 300, 12.5f), c.eye + ViewDirection(c) * 12.5f);

  // An off-centre point goes to the world and comes back to the same pixel, at that distance.
  KRVEC3 w = c.ScreenToWorld(620, 75, 30);
  EXPECT_NEAR(Vec3Dot(w - c.eye, ViewDirection(c)), 30, 1e-3f);
  KRVEC3 s = c.WorldToScreen(w);
  EXPECT_NEAR(s.x, 620, 1e-2f);
  EXPECT_NEAR(s.y, 75, 1e-2f);
  EXPECT_GT(s.z, 0);
  EXPECT_LT(s.z, 1);

  // Depth: 0 at the near plane, 1 at the far plane.
  EXPECT_NEAR(c.WorldToScreen(c.eye + ViewDirection(c) * 1).z, 0, 1e-5f);
  EXPECT_NEAR(c.WorldToScreen(c.eye + ViewDirection(c) * 2000).z, 1, 1e-4f);

  // A point on the eye plane has no screen position.
  KRVEC3 side = c.eye + c.RightAxis() * 5;
  KRVEC3 off = c.WorldToScreen(side);
  EXPECT_EQ(off, krCamera::kOffScreen);
}

TEST(Camera, OrbitAxesAndBillboard) {
  krCamera c = ViewCamera();
  // The eye lies on the orbit sphere.
  EXPECT_NEAR(Vec3Length(c.eye - c.target), 20, 1e-3f);
  // The billboard turns (1, 0, 0) into the camera's right axis and has no translation.
  KRVEC3 right = TransformCoord({1, 0, 0}, c.billboard);
  ExpectNear(right, c.RightAxis());
  EXPECT_EQ(c.billboard[12], 0);
  EXPECT_EQ(c.billboard[13], 0);
  EXPECT_EQ(c.billboard[14], 0);
  EXPECT_NEAR(Vec3Length(right), 1, 1e-5f);
  EXPECT_NEAR(Vec3Dot(right, ViewDirection(c)), 0, 1e-5f);
  EXPECT_NEAR(Vec3Dot(c.UpAxis(), ViewDirection(c)), 0, 1e-5f);
  // Right is right and up is up on the screen.
  KRVEC3 centre = c.eye + ViewDirection(c) * 20;
  EXPECT_GT(c.WorldToScreen(centre + right).x, 400);
  EXPECT_LT(c.WorldToScreen(centre + c.UpAxis()).y, 300);
  // The frustum holds the target and not a point behind the eye.
  EXPECT_TRUE(c.frustum.PointInside(c.target));
  EXPECT_FALSE(c.frustum.PointInside(c.eye - ViewDirection(c)));
  EXPECT_TRUE(c.viewProjValid);

  // A pitch beyond the pole flips up; a huge pitch still gives finite matrices.
  c.orbit = {100, 0, 10};
  c.Orbit();
  EXPECT_EQ(c.up.y, -1);
  c.orbit = {1e30f, 1e30f, 10};
  c.Orbit();
  EXPECT_TRUE(AllFinite(c));
}

TEST(Camera, Follow) {
  krCamera c = ViewCamera();
  c.goalEye = c.eye + KRVEC3(0.05f, 0, 0); // within 0.1 of its goal: stays
  c.goalTarget = c.target + KRVEC3(0, 10, 0);
  c.goalUp = c.up;
  KRVEC3 eye = c.eye, target = c.target;
  c.Follow(0.1f);
  EXPECT_EQ(c.eye, eye);
  ExpectNear(c.target, target + KRVEC3(0, 1, 0));
  // The view follows the moved target.
  ExpectNear(TransformCoord(c.target, c.view), {0, 0, -Vec3Length(c.target - c.eye)}, 1e-3f);

  // Nothing moves: the view is not rebuilt.
  c.goalTarget = c.target;
  c.viewProjValid = false;
  c.Follow(0.1f);
  EXPECT_FALSE(c.viewProjValid);

  // A fraction above 1 arrives instead of overshooting; 0, negative and NaN do nothing.
  c.goalTarget = c.target + KRVEC3(4, 0, 0);
  KRVEC3 goal = c.goalTarget;
  c.Follow(3);
  ExpectNear(c.target, goal);
  c.goalTarget = c.target + KRVEC3(4, 0, 0);
  target = c.target;
  c.Follow(0);
  c.Follow(-0.5f);
  c.Follow(NAN);
  EXPECT_EQ(c.target, target);
}

TEST(Camera, DegenerateLookAtKeepsThePreviousView) {
  krCamera c = ViewCamera();
  KRMATRIX view = c.view;
  c.eye = c.target; // eye on the target
  c.UpdateView();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.view[i], view[i]) << i;
  c.eye = c.target + KRVEC3(0, 5, 0); // up along the view direction
  c.up = {0, 1, 0};
  c.UpdateView();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.view[i], view[i]) << i;
  EXPECT_TRUE(AllFinite(c));

  // A fresh camera whose values all sit at zero follows without producing NaN.
  krCamera fresh;
  fresh.Follow(0.5f);
  fresh.Follow(0.5f);
  EXPECT_TRUE(AllFinite(fresh));
}

TEST(Camera, NewPerspectiveReachesWorldToScreen) {
  // After a resize the camera may not move; the projection of points must still change.
  krCamera c = ViewCamera();
  KRVEC3 point = c.ScreenToWorld(700, 300, 20);
  EXPECT_NEAR(c.WorldToScreen(point).x, 700, 1e-2f);
  c.SetOrtho(1600, 600, 0, 1);
  c.SetPerspective(45, 1600.0f / 600.0f, 1, 2000);
  EXPECT_FALSE(c.viewProjValid);
  // The same world point now shows at the same view angle in the wider window: 300 px right of
  // the centre scaled by the new width over the new aspect, i.e. unchanged in pixels.
  KRVEC3 s = c.WorldToScreen(point);
  EXPECT_TRUE(c.viewProjValid);
  EXPECT_NEAR(s.x, 800 + 300, 1e-1f);
  EXPECT_NEAR(s.y, 300, 1e-1f);
}
