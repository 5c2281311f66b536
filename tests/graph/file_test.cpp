#include "engine/core/kr_file.h"
#include "engine/core/kr_reader.h"
#include "graph/orbin_file.h"
#include "graph/orbin_layout.h"
#include "graph/orbin_mgr.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Loads graph text from memory, as a file of that content would load.
void LoadText(OrbinMgr& mgr, const std::string& text) {
  std::string bytes = text;
  krReader reader(bytes.data(), (int32_t)bytes.size(), "test.txt");
  mgr.LoadGraphText(reader);
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* kTwoNodes = "Node alice\r\n{\r\n"
                        "\tHyperLink http://social.example/profile.php?id=1\r\n"
                        "\tType 0\r\n"
                        "\tPos 1.000 -2.500 3.125\r\n"
                        "\tInfo Alice Moreau\r\n"
                        "\tNetworks \r\n"
                        "\tIcon http://social.example/a_q.jpg\r\n"
                        "\tPicture \r\n"
                        "}\r\n"
                        "Node \xA5\x78\xA5\x5F\r\n{\r\n"
                        "\tHyperLink \r\n"
                        "\tType 1\r\n"
                        "\tPos 0.000 0.000 0.000\r\n"
                        "\tInfo \r\n"
                        "\tNetworks \r\n"
                        "\tIcon \r\n"
                        "\tPicture \r\n"
                        "}\r\n"
                        "Link alice \xA5\x78\xA5\x5F\r\n{\r\n"
                        "\tK 2.000000\r\n"
                        "\tValue 7\r\n"
                        "}\r\n";

} // namespace

TEST(GraphFile, WriterOutputIsByteExact) {
  OrbinMgr mgr;
  OrbinNode* a = mgr.FindOrAddNode("alice");
  a->hyperLink.Set("http://social.example/profile.php?id=1");
  a->pos = {1, -2.5f, 3.125f};
  a->info.Set("Alice Moreau");
  a->icon.url.Set("http://social.example/a_q.jpg");
  OrbinNode* taipei = mgr.FindOrAddNode("\xA5\x78\xA5\x5F");
  taipei->type = Place;
  mgr.FindOrAddLink(a, taipei)->value = 7;
  EXPECT_EQ(mgr.GraphText(), kTwoNodes);

  OrbinMgr empty;
  EXPECT_EQ(empty.GraphText(), "");
}

TEST(GraphFile, LoadReadsEveryKey) {
  OrbinMgr mgr;
  LoadText(mgr, kTwoNodes);
  ASSERT_EQ(mgr.nodes.count, 2);
  ASSERT_EQ(mgr.links.count, 1);
  OrbinNode* a = mgr.FindNode("ALICE");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->info.GetText(), "Alice Moreau") << "inner blanks are kept";
  EXPECT_STREQ(a->networks.GetText(), "");
  EXPECT_STREQ(a->icon.url.GetText(), "http://social.example/a_q.jpg");
  EXPECT_EQ(a->pos, KRVEC3(1, -2.5f, 3.125f));
  EXPECT_EQ(a->simPos, a->pos) << "no jump when the layout starts";
  EXPECT_EQ(mgr.nodes[1]->type, Place);
  EXPECT_EQ(mgr.links[0]->value, 7);
  EXPECT_FLOAT_EQ(mgr.links[0]->restLength, 20) << "from the types read so far";
  // And it writes back the same bytes.
  EXPECT_EQ(mgr.GraphText(), kTwoNodes);
}

