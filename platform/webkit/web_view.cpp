// The browser widget is a WebKitWebView; its signals are turned into the three events of the
// header. Every load of the top frame runs STARTED ... FINISHED; a load that fails reports
// load-failed first and still finishes, and WebKit's stock error page is then loaded as one more
// load at the failed address (without a policy decision). Both are kept from document-complete
// by the `failed` and `errorPage` marks below.
//
// WebKit has no way to send a body with a navigation, so Post sends the request itself through
// libsoup (WebKit's own HTTP library) on the main loop and shows the answer with
// webkit_web_view_load_bytes at the answer's address.
#include "platform/webkit/web_view.h"

#include "platform/gtk_app.h"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

// HTTP header names are tokens (RFC 9110): letters, digits and a few marks.
bool IsHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    auto b = (unsigned char)c;
    if (b <= 32 || b >= 127 || std::strchr("\"(),/:;<=>?@[\\]{}", c)) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "Name: value" lines separated by CRLF or LF; malformed ones are dropped.
void AppendHeaderLines(SoupMessageHeaders* headers, std::string_view text) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
    if (!IsHeaderName(name)) continue;
    bool control = false;
    for (char c : value) control |= (unsigned char)c < 32 && c != '\t';
    if (control) continue;
    soup_message_headers_append(headers, std::string(name).c_str(), std::string(value).c_str());
  }
}

std::string HeaderText(SoupMessageHeaders* headers) {
  std::string text;
  if (!headers) return text;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer out) {
        auto* t = static_cast<std::string*>(out);
        *t += name;
        *t += ": ";
        *t += value;
        *t += "\r\n";
      },
      &text);
  return text;
}

// One HTTP session for the program's own POST requests, kept for the process's life.
SoupSession* PostSession() {
  static SoupSession* session = soup_session_new_with_options("timeout", 60u, "idle-timeout", 60u,
                                                              "max-conns-per-host", 6, nullptr);
  return session;
}

} // namespace

struct WebView::Impl {
  WebView& owner;
  WebKitWebView* view = nullptr; // our own reference
  // Cancelled when the view goes: async reads still under way then touch nothing.
  GCancellable* life = nullptr;
  GCancellable* post = nullptr; // the POST under way, if any

  // The top frame's load in progress.
  bool failed = false;    // load-failed came for it
  bool errorPage = false; // it is WebKit's error page for a failed load
  bool substitute = false;
  int32_t substituteStatus = 0;
  // Set between a failure and the error page's load.
  bool errorPagePending = false;
  std::string failedUrl;
  // Set between a POST's answer and its display.
  bool substitutePending = false;
  std::string substituteUrl;

  WebSilenced silenced;

  explicit Impl(WebView& o) : owner(o) {}

  void Connect();
  void CancelPost() {
    if (!post) return;
    g_cancellable_cancel(post);
    g_clear_object(&post);
  }
  void ReportError(const std::string& url, const std::string& frame, const std::string& reason) {
    if (owner.onNavigateError) owner.onNavigateError({url, frame, reason});
  }
  void ReadDocument();
  void SendPost(const std::string& url, const std::string& body, const std::string& headers);
};

namespace {

using Impl = WebView::Impl;

std::string Str(const char* text) {
  return text ? text : "";
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // What the browser cannot show is not downloaded behind the user's back.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string url = Str(webkit_uri_request_get_uri(request));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second window: what the user clicked opens here, the page's own pop-ups not at all.
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_is_user_gesture(action))
      webkit_web_view_load_uri(view, url.c_str());
    else
      ++impl->silenced.windowsRefused;
    return TRUE;
  }
  if (impl->substitutePending && url == impl->substituteUrl) return FALSE; // told at Post
  if (impl->owner.onBeforeNavigate) {
    WebNavigation n{url, Str(webkit_navigation_action_get_frame_name(action)),
                    HeaderText(webkit_uri_request_get_http_headers(request))};
    impl->owner.onBeforeNavigate(n);
  }
  return FALSE; // the navigation proceeds
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    std::string url = Str(webkit_web_view_get_uri(view));
    impl->failed = false;
    impl->errorPage = impl->errorPagePending && url == impl->failedUrl;
    impl->errorPagePending = false;
    impl->substitute = impl->substitutePending && url == impl->substituteUrl;
    impl->substitutePending = false;
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (impl->failed || impl->errorPage) return;
  impl->ReadDocument();
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->failed = true;
  // Stopped or replaced by another navigation: not an error, and nothing to show.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
    return TRUE;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    impl->ReportError(Str(uri), "", "the browser cannot show this kind of document");
    return TRUE;
  }
  impl->ReportError(Str(uri), "", Str(error->message));
  // WebKit's own handler shows its error page next, as a load of its own at this address.
  impl->errorPagePending = true;
  impl->failedUrl = Str(uri);
  return FALSE;
}

