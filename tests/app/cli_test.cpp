// The orbin command line, run as a user runs it: output, files written, exit statuses.
#include "engine/image/kr_image.h"
#include "tests/engine/image/image_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Its 39 nodes and 151 links are written out as expected counts in the info, merge, settle and
// export tests, so a changed sample means changing them there too.
std::string Sample() {
  return std::string(ORBIN_SOURCE_DIR) + "/data/samples/circle.txt";
}

// A file that cannot be opened reads as an empty string, without an error. The tests therefore
// assert that the program exited with 0 before they compare what it wrote; otherwise two absent
// files would count as equal.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

TEST(Cli, InfoCountsTheSample) {
  ProgramRun r = RunOrbin("info " + Sample());
  EXPECT_EQ(r.status, 0) << r.Both();
  // The whole text is compared, not a part of it, so an extra line of output fails the test as
  // well.
  EXPECT_EQ(r.Both(), "nodes 39\nlinks 151\n");
  // Loading the same file twice merges: nothing is added.
  EXPECT_EQ(RunOrbin("info " + Sample() + " " + Sample()).Both(), "nodes 39\nlinks 151\n");
}

TEST(Cli, MergeWritesWhatItLoaded) {
  TempDir tmp;
  ProgramRun r = RunOrbin("merge " + Sample() + " -o " + (tmp / "out.txt"));
  ASSERT_EQ(r.status, 0) << r.Both();
  EXPECT_EQ(RunOrbin("info " + (tmp / "out.txt")).Both(), "nodes 39\nlinks 151\n");
  // Merging the merged file again gives the same bytes.
  ASSERT_EQ(RunOrbin("merge " + (tmp / "out.txt") + " -o " + (tmp / "again.txt")).status, 0);
  // Two written files are compared, not the merged file with the sample: loading and writing again
  // must be stable, while the sample's own layout need not be kept.
  EXPECT_EQ(ReadAll(tmp / "out.txt"), ReadAll(tmp / "again.txt"));
}

TEST(Cli, SettleMovesNodesAndKeepsTheGraph) {
  TempDir tmp;
  ProgramRun r = RunOrbin("settle " + Sample() + " --frames 50 --dt 0.02 --size 640x480 -o " +
                          (tmp / "settled.txt"));
  ASSERT_EQ(r.status, 0) << r.Both();
  EXPECT_EQ(RunOrbin("info " + (tmp / "settled.txt")).Both(), "nodes 39\nlinks 151\n");
  // The counts above would also hold if no node had moved, so the bytes must differ from the
  // sample's too.
  EXPECT_NE(ReadAll(tmp / "settled.txt"), ReadAll(Sample())) << "positions changed";
}

