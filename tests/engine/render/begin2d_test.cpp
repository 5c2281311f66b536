/*
 * Checks that Begin2D prepares a device for drawing in pixels, by comparing the calls a recording
 * device has noted and by sending corner pixels through the matrix it was given. One test passes
 * device and size directly. The other relies on the current device and the global screen size, and
 * puts both back afterwards.
 */
#include "engine/core/kr_iface.h"
#include "engine/render/kr_begin2d.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Begin2D, SetsUpPixelSpaceDrawing) {
  RecordingDevice dev;
  dev.SetView(MatrixLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}));
  dev.ClearCalls();
  Begin2D(dev, 800, 600);
  EXPECT_EQ(dev.Texts(),
            (std::vector<std::string>{"SetOrtho2D(799,599,0,1)", "EnableDepthTest(0)",
                                      "SetBlendFunc(5,6)", "EnableLighting(0)", "SetCullMode(1)"}));
  // Pixel (0, 0) is the top-left corner and (799, 599) the bottom-right one.
  const KRMATRIX& p = dev.Last("SetOrtho2D")->matrix;
  KRVEC3 topLeft = TransformCoord({0, 0, 0}, p), bottomRight = TransformCoord({799, 599, 0}, p);
  EXPECT_NEAR(topLeft.x, -1, 1e-6f);
  EXPECT_NEAR(topLeft.y, 1, 1e-6f);
  EXPECT_NEAR(bottomRight.x, 1, 1e-6f);
  EXPECT_NEAR(bottomRight.y, -1, 1e-6f);
}

TEST(Begin2D, UsesTheCurrentDeviceAndTheEngineScreenSize) {
  krRDevBase* saved = CurrentDevice();
  SetCurrentDevice(nullptr);
  // Without a current device the call reports failure.
  EXPECT_FALSE(Begin2D());

  RecordingDevice dev;
  SetCurrentDevice(&dev);
  krApp& app = GetIFace().app;
  int32_t w = app.width, h = app.height;
  // Height 1 makes the bottom edge 1 - 1 = 0, the same as the top, which would mean a division by
  // zero.
  app.width = 1024, app.height = 1;
  EXPECT_TRUE(Begin2D());
  EXPECT_EQ(dev.Texts({"SetOrtho2D"}), (std::vector<std::string>{"SetOrtho2D(1023,0,0,1)"}));
  // A one-pixel-high screen still gives a finite projection.
  for (float v : dev.Last("SetOrtho2D")->matrix.m) EXPECT_TRUE(std::isfinite(v));
  app.width = w, app.height = h;
  SetCurrentDevice(saved);
}
