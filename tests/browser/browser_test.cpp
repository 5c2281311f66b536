// The browser view on a virtual X server this program starts itself, against the demo site and
// small pages served on loopback: the home -> profile -> friends flow grows the graph by itself,
// the graph's navigation opens friends' pages, failed loads and error answers are logged and not
// scraped, pages' dialogs and permission requests never reach the user, library links are sent
// as the POST form, Back and Stop work, a navigation asked for during a scrape waits for it, the
// widget keeps working when moved to another window, and pages load where WebKit's sandbox
// cannot be made.
#include "graph/orbin_mgr.h"
#include "platform/gtk_app.h"
#include "platform/native_window.h"
#include "platform/site_server.h"
#include "web/browser/orbin_view.h"
#include "web/demo_site.h"
#include "web/site_settings.h"

#include "tests/support/log_capture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_screen.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Generous for a loaded two-core machine and the sanitizer build; the waits end as soon as the
// awaited thing happens.
constexpr int kWaitMs = 30000;

constexpr int32_t kBrowserColour = 0xFFFF00; // before-navigate lines
constexpr int32_t kErrorColour = 0x0000FF;   // navigate-error lines

// One X server and one GTK for the whole program (GTK cannot be initialised twice), with the
// browser's caches in a folder of their own.
class BrowserEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!x.Start(&why)) return;
    setenv("DISPLAY", x.display.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1); // no accessibility bus on a virtual server
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    int argc = 1;
    char name[] = "test_browser";
    char* args[] = {name, nullptr};
    char** argv = args;
    if (!gtkapp::Init(&argc, &argv)) why = "GTK cannot open " + x.display;
  }
  XServer x;
  TempDir home;
  std::string why;
};
BrowserEnvironment* environment =
    static_cast<BrowserEnvironment*>(::testing::AddGlobalTestEnvironment(new BrowserEnvironment));