TEST(GraphFile, ReadingRulesTable) {
  struct Case {
    const char* name;
    const char* text;
    int nodes, links;
    const char* check; // node to inspect
    const char* info;
    int type;
  } cases[] = {
      {"keywords in any case", "node A\n{\n\tinfo x y\n\tTYPE 2\n}\nNODE b\n{\n}\n", 2, 0, "a",
       "x y", 2},
      {"expression in Type", "Node a\n{\n\tType 1+1\n}\n", 1, 0, "a", "", 2},
      {"line feeds only", "Node a\n{\n\tInfo hi\n}\nLink a b\n{\n}\n", 2, 1, "a", "hi", 0},
      {"unknown keys and statements", "Foo bar\nNode a\n{\n\tColour red\n\tInfo z\n}\nBaz\n", 1, 0,
       "a", "z", 0},
      {"missing name makes nothing", "Node\n{\n\tInfo lost\n}\nLink a\n{\n}\n", 0, 0, nullptr,
       nullptr, 0},
      {"comments skipped", "// saved\nNode a\n{\n/*\n\tInfo no\n*/\n\tInfo yes\n}\n", 1, 0, "a",
       "yes", 0},
      {"missing type word reads 0", "Node a\n{\n\tType 2\n\tType\n}\n", 1, 0, "a", "", 0},
      {"final line without line end", "Node a\n{\n\tInfo last\n}", 1, 0, "a", "last", 0},
      {"header name cut at a blank", "Node New York\n{\n}\n", 1, 0, "new", "", 0},
      {"text keeps leading blank", "Node a\n{\n\tInfo  two\n}\n", 1, 0, "a", " two", 0},
  };
  for (const Case& c : cases) {
    OrbinMgr mgr;
    LoadText(mgr, c.text);
    EXPECT_EQ(mgr.nodes.count, c.nodes) << c.name;
    EXPECT_EQ(mgr.links.count, c.links) << c.name;
    if (!c.check) continue;
    OrbinNode* n = mgr.FindNode(c.check);
    ASSERT_NE(n, nullptr) << c.name;
    EXPECT_STREQ(n->info.GetText(), c.info) << c.name;
    EXPECT_EQ(n->type, c.type) << c.name;
  }
}

TEST(GraphFile, MergeRules) {
  OrbinMgr mgr;
  // A link before any node block makes both nodes, the second-named first.
  LoadText(mgr, "Link a b\n{\n\tK 3\n\tValue 1\n}\n");
  ASSERT_EQ(mgr.nodes.count, 2);
  EXPECT_STREQ(mgr.nodes[0]->name.GetText(), "b");
  EXPECT_STREQ(mgr.nodes[1]->name.GetText(), "a");
  EXPECT_FLOAT_EQ(mgr.links[0]->k, 3);

  // A second block for the same node updates only the keys it has; the reversed pair updates the
  // same link.
  LoadText(mgr, "Node A\n{\n\tInfo first\n\tType 2\n}\nNode a\n{\n\tNetworks n\n}\n"
                "Link b a\n{\n\tValue 9\n}\n");
  ASSERT_EQ(mgr.nodes.count, 2);
  ASSERT_EQ(mgr.links.count, 1);
  OrbinNode* a = mgr.FindNode("a");
  EXPECT_STREQ(a->name.GetText(), "a") << "the first spelling stays";
  EXPECT_STREQ(a->info.GetText(), "first");
  EXPECT_STREQ(a->networks.GetText(), "n");
  EXPECT_EQ(a->type, 2);
  EXPECT_EQ(mgr.links[0]->value, 9);
  EXPECT_FLOAT_EQ(mgr.links[0]->k, 3);
  EXPECT_EQ(mgr.links[0]->from, a) << "the first block's direction stays";
}

