// The addresses of the two sites the scrapers know and the browser's start page.
//
// The program's settings live in the key file $XDG_CONFIG_HOME/Orbin/orbin.conf (or
// ~/.config/Orbin/orbin.conf): lines "key=value", "[group]" lines and "#" or ";" comments
// ignored. Each layer overrides the one before: the defaults, the key file, the environment
// (ORBIN_SOCIAL_ROOT, ORBIN_LIBRARY_ROOT, ORBIN_START_PAGE), then command-line options
// (--social-root URL, --library-root URL, --start-page URL). Only http and https addresses are
// taken; others are refused with a log line and the previous value stays.
#pragma once

#include <string>

struct SiteSettings {
  // The social site's root, ending with "/", the form in which the site reports page URLs.
  std::string socialSiteRoot = "http://www.facebook.com/";
  // The digital library's root, without a trailing "/".
  std::string libraryRoot = "http://thdl.ntu.edu.tw";
  // The browser's first page; the social site's root unless set.
  std::string startPage;

  const std::string& StartPage() const { return startPage.empty() ? socialSiteRoot : startPage; }

  // Sets a root in its canonical form (a "/" added to the social root, trailing ones taken from
  // the library root). False, keeping the old value, for an address that is not http or https.
  bool SetSocialSiteRoot(const std::string& url);
  bool SetLibraryRoot(const std::string& url);
  bool SetStartPage(const std::string& url);

  // Sets a setting by its key file name (socialSiteRoot, libraryRoot, startPage). False for an
  // unknown key or a refused value.
  bool Set(const std::string& key, const std::string& value);

  // Reads the key file at `path`. A missing file is not an error (true, nothing changed); a line
  // that cannot be used is logged and skipped.
  bool LoadKeyFile(const char* path);
  // Takes the values of the environment variables that are set.
  void LoadEnvironment();
};

// Where the key file is, from $XDG_CONFIG_HOME or $HOME; empty when neither is set.
std::string SettingsFilePath();

// The program's settings: defaults, then the key file, then the environment, read on first use.
// The commands that take the site options set them on top, as they read their arguments.
SiteSettings& TheSiteSettings();
