// Pixels drawn by the headless device: clears, rectangles and quads, textured quads through the
// stage combiners, depth and alpha tests, blending, viewport, write mask and clip planes.
#include "engine/render/kr_shader.h"
#include "tests/render_gl/gl_fixture.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

// Alpha takes part in the comparison of defRGBA, so these constants are opaque. kBlack equals the
// default clear colour of Begin2DTest and therefore means "nothing was drawn here".
constexpr defRGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
constexpr defRGBA kBlack{0, 0, 0, 255};

TEST_F(GLDeviceTest, ClearFillsTheTargetWithTheClearColourExactly) {
  // Three different channel values make a swapped red and blue visible, which a grey would hide.
  device->SetClearColor(device->MakeColor(10, 200, 30, 255));
  device->Clear(kClearColor);
  // The four corners, where 63 is the last pixel of the 64-pixel target, and one point off the
  // centre, so a clear that covers only part of the target is noticed.
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {31, 17}})
    EXPECT_EQ(ReadPixel(*device, x, y), (defRGBA{10, 200, 30, 255})) << x << "," << y;
}

TEST_F(GLDeviceTest, RectanglesUseTopLeftPixelCoordinatesAndTheQuadColours) {
  Begin2DTest(*device);
  device->SetColor(device->MakeColor(255, 0, 0, 255));
  device->DrawRect(8, 4, 24, 12); // x 8..23, y 4..11 from the top
  EXPECT_EQ(ReadPixel(*device, 8, 4), kRed);
  EXPECT_EQ(ReadPixel(*device, 23, 11), kRed);
  // The right and bottom edges are exclusive: the centre of pixel 24 lies at 24.5, beyond the edge
  // at 24, and the centre of row 12 at 12.5, beyond the edge at 12.
  EXPECT_EQ(ReadPixel(*device, 24, 11), kBlack);
  EXPECT_EQ(ReadPixel(*device, 8, 12), kBlack);
  EXPECT_EQ(ReadPixel(*device, 7, 4), kBlack);

  // Vertex colours persist until changed and are interpolated across the quad.
  device->SetQuadColors(device->MakeColor(0, 0, 0, 255), device->MakeColor(255, 0, 0, 255),
                        device->MakeColor(255, 0, 0, 255), device->MakeColor(0, 0, 0, 255));
  // The first and last colours belong to the left edge and the middle two to the right, so red
  // rises from left to right while each column has one colour.
  device->DrawRect(0, 32, 64, 48);
  // Red at pixel x is (x + 0.5) / width * 255.
  EXPECT_TRUE(Near(ReadPixel(*device, 32, 40), {130, 0, 0, 255}));
  // Worked out for the 64-pixel width: 2.5 / 64 * 255 = 9.96 and 61.5 / 64 * 255 = 245.04. Near
  // allows a difference of 1 for rounding.
  EXPECT_TRUE(Near(ReadPixel(*device, 2, 40), {10, 0, 0, 255}));
  EXPECT_TRUE(Near(ReadPixel(*device, 61, 40), {245, 0, 0, 255}));
  device->DrawRect(0, 50, 8, 58); // same colours again without a SetColor
  // The same ramp now spans 8 pixels, so pixel 1 has 1.5 / 8 * 255 = 47.8, rounded to 48.
  EXPECT_TRUE(Near(ReadPixel(*device, 1, 54), {48, 0, 0, 255}));
}