// Links are made in batches; the graph must be the one of making each statement as it is read:
// nodes first named by a link, links repeated in either order, statements between links, and
// more links than one batch holds.
TEST(GraphFile, ManyLinksLoadAsIfMadeOneByOne) {
  std::string text;
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 500; ++i) {
    if (i % 97 == 50) text += "Node n" + std::to_string(i) + "\n{\n\tType 2\n}\n";
    if (i % 61 == 0) text += "Link  \n{\n\tK 9\n}\n"; // one name missing: no link
    std::string a = (next() % 2 ? "N" : "n") + std::to_string(next() % 120);
    std::string b = "n" + std::to_string(next() % 120);
    if (a == b || a == "N" + b.substr(1)) continue;
    text += "Link " + a + " " + b + "\n{\n\tK " + std::to_string(i % 5 + 1) + "\n\tValue " +
            std::to_string(i) + "\n}\n";
  }
  OrbinMgr loaded;
  LoadText(loaded, text);

  // The same statements made one by one, in file order.
  OrbinMgr expected;
  std::istringstream lines(text);
  std::string line;
  OrbinLink* current = nullptr;
  OrbinNode* currentNode = nullptr;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, x, y;
    words >> key >> x >> y;
    if (key == "Link") {
      current = nullptr;
      currentNode = nullptr;
      if (x.empty() || y.empty()) continue;
      OrbinNode* nb = expected.FindOrAddNode(y.c_str());
      OrbinNode* na = expected.FindOrAddNode(x.c_str());
      current = expected.FindOrAddLink(na, nb);
    } else if (key == "Node") {
      current = nullptr;
      currentNode = expected.FindOrAddNode(x.c_str());
    } else if (key == "K" && current) {
      current->k = std::stof(x);
    } else if (key == "Value" && current) {
      current->value = std::stoi(x);
    } else if (key == "Type" && currentNode) {
      currentNode->type = std::stoi(x);
    }
  }
  ASSERT_GT(expected.links.count, 64) << "more links than one batch";
  ASSERT_EQ(loaded.nodes.count, expected.nodes.count);
  ASSERT_EQ(loaded.links.count, expected.links.count);
  for (int32_t i = 0; i < expected.nodes.count; ++i) {
    EXPECT_STREQ(loaded.nodes[i]->name.GetText(), expected.nodes[i]->name.GetText()) << i;
    EXPECT_EQ(loaded.nodes[i]->type, expected.nodes[i]->type) << i;
    EXPECT_EQ(loaded.nodes[i]->neighbours.count, expected.nodes[i]->neighbours.count) << i;
  }
  for (int32_t i = 0; i < expected.links.count; ++i) {
    const OrbinLink *got = loaded.links[i], *want = expected.links[i];
    EXPECT_STREQ(got->from->name.GetText(), want->from->name.GetText()) << i;
    EXPECT_STREQ(got->to->name.GetText(), want->to->name.GetText()) << i;
    EXPECT_EQ(got->k, want->k) << i;
    EXPECT_EQ(got->value, want->value) << i;
    EXPECT_EQ(got->restLength, want->restLength) << i;
  }
}

TEST(GraphFile, TextsThatThePlainFormCannotHoldRoundTrip) {
  OrbinMgr mgr;
  OrbinNode* q = mgr.FindOrAddNode("New York");
  q->info.Set("line one\r\nline two\nthree\rfour");
  q->networks.Set("100% sure %41");
  OrbinNode* tab = mgr.FindOrAddNode("tab\there");
  tab->hyperLink.Set("http://library.example/search?q=a%20b");
  mgr.FindOrAddLink(q, tab);
  mgr.FindOrAddNode("plain");

  std::string text = mgr.GraphText();
  EXPECT_EQ(text.rfind(kEscapedFormatLine, 0), 0u) << "escaped files say so first";

  OrbinMgr back;
  LoadText(back, text);
  ASSERT_EQ(back.nodes.count, 3);
  OrbinNode* q2 = back.FindNode("new york");
  ASSERT_NE(q2, nullptr);
  EXPECT_STREQ(q2->info.GetText(), "line one\r\nline two\nthree\rfour");
  EXPECT_STREQ(q2->networks.GetText(), "100% sure %41");
  OrbinNode* tab2 = back.FindNode("TAB\there");
  ASSERT_NE(tab2, nullptr);
  EXPECT_STREQ(tab2->hyperLink.GetText(), "http://library.example/search?q=a%20b");
  ASSERT_EQ(back.links.count, 1);
  EXPECT_EQ(back.links[0]->from, q2);
  EXPECT_EQ(back.GraphText(), text);
}

