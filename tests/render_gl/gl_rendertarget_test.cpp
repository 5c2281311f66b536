// Render targets on both methods: framebuffer objects, and copies from the back buffer where
// framebuffer objects are turned off.
#include "tests/render_gl/gl_fixture.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

// Runs each TEST_P below twice, once with flag 0 and once with kGLNoFramebuffers, on a fresh
// device per test. The usual path is to make a render texture, select it with SetRenderTarget,
// clear or draw, then select target 0 and read the texture back through OpenGL. Selecting target 0
// before reading matters, because the copying method fills the texture only when the target is
// released. The expected pixels are the same for both methods.
class GLRenderTargetTest : public ::testing::TestWithParam<uint32_t> {
protected:
  void SetUp() override {
    device = MakeTestDevice(GetParam());
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the device
    // without checking it again.
    ASSERT_NE(device, nullptr) << "no headless OpenGL context could be made on this machine";
  }
  // The render texture's level 0 (face or layer 0) as red, green, blue, alpha bytes.
  std::vector<uint8_t> Contents(int32_t texture, GLenum faceTarget = 0) {
    // The texture is bound straight through OpenGL and stays bound afterwards. Four bytes per
    // pixel leave no row padding, so width * height * depth * 4 bytes hold the image. A cube map
    // needs faceTarget, since glGetTexImage takes a single face and not GL_TEXTURE_CUBE_MAP
    // itself.
    const GLTexture* t = device->GetTextureRecord(texture);
    std::vector<uint8_t> out((size_t)t->width * t->height * t->depth * 4);
    glBindTexture(t->target, t->name);
    glGetTexImage(faceTarget ? faceTarget : t->target, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  std::unique_ptr<GLRDev> device;
};

// The names given here replace the numeric parameter in the test's name, so a failure tells which
// method broke.
INSTANTIATE_TEST_SUITE_P(Methods, GLRenderTargetTest,
                         ::testing::Values(0u, (uint32_t)kGLNoFramebuffers), [](const auto& info) {
                           return info.param ? "CopyToTexture" : "FramebufferObjects";
                         });

TEST_P(GLRenderTargetTest, DrawingIntoATargetEndsUpInItsTexture) {
  const int32_t target = device->CreateRenderTexture(16, 16, kTex2D | kTexAlpha, 0, 0);
  ASSERT_GT(target, 0);
  EXPECT_EQ(device->GetTextureRecord(target)->renderTarget->UsesFramebuffer(), GetParam() == 0);
  // The window starts blue, a colour neither half of the target uses.
  Begin2DTest(*device, device->MakeColor(0, 0, 255, 255));
  device->SetRenderTarget(target, 0, 0);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 16);
  device->SetClearColor(device->MakeColor(0, 255, 0, 255));
  device->Clear(kClearColor);
  // The projection has to match the 16 x 16 target. Its y axis points down, so the rectangle from
  // y = 8 to 16 is the lower half, and the upper half keeps the green of the clear.
  device->SetOrtho2D(16, 16, 0, 1);
  device->SetColor(device->MakeColor(255, 0, 0, 255));
  device->DrawRect(0, 8, 16, 16); // the lower half of the target red
  // Going back to the window ends the drawing into the target and must come before the texture is
  // read. The viewport goes from 16 back to the window's size with it.
  device->SetRenderTarget(0, 0, 0);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kGLTestSize);

