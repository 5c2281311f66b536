// Batched drawing: a scene drawn with batching on gives exactly the pixels of the same scene drawn
// one quad per call, with far fewer draw calls; state changes, texture updates and read-backs in
// the middle of a run of quads take effect where the caller put them. And a glyph drawn from its
// font's page texture shows what it showed from a texture of its own.
#include "engine/render/kr_glyphpages.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_texturedesc.h"
#include "tests/render_gl/gl_fixture.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kSceneSize = 128;

struct SceneTextures {
  int32_t checker = 0, gradient = 0, glyphs = 0, updated = 0;
};

SceneTextures MakeSceneTextures(GLRDev& d) {
  SceneTextures t;
  std::vector<uint32_t> px(8 * 8);
  for (int32_t i = 0; i < 64; ++i)
    px[i] = ((i / 8 + i % 8) & 1) ? d.MakeColor(250, 40, 40, 255) : d.MakeColor(30, 30, 220, 160);
  t.checker = MakeTexture(d, 8, 8, px.data());
  for (int32_t i = 0; i < 64; ++i)
    px[i] = d.MakeColor(i * 4, 255 - i * 4, (i * 37) & 255, 60 + i * 3);
  t.gradient = MakeTexture(d, 8, 8, px.data());
  // A 4 x 2 sheet of "glyphs": opaque and clear cells, as a glyph atlas holds.
  for (int32_t i = 0; i < 64; ++i) px[i] = (i % 3) ? d.MakeColor(255, 255, 255, 255) : 0;
  t.glyphs = MakeTexture(d, 8, 8, px.data());
  for (int32_t i = 0; i < 64; ++i) px[i] = d.MakeColor(0, 200, 0, 255);
  t.updated = MakeTexture(d, 8, 8, px.data());
  return t;
}

// A frame that changes what batching must notice: textures per quad (and the same texture asked
// for again), texture rectangles, colours, triangles, a second stage, blending, alpha test, depth
// in 3D, lines between quads, and a texture updated between two quads that use it.
void DrawScene(GLRDev& d, const SceneTextures& t) {
  Begin2DTest(d, d.MakeColor(20, 20, 20, 255), kSceneSize);
  d.SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
  for (int32_t i = 0; i < 60; ++i) {
    const float x = (float)((i * 37) % 100), y = (float)((i * 53) % 100);
    d.SetColor(d.MakeColor(255 - i * 3, 100 + i * 2, i * 4, 90 + i * 2));
    d.SetTexture(i % 7 == 0 ? t.gradient : t.glyphs, 0);
    d.DrawRect(x + 0.3f, y + 0.7f, x + 23.5f, y + 17.25f);
    // A label: the box, no texture for a moment, then glyph cells of one sheet.
    d.SetTexture(0, 0);
    d.SetTexture(t.glyphs, 0);
    d.SetQuadColors(0xFFFFFFFF, d.MakeColor(255, 0, 0, 255), 0xFFFFFFFF, 0xFF00FFFF);
    for (int32_t g = 0; g < 4; ++g) {
      const float u = (float)(g % 4) / 4, v = (float)((g + i) % 2) / 2;
      d.SetQuadTexRect(u, v, u + 0.25f, v + 0.5f, 0);
      d.DrawRect(x + (float)g * 5.5f, y + 20.5f, x + (float)g * 5.5f + 6, y + 32.5f);
    }
    d.ResetQuadTexCoords(0);
  }
  const KRVEC3 tri[3] = {{5, 120, 0}, {60, 70, 0}, {110, 125, 0}};
  d.SetTexture(0, 0);
  d.SetColor(d.MakeColor(200, 200, 0, 128));
  d.DrawTriangle(tri);
  const float line[] = {0.5f, 64.5f, 0, 127.5f, 30.5f, 0};
  d.SetColor(d.MakeColor(0, 255, 255, 255));
  d.DrawLines(line, 2, 0);

  // A second stage adds its texture through the combiner.
  d.SetTexture(t.checker, 0);
  d.SetTexture(t.gradient, 1);
  d.SetTextureColorOp(1, kTopAdd, kTaTexture, kTaCurrent);
  d.SetQuadTexRect(0, 0, 2, 2, 1);
  d.SetColor(d.MakeColor(90, 90, 90, 200));
  for (int32_t i = 0; i < 6; ++i)
    d.DrawRect(10 + (float)i * 7, 40, 30 + (float)i * 7, 60 + (float)i);
  d.ResetQuadTexCoords(1);
  d.SetTexture(0, 1);
  d.DisableTextureStage(1);

  // The alpha test drops the clear glyph cells.
  d.SetAlphaFunc(kCmpGreater, 0.5f);
  d.SetTexture(t.glyphs, 0);
  d.SetColor(0xFFFFFFFF);
  d.DrawRect(70, 70, 126, 126);
  d.EnableAlphaTest(false);

  // A texture changed between two quads: the first keeps the old pixels.
  d.SetTexture(t.updated, 0);
  d.DrawRect(0, 0, 20, 20);
  std::vector<uint8_t> red(8 * 8 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i + 2] = red[i + 3] = 255; // blue, green, RED, a
  defTextureUpdate update;
  update.texture = t.updated;
  update.pixels = red.data();
  d.UpdateTexture(update);
  d.DrawRect(20, 0, 40, 20);

  // Depth in 3D: near quads hide the far ones drawn after them.
  d.SetPerspective(90, 1, 1, 10);
  d.EnableDepthTest(true);
  d.EnableDepthWrite(true);
  d.Clear(kClearDepth);
  for (int32_t i = 0; i < 10; ++i) {
    const float z = -2 - (float)(i % 4) * 0.7f, x = -1.2f + (float)i * 0.25f;
    const KRVEC3 quad[4] = {{x, 0.9f, z}, {x + 0.6f, 0.9f, z}, {x + 0.6f, 0.1f, z}, {x, 0.1f, z}};
    d.SetTexture(i & 1 ? t.checker : t.gradient, 0);
    const uint32_t corner[4] = {d.MakeColor(255, 255, 255, 255), d.MakeColor(255, 0, 0, 200),
                                d.MakeColor(0, 255, 0, 255), d.MakeColor(0, 0, 255, 128)};
    d.DrawQuadColors(quad, corner);
  }
  d.EnableDepthWrite(false);
  d.EnableDepthTest(false);
}

