// WebView: the embedded web browser, on WebKitGTK 4.1. It navigates, goes back and forward,
// stops and reloads, and reports three events of its top frame:
//   - before-navigate: a navigation is about to start (its URL, target frame and headers);
//   - document-complete: a document finished loading, with its address and the bytes of its
//     main resource exactly as the server sent them;
//   - navigate-error: a navigation failed (refused, unreachable, an HTTP error status, ...).
// A load that failed never also reports document-complete: WebKit finishes a failed load and
// then loads its error page, and neither is a document of the site.
//
// Silent mode, always on: nothing the page does opens a window or a dialog of its own. Script
// dialogs are answered here (alert: dismissed; confirm and prompt: cancelled; leaving a page:
// allowed), permission requests (location, notifications, camera, ...) are denied, HTTP
// authentication is cancelled, script printing is refused, a page's own pop-up windows are not
// opened (a link the user clicked that targets a new window opens in this view), and responses
// the browser cannot show are not downloaded.
//
// Use on the user-interface thread after gtkapp::Init: Create, then put Widget() into a GTK
// container. The view keeps its own reference to the widget, so it survives being taken out of
// one container and put into another, also in another top-level window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct WebNavigation {
  std::string url;
  std::string frame;   // the target frame's name; empty for the view's own top frame
  std::string headers; // the request's header lines, each "Name: value\r\n"
};

struct WebDocument {
  std::string url;         // the document's address, after redirects
  std::string_view source; // the main resource's bytes as received; valid during the call
  int32_t httpStatus = 0;  // the answer's status; 0 for a document that did not come over HTTP
};

struct WebError {
  std::string url;
  std::string frame; // empty for the top frame
  std::string reason;
};

// What silent mode answered so far.
struct WebSilenced {
  int32_t scriptDialogs = 0;      // alert, confirm, prompt, leave-page questions
  int32_t permissionRequests = 0; // denied
  int32_t windowsRefused = 0;     // pop-ups not opened
  int32_t otherDialogs = 0;       // authentication, printing, notifications
};

class WebView {
public:
  WebView();
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Makes the browser widget (not yet in any container). False when GTK is not initialised.
  bool Create();
  // Cancels what is loading, stops every callback and releases the widget.
  void Destroy();
  bool IsCreated() const;

  // The browser's GtkWidget, for the containers that host it; none before Create.
  void* Widget() const;

  // Opens a URL with a plain GET navigation.
  void Navigate(const std::string& url);
  // Sends `body` to `url` as a POST with the extra header lines `headers` ("Name: value" lines
  // separated by CRLF; malformed lines are dropped) and no content type unless the headers name
  // one, then shows the answer as the document at the address it came from. Cookies of the
  // browser's own pages are not sent with it.
  void Post(const std::string& url, const std::string& body, const std::string& headers);
  void Back();
  void Forward();
  // Stops the load in progress (also a pending Post).
  void Stop();
  void Reload();

  bool CanGoBack() const;
  bool CanGoForward() const;
  bool IsLoading() const;
  // The address shown, and the document's title ("" without one).
  std::string Url() const;
  std::string Title() const;
  const WebSilenced& Silenced() const;

  // Called on the user-interface thread. A callback may call any operation of the view,
  // including Navigate, but must not destroy the view.
  std::function<void(const WebNavigation&)> onBeforeNavigate;
  std::function<void(const WebDocument&)> onDocumentComplete;
  std::function<void(const WebError&)> onNavigateError;

  // The process ids of the web content processes below this one (for memory figures).
  static std::vector<int> WebProcessIds();

  struct Impl;

private:
  std::unique_ptr<Impl> impl;
};

// Whether the browser's web content runs in WebKit's bubblewrap sandbox: yes unless the
// environment sets WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS or bubblewrap cannot make its
// namespaces on this system (a container that forbids them). Decided once, at the first Create.
bool WebSandboxEnabled();