TEST(GraphFile, PlainFilesAreNotUnescaped) {
  // Without the marker a percent sign is just a byte, as it always was.
  OrbinMgr mgr;
  LoadText(mgr, "Node a%20b\n{\n\tIcon http://x.example/a%20b.jpg\n}\n");
  ASSERT_NE(mgr.FindNode("a%20b"), nullptr);
  EXPECT_STREQ(mgr.nodes[0]->icon.url.GetText(), "http://x.example/a%20b.jpg");
  EXPECT_EQ(mgr.GraphText().find("GraphFormat"), std::string::npos);
}

TEST(GraphFile, SaveReplacesOnlyAfterAFullWrite) {
  TempDir tmp;
  std::string path = tmp / "graph.txt";
  OrbinMgr mgr;
  mgr.FindOrAddNode("a");
  std::string error;
  ASSERT_TRUE(mgr.SaveGraph(path.c_str(), &error)) << error;
  EXPECT_EQ(ReadAll(path), mgr.GraphText());

  // A folder that does not exist: the save fails with a reason.
  EXPECT_FALSE(mgr.SaveGraph((tmp / "missing/graph.txt").c_str(), &error));
  EXPECT_NE(error.find("missing"), std::string::npos);

  // A write that fails half way (the file size limit stands in for a full disk) leaves the old
  // file as it was.
  OrbinMgr bigger;
  for (int i = 0; i < 100; ++i) bigger.FindOrAddNode(("n" + std::to_string(i)).c_str());
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit tight = old;
  tight.rlim_cur = 512;
  auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tight);
  bool saved = bigger.SaveGraph(path.c_str(), &error);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(path), mgr.GraphText()) << "old file untouched";
  // No temporary file is left behind either way.
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(tmp.dir)) (void)entry, ++files;
  EXPECT_EQ(files, 1);
}

TEST(GraphFile, LoadFromDiskAndMissingFile) {
  TempDir tmp;
  std::string path = tmp / "g.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << kTwoNodes;
  }
  OrbinMgr mgr;
  std::string error;
  ASSERT_TRUE(mgr.LoadGraph(path.c_str(), &error)) << error;
  EXPECT_EQ(mgr.nodes.count, 2);
  EXPECT_FALSE(mgr.LoadGraph((tmp / "none.txt").c_str(), &error));
  EXPECT_EQ(error, "cannot read " + tmp / "none.txt" + ": no such file");
  EXPECT_EQ(mgr.nodes.count, 2) << "graph unchanged";

  // What stands there is named: a folder, a FIFO (not waited on), a file too large to hold.
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
  std::ofstream(tmp / "big").close();
  std::filesystem::resize_file(tmp / "big", 3ull << 30); // no bytes on the disk
  EXPECT_FALSE(mgr.LoadGraph(tmp.dir.c_str(), &error));
  EXPECT_EQ(error, "cannot read " + tmp.dir.string() + ": a directory");
  EXPECT_FALSE(mgr.LoadGraph((tmp / "fifo").c_str(), &error));
  EXPECT_EQ(error, "cannot read " + tmp / "fifo" + ": not a regular file (a FIFO)");
  EXPECT_FALSE(mgr.LoadGraph((tmp / "big").c_str(), &error));
  EXPECT_EQ(error, "cannot read " + tmp / "big" + ": too large (3 GiB; at most 2.0 GiB)");
  EXPECT_EQ(mgr.nodes.count, 2) << "graph unchanged";
}

