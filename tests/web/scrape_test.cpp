// The page scrapers on the demo site's pages: which page goes where, and the nodes, links and
// fields each page makes.
#include "graph/orbin_mgr.h"
#include "platform/codepage.h"
#include "tests/web/web_fixtures.h"
#include "web/scrape_page.h"
#include "web/scrapers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The code page 950 form of a UTF-8 text (the converter itself is checked on known bytes in
// text_convert_test.cpp).
std::string Cp950(const std::string& utf8) {
  std::string out(utf8.size(), '\0');
  out.resize(Utf8ToCp950(utf8.data(), utf8.size(), out.data(), out.size()));
  return out;
}

std::string Text(const KRSTR& s) {
  return s.GetText();
}

const std::string kRoot = kDemoRoot;

// --- dispatch ---------------------------------------------------------------------------------

TEST(ClassifyPage, PrefixesAndIds) {
  SiteSettings sites = DemoSettings();
  struct Case {
    const char* url;
    PageKind kind;
    const char* id;
  } cases[] = {
      {"http://127.0.0.1:8765/home.php", PageKind::Home, ""},
      {"HTTP://127.0.0.1:8765/HOME.PHP?ref=logo", PageKind::Home, ""},
      {"http://127.0.0.1:8765/profile.php?id=1002", PageKind::Profile, "1002"},
      {"http://127.0.0.1:8765/profile.php?id=1002&ref=nf", PageKind::Profile, "1002"},
      {"http://127.0.0.1:8765/profile.php?id=1002#wall", PageKind::Profile, "1002"},
      {"http://127.0.0.1:8765/profile.php", PageKind::Profile, ""},
      {"http://127.0.0.1:8765/profile.php?i", PageKind::Profile, ""},
      {"http://127.0.0.1:8765/friends/?id=1003", PageKind::Friends, "1003"},
      {"http://127.0.0.1:8765/friends/?id=1003&view=all#top", PageKind::Friends, "1003"},
      // The form the profile page opens, before the site answers with the slashed one.
      {"http://127.0.0.1:8765/friends?id=1003", PageKind::Friends, "1003"},
      {"http://127.0.0.1:8765/friends", PageKind::Friends, ""},
      {"http://127.0.0.1:8765/thdl/search/x.html", PageKind::Library, ""},
      {"http://127.0.0.1:8765/THDL/search", PageKind::Library, ""},
      {"http://127.0.0.1:8765/pics/1001.png", PageKind::None, ""},
      {"http://127.0.0.1:8765/", PageKind::None, ""},
      {"http://other.example/home.php", PageKind::None, ""},
      {"", PageKind::None, ""},
  };
  for (const Case& c : cases) {
    PageMatch m = ClassifyPage(sites, c.url);
    EXPECT_EQ(m.kind, c.kind) << c.url;
    EXPECT_EQ(std::string(m.id), c.id) << c.url;
  }
  // The library is tested first: a library root below the social site wins for its pages.
  sites.libraryRoot = "http://127.0.0.1:8765/home.php/lib";
  EXPECT_EQ(ClassifyPage(sites, "http://127.0.0.1:8765/home.php/lib?q").kind, PageKind::Library);
  // An empty root matches nothing rather than everything.
  sites.libraryRoot.clear();
  EXPECT_EQ(ClassifyPage(sites, "http://127.0.0.1:8765/home.php").kind, PageKind::Home);
  sites.socialSiteRoot.clear();
  EXPECT_EQ(ClassifyPage(sites, "home.php").kind, PageKind::None);
}

// --- the social site ----------------------------------------------------------------------

struct SocialFixture : ::testing::Test {
  OrbinMgr mgr;
  SiteSettings sites = DemoSettings();
  RecordingFetcher fetcher;
  PageScraper scraper{mgr, sites, &fetcher};
  SocialFixture() { fetcher.Watch(mgr); }