struct Frame {
  krImage image;
  uint64_t drawCalls = 0;
};

Frame DrawWith(bool batching) {
  auto device = MakeTestDevice(batching ? 0 : kGLNoBatching, kSceneSize);
  EXPECT_NE(device, nullptr);
  Frame frame;
  if (!device) return frame;
  EXPECT_EQ(device->IsBatching(), batching);
  const SceneTextures textures = MakeSceneTextures(*device);
  device->ResetStats();
  DrawScene(*device, textures);
  EXPECT_TRUE(device->ReadPixels(0, 0, kSceneSize, kSceneSize, &frame.image));
  frame.drawCalls = device->GetStats().drawCalls;
  return frame;
}

TEST(GLBatching, SceneGivesTheSamePixelsAsOneDrawPerQuad) {
  const Frame single = DrawWith(false);
  const Frame batched = DrawWith(true);
  ASSERT_EQ(single.image.size, batched.image.size);
  ASSERT_GT(single.image.size, 0);
  int32_t differing = 0;
  for (int32_t i = 0; i < single.image.size; ++i)
    if (single.image.pixels[i] != batched.image.pixels[i]) ++differing;
  EXPECT_EQ(differing, 0) << "bytes that differ between the batched and the single draws";
  EXPECT_GT(single.drawCalls, 300u);
  EXPECT_LT(batched.drawCalls * 8, single.drawCalls) << batched.drawCalls;
}

TEST(GLBatching, LongRunsHandedToTheRasteriserEarlyGiveTheSamePixels) {
  // Two runs of thin blended quads, each longer than a hand-over: a software rasteriser gets each
  // as soon as it is drawn, and the picture is the one of drawing quad by quad.
  auto draw = [](bool batching, uint64_t* handOvers) {
    auto d = MakeTestDevice(batching ? 0 : kGLNoBatching, kSceneSize);
    krImage image;
    EXPECT_NE(d, nullptr);
    if (!d) return image;
    const SceneTextures t = MakeSceneTextures(*d);
    Begin2DTest(*d, d->MakeColor(20, 20, 20, 255), kSceneSize);
    d->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    d->ResetStats();
    const int32_t quads = GLQuadBatch::kHandOverVertices / 4 + 100;
    for (int32_t run = 0; run < 2; ++run) {
      d->SetTexture(run ? t.checker : t.gradient, 0);
      for (int32_t i = 0; i < quads; ++i) {
        const float x = (float)((i * 37) % 120), y = (float)((i * 53 + run * 11) % 127);
        const KRVEC3 quad[4] = {
            {x, y, 0}, {x + 0.4f, y + 0.3f, 0}, {x + 8.4f, y + 0.9f, 0}, {x + 8, y + 0.6f, 0}};
        d->DrawQuad(quad, d->MakeColor(255, (i * 7) & 255, 90, 60 + (i & 127)));
      }
    }
    EXPECT_TRUE(d->ReadPixels(0, 0, kSceneSize, kSceneSize, &image));
    *handOvers = d->GetStats().handOvers;
    if (batching && d->GetCaps().softwareRenderer) {
      EXPECT_EQ(*handOvers, 2u) << "each run was handed over as it was drawn";
    } else {
      EXPECT_EQ(*handOvers, 0u);
    }
    return image;
  };
  uint64_t single = 0, batched = 0;
  const krImage a = draw(false, &single), b = draw(true, &batched);
  ASSERT_GT(a.size, 0);
  ASSERT_EQ(a.size, b.size);
  int32_t differing = 0;
  for (int32_t i = 0; i < a.size; ++i) differing += a.pixels[i] != b.pixels[i];
  EXPECT_EQ(differing, 0);
}

