// Lights and fog on the headless device: a lit sphere mesh, fog over distance in each mode, and
// the light and fog records as the device keeps them.
#include "engine/render/kr_fog.h"
#include "engine/render/kr_mesh.h"
#include "engine/render/kr_meshshapes.h"
#include "engine/render/kr_vlight.h"
#include "tests/render_gl/gl_fixture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class GLLightTest : public GLDeviceTest {
protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    if (device) SetCurrentDevice(device.get());
  }
  void TearDown() override {
    if (device) {
      device->EnableLighting(false);
      device->EnableFog(false);
    }
    SetCurrentDevice(nullptr);
  }

  // A perspective camera at (0, 0, 4) looking at the origin, depth on, cleared to black.
  void Begin3D() {
    device->SetPerspective(45, 1, 1, 10);
    device->SetView(MatrixLookAt({0, 0, 4}, {0, 0, 0}, {0, 1, 0}));
    device->ResetWorld();
    device->EnableDepthTest(true);
    device->EnableDepthWrite(true);
    device->EnableBlend(false);
    device->EnableAlphaTest(false);
    device->SetCullMode(kCullBack);
    device->SetTexture(0, 0);
    device->SetColor(0xFFFFFFFF);
    device->SetClearColor(0xFF000000);
    device->Clear(kClearColor | kClearDepth);
  }
};

TEST_F(GLLightTest, ASphereIsLitOnTheLightsSideAndDarkOnTheOther) {
  Begin3D();
  krMesh sphere;
  ASSERT_TRUE(MakeSphereMesh(sphere, 24, 32, 1.0f, true));
  // Only diffuse light: no ambient and no specular part in the material.
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  device->SetMaterial(kFaceBoth, black, white, black, black, 0);
  krVLight light;
  light.MakeDirectional();
  // A light from the right and a little from the front (w = 0: a direction, in world space with
  // this view).
  light.position[0] = 1;
  light.position[2] = 0.3f;
  light.position[3] = 0;
  light.Apply(0);
  EXPECT_TRUE(device->GetStateFlags() & kGLStateLighting);
  sphere.Draw();

  const defRGBA lit = ReadPixel(*device, 32 + 12, 32), dark = ReadPixel(*device, 32 - 14, 32);
  const defRGBA centre = ReadPixel(*device, 32, 32), outside = ReadPixel(*device, 2, 2);
  EXPECT_GT(lit.r, 180) << lit;
  EXPECT_EQ(lit.r, lit.b); // white light on a white material
  EXPECT_LT(dark.r, 4) << dark;
  // The centre faces the viewer: the cosine to the light, 0.3 / |(1, 0, 0.3)|, of full brightness.
  EXPECT_NEAR(centre.r, 73, 8) << centre;
  EXPECT_EQ(outside, (defRGBA{0, 0, 0, 255}));

  // With the light off nothing lights the sphere; without lighting it takes the plain colour.
  light.Disable(0);
  device->Clear(kClearColor | kClearDepth);
  sphere.Draw();
  EXPECT_LT(ReadPixel(*device, 32 + 12, 32).r, 4);
  light.SwitchLighting(false);
  device->Clear(kClearColor | kClearDepth);
  sphere.Draw();
  EXPECT_EQ(ReadPixel(*device, 32 - 14, 32), (defRGBA{255, 255, 255, 255}));
}

TEST_F(GLLightTest, TheLightRecordAsTheDeviceKeepsIt) {
  // A default light is white, at the eye-space origin with w = 1 (identity model-view here).
  device->ResetView();
  device->ResetWorld();
  krVLight light;
  light.Apply(0);
  GLfloat position[4] = {9, 9, 9, 9}, diffuse[4] = {}, ambient[4] = {}, specular[4] = {};
  glGetLightfv(GL_LIGHT0, GL_POSITION, position);
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glGetLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(position[i], i == 3 ? 1.0f : 0.0f);
    EXPECT_EQ(diffuse[i], 1.0f);
    EXPECT_EQ(ambient[i], 1.0f);
    EXPECT_EQ(specular[i], 1.0f);
  }
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));

  // Beyond the platform's lights: light 0 takes the record, type and cone included.
  krVLight spot;
  spot.MakeSpot();
  spot.diffuse[1] = 0.25f;
  spot.theta = 0.5f;
  spot.Apply(device->GetCaps().maxLights);
  EXPECT_EQ(device->GetLight(0).type, kLightSpot);
  EXPECT_EQ(device->GetLight(0).theta, 0.5f);
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  EXPECT_EQ(diffuse[1], 0.25f);
  spot.Disable(device->GetCaps().maxLights);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

