// The shared quad, clip rectangles, the frame order, and the recording device's own tables.
#include "engine/render/kr_frame.h"
#include "engine/render/kr_quadvertex.h"
#include "engine/render/kr_rdevbase.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the shared quad, clip planes, a whole device frame and the recording device's
// bookkeeping. The tests drive a RecordingDevice, then compare its logged calls, the quad copied
// into a log entry, or its public tables. krSharedQuad is global and outlives a device, so what
// one test leaves there is cleared by constructing the next device. ExpectUV takes a u, v pair per
// vertex.
void ExpectUV(const QuadVertex* quad, int stage, std::vector<float> uv) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(quad[i].uv[stage][0], uv[i * 2]) << "vertex " << i << " stage " << stage;
    EXPECT_EQ(quad[i].uv[stage][1], uv[i * 2 + 1]) << "vertex " << i << " stage " << stage;
  }
}

} // namespace

TEST(SharedQuad, DefaultsAndPersistenceBetweenDraws) {
  RecordingDevice dev;
  for (int stage = 0; stage < kMaxTextureStages; ++stage)
    ExpectUV(krSharedQuad, stage, {0, 0, 1, 0, 1, 1, 0, 1});
  for (const QuadVertex& v : krSharedQuad) EXPECT_EQ(v.color, 0xFFFFFFFFu);

  dev.SetQuadColors(1, 2, 3, 4);
  dev.SetQuadTexRect(0.25f, 0.5f, 0.75f, 1.0f, 1);
  // The arguments are left, top, right and bottom edges, not a size: the second call spans x 50 to
  // 70.
  dev.DrawRect(10, 20, 30, 40);
  dev.DrawRect(50, 60, 70, 80); // colours and coordinates carry over
  const defDeviceCall* last = dev.Last("DrawRect");
  ASSERT_NE(last, nullptr);
  ASSERT_TRUE(last->hasQuad);
  const float xs[] = {50, 70, 70, 50}, ys[] = {60, 60, 80, 80};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(last->quad[i].x, xs[i]);
    EXPECT_EQ(last->quad[i].y, ys[i]);
    EXPECT_EQ(last->quad[i].z, 0.0f);
    EXPECT_EQ(last->quad[i].color, (uint32_t)(i + 1));
  }
  // The corners (0.25, 0.5) and (0.75, 1) spread over the vertices clockwise from the top left.
  // Stage 0 keeps its defaults, as stages are independent.
  ExpectUV(last->quad, 1, {0.25f, 0.5f, 0.75f, 0.5f, 0.75f, 1, 0.25f, 1});
  ExpectUV(last->quad, 0, {0, 0, 1, 0, 1, 1, 0, 1});

  const float uv[8] = {1, 1, 0, 1, 0, 0, 1, 0};
  dev.SetQuadTexCoords(uv, 2);
  ExpectUV(krSharedQuad, 2, {1, 1, 0, 1, 0, 0, 1, 0});
  dev.ResetQuadTexCoords(1);
  ExpectUV(krSharedQuad, 1, {0, 0, 1, 0, 1, 1, 0, 1});
  dev.SetQuadTexRect(5, 5, 5, 5, 8); // no stage 8: ignored
  dev.SetQuadTexCoords(uv, -1);
  dev.SetColor(0xFF00FF00);
  for (const QuadVertex& v : krSharedQuad) EXPECT_EQ(v.color, 0xFF00FF00u);

  // A new device starts from the default quad again.
  RecordingDevice next;
  // Stage 2 still held custom coordinates, so finding defaults here shows that constructing next
  // reset them, even with dev alive.
  ExpectUV(krSharedQuad, 2, {0, 0, 1, 0, 1, 1, 0, 1});
}

TEST(SharedQuad, QuadsAndTrianglesFillTheirCorners) {
  RecordingDevice dev;
  const KRVEC3 corners[4] = {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {0, 1, 4}};
  const uint32_t colors[4] = {10, 20, 30, 40};
  dev.DrawQuadColors(corners, colors);
  const defDeviceCall* q = dev.Last("DrawQuadColors");
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q->quad[i].z, corners[i].z);
    EXPECT_EQ(q->quad[i].color, colors[i]);
  }
  const KRVEC3 tri[3] = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
  // This overwrites vertices 0 to 2 of the shared quad and leaves vertex 3 from the draw above, so
  // the order of the two draws matters.
  dev.DrawTriangle(tri);
  const defDeviceCall* t = dev.Last("DrawTriangle");
  EXPECT_EQ(t->quad[2].x, 7.0f);
  EXPECT_EQ(t->quad[3].z, 4.0f); // the fourth vertex is not part of a triangle
  EXPECT_EQ(kQuadIndices[3], 3);
  EXPECT_EQ(kTriangleIndices[2], 2);
}

