/*
 * Holds the checked setters for the two site roots and the start page, and the loaders that feed
 * them from the key file and the environment. Text from either source ends in the same setters,
 * which test an address before assigning it, so a refused one leaves the field as it was.
 * TheSiteSettings runs the loaders in order of rising priority, since a later accepted value
 * overwrites an earlier one.
 */
#include "web/site_settings.h"

#include "engine/core/kr_log.h"

#include <cstdlib>
#include <fstream>
#include <strings.h>

namespace {

// An http or https address with a host and no blanks or control characters.
bool IsWebAddress(const std::string& url) {
  size_t scheme = 0;
  if (strncasecmp(url.c_str(), "http://", 7) == 0)
    scheme = 7;
  else if (strncasecmp(url.c_str(), "https://", 8) == 0)
    scheme = 8;
  if (!scheme || url.size() <= scheme || url[scheme] == '/') return false;
  // Unsigned, because bytes from 0x80 up could otherwise compare as negative and be refused as
  // control characters.
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

bool Refuse(const char* what, const std::string& url) {
  LogMessage(kLogError, "Settings: %s is not an http or https address: %s", what, url.c_str());
  return false;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

} // namespace

bool SiteSettings::SetSocialSiteRoot(const std::string& url) {
  if (!IsWebAddress(url)) return Refuse("socialSiteRoot", url);
  socialSiteRoot = url;
  if (socialSiteRoot.back() != '/') socialSiteRoot += '/';
  return true;
}

bool SiteSettings::SetLibraryRoot(const std::string& url) {
  std::string root = url;
  while (!root.empty() && root.back() == '/') root.pop_back();
  if (!IsWebAddress(root)) return Refuse("libraryRoot", url);
  libraryRoot = root;
  return true;
}

bool SiteSettings::SetStartPage(const std::string& url) {
  if (!IsWebAddress(url)) return Refuse("startPage", url);
  startPage = url;
  return true;
}

bool SiteSettings::Set(const std::string& key, const std::string& value) {
  if (strcasecmp(key.c_str(), "socialSiteRoot") == 0) return SetSocialSiteRoot(value);
  if (strcasecmp(key.c_str(), "libraryRoot") == 0) return SetLibraryRoot(value);
  if (strcasecmp(key.c_str(), "startPage") == 0) return SetStartPage(value);
  return false;
}

bool SiteSettings::LoadKeyFile(const char* path) {
  std::ifstream in(path);
  if (!in) return true;
  std::string line;
  int lineNumber = 0;
  // Other parts of the program keep their own keys in the same file: only ours are read.
  while (std::getline(in, line) && lineNumber < 10000) {
    ++lineNumber;
    std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';' || text[0] == '[') continue;
    size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(text.substr(0, eq));
    // Foreign keys are dropped here, so a false from Set below can only mean a refused address.
    if (strcasecmp(key.c_str(), "socialSiteRoot") != 0 &&
        strcasecmp(key.c_str(), "libraryRoot") != 0 && strcasecmp(key.c_str(), "startPage") != 0)
      continue;
    if (!Set(key, Trim(text.substr(eq + 1))))
      LogMessage(kLogError, "%s Line %d Error!", path, lineNumber);
  }
  return true;
}

void SiteSettings::LoadEnvironment() {
  // An empty variable counts as unset and is not logged as a bad address.
  if (const char* v = std::getenv("ORBIN_SOCIAL_ROOT"); v && *v) SetSocialSiteRoot(v);
  if (const char* v = std::getenv("ORBIN_LIBRARY_ROOT"); v && *v) SetLibraryRoot(v);
  if (const char* v = std::getenv("ORBIN_START_PAGE"); v && *v) SetStartPage(v);
}

std::string SettingsFilePath() {
  // A relative or empty path is passed over in favour of HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    return std::string(config) + "/Orbin/orbin.conf";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::string(home) + "/.config/Orbin/orbin.conf";
  return std::string();
}

SiteSettings& TheSiteSettings() {
  static SiteSettings settings = [] {
    SiteSettings s;
    std::string path = SettingsFilePath();
    if (!path.empty()) s.LoadKeyFile(path.c_str());
    s.LoadEnvironment();
    return s;
  }();
  return settings;
}
