#include "web/browser/orbin_view.h"

#include "engine/core/kr_log.h"
#include "graph/orbin_mgr.h"
#include "platform/gtk_app.h"
#include "web/page_search.h"
#include "web/site_settings.h"

#include <cstring>

namespace {

// While a scrape waits for the fetch worker, the window keeps handling its events. One pass at a
// time: the 3D view's frame timer can be ready again whenever the loop looks, so handling
// everything that waits may never come back to the wait.
void PumpWindowEvents(void*) {
  gtkapp::PumpOnce();
}

} // namespace

COrbinView::COrbinView(COrbinViewHost& host_)
    : COrbinView(host_, TheOrbinMgr(), TheSiteSettings()) {}

COrbinView::COrbinView(COrbinViewHost& host_, OrbinMgr& mgr_, const SiteSettings& sites_,
                       ScrapeFetcher* fetcher)
    : host(host_), mgr(mgr_), sites(sites_),
      scraper(mgr_, sites_, fetcher ? fetcher : &ownFetcher) {
  ownFetcher.pump = PumpWindowEvents;
}

COrbinView::~COrbinView() {
  browser.Destroy();
  if (mgr.navigateTarget == this) {
    mgr.navigateTarget = nullptr;
    mgr.navigateFn = nullptr;
  }
}

bool COrbinView::Create() {
  startPage.Set(sites.StartPage().c_str());
  mgr.navigateTarget = this;
  mgr.navigateFn = NavigateFromGraph;
  if (!browser.Create()) return false;
  if (!WebSandboxEnabled())
    LogMessage(kLogBrowser, "Browser: pages run without WebKit's sandbox (not available here)");
  browser.onBeforeNavigate = [this](const WebNavigation& n) { OnBeforeNavigate(n); };
  browser.onDocumentComplete = [this](const WebDocument& d) { OnDocumentComplete(d); };
  browser.onNavigateError = [this](const WebError& e) { OnNavigateError(e); };
  return true;
}

void COrbinView::GoStartPage() {
  // Plainly, also when the start page is the library's result endpoint.
  if (scrapeDepth > 0) {
    putOff = PutOff::StartPage;
    return;
  }
  browser.Navigate(startPage.GetText());
}

void COrbinView::NavigateFromGraph(void* target, const char* url) {
  static_cast<COrbinView*>(target)->NavigateTo(0, url);
}

void COrbinView::NavigateTo(int32_t, const char* url) {
  if (!url) return;
  if (scrapeDepth > 0) {
    // Opening it now would start the next page while this one is half scraped.
    putOff = PutOff::Url;
    putOffUrl = url;
    return;
  }
  const std::string& library = sites.libraryRoot;
  // An empty root would take every address.
  if (!library.empty() && BeginsWithNoCase(url, library)) {
    size_t skip = (size_t)startPage.length + 1;
    size_t length = std::strlen(url);
    std::string body = length > skip ? std::string(url + skip, length - skip) : std::string();
    browser.Post(startPage.GetText(), body, extraHeaders.GetText());
    return;
  }
  browser.Navigate(url);
}

void COrbinView::OnBeforeNavigate(const WebNavigation& navigation) {
  LogMessage(kLogBrowser, "URL:%s", navigation.url.c_str());
  LogMessage(kLogBrowser, "Frame:%s", navigation.frame.c_str());
  LogMessage(kLogBrowser, "Header:%s", navigation.headers.c_str());
}

void COrbinView::OnNavigateError(const WebError& error) {
  LogMessage(kLogError, "URL:%s %s", error.url.c_str(), error.frame.c_str());
}

void COrbinView::OnDocumentComplete(const WebDocument& document) {
  ++documentsCompleted;
  host.SetAddress(document.url.c_str());
  // An error answer of the site is no page of it (a missing member's friends list would still
  // make a node of the id).
  if (document.httpStatus < 400) {
    ++scrapeDepth;
    ++documentsScraped;
    scraper.ScrapePage(document.url.c_str(), document.source.data(), document.source.size());
    --scrapeDepth;
  }
  host.ResetFrameTimer();
  if (scrapeDepth > 0 || putOff == PutOff::None) return;
  PutOff what = putOff;
  putOff = PutOff::None;
  if (what == PutOff::StartPage) {
    GoStartPage();
    return;
  }
  std::string url = std::move(putOffUrl);
  NavigateTo(0, url.c_str());
}