  void Scrape(const std::string& url, const std::string& file) {
    std::string page = DemoFile(file);
    ASSERT_FALSE(page.empty()) << file;
    scraper.ScrapePage(url.c_str(), page);
  }
  OrbinNode* Node(const char* name) { return mgr.FindNode(name); }
};

TEST_F(SocialFixture, HomePageFindsTheMemberFetchesThePictureAndOpensTheProfile) {
  Scrape(kRoot + "home.php", "home.php");
  ASSERT_EQ(mgr.nodes.count, 1);
  OrbinNode* member = Node("1001");
  ASSERT_TRUE(member);
  EXPECT_EQ(Text(member->icon.url), kRoot + "pics/1001.png");
  EXPECT_EQ(fetcher.events,
            (std::vector<std::string>{"fetch " + kRoot + "pics/1001.png",
                                      "navigate " + kRoot + "profile.php?id=1001"}));
}

TEST_F(SocialFixture, HomePageWithoutItsMarkersOrCutShort) {
  std::string page = DemoFile("home.php");
  // Another site's root: the menu marker holds the root, so nothing is found.
  sites.socialSiteRoot = "http://elsewhere.example/";
  scraper.ScrapePage("http://elsewhere.example/home.php", page);
  EXPECT_EQ(mgr.nodes.count, 0);
  sites = DemoSettings();

  // Without the photo marker the member is still found and the profile opened.
  std::string noPhoto = page;
  noPhoto.replace(noPhoto.find("home_status_editor_photo"), 5, "xxxxx");
  scraper.ScrapePage((kRoot + "home.php").c_str(), noPhoto);
  ASSERT_TRUE(Node("1001"));
  EXPECT_TRUE(Node("1001")->icon.url.IsEmpty());
  EXPECT_EQ(fetcher.events,
            (std::vector<std::string>{"navigate " + kRoot + "profile.php?id=1001"}));

  // The page ends at its first zero byte: a zero before the menu hides everything behind it.
  OrbinMgr other;
  PageScraper cut(other, sites, &fetcher);
  std::string zeroed = page;
  zeroed[zeroed.find("fb_menu_title") - 5] = '\0';
  cut.ScrapePage((kRoot + "home.php").c_str(), zeroed);
  EXPECT_EQ(other.nodes.count, 0);
}

TEST_F(SocialFixture, ProfilePageSetsTheFullNameAndOpensTheFriendsList) {
  Scrape(kRoot + "profile.php?id=1002&ref=nf", "profile/1002.html");
  OrbinNode* node = Node("1002");
  ASSERT_TRUE(node);
  EXPECT_EQ(Text(node->info), Cp950("陳志明"));
  EXPECT_EQ(Text(node->hyperLink), kRoot + "friends/?id=1002");
  EXPECT_EQ(fetcher.events, (std::vector<std::string>{"navigate " + kRoot + "friends?id=1002"}));

  // A profile page without its title leaves the name as it was.
  scraper.ScrapePage((kRoot + "profile.php?id=1002").c_str(), "<html><title>Other</title>");
  EXPECT_EQ(Text(node->info), Cp950("陳志明"));
  // A profile URL without an id makes nothing and opens nothing.
  fetcher.events.clear();
  scraper.ScrapePage((kRoot + "profile.php").c_str(), DemoFile("profile/1002.html"));
  EXPECT_EQ(mgr.nodes.count, 1);
  EXPECT_TRUE(fetcher.events.empty());
}

