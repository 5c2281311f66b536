// Loading a large graph text on several threads must make the graph a load in one pass makes:
// the same nodes, links and objects in the same order, the same texts and label sizes, the same
// neighbour lists, link index and fetch queue.
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevice.h"
#include "graph/orbin_file.h"
#include "graph/orbin_mgr.h"
#include "tests/engine/render/support/grid_font.h"
#include "tests/engine/render/support/recording_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Everything a load decides, as text.
std::string Dump(OrbinMgr& mgr) {
  std::ostringstream out;
  out << mgr.GraphText();
  for (OrbinNode* n : mgr.nodes) {
    out << "N" << n->index << ' ' << n->name.GetText() << " type " << n->type << " colour "
        << n->color << " box " << n->textWidth << 'x' << n->textHeight << ' ' << n->halfWidth << 'x'
        << n->halfHeight << std::hexfloat << " pos " << n->pos.x << ',' << n->pos.y << ','
        << n->pos.z << " sim " << n->simPos.x << ',' << n->simPos.y << ',' << n->simPos.z
        << std::defaultfloat << " queued " << n->fetchQueued << " url " << n->fetchUrl.GetText()
        << " found " << (mgr.FindNode(n->name.GetText()) == n) << " :";
    for (OrbinNode* m : n->neighbours) out << ' ' << m->name.GetText();
    out << '\n';
  }
  for (OrbinLink* l : mgr.links)
    out << "L " << l->from->name.GetText() << ' ' << l->to->name.GetText() << " rest "
        << l->restLength << " k " << l->k << " value " << l->value << '\n';
  out << "objects";
  for (OrbinObject* o : mgr.objects) {
    if (o->kind == OrbinObject::NodeKind)
      out << ' ' << static_cast<OrbinNode*>(o)->name.GetText();
    else
      out << " (" << static_cast<OrbinLink*>(o)->from->name.GetText() << ')';
  }
  out << "\nqueue";
  for (OrbinNode* n = mgr.fetchQueue.Head(); n; n = n->nextFetch) out << ' ' << n->name.GetText();
  out << " count " << mgr.fetchQueue.Count() << '\n';
  // The link index knows every link by its pair, in either order.
  const int32_t links = mgr.links.count;
  for (int32_t i = 0; i < links; ++i) {
    OrbinLink* l = mgr.links[i];
    if (mgr.FindOrAddLink(l->to, l->from) != l) out << "not indexed: " << i << '\n';
  }
  if (mgr.links.count != links) out << "index lost links\n";
  return out.str();
}

void LoadInOnePass(OrbinMgr& mgr, std::string text) {
  krReader reader(text.data(), (int32_t)text.size(), "one pass");
  mgr.LoadGraphText(reader);
}

int32_t LoadSplit(OrbinMgr& mgr, std::string text, const OrbinLoadOptions& options) {
  return mgr.LoadGraphBytes(text.data(), (int32_t)text.size(), "split", options);
}

