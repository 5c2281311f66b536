// The burst: the kick that blows the other nodes away, the effect it plays at the node, the
// effect's end, and an Alt-click through the frame step that starts it.
#include "engine/core/kr_iface.h"
#include "engine/core/kr_msg.h"
#include "engine/particles/kr_particle.h"
#include "engine/render/kr_rdevice.h"
#include "graph/orbin_mgr.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Finds "exp01.emi" in the source tree's data/ for the life of the object.
class DataFolder {
public:
  DataFolder() {
    // The environment variable wins over the compiled-in folder. It is tested only for null, so
    // one set to an empty string is used as it is and gives "/data/exp01.emi".
    const char* root = std::getenv("ORBIN_SOURCE_DIR");
    const std::string file = std::string(root ? root : ORBIN_SOURCE_DIR) + "/data/exp01.emi";
    added = GetIFace().path.AddDirOf(file.c_str()) != nullptr;
  }
  ~DataFolder() {
    kr::List<KRSTR*>& dirs = GetIFace().path.dirs;
    // Removes the last entry of the list, not a remembered one, so folders added later must be
    // gone before this object dies. When the constructor added nothing, the list is left alone.
    if (added && dirs.count > 0) {
      delete dirs[dirs.count - 1];
      dirs.RemoveAt(dirs.count - 1);
    }
  }

private:
  bool added = false;
};

// Members are destroyed in reverse order, so the manager goes first and the data folder stays on
// the search path for as long as the manager lives.
struct BurstScene {
  DataFolder data;
  OrbinMgr mgr;
  OrbinNode* a;
  OrbinNode* b;

  BurstScene() {
    krInputState.Clear();
    mgr.SetUpView(800, 600);
    mgr.Attach(nullptr);
    a = mgr.FindOrAddNode("a");
    b = mgr.FindOrAddNode("b");
    // Both positions are set together so that b starts at rest 10 units from a, the distance the
    // expected kicks are worked out from.
    b->pos = b->simPos = {10, 0, 0};
    for (OrbinNode* n : {a, b}) {
      n->alpha = 1;
      n->halfWidth = 30;
      n->halfHeight = 10;
    }
  }
  ~BurstScene() { krInputState.Clear(); }

  // Frames of 1/60 s until no effect runs; the seconds that took, or -1 past `limit`.
  float RunEffectsOut(float limit) {
    float t = 0;
    while (mgr.particles.count > 0) {
      mgr.Update(1.0f / 60);
      t += 1.0f / 60;
      if (t > limit) return -1;
    }
    return t;
  }
};

} // namespace

TEST(Burst, KicksTheOthersAwayByDistanceSquaredAndPlaysTheEffect) {
  BurstScene s;
  // At zero distance there is no direction to push along and the inverse square has no finite
  // value, so c's velocity must stay exactly zero.
  OrbinNode* c = s.mgr.FindOrAddNode("c"); // on top of a: no kick
  const KRVEC3 before = s.b->velocity;
  s.a->Burst();
  const KRVEC3 kick = s.b->velocity - before;
  EXPECT_NEAR(kick.x, 600, 1e-3f) << "60000 / 10^2 along the line away from a";
  EXPECT_EQ(kick.y, 0);
  EXPECT_EQ(kick.z, 0);
  EXPECT_EQ(c->velocity, KRVEC3());
  EXPECT_EQ(s.a->velocity, KRVEC3()) << "the bursting node itself stays";
  ASSERT_EQ(s.mgr.particles.count, 1);
  krParticle* effect = s.mgr.particles[0];
  EXPECT_FALSE(effect->IsLooping());
  EXPECT_EQ(effect->position, s.a->pos);
  EXPECT_EQ(effect->TotalParticles(), 1100);
  const float t = s.RunEffectsOut(3);
  EXPECT_GT(t, 1.0f);
  EXPECT_LT(t, 1.6f) << "a burst ends once its last particle has died";
}

