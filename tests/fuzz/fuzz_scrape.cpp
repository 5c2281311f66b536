// Page scrapers: any page bytes under any of the recognised URL prefixes scrape without a crash,
// and the graph they leave keeps its invariants. The first byte picks the URL; the rest is the
// page. The text conversions get the same bytes.
#include "graph/orbin_mgr.h"
#include "web/scrape_page.h"
#include "web/site_settings.h"
#include "web/text_convert.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Never downloads or waits: the scrape runs alone.
class QuietFetcher : public ScrapeFetcher {
public:
  void HoldWorker(OrbinMgr&) override {}
  void ReleaseWorker(OrbinMgr&) override {}
  void FetchNow(OrbinMgr&, const char*, OrbinPicture&) override {}
};

void Navigate(void*, const char* url) {
  if (!url) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const char* const kUrls[] = {
      "http://social.test/home.php",         "http://social.test/profile.php?id=1001&ref=x",
      "http://social.test/friends/?id=1001", "http://social.test/friends?id=1001",
      "http://library.test/THDL/search",     "http://social.test/profile.php",
  };
  SiteSettings sites;
  sites.socialSiteRoot = "http://social.test/";
  sites.libraryRoot = "http://library.test";
  const char* url = kUrls[size ? data[0] % 6 : 0];
  const char* page = size ? reinterpret_cast<const char*>(data) + 1 : nullptr;
  size_t length = size ? size - 1 : 0;

  OrbinMgr mgr;
  static char target;
  mgr.navigateTarget = &target;
  mgr.navigateFn = Navigate;
  QuietFetcher fetcher;
  PageScraper scraper(mgr, sites, &fetcher);
  scraper.ScrapePage(url, page, length);
  int32_t nodes = mgr.nodes.count, links = mgr.links.count;
  scraper.ScrapePage(url, page, length); // a page scraped again adds nothing
  if (mgr.nodes.count != nodes || mgr.links.count != links) std::abort();

  for (OrbinLink* link : mgr.links)
    if (link->from->neighbours.IndexOf(link->to) < 0 ||
        link->to->neighbours.IndexOf(link->from) < 0)
      std::abort();
  for (OrbinNode* node : mgr.nodes)
    if (mgr.FindNode(node->name.GetText()) != node) std::abort();

  std::string_view text(page ? page : "", length);
  for (auto convert : {ToUtf8, FromUtf8, EncodeUrlBytes, StripSlashes, DecodeUnicodeEscapes}) {
    const char* out = convert(mgr, text);
    if (!out) std::abort();
  }
  return 0;
}