TEST_F(GLDeviceTest, QuadsAndTrianglesInThreeDimensions) {
  Begin2DTest(*device);
  // A perspective camera looking down -z at a quad at z = -2 that fills half the view's width.
  device->SetPerspective(90, 1, 1, 10);
  // With a 90 degree view the half-width at distance 2 is 2 * tan(45) = 2, so x from -1 to 1
  // covers the middle half, pixels 16 to 47. Pixel 17 is therefore inside and pixel 14 outside.
  const KRVEC3 quad[4] = {{-1, 1, -2}, {1, 1, -2}, {1, -1, -2}, {-1, -1, -2}};
  device->DrawQuad(quad, device->MakeColor(0, 255, 0, 255));
  EXPECT_EQ(ReadPixel(*device, 32, 32), kGreen);
  EXPECT_EQ(ReadPixel(*device, 17, 17), kGreen);
  EXPECT_EQ(ReadPixel(*device, 14, 32), kBlack);

  const uint32_t corners[4] = {device->MakeColor(0, 0, 255, 255), device->MakeColor(0, 0, 255, 255),
                               device->MakeColor(0, 0, 255, 255),
                               device->MakeColor(0, 0, 255, 255)};
  // The quad lies at the same depth as the green one and covers it because Begin2DTest turned the
  // depth test off.
  device->DrawQuadColors(quad, corners);
  EXPECT_EQ(ReadPixel(*device, 32, 32), kBlue);

  // The triangle is the first three vertices: the lower-left corner stays uncovered.
  device->SetClearColor(0xFF000000);
  device->Clear(kClearColor);
  device->SetColor(device->MakeColor(255, 0, 0, 255));
  device->DrawTriangle(quad);
  // The vertices land at about (16, 16), (48, 16) and (48, 48), so the long edge is the falling
  // diagonal. (45, 20) lies above it and (20, 45) below it.
  EXPECT_EQ(ReadPixel(*device, 45, 20), kRed);
  EXPECT_EQ(ReadPixel(*device, 20, 45), kBlack);
}

TEST_F(GLDeviceTest, TexturedQuadSamplesTheImageTopRowAtTheTop) {
  Begin2DTest(*device);
  const uint32_t red = device->MakeColor(255, 0, 0, 255), blue = device->MakeColor(0, 0, 255, 255);
  const uint32_t pixels[4] = {red, red, blue, blue}; // 2 x 2: red row over blue row
  const int32_t t = MakeTexture(*device, 2, 2, pixels);
  ASSERT_GT(t, 0);
  device->SetTexture(t, 0);
  // The vertex colour is still the white set by Begin2DTest, so modulating by it leaves the texels
  // unchanged. Each texel row covers 32 pixel rows, which puts y = 8 in the red row and y = 56 in
  // the blue.
  device->DrawRect(0, 0, 64, 64);
  EXPECT_EQ(ReadPixel(*device, 32, 8), kRed);
  EXPECT_EQ(ReadPixel(*device, 32, 56), kBlue);

  // A texture rectangle picks the lower half only.
  device->SetQuadTexRect(0, 0.5f, 1, 1, 0);
  device->DrawRect(0, 0, 64, 64);
  EXPECT_EQ(ReadPixel(*device, 32, 8), kBlue);
  device->ResetQuadTexCoords(0);

  // Unbinding draws the plain colour again.
  device->SetTexture(0, 0);
  device->SetColor(device->MakeColor(0, 255, 0, 255));
  device->DrawRect(0, 0, 64, 64);
  EXPECT_EQ(ReadPixel(*device, 32, 8), kGreen);
}

