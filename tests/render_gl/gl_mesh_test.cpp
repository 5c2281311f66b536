// Meshes drawn by the headless device: plain meshes from client memory and device meshes from
// buffer objects, uploads on unlock, the buffer-memory total, the quad batch drawn first, and a
// mesh queued by the 3D pass of a frame.
#include "engine/render/gl/kr_glmesh.h"
#include "engine/render/kr_frame.h"
#include "engine/render/kr_mesh.h"
#include "engine/render/kr_shader.h"
#include "tests/render_gl/gl_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr defRGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
constexpr defRGBA kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};

// Makes the test device the current one for the meshes' Create and Draw.
class GLMeshTest : public GLDeviceTest {
protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    if (device) SetCurrentDevice(device.get());
  }
  void TearDown() override { SetCurrentDevice(nullptr); }
};

constexpr uint32_t kColoredFormat = kFvfPosition | kFvfDiffuse;

// A rectangle x0..x1, y0..y1 in pixels at z = 0 as two triangles (or a strip), one colour.
void MakeRect(krMesh& mesh, bool deviceMesh, float x0, float y0, float x1, float y1, uint32_t color,
              int32_t primitive = kPrimTriangleList, uint32_t extra = 0) {
  const bool strip = primitive == kPrimTriangleStrip;
  ASSERT_TRUE(mesh.Create(kColoredFormat | extra, 4, strip ? 4 : 6, deviceMesh));
  const KRVEC3 corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
  uint8_t* data = nullptr;
  ASSERT_TRUE(mesh.Lock(&data, nullptr));
  for (int32_t v = 0; v < 4; ++v) {
    KRVEC3* p = nullptr;
    uint32_t* c = nullptr;
    mesh.GetVertex(v, &p, nullptr, &c, nullptr);
    *p = corners[v];
    *c = color;
  }
  const std::vector<int32_t> order =
      strip ? std::vector<int32_t>{0, 1, 3, 2} : std::vector<int32_t>{0, 1, 2, 0, 2, 3};
  for (size_t i = 0; i < order.size(); ++i) mesh.SetIndex((int32_t)i, order[i]);
  mesh.Unlock();
  mesh.SetPrimitive(primitive);
}

