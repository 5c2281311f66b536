/*
 * Turns a request target into an open file below one folder and that file into a response. Answer
 * passes the target to Open, which decodes and splits the path, maps the two id-taking addresses
 * to page files and walks down from the folder descriptor held since construction. Open hands back
 * a descriptor, a redirect or a refusal, and Answer builds a 200-style page, a 302 or a 404 from
 * it. Resolve takes the same walk but keeps only the resulting path.
 */
#include "web/demo_site.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path with %XX decoded and backslashes read as separators; false for a zero byte or a bad
// escape.
bool DecodePath(const std::string& in, std::string* out) {
  // Decoding comes before Open splits the path, so an escaped dot or slash meets the same checks
  // as a plain one: "/%2e%2e/x" becomes "/../x" and is refused there.
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Both digits must exist: in "a%4" the percent sign is at 1 and 1 + 2 reaches the size 3, so
      // the escape is refused.
      if (i + 2 >= in.size()) return false;
      int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = (char)(hi << 4 | lo);
      i += 2;
    }
    if (c == 0) return false;
    *out += c == '\\' ? '/' : c;
  }
  return true;
}

// The value of the query's "id" parameter when it is a plain id (letters, digits, '-', '_').
std::string IdOf(const std::string& query) {
  size_t at = 0;
  // The bound includes query.size(), where compare still accepts the position and simply finds no
  // match; an empty query therefore passes through once and yields nothing.
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    if (query.compare(at, 3, "id=") == 0) {
      std::string id = query.substr(at + 3, end - at - 3);
      // The first "id=" decides: when its value is unusable, a later one is not tried. Escapes are
      // not decoded here, so "id=a%20b" fails on the percent sign.
      if (id.empty() || id.size() > 64) return std::string();
      for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '-' || c == '_'))
          return std::string();
      return id;
    }
    at = end + 1;
  }
  return std::string();
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Opens `name` in the folder `dir` without following a link; -1 when it cannot.
int OpenBelow(int dir, const std::string& name, int flags) {
  return openat(dir, name.c_str(), flags | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

SiteResponse NotFound() {
  SiteResponse r;
  r.status = 404;
  r.contentType = "text/plain; charset=utf-8";
  r.body = "404 Not Found\n";
  return r;
}

} // namespace

DemoSite::DemoSite(const fs::path& folder_, uint16_t port_) : port(port_) {
  std::error_code ec;
  folder = fs::canonical(folder_, ec);
  // On failure folderFd stays -1 and the folder name is cleared, which makes Open refuse every
  // target.
  if (!ec) folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) folder.clear();
}

DemoSite::~DemoSite() {
  if (folderFd >= 0) close(folderFd);
}

std::string DemoSite::SocialRoot(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

std::string DemoSite::LibraryRoot(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/thdl";
}

int DemoSite::Open(const std::string& target, std::string* redirect,
                   std::string* relativePath) const {
  if (folder.empty() || target.empty() || target[0] != '/') return -1;
  size_t mark = target.find('?');
  std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
  std::string path;
  if (!DecodePath(target.substr(0, mark), &path)) return -1;

  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part[0] == '.') return -1; // "..", hidden files
    parts.push_back(part);
  }
  // Taken from the path, because the parts no longer show a trailing slash.
  bool slashed = !path.empty() && path.back() == '/';
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;

  if (joined == "profile.php") {
    std::string id = IdOf(query);
    if (id.empty()) return -1;
    // IdOf lets no slash or dot through, so the id can only form a single file name inside the
    // folder.
    parts = {"profile", id + ".html"};
  } else if (joined == "friends") {
    if (!slashed) {
      // The query is passed on undecoded: "/friends?id=7" leads to "/friends/?id=7".
      if (redirect) *redirect = "/friends/" + (query.empty() ? std::string() : "?" + query);
      return -1;
    }
    std::string id = IdOf(query);
    if (id.empty()) return -1;
    parts = {"friends", id + ".html"};
  }

  // One name at a time from the folder, following no link: what is opened lies below it.
  int fd = OpenBelow(folderFd, ".", O_DIRECTORY);
  std::string relative;
  // The walk begins on a descriptor of its own, so each step can close its parent while folderFd
  // stays open for later requests. After a failed step fd remains -1 and the remaining parts open
  // nothing.
  for (const std::string& part : parts) {
    int next = fd < 0 ? -1 : OpenBelow(fd, part, O_NONBLOCK); // a FIFO must not block us
    if (fd >= 0) close(fd);
    fd = next;
    relative += (relative.empty() ? "" : "/") + part;
  }
  struct stat st;
  // The target "/" has no parts and arrives here as the site's folder itself, giving "index.html".
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    int index = OpenBelow(fd, "index.html", O_NONBLOCK);
    close(fd);
    fd = index;
    relative += relative.empty() ? "index.html" : "/index.html";
  }
  if (fd < 0) return -1;
  // Checked on the open descriptor, so it also catches a FIFO, a device or a folder named
  // index.html.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  if (relativePath) *relativePath = relative;
  return fd;
}

