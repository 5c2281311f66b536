// The graph drawn on the headless OpenGL context: icons, ribbons and labels land where the camera
// puts them, read back pixel by pixel.
#include "engine/core/kr_file.h"
#include "engine/core/kr_msg.h"
#include "engine/image/kr_image.h"
#include "engine/render/gl/kr_gldevice.h"
#include "engine/render/kr_begin2d.h"
#include "engine/render/kr_frame.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_texture.h"
#include "engine/render/kr_texturedesc.h"
#include "graph/orbin_mgr.h"
#include "tools/pictures/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSize = 256;

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(const krImage& image, float x, float y) {
  int32_t px = (int32_t)x, py = (int32_t)y;
  if (px < 0 || py < 0 || px >= image.width || py >= image.height) return {-1, -1, -1};
  const uint8_t* p = image.pixels + ((size_t)py * image.width + px) * image.bpp;
  return {p[2], p[1], p[0]};
}

int32_t SolidTexture(GLRDev& device, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> pixels(16 * 16 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = b, pixels[i + 1] = g, pixels[i + 2] = r, pixels[i + 3] = 255;
  }
  TextureDesc desc;
  desc.width = desc.height = 16;
  desc.bytesPerPixel = 4;
  desc.pixels = pixels.data();
  return device.CreateTexture(desc);
}

// A 32 x 32 picture: a smooth colour ramp inside a one-pixel ring of `ring` (blue, green, red).
krImage RingPicture(uint8_t b, uint8_t g, uint8_t r) {
  krImage image;
  image.Create(32, 32, 4);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      uint8_t* p = image.pixels + (y * 32 + x) * 4;
      const bool edge = x == 0 || y == 0 || x == 31 || y == 31;
      p[0] = edge ? b : (uint8_t)(60 + x * 4);
      p[1] = edge ? g : (uint8_t)(60 + y * 4);
      p[2] = edge ? r : (uint8_t)(100 + (x + y) * 2);
      p[3] = 255;
    }
  return image;
}

// The engine pack's ribbon picture "ui04.png", as PNG bytes.
std::string RibbonPng() {
  krImage image;
  EXPECT_TRUE(DrawPicture("ui04.png", &image));
  const std::string path = ::testing::TempDir() + "orbin_ribbon.png";
  EXPECT_TRUE(krImage::SavePNG(path.c_str(), image.width, image.height, 4, image.pixels));
  std::unique_ptr<krFile> file = OpenFromDisk(path.c_str(), nullptr);
  std::string bytes = file ? std::string(file->start, (size_t)file->size) : std::string();
  file.reset();
  std::remove(path.c_str());
  return bytes;
}

// Serves "ui04.png" from memory while it lives, through the engine's file opener.
class RibbonFile {
public:
  explicit RibbonFile(std::string png) : saved(krOpenFile) {
    bytes = std::move(png);
    krOpenFile = Open;
  }
  ~RibbonFile() { krOpenFile = saved; }

private:
  static inline std::string bytes;
  krFileOpener saved;
  static std::unique_ptr<krFile> Open(const char* name, const char*) {
    if (std::strcmp(name, "ui04.png") != 0) return nullptr;
    auto file = std::make_unique<krFile>();
    file->AttachCopy(name, bytes.data(), bytes.size());
    return file;
  }
};

