#include "web/demo_site.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>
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
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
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
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    if (query.compare(at, 3, "id=") == 0) {
      std::string id = query.substr(at + 3, end - at - 3);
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
  if (ec) folder.clear();
}

std::string DemoSite::SocialRoot(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

std::string DemoSite::LibraryRoot(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/thdl";
}

fs::path DemoSite::Resolve(const std::string& target, std::string* redirect) const {
  if (folder.empty() || target.empty() || target[0] != '/') return {};
  size_t mark = target.find('?');
  std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
  std::string path;
  if (!DecodePath(target.substr(0, mark), &path)) return {};

  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part[0] == '.') return {}; // "..", hidden files
    parts.push_back(part);
  }
  bool slashed = !path.empty() && path.back() == '/';
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;

  std::string relative = joined;
  if (joined == "profile.php") {
    std::string id = IdOf(query);
    if (id.empty()) return {};
    relative = "profile/" + id + ".html";
  } else if (joined == "friends") {
    if (!slashed) {
      if (redirect) *redirect = "/friends/" + (query.empty() ? std::string() : "?" + query);
      return {};
    }
    std::string id = IdOf(query);
    if (id.empty()) return {};
    relative = "friends/" + id + ".html";
  }

  std::error_code ec;
  fs::path file = fs::canonical(folder / relative, ec);
  if (ec) return {};
  if (fs::is_directory(file, ec)) {
    file = fs::canonical(file / "index.html", ec);
    if (ec) return {};
  }
  // Whatever links the path went through, the file itself must lie below the folder.
  fs::path inside = file.lexically_relative(folder);
  if (inside.empty() || *inside.begin() == "..") return {};
  if (!fs::is_regular_file(file, ec)) return {};
  return file;
}

SiteResponse DemoSite::Answer(const SiteRequest& request) const {
  std::string redirect;
  fs::path file = Resolve(request.target, &redirect);
  if (!redirect.empty()) {
    SiteResponse r;
    r.status = 302;
    r.location = redirect;
    r.body = "<html><body>Moved to <a href=\"" + redirect + "\">" + redirect + "</a></body></html>";
    return r;
  }
  if (file.empty()) return NotFound();
  std::error_code ec;
  uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxFileBytes) return NotFound();
  std::ifstream in(file, std::ios::binary);
  if (!in) return NotFound();
  SiteResponse r;
  r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string name = file.filename().string();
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
  if (const char* source = std::getenv("ORBIN_SOURCE_DIR"); source && *source)
    return fs::path(source) / "data" / "demo-site";
#ifdef ORBIN_DEMO_SITE_DIR
  return fs::path(ORBIN_DEMO_SITE_DIR);
#else
  return fs::path("data") / "demo-site";
#endif
}