// Handles window events until `done` holds or the time is up. A pass at a time: a busy frame
// timer keeps PumpPending from ever returning. Tests wait for a page's title this way too, since
// WebKit may tell it after the load has finished.
bool PumpUntil(const std::function<bool()>& done, int ms = kWaitMs) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() >= end) return false;
    if (!gtkapp::PumpOnce()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// The main frame's part: the address box and the frame timer.
class TestHost : public COrbinViewHost {
public:
  void SetAddress(const char* url) override { addresses.push_back(url); }
  void ResetFrameTimer() override { ++timerResets; }
  std::vector<std::string> addresses;
  int timerResets = 0;
};

// The picture fetcher of the scrapers, without downloads. `onHold` runs where a friends page
// waits for the fetch worker.
class TestFetcher : public ScrapeFetcher {
public:
  void HoldWorker(OrbinMgr&) override {
    ++holds;
    if (onHold) onHold();
  }
  void ReleaseWorker(OrbinMgr&) override {}
  void FetchNow(OrbinMgr&, const char*, OrbinPicture&) override { ++picturesFetched; }
  std::function<void()> onHold;
  int holds = 0, picturesFetched = 0;
};

// The demo site on a free loopback port.
class DemoServer {
public:
  DemoServer()
      : server([this](const SiteRequest& request) {
          if (const DemoSite* demo = site.load()) return demo->Answer(request);
          SiteResponse early;
          early.status = 503;
          return early;
        }) {}
  bool Start(std::string* why) {
    if (!server.Start(0, why)) return false;
    demo = std::make_unique<DemoSite>(DemoSiteFolder(), server.Port());
    site.store(demo.get());
    return true;
  }
  std::string Root() const { return DemoSite::SocialRoot(server.Port()); }
  std::string LibraryRoot() const { return DemoSite::LibraryRoot(server.Port()); }

private:
  std::atomic<const DemoSite*> site{nullptr};
  std::unique_ptr<DemoSite> demo;
  SiteServer server;
};

// The friend ids listed on a demo friends page, in order.
std::vector<std::string> DemoFriends(const std::string& id) {
  std::ifstream in(DemoSiteFolder() / "friends" / (id + ".html"));
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> ids;
  std::regex entry(R"(Friends\.friendClick\(this, event, (\w+)\))");
  for (std::sregex_iterator it(page.begin(), page.end(), entry), end; it != end; ++it)
    if (std::find(ids.begin(), ids.end(), (*it)[1].str()) == ids.end())
      ids.push_back((*it)[1].str());
  return ids;
}

bool Linked(OrbinMgr& mgr, const char* a, const char* b) {
  OrbinNode* x = mgr.FindNode(a);
  OrbinNode* y = mgr.FindNode(b);
  if (!x || !y) return false;
  for (int32_t i = 0; i < mgr.links.count; ++i) {
    OrbinLink* link = mgr.links.data[i];
    if ((link->from == x && link->to == y) || (link->from == y && link->to == x)) return true;
  }
  return false;
}

bool AllLinked(OrbinMgr& mgr, const std::string& owner, const std::vector<std::string>& ids) {
  for (const std::string& id : ids)
    if (!Linked(mgr, owner.c_str(), id.c_str())) return false;
  return !ids.empty();
}

std::string WithColour(int32_t colour, const std::string& text) {
  return std::to_string(colour) + ":" + text;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A loopback port on which nothing listens: connections to it are refused.
uint16_t RefusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// The colour of one pixel of the virtual screen, "#RRGGBB" ("" when it cannot be read).
std::string ScreenColour(int x, int y) {
  const std::string text =
      RunProgram({"import", "-window", "root", "-crop",
                  "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "txt:-"},
                 {{"DISPLAY", environment->x.display}})
          .out;
  std::smatch colour;
  if (!std::regex_search(text, colour, std::regex("#[0-9A-F]{6}"))) return "";
  return colour.str();
}

LoopbackHttpServer::Response Html(const std::string& body) {
  LoopbackHttpServer::Response r;
  r.body = body;
  r.contentType = "text/html; charset=utf-8";
  return r;
}

// A browser view of its own graph in a shown window.
class BrowserTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!environment->why.empty()) GTEST_SKIP() << environment->why;
    ASSERT_TRUE(window.Create("browser test", 800, 600));
  }
  void TearDown() override {
    view.reset();
    window.Destroy();
    gtkapp::PumpPending();
  }
  // The view on `sites`, in the window.
  void Open() {
    view = std::make_unique<COrbinView>(host, mgr, sites, &fetcher);
    ASSERT_TRUE(view->Create());
    gtkapp::MoveWidget(view->Widget(), window.Widget());
    window.Show();
  }
  bool WaitForDocuments(int count) {
    return PumpUntil([&] { return view->DocumentsCompleted() >= count; });
  }

  gtkapp::TopWindow window;
  OrbinMgr mgr;
  SiteSettings sites;
  TestHost host;
  TestFetcher fetcher;
  LogCapture log;
  std::unique_ptr<COrbinView> view;
};