TEST_F(SocialFixture, FriendsPageMakesTheMembersCircle) {
  Scrape(kRoot + "friends/?id=1001", "friends/1001.html");
  OrbinNode* owner = Node("1001");
  ASSERT_TRUE(owner);
  // Fifteen friends; the entry without an id is skipped.
  EXPECT_EQ(mgr.nodes.count, 16);
  EXPECT_EQ(mgr.links.count, 15);
  EXPECT_EQ(owner->neighbours.count, 15);
  EXPECT_EQ(fetcher.events, (std::vector<std::string>{"hold", "release"}));
  EXPECT_EQ(mgr.fetchQueue.Count(), 15); // every friend's icon is queued, none twice

  struct Friend {
    const char* id;
    std::string info, networks;
  } friends[] = {
      {"1002", Cp950("陳志明"), "National Taiwan University"},
      // No networks of its own; the next friend's are not taken.
      {"1003", Cp950("王美玲"), ""},
      {"1004", Cp950("張家豪"), "Tainan, Taiwan"},
      {"1005", Cp950("李怡君"), "Kaohsiung, Taiwan"},             // upper-case escapes
      {"1006", Cp950("黃俊傑"), "National Tsing Hua University"}, // escapes with two backslashes
      {"1007", "Amy Wu", "New York, NY"},
      {"1008", "??" + Cp950("峰"), "Xiamen, China"},        // characters code page 950 lacks
      {"1009", Cp950("鄭雅文") + "??", "Taichung, Taiwan"}, // a surrogate pair
      {"1010", "", "Tainan, Taiwan"},                       // an icon but no picture: no name
      {"1016", Cp950("謝欣怡"), "Kaohsiung, Taiwan"},       // the last entry runs to the page end
  };
  for (const Friend& f : friends) {
    OrbinNode* node = Node(f.id);
    ASSERT_TRUE(node) << f.id;
    EXPECT_EQ(Text(node->info), f.info) << f.id;
    EXPECT_EQ(Text(node->networks), f.networks) << f.id;
    EXPECT_EQ(Text(node->hyperLink), kRoot + "friends/?id=" + f.id);
    // The script-escaped URLs keep backslashes as separators.
    EXPECT_EQ(Text(node->icon.url), std::string("http:\\\\127.0.0.1:8765\\pics\\") + f.id + ".png");
    if (std::string(f.id) != "1010") {
      EXPECT_EQ(Text(node->picture.url),
                std::string("http:\\\\127.0.0.1:8765\\pics\\") + f.id + "_n.png");
    }
    EXPECT_EQ(node->neighbours.count, 1);
    EXPECT_EQ(node->neighbours[0], owner);
  }
  EXPECT_TRUE(Node("1010")->picture.url.IsEmpty());

  // Rest lengths are recomputed for the new degrees, and the friends scattered around the owner.
  for (OrbinLink* link : mgr.links) {
    EXPECT_EQ(link->from, owner);
    EXPECT_FLOAT_EQ(link->restLength, (15 + 1) * 0.1f + 10.0f);
    KRVEC3 d = link->to->pos - owner->pos;
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 10.0f, 1e-4f);
  }

  // Scraping it again (going back to the page) adds nothing.
  Scrape(kRoot + "friends/?id=1001", "friends/1001.html");
  EXPECT_EQ(mgr.nodes.count, 16);
  EXPECT_EQ(mgr.links.count, 15);
  EXPECT_EQ(mgr.fetchQueue.Count(), 15);
}

TEST_F(SocialFixture, FriendsPageWithoutTheListStillFinishesTheScrape) {
  // 1036 keeps the list private; 1002's page links them already.
  Scrape(kRoot + "friends/?id=1002", "friends/1002.html");
  ASSERT_EQ(mgr.links.count, 6);
  for (OrbinLink* link : mgr.links) link->restLength = 0;
  KRVEC3 before = Node("1036")->pos;
  fetcher.events.clear();
  Scrape(kRoot + "friends/?id=1036", "friends/1036.html");
  EXPECT_EQ(mgr.links.count, 6);
  EXPECT_EQ(fetcher.events, (std::vector<std::string>{"hold", "release"}));
  for (OrbinLink* link : mgr.links) EXPECT_GT(link->restLength, 10.0f);
  // 1036's one neighbour was scattered around it.
  KRVEC3 d = Node("1002")->pos - Node("1036")->pos;
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 10.0f, 1e-4f);
  EXPECT_TRUE(before == Node("1036")->pos);
}