// A graph text with what files may hold between their statements: runs of nodes and of links,
// repeated pairs in either order, self links, names in another letter case or not seen before,
// nodes given twice, keys in any order and case, link statements without two names, blank and
// comment lines, both line ends, and a last block without its "}".
std::string MixedGraphText(uint32_t seed, bool escaped) {
  std::mt19937 rng(seed);
  std::string t;
  if (escaped) t += "GraphFormat 2\r\n";
  auto name = [&] {
    uint32_t i = rng() % 150;
    std::string s = (rng() % 4 == 0 ? "N" : "n") + std::to_string(i);
    if (escaped && i % 9 == 0) s += "%20x%25";
    return s;
  };
  auto eol = [&] { return rng() % 3 ? "\r\n" : "\n"; };
  for (int i = 0; i < 1500; ++i) {
    const uint32_t r = rng() % 100;
    // Runs: a stretch of mostly nodes, then of mostly links.
    const bool nodeStretch = (i / 200) % 2 == 0;
    if (r < (nodeStretch ? 70u : 8u)) {
      t += std::string(rng() % 5 ? "Node " : "node\t") + name() + eol() + "{" + eol();
      if (rng() % 2) t += "\tHyperLink http://h.example/" + std::to_string(i) + eol();
      if (rng() % 2) t += "\ttype " + std::to_string(rng() % 3) + eol();
      if (rng() % 2) t += "\tPos " + std::to_string(i) + ".5 -2 " + std::to_string(r) + eol();
      if (rng() % 2)
        t += "\tInfo Person  " + std::to_string(i) + (escaped ? "%0Aline" : "") + eol();
      if (rng() % 3 == 0) t += "\tNetworks " + std::to_string(r) + eol();
      if (rng() % 2) t += "\tIcon http://h.example/i" + std::to_string(rng() % 4) + ".jpg" + eol();
      if (rng() % 4 == 0) t += "\tPicture p" + std::to_string(i) + eol();
      if (rng() % 5 == 0) t += "\tInfo again" + std::string(eol());
      t += "}" + std::string(eol());
    } else if (r < 92) {
      std::string a = name(), b = rng() % 20 ? name() : a;
      t += std::string(rng() % 6 ? "Link " : "LINK ") + a + " " + b + eol() + "{" + eol();
      if (rng() % 3) t += "\tK " + std::to_string(rng() % 5) + ".25" + eol();
      if (rng() % 3) t += "\tValue " + std::to_string(i) + eol();
      t += "}" + std::string(eol());
    } else if (r < 94) {
      t += "Link lonely" + std::string(eol()) + "{" + eol() + "\tK 9" + eol() + "}" + eol();
    } else if (r < 96) {
      t += "// a comment" + std::string(eol()) + "\\\\ another" + eol();
    } else if (r < 98) {
      t += "   " + std::string(eol()) + eol();
    } else {
      t += "Node " + std::string(eol()) + "Unknown 1 2" + eol();
    }
  }
  t += "Node " + name() + eol() + "{" + eol() + "\tType 1" + eol(); // the file ends in a block
  return t;
}

struct Split {
  int32_t threads, bytesPerThread, itemsPerThread;
};
const Split kSplits[] = {
    {2, 1, 1}, {3, 64, 5}, {7, 500, 1}, {4, 1, 1 << 20}, {16, 1, 1}, {5, 3000, 40},
};

std::string Describe(const Split& s) {
  return std::to_string(s.threads) + " threads, " + std::to_string(s.bytesPerThread) + " bytes, " +
         std::to_string(s.itemsPerThread) + " items";
}

} // namespace

TEST(GraphFileSplit, MakesTheGraphOfAOnePassLoad) {
  for (bool escaped : {false, true}) {
    const std::string text = MixedGraphText(escaped ? 11 : 5, escaped);
    OrbinMgr expected;
    LoadInOnePass(expected, text);
    ASSERT_GT(expected.links.count, 300);
    const std::string want = Dump(expected);
    for (const Split& split : kSplits) {
      OrbinMgr got;
      EXPECT_GT(LoadSplit(got, text, {split.threads, split.bytesPerThread, split.itemsPerThread}),
                1)
          << Describe(split);
      EXPECT_EQ(Dump(got), want) << Describe(split) << (escaped ? ", escaped" : "");
    }
  }
}

namespace {

// Every split of the text loads into the graph that `want` dumps.
void ExpectEverySplitMakes(const std::string& want, const std::string& text) {
  for (const Split& split : kSplits) {
    OrbinMgr got;
    EXPECT_GT(LoadSplit(got, text, {split.threads, split.bytesPerThread, split.itemsPerThread}), 1);
    EXPECT_EQ(Dump(got), want) << Describe(split);
  }
}

} // namespace

