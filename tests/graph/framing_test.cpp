// Framing the whole graph: the framing itself, the camera's glide to it after a load and on the
// F and Home keys, and the start camera for an empty graph.
#include "engine/core/kr_msg.h"
#include "graph/orbin_framing.h"
#include "graph/orbin_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One frame at 60 per second, so the frame counts below read as time: 60 frames are one second,
// 240 are four.
constexpr float kDt = 1.0f / 60;
constexpr float kPi = 3.14159265f;

// tan(22.5 degrees): half the vertical field of view of the 3D view.
const float kTanHalfFov = std::tan(22.5f * kPi / 180);

// The 3D view's camera on an 800 x 600 view, with nodes at the given positions.
struct Scene {
  OrbinMgr mgr;

  // krInputState is global, so it is cleared before the manager sees it; a key left over from
  // another test could otherwise reach the first Update.
  explicit Scene(const std::vector<KRVEC3>& positions = {}) {
    krInputState.Clear();
    krInputState.mouseX = krInputState.mouseY = -10000; // nothing hovered
    mgr.SetUpView(800, 600);
    mgr.Attach(nullptr);
    for (size_t i = 0; i < positions.size(); ++i) {
      OrbinNode* n = mgr.FindOrAddNode(("n" + std::to_string(i)).c_str());
      // The drawn position follows the simulated one, so both are set alike; otherwise the node
      // would drift between frames and the framing with it.
      n->pos = n->simPos = positions[i];
      n->alpha = 1;
    }
  }
  ~Scene() { krInputState.Clear(); }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) mgr.Update(kDt);
  }
  // Measured between the points the camera has now. orbit.z can differ: framing sets it at once,
  // while the eye takes many frames to get there.
  float EyeDistance() const { return Vec3Length(mgr.camera.eye - mgr.camera.target); }
  // Press and release both arrive before the next frame, so Update has to act on the recorded
  // press and not on a key still held down.
  void Key(uint8_t key) {
    krMessageRouter.Dispatch(nullptr, win::kKeyDown, key, 0);
    krMessageRouter.Dispatch(nullptr, win::kKeyUp, key, 0);
  }
};

// `count` points on a circle of `radius` around `centre` in the x-z plane.
std::vector<KRVEC3> Ring(int count, float radius, KRVEC3 centre = {}) {
  std::vector<KRVEC3> out;
  for (int i = 0; i < count; ++i) {
    // With an even count, point i and point i + count / 2 lie opposite each other and cancel out,
    // which keeps the middle of the ring at `centre`.
    float a = 2 * kPi * (float)i / (float)count;
    out.push_back(centre + KRVEC3{radius * std::cos(a), 0, radius * std::sin(a)});
  }
  return out;
}

