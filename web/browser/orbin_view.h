// COrbinView: the embedded browser of the main frame's "Html" pane. Every completed document is
// handed to the page scrapers, which grow the graph; the graph opens nodes' pages in it (right
// click on a node) and the social site's scrapers send it on from home to profile to friends.
// Navigation events go to the engine's log.
//
// Use (user-interface thread, after gtkapp::Init):
//   COrbinView view(host);          // host: the main frame, see COrbinViewHost
//   view.Create();                  // the browser widget; the graph's navigation target
//   put view.Widget() (a GtkWidget) into the "Html" pane
//   view.OnInitialUpdate();         // opens the start page
// The toolbar's commands are GoBack, GoForward, Stop, Refresh and GoStartPage.
#pragma once

#include "engine/core/kr_str.h"
#include "platform/webkit/web_view.h"
#include "web/scrape_page.h"

#include <cstdint>
#include <string>

class OrbinMgr;
struct SiteSettings;

// What the browser view needs from the frame that holds it.
class COrbinViewHost {
public:
  virtual ~COrbinViewHost() = default;
  // A document completed: the address box shows its address.
  virtual void SetAddress(const char* url) = 0;
  // A completed document was scraped: the frame timer starts again from now (FrameTimer.Reset),
  // so that the time the scrape took is neither a frame nor part of the frame rate.
  virtual void ResetFrameTimer() = 0;
};

class COrbinView {
public:
  KRSTR startPage;    // the settings' start page, taken at Create
  KRSTR extraHeaders; // header lines sent with NavigateTo's POST form; empty

  // The graph and the settings default to the program's own. A fetcher of none uses the
  // graph's fetch worker, and window events are processed while the scrapers wait for it.
  explicit COrbinView(COrbinViewHost& host);
  COrbinView(COrbinViewHost& host, OrbinMgr& mgr, const SiteSettings& sites,
             ScrapeFetcher* fetcher = nullptr);
  virtual ~COrbinView();
  COrbinView(const COrbinView&) = delete;
  COrbinView& operator=(const COrbinView&) = delete;

  // Takes the start page, registers as the graph's navigation target and makes the browser
  // widget. False when the widget cannot be made (GTK not initialised).
  bool Create();
  // Opens the start page.
  void OnInitialUpdate() { GoStartPage(); }
  void GoStartPage();

  // The browser's GtkWidget, for the pane that holds it.
  void* Widget() const { return browser.Widget(); }

  // Opens a URL (the integer is always 0 and is ignored). A URL below the library's root is
  // sent as a POST to the start page whose body is the URL behind its first (start page length
  // + 1) characters; any other URL is opened plainly. Asked for while a page is being scraped
  // (the scrapers' next page, a click on the graph while the scraper waits), the navigation is
  // made once that scrape is over; of several such requests the last one is made.
  virtual void NavigateTo(int32_t flags, const char* url);

  void GoBack() { browser.Back(); }
  void GoForward() { browser.Forward(); }
  void Stop() { browser.Stop(); }
  void Refresh() { browser.Reload(); }
  bool CanGoBack() const { return browser.CanGoBack(); }
  bool CanGoForward() const { return browser.CanGoForward(); }
  bool IsLoading() const { return browser.IsLoading(); }

  WebView& Browser() { return browser; }
  // Completed documents, and those handed to the scrapers (not counting failed loads or error
  // answers).
  int32_t DocumentsCompleted() const { return documentsCompleted; }
  int32_t DocumentsScraped() const { return documentsScraped; }

private:
  static void NavigateFromGraph(void* target, const char* url);
  void OnBeforeNavigate(const WebNavigation& navigation);
  void OnDocumentComplete(const WebDocument& document);
  void OnNavigateError(const WebError& error);

  COrbinViewHost& host;
  OrbinMgr& mgr;
  const SiteSettings& sites;
  ScrapeFetcher ownFetcher;
  PageScraper scraper;
  WebView browser;
  int32_t scrapeDepth = 0; // document-complete handlers running (they nest while a scrape waits)
  // The navigation asked for during a scrape, made when it is over: the last one asked for.
  enum class PutOff { None, Url, StartPage } putOff = PutOff::None;
  std::string putOffUrl;
  int32_t documentsCompleted = 0;
  int32_t documentsScraped = 0;
};
