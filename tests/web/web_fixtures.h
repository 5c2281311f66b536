// Shared pieces of the web tests: the demo site's pages and a fetcher that records what the
// scrapers ask of it.
#pragma once

#include "graph/orbin_mgr.h"
#include "web/scrape_page.h"
#include "web/site_settings.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// The demo site's files are written for this origin.
inline const char* const kDemoRoot = "http://127.0.0.1:8765/";
inline const char* const kDemoLibrary = "http://127.0.0.1:8765/thdl";

inline std::string DemoFile(const std::string& relative) {
  std::ifstream in(std::string(ORBIN_SOURCE_DIR) + "/data/demo-site/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline SiteSettings DemoSettings() {
  SiteSettings s;
  s.socialSiteRoot = kDemoRoot;
  s.libraryRoot = kDemoLibrary;
  return s;
}

// Records holds, releases, synchronous fetches and navigations in order, as "hold", "release",
// "fetch URL" and "navigate URL".
class RecordingFetcher : public ScrapeFetcher {
public:
  std::vector<std::string> events;
  std::function<void()> duringHold; // runs while the worker is held

  void HoldWorker(OrbinMgr&) override {
    events.push_back("hold");
    if (duringHold) duringHold();
  }
  void ReleaseWorker(OrbinMgr&) override { events.push_back("release"); }
  void FetchNow(OrbinMgr&, const char* url, OrbinPicture&) override {
    events.push_back(std::string("fetch ") + url);
  }

  // Makes the manager's navigation requests land in `events`.
  void Watch(OrbinMgr& mgr) {
    mgr.navigateTarget = this;
    mgr.navigateFn = [](void* target, const char* url) {
      static_cast<RecordingFetcher*>(target)->events.push_back(std::string("navigate ") + url);
    };
  }
};

// Code page 950 bytes written as hex escapes stay readable in tests through this helper.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += (char)v;
  return s;
}
