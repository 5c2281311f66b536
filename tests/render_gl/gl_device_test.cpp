// The device on its contexts: own, borrowed and none; what it reports about the context; the
// features the settings turn off; lights, fog and material kept for shader parameters.
#include "engine/render/gl/kr_gltranslate.h"
#include "engine/render/gl/kr_rdfactory.h"
#include "platform/gl_context.h"
#include "tests/render_gl/gl_fixture.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

namespace {

TEST(GLContext, HeadlessContextNeedsNoDisplayAndResizesItsPbuffer) {
  unsetenv("DISPLAY");
  std::string error;
  auto context = gl::CreateHeadlessContext(40, 30, gl::ContextConfig(), &error);
  ASSERT_NE(context, nullptr) << error;
  EXPECT_TRUE(context->IsCurrent());
  EXPECT_TRUE(gl::HasCurrentContext());
  int32_t w = 0, h = 0;
  ASSERT_TRUE(context->GetDrawableSize(&w, &h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  // Desktop OpenGL with the fixed-function pipeline.
  EXPECT_TRUE(epoxy_is_desktop_gl());
  // epoxy_gl_version() packs the version as major * 10 + minor, so 21 stands for OpenGL 2.1.
  EXPECT_GE(epoxy_gl_version(), 21);
  // A fixed-function call: a core profile context would answer it with GL_INVALID_OPERATION, which
  // the glGetError check below would catch.
  glLoadIdentity();
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  // The resize has to keep the context current. Both sizes are read again from the drawable, so a
  // leftover 40 x 30 fails the checks.
  ASSERT_TRUE(context->ResizeDrawable(20, 10));
  ASSERT_TRUE(context->GetDrawableSize(&w, &h));
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
  EXPECT_TRUE(context->IsCurrent());
  EXPECT_TRUE(context->SwapBuffers());
  context->ReleaseCurrent();
  EXPECT_FALSE(gl::HasCurrentContext());
}

TEST(GLContext, WindowContextOnAMissingDisplayFailsWithTheFirstStep) {
  std::string error;
  auto context = gl::CreateWindowContext(1, gl::ContextConfig(), ":97", &error);
  EXPECT_EQ(context, nullptr);
  // rfind with position 0 can match only at the very start, so a result of 0 means the message
  // begins with kErrorDeviceContext. An error from a later step would give npos instead.
  EXPECT_EQ(error.rfind(gl::kErrorDeviceContext, 0), 0u) << error;
}

TEST(GLDevice, InitWithoutWindowOrCurrentContextFails) {
  unsetenv("DISPLAY");
  // Init(nullptr) borrows whatever context is current, as the next test shows. A context left
  // current by an earlier test would let Init succeed here, so its absence is a hard precondition.
  ASSERT_FALSE(gl::HasCurrentContext());
  GLRDev device;
  EXPECT_FALSE(device.Init(nullptr));
  EXPECT_FALSE(device.IsInitialised());
  EXPECT_EQ(device.CreateTexture(TextureDesc()), 0); // harmless before a context exists
}

TEST(GLDevice, BorrowsTheCurrentContextAndLeavesItAlone) {
  unsetenv("DISPLAY");
  std::string error;
  // The context is declared outside the inner block so that it outlives the device, which is
  // destroyed at the closing brace.
  auto context = gl::CreateHeadlessContext(32, 16, gl::ContextConfig(), &error);
  ASSERT_NE(context, nullptr) << error;
  {
    GLRDev device;
    ASSERT_TRUE(device.Init(nullptr));
    EXPECT_TRUE(device.GetStateFlags() & kGLStateBorrowed);
    // No size was passed to Init, so 32 x 16 can only come from the borrowed context's drawable.
    EXPECT_EQ(device.GetWidth(), 32);
    EXPECT_EQ(device.GetHeight(), 16);
    const uint32_t white = 0xFFFFFFFF;
    EXPECT_GT(MakeTexture(device, 1, 1, &white), 0);
    EXPECT_TRUE(device.Present());
  }
  // The device is gone; the caller's context is still current and draws.
  ASSERT_TRUE(context->IsCurrent());
  // Being current is not enough: clearing to green and reading the pixel back shows that the
  // context still renders after the device's destructor has run.
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t pixel[4] = {};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GLDevice, DeviceKindZeroGivesTheOpenGLDevice) {
  for (int32_t kind : {kDeviceKindDirect3D9, kDeviceKindOpenGL}) {
    // Both kinds end in the same class, so asking for Direct3D 9 is not an error here; it also
    // yields a GLRDev.
    auto device = CreateRenderDevice(kind);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->GetName(), "GL");
    EXPECT_NE(dynamic_cast<GLRDev*>(device.get()), nullptr);
    // Red goes into the low byte and alpha into the high one: 255 | 0 << 8 | 0 << 16 | 255 << 24 =
    // 0xFF0000FF. With blue in the low byte the same call would give 0xFFFF0000.
    EXPECT_EQ(device->MakeColor(255, 0, 0, 255), 0xFF0000FFu);
  }
}

TEST_F(GLDeviceTest, DescriptionNamesTheDriverAndCapabilitiesComeFromItsVersion) {
  const std::string description = device->GetDescription();
  EXPECT_EQ(description.rfind("GL ", 0), 0u);
  // glGetString needs a current context; the device built in SetUp has already made one current on
  // this thread.
  EXPECT_NE(description.find((const char*)glGetString(GL_RENDERER)), std::string::npos);
  const defGLCaps& caps = device->GetCaps();
  EXPECT_EQ(caps.version, epoxy_gl_version());
  // Mesa's compatibility profile has every group but the WGL pixel buffers.
  EXPECT_EQ(caps.mask, 0x7Fu);
  EXPECT_TRUE(device->UsesFramebufferObjects());
  EXPECT_GE(caps.textureUnits, 4);
  // OpenGL itself promises at least 8 fixed-function lights and 6 clip planes, so smaller numbers
  // here would point to a failed query rather than a modest driver.
  EXPECT_GE(caps.maxLights, 8);
  EXPECT_GE(caps.maxClipPlanes, 6);
  // The default state: depth test with less-or-equal, alpha test greater than 0, 2D texturing.
  GLint func = 0;
  // The defaults are read from OpenGL and not from the device's own records, so they hold only if
  // the device really sent them.
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LEQUAL);
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST(GLDevice, SettingsTurnOffFramebuffersVertexBuffersAndShaders) {
  struct Case {
    uint32_t disabled;
    uint32_t missing;
  };
  const Case cases[] = {{kGLNoFramebuffers, kGLCapFramebuffer},
                        {kGLNoVertexBuffers, kGLCap15},
                        {kGLNoShaders, kGLCap20 | kGLCap21},
                        {kGLNoAll, kGLCapFramebuffer | kGLCap15 | kGLCap20 | kGLCap21}};
  for (const Case& c : cases) {
    // Features are chosen at creation, so each row needs a device of its own; it is destroyed at
    // the end of the iteration, before the next one is made.
    auto device = MakeTestDevice(c.disabled);
    ASSERT_NE(device, nullptr);
    // The two mask checks work as a pair. The AND proves that the row's bits are gone, and the OR
    // proves that the remaining bits of 0x7F are still there, so a setting that switches off too
    // much fails as well.
    EXPECT_EQ(device->GetCaps().mask & c.missing, 0u) << c.disabled;
    EXPECT_EQ(device->GetCaps().mask | c.missing, 0x7Fu) << c.disabled;
    EXPECT_EQ(device->UsesFramebufferObjects(), !(c.disabled & kGLNoFramebuffers));
  }
}

TEST_F(GLDeviceTest, LightsBeyondTheTableAddressLightZero) {
  // An index past the end falls back to entry 0, so it neither touches memory outside the table
  // nor names a light that OpenGL lacks.
  device->SetLightPosition(device->GetCaps().maxLights + 3, KRVEC3(1, 2, 3));
  EXPECT_EQ(device->GetLight(0).position[0], 1);
  EXPECT_EQ(device->GetLight(0).position[2], 3);
  EXPECT_EQ(device->GetLight(0).position[3], 1); // w from the record
  GLfloat sent[4] = {};
  glGetLightfv(GL_LIGHT0, GL_POSITION, sent); // eye space: the model-view is the identity
  EXPECT_EQ(sent[1], 2);
  // No enable call came before this: setting a position is enough to switch on both the light and
  // lighting as a whole.
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(device->GetStateFlags() & kGLStateLighting);

  const float ambient[4] = {0.1f, 0.2f, 0.3f, 1}, diffuse[4] = {0.5f, 0.5f, 0.5f, 1};
  device->SetLightColors(1, ambient, diffuse, KRVEC3(0, 0, 5));
  glGetLightfv(GL_LIGHT1, GL_AMBIENT, sent);
  EXPECT_FLOAT_EQ(sent[2], 0.3f);
  device->DisableLight(1);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  // This is the master switch, and the state flag follows it rather than the single lights.
  device->EnableLighting(false);
  EXPECT_FALSE(device->GetStateFlags() & kGLStateLighting);
}

TEST_F(GLDeviceTest, FogColourWordsBecomeFloatsInRedFirstOrder) {
  krFog fog;
  fog.color = 0x00FF0000; // blue in this device's byte order
  fog.mode = kFogExp2;
  fog.density = 0.25f;
  device->SetFog(fog);
  // Float i is byte i of the word, counted from the low end, divided by 255. For 0x00FF0000 the
  // bytes are 0, 0, 255, 0, which gives 0, 0, 1, 0.
  const krFog& kept = device->GetFog();
  EXPECT_EQ(kept.colorFloats[0], 0);
  EXPECT_EQ(kept.colorFloats[2], 1);
  EXPECT_EQ(kept.colorFloats[3], 0);
  GLint mode = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_EXP2);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  fog.mode = kFogNone; // leaves the mode as it was
  // kFogNone translates to 0 (see the table in the last test), which is no OpenGL fog mode, so the
  // query must still return the GL_EXP2 set earlier.
  device->SetFog(fog);
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_EXP2);
  // Changes the colour alone, without a whole fog record. The low byte 0xFF is red, so the 1 moves
  // from the blue float to the red one.
  device->SetFogColor(0xFF0000FF);
  EXPECT_EQ(device->GetFog().colorFloats[0], 1);
  EXPECT_EQ(device->GetFog().colorFloats[2], 0);
}