TEST_F(GLMeshTest, PlainAndDeviceMeshesDrawTheSamePixels) {
  struct Case {
    const char* what;
    bool deviceMesh;
    int32_t primitive;
    uint32_t extra;
  };
  const Case cases[] = {
      {"plain list", false, kPrimTriangleList, 0},
      {"device list", true, kPrimTriangleList, 0},
      {"device strip", true, kPrimTriangleStrip, 0},
      {"plain 32-bit indices", false, kPrimTriangleList, kFvfIndex32},
      {"device 32-bit indices", true, kPrimTriangleList, kFvfIndex32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin2DTest(*device);
    krMesh mesh;
    MakeRect(mesh, c.deviceMesh, 8, 8, 40, 24, device->MakeColor(0, 255, 0, 255), c.primitive,
             c.extra);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(mesh.current->IsDeviceMesh(), c.deviceMesh);
    mesh.Draw();
    EXPECT_EQ(ReadPixel(*device, 8, 8), kGreen);
    EXPECT_EQ(ReadPixel(*device, 39, 23), kGreen);
    EXPECT_EQ(ReadPixel(*device, 40, 23), kBlack);
    EXPECT_EQ(ReadPixel(*device, 20, 24), kBlack);
  }
}

TEST_F(GLMeshTest, TheCurrentLevelOfDetailIsDrawn) {
  krMesh mesh;
  MakeRect(mesh, true, 0, 0, 16, 16, device->MakeColor(255, 0, 0, 255));
  ASSERT_FALSE(HasFatalFailure());
  krMesh other;
  MakeRect(other, true, 32, 32, 64, 64, device->MakeColor(0, 0, 255, 255));
  ASSERT_FALSE(HasFatalFailure());
  krMeshBase* second = other.current;
  other.levels.SetCount(0); // handed over to `mesh`
  other.current = nullptr;
  mesh.AddLevel(second);
  for (int32_t level : {0, 1}) {
    SCOPED_TRACE(level);
    Begin2DTest(*device);
    mesh.SelectLevel(level);
    mesh.Draw();
    EXPECT_EQ(ReadPixel(*device, 8, 8), level == 0 ? kRed : kBlack);
    EXPECT_EQ(ReadPixel(*device, 40, 40), level == 1 ? kBlue : kBlack);
  }
}

TEST_F(GLMeshTest, UnlockUploadsTheWholeArrays) {
  Begin2DTest(*device);
  krMesh mesh;
  MakeRect(mesh, true, 0, 0, 32, 32, device->MakeColor(255, 0, 0, 255));
  ASSERT_FALSE(HasFatalFailure());
  mesh.Draw();
  EXPECT_EQ(ReadPixel(*device, 16, 16), kRed);

  // New colours and a new shape: visible only after Unlock.
  uint32_t* c = nullptr;
  mesh.Lock(nullptr, nullptr);
  for (int32_t v = 0; v < 4; ++v) {
    mesh.GetVertex(v, nullptr, nullptr, &c, nullptr);
    *c = device->MakeColor(0, 0, 255, 255);
  }
  KRVEC3* p = nullptr;
  mesh.GetVertex(2, &p, nullptr, nullptr, nullptr);
  *p = {64, 64, 0};
  mesh.GetVertex(1, &p, nullptr, nullptr, nullptr);
  *p = {64, 0, 0};
  mesh.Unlock();
  mesh.Draw();
  EXPECT_EQ(ReadPixel(*device, 16, 16), kBlue);
  EXPECT_EQ(ReadPixel(*device, 60, 20), kBlue);
}

TEST_F(GLMeshTest, BufferBytesAreCountedAndGivenBack) {
  const int64_t before = GLMeshBufferBytes();
  {
    krMesh mesh;
    ASSERT_TRUE(mesh.Create(kColoredFormat, 100, 300, true)); // 1600 + 600 bytes
    EXPECT_EQ(GLMeshBufferBytes(), before + 2200);
    EXPECT_EQ(device->GetMeshCount(), 1);
    // A converted level is a device mesh too; the old one is freed.
    mesh.Convert(kColoredFormat | kFvfNormal);
    EXPECT_TRUE(mesh.current->IsDeviceMesh());
    EXPECT_EQ(GLMeshBufferBytes(), before + 2800 + 600);
    EXPECT_EQ(device->GetMeshCount(), 1);
  }
  EXPECT_EQ(GLMeshBufferBytes(), before);
  EXPECT_EQ(device->GetMeshCount(), 0);

  // A mesh that outlives its device loses the buffers with it and draws nothing afterwards.
  krMesh orphan;
  ASSERT_TRUE(orphan.Create(kColoredFormat, 4, 6, true));
  EXPECT_GT(GLMeshBufferBytes(), before);
  SetCurrentDevice(nullptr);
  device.reset();
  EXPECT_EQ(GLMeshBufferBytes(), before);
  orphan.Draw();
  EXPECT_EQ(static_cast<GLMesh*>(orphan.current)->GetDevice(), nullptr);
}

TEST_F(GLMeshTest, WithoutVertexBuffersDeviceMeshesArePlain) {
  auto plainDevice = MakeTestDevice(kGLNoVertexBuffers);
  ASSERT_NE(plainDevice, nullptr);
  std::unique_ptr<krMeshBase> mesh(plainDevice->CreateMesh(true));
  ASSERT_TRUE(mesh->Create(kColoredFormat, 4, 6));
  EXPECT_FALSE(mesh->IsDeviceMesh());
  EXPECT_EQ(plainDevice->GetMeshCount(), 0);
}

TEST_F(GLMeshTest, WaitingQuadsAreDrawnBeforeTheMeshAndQuadsWorkAfterIt) {
  for (bool deviceMesh : {false, true}) {
    SCOPED_TRACE(deviceMesh);
    Begin2DTest(*device);
    ASSERT_TRUE(device->IsBatching());
    device->SetColor(device->MakeColor(255, 0, 0, 255));
    device->DrawRect(0, 0, 32, 32); // waits in the batch
    krMesh mesh;
    MakeRect(mesh, deviceMesh, 16, 16, 48, 48, device->MakeColor(0, 0, 255, 255));
    ASSERT_FALSE(HasFatalFailure());
    mesh.Draw();
    // A textured quad afterwards reads its own arrays, not the mesh's buffer or arrays.
    const uint32_t white = 0xFFFFFFFF;
    const int32_t texture = MakeTexture(*device, 1, 1, &white);
    device->SetTexture(texture, 0);
    device->SetColor(device->MakeColor(0, 255, 0, 255));
    device->DrawRect(40, 0, 64, 8);
    EXPECT_EQ(ReadPixel(*device, 4, 4), kRed);
    EXPECT_EQ(ReadPixel(*device, 20, 20), kBlue); // the mesh over the earlier quad
    EXPECT_EQ(ReadPixel(*device, 44, 44), kBlue);
    EXPECT_EQ(ReadPixel(*device, 50, 4), kGreen);
    device->SetTexture(0, 0);
    device->DeleteTexture(texture);
  }
}

TEST_F(GLMeshTest, TextureCoordinatesAndTheMeshTexture) {
  Begin2DTest(*device);
  const uint32_t red = device->MakeColor(255, 0, 0, 255), blue = device->MakeColor(0, 0, 255, 255);
  const uint32_t pixels[2] = {red, blue}; // 2 x 1: red left, blue right
  const int32_t texture = MakeTexture(*device, 2, 1, pixels);
  krMesh mesh;
  MakeRect(mesh, true, 0, 0, 64, 64, 0xFFFFFFFF, kPrimTriangleList, FvfTexCount(1));
  ASSERT_FALSE(HasFatalFailure());
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh.Lock(nullptr, nullptr);
  for (int32_t v = 0; v < 4; ++v) {
    float* t = nullptr;
    mesh.GetVertex(v, nullptr, nullptr, nullptr, &t);
    t[0] = uv[v][0];
    t[1] = uv[v][1];
  }
  mesh.Unlock();
  mesh.texture = texture;
  device->DrawMeshObject(&mesh);
  EXPECT_EQ(ReadPixel(*device, 8, 32), kRed);
  EXPECT_EQ(ReadPixel(*device, 56, 32), kBlue);
  EXPECT_EQ(device->GetStageTexture(0), texture);
}

TEST_F(GLMeshTest, ShadedMeshes) {
  Begin2DTest(*device);
  krMesh mesh;
  MakeRect(mesh, true, 0, 0, 32, 32, device->MakeColor(0, 255, 0, 255));
  ASSERT_FALSE(HasFatalFailure());
  krShader noDraw;
  noDraw.flags |= kShaderNoDraw;
  device->DrawShadedMesh(&mesh, &noDraw);
  EXPECT_EQ(ReadPixel(*device, 16, 16), kBlack);

  // A shader that captures the world: the mesh is drawn with the captured world matrix.
  krShader shader;
  KRMATRIX shift;
  shift.At(3, 0) = 32; // 32 pixels to the right
  device->SetWorld(shift);
  mesh.shader = &shader;
  mesh.Draw(); // captures, then draws shaded
  device->ResetWorld();
  EXPECT_EQ(ReadPixel(*device, 16, 16), kBlack);
  EXPECT_EQ(ReadPixel(*device, 48, 16), kGreen);

  // With shaders switched off the shaded draw is the plain one, in place.
  device->EnableShaders(false);
  device->DrawMeshObject(&mesh);
  EXPECT_EQ(ReadPixel(*device, 16, 16), kGreen);
  device->EnableShaders(true);
}

TEST_F(GLMeshTest, AMeshQueuedInTheFramesThreeDPassIsDrawn) {
  // The 3D view's frame: the draw3D step queues into draw stack 0, which the frame then draws.
  krMesh mesh;
  MakeRect(mesh, true, -1, -1, 1, 1, device->MakeColor(255, 255, 255, 255));
  ASSERT_FALSE(HasFatalFailure());
  const KRMATRIX projection = krRDevBase::PerspectiveMatrix(90, 1, 0.5f, 10);
  const KRMATRIX view = MatrixLookAt({0, 0, 2}, {0, 0, 0}, {0, 1, 0});
  defFrameSteps steps;
  steps.projection = &projection;
  steps.view = &view;
  steps.width = kGLTestSize;
  steps.height = kGLTestSize;
  steps.draw3D = [&] {
    device->SetCullMode(kCullNone);
    device->QueueNode(&mesh, nullptr, 0);
  };
  // The frame presents; read the pixels before that, at the end of the 2D step.
  defRGBA centre, corner;
  steps.draw2D = [&] {
    centre = ReadPixel(*device, 32, 32);
    corner = ReadPixel(*device, 2, 2);
  };
  device->SetClearColor(0xFF000000);
  device->Clear(kClearColor | kClearDepth);
  ASSERT_TRUE(DrawDeviceFrame(*device, steps));
  EXPECT_EQ(centre, kWhite);
  EXPECT_EQ(corner, kBlack);
}

} // namespace
