// The texture table: whole-file textures cached by name, pictures packed into atlases, batched
// uploads, image-pack scripts, and releasing everything exactly once.
#include "engine/image/kr_image.h"
#include "engine/render/kr_texture.h"
#include "tests/engine/render/support/recording_device.h"
#include "tests/engine/render/texture_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// "%s 圖片檔載入失敗" as it reaches the log.
std::string LoadFailed(const std::string& name) {
  // The hex escapes fix the exact bytes, so the comparison does not depend on the encoding this
  // source is compiled in.
  return name + " \xB9\xCF\xA4\xF9\xC0\xC9\xB8\xFC\xA4\x4A\xA5\xA2\xB1\xD1";
}

// Fills the whole buffer with one byte, so all channels of all pixels are equal and a test may
// check any byte of a pixel. EXPECT is used because gtest's ASSERT macros cannot be used in a
// function that returns a value.
krImage Solid(int32_t w, int32_t h, int32_t bpp, uint8_t value) {
  krImage image;
  EXPECT_TRUE(image.Create(w, h, bpp));
  std::memset(image.pixels, value, (size_t)image.size);
  return image;
}

// Joins a recording device, in-memory files and the table under test. The member order matters:
// members are destroyed in reverse, so the table goes first, while the device it points to still
// exists.
class TextureTest : public ::testing::Test {
protected:
  RecordingDevice dev;
  MemoryFiles files;
  krTexture table;

  void SetUp() override { table.SetDevice(&dev); }
  // Textures are released here, while the device is still alive to receive the calls.
  void TearDown() override { table.Clear(); }
};

} // namespace

// The cache is keyed by name without regard to case, and the first load decides the flags: the
// later call with 3 gets the texture made with 11. The recorded call shows the 13 bytes of
// "picture bytes" and 11 as 0xB.
TEST_F(TextureTest, AWholeFileTextureIsLoadedOnceAndFoundInAnyLetterCase) {
  files.Add("Ui01.png", std::string("picture bytes"));
  const int32_t handle = table.LoadTexture("Ui01.png", 11);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(table.LoadTexture("UI01.PNG", 11), handle);
  EXPECT_EQ(table.LoadTexture("ui01.png", 3), handle);
  EXPECT_EQ(files.Opens("Ui01.png"), 1);
  EXPECT_EQ(dev.Texts({"LoadTexture"}), (std::vector<std::string>{"LoadTexture(Ui01.png,13,0xB)"}));
  EXPECT_EQ(table.textures.count, 1);
  EXPECT_EQ(dev.textures[handle].name, "Ui01.png");
}

// Failures are not cached. A missing file stops before the device, while a file that opens but is
// refused by the device still counts as a device call, so "broken.png" makes two calls: one
// refused, one accepted.
TEST_F(TextureTest, FailedLoadsAreLoggedAndTriedAgainNextTime) {
  LogCapture log;
  ASSERT_TRUE(log.listening);
  EXPECT_EQ(table.LoadTexture("missing.png", 8), 0);
  EXPECT_EQ(table.LoadTexture("missing.png", 8), 0);
  EXPECT_EQ(files.Opens("missing.png"), 2);
  EXPECT_EQ(dev.Count("LoadTexture"), 0);

  files.Add("broken.png", std::string("x"));
  dev.failTextures = true;
  EXPECT_EQ(table.LoadTexture("broken.png", 8), 0);
  dev.failTextures = false;
  const int32_t handle = table.LoadTexture("broken.png", 8);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(dev.Count("LoadTexture"), 2);

  // Empty and null names give 0 without reaching the device, so the call count stays at 2.
  EXPECT_EQ(table.LoadTexture("", 8), 0);
  EXPECT_EQ(table.LoadTexture(nullptr, 8), 0);
  EXPECT_EQ(dev.Count("LoadTexture"), 2);
  EXPECT_EQ(log.Count(LoadFailed("missing.png")), 2);
  EXPECT_EQ(log.Count(LoadFailed("broken.png")), 1);
}

