// Compressed textures kept decoded on a software rasteriser: the driver's compressed levels are
// stored again as 8-bit texels, and a scene drawn from them shows what it showed from the
// compressed texture.
#include "engine/render/gl/kr_gldecoded.h"
#include "engine/render/kr_texturedesc.h"
#include "tests/render_gl/gl_fixture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kSceneSize = 128;
constexpr uint32_t kCompressedFlags = kTexMipmaps | kTexCompress | kTex2D; // a loaded picture's

// A 64 x 64 picture with colour and alpha changing in both directions and sharp edges, so that
// block compression has something to lose and each mip level differs. With fewer bytes per pixel
// it keeps some of the channels: blue, green, red (3); grey from green, alpha (2); alpha (1).
int32_t MakePicture(GLRDev& d, uint32_t flags, int32_t bytesPerPixel = 4) {
  constexpr int32_t kSide = 64;
  static constexpr int32_t kKept[5][4] = {{}, {3}, {1, 3}, {0, 1, 2}, {0, 1, 2, 3}};
  std::vector<uint8_t> pixels(kSide * kSide * (size_t)bytesPerPixel);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const float u = 2.0f * (float)x / kSide - 1;
      const uint8_t bgra[4] = {(uint8_t)(x * 4), (uint8_t)(((x / 8 + y / 8) & 1) ? 220 : 40),
                               (uint8_t)(255 - y * 3),
                               (uint8_t)(40 + 215 * (1 - u * u) * ((y & 16) ? 1.0f : 0.6f))};
      uint8_t* p = &pixels[(size_t)(y * kSide + x) * (size_t)bytesPerPixel];
      for (int32_t c = 0; c < bytesPerPixel; ++c) p[c] = bgra[kKept[bytesPerPixel][c]];
    }
  TextureDesc desc;
  desc.width = desc.height = kSide;
  desc.bytesPerPixel = bytesPerPixel;
  desc.pixels = pixels.data();
  desc.flags = flags;
  desc.filter = 2;
  return d.CreateTexture(desc);
}

// The picture magnified, at its size, minified through its levels, as thin strips at several
// angles and widths (links' ribbons) and in perspective, blended over a backdrop.
void DrawScene(GLRDev& d, int32_t picture) {
  Begin2DTest(d, d.MakeColor(30, 60, 90, 255), kSceneSize);
  d.SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
  d.SetTexture(picture, 0);
  d.SetTextureFilter(2, 0);
  d.SetColor(d.MakeColor(255, 255, 255, 255));
  d.DrawRect(0.5f, 0.25f, 96, 96);
  float x = 96;
  for (float side = 32; side >= 1; side /= 2, x += side * 2) d.DrawRect(x, 0, x + side, side);
  for (int32_t i = 0; i < 24; ++i) {
    const float angle = (float)i * 0.27f, width = 0.15f + (float)(i % 6) * 0.3f;
    const float cx = 64 + std::cos(angle) * 10, cy = 100 + std::sin(angle) * 6;
    const float dx = std::cos(angle) * 60, dy = std::sin(angle) * 25;
    const float nx = -std::sin(angle) * width, ny = std::cos(angle) * width;
    const KRVEC3 strip[4] = {{cx - dx - nx, cy - dy - ny, 0},
                             {cx - dx + nx, cy - dy + ny, 0},
                             {cx + dx + nx, cy + dy + ny, 0},
                             {cx + dx - nx, cy + dy - ny, 0}};
    const uint32_t colours[4] = {d.MakeColor(255, 200, 200, 127), d.MakeColor(255, 200, 200, 127),
                                 d.MakeColor(200, 200, 255, 127), d.MakeColor(200, 200, 255, 127)};
    d.DrawQuadColors(strip, colours);
  }
  d.SetPerspective(70, 1, 0.5f, 100);
  const KRVEC3 floor[4] = {{-3, -1, -1}, {3, -1, -1}, {3, -1, -60}, {-3, -1, -60}};
  d.DrawQuad(floor, d.MakeColor(255, 255, 255, 200));
}

krImage DrawAndRead(GLRDev& device, int32_t picture) {
  DrawScene(device, picture);
  krImage image;
  EXPECT_TRUE(device.ReadPixels(0, 0, kSceneSize, kSceneSize, &image));
  return image;
}

// Stores the texture's compressed levels decoded, as a software rasteriser's device does when the
// texture is made.
bool DecodeInPlace(GLRDev& device, int32_t texture) {
  device.FlushQuads();
  const GLTexture* record = device.GetTextureRecord(texture);
  if (!record) return false;
  glBindTexture(GL_TEXTURE_2D, record->name);
  return StoreCompressedLevelsDecoded(GL_TEXTURE_2D, GL_TEXTURE_2D, true);
}