TEST_F(SocialFixture, EmptyFriendsPageIsSafe) {
  // Nothing is written before the start of an empty page.
  scraper.ScrapePage((kRoot + "friends/?id=1001").c_str(), nullptr, 0);
  scraper.ScrapePage((kRoot + "friends/?id=1001").c_str(), "", 0);
  EXPECT_EQ(mgr.nodes.count, 1);
  EXPECT_EQ(fetcher.events, (std::vector<std::string>{"hold", "release", "hold", "release"}));
  // Without an id there is no owner and nothing to hold the worker for.
  fetcher.events.clear();
  scraper.ScrapePage((kRoot + "friends/?id=").c_str(), DemoFile("friends/1001.html"));
  EXPECT_EQ(mgr.nodes.count, 1);
  EXPECT_TRUE(fetcher.events.empty());
}

// A member id with a control character names nobody: no node, no navigation, nothing that
// could reach a terminal. Other ids, also beyond ASCII, are taken as they are.
TEST_F(SocialFixture, MemberIdsWithControlCharactersNameNobody) {
  std::string home = DemoFile("home.php");
  home.replace(home.find("id=1001&amp;"), 7, "id=10\x1b[2J01");
  scraper.ScrapePage((kRoot + "home.php").c_str(), home);
  scraper.ScrapePage((kRoot + "profile.php?id=10\n02").c_str(), DemoFile("profile/1002.html"));
  scraper.ScrapePage((kRoot + "friends/?id=1001\xc2\x9b").c_str(), DemoFile("friends/1001.html"));
  scraper.ScrapePage((kRoot + "friends?id=\x7f").c_str(), DemoFile("friends/1001.html"));
  EXPECT_EQ(mgr.nodes.count, 0);
  EXPECT_TRUE(fetcher.events.empty());

  // In a friends list only that entry is skipped.
  std::string friends = DemoFile("friends/1001.html");
  friends.replace(friends.find("event, 1002)"), 12,
                  "event, 10\x07"
                  "02)");
  scraper.ScrapePage((kRoot + "friends/?id=1001").c_str(), friends);
  ASSERT_TRUE(Node("1001"));
  EXPECT_EQ(Node("1001")->neighbours.count, 14);
  EXPECT_FALSE(Node("1002"));
  for (OrbinNode* node : mgr.nodes)
    for (const char* p = node->name.GetText(); *p; ++p)
      EXPECT_TRUE((unsigned char)*p >= 0x20 && *p != 0x7F) << Text(node->name);

  scraper.ScrapePage((kRoot + "profile.php?id=caf\xc3\xa9").c_str(), DemoFile("profile/1002.html"));
  EXPECT_TRUE(Node("caf\xc3\xa9"));
}

TEST_F(SocialFixture, TheWholeCircle) {
  const char* ids[] = {"1001", "1002", "1003", "1004", "1005", "1006", "1007", "1008", "1009",
                       "1010", "1011", "1012", "1013", "1014", "1015", "1016", "1017", "1018",
                       "1019", "1020", "1021", "1022", "1023", "1024", "1025", "1026", "1027",
                       "1028", "1029", "1030", "1031", "1032", "1033", "1034", "1035", "1036"};
  for (const char* id : ids)
    Scrape(kRoot + "friends/?id=" + id, std::string("friends/") + id + ".html");
  // Every friendship once, whichever side's page listed it first.
  EXPECT_EQ(mgr.nodes.count, 36);
  EXPECT_EQ(mgr.links.count, 114);
  for (OrbinLink* link : mgr.links) {
    EXPECT_EQ(link->from->neighbours.IndexOf(link->to) >= 0, true);
    EXPECT_NE(link->from, link->to);
  }
  EXPECT_EQ(Node("1036")->neighbours.count, 3);
}

