// A window's "Particle" keyword with the particle operations installed: the effect is loaded with
// the screen's textures, loops, moves with the window, advances with the screen, draws with the
// window camera and is deleted with its window.
#include "engine/core/kr_iface.h"
#include "engine/core/kr_reader.h"
#include "engine/particles/kr_particle.h"
#include "engine/particles/kr_particle_ui.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uiparticles.h"
#include "engine/ui/kr_uiwin.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(WindowParticles, TheParticleKeywordLoadsALoopingEffectThatMovesWithItsWindow) {
  // Fills the global table through which the windows reach the particle code. The last line of the
  // test empties it again.
  InstallParticleOps();
  krApp& app = GetIFace().app;
  const int32_t savedWidth = app.width, savedHeight = app.height;
  // The application object is shared by the whole program, so its size is saved and put back at
  // the end.
  app.width = 800, app.height = 600;
  RecordingDevice device;
  SetCurrentDevice(&device);
  {
    // The manager lives in an inner block, so its windows and their effects are deleted while the
    // device is still current.
    krUIMgr mgr;
    mgr.Init();
    const char* root = std::getenv("ORBIN_SOURCE_DIR");
    const std::string effect = std::string(root ? root : ORBIN_SOURCE_DIR) + "/data/exp01.emi";
    // Two Particle lines, the second naming a file that does not exist: it must neither attach an
    // effect nor spoil the first.
    std::string text =
        "Object Panel\n{\n\tName Glowing\n\tRectWH 100 50 200 100\n\tParticle 10 20 " + effect +
        "\n\tParticle 0 0 missing.emi\n}\n";
    std::vector<char> bytes(text.begin(), text.end());
    krReader reader(bytes.data(), (int32_t)bytes.size(), "glow.ui");
    mgr.Load(reader);
    krUIWin* win = mgr.FindByName("Glowing");
    ASSERT_TRUE(win);
    ASSERT_EQ(win->particles.count, 1) << "a missing effect attaches nothing";
    krParticle* p = win->particles[0];
    EXPECT_TRUE(p->IsLooping());
    // A full pool shows that the effect was also reset, since loading alone leaves the pools
    // empty.
    EXPECT_EQ(p->TotalParticles(), 1100);
    EXPECT_STREQ(p->fileName.GetText(), "smallglow.jpg");
    KRVEC3 expected;
    mgr.ScreenToWorld(win->layoutRect.left + 10, win->layoutRect.top + 20, expected);
    EXPECT_NEAR(Vec3Length(p->position - expected), 0, 1e-4f) << "at the window's offset";

    // Two seconds, longer than the burst lasts when it does not loop.
    for (int frame = 0; frame < 120; ++frame) mgr.Update(1.0f / 60);
    EXPECT_TRUE(p->IsAlive()) << "a window's effect loops";
    win->SetPos(300, 200);
    mgr.Update(1.0f / 60);
    EXPECT_GT(win->layoutRect.left, 250) << "the window moved";
    // The expected place is worked out again from the window's actual rectangle, not from the
    // numbers given to SetPos.
    mgr.ScreenToWorld(win->layoutRect.left + 10, win->layoutRect.top + 20, expected);
    EXPECT_NEAR(Vec3Length(p->position - expected), 0, 1e-4f) << "it moves with its window";

    device.ClearCalls();
    mgr.Draw();
    EXPECT_EQ(device.Count("DrawMesh"), 2) << "the effect and its child";
  }
  SetCurrentDevice(nullptr);
  app.width = savedWidth, app.height = savedHeight;
  krUIParticles() = krUIParticleOps(); // as the other suites expect
}
