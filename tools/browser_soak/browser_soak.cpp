// orbin_browser_soak: the browser view loads many demo-site pages in a row and prints the memory
// of this process and of the browser's web process, to show whether memory keeps growing.
//
//   xvfb-run -a build/bin/orbin_browser_soak [--pages N]
//
// It serves the demo site on a free loopback port and opens the friends pages of the demo's
// members in turn (1001, 1002, ...), each after the previous one was scraped, so that every
// scrape grows the graph or scatters a member's friends again. Lines
//   pages P rss_kb R web_rss_kb W nodes N links L
// are printed after the first 50 pages, then every 50 pages, and after the last one.
#include "graph/orbin_mgr.h"
#include "platform/gtk_app.h"
#include "platform/site_server.h"
#include "web/browser/orbin_view.h"
#include "web/demo_site.h"
#include "web/site_settings.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// VmRSS of a process in KiB; 0 when it cannot be read.
long ResidentKb(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

class Host : public COrbinViewHost {
public:
  void SetAddress(const char*) override {}
  void ResetFrameTimer() override {}
};

// The scrapers' picture downloads are left out: the soak is about the browser.
class NoPictures : public ScrapeFetcher {
public:
  void HoldWorker(OrbinMgr&) override {}
  void ReleaseWorker(OrbinMgr&) override {}
  void FetchNow(OrbinMgr&, const char*, OrbinPicture&) override {}
};

} // namespace

int main(int argc, char** argv) {
  long pages = 500;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      pages = std::atol(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: orbin_browser_soak [--pages N]\n");
      return 2;
    }
  }
  if (pages < 1) pages = 1;
  if (!gtkapp::Init(&argc, &argv)) {
    std::fprintf(stderr, "orbin_browser_soak: no X display (run it with xvfb-run -a)\n");
    return 1;
  }
  std::atomic<const DemoSite*> site{nullptr};
  SiteServer server([&site](const SiteRequest& request) {
    if (const DemoSite* demo = site.load()) return demo->Answer(request);
    SiteResponse early;
    early.status = 503;
    return early;
  });
  std::string error;
  if (!server.Start(0, &error)) {
    std::fprintf(stderr, "orbin_browser_soak: %s\n", error.c_str());
    return 1;
  }
  DemoSite demo(DemoSiteFolder(), server.Port());
  site.store(&demo);

  SiteSettings sites;
  sites.socialSiteRoot = DemoSite::SocialRoot(server.Port());
  sites.libraryRoot = DemoSite::LibraryRoot(server.Port());
  OrbinMgr mgr;
  Host host;
  NoPictures fetcher;
  gtkapp::TopWindow window;
  window.Create("Orbin browser soak", 800, 600);
  COrbinView view(host, mgr, sites, &fetcher);
  if (!view.Create()) {
    std::fprintf(stderr, "orbin_browser_soak: the browser cannot start\n");
    return 1;
  }
  gtkapp::MoveWidget(view.Widget(), window.Widget());
  window.Show();

  const int kMembers = 36; // 1001 .. 1036
  const auto start = std::chrono::steady_clock::now();
  for (long page = 0; page < pages; ++page) {
    const int32_t before = view.DocumentsScraped();
    std::string url =
        sites.socialSiteRoot + "friends/?id=" + std::to_string(1001 + page % kMembers);
    view.NavigateTo(0, url.c_str());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (view.DocumentsScraped() == before) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "orbin_browser_soak: %s did not complete\n", url.c_str());
        return 1;
      }
      if (!gtkapp::PumpOnce()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const long done = page + 1;
    if (done % 50 == 0 || done == pages) {
      long web = 0;
      std::vector<int> processes = WebView::WebProcessIds();
      for (int pid : processes) web += ResidentKb(std::to_string(pid));
      std::printf("pages %ld rss_kb %ld web_rss_kb %ld (%zu processes) nodes %d links %d\n", done,
                  ResidentKb("self"), web, processes.size(), (int)mgr.nodes.count,
                  (int)mgr.links.count);
      std::fflush(stdout);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld pages in %.1f s\n", pages, seconds);
  view.Browser().Destroy();
  window.Destroy();
  server.Stop();
  return 0;
}