TEST_F(GLDeviceTest, StageCombinersModulateSelectAndAddAcrossTwoStages) {
  Begin2DTest(*device);
  const uint32_t grey = device->MakeColor(128, 128, 128, 255);
  const uint32_t stage1 = device->MakeColor(0, 0, 100, 255);
  const int32_t a = MakeTexture(*device, 1, 1, &grey);
  const int32_t b = MakeTexture(*device, 1, 1, &stage1);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  device->SetColor(device->MakeColor(255, 128, 0, 255));
  device->SetTexture(a, 0);

  struct Case {
    int32_t op, arg1, arg2;
    defRGBA expected;
  };
  // Grey 128 meets diffuse (255, 128, 0). Modulate gives 255 * 128 / 255 = 128 and 128 * 128 / 255
  // = 64. Add clamps 255 + 128 and 128 + 128 to 255. Subtract is arg1 - arg2: 255 - 128 = 127, and
  // 0 - 128 clamps to 0. Alpha stays 255 even for subtract, where 255 - 255 would be 0, because
  // the colour operation leaves the alpha combiner alone.
  const Case cases[] = {
      {kTopModulate, kTaTexture, kTaDiffuse, {128, 64, 0, 255}},
      {kTopModulate2x, kTaTexture, kTaDiffuse, {128, 64, 0, 255}}, // no doubling here
      {kTopSelectArg1, kTaTexture, kTaDiffuse, {128, 128, 128, 255}},
      {kTopSelectArg2, kTaTexture, kTaDiffuse, {255, 128, 0, 255}},
      {kTopAdd, kTaTexture, kTaDiffuse, {255, 255, 128, 255}},
      {kTopSubtract, kTaDiffuse, kTaTexture, {127, 0, 0, 255}},
      {kTopSelectArg1, kTaTexture | kTaComplement, kTaDiffuse, {127, 127, 127, 255}},
  };
  for (const Case& c : cases) {
    device->SetTextureColorOp(0, c.op, c.arg1, c.arg2);
    // The rectangle covers the whole target with blending off, so each case overwrites the last
    // and no clear is needed between them.
    device->DrawRect(0, 0, 64, 64);
    EXPECT_TRUE(Near(ReadPixel(*device, 32, 32), c.expected)) << "operation " << c.op;
  }

  // Stage 1 adds its texture to what stage 0 produced.
  device->SetTextureColorOp(0, kTopModulate, kTaTexture, kTaDiffuse);
  device->SetTexture(b, 1);
  // kTaCurrent is the result of the stage before: (128, 64, 0) from stage 0 plus (0, 0, 100) from
  // texture b gives (128, 64, 100).
  device->SetTextureColorOp(1, kTopAdd, kTaTexture, kTaCurrent);
  device->DrawRect(0, 0, 64, 64);
  EXPECT_TRUE(Near(ReadPixel(*device, 32, 32), {128, 64, 100, 255}));

  // The texture factor is the constant argument of every stage.
  device->SetTextureFactor(device->MakeColor(0, 50, 0, 255));
  // Texture b stays bound to stage 1 but is no longer an argument, so blue drops back to 0 while
  // green becomes 64 + 50 = 114.
  device->SetTextureColorOp(1, kTopAdd, kTaFactor, kTaCurrent);
  device->DrawRect(0, 0, 64, 64);
  EXPECT_TRUE(Near(ReadPixel(*device, 32, 32), {128, 114, 0, 255}));

  // A disabled stage passes the previous result through.
  device->DisableTextureStage(1);
  device->DrawRect(0, 0, 64, 64);
  EXPECT_TRUE(Near(ReadPixel(*device, 32, 32), {128, 64, 0, 255}));
}

TEST_F(GLDeviceTest, ColorOpModulateOfTextureAndDiffuseSetsTheCombinerWithoutScale) {
  device->SetTextureColorOp(0, kTopModulate2x, kTaTexture, kTaDiffuse);
  GLint mode = 0, combine = 0, src0 = 0, src1 = 0, op0 = 0;
  GLfloat scale = 0;
  // glGetTexEnv reads the active texture unit, so these queries depend on unit 0 being active
  // after the call for stage 0.
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &combine);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE0_RGB, &src0);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE1_RGB, &src1);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_OPERAND0_RGB, &op0);
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
  EXPECT_EQ(mode, GL_COMBINE);
  EXPECT_EQ(combine, GL_MODULATE);
  EXPECT_EQ(src0, GL_TEXTURE);
  EXPECT_EQ(src1, GL_PRIMARY_COLOR);
  EXPECT_EQ(op0, GL_SRC_COLOR);
  // The factor of kTopModulate2x would have to appear here as 2. The 1 matches the undoubled
  // pixels expected in the previous test.
  EXPECT_EQ(scale, 1.0f);

  // Selecting the first argument becomes GL_REPLACE, which reads source 0 only, so the 0 passed as
  // second argument has no effect on the result.
  device->SetTextureAlphaOp(0, kTopSelectArg1, kTaDiffuse, 0);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, &combine);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, &src0);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, &op0);
  EXPECT_EQ(combine, GL_REPLACE);
  EXPECT_EQ(src0, GL_PRIMARY_COLOR);
  EXPECT_EQ(op0, GL_SRC_ALPHA);
}