TEST_F(BrowserTest, StartPageLeadsThroughProfileToFriendsAndFriendsPagesGrowTheGraph) {
  DemoServer demo;
  std::string why;
  ASSERT_TRUE(demo.Start(&why)) << why;
  const std::string root = demo.Root();
  sites.socialSiteRoot = root;
  sites.libraryRoot = demo.LibraryRoot();
  sites.startPage = root + "home.php";
  Open();
  EXPECT_EQ(mgr.navigateTarget, view.get());
  EXPECT_STREQ(view->startPage.GetText(), sites.startPage.c_str());

  // Home, then profile, then friends: the scrapers' own requests, followed.
  const std::vector<std::string> friends = DemoFriends("1001");
  ASSERT_EQ(friends.size(), 15u);
  view->OnInitialUpdate();
  ASSERT_TRUE(PumpUntil([&] { return AllLinked(mgr, "1001", friends); }))
      << view->DocumentsCompleted() << " documents";
  ASSERT_TRUE(WaitForDocuments(3));
  const std::vector<std::string> flow = {root + "home.php", root + "profile.php?id=1001",
                                         root + "friends/?id=1001"};
  EXPECT_EQ(host.addresses, flow);
  EXPECT_EQ(host.timerResets, 3);
  EXPECT_EQ(fetcher.picturesFetched, 1); // the member's picture on the home page
  EXPECT_EQ(mgr.links.count, 15);
  OrbinNode* second = mgr.FindNode(friends[0].c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(second->hyperLink.GetText()), root + "friends/?id=" + friends[0]);

  std::vector<std::string> lines = log.LinesWithColour();
  EXPECT_TRUE(Contains(lines, WithColour(kBrowserColour, "URL:" + root + "home.php")));
  EXPECT_TRUE(Contains(lines, WithColour(kBrowserColour, "URL:" + root + "friends?id=1001")));
  EXPECT_TRUE(Contains(lines, WithColour(kBrowserColour, "Frame:")));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind(WithColour(kBrowserColour, "Header:"), 0) == 0;
  }));

  // A right click on a friend: the graph opens the node's link, and that friend's friends join.
  const std::string friendId = friends[0];
  const std::vector<std::string> friendsOfFriend = DemoFriends(friendId);
  ASSERT_FALSE(AllLinked(mgr, friendId, friendsOfFriend));
  mgr.navigateFn(mgr.navigateTarget, second->hyperLink.GetText());
  ASSERT_TRUE(PumpUntil([&] { return AllLinked(mgr, friendId, friendsOfFriend); }));
  ASSERT_TRUE(WaitForDocuments(4));
  EXPECT_EQ(host.addresses.back(), root + "friends/?id=" + friendId);
  const int32_t nodes = mgr.nodes.count, links = mgr.links.count;
  EXPECT_GT(nodes, 16);

  // Back to the member's friends: scraped again, nothing doubled. Then forward again.
  ASSERT_TRUE(view->CanGoBack());
  view->GoBack();
  ASSERT_TRUE(WaitForDocuments(5));
  EXPECT_EQ(host.addresses.back(), root + "friends/?id=1001");
  EXPECT_EQ(view->DocumentsScraped(), 5);
  EXPECT_EQ(mgr.nodes.count, nodes);
  EXPECT_EQ(mgr.links.count, links);
  ASSERT_TRUE(view->CanGoForward());
  view->GoForward();
  ASSERT_TRUE(WaitForDocuments(6));
  EXPECT_EQ(host.addresses.back(), root + "friends/?id=" + friendId);
  EXPECT_EQ(mgr.nodes.count, nodes);
}

TEST_F(BrowserTest, NavigationAskedForDuringAScrapeWaitsForIt) {
  DemoServer demo;
  std::string why;
  ASSERT_TRUE(demo.Start(&why)) << why;
  const std::string root = demo.Root();
  sites.socialSiteRoot = root;
  Open();
  // While the friends scraper waits for the fetch worker, window events run: a click on the
  // graph asks for another page then.
  bool loadingDuringScrape = true;
  fetcher.onHold = [&] {
    if (fetcher.holds != 1) return;
    mgr.navigateFn(mgr.navigateTarget, (root + "friends/?id=1002").c_str());
    PumpFor(200);
    loadingDuringScrape = view->IsLoading();
  };
  view->NavigateTo(0, (root + "friends/?id=1001").c_str());
  ASSERT_TRUE(PumpUntil([&] { return AllLinked(mgr, "1002", DemoFriends("1002")); }));
  EXPECT_FALSE(loadingDuringScrape);
  EXPECT_TRUE(AllLinked(mgr, "1001", DemoFriends("1001")));
  ASSERT_TRUE(WaitForDocuments(2));
  const std::vector<std::string> order = {root + "friends/?id=1001", root + "friends/?id=1002"};
  EXPECT_EQ(host.addresses, order);
}