fs::path DemoSite::Resolve(const std::string& target, std::string* redirect) const {
  std::string relative;
  int fd = Open(target, redirect, &relative);
  if (fd < 0) return {};
  close(fd);
  return folder / relative;
}

SiteResponse DemoSite::Answer(const SiteRequest& request) const {
  std::string redirect, name;
  int fd = Open(request.target, &redirect, &name);
  // Must come before the fd test, since Open returns -1 for a redirect as well.
  if (!redirect.empty()) {
    SiteResponse r;
    r.status = 302;
    r.location = redirect;
    // The redirect carries the request's own query, so it is escaped for both the attribute and
    // the text; the location keeps the raw form.
    std::string shown = HtmlEscaped(redirect);
    r.body = "<html><body>Moved to <a href=\"" + shown + "\">" + shown + "</a></body></html>";
    return r;
  }
  if (fd < 0) return NotFound();
  // Read from what was opened, never by name again.
  SiteResponse r;
  struct stat st;
  bool read = fstat(fd, &st) == 0 && (uintmax_t)st.st_size <= kMaxFileBytes;
  if (read) {
    r.body.resize((size_t)st.st_size);
    size_t got = 0;
    // pread may return less than asked, so reading goes on from the bytes already held. If the
    // file has shrunk, it returns 0 and the body is cut to what was read.
    while (got < r.body.size()) {
      ssize_t n = pread(fd, r.body.data() + got, r.body.size() - got, (off_t)got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += (size_t)n;
    }
    r.body.resize(got);
  }
  close(fd);
  if (!read) return NotFound();
  if (EndsWith(name, ".png")) {
    r.contentType = "image/png";
  } else if (EndsWith(name, ".jpg") || EndsWith(name, ".jpeg")) {
    r.contentType = "image/jpeg";
  } else if (port != kDemoPort) {
    // A page: its links point at the origin it was written for.
    const std::string from = kDemoOrigin, to = "127.0.0.1:" + std::to_string(port);
    std::string out;
    out.reserve(r.body.size());
    size_t at = 0;
    for (size_t hit; (hit = r.body.find(from, at)) != std::string::npos; at = hit + from.size())
      out.append(r.body, at, hit - at).append(to);
    out.append(r.body, at, std::string::npos);
    r.body.swap(out);
  }
  return r;
}

fs::path DemoSiteFolder() {
  // A variable set to an empty string counts as unset.
  if (const char* source = std::getenv("ORBIN_SOURCE_DIR"); source && *source)
    return fs::path(source) / "data" / "demo-site";
#ifdef ORBIN_DEMO_SITE_DIR
  return fs::path(ORBIN_DEMO_SITE_DIR);
#else
  // Relative, so it depends on the working directory of the process.
  return fs::path("data") / "demo-site";
#endif
}
