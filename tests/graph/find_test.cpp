// Finding a person: tables of queries over a graph with code page 950 names, typing that narrows,
// moving between matches, and selecting a match.
#include "engine/core/kr_msg.h"
#include "graph/orbin_find.h"
#include "graph/orbin_framing.h"
#include "graph/orbin_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Code page 950 characters. Several have an ASCII letter as their second byte.
#define CHEN "\xB3\xAF"  // 陳
#define MEI "\xAC\xFC"   // 美
#define LING "\xAC\xC2"  // 玲
#define SHANG "\xA4W"    // 上: second byte 'W'
#define SHAN "\xA4s"     // 山: second byte 's'
#define DA "\xA4j"       // 大: second byte 'j'
#define REN "\xA4H"      // 人: second byte 'H'
#define ZHONG "\xA4\xA4" // 中
#define WEN "\xA4\xE5"   // 文
#define JIU "\xB3\xA4"   // 酗: second byte 0xA4, the first byte of 中
#define WANG "\xA4\xFD"  // 王
#define MING "\xA9\xFA"  // 明
#define XU "\xB3\\"      // 許: second byte '\'

struct Person {
  const char* name;
  const char* info;
};

const Person kPeople[] = {
    {"100001", "Chen Wei"},     {"100002", CHEN MEI LING},
    {"100003", SHANG SHAN},     {"Lin", ""},
    {"WANG", WANG "Xiao" MING}, {"Kate", DA REN},
    {"zhongwen", ZHONG WEN},    {"jiuda", JIU DA},
    {"what?", XU "path"},       {"chenLONG", "Jackie"},
};

struct Graph {
  OrbinMgr mgr;
  Graph() {
    krInputState.Clear();
    krInputState.mouseX = krInputState.mouseY = -10000;
    mgr.SetUpView(800, 600);
    mgr.Attach(nullptr);
    for (const Person& p : kPeople) mgr.FindOrAddNode(p.name)->info.Set(p.info);
  }
  ~Graph() { krInputState.Clear(); }
};

std::vector<std::string> Names(const OrbinFinder& finder) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < finder.MatchCount(); ++i) out.push_back(finder.Match(i)->name.GetText());
  return out;
}

} // namespace

TEST(Find, QueryTable) {
  Graph g;
  struct Case {
    const char* query;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"chen", {"100001", "chenLONG"}},
      {"CHEN w", {"100001"}},
      {"Long", {"chenLONG"}},
      {"1000", {"100001", "100002", "100003"}},
      {CHEN, {"100002"}},
      {MEI LING, {"100002"}},
      {"xiao" MING, {"WANG"}},
      {"wang", {"WANG"}},
      // The second byte of 上 is 'W' and of 山 's': neither is a letter to match or fold.
      {"w", {"100001", "WANG", "zhongwen", "what?"}},
      {"s", {}},
      {"j", {"jiuda", "chenLONG"}},
      {"h", {"100001", "zhongwen", "what?", "chenLONG"}},
      {SHAN, {"100003"}},
      {SHANG SHAN, {"100003"}},
      // 中 is A4 A4; the bytes of 酗大 hold A4 A4 across the two characters.
      {ZHONG, {"zhongwen"}},
      {WEN, {"zhongwen"}},
      {DA, {"Kate", "jiuda"}},
      // 許's second byte is a backslash, which is no backslash character.
      {"\\", {}},
      {"\\p", {}},
      {XU, {"what?"}},
      {"?", {"what?"}},
      {"nobody", {}},
      {"Chen Wei and more", {}},
  };
  for (const Case& c : cases) {
    OrbinFinder finder(g.mgr); // a fresh finder: every search a full scan
    EXPECT_EQ(finder.Search(c.query), (int32_t)c.want.size()) << c.query;
    EXPECT_EQ(Names(finder), c.want) << c.query;
    EXPECT_EQ(finder.CurrentIndex(), c.want.empty() ? -1 : 0) << c.query;
  }
}

TEST(Find, Utf8Queries) {
  Graph g;
  OrbinFinder finder(g.mgr);
  EXPECT_EQ(finder.SearchUtf8("\xE9\x99\xB3"), 1); // 陳
  EXPECT_EQ(Names(finder), std::vector<std::string>{"100002"});
  EXPECT_EQ(finder.SearchUtf8("\xE4\xB8\x8A\xE5\xB1\xB1"), 1); // 上山
  EXPECT_EQ(Names(finder), std::vector<std::string>{"100003"});
  EXPECT_EQ(finder.SearchUtf8("?"), 1);
  // A character that code page 950 lacks (an emoji) is not the '?' it converts to.
  EXPECT_EQ(finder.SearchUtf8("\xF0\x9F\x98\x80"), 0);
  EXPECT_EQ(finder.SearchUtf8("what\xF0\x9F\x98\x80"), 0);
  EXPECT_EQ(finder.SearchUtf8("\xFF"), 0) << "a byte that is not UTF-8";
  EXPECT_EQ(finder.SearchUtf8(nullptr), 0);
}