TEST_F(SocialFixture, DocumentsCompletingDuringTheHoldAreScrapedAfterTheScrape) {
  std::string profile = DemoFile("profile/1003.html");
  std::string info;
  int nested = 0;
  fetcher.duringHold = [&] {
    if (nested++) return;
    // While the worker is held the browser completes other documents.
    scraper.ScrapePage((kRoot + "profile.php?id=1003").c_str(), profile);
    scraper.ScrapePage((kRoot + "pics/1003.png").c_str(), "PNG"); // no scraper: not kept
    EXPECT_TRUE(scraper.Busy());
    OrbinNode* n = mgr.FindNode("1003");
    info = n ? Text(n->info) : "(none)";
  };
  Scrape(kRoot + "friends/?id=1002", "friends/1002.html");
  EXPECT_EQ(info, "(none)"); // not scraped inside the friends scrape
  ASSERT_TRUE(Node("1003"));
  EXPECT_EQ(Text(Node("1003")->info), Cp950("王美玲"));
  EXPECT_EQ(fetcher.events,
            (std::vector<std::string>{"hold", "release", "navigate " + kRoot + "friends?id=1003"}));
  EXPECT_FALSE(scraper.Busy());
}

TEST_F(SocialFixture, PutOffDocumentsAreBounded) {
  int calls = 0;
  fetcher.duringHold = [&] {
    if (calls++) return;
    for (size_t i = 0; i < PageScraper::kMaxDeferred + 4; ++i)
      scraper.ScrapePage((kRoot + "profile.php?id=p" + std::to_string(i)).c_str(), "<title>x");
  };
  Scrape(kRoot + "friends/?id=1001", "friends/1001.html");
  EXPECT_EQ(mgr.nodes.count, 16 + (int)PageScraper::kMaxDeferred);
  EXPECT_TRUE(Node(("p" + std::to_string(PageScraper::kMaxDeferred - 1)).c_str()));
  EXPECT_FALSE(Node(("p" + std::to_string(PageScraper::kMaxDeferred)).c_str()));
}

TEST_F(SocialFixture, NavigationNeedsTargetAndOperation) {
  mgr.navigateTarget = nullptr;
  Scrape(kRoot + "home.php", "home.php");
  mgr.navigateTarget = &fetcher;
  mgr.navigateFn = nullptr;
  Scrape(kRoot + "profile.php?id=1001", "profile/1001.html");
  EXPECT_EQ(fetcher.events, (std::vector<std::string>{"fetch " + kRoot + "pics/1001.png"}));
}

// Every prefix of every kind of page, each in a buffer of exactly its size: no read outside the
// page (the sanitizer build checks), and a cut page never yields more than the whole one.
TEST(ScrapeCutPages, EveryPrefix) {
  struct Page {
    std::string url, file;
  } pages[] = {
      {kRoot + "home.php", "home.php"},
      {kRoot + "profile.php?id=1009", "profile/1009.html"},
      {kRoot + "friends/?id=1001", "friends/1001.html"},
      {std::string(kDemoLibrary) + "/search/lin-shuangwen.html", "thdl/search/lin-shuangwen.html"},
  };
  SiteSettings sites = DemoSettings();
  for (const Page& p : pages) {
    std::string full = DemoFile(p.file);
    int fullNodes, fullLinks;
    {
      OrbinMgr mgr;
      RecordingFetcher fetcher;
      PageScraper(mgr, sites, &fetcher).ScrapePage(p.url.c_str(), full);
      fullNodes = mgr.nodes.count;
      fullLinks = mgr.links.count;
    }
    ASSERT_GT(fullNodes, 0) << p.file;
    for (size_t n = 0; n <= full.size(); n += 1 + n / 2000) {
      std::vector<char> exact(full.begin(), full.begin() + n);
      OrbinMgr mgr;
      RecordingFetcher fetcher;
      PageScraper(mgr, sites, &fetcher).ScrapePage(p.url.c_str(), exact.data(), exact.size());
      ASSERT_LE(mgr.nodes.count, fullNodes) << p.file << " cut at " << n;
      ASSERT_LE(mgr.links.count, fullLinks) << p.file << " cut at " << n;
    }
  }
}