TEST_F(GLDeviceTest, DepthTestKeepsTheNearerQuadAndDepthWriteOffKeepsTheOldDepth) {
  Begin2DTest(*device);
  // This has to follow Begin2DTest, which sets an orthographic projection of its own.
  device->SetPerspective(90, 1, 1, 10);
  const KRVEC3 near[4] = {{-1, 1, -2}, {1, 1, -2}, {1, -1, -2}, {-1, -1, -2}};
  // At distance 4 the half-width of the view is 4, so this quad fills the whole target, while the
  // near one covers only pixels 16 to 47. That leaves (4, 4) to the far quad alone.
  const KRVEC3 far[4] = {{-4, 4, -4}, {4, 4, -4}, {4, -4, -4}, {-4, -4, -4}};
  device->EnableDepthTest(true);
  device->EnableDepthWrite(true);
  device->SetDepthFunc(kCmpLess);
  device->Clear(kClearColor | kClearDepth);
  // The near quad goes first on purpose: drawn last, it would end on top even without a depth
  // test.
  device->DrawQuad(near, device->MakeColor(255, 0, 0, 255));
  device->DrawQuad(far, device->MakeColor(0, 255, 0, 255));
  EXPECT_EQ(ReadPixel(*device, 32, 32), kRed); // the far quad is hidden behind
  EXPECT_EQ(ReadPixel(*device, 4, 4), kGreen); // and drawn around it

  // Without depth writes the near quad leaves no depth, so the far quad covers it.
  device->Clear(kClearColor | kClearDepth);
  // Switched off only after the clear, because Clear turns depth writing on again.
  device->EnableDepthWrite(false);
  device->DrawQuad(near, device->MakeColor(255, 0, 0, 255));
  device->DrawQuad(far, device->MakeColor(0, 255, 0, 255));
  EXPECT_EQ(ReadPixel(*device, 32, 32), kGreen);

  // Clear switches depth writing on first, so a cleared depth buffer is really cleared.
  device->Clear(kClearColor | kClearDepth);
  // Nothing here re-enables depth writing explicitly. Had the clear left it off, the near quad
  // would store no depth and the pixel would be green, as in the step before.
  device->DrawQuad(near, device->MakeColor(255, 0, 0, 255));
  device->DrawQuad(far, device->MakeColor(0, 255, 0, 255));
  EXPECT_EQ(ReadPixel(*device, 32, 32), kRed);
}

TEST_F(GLDeviceTest, AlphaTestDropsPixelsByTheirAlpha) {
  Begin2DTest(*device);
  // Both texels have the same red, so alpha alone decides which half survives.
  const uint32_t pixels[2] = {device->MakeColor(255, 0, 0, 0), device->MakeColor(255, 0, 0, 200)};
  const int32_t t = MakeTexture(*device, 2, 1, pixels); // left half clear, right half opaque-ish
  ASSERT_GT(t, 0);
  device->SetTexture(t, 0);
  // Begin2DTest turned the alpha test off and no enable call follows, so setting the function must
  // also switch the test on.
  device->SetAlphaFunc(kCmpGreater, 0);
  device->DrawRect(0, 0, 64, 64);
  EXPECT_EQ(ReadPixel(*device, 16, 32), kBlack);
  EXPECT_EQ(ReadPixel(*device, 48, 32), (defRGBA{255, 0, 0, 200}));

  device->Clear(kClearColor);
  // 200 / 255 = 0.78, which is not greater than 0.9.
  device->SetAlphaFunc(kCmpGreater, 0.9f); // 200/255 fails too
  device->DrawRect(0, 0, 64, 64);
  EXPECT_EQ(ReadPixel(*device, 48, 32), kBlack);

  device->EnableAlphaTest(false);
  device->DrawRect(0, 0, 64, 64);
  // With the test and blending both off, a pixel with alpha 0 is written like any other, its alpha
  // included.
  EXPECT_EQ(ReadPixel(*device, 16, 32), (defRGBA{255, 0, 0, 0}));
}

