// The texture table: raw descriptions, image files, DDS surfaces, updates, index reuse and the
// size limits.
#include "engine/image/kr_image.h"
#include "tests/render_gl/gl_fixture.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A PNG file's bytes, written by the image library from blue, green, red, alpha pixels.
Bytes PngBytes(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
  // Pixels are packed without row padding, four bytes each. The cast comes first so that the
  // product is worked out in size_t.
  std::vector<uint8_t> pixels((size_t)w * h * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = b;
    pixels[i + 1] = g;
    pixels[i + 2] = r;
    pixels[i + 3] = 255;
  }
  TempDir tmp;
  const std::string path = tmp / "picture";
  Bytes bytes;
  // A failed save leaves `bytes` empty, so a caller has to check for that before using the result.
  if (krImage::SavePNG(path.c_str(), w, h, 4, pixels.data())) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

// Copies the value in the host's byte order, which matches the little-endian DDS layout only on a
// little-endian machine. The caller keeps at + 4 within the buffer.
void Put32(Bytes& b, size_t at, uint32_t v) {
  std::memcpy(&b[at], &v, 4);
}

// A DDS file: "DDS ", a 124-byte header, then the levels' data.
Bytes DdsFile(uint32_t w, uint32_t h, uint32_t mips, uint32_t pfFlags, uint32_t fourCC,
              uint32_t bits, const uint32_t masks[4], const Bytes& data) {
  // Zero-filled, so each header field not written below reads as 0. The 128 is the 4-byte magic
  // plus the 124-byte header, and the offsets below count from the start of the file.
  Bytes b(128 + data.size(), 0);
  std::memcpy(b.data(), "DDS ", 4);
  Put32(b, 4, 124);
  // The extra bit goes in only when there is more than one level, so a file with mips = 1 carries
  // the plain flags.
  Put32(b, 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
  Put32(b, 12, h);
  Put32(b, 16, w);
  Put32(b, 28, mips);
  Put32(b, 76, 32);
  Put32(b, 80, pfFlags);
  Put32(b, 84, fourCC);
  Put32(b, 88, bits);
  for (int i = 0; i < 4; ++i) Put32(b, 92 + 4 * i, masks[i]);
  Put32(b, 108, 0x1000);
  // With no data the buffer ends at byte 128, so &b[128] would index past its last element; hence
  // the check.
  if (!data.empty()) std::memcpy(&b[128], data.data(), data.size());
  return b;
}

// The texture's level 0 read back as blue, green, red, alpha bytes.
Bytes TextureBytes(GLRDev& device, int32_t texture) {
  // An unknown index gives an empty vector. Callers index the result directly, so they first
  // assert that the texture was created.
  const GLTexture* t = device.GetTextureRecord(texture);
  if (!t) return {};
  // This binds through OpenGL directly, not through the device, so the active unit's binding is
  // changed behind the device's back.
  glBindTexture(t->target, t->name);
  Bytes out((size_t)t->width * t->height * 4);
  // OpenGL converts whatever the texture stores to 8-bit channels, so 16-bit and compressed
  // textures can be checked with the same byte offsets as 32-bit ones.
  glGetTexImage(t->target, 0, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

TEST_F(GLDeviceTest, DescriptionsTranslateTheirFormat) {
  struct Case {
    int32_t bpp, format;
    uint32_t flags;
    GLenum internal, pixelFormat, type;
  };
  // With format 0 the pixel layout follows from the bytes per pixel alone. kTexCompress changes
  // just the internal format: the 4-byte row goes from 4 to GL_COMPRESSED_RGBA while its format
  // and type stay the same.
  const Case cases[] = {
      {4, 0, kTex2D, 4, GL_BGRA, GL_UNSIGNED_BYTE},
      {4, 0, kTex2D | kTexCompress, GL_COMPRESSED_RGBA, GL_BGRA, GL_UNSIGNED_BYTE},
      {3, 0, 0, 3, GL_BGR, GL_UNSIGNED_BYTE},
      {3, 0, kTexCompress, GL_COMPRESSED_RGB, GL_BGR, GL_UNSIGNED_BYTE},
      {1, 0, 0, 1, GL_ALPHA, GL_UNSIGNED_BYTE},
      {2, kFormatA4R4G4B4, 0, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
      {2, kFormatR5G6B5, 0, GL_RGB5_A1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
      {2, kFormatA1R5G5B5, 0, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
  };
  for (const Case& c : cases) {
    // Sixteen pixels of c.bpp bytes. At a width of 4 even the 3-byte rows take 12 bytes, a
    // multiple of OpenGL's default row alignment of 4.
    std::vector<uint8_t> pixels(4 * 4 * (size_t)c.bpp, 0x7F);
    TextureDesc desc;
    desc.width = desc.height = 4;
    desc.bytesPerPixel = c.bpp;
    desc.format = c.format;
    desc.flags = c.flags;
    desc.pixels = pixels.data();
    const int32_t t = device->CreateTexture(desc);
    // Stops here on a refusal, since the record is dereferenced right below.
    ASSERT_GT(t, 0) << c.bpp << "/" << c.format;
    const GLTexture* record = device->GetTextureRecord(t);
    EXPECT_EQ(record->internalFormat, c.internal) << c.bpp << "/" << c.format;
    EXPECT_EQ(record->format, c.pixelFormat);
    EXPECT_EQ(record->type, c.type);
    // The size counts the pixels as described, not as stored: 16 * 4 = 64 bytes with or without
    // kTexCompress.
    EXPECT_EQ(record->size, 16 * c.bpp);
    EXPECT_EQ(record->target, (uint32_t)GL_TEXTURE_2D);
  }
  // OpenGL reports a bad mix of internal format, format and type only through its error flag, so
  // matching records alone would not show that the uploads were accepted.
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Each step spoils one field and the next puts it right again, so a refusal can be traced to a
// single cause. Keep that order when adding a case.
TEST_F(GLDeviceTest, DescriptionsThatDoNotFitAreRefusedWithoutUsingAnIndex) {
  std::vector<uint8_t> pixels(64, 0);
  TextureDesc desc;
  desc.width = desc.height = 2;
  desc.pixels = pixels.data();
  // A 16-bit format read from one-byte pixels would read past them.
  desc.bytesPerPixel = 1;
  desc.format = kFormatA4R4G4B4;
  EXPECT_EQ(device->CreateTexture(desc), 0);
  // Clears the 16-bit format so that the pixel size of 5 is the only thing wrong.
  desc.format = 0;
  desc.bytesPerPixel = 5;
  EXPECT_EQ(device->CreateTexture(desc), 0);
  desc.bytesPerPixel = 4;
  desc.size = 40; // not the record this device reads
  EXPECT_EQ(device->CreateTexture(desc), 0);
  desc.size = (int32_t)sizeof(TextureDesc);
  // Beyond the context's largest texture.
  desc.pixels = nullptr;
  // No pixels are passed here, so the oversized width needs no matching buffer; the width itself
  // has to cause the refusal.
  desc.width = device->GetCaps().maxTextureSize * 2;
  EXPECT_EQ(device->CreateTexture(desc), 0);
  desc.width = 0;
  EXPECT_EQ(device->CreateTexture(desc), 0);
  EXPECT_EQ(device->GetTextureCount(), 0);
  // The refused ones left their indices free: the next texture is index 1.
  desc.width = 2;
  // The pixels are still null, so this also shows that a texture can be created without initial
  // data.
  EXPECT_EQ(device->CreateTexture(desc), 1);
}

TEST_F(GLDeviceTest, IndicesAreReusedAndDeletingTwiceIsHarmless) {
  const uint32_t white = 0xFFFFFFFF;
  const int32_t a = MakeTexture(*device, 1, 1, &white);
  const int32_t b = MakeTexture(*device, 1, 1, &white);
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, 2);
  // Two textures of one 4-byte pixel each.
  EXPECT_EQ(device->GetTextureBytes(), 8);
  device->DeleteTexture(a);
  device->DeleteTexture(a); // the second delete finds nothing
  // Neither index 0 nor an index that was never handed out may disturb the byte total checked
  // below.
  device->DeleteTexture(0);
  device->DeleteTexture(999);
  // Had the second delete been counted as well, the total would have dropped by 8 and not by 4.
  EXPECT_EQ(device->GetTextureBytes(), 4);
  EXPECT_EQ(device->GetTextureRecord(a), nullptr);
  const int32_t c = MakeTexture(*device, 1, 1, &white);
  const int32_t d = MakeTexture(*device, 1, 1, &white);
  EXPECT_EQ(c, a); // the deleted index comes back once
  // If deleting twice had freed the index twice, this texture would also get index 1 and share it
  // with `c`.
  EXPECT_EQ(d, 3);
  EXPECT_NE(device->GetTextureRecord(b)->name, device->GetTextureRecord(c)->name);
}

TEST_F(GLDeviceTest, DeletingABoundTextureUnbindsTheStage) {
  Begin2DTest(*device);
  const uint32_t red = device->MakeColor(255, 0, 0, 255);
  const int32_t t = MakeTexture(*device, 1, 1, &red);
  device->SetTexture(t, 0);
  EXPECT_EQ(device->GetStageTexture(0), t);
  device->DeleteTexture(t);
  // The device's own record of the stage has to be cleared too, or it would go on naming an index
  // that a later texture may reuse.
  EXPECT_EQ(device->GetStageTexture(0), 0);
  device->SetColor(device->MakeColor(0, 255, 0, 255));
  device->DrawRect(0, 0, 64, 64);
  // The plain draw colour comes out only if nothing of the red texture is sampled any more.
  EXPECT_EQ(ReadPixel(*device, 5, 5), (defRGBA{0, 255, 0, 255}));
}

// A 100 x 60 picture shows both sides being rounded up on their own: 100 to 128 and 60 to 64.
TEST_F(GLDeviceTest, LoadedImagesBecomePowerOfTwoTextures) {
  const Bytes png = PngBytes(100, 60, 0, 0, 255);
  ASSERT_FALSE(png.empty());
  // The picture is decoded from the bytes passed in; PngBytes saved it under another name.
  const int32_t t = device->LoadTexture("face.png", (int32_t)png.size(), kTex2D, png.data());
  ASSERT_GT(t, 0);
  const GLTexture* record = device->GetTextureRecord(t);
  EXPECT_EQ(record->width, 128);
  EXPECT_EQ(record->height, 64);
  EXPECT_EQ(record->size, 128 * 64 * 4);
  GLint w = 0;
  glBindTexture(GL_TEXTURE_2D, record->name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 128);
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR);
  const Bytes bytes = TextureBytes(*device, t);
  // A row is 128 * 4 = 512 bytes, so offset 64 * 128 * 2 = 16384 is the first pixel of row 32.
  // Adding 2 picks red and adding 0 picks blue.
  EXPECT_EQ(bytes[64 * 128 * 2 + 2], 255); // red after resampling a flat red picture
  EXPECT_EQ(bytes[64 * 128 * 2 + 0], 0);

  // Mipmaps are generated when asked for.
  const int32_t m =
      device->LoadTexture("face.png", (int32_t)png.size(), kTex2D | kTexMipmaps, png.data());
  glBindTexture(GL_TEXTURE_2D, device->GetTextureRecord(m)->name);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
  // The width halves at each level, and 128 >> 7 = 1, so level 7 is the last one of a full chain.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 7, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 1);
}

TEST_F(GLDeviceTest, UndecodableImagesGiveNoTexture) {
  const char junk[] = "not a picture at all";
  EXPECT_EQ(device->LoadTexture("junk.png", (int32_t)sizeof junk, 0, junk), 0);
  EXPECT_EQ(device->LoadTexture("junk.png", 0, 0, nullptr), 0);
  // The right magic followed by three bytes, far short of the 128 bytes that come before the data
  // in a DDS file.
  Bytes dds = {'D', 'D', 'S', ' ', 1, 2, 3};
  EXPECT_EQ(device->LoadTexture("junk.dds", (int32_t)dds.size(), 0, dds.data()), 0);
  // A failed load must leave neither an index nor any bytes behind in the totals.
  EXPECT_EQ(device->GetTextureCount(), 0);
  EXPECT_EQ(device->GetTextureBytes(), 0);
}

// The limit wins over rounding up: 5000 would need 8192 but gives 4096. A value that is already a
// power of two stays as it is.
TEST(GLTextureSize, NextPowerOfTwoStopsAtTheLimit) {
  EXPECT_EQ(NextPowerOfTwo(100, 4096), 128);
  EXPECT_EQ(NextPowerOfTwo(64, 4096), 64);
  EXPECT_EQ(NextPowerOfTwo(1, 4096), 1);
  EXPECT_EQ(NextPowerOfTwo(5000, 4096), 4096);
}

TEST_F(GLDeviceTest, UpdatesUseTheTexturesOwnFormatAndType) {
  // A 16-bit texture in this device's layout: red in the high nibble, alpha in the low one.
  const uint16_t before[4] = {0xF00F, 0xF00F, 0xF00F, 0xF00F};
  TextureDesc desc;
  desc.width = desc.height = 2;
  desc.bytesPerPixel = 2;
  desc.format = kFormatA4R4G4B4;
  desc.pixels = before;
  const int32_t t = device->CreateTexture(desc);
  ASSERT_GT(t, 0);
  // The second nibble is green, so 0x0F0F is full green with full alpha, where 0xF00F was full red
  // with full alpha.
  const uint16_t after[4] = {0x0F0F, 0x0F0F, 0x0F0F, 0x0F0F}; // green
  defTextureUpdate update;
  update.texture = t;
  update.pixels = after;
  update.bytesPerPixel = 2;
  // No rectangle or level is set, and the default update covers the first pixel, which is the one
  // checked below.
  EXPECT_EQ(device->UpdateTexture(update), 0);
  Bytes bytes = TextureBytes(*device, t);
  // The nibble F is the largest 4-bit value, so it reads back as 255.
  EXPECT_EQ(bytes[1], 255); // green
  EXPECT_EQ(bytes[2], 0);   // red
  EXPECT_EQ(bytes[3], 255); // alpha

  // An update whose pixels are smaller than the texture's would be read past its end.
  update.bytesPerPixel = 1;
  // Four pixels of one byte are 4 bytes, while the texture's own format would read 8.
  EXPECT_EQ(device->UpdateTexture(update), -1);
  update.bytesPerPixel = 2;
  update.level = 3; // no such level
  EXPECT_EQ(device->UpdateTexture(update), -1);
  update.level = 0;
  update.texture = 0;
  // Index 0 counts as success, unlike index 77 below, which was never created and gives -1.
  EXPECT_EQ(device->UpdateTexture(update), 0); // index 0: nothing to do
  update.texture = 77;
  EXPECT_EQ(device->UpdateTexture(update), -1);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The source has a spare pixel at the end of each row. If the row length were ignored, the second
// row would start at that zero pixel and give blue 0 where 12 is expected.
TEST_F(GLDeviceTest, AnUpdateOfARectangleChangesOnlyThatRectangle) {
  std::vector<uint8_t> pixels(4 * 4 * 4, 0); // 4 x 4, transparent black
  TextureDesc desc;
  desc.width = desc.height = 4;
  desc.pixels = pixels.data();
  const int32_t t = device->CreateTexture(desc);
  ASSERT_GT(t, 0);
  // A 2 x 2 rectangle at (1, 2) read from a source whose rows are 3 pixels apart.
  std::vector<uint8_t> source(3 * 2 * 4, 0);
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t x = 0; x < 2; ++x) {
      // Rows start 3 pixels apart, so row 1, x 0 is source pixel 3, at byte 12.
      uint8_t* p = &source[(row * 3 + x) * 4];
      p[0] = (uint8_t)(10 + row * 2 + x), p[3] = 255; // blue 10 11 / 12 13
    }
  defTextureUpdate update;
  update.texture = t;
  update.pixels = source.data();
  update.x = 1, update.y = 2, update.width = 2, update.height = 2;
  update.rowLength = 3;
  EXPECT_EQ(device->UpdateTexture(update), 0);
  const Bytes bytes = TextureBytes(*device, t);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      // The rectangle covers x 1 to 2 and y 2 to 3; the loop's own bound supplies the lower edge.
      const bool inside = x >= 1 && x <= 2 && y >= 2;
      // Pixel (2, 3), for example, expects 10 + 1 * 2 + 1 = 13, the last value written to the
      // source.
      EXPECT_EQ(bytes[(y * 4 + x) * 4], inside ? 10 + (y - 2) * 2 + (x - 1) : 0) << x << "," << y;
    }
  // A rectangle that leaves the level, or rows shorter than the rectangle, are refused.
  for (auto [x, y, w, h, row] :
       {std::tuple{3, 0, 2, 1, 0}, {0, 0, 1, 5, 0}, {-1, 0, 1, 1, 0}, {0, 0, 2, 2, 1}}) {
    // In a 4 x 4 level, x 3 with width 2 ends at 5, height 5 is too tall and x -1 starts outside.
    // The last case fits the level, but its rows of 1 pixel are shorter than its width of 2.
    update.x = x, update.y = y, update.width = w, update.height = h, update.rowLength = row;
    EXPECT_EQ(device->UpdateTexture(update), -1) << x << "," << y << " " << w << "x" << h;
  }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Creating and updating a texture both have to bind it in OpenGL. If either binding were left in
// place, the rectangle would come out blue or green and not red.
TEST_F(GLDeviceTest, UpdatingKeepsTheStageBindingForLaterDraws) {
  Begin2DTest(*device);
  const uint32_t red = device->MakeColor(255, 0, 0, 255), blue = device->MakeColor(0, 0, 255, 255);
  const int32_t drawn = MakeTexture(*device, 1, 1, &red);
  device->SetTexture(drawn, 0);
  const int32_t other = MakeTexture(*device, 1, 1, &blue); // made while `drawn` is bound
  const uint8_t green[4] = {0, 255, 0, 255};
  defTextureUpdate update;
  update.texture = other;
  update.pixels = green;
  ASSERT_EQ(device->UpdateTexture(update), 0);
  device->DrawRect(0, 0, 64, 64);
  EXPECT_EQ(ReadPixel(*device, 9, 9), (defRGBA{255, 0, 0, 255}));
}

TEST_F(GLDeviceTest, UncompressedDdsWithMipLevelsUploadsEveryLevel) {
  // Red, green, blue and alpha masks, in the order DdsFile writes them. In a little-endian 32-bit
  // pixel they stand for the bytes blue, green, red, alpha used in the data below.
  const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  Bytes data;
  // The levels hold 16, 4 and 1 pixels. Green is 80 * level, so 0, 80 and 160 tell them apart.
  for (int level = 0, n = 16; level < 3; ++level, n /= 4)
    for (int i = 0; i < n; ++i) data.insert(data.end(), {0, (uint8_t)(80 * level), 255, 255});
  const Bytes file = DdsFile(4, 4, 3, 0x41, 0, 32, masks, data);
  const int32_t t = device->LoadTexture("level.dds", (int32_t)file.size(), 0, file.data());
  ASSERT_GT(t, 0);
  const GLTexture* record = device->GetTextureRecord(t);
  EXPECT_EQ(record->width, 4);
  // Level 0 alone is counted: 4 * 4 * 4 = 64 bytes, although the three levels together hold 84.
  EXPECT_EQ(record->size, 64);
  glBindTexture(GL_TEXTURE_2D, record->name);
  GLint maxLevel = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  // The file has levels 0 to 2. OpenGL's default maximum is far higher, so the loader must have
  // set this one.
  EXPECT_EQ(maxLevel, 2);
  uint8_t level2[4] = {};
  // Level 2 is a single pixel, so four bytes are enough room.
  glGetTexImage(GL_TEXTURE_2D, 2, GL_BGRA, GL_UNSIGNED_BYTE, level2);
  EXPECT_EQ(level2[1], 160);
  EXPECT_EQ(level2[2], 255);
}

TEST_F(GLDeviceTest, CompressedDdsUploadsItsBlocks) {
  if (!device->GetCaps().s3tc) GTEST_SKIP() << "this OpenGL has no DXT textures";
  // One DXT1 block: colour 0 pure red (5:6:5), every pixel index 0.
  const Bytes block = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
  const uint32_t masks[4] = {};
  // The format is named by the four-character code, so the bit count and the masks stay zero.
  const Bytes file = DdsFile(4, 4, 1, 0x4, kFormatDXT1, 0, masks, block);
  const int32_t t = device->LoadTexture("red.dds", (int32_t)file.size(), 0, file.data());
  ASSERT_GT(t, 0);
  // A 4 x 4 DXT1 block takes 8 bytes, against 64 for the same pixels uncompressed.
  EXPECT_EQ(device->GetTextureRecord(t)->size, 8);
  const Bytes bytes = TextureBytes(*device, t);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[1], 0);
  // A software rasteriser keeps the blocks decoded (kr_gldecoded.h).
  GLint compressed = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
  // Exactly one of the two holds: either OpenGL stores the level compressed, or the device says it
  // decodes such textures itself.
  EXPECT_EQ(compressed != 0, !device->GetCaps().decodeCompressed);
}

} // namespace