TEST(Burst, TwoBurstsRunTwoEffectsAndEachEndsOnItsOwn) {
  BurstScene s;
  s.a->Burst();
  for (int i = 0; i < 30; ++i) s.mgr.Update(1.0f / 60); // half a second apart
  s.b->Burst();
  EXPECT_EQ(s.mgr.particles.count, 2);
  // Kept to tell the effects apart: removing the first moves this one from index 1 to index 0.
  krParticle* second = s.mgr.particles[1];
  while (s.mgr.particles.count == 2) s.mgr.Update(1.0f / 60);
  ASSERT_EQ(s.mgr.particles.count, 1);
  EXPECT_EQ(s.mgr.particles[0], second) << "the first one ended first and was removed";
  EXPECT_GT(s.RunEffectsOut(2), 0);
}

TEST(Burst, WithoutItsEffectFileTheKickStillHappens) {
  // A bare manager is used because BurstScene would put the data folder on the search path.
  OrbinMgr mgr;
  mgr.Attach(nullptr);
  OrbinNode* a = mgr.FindOrAddNode("a");
  OrbinNode* b = mgr.FindOrAddNode("b");
  b->pos = {0, 20, 0};
  a->Burst(); // no data folder: "exp01.emi" is not found
  // b is 20 units up the y axis: 60000 / 20^2 = 150.
  EXPECT_NEAR(b->velocity.y, 150, 1e-3f);
  EXPECT_EQ(mgr.particles.count, 0);
}

TEST(Burst, AltClickOnANodeBurstsItThroughTheFrameStep) {
  BurstScene s;
  krInputState.mouseX = 400, krInputState.mouseY = 300; // a sits at the centre of the view
  krInputState.mouseEvents |= defInputState::kMoved;
  // This frame finds the node under the mouse, which the press in the next one acts on.
  s.mgr.Update(1.0f / 60);
  ASSERT_EQ(s.mgr.hovered, s.a);
  krInputState.keys[18] = 1; // Alt
  krInputState.buttons[0] = 1;
  krInputState.lastButton = 0;
  krInputState.mouseEvents |= defInputState::kPressed;
  // Press and release get a frame each, with no movement between them, so that they count as a
  // click and not a drag.
  s.mgr.Update(1.0f / 60);
  krInputState.buttons[0] = 0;
  krInputState.mouseEvents |= defInputState::kReleased;
  // Read after the press frame, so the difference below holds only what the release frame adds:
  // about 600 at 10 units.
  const float speedBefore = s.b->velocity.x;
  s.mgr.Update(1.0f / 60);
  EXPECT_EQ(s.mgr.selected, nullptr) << "an Alt-click bursts instead of selecting";
  EXPECT_GT(s.b->velocity.x - speedBefore, 500) << "the kick, give or take one frame's springs";
  ASSERT_EQ(s.mgr.particles.count, 1);
  EXPECT_EQ(s.mgr.particles[0]->position, s.a->pos);
  krInputState.keys[18] = 0;
  EXPECT_GT(s.RunEffectsOut(2), 1.0f);
  EXPECT_GT(Vec3Length(s.b->pos - s.a->pos), 10) << "blown further away";
}

TEST(Burst, EffectsDrawAfterTheLinksAdditivelyAndShutdownDeletesThem) {
  RecordingDevice device(krColorOrder::RGBA);
  SetCurrentDevice(&device);
  {
    // The inner block destroys the scene while the recording device is still the current one.
    BurstScene s;
    s.mgr.FindOrAddLink(s.a, s.b);
    s.a->Burst();
    s.mgr.Update(1.0f / 60);
    // Drops what was recorded during setup, so the list below holds calls from Draw3D alone.
    device.ClearCalls();
    s.mgr.Draw3D();
    // Only these four calls are compared, in order. The single link gives the one DrawQuadColors,
    // after depth writes go off, and the single effect gives two meshes, each with its blend set
    // just before it.
    const std::vector<std::string> calls =
        device.Texts({"DrawQuadColors", "SetBlendFunc", "DrawMesh", "EnableDepthWrite"});
    EXPECT_EQ(calls,
              (std::vector<std::string>{"EnableDepthWrite(1)", "EnableDepthWrite(0)",
                                        "DrawQuadColors()", "SetBlendFunc(2,2)", "DrawMesh()",
                                        "SetBlendFunc(2,2)", "DrawMesh()", "SetBlendFunc(5,6)"}));
    // Only one frame has passed since the burst, so the effect is still running here.
    s.mgr.Shutdown(); // deletes the running effect
    EXPECT_EQ(s.mgr.particles.count, 0);
  }
  SetCurrentDevice(nullptr);
}