// Follows three pictures through packing: the first makes an atlas, the second joins it, and the
// third, with 3 bytes per pixel instead of 4, needs an atlas of its own.
TEST_F(TextureTest, PicturesOfOneKindShareAnAtlasAndOthersGetTheirOwn) {
  defImagePack a, b, c;
  const int32_t atlas = table.AddSubImage("a", Solid(100, 50, 4, 0x11), &a, 3);
  ASSERT_GT(atlas, 0);
  EXPECT_EQ(a.texture, atlas);
  EXPECT_FLOAT_EQ(a.uvLeft, 0);
  EXPECT_FLOAT_EQ(a.uvTop, 0);
  // The right and bottom edges are exclusive: a picture 100 wide at x 0 covers texels 0 to 99 and
  // ends at 100/1024.
  EXPECT_FLOAT_EQ(a.uvRight, 100.0f / 1024);
  EXPECT_FLOAT_EQ(a.uvBottom, 50.0f / 1024);
  // The new atlas texture: 1024 x 1024, the picture's bytes per pixel, the caller's flags, format
  // A8R8G8B8, point sampling; its pixels hold the picture.
  EXPECT_EQ(dev.Texts({"CreateTexture"}),
            (std::vector<std::string>{"CreateTexture(1024,1024,4,0x3,21,1)"}));
  const defRecordedTexture& t = dev.textures[atlas];
  EXPECT_EQ(t.levels, 1);
  EXPECT_EQ(t.pool, 1);
  ASSERT_EQ(t.pixels.size(), 1024u * 1024u * 4u);
  // Texel (99, 49) is the last one of the 100 x 50 picture; its right neighbour at x 100 must
  // still be blank.
  EXPECT_EQ(t.pixels[(49 * 1024 + 99) * 4], 0x11);
  EXPECT_EQ(t.pixels[(49 * 1024 + 100) * 4], 0);

  EXPECT_EQ(table.AddSubImage("b", Solid(20, 20, 4, 0x22), &b, 3), atlas);
  // One free texel separates neighbours: the first picture ends at 100, so this one starts at 101.
  EXPECT_FLOAT_EQ(b.uvLeft, 101.0f / 1024);
  // Only the second picture causes an update, since the first reached the device with the creation
  // of the atlas.
  EXPECT_EQ(dev.Texts({"UpdateTexture"}),
            (std::vector<std::string>{"UpdateTexture(" + std::to_string(atlas) + ",4,0,0,0)"}));

  const int32_t other = table.AddSubImage("c", Solid(8, 8, 3, 0x33), &c, 3);
  EXPECT_GT(other, 0);
  EXPECT_NE(other, atlas);
  EXPECT_EQ(dev.Last("CreateTexture")->args, "1024,1024,3,0x3,20,1");
  EXPECT_EQ(table.atlases.count, 2);

  // A known name is a lookup: the same handle and rectangle, nothing packed again.
  defImagePack again;
  // The upper-case name finds the entry stored as "b", and the count below stays at three.
  EXPECT_EQ(table.AddSubImage("B", Solid(20, 20, 4, 0x22), &again, 3), atlas);
  EXPECT_FLOAT_EQ(again.uvLeft, b.uvLeft);
  EXPECT_EQ(table.subImages.count, 3);
}

// Atlases are kept apart by kind as well as by pixel size: both pictures here have 4 bytes per
// pixel and the same flags, yet they land in different textures.
TEST_F(TextureTest, IconsShareFramedLinearAtlasesApartFromTheStandardOnes) {
  defImagePack plain, a, b;
  const int32_t standard = table.AddSubImage("plain", Solid(8, 8, 4, 0x11), &plain, 8);
  const int32_t icons = table.AddSubImage("a", Solid(30, 20, 4, 0x22), &a, 8, kAtlasIcons);
  ASSERT_GT(icons, 0);
  EXPECT_NE(icons, standard);
  // 2048 x 2048 with linear filtering; the picture sits inside its one-texel frame.
  EXPECT_EQ(dev.Last("CreateTexture")->args, "2048,2048,4,0x8,21,2");
  EXPECT_FLOAT_EQ(a.uvLeft, 1.0f / 2048);
  EXPECT_FLOAT_EQ(a.uvTop, 1.0f / 2048);
  // The frame shifts the picture by one texel, so 30 x 20 spans 1 to 31 across and 1 to 21 down;
  // the rectangle leaves the frame out.
  EXPECT_FLOAT_EQ(a.uvRight, 31.0f / 2048);
  EXPECT_FLOAT_EQ(a.uvBottom, 21.0f / 2048);
  EXPECT_EQ(dev.textures[icons].pixels[0], 0x22) << "the frame's corner copies the picture";

  // The next icon shares the atlas and uploads only its framed rectangle; the standard atlas
  // still uploads whole.
  EXPECT_EQ(table.AddSubImage("b", Solid(10, 10, 4, 0x33), &b, 8, kAtlasIcons), icons);
  // The first icon takes 30 + 2 = 32 texels, the gap is texel 32, the second frame starts at 33
  // and its picture at 34.
  EXPECT_FLOAT_EQ(b.uvLeft, 34.0f / 2048) << "after the first frame and its gap";
  // The uploaded rectangle includes the frame: 10 + 2 = 12 on each side, starting at x 33.
  EXPECT_EQ(dev.Last("UpdateTexture")->args, std::to_string(icons) + ",4,0,0,0,rect 33,0,12,12");
  // The frame's far corner is x 33 + 11 = 44, y 0 + 11 = 11.
  EXPECT_EQ(dev.textures[icons].pixels[(11 * 2048 + 44) * 4], 0x33) << "uploaded frame corner";
  table.AddSubImage("plain2", Solid(8, 8, 4, 0x44), nullptr, 8);
  EXPECT_EQ(dev.Last("UpdateTexture")->args, std::to_string(standard) + ",4,0,0,0");
  EXPECT_EQ(table.AtlasBytes(kAtlasIcons), 2048 * 2048 * 4);
  EXPECT_EQ(table.AtlasBytes(kAtlasStandard), 1024 * 1024 * 4);
  // No portrait has been added, so this kind has no atlas yet and counts no memory.
  EXPECT_EQ(table.AtlasBytes(kAtlasPortraits), 0);
}

