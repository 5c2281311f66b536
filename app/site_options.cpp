/*
 * Builds an option table whose handlers write straight into the given settings while the command
 * line is parsed.
 */
#include "app/site_options.h"

#include "web/site_settings.h"

std::vector<CommandOption> SiteOptions(SiteSettings* sites) {
  // A refused address keeps the value before it; the command stops with the reason.
  auto setter = [sites](const char* key) {
    // Captures both pointers by value, because the handler runs after this function has returned:
    // the keys are string literals, and `sites` must outlive the options.
    return Call([sites, key](const char* url, std::string* error) {
      if (sites->Set(key, url)) return true;
      *error = std::string("not an http or https address: ") + url;
      return false;
    });
  };
  return {
      {"--social-root", nullptr, setter("socialSiteRoot"), "URL",
       "the social site's root address (ORBIN_SOCIAL_ROOT)", 0, "a URL"},
      {"--library-root", nullptr, setter("libraryRoot"), "URL",
       "the digital library's root address (ORBIN_LIBRARY_ROOT)", 0, "a URL"},
      {"--start-page", nullptr, setter("startPage"), "URL",
       "the browser's first page (ORBIN_START_PAGE)", 0, "a URL"},
  };
}
