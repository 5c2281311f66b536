// KRDDS: reading DDS files and turning their levels upside down.
#include "engine/image/kr_dds.h"
#include "tests/engine/image/image_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The name labels the log lines, so tests that don't read the log can keep the default.
bool LoadBytes(KRDDS& dds, const Bytes& file, const char* name = "t.dds") {
  return dds.Load(file.data(), name, (int32_t)file.size());
}

// Returns a copy, so the result stays valid when the level is flipped or reloaded afterwards. A
// level without pixels gives an empty vector, which fails the comparison instead of reading
// through null.
Bytes Pixels(const krImage& image) {
  return image.pixels ? Bytes(image.pixels, image.pixels + image.size) : Bytes();
}

// Neighbouring bytes differ, so a level read from a wrong offset doesn't match. Values wrap after
// 255: byte 256 is 0 again when first is 0.
Bytes Counting(size_t count, uint8_t first = 0) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) out.push_back((uint8_t)(first + i));
  return out;
}

} // namespace

TEST(DdsLoad, PixelFormatsFollowTheTable) {
  struct Case {
    const char* label;
    // Masks are in the order red, green, blue, alpha.
    uint32_t flags, fourCC, bits, masks[4];
    // For compressed rows this is the FourCC itself; the others expect 65 with an alpha mask, 64
    // without one and 1 for 8-bit.
    uint32_t format;
    // bpp counts bytes per pixel, even for compressed formats, where the stored size comes from
    // blockBytes instead. A blockBytes of 0 marks an uncompressed format.
    int32_t d3dFormat, bpp, blockBytes;
  } cases[] = {
      {"DXT1", 0x4, FourCC("DXT1"), 0, {}, FourCC("DXT1"), 0, 3, 8},
      {"DXT3", 0x4, FourCC("DXT3"), 0, {}, FourCC("DXT3"), 0, 4, 16},
      {"DXT5", 0x5, FourCC("DXT5"), 0, {}, FourCC("DXT5"), 0, 4, 16},
      {"A8R8G8B8", 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 65, 21, 4, 0},
      {"X8R8G8B8", 0x40, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0}, 64, 22, 4, 0},
      {"R8G8B8", 0x40, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}, 64, 20, 3, 0},
      {"R5G6B5", 0x40, 0, 16, {0xF800, 0x07E0, 0x001F, 0}, 64, 23, 2, 0},
      {"A1R5G5B5", 0x41, 0, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 65, 25, 2, 0},
      {"A4R4G4B4", 0x41, 0, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, 65, 26, 2, 0},
      {"8-bit", 0x20000, 0, 8, {0xFF, 0, 0, 0}, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DdsFixture fixture;
    fixture.width = 8, fixture.height = 4;
    fixture.formatFlags = c.flags, fixture.fourCC = c.fourCC, fixture.bits = c.bits;
    std::memcpy(fixture.masks, c.masks, sizeof c.masks);
    // 8 x 4 pixels are two blocks side by side, so DXT1 needs 2 * 8 = 16 bytes, while A8R8G8B8
    // needs 8 * 4 * 4 = 128.
    const uint32_t bytes = DdsLevelBytes(8, 4, 1, (uint32_t)c.bpp, (uint32_t)c.blockBytes);
    fixture.data = Counting(bytes);
    KRDDS dds;
    ASSERT_TRUE(LoadBytes(dds, EncodeDds(fixture)));
    EXPECT_EQ(dds.format, c.format);
    EXPECT_EQ(dds.d3dFormat, c.d3dFormat);
    EXPECT_EQ(dds.bpp, c.bpp);
    // kind is a set of bits: compression is added to the shape and doesn't replace it.
    EXPECT_EQ(dds.kind, c.blockBytes ? KRDDS::kKind2D | KRDDS::kKindCompressed : KRDDS::kKind2D);
    EXPECT_EQ(dds.BlockBytes(), c.blockBytes);
    ASSERT_EQ(dds.faces.count, 1);
    const krDDSImage& face = *dds.faces[0];
    EXPECT_EQ(face.width, 8);
    EXPECT_EQ(face.height, 4);
    EXPECT_EQ(face.depth, 1);
    EXPECT_EQ(face.bpp, c.bpp);
    // mips holds the levels below the top one, so a single-level picture has none.
    EXPECT_EQ(face.mips.count, 0);
    EXPECT_EQ(Pixels(face), fixture.data);
  }
}