class GraphPixels : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv("DISPLAY"); // headless: no X server is needed
    device = CreateHeadlessGLDevice(kSize, kSize);
    ASSERT_NE(device, nullptr) << "the headless OpenGL context must be available";
    SetCurrentDevice(device.get());
    device->AddFont(device->CreateFont(12, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", 400));
    krInputState.Clear();
    krInputState.mouseX = krInputState.mouseY = -1000;
    graph = std::make_unique<OrbinMgr>();
    graph->displayFlags |= OrbinMgr::ShowNames | OrbinMgr::ShowIcons;
    graph->SetUpView(kSize, kSize);
  }
  // The ribbon picture from a texture table of this device, as Attach loads it.
  void UseRibbon() {
    RibbonFile file(RibbonPng());
    textures.SetDevice(device.get());
    graph->LoadRibbon(textures);
    ASSERT_GT(graph->ribbonTexture, 0);
  }
  // Labels of `count` nodes spread over the view, overlapping, with icons of a few pictures (in
  // the icon atlas, as downloaded icons are) and links between them.
  std::vector<OrbinNode*> LabelledGraph(int32_t count) {
    textures.SetDevice(device.get());
    OrbinTexture icons[3];
    const uint8_t shades[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 40, 40}};
    for (int32_t i = 0; i < 3; ++i) {
      icons[i] = MakeOrbinPictureTexture(textures, ("icon" + std::to_string(i)).c_str(),
                                         RingPicture(shades[i][0], shades[i][1], shades[i][2]),
                                         OrbinFetchMode::Small);
      EXPECT_GT(icons[i].texture, 0);
    }
    std::vector<OrbinNode*> made;
    for (int32_t i = 0; i < count; ++i) {
      OrbinNode* n = graph->FindOrAddNode(("node" + std::to_string(i)).c_str());
      n->info.Set(i % 3 ? ("Person " + std::to_string(i)).c_str() : "\xA5\x78\xA5\x5F Taipei");
      n->pos = n->simPos = {(float)(i % 6) * 2.6f - 6.5f, (float)(i / 6) * 2.4f - 3.6f,
                            (float)(i % 5) * 0.4f};
      n->alpha = n->targetAlpha = 1;
      n->icon.texture = icons[i % 3].texture;
      std::memcpy(n->icon.texRect, icons[i % 3].texRect, sizeof n->icon.texRect);
      n->icon.width = n->icon.height = 24 + i;
      n->Refresh();
      made.push_back(n);
    }
    for (int32_t i = 1; i < count; ++i) graph->FindOrAddLink(made[i - 1], made[(i * 7) % i]);
    return made;
  }
  void TearDown() override {
    graph.reset();
    textures.Clear();
    SetCurrentDevice(nullptr);
    device.reset();
  }
  krImage Draw(bool labels) {
    defFrameSteps steps;
    steps.projection = &graph->camera.projection;
    steps.view = &graph->camera.view;
    steps.width = steps.height = kSize;
    steps.draw3D = [this] { graph->Draw3D(); };
    steps.begin2D = [this] { Begin2D(*device, kSize, kSize); };
    if (labels) steps.draw2D = [this] { graph->Draw2D(); };
    device->SetClearColor(device->MakeColor(0, 0, 0, 255));
    krImage image;
    EXPECT_TRUE(DrawDeviceFrame(*device, steps));
    EXPECT_TRUE(device->ReadPixels(0, 0, kSize, kSize, &image));
    return image;
  }
  std::unique_ptr<GLRDev> device;
  std::unique_ptr<OrbinMgr> graph;
  krTexture textures;
};

int32_t DifferingBytes(const krImage& a, const krImage& b) {
  if (a.size != b.size) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i < a.size; ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

} // namespace

TEST_F(GraphPixels, IconsAndRibbonsSitWhereTheCameraProjectsThem) {
  OrbinNode* a = graph->FindOrAddNode("a");
  OrbinNode* b = graph->FindOrAddNode("b");
  a->pos = a->simPos = {-3, 0, 0};
  b->pos = b->simPos = {3, 0, 0};
  a->icon.texture = SolidTexture(*device, 255, 0, 0);
  b->icon.texture = SolidTexture(*device, 0, 255, 0);
  for (OrbinNode* n : {a, b}) {
    n->alpha = n->targetAlpha = 1;
    n->icon.width = n->icon.height = 100; // two world units across
  }
  graph->FindOrAddLink(a, b)->restLength = 6;
  graph->Update(0.0001f); // project; colours become opaque white
  const krImage image = Draw(false);

  // Sample the icons a few pixels to the side of the ribbon, which runs through their centres.
  float dx = b->screenPos.x - a->screenPos.x, dy = b->screenPos.y - a->screenPos.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  ASSERT_GT(len, 40) << "the two icons lie apart on screen";
  const float side = 6 / len;
  const Rgb atA = PixelAt(image, a->screenPos.x - dy * side, a->screenPos.y + dx * side);
  const Rgb atB = PixelAt(image, b->screenPos.x - dy * side, b->screenPos.y + dx * side);
  EXPECT_GT(atA.r, 200);
  EXPECT_LT(atA.g, 60);
  EXPECT_GT(atB.g, 200);
  EXPECT_LT(atB.r, 60);
  // Between the icons the ribbon is drawn at half opacity; far from the graph, nothing.
  const KRVEC3 middle = graph->camera.WorldToScreen({0, 0, 0});
  const Rgb ribbon = PixelAt(image, middle.x, middle.y);
  EXPECT_GT(ribbon.r + ribbon.g + ribbon.b, 30) << "a ribbon crosses the middle";
  const Rgb corner = PixelAt(image, 2, 2);
  EXPECT_EQ(corner.r + corner.g + corner.b, 0);
  // Without the icons switch no billboard is drawn.
  graph->displayFlags &= (uint8_t)~OrbinMgr::ShowIcons;
  const krImage bare = Draw(false);
  EXPECT_LT(PixelAt(bare, a->screenPos.x, a->screenPos.y).r, 200);
}

