/*
 * Checks that an address is http or https with a host, and only then passes it to GIO's
 * default-application launcher.
 */
#include "platform/web_link.h"

#include <gio/gio.h>

#include <cctype>

bool IsWebLink(const std::string& url) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  std::string scheme = url.substr(0, schemeEnd);
  // The cast matters: tolower is undefined for negative char values.
  for (char& c : scheme) c = (char)std::tolower((unsigned char)c);
  if (scheme != "http" && scheme != "https") return false;
  size_t hostStart = schemeEnd + 3;
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  if (hostEnd == std::string::npos) hostEnd = url.size();
  if (hostEnd == hostStart) return false;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

bool OpenWebLink(const std::string& url, std::string* error) {
  if (!IsWebLink(url)) {
    if (error) *error = "not an http or https address: " + url;
    return false;
  }
  GError* failure = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &failure)) return true;
  // The message is copied into the string before the GError that owns it is freed.
  if (error) *error = failure ? failure->message : "the desktop cannot open " + url;
  if (failure) g_error_free(failure);
  return false;
}