TEST_F(GLDeviceTest, BlendingMixesByTheBlendFactors) {
  Begin2DTest(*device, device->MakeColor(0, 0, 255, 255));
  // Like SetAlphaFunc, this also switches its feature on; Begin2DTest had left blending off.
  device->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
  device->SetColor(device->MakeColor(255, 0, 0, 128));
  device->DrawRect(0, 0, 32, 64);
  // The source factor is 128 / 255 = 0.502 and the destination factor 0.498. Red is 255 * 0.502 =
  // 128, blue 255 * 0.498 = 127, and alpha is blended too: 128 * 0.502 + 255 * 0.498 = 191.
  EXPECT_TRUE(Near(ReadPixel(*device, 16, 32), {128, 0, 127, 191}));

  device->SetBlendFunc(kBlendOne, kBlendOne); // additive
  device->SetColor(device->MakeColor(0, 100, 0, 0));
  device->DrawRect(32, 0, 64, 64);
  // The right half still holds the clear colour, so this is the plain sum (0, 100, 0, 0) + (0, 0,
  // 255, 255).
  EXPECT_EQ(ReadPixel(*device, 48, 32), (defRGBA{0, 100, 255, 255}));

  device->EnableBlend(false);
  device->DrawRect(32, 0, 64, 64);
  EXPECT_EQ(ReadPixel(*device, 48, 32), (defRGBA{0, 100, 0, 0}));
}

TEST_F(GLDeviceTest, ViewportIsGivenFromTheTopLeft) {
  device->SetViewport(0, 0, 16, 8);
  GLint v[4] = {};
  glGetIntegerv(GL_VIEWPORT, v);
  // OpenGL counts from the bottom, so a top edge of 0 with height 8 becomes 64 - 0 - 8 = 56.
  EXPECT_EQ(v[1], kGLTestSize - 8);
  EXPECT_EQ(v[3], 8);

  // Drawing a full-screen rectangle through a viewport at the top-left corner fills only it.
  Begin2DTest(*device);
  device->SetViewport(0, 0, 16, 8);
  device->SetColor(device->MakeColor(255, 0, 0, 255));
  // The whole 64 x 64 coordinate range is squeezed into 16 x 8 pixels, so a rectangle over all of
  // it stops at the viewport's edges; (2, 20) and (30, 2) lie outside.
  device->DrawRect(0, 0, 64, 64);
  EXPECT_EQ(ReadPixel(*device, 2, 2), kRed);
  EXPECT_EQ(ReadPixel(*device, 2, 20), kBlack);
  EXPECT_EQ(ReadPixel(*device, 30, 2), kBlack);

  device->Resize(32, 0); // a height of 0 counts as 1
  EXPECT_EQ(device->GetHeight(), 1);
  // Resize sets the viewport itself, so OpenGL must show the corrected height without a
  // SetViewport call.
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(v[3], 1);
}