// Types are any 32-bit values a file gives; both loaders give a link between the two extremes
// the same rest length, computed without overflow.
TEST(GraphFileSplit, ExtremeTypesGiveTheSameRestLengths) {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    const char* type = i % 3 == 0 ? "2147483647" : i % 3 == 1 ? "-2147483648" : "0";
    text += "Node n" + std::to_string(i) + "\r\n{\r\n\tType " + type + "\r\n}\r\n";
  }
  for (int i = 0; i + 1 < 400; ++i)
    text += "Link n" + std::to_string(i) + " n" + std::to_string(i + 1) + "\r\n{\r\n}\r\n";
  OrbinMgr expected;
  LoadInOnePass(expected, text);
  ASSERT_EQ(expected.links.count, 399);
  EXPECT_EQ(expected.links[0]->restLength, 42949672960.0f) << "from 2147483647 to -2147483648";
  EXPECT_EQ(expected.links[1]->restLength, 21474836480.0f) << "from -2147483648 to 0";
  ExpectEverySplitMakes(Dump(expected), text);
}

// A file of links alone: both loaders place every node 10 units from the first node it links
// to, drawing the same numbers in the same order.
TEST(GraphFileSplit, EdgeListsArePlacedAlike) {
  std::mt19937 rng(77);
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text +=
        "Link v" + std::to_string(rng() % 900) + " v" + std::to_string(rng() % 900) + "\n{\n}\n";
  OrbinMgr expected;
  LoadInOnePass(expected, text);
  int placed = 0;
  for (OrbinNode* n : expected.nodes) placed += n->pos != KRVEC3();
  EXPECT_GT(placed, expected.nodes.count - 5) << "all but those linked only to themselves";
  ExpectEverySplitMakes(Dump(expected), text);
}

// Merging into a graph that has nodes, links and a fetch queue already.
TEST(GraphFileSplit, MergesIntoAGraphAsAOnePassLoadDoes) {
  const std::string first = MixedGraphText(21, false), second = MixedGraphText(22, false);
  OrbinMgr expected;
  LoadInOnePass(expected, first);
  LoadInOnePass(expected, second);
  LoadInOnePass(expected, second); // everything once more: all pairs are repeats
  const std::string want = Dump(expected);
  for (const Split& split : kSplits) {
    OrbinMgr got;
    LoadInOnePass(got, first);
    const OrbinLoadOptions options{split.threads, split.bytesPerThread, split.itemsPerThread};
    EXPECT_GT(LoadSplit(got, second, options), 1);
    EXPECT_GT(LoadSplit(got, second, options), 1);
    EXPECT_EQ(Dump(got), want) << Describe(split);
  }
}

// With a font on the current device, measuring a label may make glyphs on the device: labels are
// then measured on the loading thread, with the same sizes.
TEST(GraphFileSplit, LabelsMeasuredWithAFontMatch) {
  RecordingDevice device;
  device.recording = false;
  device.AddFont(new GridFont);
  SetCurrentDevice(&device);
  {
    const std::string text = MixedGraphText(3, false);
    OrbinMgr expected, got;
    LoadInOnePass(expected, text);
    EXPECT_GT(LoadSplit(got, text, {4, 1, 1}), 1);
    EXPECT_GT(expected.nodes[0]->textWidth, 2 * expected.nodes[0]->margin) << "the font measured";
    EXPECT_EQ(Dump(got), Dump(expected));
  }
  SetCurrentDevice(nullptr);
}

