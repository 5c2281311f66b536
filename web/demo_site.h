// The demo site: pages in the shapes the scrapers read (a social site's home, profile and
// friends pages and a digital library's tag results), served from data/demo-site on the loopback
// address so that the whole browse-to-graph flow runs without the internet.
//
// Addresses (below http://127.0.0.1:PORT, the social site's root; the library's root is
// that + "/thdl"):
//   /profile.php?id=ID   profile/ID.html
//   /friends?id=ID       302 to /friends/?id=ID (the site answers with the slashed form)
//   /friends/?id=ID      friends/ID.html
//   anything else        the file at that path (a folder's index.html), the query ignored
// Pictures are served as image/png or image/jpeg, everything else as UTF-8 HTML. The pages are
// written for port kDemoPort; served on another port, their own origin is rewritten to it.
//
// Only regular files below the site's folder are served: ".." and hidden names are refused, and
// the file is opened one name at a time from the folder without following any symbolic link, so
// that a link swapped in while a request is answered cannot lead out of the folder.
#pragma once

#include "platform/site_server.h"

#include <cstdint>
#include <filesystem>
#include <string>

constexpr uint16_t kDemoPort = 8765;
// The origin the pages are written for.
constexpr const char* kDemoOrigin = "127.0.0.1:8765";

class DemoSite {
public:
  // `folder` is the site's root folder; `port` the one it is served on.
  DemoSite(const std::filesystem::path& folder, uint16_t port);
  ~DemoSite();
  DemoSite(const DemoSite&) = delete;
  DemoSite& operator=(const DemoSite&) = delete;

  // The answer to one request.
  SiteResponse Answer(const SiteRequest& request) const;

  // The file a request target names below the folder, or empty when it names none that may be
  // served (`redirect` is set instead when the target is answered with a redirect).
  std::filesystem::path Resolve(const std::string& target, std::string* redirect) const;

  // The site roots for a port: "http://127.0.0.1:PORT/" and "http://127.0.0.1:PORT/thdl".
  static std::string SocialRoot(uint16_t port);
  static std::string LibraryRoot(uint16_t port);

  // Largest file served.
  static constexpr uintmax_t kMaxFileBytes = 8u << 20;

private:
  // Opens the file a target names (a folder's index.html for a folder): an open regular file, or
  // -1. `relative` is its path below the folder.
  int Open(const std::string& target, std::string* redirect, std::string* relative) const;

  std::filesystem::path folder; // canonical
  int folderFd = -1;
  uint16_t port;
};

// data/demo-site of the source tree the program was built from, or of the folder given by
// $ORBIN_SOURCE_DIR when set.
std::filesystem::path DemoSiteFolder();
