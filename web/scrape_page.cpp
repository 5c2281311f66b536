#include "web/scrape_page.h"

#include "engine/core/kr_log.h"
#include "graph/orbin_mgr.h"
#include "web/page_search.h"
#include "web/scrapers.h"
#include "web/site_settings.h"

#include <cstring>

void ScrapeFetcher::HoldWorker(OrbinMgr& mgr) {
  mgr.HoldFetchWorker(pump, pumpUser);
}

void ScrapeFetcher::ReleaseWorker(OrbinMgr& mgr) {
  // The last release also wakes the worker on what was queued.
  mgr.ReleaseFetchWorker();
}

void ScrapeFetcher::FetchNow(OrbinMgr& mgr, const char* url, OrbinPicture& slot) {
  mgr.FetchPicture(url, slot, OrbinFetchMode::Small);
}

void ScrapeContext::Navigate(const std::string& url) const {
  if (mgr.navigateTarget && mgr.navigateFn) mgr.navigateFn(mgr.navigateTarget, url.c_str());
}

namespace {

// The id behind `skip` characters after the prefix, up to the first of `enders`.
std::string_view IdAfter(std::string_view url, size_t prefixLength, size_t skip,
                         std::string_view enders) {
  size_t begin = prefixLength + skip;
  if (begin >= url.size()) return {};
  size_t end = url.find_first_of(enders, begin);
  return url.substr(begin, (end == kNotFound ? url.size() : end) - begin);
}

} // namespace

PageMatch ClassifyPage(const SiteSettings& sites, std::string_view url) {
  PageMatch match;
  // An empty root would match every URL: such a site is not scraped.
  if (!sites.libraryRoot.empty() && BeginsWithNoCase(url, sites.libraryRoot)) {
    match.kind = PageKind::Library;
    return match;
  }
  if (sites.socialSiteRoot.empty()) return match;
  const std::string& root = sites.socialSiteRoot;
  if (BeginsWithNoCase(url, root + "home.php")) {
    match.kind = PageKind::Home;
  } else if (std::string prefix = root + "profile.php"; BeginsWithNoCase(url, prefix)) {
    match.kind = PageKind::Profile;
    match.id = MemberId(IdAfter(url, prefix.size(), 4, "&#")); // behind "?id="
  } else if (std::string prefix = root + "friends"; BeginsWithNoCase(url, prefix)) {
    match.kind = PageKind::Friends;
    // The slashed form the site answers with ("/?id="); the form the profile page opens
    // ("?id=") has its id one character earlier.
    size_t skip = url.substr(prefix.size()).starts_with("?id=") ? 4 : 5;
    match.id = MemberId(IdAfter(url, prefix.size(), skip, "&#"));
  }
  return match;
}

PageScraper::PageScraper(OrbinMgr& mgr_, const SiteSettings& sites_, ScrapeFetcher* fetcher_)
    : mgr(mgr_), sites(sites_), fetcher(fetcher_ ? *fetcher_ : defaultFetcher) {}

void PageScraper::ScrapePage(const char* url, const char* html, size_t length) {
  if (!url) return;
  std::string_view page;
  if (html) {
    // The page ends at its first zero byte, as a text handed over by the browser does.
    const void* zero = std::memchr(html, 0, length);
    page = std::string_view(html, zero ? (size_t)(static_cast<const char*>(zero) - html) : length);
  }
  if (busy) {
    if (ClassifyPage(sites, url).kind == PageKind::None) return;
    // Scraping it here would change the graph and the fetch queue in the middle of the running
    // scrape: put it off until that one is done.
    if (deferred.size() >= kMaxDeferred) {
      LogMessage(kLogError, "ScrapePage: too many pages completed during a scrape, dropped %s",
                 url);
      return;
    }
    deferred.push_back({url, std::string(page)});
    return;
  }
  ScrapeNow(url, page);
  while (!deferred.empty()) {
    Deferred next = std::move(deferred.front());
    deferred.pop_front();
    ScrapeNow(next.url.c_str(), next.html);
  }
}

void PageScraper::ScrapeNow(const char* url, std::string_view html) {
  PageMatch match = ClassifyPage(sites, url);
  if (match.kind == PageKind::None) return;
  busy = true;
  ScrapeContext ctx{mgr, sites, fetcher};
  switch (match.kind) {
  case PageKind::Library:
    ScrapeLibrary(ctx, html);
    break;
  case PageKind::Home:
    ScrapeHome(ctx, html);
    break;
  case PageKind::Profile:
    ScrapeProfile(ctx, html, match.id);
    break;
  case PageKind::Friends:
    ScrapeFriends(ctx, html, match.id);
    break;
  case PageKind::None:
    break;
  }
  busy = false;
}
