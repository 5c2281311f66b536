// Graph drawing and interaction: scripted mouse sequences through the frame step, and the calls
// the drawing makes on a recording device.
#include "engine/core/kr_msg.h"
#include "engine/render/kr_rdevice.h"
#include "graph/orbin_mgr.h"
#include "tests/engine/render/support/grid_font.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 0.02f;

// A graph of two nodes in an 800 x 600 view; "a" sits at the centre of the view.
struct Scene {
  OrbinMgr mgr;
  OrbinNode* a;
  OrbinNode* b;
  std::vector<std::string> opened;

  Scene() {
    krInputState.Clear();
    mgr.SetUpView(800, 600);
    mgr.Attach(nullptr);
    a = mgr.FindOrAddNode("a");
    b = mgr.FindOrAddNode("b");
    a->hyperLink.Set("http://social.example/profile.php?id=1");
    b->pos = b->simPos = {8, 0, 0};
    for (OrbinNode* n : {a, b}) {
      n->alpha = 1;
      n->halfWidth = 30;
      n->halfHeight = 10;
    }
    mgr.FindOrAddLink(a, b)->restLength = 8;
    mgr.navigateTarget = this;
    mgr.navigateFn = [](void* self, const char* url) {
      static_cast<Scene*>(self)->opened.push_back(url);
    };
    MoveTo(400, 300);
    Frame();
  }
  ~Scene() { krInputState.Clear(); }

  void Frame() { mgr.Update(kDt); }
  // As the message router does: a move clears pressed and released and sets moved.
  void MoveTo(int x, int y) {
    krInputState.mouseX = x;
    krInputState.mouseY = y;
    krInputState.mouseEvents &= (uint8_t) ~(defInputState::kPressed | defInputState::kReleased);
    krInputState.mouseEvents |= defInputState::kMoved;
  }
  void Press(int button) {
    krInputState.buttons[button] = 1;
    krInputState.lastButton = (uint8_t)button;
    krInputState.mouseEvents |= defInputState::kPressed;
  }
  void Release(int button) {
    krInputState.buttons[button] = 0;
    krInputState.lastButton = (uint8_t)button;
    krInputState.mouseEvents |= defInputState::kReleased;
  }
};

} // namespace

TEST(GraphInteraction, ClickSelectsOnlyWithoutDragging) {
  struct Case {
    const char* name;
    int moveX, moveY;
    bool alt;
    bool selects;
  } cases[] = {
      {"press and release in place", 0, 0, false, true},
      {"one pixel still counts as a click", 1, 0, false, true},
      {"two pixels is a drag", 2, 0, false, false},
      {"one and one is two", 1, 1, false, false},
      {"alt-click does not select (it bursts: burst_test.cpp)", 0, 0, true, false},
  };
  for (const Case& c : cases) {
    Scene s;
    ASSERT_EQ(s.mgr.hovered, s.a) << c.name;
    krInputState.keys[18] = c.alt ? 1 : 0;
    s.Press(0);
    s.Frame();
    if (c.moveX || c.moveY) {
      s.MoveTo(400 + c.moveX, 300 + c.moveY);
      s.Frame();
    }
    s.Release(0);
    s.Frame();
    EXPECT_EQ(s.mgr.selected, c.selects ? s.a : nullptr) << c.name;
    EXPECT_EQ(s.mgr.grabbed, nullptr) << c.name;
    EXPECT_EQ(krInputState.mouseEvents, 0) << c.name << ": the frame consumes the events";
  }
}

TEST(GraphInteraction, RightClickOpensTheNodesLink) {
  Scene s;
  s.Press(1);
  s.Frame();
  s.Release(1);
  s.Frame();
  ASSERT_EQ(s.opened.size(), 1u);
  EXPECT_EQ(s.opened[0], "http://social.example/profile.php?id=1");
  EXPECT_EQ(s.mgr.selected, nullptr);
  // An empty link is still asked for.
  s.a->hyperLink.Set("");
  s.Press(1);
  s.Frame();
  s.Release(1);
  s.Frame();
  ASSERT_EQ(s.opened.size(), 2u);
  EXPECT_EQ(s.opened[1], "");
}