// --- the library --------------------------------------------------------------------------

struct LibraryFixture : ::testing::Test {
  OrbinMgr mgr;
  SiteSettings sites = DemoSettings();
  RecordingFetcher fetcher;
  PageScraper scraper{mgr, sites, &fetcher};

  void Scrape(const char* slug) {
    std::string page = DemoFile(std::string("thdl/search/") + slug + ".html");
    ASSERT_FALSE(page.empty()) << slug;
    scraper.ScrapePage((std::string(kDemoLibrary) + "/search/" + slug + ".html").c_str(), page);
  }
  OrbinNode* Node(const char* utf8) { return mgr.FindNode(Cp950(utf8).c_str()); }
  OrbinLink* Link(const char* a, const char* b) {
    OrbinNode *na = Node(a), *nb = Node(b);
    if (!na || !nb) return nullptr;
    for (OrbinLink* l : mgr.links)
      if ((l->from == na && l->to == nb) || (l->from == nb && l->to == na)) return l;
    return nullptr;
  }
};

TEST_F(LibraryFixture, TagsOfTheThreeSectionsLinkToTheQuery) {
  Scrape("lin-shuangwen");
  OrbinNode* query = Node("林爽文");
  ASSERT_TRUE(query);
  EXPECT_EQ(mgr.selected, query);
  struct Tag {
    const char* name;
    int32_t type, count;
  } tags[] = {{"莊大田", People, 41}, {"福康安", People, 37}, {"柴大紀", People, 22},
              {"彰化縣", Place, 64},  {"大里杙", Place, 19},  {"諸羅縣", Place, 33},
              {"天地會", Other, 52},  {"義民", Other, 28}};
  for (const Tag& t : tags) {
    OrbinNode* tag = Node(t.name);
    ASSERT_TRUE(tag) << t.name;
    EXPECT_EQ(tag->type, t.type) << t.name;
    OrbinLink* link = Link(t.name, "林爽文");
    ASSERT_TRUE(link) << t.name;
    EXPECT_EQ(link->from, tag);
    EXPECT_EQ(link->value, t.count) << t.name;
    EXPECT_EQ(tag->fetchFlags, 0u);
  }
  // The query's own tag is the query node: one link from it to itself.
  ASSERT_TRUE(Link("林爽文", "林爽文"));
  EXPECT_EQ(Link("林爽文", "林爽文")->value, 128);
  EXPECT_EQ(mgr.nodes.count, 9);
  EXPECT_EQ(mgr.links.count, 9);
  EXPECT_EQ(mgr.fetchQueue.Count(), 0); // tags are not queued for icons
  // The argument's bytes are percent-encoded and its &amp; becomes a plain "&".
  EXPECT_EQ(Text(Node("義民")->hyperLink),
            std::string(kDemoLibrary) +
                "/THDL/RetrieveDocs.php?tag=%E7%BE%A9%E6%B0%91&type=%E5%85%B6%E4%BB%96");
}

TEST_F(LibraryFixture, SameTagInTwoSearchesIsOneNodeLinkedToBoth) {
  Scrape("lin-shuangwen");
  Scrape("fu-kangan");
  OrbinNode* first = Node("林爽文");
  OrbinNode* second = Node("福康安");
  EXPECT_EQ(mgr.selected, second);
  ASSERT_TRUE(Link("諸羅縣", "林爽文"));
  ASSERT_TRUE(Link("諸羅縣", "福康安"));
  EXPECT_EQ(Link("諸羅縣", "林爽文")->value, 33);
  EXPECT_EQ(Link("諸羅縣", "福康安")->value, 12);
  EXPECT_EQ(Link("義民", "福康安")->value, 9);
  // The tag 林爽文 on the second page is the first query: their one link now has its count.
  EXPECT_EQ(first->neighbours.IndexOf(second) >= 0, true);
  EXPECT_EQ(Link("林爽文", "福康安")->value, 37);
  EXPECT_EQ(mgr.nodes.count, 11);
}

