// krCamera: the orbiting camera of the 3D view. It keeps its look-at parameters and their goals,
// builds the view matrix (kr_math.h conventions), keeps the matrices derived from it and the view
// frustum current, builds its projections with the render device's own formulas, orbits around
// its target, glides towards goals, and maps between screen and world points.
//
// Every camera also carries a track (krCameraTrack); nothing plays it in this program.
//
// Degenerate input never reaches the matrices: a projection call with a zero-sized viewport (or
// any argument that would divide by zero) keeps the previous projection, and a look-at whose
// eye equals its target (or whose up is parallel to the view direction) keeps the previous view.
#pragma once

#include "engine/core/kr_math.h"
#include "engine/core/kr_track.h"

class krCamera : public krCameraTrack {
public:
  krFrustum frustum;                           // planes of viewProj
  float viewportWidth = 0, viewportHeight = 0; // the size given to SetOrtho
  float fov = 45;                              // vertical field of view, degrees
  float aspect = 1;                            // width / height
  float far = 5000;
  float near = 1;
  float tanHalfFov;    // tan(fov × π / 360)
  KRMATRIX projection; // perspective projection
  KRMATRIX ortho;      // orthographic projection for 2D drawing
  KRMATRIX view;       // world to view
  KRMATRIX billboard;  // inverse of view without translation: rows 0 and 1 are the right and up
                       // axes; it turns sprites towards the viewer
  bool viewProjValid = false; // whether viewProj matches view and projection
  KRMATRIX inverseView;       // view to world
  KRMATRIX viewProj;          // view × projection
  KRVEC3 orbit;               // pitch (degrees, x), yaw (degrees, y), distance (z)
  KRVEC3 eye, target, up{0, 1, 0};
  KRVEC3 goalEye, goalTarget, goalUp; // where Follow moves eye, target and up

  krCamera();

  // Perspective projection with the device's formula (right-handed, depth 0 at near, 1 at far).
  // Ignored, keeping the previous projection, unless 0 < fov < 180, aspect > 0, near != far and
  // all four are finite (a zero-sized window gives an aspect of 0, infinity or NaN). Marks
  // viewProj stale, so that the next WorldToScreen uses the new projection.
  void SetPerspective(float fovDegrees, float aspectRatio, float zNear, float zFar);
  // Stores the viewport size (negative sizes count as 0) and, for a positive size, builds the
  // pixel-space orthographic projection (origin top-left, y down) into `ortho`.
  void SetOrtho(float width, float height, float zNear, float zFar);

  // Places the eye on the sphere around target given by `orbit` (pitch wrapped in place), sets
  // up.y to the pole sign, then UpdateView.
  void Orbit();
  // Moves eye, target and up towards their goals by the fraction t (at most 1); a value within t
  // of its goal stays where it is. UpdateView when any of them moved.
  void Follow(float t);

  // The world point at distance `depth` in front of the camera under the screen point (x, y).
  // Without a viewport size the point lies on the viewing axis.
  KRVEC3 ScreenToWorld(float x, float y, float depth) const;
  // The screen point of a world point: x, y in viewport pixels, z 0 at the near plane and 1 at the
  // far plane. Rebuilds viewProj first when it is stale. A point on the eye plane, which has no
  // screen position, gives kOffScreen.
  KRVEC3 WorldToScreen(const KRVEC3& p);
  static constexpr KRVEC3 kOffScreen{-32768.0f, -32768.0f, -1.0f};

  // view = look-at (eye, target, up), then the derived matrices and the frustum.
  void UpdateView();
  // viewProj when stale, then the six frustum planes.
  void UpdateFrustum();

  // The camera's right and up axes in world space (rows 0 and 1 of billboard).
  KRVEC3 RightAxis() const { return {billboard[0], billboard[1], billboard[2]}; }
  KRVEC3 UpAxis() const { return {billboard[4], billboard[5], billboard[6]}; }
};