TEST(ClipPlanes, ClipRectDefinesFourPlanesAndForgottenPlanesStayOff) {
  RecordingDevice dev;
  dev.SetClipRect(10, 20, 110, 220);
  EXPECT_EQ(dev.Texts({"SetClipPlane"}),
            (std::vector<std::string>{"SetClipPlane(0,1,0,0,-10)", "SetClipPlane(1,0,1,0,-20)",
                                      "SetClipPlane(2,-1,0,0,110)", "SetClipPlane(3,0,-1,0,220)"}));
  // The planes keep exactly the rectangle (edges included).
  auto inside = [&](float x, float y) {
    for (int i = 0; i < 4; ++i) {
      const float* p = dev.clipPlane[i];
      // A plane keeps points where ax + by + cz + d >= 0; c is 0 here, so z drops out. On the left
      // edge 10 - 10 = 0 passes, while 9.5 - 10 = -0.5 fails.
      if (p[0] * x + p[1] * y + p[3] < 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(inside(10, 20));
  EXPECT_TRUE(inside(110, 220));
  EXPECT_FALSE(inside(9.5f, 100));
  EXPECT_FALSE(inside(50, 220.5f));

  dev.SetClipPlane(2, nullptr);
  dev.EnableClipPlanes(false);
  EXPECT_EQ(dev.clipEnabled, 0u);
  dev.EnableClipPlanes(true);
  // Plane 2 was forgotten, so switching the planes back on sets bits 0, 1 and 3 only.
  EXPECT_EQ(dev.clipEnabled, 0b1011u);
}

TEST(DeviceFrame, RunsTheStepsInOrder) {
  RecordingDevice dev;
  KRMATRIX projection = krRDevBase::PerspectiveMatrix(45, 4.0f / 3.0f, 1, 2000);
  KRMATRIX view = MatrixLookAt({0, 0, 100}, {0, 0, 0}, {0, 1, 0});
  std::vector<std::string> hooks;
  defFrameSteps steps;
  steps.projection = &projection;
  steps.view = &view;
  steps.width = 800;
  steps.height = 600;
  steps.dt = 0.016f;
  steps.animate = [&](float dt) { hooks.push_back(FormatArgs("animate %g", dt)); };
  steps.draw3D = [&] {
    hooks.push_back("3D");
    // The address of hooks is just a non-null value, not a krMesh, so nothing in the frame may
    // dereference it. The queued node yields DrawNode() in the log.
    dev.QueueNode(reinterpret_cast<krMesh*>(&hooks), nullptr, 0);
  };
  steps.draw2D = [&] { hooks.push_back("2D"); };
  steps.statusText = "FPS:60 GL";

  EXPECT_TRUE(DrawDeviceFrame(dev, steps));
  EXPECT_EQ(hooks, (std::vector<std::string>{"animate 0.016", "3D", "2D"}));
  // Queued nodes are drawn after draw3D, with depth writes off, and the stack is emptied before
  // the 2D set-up. SetOrtho2D gets 800 - 1 and 600 - 1.
  EXPECT_EQ(dev.Texts(), (std::vector<std::string>{
                             "SetProjection()",
                             "SetView()",
                             "BeginScene()",
                             "Clear(3)",
                             "EnableDepthTest(1)",
                             "EnableDepthWrite(1)",
                             "SetTextureFilter(2,0)",
                             "SetBlendFunc(5,6)",
                             "EnableDepthWrite(0)",
                             "DrawStack(0)",
                             "DrawNode()",
                             "EnableLighting(0)",
                             "SetFogColor(0x00000000)",
                             "ClearDrawStack(0)",
                             "EnableFog(0)",
                             "SetOrtho2D(799,599,0,1)",
                             "EnableDepthTest(0)",
                             "SetBlendFunc(5,6)",
                             "EnableLighting(0)",
                             "SetCullMode(1)",
                             "SetTextureFilter(1,0)",
                             "EnableDepthTest(0)",
                             "SetColor(0xFFFFFFFF)",
                             "DrawText(0,0,0,FPS:60 GL)",
                             "EndScene()",
                             "Present()",
                         }));
  EXPECT_EQ(dev.GetDrawStack(0)->nodeCount, 0);
}

TEST(DeviceFrame, LostDeviceIsResizedAndTheFrameSkipped) {
  RecordingDevice dev;
  dev.beginSceneResult = false;
  bool drew = false;
  defFrameSteps steps;
  steps.width = 320;
  steps.height = 0;
  steps.draw3D = [&] { drew = true; };
  steps.draw2D = [&] { drew = true; };
  EXPECT_FALSE(DrawDeviceFrame(dev, steps));
  EXPECT_FALSE(drew);
  // The log shows the raw height 0, so the clamp to 1 happens inside Resize. After a failed
  // BeginScene there is no EndScene or Present.
  EXPECT_EQ(dev.Texts(), (std::vector<std::string>{"BeginScene()", "Resize(320,0)"}));
  // Resize (w, 0) behaves as Resize (w, 1).
  EXPECT_EQ(dev.width, 320);
  EXPECT_EQ(dev.height, 1);
  EXPECT_EQ(dev.viewport[3], 1);
}

TEST(DeviceFrame, ZeroSizedWindowGivesAFiniteTwoDProjection) {
  RecordingDevice dev;
  bool setUp = false;
  defFrameSteps steps; // 0 x 0
  EXPECT_TRUE(DrawDeviceFrame(dev, steps));
  KRMATRIX p;
  // The 2D set-up stored this projection last; a zero extent there would otherwise divide by zero.
  dev.GetProjection(&p);
  for (float v : p.m) EXPECT_TRUE(std::isfinite(v));

  // A host's own 2D set-up replaces the built-in one.
  dev.ClearCalls();
  steps.begin2D = [&] { setUp = true; };
  DrawDeviceFrame(dev, steps);
  EXPECT_TRUE(setUp);
  EXPECT_EQ(dev.Count("SetOrtho2D"), 0);
  // begin2D replaces SetOrtho2D but not the filter calls, one for the 3D pass and one for the 2D
  // pass.
  EXPECT_EQ(dev.Count("SetTextureFilter"), 2);
}

TEST(RecordingDeviceTables, TexturesAreNumberedFromOneAndReused) {
  RecordingDevice dev;
  const uint16_t pixels[4] = {0xFFF0, 0xFFF1, 0xFFF2, 0xFFF3};
  TextureDesc desc;
  desc.width = 2;
  desc.height = 2;
  desc.bytesPerPixel = 2;
  desc.pixels = pixels;
  desc.flags = kTex2D;
  desc.format = kFormatA4R4G4B4;
  int32_t a = dev.CreateTexture(desc);
  int32_t b = dev.LoadTexture("ui01.png", 10, kTexMipmaps, "0123456789");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(dev.Last("CreateTexture")->Text(), "CreateTexture(2,2,2,0x8,26,0)");
  EXPECT_EQ(dev.Last("CreateTexture")->result, 1);
  // 2 x 2 pixels of 2 bytes give 8. The first byte is 0xF0 because the test assumes a
  // little-endian host, which stores 0xFFF0 low byte first.
  ASSERT_EQ(dev.textures[a].pixels.size(), 8u);
  EXPECT_EQ(dev.textures[a].pixels[0], 0xF0);
  EXPECT_EQ(dev.textures[b].name, "ui01.png");

  dev.SetTexture(a, 0);
  dev.DrawRect(0, 0, 1, 1);
  EXPECT_EQ(dev.Last("DrawRect")->texture, a);
  // Deleting a bound texture also unbinds it from its stage. Deleting 0, which means no texture,
  // leaves the live count alone: 2 - 1 = 1.
  dev.DeleteTexture(a);
  dev.DeleteTexture(0);
  EXPECT_EQ(dev.stageTexture[0], 0);
  EXPECT_EQ(dev.liveTextures, 1);
  EXPECT_EQ(dev.CreateRenderTexture(64, 64, kTex2D | kTexAlpha, 0, 0), a); // index reused
  dev.failTextures = true;
  EXPECT_EQ(dev.CreateTexture(desc), 0);

  EXPECT_EQ(dev.CreateShader("glow.glsl"), 1);
  dev.failShaders = true;
  EXPECT_EQ(dev.CreateShader("bad.glsl"), 0);

  const float line[6] = {0, 1, 2, 3, 4, 5};
  dev.DrawLines(line, 2, 0);
  // The count is in points: six floats make two, and the second takes z from line[5].
  ASSERT_EQ(dev.Last("DrawLines")->points.size(), 2u);
  EXPECT_EQ(dev.Last("DrawLines")->points[1].z, 5.0f);
}