// Level `level` of a texture as the driver holds it: compressed or not, and its texels.
struct Level {
  bool compressed = false;
  std::vector<uint8_t> rgba;
};

Level ReadLevel(GLRDev& device, int32_t texture, int32_t level) {
  Level out;
  device.FlushQuads();
  const GLTexture* record = device.GetTextureRecord(texture);
  if (!record) return out;
  glBindTexture(GL_TEXTURE_2D, record->name);
  GLint compressed = 0, w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
  out.compressed = compressed != 0;
  out.rgba.resize((size_t)w * (size_t)h * 4);
  if (!out.rgba.empty())
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  return out;
}

TEST(GLDecodedTextures, SoftwareRenderersAreKnownByName) {
  EXPECT_TRUE(IsSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(IsSoftwareRenderer("softpipe"));
  EXPECT_TRUE(IsSoftwareRenderer("Mesa X11 Software Rasterizer"));
  EXPECT_FALSE(IsSoftwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
  EXPECT_FALSE(IsSoftwareRenderer(nullptr));
}

// The driver's compression is compared with itself, in one context: llvmpipe's compressed mip
// chain of one picture is not always the same from one context to the next (its smallest levels
// differ now and then, kept compressed or not), so two devices may draw it differently.
TEST(GLDecodedTextures, EveryLevelHoldsTheCompressedTexels) {
  auto device = MakeTestDevice(kGLKeepCompressed, kSceneSize);
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->GetCaps().decodeCompressed);
  for (int32_t bytesPerPixel = 1; bytesPerPixel <= 4; ++bytesPerPixel) {
    const int32_t picture = MakePicture(*device, kCompressedFlags, bytesPerPixel);
    ASSERT_GT(picture, 0);
    std::vector<Level> before;
    for (int32_t level = 0; level <= 6; ++level)
      before.push_back(ReadLevel(*device, picture, level));
    // (llvmpipe compresses all but the alpha-only texture; the pictures' case is the last.)
    if (bytesPerPixel == 4 && device->GetCaps().softwareRenderer) {
      EXPECT_TRUE(before[0].compressed);
    }
    ASSERT_TRUE(DecodeInPlace(*device, picture));
    for (int32_t level = 0; level <= 6; ++level) {
      SCOPED_TRACE(testing::Message() << bytesPerPixel << " bytes per pixel, level " << level);
      const Level after = ReadLevel(*device, picture, level);
      EXPECT_FALSE(after.compressed);
      ASSERT_FALSE(after.rgba.empty());
      EXPECT_EQ(before[(size_t)level].rgba, after.rgba);
    }
  }
}

TEST(GLDecodedTextures, ASoftwareRasterisersDeviceDecodesWhenTheTextureIsMade) {
  auto device = MakeTestDevice(0, kSceneSize);
  ASSERT_NE(device, nullptr);
  if (!device->GetCaps().softwareRenderer) GTEST_SKIP() << "not a software rasteriser";
  EXPECT_TRUE(device->GetCaps().decodeCompressed);
  const int32_t picture = MakePicture(*device, kCompressedFlags);
  ASSERT_GT(picture, 0);
  for (int32_t level = 0; level <= 6; ++level)
    EXPECT_FALSE(ReadLevel(*device, picture, level).compressed) << "level " << level;
}

TEST(GLDecodedTextures, ASceneShowsWhatTheCompressedTextureShowed) {
  auto device = MakeTestDevice(kGLKeepCompressed, kSceneSize);
  ASSERT_NE(device, nullptr);
  const int32_t picture = MakePicture(*device, kCompressedFlags);
  ASSERT_GT(picture, 0);
  const krImage compressed = DrawAndRead(*device, picture);
  ASSERT_TRUE(DecodeInPlace(*device, picture));
  const krImage decoded = DrawAndRead(*device, picture);
  ASSERT_GT(compressed.size, 0);
  ASSERT_EQ(compressed.size, decoded.size);
  int32_t differing = 0, largest = 0;
  for (int32_t i = 0; i < compressed.size; ++i) {
    const int32_t d = std::abs((int32_t)compressed.pixels[i] - (int32_t)decoded.pixels[i]);
    if (d) ++differing;
    if (d > largest) largest = d;
  }
  EXPECT_EQ(differing, 0) << "largest difference " << largest;
}

} // namespace