TEST(Cli, ExitStatusesTable) {
  TempDir tmp;
  // In these rows 0 is a request for help, 2 a command line that is wrong in itself, and 1 a
  // well-formed command whose file cannot be read, understood or written. A new row should keep to
  // that split.
  struct Case {
    std::string args;
    int status;
    const char* says; // part of the output
  } cases[] = {
      {"--help", 0, "usage: orbin"},
      {"info --help", 0, "usage: orbin info"},
      {"merge --help", 0, "usage: orbin merge"},
      {"settle --help", 0, "usage: orbin settle"},
      {"nosuchcommand", 2, "unknown command"},
      {"info", 2, "no graph file"},
      {"info --bogus " + Sample(), 2, "unknown option"},
      {"merge " + Sample(), 2, "usage"},
      {"settle " + Sample() + " -o x", 2, "--frames"},
      {"settle " + Sample() + " --frames 1 --dt 5 -o x", 2, "--dt"},
      {"settle " + Sample() + " --frames 1 --size 0x5 -o x", 2, "--size"},
      {"settle " + Sample() + " --frames '' -o x", 2, "--frames"},
      {"settle " + Sample() + " --frames 1.5 -o x", 2, "--frames"},
      {"info " + (tmp / "missing.txt"), 1, "missing.txt"},
      {"merge " + Sample() + " -o " + (tmp / "no/such/dir/out.txt"), 1, "out.txt"},
      {"image --help", 0, "usage: orbin image"},
      {"image " + Sample() + " -o " + (tmp / "x.png"), 1, "not a picture"},
      {"image " + (tmp / "none.png") + " -o " + (tmp / "x.png"), 1, "cannot read"},
      {"image " + Sample(), 2, "-o"},
      {"image " + Sample() + " --size 10 -o x.png", 2, "--size"},
      // The window's options are checked before any display is opened.
      {"--help", 0, "--dump-panes FILE"},
      {Sample() + " --help", 0, "--start-page URL"},
      {"--dump-panes", 2, "--dump-panes needs a file name"},
      {"--start-page ftp://example.org/", 2, "not an http or https address"},
      {"--social-root", 2, "needs a URL"},
      {"--bogus", 2, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    ProgramRun r = RunOrbin(c.args);
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the arguments
    // in the message tell which row it was.
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.Both();
    EXPECT_NE(r.Both().find(c.says), std::string::npos) << c.args << "\n" << r.Both();
  }
}

TEST(Cli, ImageRescalesAndWritesAPng) {
  TempDir tmp;
  // The first picture the image loader's seed corpus says is good.
  std::string source;
  // Directory order is unspecified and each match replaces the one before, so the test has to hold
  // for whichever ok_ picture ends up in source.
  for (auto& entry : std::filesystem::directory_iterator(std::string(ORBIN_SOURCE_DIR) +
                                                         "/tests/fuzz/corpus/png"))
    if (entry.path().filename().string().rfind("ok_", 0) == 0) source = entry.path().string();
  // Without a matching picture the command below would run with no input file, and its failure
  // would say nothing about rescaling.
  ASSERT_FALSE(source.empty());
  ProgramRun r = RunOrbin("image " + source + " --size 40x20 --filter 1 -o " + (tmp / "out.png"));
  ASSERT_EQ(r.status, 0) << r.Both();
  EXPECT_NE(r.Both().find("40x20"), std::string::npos);
  // Reading our own output back works too.
  ProgramRun again = RunOrbin("image " + (tmp / "out.png") + " -o " + (tmp / "copy.png"));
  EXPECT_EQ(again.status, 0) << again.Both();
  // The second run is given no --size, so the 40x20 it reports has to come from the picture that
  // the first run wrote.
  EXPECT_NE(again.Both().find("40x20"), std::string::npos);
}

TEST(Cli, ExportWritesEachFormat) {
  TempDir tmp;
  // The rows cover both ways to choose a format: by the output's extension and by --format. GEXF
  // and GraphML are spelled with capitals to show that case does not matter in either, and
  // named.txt has an extension that names no format.
  struct Case {
    std::string args;
    std::string file;
    const char* starts; // the output file's first bytes
  } cases[] = {
      {"-o " + (tmp / "g.graphml"), "g.graphml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml"},
      {"-o " + (tmp / "g.GEXF"), "g.GEXF", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gexf"},
      {"-o " + (tmp / "g.dot"), "g.dot", "graph orbin {"},
      {"--format dot -o " + (tmp / "named.txt"), "named.txt", "graph orbin {"},
      {"--format GraphML -o " + (tmp / "other.gexf"), "other.gexf", "<?xml"},
  };
  for (const Case& c : cases) {
    ProgramRun r = RunOrbin("export " + Sample() + " " + c.args);
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.Both();
    EXPECT_NE(r.Both().find("exported 39 nodes and 151 links"), std::string::npos) << r.Both();
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // that the file begins with the expected text.
    EXPECT_EQ(ReadAll(tmp / c.file.c_str()).rfind(c.starts, 0), 0u) << c.args;
  }
  // The row for other.gexf checks just the XML declaration, which GraphML and GEXF output share.
  // The root element tells which of the two was written.
  EXPECT_NE(ReadAll(tmp / "other.gexf").find("<graphml"), std::string::npos)
      << "--format wins over the extension";
}

TEST(Cli, ExportRefusesWhatItCannotDo) {
  TempDir tmp;
  // As in the table of exit statuses, 2 is a command line refused for what it says, and 1 a graph
  // that cannot be read or an output that cannot be written.
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"export --help", 0, "usage: orbin export"},
      {"export " + Sample(), 2, "-o is required"},
      {"export -o " + (tmp / "x.dot"), 2, "no graph file"},
      {"export " + Sample() + " -o " + (tmp / "x.svg"), 2, "cannot tell the format"},
      {"export " + Sample() + " --format svg -o " + (tmp / "x.dot"), 2, "unknown format 'svg'"},
      {"export " + Sample() + " --format", 2, "--format needs"},
      {"export " + Sample() + " -o", 2, "-o needs"},
      {"export " + Sample() + " --bogus -o " + (tmp / "x.dot"), 2, "unknown option"},
      {"export " + (tmp / "missing.txt") + " -o " + (tmp / "x.dot"), 1, "missing.txt"},
      {"export " + Sample() + " -o " + (tmp / "no/such/dir/x.dot"), 1, "x.dot"},
  };
  for (const Case& c : cases) {
    ProgramRun r = RunOrbin(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.Both();
    EXPECT_NE(r.Both().find(c.says), std::string::npos) << c.args << "\n" << r.Both();
  }
  // The rows with no graph, an unknown format, an unknown option and a missing graph all name this
  // same path, so one check after the loop covers the four of them.
  EXPECT_FALSE(std::filesystem::exists(tmp / "x.dot")) << "nothing written by a refused export";
}

TEST(Cli, ImageReadsDdsFiles) {
  TempDir tmp;
  // DXT5 blocks of one colour: red, opaque; a 6 x 5 picture needs 2 x 2 blocks.
  Bytes block = {255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  DdsFixture dxt5;
  dxt5.width = 6, dxt5.height = 5, dxt5.fourCC = FourCC("DXT5");
  // A width of 6 and a height of 5 each round up to 2 blocks of 4 pixels, so the data is 4 blocks
  // of 16 bytes, 64 in all. Neither side is a multiple of 4, so the reader also has to cut the
  // blocks at the picture's edge.
  for (int i = 0; i < 4; ++i) dxt5.data.insert(dxt5.data.end(), block.begin(), block.end());
  // A cube map of 1 x 1 uncompressed faces: the first is blue, the rest green.
  DdsFixture cube;
  cube.width = cube.height = 1, cube.caps2 = 0x200 | 0xFC00;
  cube.formatFlags = 0x41, cube.bits = 32;
  cube.data = {255, 0, 0, 255};
  // Five more faces of 4 bytes bring the data to 24 bytes. Their colour differs from the first
  // face's, so a reader that took another face would fail the pixel check below.
  for (int face = 1; face < 6; ++face) cube.data.insert(cube.data.end(), {0, 255, 0, 255});
  // Kept in a variable because the end of the test writes it once more, one byte short.
  const Bytes dxtFile = EncodeDds(dxt5);
  struct Case {
    // The second name is in capitals, so a DDS file must be accepted with an upper-case extension
    // too.
    const char* name;
    Bytes file;
    int width, height;
    Bytes pixel; // blue, green, red, alpha of every pixel
  } cases[] = {
      {"red.dds", dxtFile, 6, 5, {0, 0, 255, 255}},
      {"CUBE.DDS", EncodeDds(cube), 1, 1, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    const std::string in = tmp / c.name, out = tmp / "out.png";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the program is started.
    std::ofstream(in, std::ios::binary).write((const char*)c.file.data(), (long)c.file.size());
    ProgramRun r = RunOrbin("image " + in + " -o " + out);
    // Both rows write to the same out.png. Stopping here on a failure keeps the second row from
    // checking the picture left by the first.
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.Both();
    const std::string png = ReadAll(out);
    krImage image;
    ASSERT_TRUE(image.Load(png.data(), "out.png", (int32_t)png.size())) << c.name;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    // The loop below steps by 4 bytes and compares 4 at a time, which is right for this pixel size
    // alone, so another size ends the test here.
    ASSERT_EQ(image.bpp, 4) << c.name;
    for (int32_t i = 0; i < image.size; i += 4)
      ASSERT_EQ(Bytes(image.pixels + i, image.pixels + i + 4), c.pixel) << c.name << " " << i;
  }
  // A file cut short is refused, as any picture Orbin cannot read.
  const std::string cut = tmp / "cut.dds";
  // One missing byte is the smallest possible cut: 63 of the 64 bytes of block data remain, and
  // the header is whole.
  std::ofstream(cut, std::ios::binary).write((const char*)dxtFile.data(), (long)dxtFile.size() - 1);
  ProgramRun r = RunOrbin("image " + cut + " -o " + (tmp / "cut.png"));
  EXPECT_EQ(r.status, 1) << r.Both();
  EXPECT_NE(r.Both().find("not a picture Orbin can read"), std::string::npos) << r.Both();
  EXPECT_FALSE(std::filesystem::exists(tmp / "cut.png"));
}

TEST(Cli, ScreenRefusesFilesThatAreNoScreensBeforeOpeningAWindow) {
  TempDir tmp;
  const std::string empty = tmp.Write("empty.ui", "// nothing but a comment\n");
  struct Case {
    // Each row starts with "screen ", 7 characters that the loop cuts off before it passes the
    // rest as a single argument. A row must keep that prefix and can name just one file.
    std::string args;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"screen " + (tmp / "missing.ui"), 1,
       "orbin screen: cannot read " + (tmp / "missing.ui") + "\n"},
      {"screen " + tmp.Path(), 1, "orbin screen: cannot read " + tmp.Path() + "\n"},
      {"screen " + empty, 1,
       "orbin screen: " + empty + " makes no window: it is not a screen file\n"},
      // A graph file is not a screen either.
      {"screen " + Sample(), 1,
       "orbin screen: " + Sample() + " makes no window: it is not a screen file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // No display: the file is judged before any window is asked for.
    ProgramRun r =
        RunProgram({OrbinBinary(), "screen", c.args.substr(7)}, {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(r.status, c.status);
    // The whole error text has to match, so a further message, for instance about the display,
    // would fail the row.
    EXPECT_EQ(r.err, c.said);
  }
  ProgramRun usage = RunOrbin("screen");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("usage: orbin screen FILE.ui [GRAPH...]"), std::string::npos)
      << usage.err;
}

namespace {

// Pixels tinted as the burst's glow is (ribbons, labels and the background are grey or white).
int TintedPixels(const std::string& path) {
  krImage image;
  std::string bytes = ReadAll(path);
  // A picture that cannot be loaded gives -1, which fails both kinds of check made below: more
  // than some number of pixels, and exactly 0.
  if (!image.Load(bytes.data(), path.c_str(), (int32_t)bytes.size())) return -1;
  int count = 0;
  // The step is the picture's own pixel size, and the bound makes sure that the three colour bytes
  // read below lie inside the data.
  for (int32_t i = 0; i + 2 < image.size; i += image.bpp) {
    const int b = image.pixels[i], g = image.pixels[i + 1], r = image.pixels[i + 2];
    // A pixel counts when it is bright enough and its red and blue lie apart. Red 200 with blue
    // 150 differs by 50 and counts; a grey of 200 differs by 0 and does not; a red of 80 on black
    // is too dark.
    count += std::max({r, g, b}) > 90 && std::abs(r - b) > 25;
  }
  return count;
}

} // namespace

// The particles draw random numbers, seeded from the clock unless --seed is given: the tests seed
// them, so that what they count is the same in every run.
TEST(Cli, EffectDrawsAMomentOfAnEffectFile) {
  TempDir tmp;
  const std::string effect = std::string(ORBIN_SOURCE_DIR) + "/data/exp01.emi";
  // Shared by the first two runs, so that they differ in nothing but the output file and their
  // pictures can be compared byte by byte.
  const std::string early = " --once --at 0.08 --size 160x120 --seed 1 -o ";
  ProgramRun first = RunOrbin("effect " + effect + early + (tmp / "early.png"));
  ASSERT_EQ(first.status, 0) << first.Both();
  EXPECT_GT(TintedPixels(tmp / "early.png"), 100) << "the glow, just after the start";
  ProgramRun again = RunOrbin("effect " + effect + early + (tmp / "again.png"));
  ASSERT_EQ(again.status, 0) << again.Both();
  EXPECT_EQ(ReadAll(tmp / "again.png"), ReadAll(tmp / "early.png")) << "the same seed, the same";
  // Runs within one second share the clock's seed: an ignored --seed would draw these alike.
  ProgramRun other = RunOrbin("effect " + effect + " --once --at 0.08 --size 160x120 --seed 2 -o " +
                              (tmp / "other.png"));
  ASSERT_EQ(other.status, 0) << other.Both();
  EXPECT_NE(ReadAll(tmp / "other.png"), ReadAll(tmp / "early.png")) << "another seed, another";
  ProgramRun late = RunOrbin("effect " + effect + " --once --at 2 --size 160x120 --seed 1 -o " +
                             (tmp / "late.png"));
  ASSERT_EQ(late.status, 0) << late.Both();
  // The same seed as the early picture, so the moment is what differs.
  EXPECT_EQ(TintedPixels(tmp / "late.png"), 0) << "a burst has ended after 2 seconds";
  {
    // The inner block closes the stream, so the text has reached the file before the program reads
    // it.
    std::ofstream bad(tmp / "bad.emi", std::ios::binary);
    bad << "not an effect";
  }
  ProgramRun refused = RunOrbin("effect " + (tmp / "bad.emi") + " -o " + (tmp / "bad.png"));
  // The command line is correct and the file's content is at fault, hence 1 and not 2.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.Both().find("not a usable effect file"), std::string::npos) << refused.Both();
}

TEST(Cli, RenderDrawsAFrameAfterABurst) {
  TempDir tmp;
  ProgramRun r =
      RunOrbin("render " + Sample() +
               " --wait 0 --frames 30 --size 320x240 --burst 100000100 --burst-at 0.1 --seed 1 "
               "-o " +
               (tmp / "burst.png"));
  ASSERT_EQ(r.status, 0) << r.Both();
  // No picture without a burst is needed for comparison, because the tint test passes over the
  // grey and white of the graph. The bound of 300 is under half a percent of the 320 x 240 = 76800
  // pixels.
  EXPECT_GT(TintedPixels(tmp / "burst.png"), 300) << "the glow over the graph";
}
