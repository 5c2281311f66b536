// `orbin scrape`: runs the page scrapers on saved pages as if the browser had just completed
// them, in the order given, and saves the graph. Navigation requests are printed, not followed,
// and no pictures are downloaded.
#include "app/commands.h"
#include "graph/orbin_mgr.h"
#include "platform/file_read.h"
#include "web/scrape_page.h"
#include "web/site_settings.h"

#include <cstdio>
#include <cstring>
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

int Usage(const char* message) {
  std::fprintf(stderr,
               "orbin scrape: %s\nusage: orbin scrape --url URL FILE [--url URL FILE ...] -o OUT\n",
               message);
  return kExitUsage;
}

} // namespace

int RunScrapeCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf("usage: orbin scrape --url URL FILE [--url URL FILE ...] -o OUT [OPTIONS]\n\n"
                "Runs the page scrapers on saved pages as if the browser had completed each\n"
                "FILE at its URL, in the order given, and saves the graph to OUT. Navigation\n"
                "requests are printed as \"navigate URL\" lines, not followed; no pictures are\n"
                "downloaded.\n\nOptions:\n%s\n"
                "The site roots come from the settings file (%s), the environment and these\n"
                "options, the last winning.\n",
                kSiteOptionsHelp, "$XDG_CONFIG_HOME/Orbin/orbin.conf");
    return kExitOk;
  }
  SiteSettings sites = TheSiteSettings();
  std::string error;
  if (!sites.TakeOptions(argc, argv, &error)) return Usage(error.c_str());

  struct Page {
    const char* url;
    const char* file;
  };
  std::vector<Page> pages;
  const char* out = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--url") == 0) {
      if (i + 2 >= argc) return Usage("--url needs a URL and a FILE");
      pages.push_back({argv[i + 1], argv[i + 2]});
      i += 2;
    } else if (std::strcmp(argv[i], "-o") == 0 || std::strcmp(argv[i], "--output") == 0) {
      if (i + 1 >= argc || out) return Usage("-o needs one output file");
      out = argv[++i];
    } else {
      std::fprintf(stderr, "orbin scrape: unknown argument '%s'\n", argv[i]);
      return kExitUsage;
    }
  }
  if (pages.empty()) return Usage("no page given");
  if (!out) return Usage("no output file given");

  OrbinMgr mgr;
  static char target; // any object: navigation needs a target and an operation
  mgr.navigateTarget = &target;
  mgr.navigateFn = PrintNavigation;
  NoFetching fetcher;
  PageScraper scraper(mgr, sites, &fetcher);
  for (const Page& page : pages) {
    std::string html;
    if (!ReadPage(page.file, &html, &error)) {
      std::fprintf(stderr, "orbin scrape: %s\n", error.c_str());
      return kExitFileError;
    }
    scraper.ScrapePage(page.url, html);
  }
  if (!mgr.SaveGraph(out, &error)) {
    std::fprintf(stderr, "orbin scrape: %s\n", error.c_str());
    return kExitFileError;
  }
  std::printf("saved %d nodes and %d links to %s\n", mgr.nodes.count, mgr.links.count, out);
  return kExitOk;
}