TEST(GraphInteraction, DraggingHoldsTheNodeAtItsDepthAndKeepsTheCamera) {
  Scene s;
  const KRVEC3 orbit = s.mgr.camera.orbit;
  s.Press(0);
  s.Frame();
  ASSERT_EQ(s.mgr.grabbed, s.a);
  const float depth = s.mgr.grabDepth;
  s.MoveTo(450, 320);
  s.Frame();
  EXPECT_TRUE(s.mgr.displayFlags & OrbinMgr::Dragging);
  EXPECT_EQ(s.mgr.camera.orbit.x, orbit.x) << "no orbit while a node is held";
  EXPECT_EQ(s.mgr.camera.orbit.y, orbit.y);
  // The node stays under the mouse, at the distance from the eye it had when grabbed.
  // (The camera chases its goal a little in the same frame, hence the tolerance.)
  EXPECT_NEAR(Vec3Length(s.a->pos - s.mgr.camera.eye), depth, 0.1f);
  const KRVEC3 onScreen = s.mgr.camera.WorldToScreen(s.a->pos);
  EXPECT_NEAR(onScreen.x, 450, 1.0f);
  EXPECT_NEAR(onScreen.y, 320, 1.0f);
  EXPECT_EQ(s.a->simPos, s.a->pos);
  s.Release(0);
  s.Frame();
  EXPECT_EQ(s.mgr.grabbed, nullptr);
  EXPECT_FALSE(s.mgr.displayFlags & OrbinMgr::Dragging);
  EXPECT_EQ(s.mgr.selected, nullptr) << "a drag is not a click";
}

TEST(GraphInteraction, LeftDragOnEmptySpaceOrbitsAndSelectionIsFollowed) {
  Scene s;
  s.MoveTo(100, 100);
  s.Frame();
  ASSERT_EQ(s.mgr.hovered, nullptr);
  const float pitch = s.mgr.camera.orbit.x, yaw = s.mgr.camera.orbit.y;
  s.Press(0);
  s.Frame();
  s.MoveTo(110, 90);
  s.Frame();
  EXPECT_FLOAT_EQ(s.mgr.camera.orbit.x, pitch - 10);
  EXPECT_FLOAT_EQ(s.mgr.camera.orbit.y, yaw + 10);
  s.Release(0);
  s.Frame();
  // Pitch is kept within -80..80 however far the mouse goes.
  s.Press(0);
  s.Frame();
  s.MoveTo(110, 1000);
  s.Frame();
  EXPECT_EQ(s.mgr.camera.orbit.x, 80);
  s.Release(0);
  s.Frame();
  // The right button zooms, never closer than 1.
  s.Press(1);
  s.Frame();
  s.MoveTo(110, -5000);
  s.Frame();
  EXPECT_EQ(s.mgr.camera.orbit.z, 1);
}