TEST(DdsLoad, UnknownFormatsAndWrongFilesAreRefusedWithTheirLines) {
  LogCapture log;
  ASSERT_TRUE(log.listening);
  DdsFixture dxt2 = Dxt1Fixture(4, 4, 0);
  // Nothing but the code changes, so the refusal can come from nothing else in the header.
  dxt2.fourCC = FourCC("DXT2");
  KRDDS dds;
  EXPECT_FALSE(LoadBytes(dds, EncodeDds(dxt2), "dxt2.dds"));
  EXPECT_TRUE(log.Contains("DDS:dxt2.dds Unknow format!"));
  Bytes notDds = EncodeDds(Dxt1Fixture(4, 4, 0));
  // Spoils the last of the four magic bytes; a check of "DDS" without the space would let this
  // file through.
  notDds[3] = 'X';
  EXPECT_FALSE(LoadBytes(dds, notDds, "x.dds"));
  EXPECT_TRUE(log.Contains("LoadDDS(x.dds) Wrong File Format!"));
  EXPECT_EQ(dds.faces.count, 0);
}

TEST(DdsLoad, OtherUnknownPixelFormatsAreRefused) {
  // Each row comes close to an accepted format. ATI2 has the bit count of the 8-bit format but
  // carries the FourCC flag, the 16-bit masks fit none of the three known layouts, and the last
  // two pair a known bit count with flags of another format.
  struct {
    const char* label;
    uint32_t flags, fourCC, bits, masks[4];
  } cases[] = {
      {"FourCC flag with an 8-bit count", 0x4, FourCC("ATI2"), 8, {}},
      {"16 bits, other masks", 0x40, 0, 16, {0xFF00, 0xF0, 0x0F, 0}},
      {"alpha flag with 24 bits", 0x41, 0, 24, {}},
      {"32 bits, luminance flags", 0x20000, 0, 32, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DdsFixture fixture;
    fixture.formatFlags = c.flags, fixture.fourCC = c.fourCC, fixture.bits = c.bits;
    std::memcpy(fixture.masks, c.masks, sizeof c.masks);
    fixture.data = Bytes(256, 1);
    KRDDS dds;
    EXPECT_FALSE(LoadBytes(dds, EncodeDds(fixture)));
    EXPECT_EQ(dds.faces.count, 0);
  }
}

TEST(DdsLoad, CubeMapHasSixFacesWithEqualMipChains) {
  const DdsFixture fixture = Dxt1Fixture(8, 8, 4, 6);
  KRDDS dds;
  ASSERT_TRUE(LoadBytes(dds, EncodeDds(fixture)));
  EXPECT_EQ(dds.kind, KRDDS::kKindCube | KRDDS::kKindCompressed);
  ASSERT_EQ(dds.faces.count, 6);
  // Per face: 8x8 (4 blocks), 4x4, 2x2, 1x1 (one block each): 56 bytes.
  size_t offset = 0;
  // The offset follows the file order: one face with its whole mip chain, then the next face.
  // Reading level by level across the faces would fail at the first mip.
  for (const krDDSImage* face : dds.faces) {
    ASSERT_EQ(face->mips.count, 3);
    EXPECT_EQ(face->size, 32);
    EXPECT_EQ(Pixels(*face),
              Bytes(fixture.data.begin() + (long)offset, fixture.data.begin() + (long)offset + 32));
    offset += 32;
    const int32_t sides[3] = {4, 2, 1};
    for (int level = 0; level < 3; ++level) {
      const krDDSImage& mip = face->mips[level];
      EXPECT_EQ(mip.width, sides[level]);
      EXPECT_EQ(mip.height, sides[level]);
      // Sides under 4 pixels still take a whole block, so 4x4, 2x2 and 1x1 are 8 bytes each.
      EXPECT_EQ(mip.size, 8);
      // The chain is flat: the face owns all its mips and they hold none of their own.
      EXPECT_EQ(mip.mips.count, 0);
      EXPECT_EQ(Pixels(mip), Bytes(fixture.data.begin() + (long)offset,
                                   fixture.data.begin() + (long)offset + 8));
      offset += 8;
    }
  }
  // Six faces of 56 bytes make 336, so the comparisons above covered the data to its last byte.
  EXPECT_EQ(offset, fixture.data.size());
}

TEST(DdsLoad, VolumeSlicesHalveWithEveryLevel) {
  DdsFixture fixture;
  fixture.width = 4, fixture.height = 4, fixture.depth = 4, fixture.mipCount = 3;
  fixture.formatFlags = 0x41, fixture.bits = 32, fixture.caps2 = 0x200000;
  // Three levels of 4-byte pixels: 4 slices of 4x4 (256 bytes), 2 slices of 2x2 (32) and one pixel
  // (4).
  fixture.data = Counting(4 * 4 * 4 * 4 + 2 * 2 * 2 * 4 + 4);
  KRDDS dds;
  ASSERT_TRUE(LoadBytes(dds, EncodeDds(fixture)));
  EXPECT_EQ(dds.kind, KRDDS::kKindVolume);
  ASSERT_EQ(dds.faces.count, 1);
  const krDDSImage& top = *dds.faces[0];
  EXPECT_EQ(top.depth, 4);
  // The size covers all slices of the level, not one.
  EXPECT_EQ(top.size, 256);
  ASSERT_EQ(top.mips.count, 2);
  EXPECT_EQ(top.mips[0].depth, 2);
  EXPECT_EQ(top.mips[0].size, 32);
  EXPECT_EQ(top.mips[1].depth, 1);
  EXPECT_EQ(top.mips[1].width, 1);
  EXPECT_EQ(top.mips[1].size, 4);
}

TEST(DdsLoad, HeaderOddsAreReadSafely) {
  // A depth without the volume bit is not a slice count.
  DdsFixture flat = Dxt1Fixture(4, 4, 0);
  flat.depth = 5;
  KRDDS dds;
  ASSERT_TRUE(LoadBytes(dds, EncodeDds(flat)));
  EXPECT_EQ(dds.faces[0]->depth, 1);
  // One block; counting five slices would give 40.
  EXPECT_EQ(dds.faces[0]->size, 8);
  // A mip count beyond the full chain stops at 1 x 1.
  DdsFixture longChain = Dxt1Fixture(4, 4, 3);
  // Set after the data was made for three levels, so the header claims more than the 4x4, 2x2 and
  // 1x1 that exist.
  longChain.mipCount = 40;
  ASSERT_TRUE(LoadBytes(dds, EncodeDds(longChain)));
  EXPECT_EQ(dds.faces[0]->mips.count, 2);
  // Loading again drops the previous faces.
  ASSERT_TRUE(LoadBytes(dds, EncodeDds(Dxt1Fixture(8, 8, 0, 6))));
  // Goes from six faces to one: faces kept from the earlier load would make the count 7.
  ASSERT_TRUE(LoadBytes(dds, EncodeDds(Dxt1Fixture(4, 4, 0))));
  EXPECT_EQ(dds.faces.count, 1);
}

TEST(DdsLoad, BrokenFilesFailWithNoFacesLeft) {
  // Edits the fixture after its data is built, so the header can claim a size that the data
  // doesn't have.
  auto variant = [](auto change) {
    DdsFixture d = Dxt1Fixture(8, 8, 4, 6);
    change(d);
    return EncodeDds(d);
  };
  const Bytes good = EncodeDds(Dxt1Fixture(8, 8, 4, 6));
  // The cut last face fails after five good ones, which must be dropped too. 16384 x 16384 in DXT1
  // claims 4096 * 4096 * 8 bytes, 128 MiB per face, and the deep volume's byte count doesn't fit
  // in 32 bits.
  struct {
    const char* label;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"magic only", {'D', 'D', 'S', ' '}},
      {"header cut", Bytes(good.begin(), good.begin() + 100)},
      {"last face cut", Bytes(good.begin(), good.end() - 1)},
      {"zero width", variant([](DdsFixture& d) { d.width = 0; })},
      {"wider than the limit", variant([](DdsFixture& d) { d.width = 16385; })},
      {"huge, from tiny data", variant([](DdsFixture& d) { d.width = d.height = 16384; })},
      {"deep volume, tiny data",
       variant([](DdsFixture& d) { d.caps2 = 0x200000, d.depth = 0xFFFFFFFF; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KRDDS dds;
    EXPECT_FALSE(LoadBytes(dds, c.file));
    EXPECT_EQ(dds.faces.count, 0);
    EXPECT_EQ(dds.kind, 0);
  }
}

TEST(DdsFlip, UncompressedRowsReverseInEverySlice) {
  DdsFixture fixture;
  fixture.width = 2, fixture.height = 3, fixture.depth = 2, fixture.caps2 = 0x200000;
  fixture.formatFlags = 0x20000, fixture.bits = 8;
  fixture.data = Counting(12);
  KRDDS dds;
  ASSERT_TRUE(LoadBytes(dds, EncodeDds(fixture)));
  dds.FlipImage(*dds.faces[0]);
  // Slices keep their places: rows 01 23 45 become 45 23 01 within the first slice, and the second
  // reverses by itself.
  EXPECT_EQ(Pixels(*dds.faces[0]), (Bytes{4, 5, 2, 3, 0, 1, 10, 11, 8, 9, 6, 7}));
}

// Swapping block rows alone would leave each band of four pixel rows the right way up, so the rows
// inside each block must reverse as well.
TEST(DdsFlip, BlockRowsAndTheRowsInsideBlocksReverse) {
  // 4 x 8 pixels: two blocks, one above the other.
  struct {
    const char* code;
    // Colours and the two DXT5 end alphas stay in front. DXT1 index rows are single bytes and DXT3
    // alpha rows are byte pairs that move together. DXT5 rows straddle bytes: 0xCBA then 0x987
    // pack low bits first into 0x987CBA, stored as BA 7C 98.
    Bytes blocks, flipped;
  } cases[] = {
      {"DXT1",
       {1, 2, 3, 4, 0x10, 0x11, 0x12, 0x13, 5, 6, 7, 8, 0x20, 0x21, 0x22, 0x23},
       {5, 6, 7, 8, 0x23, 0x22, 0x21, 0x20, 1, 2, 3, 4, 0x13, 0x12, 0x11, 0x10}},
      {"DXT3",
       {0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1, 0xD0, 0xD1, 1, 2, 3, 4, 0x10, 0x11, 0x12, 0x13,
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,    0,    0,    0},
       {0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,    0,    0,    0,
        0xD0, 0xD1, 0xC0, 0xC1, 0xB0, 0xB1, 0xA0, 0xA1, 1, 2, 3, 4, 0x13, 0x12, 0x11, 0x10}},
      // DXT5 alpha rows of 12 bits: 0x321, 0x654, 0x987, 0xCBA become 0xCBA, 0x987, 0x654, 0x321.
      {"DXT5",
       {0xFF, 0x00, 0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 1, 2, 3, 4, 0x10, 0x11, 0x12, 0x13,
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,    0,    0,    0},
       {0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,    0,    0,    0,
        0xFF, 0x00, 0xBA, 0x7C, 0x98, 0x54, 0x16, 0x32, 1, 2, 3, 4, 0x13, 0x12, 0x11, 0x10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    DdsFixture fixture;
    fixture.width = 4, fixture.height = 8, fixture.fourCC = FourCC(c.code);
    fixture.data = c.blocks;
    KRDDS dds;
    ASSERT_TRUE(LoadBytes(dds, EncodeDds(fixture)));
    dds.FlipImage(*dds.faces[0]);
    EXPECT_EQ(Pixels(*dds.faces[0]), c.flipped);
  }
}

TEST(DdsFlip, LevelsUnderFourPixelsHighReverseOnlyTheirOwnRows) {
  // 4x2 then 2x1 levels of DXT1: the 2-row level swaps index rows 0 and 1 only; 1 row stays.
  DdsFixture fixture;
  fixture.width = 4, fixture.height = 2, fixture.mipCount = 2, fixture.fourCC = FourCC("DXT1");
  fixture.data = {1, 2, 3, 4, 0x10, 0x11, 0x12, 0x13, 5, 6, 7, 8, 0x20, 0x21, 0x22, 0x23};
  KRDDS dds;
  ASSERT_TRUE(LoadBytes(dds, EncodeDds(fixture)));
  dds.FlipAll();
  // Index bytes 0x12 and 0x13 belong to rows below the picture. Reversing all four would bring
  // them into view and push the real rows out.
  EXPECT_EQ(Pixels(*dds.faces[0]), (Bytes{1, 2, 3, 4, 0x11, 0x10, 0x12, 0x13}));
  EXPECT_EQ(Pixels(dds.faces[0]->mips[0]), (Bytes{5, 6, 7, 8, 0x20, 0x21, 0x22, 0x23}));
}

TEST(DdsFlip, FlippingACubeTwiceRestoresIt) {
  const DdsFixture fixture = Dxt1Fixture(8, 8, 4, 6);
  KRDDS dds;
  ASSERT_TRUE(LoadBytes(dds, EncodeDds(fixture)));
  dds.FlipAll();
  // Without this check, a FlipAll that did nothing would pass the test.
  EXPECT_NE(Pixels(*dds.faces[0]), Bytes(fixture.data.begin(), fixture.data.begin() + 32));
  dds.FlipAll();
  EXPECT_EQ(Pixels(*dds.faces[0]), Bytes(fixture.data.begin(), fixture.data.begin() + 32));
  // The last 8 bytes of the file are the 1x1 level of the sixth face.
  EXPECT_EQ(Pixels(dds.faces[5]->mips[2]), Bytes(fixture.data.end() - 8, fixture.data.end()));
}