// Covers both refusals: a picture that finds no room left in a limited kind, and one that could
// not fit even an empty atlas of it.
TEST_F(TextureTest, AKindWithAllItsAtlasesFullRefusesWithOneLine) {
  LogCapture log;
  // Without this check, the expectation of zero log lines below would also pass with a capture
  // that hears nothing.
  ASSERT_TRUE(log.listening);
  table.atlasKinds[kAtlasPortraits] = {1, 0, 64, 2}; // two atlases of 64 x 64
  int32_t packed = 0;
  for (int i = 0; i < 12; ++i)
    packed += table.AddSubImage(("p" + std::to_string(i)).c_str(), Solid(40, 40, 4, 1), nullptr, 8,
                                kAtlasPortraits) > 0;
  // Two pictures 40 wide need 80 texels and an atlas side has 64, so p0 and p1 take one atlas each
  // and p2 to p11 are refused.
  EXPECT_EQ(packed, 2) << "one 40 x 40 picture per atlas";
  EXPECT_EQ(table.AtlasBytes(kAtlasPortraits), 2 * 64 * 64 * 4);
  EXPECT_EQ(log.Count("p2: the 2 atlases of this kind of picture are full"), 1);
  EXPECT_EQ(log.Count("p3: the 2 atlases of this kind of picture are full"), 0) << "said once";
  // A smaller picture still finds room, and other kinds are not limited by it.
  EXPECT_GT(table.AddSubImage("small", Solid(20, 20, 4, 1), nullptr, 8, kAtlasPortraits), 0);
  EXPECT_GT(table.AddSubImage("widget", Solid(40, 40, 4, 1), nullptr, 8), 0);
  // A picture that cannot fit a kind's atlas even alone is refused as too large.
  EXPECT_EQ(table.AddSubImage("huge", Solid(65, 10, 4, 1), nullptr, 8, kAtlasPortraits), 0);
  EXPECT_EQ(log.Count("Image Size 65x10 exceed 64!"), 1);
}

TEST_F(TextureTest, APictureLargerThanTheAtlasSizeIsRefused) {
  LogCapture log;
  ASSERT_TRUE(log.listening);
  EXPECT_EQ(table.AddSubImage("wide", Solid(1025, 10, 4, 1), nullptr, 3), 0);
  // The size is checked before an atlas is made, so a refusal leaves neither a texture nor a name
  // behind.
  EXPECT_EQ(dev.Count("CreateTexture"), 0);
  EXPECT_FALSE(table.FindSubImage("wide", nullptr));
  EXPECT_EQ(log.Count("Image Size 1025x10 exceed 1024!"), 1);
  // Exactly the atlas size fits.
  EXPECT_GT(table.AddSubImage("full", Solid(1024, 1024, 4, 1), nullptr, 3), 0);
}

// While the batch bit is set, added pictures are packed but not uploaded; the flush then sends the
// atlas once for all ten.
TEST_F(TextureTest, BatchedPicturesWaitForOneUploadPerAtlas) {
  // Makes the atlas before batching starts, so the pictures that follow join an existing texture.
  ASSERT_GT(table.AddSubImage("first", Solid(10, 10, 4, 1), nullptr, 3), 0);
  table.batchUploads |= kBatchUploads;
  for (int i = 0; i < 10; ++i)
    ASSERT_GT(table.AddSubImage(("p" + std::to_string(i)).c_str(), Solid(10, 10, 4, 2), nullptr, 3),
              0);
  EXPECT_EQ(dev.Count("UpdateTexture"), 0);
  table.batchUploads &= (uint8_t)~kBatchUploads;
  table.FlushAtlases();
  EXPECT_EQ(dev.Count("UpdateTexture"), 1);
  // The first flush leaves nothing pending, so a repeated one makes no device call.
  table.FlushAtlases();
  EXPECT_EQ(dev.Count("UpdateTexture"), 1);
}

