// The page scrapers' entry: every completed document of the browser goes to ScrapePage, which
// picks a scraper by the URL and turns the page into nodes and links of the graph.
//
//   libraryRoot...                     ScrapeLibrary  (tag search results)
//   socialSiteRoot + "home.php"...     ScrapeHome     -> opens the member's profile
//   socialSiteRoot + "profile.php"...  ScrapeProfile  -> opens the member's friends list
//   socialSiteRoot + "friends"...      ScrapeFriends
//
// Prefixes are compared without regard to ASCII letter case. Pages are hostile input: every
// search is bounded by the page, which ends at its length or at its first zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class OrbinMgr;
struct OrbinPicture;
struct SiteSettings;

// What the scrapers need from the picture fetcher. The default goes to the graph manager's fetch
// worker; the headless command and the tests give their own.
class ScrapeFetcher {
public:
  // Runs while HoldWorker waits, so that the window stays responsive (the browser view sets it
  // to one pass of the window system's event loop); none waits without processing messages.
  void (*pump)(void* user) = nullptr;
  void* pumpUser = nullptr;

  virtual ~ScrapeFetcher() = default;
  // Stops a walk of the icon worker in progress (its current download is finished first) and
  // keeps it from starting one until ReleaseWorker. Window messages are processed meanwhile, so
  // other documents may complete while this waits.
  virtual void HoldWorker(OrbinMgr& mgr);
  // Lets the worker walk its queue again and wakes it for the icons just queued.
  virtual void ReleaseWorker(OrbinMgr& mgr);
  // Downloads a picture into the slot on this thread, now (the home page's own picture).
  virtual void FetchNow(OrbinMgr& mgr, const char* url, OrbinPicture& slot);
};

// Everything a scraper works with.
struct ScrapeContext {
  OrbinMgr& mgr;
  const SiteSettings& sites;
  ScrapeFetcher& fetcher;

  // Asks the browser to open a URL through the manager's navigation target; nothing happens
  // while either the target or its operation is unset.
  void Navigate(const std::string& url) const;
};

enum class PageKind : int32_t { None, Library, Home, Profile, Friends };

struct PageMatch {
  PageKind kind = PageKind::None;
  std::string_view id; // the member id cut from the URL (profile and friends pages)
};

// Which scraper a URL goes to, and the id it carries.
PageMatch ClassifyPage(const SiteSettings& sites, std::string_view url);

class PageScraper {
public:
  // The fetcher may be none: the manager's fetch worker is used.
  PageScraper(OrbinMgr& mgr, const SiteSettings& sites, ScrapeFetcher* fetcher = nullptr);
  PageScraper(const PageScraper&) = delete;
  PageScraper& operator=(const PageScraper&) = delete;

  // Scrapes one completed document (`length` bytes of HTML; the page ends at its first zero
  // byte). A document that completes while a scrape is running (the friends page waits for the
  // fetch worker and processes window messages) is copied and scraped after it, in order.
  void ScrapePage(const char* url, const char* html, size_t length);
  void ScrapePage(const char* url, std::string_view html) {
    ScrapePage(url, html.data(), html.size());
  }

  bool Busy() const { return busy; }
  // Documents put off while waiting, beyond which further ones are dropped with a log line.
  static constexpr size_t kMaxDeferred = 16;

private:
  struct Deferred {
    std::string url, html;
  };
  void ScrapeNow(const char* url, std::string_view html);

  OrbinMgr& mgr;
  const SiteSettings& sites;
  ScrapeFetcher defaultFetcher;
  ScrapeFetcher& fetcher;
  bool busy = false;
  std::deque<Deferred> deferred;
};