TEST_F(GraphPixels, LabelsAreDrawnInsideTheirBoxes) {
  OrbinNode* n = graph->FindOrAddNode("n");
  n->info.Set("Alice \xA5\x78\xA5\x5F"); // "Alice 台北"
  n->alpha = n->targetAlpha = 1;
  n->Refresh();
  ASSERT_GT(n->textWidth, 2 * n->margin) << "the label has a width from the font";
  graph->Update(0.0001f);
  const krImage image = Draw(true);
  // Some bright text pixels inside the box, none left of it.
  int bright = 0;
  for (float y = n->screenRect.top; y <= n->screenRect.bottom; y += 1)
    for (float x = n->screenRect.left; x <= n->screenRect.right; x += 1) {
      Rgb c = PixelAt(image, x, y);
      if (c.r > 180 && c.g > 180 && c.b > 180) ++bright;
    }
  EXPECT_GT(bright, 20);
  int outside = 0;
  for (float y = n->screenRect.top; y <= n->screenRect.bottom; y += 1) {
    Rgb c = PixelAt(image, n->screenRect.left - 20, y);
    if (c.r > 180) ++outside;
  }
  EXPECT_EQ(outside, 0);
}

TEST_F(GraphPixels, BatchedFrameHasThePixelsOfOneDrawPerQuad) {
  // Overlapping labels, icons of a few textures, ribbons, the hover frame, the info panel and a
  // status line: every kind of quad the graph draws, in the order it draws them.
  UseRibbon();
  std::vector<OrbinNode*> nodes = LabelledGraph(24);
  graph->Update(0.0001f);
  krInputState.mouseX = (int32_t)nodes[9]->screenPos.x;
  krInputState.mouseY = (int32_t)nodes[9]->screenPos.y;
  for (int32_t i = 0; i < 3; ++i) nodes[(size_t)i]->QueueIconFetch(); // the loading line
  graph->Update(0.0001f);
  ASSERT_NE(graph->hovered, nullptr) << "a hovered node shows its frame and info panel";

  device->SetBatching(false);
  device->ResetStats();
  const krImage single = Draw(true);
  const uint64_t singleCalls = device->GetStats().drawCalls;
  device->SetBatching(true);
  device->ResetStats();
  const krImage batched = Draw(true);
  const uint64_t batchedCalls = device->GetStats().drawCalls;
  graph->StopFetching(); // drops the queue

  EXPECT_EQ(DifferingBytes(single, batched), 0)
      << "bytes that differ between the batched and the single draws";
  EXPECT_LT(batchedCalls * 4, singleCalls) << batchedCalls << " of " << singleCalls;
}