TEST(GraphFile, NumbersBeyondFloatRangeDoNotPoisonTheLayout) {
  OrbinMgr mgr;
  LoadText(mgr, "Node a\n{\n\tPos 1e39 2 -1e400\n}\nLink a b\n{\n\tK 1e99\n}\n");
  OrbinNode* a = mgr.FindNode("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->pos, KRVEC3(0, 2, 0));
  EXPECT_EQ(mgr.links[0]->k, 2.0f);
  // Far but finite values are bounded: positions to the layout's world, springs to a stiffness
  // whose forces stay finite.
  LoadText(mgr, "Node c\n{\n\tPos 1e20 -3e38 999.5\n}\nLink c d\n{\n\tK 3e38\n}\n"
                "Link c a\n{\n\tK -3e38\n}\n");
  OrbinNode* c = mgr.FindNode("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pos, KRVEC3(1000, -1000, 999.5f));
  EXPECT_EQ(c->simPos, c->pos);
  EXPECT_EQ(mgr.FindOrAddLink(c, mgr.FindNode("d"))->k, 1e6f);
  EXPECT_EQ(mgr.FindOrAddLink(c, a)->k, -1e6f);
}

// A node that the file gives no position is placed 10 units from the first node it links to, at
// random, so that a file of links alone lays out; nodes the file places, and nodes the graph had
// before, stay where they are.
TEST(GraphFile, NodesWithoutAPositionArePlacedByTheirFirstLink) {
  OrbinMgr mgr;
  OrbinNode* old = mgr.FindOrAddNode("old"); // at the origin, as a scraper may leave one
  std::string text = "Node given\n{\n\tPos 0 0 0\n}\nNode named\n{\n\tInfo no position\n}\n"
                     "Link given old\n{\n}\nLink self self\n{\n}\n";
  for (int i = 1; i <= 40; ++i) text += "Link hub x" + std::to_string(i) + "\n{\n}\n";
  text += "Link named hub\n{\n}\n";
  LoadText(mgr, text);
  auto distance = [](const OrbinNode* a, const OrbinNode* b) {
    return Vec3Length(a->pos - b->pos);
  };
  EXPECT_EQ(old->pos, KRVEC3()) << "not made by this load";
  EXPECT_EQ(mgr.FindNode("given")->pos, KRVEC3()) << "the file placed it";
  EXPECT_EQ(mgr.FindNode("self")->pos, KRVEC3()) << "linked only to itself";
  // The hub and "x1" link first to each other: one goes around the other, and every other node
  // linked to the hub first goes around the hub.
  OrbinNode* hub = mgr.FindNode("hub");
  EXPECT_NEAR(distance(hub, mgr.FindNode("x1")), 10, 1e-4f);
  for (int i = 2; i <= 40; ++i) {
    OrbinNode* x = mgr.FindNode(("x" + std::to_string(i)).c_str());
    EXPECT_NEAR(distance(x, hub), 10, 1e-4f) << i;
    EXPECT_EQ(x->simPos, x->pos) << i;
    EXPECT_GT(distance(x, mgr.FindNode(("x" + std::to_string(i - 1)).c_str())), 0) << i;
  }
  EXPECT_NEAR(distance(mgr.FindNode("named"), hub), 10, 1e-4f) << "a block without Pos";
  // A chain: "c" links first to "b", made later, which links first to "a"; "a" links back to
  // "b". Anchors that wait are placed first: "a", then "b" around it, then "c" around "b".
  OrbinMgr chain;
  LoadText(chain, "Node c\n{\n}\nLink b a\n{\n}\nLink c b\n{\n}\n");
  OrbinNode* a = chain.FindNode("a");
  OrbinNode* b = chain.FindNode("b");
  OrbinNode* c = chain.FindNode("c");
  EXPECT_NEAR(Vec3Length(a->pos), 10, 1e-4f) << "around b, still at the origin";
  EXPECT_NEAR(distance(b, a), 10, 1e-4f);
  EXPECT_NEAR(distance(c, b), 10, 1e-4f) << "placed after its anchor";
  // Beside a node at the edge of the layout's world, a placed node stays inside it, so the saved
  // graph reads back the same.
  OrbinMgr edge;
  std::string corner = "Node far\n{\n\tPos 1000 -1000 1000\n}\n";
  for (int i = 0; i < 20; ++i) corner += "Link far near" + std::to_string(i) + "\n{\n}\n";
  LoadText(edge, corner);
  for (const OrbinNode* n : edge.nodes)
    for (float v : {n->pos.x, n->pos.y, n->pos.z}) EXPECT_LE(std::fabs(v), kPositionBound);
  OrbinMgr again;
  LoadText(again, edge.GraphText());
  EXPECT_EQ(again.GraphText(), edge.GraphText());
}