// Where a piece would start inside a block or a block comment, its statements are not what a
// reader of the whole text sees: such texts are read in one pass.
TEST(GraphFileSplit, TextsThatCannotBeSplitAreReadInOnePass) {
  const std::string base = MixedGraphText(9, false) + "}\r\n"; // its last block closed
  std::string links, nodeLines, linkLines;
  for (int i = 0; i < 2000; ++i) {
    links += "Link a" + std::to_string(i) + " b\r\n{\r\n\tK 4\r\n}\r\n";
    nodeLines += "Node q" + std::to_string(i) + "\r\n";
    linkLines += "Link c" + std::to_string(i) + " d\r\n";
  }
  // Texts about half of which are such a stretch, so that pieces start inside it.
  const std::string cases[] = {
      // A block comment over link statements.
      base + "/* old links\r\n" + links + "*/\r\n" + base,
      // A node block without its "}" until much later: the lines are read as its keys.
      "Node a\r\n{\r\n\tType 2\r\n" + nodeLines + "}\r\n" + base,
      // The same for a link block.
      "Link a b\r\n" + linkLines + "}\r\n" + base,
  };
  for (const std::string& text : cases) {
    OrbinMgr expected;
    LoadInOnePass(expected, text);
    const std::string want = Dump(expected);
    for (const Split& split : kSplits) {
      OrbinMgr got;
      LoadSplit(got, text, {split.threads, split.bytesPerThread, split.itemsPerThread});
      EXPECT_EQ(Dump(got), want) << Describe(split);
    }
  }
  // Small texts are read in one pass by default.
  OrbinMgr small;
  EXPECT_EQ(LoadSplit(small, base, OrbinLoadOptions()), 1);
}

// From a file, the pieces are read in the file's own bytes; a file that does not split is then
// opened again and read in one pass.
TEST(GraphFileSplit, FilesLoadAsInOnePass) {
  TempDir tmp;
  std::string links;
  for (int i = 0; i < 2000; ++i) links += "Link a" + std::to_string(i) + " b\r\n{\r\n}\r\n";
  const std::string base = MixedGraphText(31, false) + "}\r\n";
  const std::string texts[] = {base, base + "/* old links\r\n" + links + "*/\r\n" + base};
  for (const std::string& text : texts) {
    const std::string path = tmp / "graph.txt";
    std::ofstream(path, std::ios::binary) << text;
    OrbinMgr expected, got;
    LoadInOnePass(expected, text);
    std::string error;
    ASSERT_TRUE(got.LoadGraph(path.c_str(), &error, {4, 1, 1})) << error;
    EXPECT_EQ(Dump(got), Dump(expected));
  }
}

// Whatever the fuzzer's seed files hold loads alike both ways.
TEST(GraphFileSplit, SeedFilesLoadAlike) {
  const std::filesystem::path corpus =
      std::filesystem::path(ORBIN_SOURCE_DIR) / "tests/fuzz/corpus/graph";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    OrbinMgr expected;
    LoadInOnePass(expected, bytes.str());
    const std::string want = Dump(expected);
    for (const Split& split : kSplits) {
      OrbinMgr got;
      LoadSplit(got, bytes.str(), {split.threads, split.bytesPerThread, split.itemsPerThread});
      EXPECT_EQ(Dump(got), want) << entry.path() << ", " << Describe(split);
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

// A large graph is written by several threads: the bytes are those of writing every block one
// after another, with the escaped form chosen for the whole file.
TEST(GraphFileSplit, LargeGraphsSaveTheSameBytes) {
  for (bool blankInAName : {false, true}) {
    OrbinMgr mgr;
    std::mt19937 rng(13);
    for (int i = 0; i < 15000; ++i) {
      std::string name = "p" + std::to_string(i);
      if (blankInAName && i == 14321) name = "New York"; // far from the first nodes
      OrbinNode* n = mgr.FindOrAddNode(name.c_str());
      n->info.Set(("Person " + std::to_string(i)).c_str());
      n->pos = {(float)(rng() % 100), 0.5f, -(float)(rng() % 7)};
    }
    while (mgr.links.count < 30000)
      mgr.FindOrAddLink(mgr.nodes[(int32_t)(rng() % 15000)], mgr.nodes[(int32_t)(rng() % 15000)]);

    OrbinWriter expected;
    expected.escaped = GraphNeedsEscaping(mgr);
    ASSERT_EQ(expected.escaped, blankInAName);
    if (expected.escaped) expected.Raw(kEscapedFormatLine);
    for (OrbinNode* n : mgr.nodes) n->Save(expected);
    for (OrbinLink* l : mgr.links) l->Save(expected);
    EXPECT_EQ(mgr.GraphText(), expected.bytes);
  }
}