// A window that draws frames as the 3D view does: a 1 ms timer whose every message takes longer
// than that. After `busyTicks` messages it ends the fetch worker's walk, as the worker does when
// its download ends; after kGiveUp it stops, so a wait that never comes back still ends.
class FrameWindow : public NativeChildWindow {
public:
  static constexpr int kGiveUp = 3000;
  FrameWindow(OrbinMgr& mgr_, int busyTicks_) : mgr(mgr_), busyTicks(busyTicks_) {}
  int ticks = 0;

protected:
  win::LParam WindowProc(uint32_t message, win::WParam, win::LParam) override {
    if (message != win::kTimer) return 0;
    if (++ticks == busyTicks) mgr.fetchQueue.EndWalk();
    if (ticks >= kGiveUp) KillTimer(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return 0;
  }

private:
  OrbinMgr& mgr;
  int busyTicks;
};

TEST_F(BrowserTest, AScrapeWaitingForTheFetchWorkerGoesOnWhileFramesAreDrawn) {
  DemoServer demo;
  std::string why;
  ASSERT_TRUE(demo.Start(&why)) << why;
  sites.socialSiteRoot = demo.Root();
  // The view's own fetcher: the graph's worker, waited for while window events are handled.
  view = std::make_unique<COrbinView>(host, mgr, sites);
  ASSERT_TRUE(view->Create());
  gtkapp::TopWindow frames;
  ASSERT_TRUE(frames.Create("frames", 200, 200));
  FrameWindow drawing(mgr, 50);
  ASSERT_TRUE(drawing.CreateChild(frames, 24, 8));
  frames.Show();
  gtkapp::MoveWidget(view->Widget(), window.Widget());
  window.Show();
  // The worker is walking its queue when the friends page completes.
  ASSERT_TRUE(mgr.fetchQueue.BeginWalk());
  ASSERT_TRUE(drawing.SetTimer(1, 1));
  view->NavigateTo(0, (demo.Root() + "friends/?id=1001").c_str());
  ASSERT_TRUE(PumpUntil([&] { return AllLinked(mgr, "1001", DemoFriends("1001")); }));
  // The scrape went on soon after the worker had stopped, while frames were still drawn.
  EXPECT_LT(drawing.ticks, FrameWindow::kGiveUp);
  drawing.DestroyWindow();
  frames.Destroy();
}

TEST_F(BrowserTest, FailedLoadsAreLoggedAndNotScraped) {
  DemoServer demo;
  std::string why;
  ASSERT_TRUE(demo.Start(&why)) << why;
  struct Case {
    const char* name;
    std::string root; // the social site's root
    int documents;    // completed documents reported (an error answer is still shown)
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/", 0},
      {"not found", demo.Root(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.reset();
    mgr.Shutdown();
    host.addresses.clear();
    sites.socialSiteRoot = c.root;
    Open();
    // A friends page of a member the site does not have: scraping it would make the node.
    const std::string url = c.root + "friends/?id=4242";
    view->NavigateTo(0, url.c_str());
    const std::string error = WithColour(kErrorColour, "URL:" + url + " ");
    ASSERT_TRUE(PumpUntil([&] { return Contains(log.LinesWithColour(), error); }));
    // WebKit finishes the failed load and then shows its error page: give both time.
    PumpUntil([&] { return !view->IsLoading(); });
    PumpFor(300);
    EXPECT_EQ(view->DocumentsCompleted(), c.documents);
    EXPECT_EQ(view->DocumentsScraped(), 0);
    EXPECT_EQ(mgr.nodes.count, 0);
    EXPECT_EQ(mgr.FindNode("4242"), nullptr);
  }
}

TEST_F(BrowserTest, PagesDialogsAndPermissionRequestsAreAnsweredSilently) {
  LoopbackHttpServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  server.Set("/silent", Html(R"(<html><head><title>start</title></head><body><script>
alert("hello");
var yes = confirm("sure?");
var answer = prompt("name?", "x");
window.open("/popup");
navigator.geolocation.getCurrentPosition(
  function () { document.title = "granted"; },
  function (e) { document.title = "denied " + e.code + " " + yes + " " + answer; });
</script></body></html>)"));
  server.Set("/popup", Html("<html>popup</html>"));
  sites.socialSiteRoot = server.Url("/social/");
  Open();
  view->NavigateTo(0, server.Url("/silent").c_str());
  ASSERT_TRUE(WaitForDocuments(1));
  ASSERT_TRUE(PumpUntil([&] { return view->Browser().Title().rfind("denied", 0) == 0; }))
      << view->Browser().Title();
  // Denied (code 1), the confirm cancelled, the prompt without an answer.
  EXPECT_EQ(view->Browser().Title(), "denied 1 false null");
  const WebSilenced& silenced = view->Browser().Silenced();
  EXPECT_EQ(silenced.scriptDialogs, 3);
  EXPECT_GE(silenced.permissionRequests, 1);
  // The page's own pop-up is not opened (WebKit's blocker or ours refuses it).
  PumpFor(200);
  for (const std::string& target : server.Requests()) EXPECT_NE(target, "/popup");

  // A link the user clicks that targets a new window opens in this view.
  server.Set("/links", Html(R"(<html><body style="margin:0"><a target="_blank" href="/new"
    style="display:block;width:100%;height:600px">new window</a></body></html>)"));
  server.Set("/new", Html("<html><title>new</title></html>"));
  view->NavigateTo(0, server.Url("/links").c_str());
  ASSERT_TRUE(WaitForDocuments(2));
  PumpFor(100); // laid out
  ASSERT_EQ(RunTool(environment->x.display, "xdotool mousemove 200 200 click 1"), 0);
  ASSERT_TRUE(WaitForDocuments(3));
  EXPECT_EQ(host.addresses.back(), server.Url("/new"));
  EXPECT_TRUE(PumpUntil([&] { return view->Browser().Title() == "new"; }))
      << view->Browser().Title();
}

TEST_F(BrowserTest, LibraryLinksArePostedToTheStartPage) {
  LoopbackHttpServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  sites.socialSiteRoot = server.Url("/social/");
  sites.libraryRoot = server.Url("/thdl");
  struct Case {
    const char* name;
    std::string startPage;
    std::string url;
    std::string method, target, body;
  } cases[] = {
      // The library's result endpoint as start page: the body is the link's query.
      {"query", server.Url("/thdl/THDL/RetrieveDocs.php"),
       server.Url("/thdl/THDL/RetrieveDocs.php?q=%A4H&x=1"), "POST", "/thdl/THDL/RetrieveDocs.php",
       "q=%A4H&x=1"},
      // The prefix is compared without regard to case; the body is cut by the start page's length.
      {"case", server.Url("/start"),
       "HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/THDL/THDL/RetrieveDocs.php?z",
       "POST", "/start", "HDL/RetrieveDocs.php?z"},
      // Shorter than the start page: an empty body.
      {"short", server.Url("/start/longer/than/the/link"), server.Url("/thdl"), "POST",
       "/start/longer/than/the/link", ""},
      // Anything else: a plain navigation.
      {"plain", server.Url("/start"), server.Url("/plain?a=1"), "GET", "/plain?a=1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.target.substr(0, c.target.find('?'));
    server.Set(path, Html("<html><body>answer</body></html>"));
    sites.startPage = c.startPage;
    view.reset();
    host.addresses.clear();
    Open();
    const int32_t before = server.RequestCount();
    view->NavigateTo(0, c.url.c_str());
    ASSERT_TRUE(WaitForDocuments(1));
    std::vector<LoopbackHttpServer::Request> log = server.RequestLog();
    ASSERT_EQ((int32_t)log.size(), before + 1);
    const LoopbackHttpServer::Request& request = log.back();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.body, c.body);
    if (c.method == "POST") {
      EXPECT_NE(request.headers.find("Content-Length: " + std::to_string(c.body.size()) + "\r\n"),
                std::string::npos)
          << request.headers;
      EXPECT_EQ(request.headers.find("Content-Type"), std::string::npos) << request.headers;
    }
    // The answer is shown as the start page's document.
    ASSERT_EQ(host.addresses.size(), 1u);
    EXPECT_EQ(host.addresses[0], server.Url(c.target));
  }
}

TEST_F(BrowserTest, StopEndsALoadWithoutADocumentOrAnError) {
  LoopbackHttpServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  LoopbackHttpServer::Response slow = Html(std::string(4096, ' ') + "<html>late</html>");
  slow.stallAfter = 100;
  server.Set("/slow", slow);
  server.Set("/quick", Html("<html>quick</html>"));
  sites.socialSiteRoot = server.Url("/social/");
  Open();
  view->NavigateTo(0, server.Url("/slow").c_str());
  ASSERT_TRUE(PumpUntil([&] { return server.Stalled() == 1; }));
  EXPECT_TRUE(view->IsLoading());
  view->Stop();
  ASSERT_TRUE(PumpUntil([&] { return !view->IsLoading(); }));
  PumpFor(200);
  EXPECT_EQ(view->DocumentsCompleted(), 0);
  for (const std::string& line : log.LinesWithColour())
    EXPECT_NE(line.rfind(std::to_string(kErrorColour) + ":", 0), 0u) << line;
  server.ReleaseStalls();
  // The browser goes on as before.
  view->NavigateTo(0, server.Url("/quick").c_str());
  ASSERT_TRUE(WaitForDocuments(1));
  EXPECT_EQ(host.addresses.back(), server.Url("/quick"));
}

TEST_F(BrowserTest, TheWidgetKeepsWorkingInAnotherWindow) {
  LoopbackHttpServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  server.Set("/a", Html("<html><title>a</title><body style='background:#c80000'></body></html>"));
  server.Set("/b", Html("<html><title>b</title><body style='background:#00c800'></body></html>"));
  sites.socialSiteRoot = server.Url("/social/");
  Open();
  view->NavigateTo(0, server.Url("/a").c_str());
  ASSERT_TRUE(WaitForDocuments(1));
  EXPECT_TRUE(PumpUntil([] { return ScreenColour(100, 100) == "#C80000"; }));
  // Floated into a window of its own, as a pane taken out of the frame is (a window shown later
  // lies on top: the virtual server has no window manager).
  gtkapp::TopWindow other;
  ASSERT_TRUE(other.Create("floating", 400, 300));
  other.Show();
  gtkapp::MoveWidget(view->Widget(), other.Widget());
  view->NavigateTo(0, server.Url("/b").c_str());
  ASSERT_TRUE(WaitForDocuments(2));
  EXPECT_TRUE(PumpUntil([&] { return view->Browser().Title() == "b"; })) << view->Browser().Title();
  EXPECT_TRUE(PumpUntil([] { return ScreenColour(100, 100) == "#00C800"; }))
      << ScreenColour(100, 100);
  // And back.
  gtkapp::MoveWidget(view->Widget(), window.Widget());
  other.Destroy();
  view->GoBack();
  ASSERT_TRUE(WaitForDocuments(3));
  EXPECT_EQ(host.addresses.back(), server.Url("/a"));
  EXPECT_TRUE(PumpUntil([&] { return view->Browser().Title() == "a"; })) << view->Browser().Title();
  EXPECT_TRUE(PumpUntil([] { return ScreenColour(100, 100) == "#C80000"; }))
      << ScreenColour(100, 100);
}

} // namespace

namespace {

// The command run in a user namespace whose processes may make no namespaces of their own, as
// in a container that forbids them: bubblewrap cannot make WebKit's sandbox there. Bounded in
// time; the leak checker, which cannot stop the threads there, is left to this program's own run.
std::string WithoutNamespaces(const std::string& command) {
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" timeout -s KILL 120 "
         "unshare --user --map-root-user --mount --pid --fork sh -c '"
         "echo 0 > /proc/sys/user/max_user_namespaces && "
         "exec setpriv --bounding-set=-all --inh-caps=-all --no-new-privs " +
         command + "' >/dev/null 2>&1";
}

int ExitStatus(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

TEST(WebSandbox, PagesStillLoadWhereTheSandboxCannotBeMade) {
  if (!environment->why.empty()) GTEST_SKIP() << environment->why;
  if (ExitStatus(std::system(WithoutNamespaces("true").c_str())) != 0)
    GTEST_SKIP() << "no user namespace for the test here";
  const std::string probe = "/usr/bin/bwrap --unshare-all --ro-bind / / /bin/true";
  if (ExitStatus(std::system(WithoutNamespaces(probe).c_str())) == 0)
    GTEST_SKIP() << "bubblewrap still works in the restricted namespace";
  // WebKit would end the whole program if it tried its sandbox there.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string run = self + " --gtest_filter=BrowserTest.StartPageLeadsThrough*";
  EXPECT_EQ(ExitStatus(std::system(WithoutNamespaces(run).c_str())), 0);
}