// The tolerance holds for each axis by itself; 0 demands equal values.
void ExpectNear(const KRVEC3& a, const KRVEC3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(Framing, CentreAndDistanceTable) {
  // A ring of 100 at radius 100 with ten outliers at 1000 placed in opposite pairs: the centre
  // stays, and the 85th percentile ignores the outliers.
  std::vector<KRVEC3> outliers = Ring(100, 100, {10, 0, 0});
  // 100 of the 110 nodes, about 91%, now lie at radius 100, so the 85th percentile still falls on
  // the inner ring.
  for (const KRVEC3& p : Ring(10, 1000, {10, 0, 0})) outliers.push_back(p);
  struct Case {
    const char* name;
    std::vector<KRVEC3> positions;
    float aspect;
    KRVEC3 target;
    float distance;
  } cases[] = {
      {"no nodes: the start camera", {}, 4.0f / 3, {0, 0, 0}, kStartCameraDistance},
      {"one node: never nearer than the start", {{5, 6, 7}}, 4.0f / 3, {5, 6, 7}, 20},
      {"a ring fills the height",
       Ring(100, 100, {10, 0, 0}),
       4.0f / 3,
       {10, 0, 0},
       100 / kTanHalfFov},
      {"far outliers do not count", outliers, 4.0f / 3, {10, 0, 0}, 100 / kTanHalfFov},
      {"a tall view fits the width", Ring(100, 100), 0.5f, {0, 0, 0}, 100 / (kTanHalfFov * 0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(c.positions);
    // Replaces the aspect that SetUpView gave, and must come before FrameNodes, which reads the
    // camera. For radius 100 the height asks for about 241; at aspect 0.5 the width asks for twice
    // that, about 483.
    scene.mgr.camera.SetPerspective(45, c.aspect, 1, 2000);
    OrbinFraming f = FrameNodes(scene.mgr.nodes.data, scene.mgr.nodes.count, scene.mgr.camera);
    ExpectNear(f.target, c.target, 0.01f);
    EXPECT_NEAR(f.distance, c.distance, c.distance * 1e-4f);
  }
}

TEST(Framing, AfterALoadTheCameraGlidesToTheWholeGraph) {
  Scene scene;
  std::string text;
  int i = 0;
  for (const KRVEC3& p : Ring(40, 60, {100, 20, -50}))
    text += "Node p" + std::to_string(i++) + "\r\n{\r\n\tPos " + std::to_string(p.x) + " " +
            std::to_string(p.y) + " " + std::to_string(p.z) + "\r\n}\r\n";
  scene.mgr.LoadGraphBytes(text.data(), (int32_t)text.size(), "ring");
  ASSERT_EQ(scene.mgr.nodes.count, 40);
  const OrbinFraming want = FrameNodes(scene.mgr.nodes.data, 40, scene.mgr.camera);
  ASSERT_NEAR(want.distance, 60 / kTanHalfFov, 0.1f);
  // z is left out because orbit.z is the distance, which framing is meant to change.
  const KRVEC3 pitchYaw{scene.mgr.camera.orbit.x, scene.mgr.camera.orbit.y, 0};

  scene.mgr.FrameGraph();
  scene.Frames(1);
  // One frame later the camera is on its way, not there: it glides.
  const float startGap = Vec3Length(want.target);
  const float gap = Vec3Length(scene.mgr.camera.target - want.target);
  // The camera starts with its target at the origin, about 113.6 from the ring's centre (100, 20,
  // -50). After one frame it must have moved, yet covered less than half of that.
  EXPECT_GT(gap, startGap * 0.5f);
  EXPECT_LT(gap, startGap);
  scene.Frames(240);
  ExpectNear(scene.mgr.camera.target, want.target, 0.1f);
  EXPECT_NEAR(scene.EyeDistance(), want.distance, want.distance * 0.01f);
  // The viewing direction stays the user's.
  EXPECT_FLOAT_EQ(scene.mgr.camera.orbit.x, pitchYaw.x);
  EXPECT_FLOAT_EQ(scene.mgr.camera.orbit.y, pitchYaw.y);
}

TEST(Framing, KeysThroughTheMessageRouter) {
  struct Case {
    const char* name;
    uint8_t key;
    uint8_t heldKey; // 0: none
    bool frames;
  } cases[] = {
      {"F", 'F', 0, true},
      {"Home", win::kVkHome, 0, true},
      {"Ctrl+F belongs to the find box", 'F', win::kVkControl, false},
      {"Alt+F belongs to the menu", 'F', win::kVkMenu, false},
      {"another key", 'G', 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(Ring(30, 200, {300, 0, 0}));
    const OrbinFraming want = FrameNodes(scene.mgr.nodes.data, 30, scene.mgr.camera);
    // The modifier goes down before the key and is up again before the frame runs, so Ctrl+F
    // differs from F only by what was held at the moment of the press.
    if (c.heldKey) krMessageRouter.Dispatch(nullptr, win::kKeyDown, c.heldKey, 0);
    scene.Key(c.key);
    if (c.heldKey) krMessageRouter.Dispatch(nullptr, win::kKeyUp, c.heldKey, 0);
    scene.Frames(1);
    // Holds for every row, also those that frame nothing: a press left in place would act again in
    // a later frame.
    EXPECT_EQ(krInputState.keyPressed, 0) << "the graph took the key press";
    if (c.frames) {
      // One frame only begins the glide, so the goal is compared here and not the camera's present
      // target.
      ExpectNear(scene.mgr.camera.goalTarget, want.target, 0.01f);
      EXPECT_FLOAT_EQ(scene.mgr.camera.orbit.z, want.distance);
    } else {
      ExpectNear(scene.mgr.camera.goalTarget, {0, 0, 0}, 0);
      EXPECT_FLOAT_EQ(scene.mgr.camera.orbit.z, kStartCameraDistance);
    }
  }
}

TEST(Framing, DropsTheSelectionSoTheCameraIsNotPulledBack) {
  Scene scene(Ring(10, 50, {0, 0, 0}));
  OrbinNode* far = scene.mgr.FindOrAddNode("far");
  // Far off the ring's plane, so that following this node and framing the whole graph lead to
  // clearly different targets.
  far->pos = far->simPos = {0, 400, 0};
  far->alpha = 1;
  scene.mgr.SelectNode(far);
  // A second in which the camera follows the selection, so that F has a pull to overcome.
  scene.Frames(60);
  ASSERT_EQ(scene.mgr.selected, far);
  scene.Key('F');
  scene.Frames(300);
  EXPECT_EQ(scene.mgr.selected, nullptr);
  // Worked out after the frames and not before, because the selected node pushes the others and
  // the framing depends on where they ended up. The 11 nodes are the ring's ten and "far".
  const OrbinFraming want = FrameNodes(scene.mgr.nodes.data, 11, scene.mgr.camera);
  ExpectNear(scene.mgr.camera.target, want.target, 0.1f);
}

TEST(Framing, AnEmptyGraphKeepsTheStartCamera) {
  Scene scene;
  const KRVEC3 eye = scene.mgr.camera.eye, target = scene.mgr.camera.target;
  ASSERT_FLOAT_EQ(scene.mgr.camera.orbit.z, kStartCameraDistance);
  std::string empty;
  // A length of 0 with a valid pointer: the load itself runs, but gives no nodes.
  scene.mgr.LoadGraphBytes(empty.data(), 0, "empty");
  scene.mgr.FrameGraph();
  // FrameGraph and the Home key are both tried, and two seconds of frames would show even a slow
  // drift from the start camera.
  scene.Key(win::kVkHome);
  scene.Frames(120);
  ExpectNear(scene.mgr.camera.eye, eye, 1e-5f);
  ExpectNear(scene.mgr.camera.target, target, 1e-5f);
  EXPECT_FLOAT_EQ(scene.mgr.camera.orbit.z, kStartCameraDistance);
}