TEST_F(GraphPixels, LabelBoxesFromTheGlyphPageLookAsFromTheRibbonTexture) {
  UseRibbon();
  ASSERT_GE(graph->ribbonPicture, 0) << "font 0's pages carry the ribbon picture";
  LabelledGraph(30);
  graph->Update(0.0001f);
  device->ResetStats();
  const krImage paged = Draw(true);
  const uint64_t pagedCalls = device->GetStats().drawCalls;
  // Without the picture in the pages every box is drawn from the ribbon texture itself.
  const int32_t picture = graph->ribbonPicture;
  graph->ribbonPicture = -1;
  device->ResetStats();
  const krImage apart = Draw(true);
  const uint64_t apartCalls = device->GetStats().drawCalls;
  graph->ribbonPicture = picture;
  EXPECT_LE(pagedCalls, 4u) << "icons, ribbons, and all labels from one page";
  EXPECT_GT(apartCalls, 60u) << "two textures per label";
  // The page's copy is sampled by point, the ribbon texture through its mipmaps (compressed, on
  // this driver): the boxes differ by a level or two inside and a few more along their top and
  // bottom rows; the glyphs are the same.
  int32_t worst = 0;
  int64_t sum = 0;
  for (int32_t i = 0; i < paged.size; ++i) {
    const int32_t d = std::abs((int32_t)paged.pixels[i] - (int32_t)apart.pixels[i]);
    if (i % 4 == 3) continue; // alpha is not shown
    worst = std::max(worst, d);
    sum += d;
  }
  EXPECT_LE(worst, 12);
  EXPECT_LT((double)sum / (paged.size * 3 / 4), 0.5) << "on average below half a level";
}

TEST_F(GraphPixels, AtlasIconsShowTheirOwnPictureAndNoNeighbour) {
  // Three icons side by side in one atlas, each ringed in its own colour; the middle one is drawn
  // large (linear filtering across its edges) and then through a texture of its own.
  krTexture cache;
  cache.SetDevice(device.get());
  const krImage pictures[3] = {RingPicture(0, 0, 255), RingPicture(0, 255, 0),
                               RingPicture(255, 0, 0)};
  OrbinTexture made[3];
  for (int32_t i = 0; i < 3; ++i) {
    made[i] = MakeOrbinPictureTexture(cache, ("icon" + std::to_string(i)).c_str(), pictures[i],
                                      OrbinFetchMode::Small);
    ASSERT_GT(made[i].texture, 0);
  }
  ASSERT_EQ(made[0].texture, made[2].texture) << "one atlas holds them all";
  OrbinNode* n = graph->FindOrAddNode("n");
  n->alpha = n->targetAlpha = 1;
  n->icon.texture = made[1].texture;
  std::memcpy(n->icon.texRect, made[1].texRect, sizeof n->icon.texRect);
  n->icon.width = n->icon.height = 300; // six world units: each texel is several pixels
  graph->Update(0.0001f);
  const krImage atlas = Draw(false);

  // The icon's ring is green all round, up to its very edge: no red or blue from its neighbours.
  const KRVEC3 centre = n->screenPos;
  const KRVEC3 right = graph->camera.WorldToScreen(n->pos + graph->camera.RightAxis() * 2.95f);
  const float reach = right.x - centre.x;
  ASSERT_GT(reach, 40) << "the icon is drawn large";
  for (float dx : {-reach, reach}) {
    const Rgb edge = PixelAt(atlas, centre.x + dx, centre.y);
    EXPECT_GT(edge.g, 200) << dx;
    EXPECT_LT(edge.r + edge.b, 40) << dx;
  }

  // The same picture in a texture of its own (as icons were drawn before the atlases) shows the
  // same pixels, except along its outermost texels, which filtered against the opposite edge.
  const uint8_t* p = pictures[1].pixels;
  TextureDesc desc;
  desc.width = desc.height = 32;
  desc.pixels = p;
  desc.filter = 2;
  n->icon.texture = device->CreateTexture(desc);
  const float whole[4] = {0, 0, 1, 1};
  std::memcpy(n->icon.texRect, whole, sizeof whole);
  const krImage own = Draw(false);
  const float texel = reach / 16, inner = reach - 1.5f * texel;
  int32_t compared = 0, worst = 0;
  for (float y = centre.y - inner; y <= centre.y + inner; y += 1)
    for (float x = centre.x - inner; x <= centre.x + inner; x += 1) {
      const Rgb a = PixelAt(atlas, x, y), b = PixelAt(own, x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      ++compared;
    }
  EXPECT_GT(compared, 1000);
  EXPECT_LE(worst, 1) << "inside the outermost texels the two differ by at most one level";
}
