// `orbin serve-demo`: serves the demo site (data/demo-site) on the loopback address, so that the
// whole home -> profile -> friends flow and the library pages work without the internet.
#include "app/commands.h"
#include "web/demo_site.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ParseInt(const char* text, long min, long max, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end || value < min || value > max) return false;
  *out = value;
  return true;
}

int Usage(const char* message) {
  std::fprintf(stderr,
               "orbin serve-demo: %s\nusage: orbin serve-demo [--port P] [--root DIR] "
               "[--seconds N]\n",
               message);
  return kExitUsage;
}

} // namespace

int RunServeDemoCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf(
        "usage: orbin serve-demo [--port P] [--root DIR] [--seconds N]\n\n"
        "Serves the demo site on http://127.0.0.1:P/ (default port %u; 0 picks a free\n"
        "one) until interrupted, or for N seconds. DIR is the site's folder (default\n"
        "%s). Point the program at it with\n"
        "  ORBIN_SOCIAL_ROOT=http://127.0.0.1:P/ ORBIN_LIBRARY_ROOT=http://127.0.0.1:P/thdl\n"
        "and open http://127.0.0.1:P/home.php.\n",
        (unsigned)kDemoPort, DemoSiteFolder().c_str());
    return kExitOk;
  }
  long port = kDemoPort, seconds = 0;
  std::string root = DemoSiteFolder().string();
  for (int i = 0; i < argc; ++i) {
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(argv[i], "--port") == 0) {
      if (!ParseInt(value, 0, 65535, &port)) return Usage("--port needs a number 0..65535");
      ++i;
    } else if (std::strcmp(argv[i], "--seconds") == 0) {
      if (!ParseInt(value, 1, 86400 * 365, &seconds)) return Usage("--seconds needs a number");
      ++i;
    } else if (std::strcmp(argv[i], "--root") == 0) {
      if (!value) return Usage("--root needs a folder");
      root = value;
      ++i;
    } else {
      std::fprintf(stderr, "orbin serve-demo: unknown argument '%s'\n", argv[i]);
      return kExitUsage;
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "orbin serve-demo: no site folder at %s\n", root.c_str());
    return kExitFileError;
  }
  // The site needs the port it answers on: bind first, then give the site that port.
  std::atomic<const DemoSite*> site{nullptr};
  SiteServer server([&site](const SiteRequest& request) {
    const DemoSite* demo = site.load();
    if (demo) return demo->Answer(request);
    SiteResponse early;
    early.status = 503;
    return early;
  });
  std::string error;
  if (!server.Start((uint16_t)port, &error)) {
    std::fprintf(stderr, "orbin serve-demo: %s\n", error.c_str());
    return kExitFileError;
  }
  DemoSite demo(root, server.Port());
  site.store(&demo);
  std::printf("serving %s on %s\nsocial root %s\nlibrary root %s\n", root.c_str(),
              DemoSite::SocialRoot(server.Port()).c_str(),
              DemoSite::SocialRoot(server.Port()).c_str(),
              DemoSite::LibraryRoot(server.Port()).c_str());
  std::fflush(stdout);
  server.Wait((int32_t)seconds);
  server.Stop();
  return kExitOk;
}
