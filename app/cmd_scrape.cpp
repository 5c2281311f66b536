// `orbin scrape`: runs the page scrapers on saved pages as if the browser had just completed
// them, in the order given, and saves the graph. Navigation requests are printed, not followed,
// and no pictures are downloaded.
#include "app/command_args.h"
#include "app/commands.h"
#include "app/site_options.h"
#include "graph/orbin_mgr.h"
#include "platform/file_read.h"
#include "web/scrape_page.h"
#include "web/site_settings.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kMaxPageBytes = 256ull << 20;

// Headless: there is no fetch worker to hold and nothing to draw a picture with.
class NoFetching : public ScrapeFetcher {
public:
  void HoldWorker(OrbinMgr&) override {}
  void ReleaseWorker(OrbinMgr&) override {}
  void FetchNow(OrbinMgr&, const char*, OrbinPicture&) override {}
};

// The URL is built from page text: anything but printable ASCII is shown as \xNN, so that no
// byte of it acts on the terminal, whatever its encoding.
void PrintNavigation(void* /*target*/, const char* url) {
  std::string shown;
  for (const char* p = url; *p; ++p) {
    unsigned char c = (unsigned char)*p;
    if (c > 0x20 && c < 0x7F) {
      shown += (char)c;
    } else {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    }
  }
  std::printf("navigate %s\n", shown.c_str());
}

bool ReadPage(const char* path, std::string* page, std::string* error) {
  if (std::string why = FileReadProblem(path, kMaxPageBytes); !why.empty()) {
    *error = std::string("cannot read ") + path + ": " + why;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::string("cannot read ") + path;
    return false;
  }
  page->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

} // namespace

int RunScrapeCommand(int argc, char** argv) {
  SiteSettings sites = TheSiteSettings();
  std::vector<const char*> pages; // URL, FILE, URL, FILE ...
  const char* out = nullptr;
  std::vector<CommandOption> options = {{"--url", nullptr, Repeated(&pages, 2), "URL FILE",
                                         "a saved page and the URL it was at", kRequired,
                                         "a URL and a FILE"},
                                        OutputOption(&out, "OUT", "where to save the graph")};
  for (CommandOption& option : SiteOptions(&sites)) options.push_back(std::move(option));
  const CommandSpec spec = {
      "scrape",
      "Runs the page scrapers on saved pages as if the browser had completed each\n"
      "FILE at its URL, in the order given, and saves the graph to OUT. Navigation\n"
      "requests are printed as \"navigate URL\" lines, not followed; no pictures are\n"
      "downloaded.\n\n"
      "The site roots come from the settings file ($XDG_CONFIG_HOME/Orbin/orbin.conf),\n"
      "the environment and these options, the last winning.",
      std::move(options)};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;

  OrbinMgr mgr;
  static char target; // any object: navigation needs a target and an operation
  mgr.navigateTarget = &target;
  mgr.navigateFn = PrintNavigation;
  NoFetching fetcher;
  PageScraper scraper(mgr, sites, &fetcher);
  std::string error;
  for (size_t i = 0; i + 1 < pages.size(); i += 2) {
    const char *url = pages[i], *file = pages[i + 1];
    std::string html;
    if (!ReadPage(file, &html, &error)) {
      std::fprintf(stderr, "orbin scrape: %s\n", error.c_str());
      return kExitFileError;
    }
    scraper.ScrapePage(url, html);
  }
  if (!mgr.SaveGraph(out, &error)) {
    std::fprintf(stderr, "orbin scrape: %s\n", error.c_str());
    return kExitFileError;
  }
  std::printf("saved %d nodes and %d links to %s\n", mgr.nodes.count, mgr.links.count, out);
  return kExitOk;
}