  const std::vector<uint8_t> pixels = Contents(target);
  // Texture rows start at the bottom of what was drawn.
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[1], 0);
  // Row 15 is the top one and starts at byte 15 * 16 * 4 = 960; the byte after it is that pixel's
  // green.
  EXPECT_EQ(pixels[(15 * 16) * 4 + 1], 255); // top row green
  EXPECT_EQ(pixels[(15 * 16) * 4 + 0], 0);

  // Drawn on the window, the texture shows its contents.
  device->SetOrtho2D(kGLTestSize, kGLTestSize, 0, 1);
  // Replaces the red left from the rectangle above, which would otherwise tint the texture.
  device->SetColor(0xFFFFFFFF);
  device->SetTexture(target, 0);
  device->DrawRect(0, 0, 64, 64);
  // The top of the window's quad shows texture row 0, the bottom of what was drawn, so the picture
  // appears upside down: red at y = 8 and green at y = 56.
  EXPECT_EQ(ReadPixel(*device, 32, 8), (defRGBA{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixel(*device, 32, 56), (defRGBA{0, 255, 0, 255}));
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(GLRenderTargetTest, CubeFacesAreDrawnOneAtATime) {
  const int32_t cube = device->CreateRenderTexture(8, 8, kTexCube, 0, 0);
  ASSERT_GT(cube, 0);
  EXPECT_EQ(device->GetTextureRecord(cube)->target, (uint32_t)GL_TEXTURE_CUBE_MAP);
  // Six faces of 8 x 8 pixels at three bytes each, as no alpha was asked for: 1152 bytes.
  EXPECT_EQ(device->GetTextureRecord(cube)->size, 8 * 8 * 6 * 3);
  for (int32_t face : {0, 3}) {
    // Face 3 is selected while face 0 is still the target, with no return to the window between
    // them; face 0 must keep its own clear colour. The red value is face * 60, so 0 and 180.
    device->SetRenderTarget(cube, face, 0);
    device->SetClearColor(device->MakeColor(face * 60, 0, 255, 255));
    device->Clear(kClearColor);
  }
  device->SetRenderTarget(0, 0, 0);
  EXPECT_EQ(Contents(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X)[0], 0);
  // The cube face constants follow one another, so adding the face index gives that face's target.
  EXPECT_EQ(Contents(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3)[0], 180);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(GLRenderTargetTest, TargetsThatCannotExistGiveNoIndex) {
  EXPECT_EQ(device->CreateRenderTexture(0, 16, kTex2D, 0, 0), 0);
  EXPECT_EQ(device->CreateRenderTexture(device->GetCaps().maxTextureSize + 1, 4, kTex2D, 0, 0), 0);
  EXPECT_EQ(device->CreateRenderTexture(8, 4, kTexCube, 0, 0), 0); // faces are square
  // A refused request must leave no texture record behind.
  EXPECT_EQ(device->GetTextureCount(), 0);
  // A target that is not a render texture empties the slot.
  const uint32_t white = 0xFFFFFFFF;
  const int32_t plain = MakeTexture(*device, 1, 1, &white);
  device->SetRenderTarget(plain, 0, 0);
  // Starts at -1 so that a 0 can only come from the query.
  GLint framebuffer = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  EXPECT_EQ(framebuffer, 0);
}

TEST_P(GLRenderTargetTest, DeletingABoundTargetReturnsToTheWindow) {
  const int32_t target = device->CreateRenderTexture(16, 16, kTex2D | kTexAlpha, 0, 0);
  ASSERT_GT(target, 0);
  const int64_t bytes = device->GetTextureBytes();
  EXPECT_EQ(bytes, 16 * 16 * 4);
  device->SetRenderTarget(target, 0, 0);
  // The target is deleted while it is still selected. Its 16 * 16 * 4 = 1024 bytes leave the
  // total, and the clear that follows must land in the window.
  device->DeleteTexture(target);
  EXPECT_EQ(device->GetTextureBytes(), 0);
  Begin2DTest(*device, device->MakeColor(0, 0, 255, 255));
  EXPECT_EQ(ReadPixel(*device, 40, 40), (defRGBA{0, 0, 255, 255}));
  device->SetRenderTarget(0, 0, 0); // nothing left to release
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Needs framebuffer objects, so it makes its own device with the default flags instead of running
// for both methods.
TEST(GLFramebufferTarget, AlphaDepthTargetsAreRGBA8WithADepthBufferAndShareDrawBuffers) {
  auto device = MakeTestDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->UsesFramebufferObjects());
  const uint32_t flags = kTex2D | kTexAlpha | kTexDepthBuffer;
  const int32_t a = device->CreateRenderTexture(16, 16, flags, 0, 0);
  const int32_t b = device->CreateRenderTexture(16, 16, flags, 0, 0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  const GLTexture* record = device->GetTextureRecord(a);
  EXPECT_EQ(record->internalFormat, (uint32_t)GL_RGBA8);
  ASSERT_NE(record->renderTarget, nullptr);
  EXPECT_NE(record->renderTarget->depthBuffer, 0u);
  GLint depthBits = 0;
  glBindRenderbuffer(GL_RENDERBUFFER, record->renderTarget->depthBuffer);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &depthBits);
  EXPECT_EQ(depthBits, 24);

  device->SetRenderTarget(a, 0, 0);
  // The third argument picks the draw buffer: a goes to colour attachment 0 and b to attachment 1
  // of the same framebuffer. Both have the same size and format.
  device->SetRenderTarget(b, 0, 1);
  GLint draw0 = 0, draw1 = 0;
  glGetIntegerv(GL_DRAW_BUFFER0, &draw0);
  glGetIntegerv(GL_DRAW_BUFFER1, &draw1);
  EXPECT_EQ(draw0, GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(draw1, GL_COLOR_ATTACHMENT1);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
  // One clear reaches both attachments.
  device->SetClearColor(device->MakeColor(255, 255, 0, 255));
  device->Clear(kClearColor | kClearDepth);
  device->SetRenderTarget(0, 0, 0);
  GLint back = 0;
  glGetIntegerv(GL_DRAW_BUFFER0, &back);
  EXPECT_NE(back, GL_COLOR_ATTACHMENT0);
  for (int32_t t : {a, b}) {
    uint8_t pixel[16 * 16 * 4] = {};
    glBindTexture(GL_TEXTURE_2D, device->GetTextureRecord(t)->name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255) << t;
    EXPECT_EQ(pixel[1], 255) << t;
    EXPECT_EQ(pixel[2], 0) << t;
  }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GLCopyTarget, ACopyNeverReadsBeyondTheBackBuffer) {
  // The window is only 16 pixels wide and high, smaller than the 32 x 32 target, so a copy of the
  // whole target would read past its edge.
  auto device = MakeTestDevice(kGLNoFramebuffers, 16);
  ASSERT_NE(device, nullptr);
  const int32_t big = device->CreateRenderTexture(32, 32, kTex2D | kTexAlpha, 0, 0);
  ASSERT_GT(big, 0);
  device->SetRenderTarget(big, 0, 0);
  device->SetClearColor(device->MakeColor(255, 0, 0, 255));
  device->Clear(kClearColor);
  device->SetRenderTarget(0, 0, 0); // copies the 16 x 16 the window has
  uint8_t pixels[32 * 32 * 4] = {};
  glBindTexture(GL_TEXTURE_2D, device->GetTextureRecord(big)->name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  EXPECT_EQ(pixels[0], 255);
  // Pixel (15, 15) is the last one the window covers. The texture's rows are 32 pixels long, which
  // gives byte (15 * 32 + 15) * 4 = 1980. Pixels beyond it are not checked.
  EXPECT_EQ(pixels[(15 * 32 + 15) * 4], 255);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