void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                         gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->failed = true;
  impl->ReportError(Str(webkit_web_view_get_uri(view)), "",
                    reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "the page's process ran out of memory"
                        : "the page's process ended");
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  ++impl->silenced.scriptDialogs;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
  case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    break;
  case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); // a page cannot hold the user
    break;
  default: // an alert is dismissed; a prompt without an answer is cancelled
    break;
  }
  return TRUE;
}

gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  ++static_cast<Impl*>(data)->silenced.permissionRequests;
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  ++static_cast<Impl*>(data)->silenced.otherDialogs;
  webkit_authentication_request_cancel(request);
  return TRUE;
}

gboolean OnSwallowed(WebKitWebView*, gpointer, gpointer data) {
  ++static_cast<Impl*>(data)->silenced.otherDialogs;
  return TRUE; // printing or a notification: not shown
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer data) {
  ++static_cast<Impl*>(data)->silenced.windowsRefused;
  return nullptr;
}

// A document read that outlives its view finds the view's cancellable cancelled.
struct DocumentRead {
  Impl* impl;
  GCancellable* life;
  std::string url;
  int32_t status;
};

void OnDocumentData(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<DocumentRead*>(data);
  gsize length = 0;
  GError* error = nullptr;
  guchar* bytes =
      webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error);
  if (!g_cancellable_is_cancelled(read->life)) {
    Impl* impl = read->impl;
    WebDocument document{read->url, {}, read->status};
    if (bytes) document.source = std::string_view(reinterpret_cast<const char*>(bytes), length);
    if (read->status >= 400)
      impl->ReportError(read->url, "", "HTTP status " + std::to_string(read->status));
    if (impl->owner.onDocumentComplete) impl->owner.onDocumentComplete(document);
  }
  g_free(bytes);
  if (error) g_error_free(error);
  g_object_unref(read->life);
  delete read;
}

} // namespace

void WebView::Impl::ReadDocument() {
  std::string url = Str(webkit_web_view_get_uri(view));
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  int32_t status = 0;
  if (substitute) {
    status = substituteStatus;
  } else if (resource) {
    if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
      status = (int32_t)webkit_uri_response_get_status_code(response);
  }
  if (!resource) {
    if (owner.onDocumentComplete) owner.onDocumentComplete({url, {}, status});
    return;
  }
  auto* read = new DocumentRead{this, G_CANCELLABLE(g_object_ref(life)), url, status};
  webkit_web_resource_get_data(resource, life, OnDocumentData, read);
}

namespace {

struct PostSend {
  Impl* impl;
  GCancellable* cancel;
  SoupMessage* message;
  std::string url;
};

void OnPostAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* send = static_cast<PostSend*>(data);
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  if (!g_cancellable_is_cancelled(send->cancel)) {
    Impl* impl = send->impl;
    g_clear_object(&impl->post);
    if (!body) {
      impl->ReportError(send->url, "", error ? error->message : "no answer");
    } else {
      GUri* at = soup_message_get_uri(send->message);
      char* address = at ? g_uri_to_string(at) : nullptr;
      GHashTable* params = nullptr;
      const char* type = soup_message_headers_get_content_type(
          soup_message_get_response_headers(send->message), &params);
      const char* charset = params ? (const char*)g_hash_table_lookup(params, "charset") : nullptr;
      impl->substitutePending = true;
      impl->substituteUrl = address ? address : send->url;
      impl->substituteStatus = (int32_t)soup_message_get_status(send->message);
      webkit_web_view_load_bytes(impl->view, body, type, charset, impl->substituteUrl.c_str());
      if (params) g_hash_table_destroy(params);
      g_free(address);
    }
  }
  if (body) g_bytes_unref(body);
  if (error) g_error_free(error);
  g_object_unref(send->message);
  g_object_unref(send->cancel);
  delete send;
}

} // namespace

void WebView::Impl::SendPost(const std::string& url, const std::string& body,
                             const std::string& headers) {
  CancelPost();
  webkit_web_view_stop_loading(view);
  SoupMessage* message = soup_message_new("POST", url.c_str());
  if (!message) {
    ReportError(url, "", "not an address that can be sent to");
    return;
  }
  SoupMessageHeaders* request = soup_message_get_request_headers(message);
  AppendHeaderLines(request, headers);
  if (WebKitSettings* settings = webkit_web_view_get_settings(view))
    soup_message_headers_replace(request, "User-Agent", webkit_settings_get_user_agent(settings));
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(message, nullptr, bytes);
  g_bytes_unref(bytes);
  if (owner.onBeforeNavigate) owner.onBeforeNavigate({url, "", HeaderText(request)});
  post = g_cancellable_new();
  auto* send = new PostSend{this, G_CANCELLABLE(g_object_ref(post)), message, url};
  soup_session_send_and_read_async(PostSession(), message, G_PRIORITY_DEFAULT, post, OnPostAnswer,
                                   send);
}