// Two white quads in eye space: a near one at z = -2 on the left, a far one at z = -8 on the
// right, under a 90-degree perspective; fogged towards blue.
struct FogCase {
  const char* what;
  int32_t mode;
  float start, end, density;
  float nearFactor, farFactor; // the part of the quad's own colour that stays
};

TEST_F(GLLightTest, FogGrowsWithDistanceInEachMode) {
  const FogCase cases[] = {
      {"linear", kFogLinear, 1, 10, 1, 8.0f / 9.0f, 2.0f / 9.0f},
      {"exponential", kFogExp, 0, 0, 0.2f, std::exp(-0.4f), std::exp(-1.6f)},
      {"squared exponential", kFogExp2, 0, 0, 0.1f, std::exp(-0.04f), std::exp(-0.64f)},
  };
  for (const FogCase& c : cases) {
    SCOPED_TRACE(c.what);
    device->SetPerspective(90, 1, 1, 20);
    device->ResetView();
    device->ResetWorld();
    device->EnableDepthTest(false);
    device->EnableBlend(false);
    device->SetCullMode(kCullNone);
    device->SetTexture(0, 0);
    device->SetClearColor(0xFF000000);
    device->Clear(kClearColor);
    krFog fog;
    fog.mode = c.mode;
    fog.start = c.start;
    fog.end = c.end;
    fog.density = c.density;
    fog.color = device->MakeColor(0, 0, 255, 255);
    fog.Apply();
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    const KRVEC3 nearQuad[4] = {{-2, 1, -2}, {-0.2f, 1, -2}, {-0.2f, -1, -2}, {-2, -1, -2}};
    const KRVEC3 farQuad[4] = {{1, 4, -8}, {8, 4, -8}, {8, -4, -8}, {1, -4, -8}};
    device->DrawQuad(nearQuad, 0xFFFFFFFF);
    device->DrawQuad(farQuad, 0xFFFFFFFF);
    const defRGBA nearPixel = ReadPixel(*device, 16, 32), farPixel = ReadPixel(*device, 48, 32);
    const int32_t nearRed = (int32_t)std::lround(255 * c.nearFactor);
    const int32_t farRed = (int32_t)std::lround(255 * c.farFactor);
    EXPECT_TRUE(Near(nearPixel, {nearRed, nearRed, 255, 255}, 4));
    EXPECT_TRUE(Near(farPixel, {farRed, farRed, 255, 255}, 4));
    EXPECT_GT(nearPixel.r, farPixel.r + 40);
  }
}

TEST_F(GLLightTest, TheFogRecordAsTheDeviceKeepsIt) {
  krFog fog;
  fog.start = 5;
  fog.color = 0x00FF0000; // blue in the OpenGL byte order, alpha 0
  fog.Apply();
  EXPECT_EQ(device->GetFog().start, 5.0f);
  const float expect[4] = {0, 0, 1, 0};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(device->GetFog().colorFloats[i], expect[i]);
    EXPECT_EQ(fog.colorFloats[i], expect[i]); // filled in the given record too
  }
  GLfloat sent[4] = {};
  glGetFloatv(GL_FOG_COLOR, sent);
  EXPECT_EQ(sent[2], 1.0f);

  // A record whose enabled byte is 0 switches fog off and leaves the stored settings alone.
  krFog off;
  off.enabled = 0;
  off.start = 99;
  off.Apply();
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_EQ(device->GetFog().start, 5.0f);
  EXPECT_EQ(off.colorFloats[0], 1.0f); // untouched
}

} // namespace