TEST_F(TextureTest, PackedPicturesComeFromFilesAndBadFilesGiveNothing) {
  files.Add("icon.tga", SolidTga(16, 8, 4, 0x80402010));
  files.Add("garbage.tga", std::string("not a picture at all"));
  defImagePack r;
  const int32_t handle = table.LoadSubImage("icon.tga", &r, 3);
  ASSERT_GT(handle, 0);
  EXPECT_FLOAT_EQ(r.uvRight, 16.0f / 1024);
  EXPECT_FLOAT_EQ(r.uvBottom, 8.0f / 1024);
  // The value 0x80402010 is stored lowest byte first: blue 0x10 at offset 0, then 0x20, 0x40 and
  // alpha 0x80 at offset 3.
  EXPECT_EQ(dev.textures[handle].pixels[0], 0x10);
  EXPECT_EQ(dev.textures[handle].pixels[3], 0x80);
  EXPECT_EQ(table.LoadSubImage("ICON.TGA", nullptr, 3), handle);
  // The name is looked up before the file is opened, so the second request reads nothing.
  EXPECT_EQ(files.Opens("icon.tga"), 1);

  // A file that does not decode, or is missing, gives no handle and stays unknown.
  const int32_t created = dev.Count("CreateTexture");
  EXPECT_EQ(table.LoadSubImage("garbage.tga", &r, 3), 0);
  EXPECT_EQ(table.LoadSubImage("garbage.tga", &r, 3), 0);
  // Two opens for two requests show that a failed decode is not remembered.
  EXPECT_EQ(files.Opens("garbage.tga"), 2);
  EXPECT_EQ(table.LoadSubImage("absent.tga", &r, 3), 0);
  EXPECT_EQ(table.LoadSubImage("", &r, 3), 0);
  EXPECT_EQ(dev.Count("CreateTexture"), created);
  EXPECT_EQ(table.subImages.count, 1);
}

// A failed creation must drop both the new atlas and the picture's name. Otherwise the retry would
// find a stale entry, or the count would end at 2 instead of 1.
TEST_F(TextureTest, AnAtlasWhoseTextureCannotBeMadeIsNotKept) {
  dev.failTextures = true;
  EXPECT_EQ(table.AddSubImage("a", Solid(4, 4, 4, 1), nullptr, 3), 0);
  EXPECT_EQ(table.atlases.count, 0);
  EXPECT_FALSE(table.FindSubImage("a", nullptr));
  dev.failTextures = false;
  EXPECT_GT(table.AddSubImage("a", Solid(4, 4, 4, 1), nullptr, 3), 0);
  EXPECT_EQ(table.atlases.count, 1);
}

TEST_F(TextureTest, ClearReleasesEveryTextureOnceAndForgetsEveryName) {
  files.Add("whole.png", std::string("bytes"));
  files.Add("icon.tga", SolidTga(4, 4, 4, 0xFFFFFFFF));
  ASSERT_GT(table.LoadTexture("whole.png", 8), 0);
  ASSERT_GT(table.LoadSubImage("icon.tga", nullptr, 3), 0);
  ASSERT_GT(table.AddSubImage("rgb", Solid(4, 4, 3, 1), nullptr, 3), 0);
  // Made directly on the device, so the table only learns its name and does not own it.
  const int32_t borrowed = dev.CreateTexture(TextureDesc());
  table.RegisterTexture("borrowed", borrowed);
  EXPECT_EQ(table.LoadTexture("BORROWED", 8), borrowed);
  // The four are the whole-file texture, the 4-byte atlas, the 3-byte atlas and the borrowed one.
  EXPECT_EQ(dev.liveTextures, 4);

  // Resets the record so that the deletions counted below come only from Clear.
  dev.ClearCalls();
  table.Clear();
  EXPECT_EQ(dev.Count("DeleteTexture"), 3);
  EXPECT_EQ(dev.liveTextures, 1) << "a registered texture is not the table's to release";
  table.Clear();
  EXPECT_EQ(dev.Count("DeleteTexture"), 3) << "a second clear releases nothing again";
  EXPECT_EQ(table.atlases.count, 0);
  EXPECT_FALSE(table.FindSubImage("icon.tga", nullptr));

  // Names loaded before are decoded and uploaded again.
  EXPECT_GT(table.LoadTexture("whole.png", 8), 0);
  EXPECT_GT(table.LoadSubImage("icon.tga", nullptr, 3), 0);
  EXPECT_EQ(files.Opens("whole.png"), 2);
  EXPECT_EQ(files.Opens("icon.tga"), 2);
  // Clear forgets registered names too. With no file of that name to load, the request gives 0,
  // although the texture itself is still alive.
  EXPECT_EQ(table.LoadTexture("borrowed", 8), 0);
}

