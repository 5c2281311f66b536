// The whole program on the demo site served on loopback by the test: the start page leads through
// the profile to the friends list by itself and the graph gains those friends; a right click on a
// friend opens that friend's page and its friends join; the address box opens a typed address;
// the toolbar's Back and Stop drive the browser; SIGINT closes the window cleanly.
#include "tests/app/window_harness.h"
#include "web/demo_site.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using namespace wintest;

// The demo site, and "/slow.html", which answers only once released (or after 30 s).
class DemoServer {
public:
  DemoServer()
      : server([this](const SiteRequest& request) {
          if (request.target == "/slow.html") {
            for (int i = 0; i < 300 && !released; ++i) usleep(100 * 1000);
            SiteResponse late;
            late.body = "<html><body>late</body></html>";
            return late;
          }
          return site->Answer(request);
        }) {}
  ~DemoServer() {
    released = true;
    server.Stop();
  }
  bool Start(std::string* error) {
    if (!server.Start(0, error)) return false;
    site = std::make_unique<DemoSite>(DemoSiteFolder(), server.Port());
    return true;
  }
  std::string Root() const { return DemoSite::SocialRoot(server.Port()); }
  std::atomic<bool> released{false};

private:
  std::unique_ptr<DemoSite> site; // set before the port is known to anyone
  SiteServer server;
};

class BrowseTest : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    std::string error;
    ASSERT_TRUE(demo.Start(&error)) << error;
  }
  std::vector<std::string> SiteArgs() {
    return {"--social-root",          demo.Root(),    "--library-root",
            DemoSite::LibraryRoot(0), "--start-page", demo.Root() + "home.php"};
  }
  DemoServer demo;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Clicks the toolbar button of `command`.
void ClickButton(const std::string& display, Orbin& orbin, unsigned command) {
  int x = 0, y = 0;
  ASSERT_TRUE(orbin.ButtonCentre(command, &x, &y)) << orbin.all;
  ASSERT_EQ(RunTool(display, "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                 " sleep 0.2 click 1"),
            0);
}

// Types an address into the address box and presses Enter.
void TypeAddress(const std::string& display, const std::string& url) {
  // The box is right of the toolbar, in the top band: a triple click selects what it shows.
  ASSERT_EQ(
      RunTool(display, "xdotool mousemove 600 45 click --repeat 3 1 sleep 0.3 type --delay 10 '" +
                           url + "'"),
      0);
  ASSERT_EQ(RunTool(display, "xdotool key Return"), 0);
}

constexpr unsigned kGoBack = 32771, kStop = 32773;

} // namespace

TEST_F(BrowseTest, TheSiteFlowGrowsTheGraphAndTheUserBrowsesOn) {
  auto env = Env();
  env.push_back({"ORBIN_TEST_TRACK", "friends/?id="});
  Orbin orbin(x.display, SiteArgs(), env);
  Report r;
  // Home, then the profile, then the friends list, by themselves.
  ASSERT_TRUE(orbin.WaitFor(
      [&](const Report& r) {
        return Contains(orbin.browser.url, "friends/?id=1001") && r.nodes >= 16;
      },
      &r))
      << orbin.all;
  EXPECT_EQ(orbin.browser.scraped, 3) << "home, profile, friends";
  EXPECT_EQ(orbin.window.address, orbin.browser.url) << "the box shows the completed page";
  const int friendsOfFirst = r.nodes;

  // A right click on a friend's label opens that friend's page; its friends join.
  ASSERT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.track.w > 0; }, nullptr))
      << "a friend in sight: " << orbin.all;
  const std::string friendPage = orbin.track.link;
  const std::string firstPage = orbin.browser.url;
  bool opened = false;
  for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
    // The layout still moves: aim at where that friend's label is now.
    orbin.WaitFor([&](const Report&) { return orbin.track.link == friendPage; }, nullptr, 2000);
    if (orbin.track.link != friendPage) continue;
    const int cx = orbin.track.x + orbin.track.w / 2, cy = orbin.track.y + orbin.track.h / 2;
    ASSERT_EQ(RunTool(x.display, "xdotool mousemove " + std::to_string(cx) + " " +
                                     std::to_string(cy) + " sleep 0.3 click 3"),
              0);
    opened = orbin.WaitFor([&](const Report&) { return orbin.browser.url != firstPage; }, nullptr,
                           10000);
  }
  ASSERT_TRUE(opened) << orbin.all;
  // Moved off the graph, so that no further click lands on it.
  ASSERT_EQ(RunTool(x.display, "xdotool mousemove 900 400"), 0);
  EXPECT_TRUE(orbin.WaitFor(
      [&](const Report& n) {
        r = n;
        return orbin.browser.url == friendPage && n.nodes > friendsOfFirst;
      },
      nullptr))
      << friendPage << ": " << friendsOfFirst << " nodes before, now " << r.nodes << "; "
      << orbin.browser.url << " scraped " << orbin.browser.scraped;

  // Enter in the address box opens the typed address.
  TypeAddress(x.display, demo.Root() + "index.html");
  ASSERT_TRUE(orbin.WaitFor(
      [&](const Report&) {
        return Contains(orbin.browser.url, "/index.html") && !orbin.browser.loading;
      },
      nullptr))
      << orbin.all;
  // Back returns to the friends list.
  ClickButton(x.display, orbin, kGoBack);
  ASSERT_TRUE(
      orbin.WaitFor([&](const Report&) { return orbin.window.address == friendPage; }, nullptr))
      << orbin.all;

  // Stop ends a load that would take long: the page never completes.
  const int completed = orbin.browser.completed;
  TypeAddress(x.display, demo.Root() + "slow.html");
  ASSERT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.browser.loading == 1; }, nullptr))
      << orbin.all;
  ClickButton(x.display, orbin, kStop);
  ASSERT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.browser.loading == 0; }, nullptr))
      << "stopped: " << orbin.all;
  demo.released = true;
  orbin.WaitFor([](const Report&) { return false; }, nullptr, 1000);
  EXPECT_EQ(orbin.browser.completed, completed) << "the stopped page did not complete";

  // SIGINT closes the window as closing it does.
  EXPECT_EQ(orbin.Stop(SIGINT), 0) << orbin.all;
  EXPECT_TRUE(Contains(orbin.all, "closed after")) << orbin.all;
}