TEST_F(LibraryFixture, OnlyThePlaceSection) {
  Scrape("tainan-places");
  struct Tag {
    const char* name;
    int32_t count;
  } tags[] = {{"臺灣府", 210}, {"安平", 75}, {"赤崁", 31}};
  for (const Tag& t : tags) {
    ASSERT_TRUE(Node(t.name)) << t.name;
    EXPECT_EQ(Node(t.name)->type, Place);
    ASSERT_TRUE(Link(t.name, "臺南"));
    EXPECT_EQ(Link(t.name, "臺南")->value, t.count);
  }
  EXPECT_EQ(mgr.links.count, 3);
}

TEST_F(LibraryFixture, SelectionAppliesTheTypeFilterOnce) {
  mgr.typeFilter = Place;
  Scrape("lin-shuangwen");
  // Filter case typeFilter + 1: only places shown.
  EXPECT_EQ(Node("彰化縣")->targetAlpha, 1.0f);
  EXPECT_EQ(Node("天地會")->targetAlpha, 0.0f);
  EXPECT_EQ(Node("莊大田")->targetAlpha, 0.0f);
  // The same query again is already the selection: the filter is not applied again.
  Node("天地會")->targetAlpha = 0.5f;
  Scrape("lin-shuangwen");
  EXPECT_EQ(Node("天地會")->targetAlpha, 0.5f);
}

TEST_F(LibraryFixture, PagesWithoutTheirMarkers) {
  std::string page = DemoFile("thdl/search/lin-shuangwen.html");
  std::string url = std::string(kDemoLibrary) + "/search/x.html";
  // No search title, or no query value: nothing.
  std::string noTitle = page;
  noTitle.replace(noTitle.find("文件搜尋"), 3, "xxx");
  scraper.ScrapePage(url.c_str(), noTitle);
  std::string noValue = page;
  noValue.replace(noValue.find("value="), 6, "vaIue=");
  scraper.ScrapePage(url.c_str(), noValue);
  EXPECT_EQ(mgr.nodes.count, 0);
  EXPECT_EQ(mgr.selected, nullptr);

  // The last tag of a section without its query call ends that section; the others go on.
  std::string noCall = page;
  noCall.replace(noCall.find("LongQueryFun('?tag=柴大紀"), 12, "ShortQuery()");
  scraper.ScrapePage(url.c_str(), noCall);
  EXPECT_TRUE(Link("莊大田", "林爽文"));
  EXPECT_TRUE(Link("福康安", "林爽文"));
  EXPECT_TRUE(Node("柴大紀")); // made, but not linked
  EXPECT_FALSE(Link("柴大紀", "林爽文"));
  EXPECT_TRUE(Link("彰化縣", "林爽文"));
  EXPECT_TRUE(Link("義民", "林爽文"));

  // A tag whose count cells are missing keeps its link's value.
  OrbinMgr other;
  PageScraper second(other, sites, &fetcher);
  std::string noCount = page;
  size_t at = noCount.find("<font size=\"-1\">篇數</font></td><td><font size=\"-1\">28");
  noCount.erase(at, noCount.find("</tr>", at) - at);
  second.ScrapePage(url.c_str(), noCount);
  OrbinLink* link = nullptr;
  for (OrbinLink* l : other.links)
    if (Text(l->from->name) == Cp950("義民")) link = l;
  ASSERT_TRUE(link);
  EXPECT_EQ(link->value, 0);
}

} // namespace
