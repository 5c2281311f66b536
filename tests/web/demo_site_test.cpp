// The demo site: how request targets map to its files, the loopback server, and the whole
// home -> profile -> friends flow over it without the internet.
#include "graph/orbin_mgr.h"
#include "platform/site_server.h"
#include "tests/support/temp_dir.h"
#include "tests/web/web_fixtures.h"
#include "web/demo_site.h"
#include "web/scrape_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path SiteFolder() {
  return fs::canonical(fs::path(ORBIN_SOURCE_DIR) / "data" / "demo-site");
}

TEST(DemoSite, TargetsNameFilesBelowTheFolder) {
  DemoSite site(SiteFolder(), kDemoPort);
  struct Case {
    const char* target;
    const char* file; // relative to the folder; "" refused
  } cases[] = {
      {"/home.php", "home.php"},
      {"/", "index.html"},
      {"/profile.php?id=1002", "profile/1002.html"},
      {"/profile.php?ref=nf&id=1002#x", ""}, // the id must be a plain id
      {"/profile.php?ref=nf&id=1002", "profile/1002.html"},
      {"/friends/?id=1002", "friends/1002.html"},
      {"/pics/1002.png", "pics/1002.png"},
      {"/pics\\1002.png", "pics/1002.png"}, // backslash separators, as the friends page's URLs
      {"/pics/%31002.png", "pics/1002.png"},
      {"/thdl/", "thdl/index.html"},
      {"/thdl/THDL/RetrieveDocs.php?tag=%E7%BE%A9&type=x", "thdl/THDL/RetrieveDocs.php"},
      {"/profile.php", ""},
      {"/profile.php?id=../home", ""},
      {"/../demo-site/home.php", ""},
      {"/%2e%2e/demo-site/home.php", ""},
      {"/pics/..%2f..%2fhome.php", ""},
      {"/pics\\..\\..\\x", ""},
      {"/.git/config", ""},
      {"/home.php%00.png", ""},
      {"/pics/%zz.png", ""},
      {"/pics/%4", ""},
      {"/nothing-here.html", ""},
      {"relative", ""},
  };
  for (const Case& c : cases) {
    std::string redirect;
    fs::path file = site.Resolve(c.target, &redirect);
    EXPECT_TRUE(redirect.empty()) << c.target;
    if (!*c.file)
      EXPECT_TRUE(file.empty()) << c.target << " -> " << file;
    else
      EXPECT_EQ(file, SiteFolder() / c.file) << c.target;
  }
  // The social site answers the unslashed friends URL with the slashed form.
  std::string redirect;
  EXPECT_TRUE(site.Resolve("/friends?id=1002", &redirect).empty());
  EXPECT_EQ(redirect, "/friends/?id=1002");
}

TEST(DemoSite, NoSymbolicLinkIsFollowed) {
  TempDir tmp;
  const fs::path& dir = tmp.dir;
  fs::create_directories(dir / "site" / "pics");
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "outside" / "secret.html") << "secret";
  std::ofstream(dir / "site" / "pics" / "a.png") << "png";
  fs::create_symlink(dir / "outside" / "secret.html", dir / "site" / "leak.html");
  fs::create_symlink(dir / "outside", dir / "site" / "out");
  fs::create_symlink(dir / "site" / "pics" / "a.png", dir / "site" / "alias.png");
  fs::create_symlink(dir / "site" / "pics", dir / "site" / "folder");
  ASSERT_EQ(mkfifo((dir / "site" / "pipe.html").c_str(), 0600), 0);
  DemoSite site(dir / "site", kDemoPort);
  // Not even one that stays inside; nor anything but a regular file (a FIFO would block).
  for (const char* target :
       {"/leak.html", "/out/secret.html", "/alias.png", "/folder/a.png", "/pipe.html"}) {
    EXPECT_TRUE(site.Resolve(target, nullptr).empty()) << target;
    EXPECT_EQ(site.Answer({"GET", target}).status, 404) << target;
  }
  EXPECT_EQ(site.Answer({"GET", "/pics/a.png"}).body, "png");
}