void WebView::Impl::Connect() {
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(OnPermissionRequest), this);
  g_signal_connect(view, "authenticate", G_CALLBACK(OnAuthenticate), this);
  g_signal_connect(view, "print", G_CALLBACK(OnSwallowed), this);
  g_signal_connect(view, "show-notification", G_CALLBACK(OnSwallowed), this);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), this);
}

WebView::WebView() : impl(std::make_unique<Impl>(*this)) {}

WebView::~WebView() {
  Destroy();
}

bool WebView::Create() {
  if (impl->view) return true;
  if (!gtkapp::IsInitialised()) return false;
  static bool contextReady = false;
  if (!contextReady) {
    // Must be decided before the first web process starts.
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_sandbox_enabled(context, WebSandboxEnabled());
    // The browser model sizes its page and memory caches by the machine's memory: over 500
    // friends pages of the demo site its web process grew from 286 MB to 330..485 MB. With the
    // document browser's smaller caches it stays near 300 MB (orbin_browser_soak).
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    contextReady = true;
  }
  impl->view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  impl->life = g_cancellable_new();
  WebKitSettings* settings = webkit_web_view_get_settings(impl->view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  impl->Connect();
  gtk_widget_show(GTK_WIDGET(impl->view));
  return true;
}

void WebView::Destroy() {
  if (!impl->view) return;
  g_cancellable_cancel(impl->life);
  g_clear_object(&impl->life);
  impl->CancelPost();
  g_signal_handlers_disconnect_by_data(impl->view, impl.get());
  webkit_web_view_stop_loading(impl->view);
  // Out of its container (if any), then our reference goes.
  gtk_widget_destroy(GTK_WIDGET(impl->view));
  g_object_unref(impl->view);
  impl->view = nullptr;
}

bool WebView::IsCreated() const {
  return impl->view != nullptr;
}

void* WebView::Widget() const {
  return impl->view;
}

void WebView::Navigate(const std::string& url) {
  if (!impl->view) return;
  impl->CancelPost();
  webkit_web_view_load_uri(impl->view, url.c_str());
}

void WebView::Post(const std::string& url, const std::string& body, const std::string& headers) {
  if (impl->view) impl->SendPost(url, body, headers);
}

void WebView::Back() {
  if (!impl->view) return;
  impl->CancelPost();
  webkit_web_view_go_back(impl->view);
}

void WebView::Forward() {
  if (!impl->view) return;
  impl->CancelPost();
  webkit_web_view_go_forward(impl->view);
}

void WebView::Stop() {
  if (!impl->view) return;
  impl->CancelPost();
  webkit_web_view_stop_loading(impl->view);
}

void WebView::Reload() {
  if (!impl->view) return;
  impl->CancelPost();
  webkit_web_view_reload(impl->view);
}

bool WebView::CanGoBack() const {
  return impl->view && webkit_web_view_can_go_back(impl->view);
}

bool WebView::CanGoForward() const {
  return impl->view && webkit_web_view_can_go_forward(impl->view);
}

bool WebView::IsLoading() const {
  return impl->view && (impl->post || webkit_web_view_is_loading(impl->view));
}

std::string WebView::Url() const {
  return impl->view ? Str(webkit_web_view_get_uri(impl->view)) : std::string();
}

std::string WebView::Title() const {
  return impl->view ? Str(webkit_web_view_get_title(impl->view)) : std::string();
}

const WebSilenced& WebView::Silenced() const {
  return impl->silenced;
}

std::vector<int> WebView::WebProcessIds() {
  // Parent and name of every process; the sandbox puts bubblewrap between us and the page's
  // process, so descendants are followed, not only children.
  std::map<int, std::pair<int, std::string>> processes;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      int pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      size_t open = text.find('('), close = text.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      std::istringstream rest(text.substr(close + 1));
      std::string state;
      int parent = 0;
      rest >> state >> parent;
      processes[pid] = {parent, text.substr(open + 1, close - open - 1)};
    }
    closedir(proc);
  }
  std::vector<int> found;
  const int self = getpid();
  for (const auto& [pid, info] : processes) {
    if (info.second.rfind("WebKitWebProces", 0) != 0) continue;
    int up = info.first;
    for (int hops = 0; hops < 8 && up > 1 && up != self; ++hops) {
      auto it = processes.find(up);
      up = it == processes.end() ? 0 : it->second.first;
    }
    if (up == self) found.push_back(pid);
  }
  return found;
}

bool WebSandboxEnabled() {
  static const bool enabled = [] {
    if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")) return false;
    // The namespaces WebKit's sandbox asks bubblewrap for: some containers forbid them, and the
    // page's process would then fail to start at all.
    const char* probe[] = {
        "/usr/bin/bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/",
        "/bin/true",      nullptr};
    gint status = -1;
    if (!g_spawn_sync(nullptr, const_cast<char**>(probe), nullptr,
                      (GSpawnFlags)(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr))
      return false;
    return g_spawn_check_wait_status(status, nullptr) == TRUE;
  }();
  return enabled;
}