TEST_F(TextureTest, WithoutADeviceNothingIsCreated) {
  krTexture lonely; // no device given and none current
  // The file exists, so the failure below comes from the missing device and not from a missing
  // file.
  files.Add("a.png", std::string("bytes"));
  EXPECT_EQ(lonely.LoadTexture("a.png", 8), 0);
  EXPECT_EQ(lonely.AddSubImage("a", Solid(4, 4, 4, 1), nullptr, 3), 0);
  EXPECT_EQ(lonely.atlases.count, 0);
}

// Reads a script in which an Image line sets the texture for the SubImage lines after it, up to
// the next Image line. Keywords match in any letter case.
TEST_F(TextureTest, AnImagePackScriptNamesRectanglesOfItsTextures) {
  LogCapture log;
  ASSERT_TRUE(log.listening);
  files.Add("ui01.png", std::string("first"));
  files.Add("ui02.png", std::string("second"));
  files.Add("pack.txt", std::string("SubImage Early 0 0 1 1\n"
                                    "// comment\n"
                                    "Image ui01.png\n"
                                    "SubImage ButtonUp 0 0 0.5 0.25\n"
                                    "subimage ButtonDown 0.5 0 1 0.25\n"
                                    "SubImage\n"
                                    "Unknown 1 2 3\n"
                                    "IMAGE ui02.png\n"
                                    "SubImage BUTTONUP 0 0.25 0.5/2 1-0.5\n"
                                    "SubImage Short 0.1 0.2 0.3\n"));
  table.LoadImageList("pack.txt");
  const int32_t first = table.LoadTexture("ui01.png", 8);
  const int32_t second = table.LoadTexture("ui02.png", 8);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // One load per file, although each name is used by both the script and the calls above; 5 and 6
  // are the lengths of "first" and "second".
  EXPECT_EQ(dev.Texts({"LoadTexture"}), (std::vector<std::string>{"LoadTexture(ui01.png,5,0x8)",
                                                                  "LoadTexture(ui02.png,6,0x8)"}));

  defImagePack r;
  ASSERT_TRUE(table.FindSubImage("early", &r));
  // "Early" stands before the first Image line, so it has a rectangle but no texture.
  EXPECT_EQ(r.texture, 0);
  ASSERT_TRUE(table.FindSubImage("buttondown", &r));
  EXPECT_EQ(r.texture, first);
  EXPECT_FLOAT_EQ(r.uvLeft, 0.5f);
  EXPECT_FLOAT_EQ(r.uvBottom, 0.25f);
  // The later entry of a name wins, whatever its letter case; chains are allowed.
  ASSERT_TRUE(table.FindSubImage("ButtonUp", &r));
  EXPECT_EQ(r.texture, second);
  EXPECT_FLOAT_EQ(r.uvTop, 0.25f);
  // The chain 0.5/2 gives 0.25, and 1-0.5 below gives 0.5.
  EXPECT_FLOAT_EQ(r.uvRight, 0.25f);
  EXPECT_FLOAT_EQ(r.uvBottom, 0.5f);
  // A missing number reads as 0 and its line is reported.
  ASSERT_TRUE(table.FindSubImage("short", &r));
  EXPECT_FLOAT_EQ(r.uvRight, 0.3f);
  EXPECT_FLOAT_EQ(r.uvBottom, 0.0f);
  // Both ButtonUp entries are counted, with Early, ButtonDown and Short; the SubImage line without
  // a name adds none.
  EXPECT_EQ(table.subImages.count, 5);
  // A name defined by a script is found like a packed picture, with no file called "buttonup"
  // needed.
  EXPECT_EQ(table.LoadSubImage("buttonup", nullptr, 3), second);
  // Only the short line is reported, and lines count from 1 with the comment line included. The
  // nameless SubImage and the unknown keyword pass silently.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"pack.txt Line 10 Error!"}));
  // A missing script changes nothing.
  table.LoadImageList("absent.txt");
  EXPECT_EQ(table.subImages.count, 5);
}