// A link swapped in for a page between the server's look at it and its reading must not serve
// what the link leads to: the file is opened first and checked as opened.
TEST(DemoSite, ALinkSwappedInWhileAnsweringLeadsNowhere) {
  TempDir tmp;
  const fs::path& dir = tmp.dir;
  fs::create_directories(dir / "site");
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "outside" / "secret.html") << "secret";
  const fs::path page = dir / "site" / "page.html";
  std::ofstream(page) << "page";
  DemoSite site(dir / "site", kDemoPort);

  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const fs::path link = dir / "site" / "link.tmp", file = dir / "site" / "file.tmp";
    while (!done) {
      std::error_code ec;
      fs::create_symlink(dir / "outside" / "secret.html", link, ec);
      fs::rename(link, page, ec);
      std::ofstream(file) << "page";
      fs::rename(file, page, ec);
    }
  });
  int leaked = 0, served = 0;
  for (int i = 0; i < 4000; ++i) {
    SiteResponse r = site.Answer({"GET", "/page.html"});
    leaked += r.body == "secret";
    served += r.status == 200;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(leaked, 0);
  EXPECT_GT(served, 0);
}

TEST(DemoSite, AnswersWithTypesAndTheServedOrigin) {
  DemoSite same(SiteFolder(), kDemoPort);
  SiteResponse page = same.Answer({"GET", "/friends/?id=1001"});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, DemoFile("friends/1001.html"));
  SiteResponse picture = same.Answer({"GET", "/pics/1001.png"});
  EXPECT_EQ(picture.contentType, "image/png");
  EXPECT_EQ(picture.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(same.Answer({"GET", "/friends?id=7"}).status, 302);
  EXPECT_EQ(same.Answer({"GET", "/friends?id=7"}).location, "/friends/?id=7");
  // The redirect's page shows the address as text, never as markup.
  SiteResponse redirect = same.Answer({"GET", "/friends?id=<script>alert(\"x\")</script>&a='"});
  EXPECT_EQ(redirect.body.find('<', redirect.body.find("Moved to")), redirect.body.find("<a href"));
  EXPECT_EQ(redirect.body.find("<script>"), std::string::npos);
  EXPECT_NE(redirect.body.find("?id=&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;a=&#39;"),
            std::string::npos)
      << redirect.body;
  EXPECT_EQ(same.Answer({"GET", "/missing"}).status, 404);

  // On another port the pages point at that port, also in their script-escaped URLs.
  DemoSite moved(SiteFolder(), 40001);
  std::string body = moved.Answer({"GET", "/friends/?id=1001"}).body;
  EXPECT_EQ(body.find("127.0.0.1:8765"), std::string::npos);
  EXPECT_NE(body.find("<a href=\"http://127.0.0.1:40001/profile.php?id=1001&amp;"),
            std::string::npos);
  EXPECT_NE(body.find("http:\\/\\/127.0.0.1:40001\\/pics\\/1002.png"), std::string::npos);
  EXPECT_EQ(moved.Answer({"GET", "/pics/1001.png"}).body, picture.body);
}

struct ServedSite : ::testing::Test {
  // Made once the server has its port; no request is sent before.
  std::unique_ptr<DemoSite> site;
  SiteServer server{[this](const SiteRequest& r) { return site->Answer(r); }};
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start(0, &error)) << error;
    site = std::make_unique<DemoSite>(SiteFolder(), server.Port());
  }
  SiteReply Get(const std::string& target) {
    SiteReply reply;
    std::string error;
    EXPECT_TRUE(SiteGet(server.Port(), target, &reply, &error)) << target << ": " << error;
    return reply;
  }
  SiteReply Raw(const std::string& request) {
    SiteReply reply;
    std::string error;
    EXPECT_TRUE(SiteExchange(server.Port(), request, &reply, &error)) << error;
    return reply;
  }
};