// Refresh only measures the label; the layout made on first use must be the one an immediate
// layout followed by the same moves and colourings would have left.
TEST(GraphDrawing, LabelLaidOutOnFirstUseMatchesAnImmediateLayout) {
  RecordingDevice device;
  device.recording = false;
  device.AddFont(new GridFont);
  SetCurrentDevice(&device);
  {
    Scene s;
    const char* label = "Alice\tW \xA4\x48";
    s.a->info.Set(label);
    s.a->Refresh();
    for (int i = 0; i < 3; ++i) s.Frame();
    constexpr uint32_t kGreen = 0xFF00FF00;
    s.b->SetTextColor(kGreen); // colours its neighbour "a" too

    krText expected;
    expected.SetText(label, 0, nullptr, true);
    float w = 0, h = 0;
    expected.GetExtent(w, h);
    KRRECTF clip{0, 0, w, h};
    expected.SetClip(&clip);
    expected.SetPos(s.a->screenRect.left + s.a->margin, s.a->screenRect.top + s.a->margin);
    expected.SetColor(kGreen);

    EXPECT_EQ(s.a->textWidth, w + 2 * s.a->margin);
    EXPECT_EQ(s.a->textHeight, h + 2 * s.a->margin);
    EXPECT_GT(w, 50) << "the font gave the label a real width";
    const krText& laidOut = s.a->Label();
    ASSERT_EQ(laidOut.nodes.count, expected.nodes.count);
    ASSERT_EQ(laidOut.shown.count, expected.shown.count);
    EXPECT_EQ(laidOut.x, expected.x);
    EXPECT_EQ(laidOut.y, expected.y);
    for (int32_t i = 0; i < laidOut.nodes.count; ++i) {
      const krText::defTextNode &got = laidOut.nodes[i], &want = expected.nodes[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(got.glyph, want.glyph);
      EXPECT_EQ(got.colors[0], want.colors[0]);
      EXPECT_EQ(got.colors[2], want.colors[2]);
      EXPECT_EQ(got.drawRect.left, want.drawRect.left);
      EXPECT_EQ(got.drawRect.top, want.drawRect.top);
      EXPECT_EQ(got.rect.right, want.rect.right);
    }
    for (int32_t i = 0; i < laidOut.shown.count; ++i)
      EXPECT_EQ(laidOut.shown[i], expected.shown[i]);
    // Once laid out, colours go straight to the label.
    s.a->SetLabelColor(0xFF0000FF);
    EXPECT_EQ(s.a->Label().nodes[0].colors[0], 0xFF0000FFu);
  }
  SetCurrentDevice(nullptr);
}

TEST(GraphDrawing, PassesDrawIconsRibbonsLabelsAndStatus) {
  RecordingDevice device(krColorOrder::RGBA);
  SetCurrentDevice(&device);
  {
    Scene s;
    s.a->icon.texture = 7;
    s.a->icon.width = s.a->icon.height = 50;
    s.mgr.ribbonTexture = 3;
    s.Frame();
    device.ClearCalls();
    s.mgr.Draw3D();
    // One billboard (only "a" has an icon), then the ribbon with depth writes off.
    EXPECT_EQ(
        device.Texts({"EnableDepthTest", "EnableDepthWrite", "SetTexture"}),
        (std::vector<std::string>{"EnableDepthTest(1)", "EnableDepthWrite(1)", "SetTexture(7,0)",
                                  "EnableDepthWrite(0)", "SetTexture(3,0)"}));
    ASSERT_EQ(device.Count("DrawQuad"), 1);
    ASSERT_EQ(device.Count("DrawQuadColors"), 1);
    // The billboard is 0.02 world units per pixel, centred on the node.
    const defDeviceCall* quad = device.Last("DrawQuad");
    ASSERT_TRUE(quad->hasQuad);
    KRVEC3 centre;
    for (const QuadVertex& v : quad->quad) centre += KRVEC3(v.x, v.y, v.z) * 0.25f;
    EXPECT_NEAR(Vec3Length(centre - s.a->pos), 0, 1e-4f);

    device.ClearCalls();
    s.MoveTo(400, 590); // the bottom strip shows the counts
    s.Frame();
    s.mgr.Draw2D();
    EXPECT_EQ(device.Count("DrawRect"), 2) << "two label boxes";
    std::vector<std::string> texts = device.Texts({"DrawText"});
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("OrbinNode 2 Link 1"), std::string::npos) << texts.back();

    device.ClearCalls();
    s.MoveTo(400, 300); // hover "a": frame, info panel with its name and link
    s.Frame();
    s.mgr.Draw2D();
    EXPECT_EQ(device.Count("DrawRect"), 4) << "boxes, hover frame, and the icon in the info panel";
    texts = device.Texts({"DrawText"});
    bool named = false;
    for (const std::string& t : texts) named |= t.find(",a)") != std::string::npos;
    EXPECT_TRUE(named) << "the info panel shows the name";
  }
  SetCurrentDevice(nullptr);
}

TEST(GraphDrawing, DisplayButtonsCycleLinkLevelAndToggleNames) {
  Scene s;
  krUIWin button;
  button.name.Set("linklevel"); // any letter case
  for (int expected : {1, 2, 3, 0}) {
    s.mgr.OnCommand(&button);
    EXPECT_EQ(s.mgr.linkLevel, expected);
  }
  button.name.Set("ShowName");
  s.a->info.Set("Alice");
  s.mgr.OnCommand(&button);
  EXPECT_FALSE(s.mgr.displayFlags & OrbinMgr::ShowNames);
  EXPECT_EQ(s.a->halfWidth, s.a->halfHeight) << "the box shrinks to a square";
  s.mgr.OnCommand(&button);
  EXPECT_TRUE(s.mgr.displayFlags & OrbinMgr::ShowNames);
  button.name.Set("ShowIcon");
  s.mgr.OnCommand(&button);
  EXPECT_FALSE(s.mgr.displayFlags & OrbinMgr::ShowIcons);
  button.name.Set("ShowPlace");
  s.b->type = Place;
  s.mgr.OnCommand(&button);
  EXPECT_EQ(s.mgr.typeFilter, Place);
  EXPECT_EQ(s.a->targetAlpha, 0.0f);
  EXPECT_EQ(s.b->targetAlpha, 1.0f);
}