TEST_F(GLDeviceTest, ColourWriteMaskAndClipPlanesLimitWhatIsWritten) {
  Begin2DTest(*device);
  device->SetColorWriteMask(kWriteGreen | kWriteAlpha);
  device->SetColor(0xFFFFFFFF);
  device->DrawRect(0, 0, 64, 64);
  // White was drawn, but red and blue are masked and keep the 0 of the black clear.
  EXPECT_EQ(ReadPixel(*device, 10, 10), kGreen);
  // Without this reset the white rectangles below would come out green.
  device->SetColorWriteMask(kWriteAll);

  device->Clear(kClearColor);
  device->SetClipRect(16, 16, 48, 48);
  device->DrawRect(0, 0, 64, 64);
  EXPECT_EQ(ReadPixel(*device, 32, 32), (defRGBA{255, 255, 255, 255}));
  // x = 8 lies left of the clip edge at 16, and in the next check y = 56 lies below the one at 48.
  EXPECT_EQ(ReadPixel(*device, 8, 32), kBlack);
  EXPECT_EQ(ReadPixel(*device, 32, 56), kBlack);

  // Forgetting plane 2 (the right edge) and switching the planes off and on keeps the others.
  device->SetClipPlane(2, nullptr);
  device->EnableClipPlanes(false);
  device->EnableClipPlanes(true);
  device->Clear(kClearColor);
  device->DrawRect(0, 0, 64, 64);
  // x = 60 was beyond the right edge at 48 and is now drawn, while x = 8 is still cut off by the
  // left plane, which was remembered while the planes were off.
  EXPECT_EQ(ReadPixel(*device, 60, 32), (defRGBA{255, 255, 255, 255}));
  EXPECT_EQ(ReadPixel(*device, 8, 32), kBlack);
  EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE2));
  device->EnableClipPlanes(false);
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
}

TEST_F(GLDeviceTest, LinesAndPointsUseTheCurrentColourAfterAColouredQuad) {
  Begin2DTest(*device);
  device->SetQuadColors(0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF);
  device->DrawRect(0, 0, 8, 8);
  device->SetColor(device->MakeColor(0, 255, 0, 255));
  // The quad colours are set to red again after SetColor, so the rectangle is drawn from the
  // colour array. The line must still come out in SetColor's green, not in this red.
  device->SetQuadColors(0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF);
  device->DrawRect(0, 0, 8, 8); // leaves the colour array's last colour behind
  // Two vertices of three floats. The half-pixel coordinates run through pixel centres, so the
  // line falls on row 20 without depending on how ties are rounded.
  const float line[] = {0.5f, 20.5f, 0, 63.5f, 20.5f, 0};
  device->DrawLines(line, 2, 0);
  EXPECT_EQ(ReadPixel(*device, 30, 20), kGreen);

  struct Point {
    float x, y, z;
    int32_t tag;
  };
  const Point points[] = {{40.5f, 40.5f, 0, 1}, {50.5f, 50.5f, 0, 2}};
  // The tag makes the record 16 bytes long, so the stride has to be respected. Read as packed
  // floats, the second position would start at the first point's tag.
  device->DrawPoints(points, 2, sizeof(Point), 1);
  EXPECT_EQ(ReadPixel(*device, 40, 40), kGreen);
  EXPECT_EQ(ReadPixel(*device, 50, 50), kGreen);
  EXPECT_EQ(ReadPixel(*device, 45, 45), kBlack);
}

TEST_F(GLDeviceTest, ShadedRectanglesFollowTheShaderSwitch) {
  Begin2DTest(*device);
  krShader hidden;
  hidden.flags = kShaderNoDraw;
  device->SetColor(device->MakeColor(255, 0, 0, 255));
  device->DrawShadedRect(0, 0, 64, 64, &hidden);
  EXPECT_EQ(ReadPixel(*device, 32, 32), kBlack);

  // With shaders off, a shaded rectangle is exactly a plain one with stage 0's texture.
  const uint32_t blue = device->MakeColor(0, 0, 255, 255);
  const int32_t t = MakeTexture(*device, 1, 1, &blue);
  device->SetTexture(t, 0);
  device->SetColor(0xFFFFFFFF);
  device->EnableShaders(false);
  // The shader is the same one that drew nothing above. With shaders off its no-draw flag is
  // ignored too, and the white colour leaves the blue texture unchanged.
  device->DrawShadedRect(0, 0, 64, 64, &hidden);
  EXPECT_EQ(ReadPixel(*device, 32, 32), kBlue);
  EXPECT_TRUE(device->GetStateFlags() & kGLStateShadersOff);
  device->EnableShaders(true);
  EXPECT_FALSE(device->GetStateFlags() & kGLStateShadersOff);
}

} // namespace