// Typing, deleting and retyping in one finder gives what a fresh finder gives for every text,
// over a graph large enough that narrowing re-checks the previous matches alone.
TEST(Find, TypingNarrowsToTheSameResults) {
  Graph g;
  for (int i = 0; i < 3000; ++i) {
    OrbinNode* n = g.mgr.FindOrAddNode(("member" + std::to_string(i)).c_str());
    n->info.Set(i % 3 ? ("Person " + std::to_string(i)).c_str() : CHEN MEI "Chen");
  }
  const char* typed[] = {
      "c",           "ch",        "che",        "chen",        "chen ",    "chen w",   "chen",
      "chen",        "chel",      "m",          "me",          "mem",      "membe",    "member2",
      "member29",    "member299", "member2999", "member29999", CHEN,       CHEN MEI,   CHEN MEI "c",
      CHEN MEI "ch", "p",         "pe",         "per",         "person 1", "person 12"};
  OrbinFinder typing(g.mgr);
  for (const char* text : typed) {
    OrbinFinder fresh(g.mgr);
    fresh.Search(text);
    typing.Search(text);
    EXPECT_EQ(Names(typing), Names(fresh)) << text;
  }
}

TEST(Find, CurrentMatchStaysWhileItMatchesAndMovesAround) {
  Graph g;
  OrbinFinder finder(g.mgr);
  ASSERT_EQ(finder.Search("h"), 4); // 100001 zhongwen what? chenLONG
  EXPECT_EQ(finder.Next()->name.GetText(), std::string("zhongwen"));
  EXPECT_EQ(finder.Next()->name.GetText(), std::string("what?"));
  EXPECT_EQ(finder.Next()->name.GetText(), std::string("chenLONG"));
  EXPECT_EQ(finder.Next()->name.GetText(), std::string("100001")) << "wraps forward";
  EXPECT_EQ(finder.Previous()->name.GetText(), std::string("chenLONG")) << "wraps back";
  // chenLONG still matches "he": it stays current though it is now the second match.
  ASSERT_EQ(finder.Search("he"), 2);
  EXPECT_EQ(finder.CurrentIndex(), 1);
  EXPECT_EQ(finder.Current()->name.GetText(), std::string("chenLONG"));
  // It does not match "hen w": the first match becomes current.
  ASSERT_EQ(finder.Search("hen w"), 1);
  EXPECT_EQ(finder.Current()->name.GetText(), std::string("100001"));
  EXPECT_EQ(finder.Search("zzz"), 0);
  EXPECT_EQ(finder.Current(), nullptr);
  EXPECT_EQ(finder.Next(), nullptr);
  EXPECT_EQ(finder.Previous(), nullptr);
  EXPECT_FALSE(finder.SelectCurrent());
}

TEST(Find, NewNodesAreFoundAndResetRereadsChangedTexts) {
  Graph g;
  OrbinFinder finder(g.mgr);
  EXPECT_EQ(finder.Search("newcomer"), 0);
  g.mgr.FindOrAddNode("NewComer");
  EXPECT_EQ(finder.Search("newcomer"), 1) << "the node count changed: the index is rebuilt";
  g.mgr.FindNode("Lin")->info.Set("Newcomer too");
  EXPECT_EQ(finder.Search("newcomer"), 1) << "same count: the index is kept until Reset";
  finder.Reset();
  EXPECT_EQ(finder.Search("newcomer"), 2);
}

TEST(Find, SelectingAMatchSelectsItAndTheCameraFollows) {
  Graph g;
  OrbinNode* far = g.mgr.FindNode("Kate");
  far->pos = far->simPos = {300, 40, -200};
  g.mgr.camera.orbit.z = 500; // framed from far away
  // A type filter hides everything but places; Kate is a person.
  g.mgr.typeFilter = Place;
  g.mgr.ApplyFilter(g.mgr.typeFilter + 1);
  ASSERT_EQ(far->targetAlpha, 0);

  OrbinFinder finder(g.mgr);
  ASSERT_EQ(finder.Search(DA REN), 1);
  ASSERT_TRUE(finder.SelectCurrent());
  EXPECT_EQ(g.mgr.selected, far);
  EXPECT_EQ(far->targetAlpha, 1) << "the match is shown";
  EXPECT_FLOAT_EQ(g.mgr.camera.orbit.z, kStartCameraDistance);
  for (int i = 0; i < 300; ++i) g.mgr.Update(1.0f / 60);
  EXPECT_LT(Vec3Length(g.mgr.camera.target - far->pos), 0.2f);
  EXPECT_NEAR(Vec3Length(g.mgr.camera.eye - g.mgr.camera.target), kStartCameraDistance, 0.5f);

  // A nearer camera is left as near as it is.
  g.mgr.camera.orbit.z = 5;
  ASSERT_EQ(finder.Search("lin"), 1);
  ASSERT_TRUE(finder.SelectCurrent());
  EXPECT_EQ(g.mgr.selected, g.mgr.FindNode("Lin"));
  EXPECT_FLOAT_EQ(g.mgr.camera.orbit.z, 5);
}