TEST_F(GLDeviceTest, MaterialIsSetForTheMappedFaceAndRemembered) {
  const float diffuse[4] = {0.25f, 0.5f, 0.75f, 1};
  // Null pointers are accepted for colours the caller does not give; only the diffuse colour is
  // passed here.
  device->SetMaterial(kFaceBack, nullptr, diffuse, nullptr, nullptr, 200);
  GLfloat back[4] = {}, front[4] = {};
  glGetMaterialfv(GL_BACK, GL_DIFFUSE, back);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front);
  EXPECT_FLOAT_EQ(back[1], 0.5f);
  // If the front face also had 0.5, the call would have gone to both faces instead of the back
  // one.
  EXPECT_NE(front[1], 0.5f);
  EXPECT_FLOAT_EQ(device->GetMaterial().diffuse[2], 0.75f);
  EXPECT_EQ(device->GetMaterial().shininess, 200); // remembered as given, sent clamped
  GLfloat shininess = 0;
  glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
  // OpenGL accepts shininess from 0 to 128 and rejects 200 with GL_INVALID_VALUE, so the value has
  // to be clamped before it is sent. The glGetError check below would reveal an unclamped one.
  EXPECT_EQ(shininess, 128);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GLTranslate, Direct3DValuesMapToOpenGL) {
  struct Case {
    // The mappers in the table share this signature. TextureOperand takes a second argument, so it
    // is checked separately after the loop.
    uint32_t (*map)(int32_t);
    int32_t d3d;
    uint32_t gl;
  };
  // Several rows record losses. kTopModulate4x becomes plain GL_MODULATE and kTopAddSigned2x plain
  // GL_ADD_SIGNED, so the factor is not part of the translation. kTaComplement does not change the
  // source either; it shows up in the operand checked below.
  const Case cases[] = {
      {gltr::Comparison, kCmpNever, GL_NEVER},
      {gltr::Comparison, kCmpLessEqual, GL_LEQUAL},
      {gltr::Comparison, kCmpNotEqual, GL_NOTEQUAL},
      {gltr::Comparison, kCmpAlways, GL_ALWAYS},
      {gltr::Comparison, 9, 0},
      {gltr::BlendFactor, kBlendZero, GL_ZERO},
      {gltr::BlendFactor, kBlendOne, GL_ONE},
      {gltr::BlendFactor, kBlendInvSrcAlpha, GL_ONE_MINUS_SRC_ALPHA},
      {gltr::BlendFactor, kBlendInvDestColor, GL_ONE_MINUS_DST_COLOR},
      {gltr::BlendFactor, kBlendSrcAlphaSat, GL_SRC_ALPHA_SATURATE},
      {gltr::BlendFactor, kBlendFactor, GL_ZERO},
      {gltr::TextureOp, kTopModulate4x, GL_MODULATE},
      {gltr::TextureOp, kTopModulateInvColorAddAlpha, GL_MODULATE},
      {gltr::TextureOp, kTopMultiplyAdd, GL_MODULATE},
      {gltr::TextureOp, kTopAddSmooth, GL_ADD},
      {gltr::TextureOp, kTopAddSigned2x, GL_ADD_SIGNED},
      {gltr::TextureOp, kTopSubtract, GL_SUBTRACT},
      {gltr::TextureOp, kTopDotProduct3, GL_DOT3_RGBA},
      {gltr::TextureOp, kTopLerp, GL_INTERPOLATE},
      {gltr::TextureOp, kTopBumpEnvMap, GL_REPLACE},
      {gltr::TextureArg, kTaDiffuse, GL_PRIMARY_COLOR},
      {gltr::TextureArg, kTaTexture, GL_TEXTURE},
      {gltr::TextureArg, kTaFactor, GL_CONSTANT},
      {gltr::TextureArg, kTaConstant, GL_CONSTANT},
      {gltr::TextureArg, kTaSpecular, GL_PREVIOUS},
      {gltr::TextureArg, kTaTexture | kTaComplement, GL_TEXTURE},
      {gltr::AddressMode, kAddressMirror, GL_MIRRORED_REPEAT},
      {gltr::AddressMode, kAddressMirrorOnce, GL_MIRRORED_REPEAT},
      {gltr::AddressMode, kAddressClamp, GL_CLAMP},
      {gltr::AddressMode, kAddressBorder, GL_CLAMP_TO_BORDER},
      {gltr::AddressMode, 0, GL_REPEAT},
      {gltr::FillMode, kFillPoint, GL_POINT},
      {gltr::FillMode, kFillWireframe, GL_LINE},
      {gltr::FillMode, kFillSolidFlat, GL_FILL},
      {gltr::Primitive, kPrimLineStrip, GL_LINE_STRIP},
      {gltr::Primitive, kPrimTriangleFan, GL_TRIANGLE_FAN},
      {gltr::Primitive, kPrimTriangleList, GL_TRIANGLES},
      {gltr::FogMode, kFogExp, GL_EXP},
      {gltr::FogMode, kFogLinear, GL_LINEAR},
      {gltr::FogMode, kFogNone, 0},
      {gltr::MaterialFace, kFaceFront, GL_FRONT},
      {gltr::MaterialFace, kFaceBack, GL_BACK},
      {gltr::MaterialFace, 0, GL_FRONT_AND_BACK},
  };
  // A failure prints only the Direct3D value, not the mapper, so rows that share a number must be
  // told apart by the expected and actual results.
  for (const Case& c : cases) EXPECT_EQ(c.map(c.d3d), c.gl) << c.d3d;
  // With false the operand is for the colour combiner, with true for the alpha combiner. The
  // complement flag picks the inverted colour, and alpha replication picks the alpha even for
  // colour.
  EXPECT_EQ(gltr::TextureOperand(kTaTexture | kTaComplement, false),
            (uint32_t)GL_ONE_MINUS_SRC_COLOR);
  EXPECT_EQ(gltr::TextureOperand(kTaTexture | kTaAlphaReplicate, false), (uint32_t)GL_SRC_ALPHA);
  EXPECT_EQ(gltr::TextureOperand(kTaDiffuse, true), (uint32_t)GL_SRC_ALPHA);
}

} // namespace