TEST_F(GLDeviceTest, AskingForTheBatchsTextureAgainKeepsTheBatch) {
  ASSERT_TRUE(device->IsBatching());
  const uint32_t white = 0xFFFFFFFF;
  const int32_t a = MakeTexture(*device, 1, 1, &white);
  const int32_t b = MakeTexture(*device, 1, 1, &white);
  Begin2DTest(*device);
  device->ResetStats();
  device->SetTexture(a, 0);
  device->DrawRect(0, 0, 8, 8);
  device->SetTexture(0, 0);
  device->SetTexture(a, 0);
  device->SetColor(device->MakeColor(255, 0, 0, 255)); // colours travel with the vertices
  device->DrawRect(8, 0, 16, 8);
  EXPECT_EQ(device->GetStats().drawCalls, 0u) << "nothing is drawn while the run goes on";
  EXPECT_EQ(device->GetStageTexture(0), a);
  device->SetTexture(b, 0); // another texture: the run ends at the next quad
  device->DrawRect(16, 0, 24, 8);
  EXPECT_EQ(device->GetStats().drawCalls, 1u);
  EXPECT_EQ(ReadPixel(*device, 12, 4), (defRGBA{255, 0, 0, 255})) << "reading draws what waits";
  EXPECT_EQ(ReadPixel(*device, 20, 4), (defRGBA{255, 0, 0, 255}));
  EXPECT_EQ(device->GetStats().drawCalls, 2u);

  // Without batching every quad is a call of its own.
  device->SetBatching(false);
  device->ResetStats();
  device->DrawRect(0, 0, 8, 8);
  device->DrawRect(8, 0, 16, 8);
  EXPECT_EQ(device->GetStats().drawCalls, 2u);
}

} // namespace

namespace {

TEST(GLSharedTextures, AGlyphFromItsPageShowsWhatItsOwnTextureShowed) {
  // Glyphs moved from 16-bit textures of their own into cells of 4-byte page textures, drawn only
  // where their cell shows: with the alpha test and blending of text, a glyph drawn from its page
  // at any position gives exactly the pixels of its own texture drawn there.
  auto device = MakeTestDevice(0, kSceneSize);
  ASSERT_NE(device, nullptr);
  constexpr int32_t kCell = 16;
  std::vector<uint16_t> cell(kCell * kCell, 0xFFF0);
  for (int32_t y = 3; y < 13; ++y)
    for (int32_t x = 2; x < 11; ++x) cell[y * kCell + x] = (uint16_t)(0xFFF0 | ((x * 5 + y) & 0xF));
  TextureDesc desc;
  desc.width = desc.height = kCell;
  desc.bytesPerPixel = 2;
  desc.format = kFormatA4R4G4B4;
  desc.pixels = cell.data();
  const int32_t own = device->CreateTexture(desc);
  ASSERT_GT(own, 0);
  krGlyphPages pages;
  defGlyphPlace first, place;
  ASSERT_TRUE(pages.Store(*device, cell.data(), kCell, kCell, krColorOrder::RGBA, 0, &first));
  ASSERT_TRUE(pages.Store(*device, cell.data(), kCell, kCell, krColorOrder::RGBA, 0, &place));
  float uv[4];
  pages.InkRect(place, uv);
  auto draw = [&](bool fromPage) {
    // The program's 2D set-up: one unit less than the target in each direction, blending, and
    // the alpha test the device starts with.
    device->SetOrtho2D(kSceneSize - 1, kSceneSize - 1, 0, 1);
    device->EnableDepthTest(false);
    device->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    device->SetAlphaFunc(kCmpGreater, 0);
    device->SetClearColor(device->MakeColor(0, 0, 40, 255));
    device->Clear(kClearColor);
    device->SetTexture(fromPage ? place.page : own, 0);
    if (fromPage) device->SetQuadTexRect(uv[0], uv[1], uv[2], uv[3], 0);
    for (int32_t i = 0; i < 40; ++i) {
      const float x = 2.13f + (float)(i % 6) * 20.37f, y = 1.71f + (float)(i / 6) * 17.29f;
      device->SetColor(device->MakeColor(255, 255 - i * 5, 100 + i * 3, 255));
      if (fromPage)
        device->DrawRect(x + (float)place.inkLeft, y + (float)place.inkTop,
                         x + (float)place.inkRight, y + (float)place.inkBottom);
      else
        device->DrawRect(x, y, x + kCell, y + kCell);
    }
    device->ResetQuadTexCoords(0);
    krImage image;
    EXPECT_TRUE(device->ReadPixels(0, 0, kSceneSize, kSceneSize, &image));
    return image;
  };
  const krImage a = draw(false), b = draw(true);
  ASSERT_EQ(a.size, b.size);
  int32_t differing = 0, lit = 0;
  for (int32_t i = 0; i < a.size; ++i) {
    differing += a.pixels[i] != b.pixels[i];
    lit += (i % 4 == 2) && a.pixels[i] > 0;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 1000) << "the glyphs were drawn";
  pages.Release(device.get());
}

} // namespace