TEST_F(ServedSite, ServesPagesAndPicturesAndRefusesTheRest) {
  SiteReply home = Get("/home.php");
  EXPECT_EQ(home.status, 200);
  EXPECT_EQ(home.contentType, "text/html; charset=utf-8");
  EXPECT_NE(home.body.find(DemoSite::SocialRoot(server.Port()) + "profile.php?id=1001&amp;"),
            std::string::npos);
  EXPECT_EQ(Get("/pics/1002_n.png").contentType, "image/png");
  SiteReply moved = Get("/friends?id=1002");
  EXPECT_EQ(moved.status, 302);
  EXPECT_EQ(moved.location, "/friends/?id=1002");
  EXPECT_EQ(Get("/../../etc/passwd").status, 404);

  EXPECT_EQ(Raw("POST /home.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n").status, 405);
  EXPECT_EQ(Raw("garbage\r\n\r\n").status, 400);
  EXPECT_EQ(Raw("GET http://elsewhere/ HTTP/1.1\r\n\r\n").status, 400);
  EXPECT_EQ(Raw("GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n").status, 431);
  SiteReply head = Raw("HEAD /home.php HTTP/1.1\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // It still answers after all that.
  EXPECT_EQ(Get("/").status, 200);
}

TEST_F(ServedSite, StopEndsAConnectionThatNeverSendsItsRequest) {
  // A client that connects and says nothing holds one connection until its time runs out or
  // the server stops; Stop must not wait for it.
  SiteReply reply;
  std::string error;
  std::thread silent([&] { SiteExchange(server.Port(), "GET / HTTP/1.1\r\n", &reply, &error); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto begin = std::chrono::steady_clock::now();
  server.Stop();
  silent.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

// The browser's part, played by the test: open a URL, follow redirects, hand the completed
// document to the scrapers, and open whatever they ask for next.
TEST_F(ServedSite, HomeProfileFriendsFlowWithoutTheInternet) {
  const std::string root = DemoSite::SocialRoot(server.Port());
  SiteSettings sites;
  sites.socialSiteRoot = root;
  sites.libraryRoot = DemoSite::LibraryRoot(server.Port());
  OrbinMgr mgr;
  RecordingFetcher fetcher;
  fetcher.Watch(mgr);
  PageScraper scraper(mgr, sites, &fetcher);

  std::vector<std::string> completed;
  std::string next = root + "home.php";
  for (int step = 0; step < 5 && !next.empty(); ++step) {
    std::string url = next;
    next.clear();
    SiteReply reply = Get(url.substr(root.size() - 1));
    for (int hops = 0; reply.status == 302 && hops < 3; ++hops) {
      url = root + reply.location.substr(1);
      reply = Get(reply.location);
    }
    ASSERT_EQ(reply.status, 200) << url;
    completed.push_back(url);
    size_t before = fetcher.events.size();
    scraper.ScrapePage(url.c_str(), reply.body);
    for (size_t i = before; i < fetcher.events.size(); ++i)
      if (fetcher.events[i].rfind("navigate ", 0) == 0) next = fetcher.events[i].substr(9);
  }
  EXPECT_EQ(completed, (std::vector<std::string>{root + "home.php", root + "profile.php?id=1001",
                                                 root + "friends/?id=1001"}));
  OrbinNode* member = mgr.FindNode("1001");
  ASSERT_TRUE(member);
  EXPECT_EQ(member->neighbours.count, 15);
  EXPECT_FALSE(member->info.IsEmpty());
  EXPECT_EQ(std::string(member->icon.url.GetText()), root + "pics/1001.png");

  // Every picture the scrapers found is served, with the backslash separators the friends
  // page's escaped URLs leave.
  int pictures = 0;
  for (OrbinNode* node : mgr.nodes)
    for (const OrbinPicture* slot : {&node->icon, &node->picture}) {
      std::string url = slot->url.GetText();
      if (url.empty()) continue;
      for (char& c : url)
        if (c == '\\') c = '/';
      ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
      SiteReply picture = Get(url.substr(url.find('/', 7)));
      EXPECT_EQ(picture.status, 200) << url;
      EXPECT_EQ(picture.contentType, "image/png") << url;
      ++pictures;
    }
  EXPECT_EQ(pictures, 1 + 15 + 14); // the member's, every icon, every picture but 1010's
}

} // namespace
