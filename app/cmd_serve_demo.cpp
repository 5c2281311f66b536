// `orbin serve-demo`: serves the demo site (data/demo-site) on the loopback address, so that the
// whole home -> profile -> friends flow and the library pages work without the internet.
#include "app/command_args.h"
#include "app/commands.h"
#include "web/demo_site.h"

#include <atomic>
#include <cstdio>
#include <string>

// The handler, the server and the site depend on each other, so the order is fixed: the server
// starts with an empty site pointer, the site is built from the port really bound, and only then
// is the pointer published. The port must come from server.Port(), since with --port 0 the number
// typed is not the one in use.
int RunServeDemoCommand(int argc, char** argv) {
  long port = kDemoPort, seconds = 0;
  const char* rootOption = nullptr;
  const std::string about =
      "Serves the demo site on http://127.0.0.1:P/ (default port " + std::to_string(kDemoPort) +
      "; 0 picks a free\none) until interrupted, or for N seconds. DIR is the site's folder "
      "(default\n" +
      DemoSiteFolder().string() +
      "). Point the program at it with\n"
      "  ORBIN_SOCIAL_ROOT=http://127.0.0.1:P/ ORBIN_LIBRARY_ROOT=http://127.0.0.1:P/thdl\n"
      "and open http://127.0.0.1:P/home.php.";
  const CommandSpec spec = {
      "serve-demo",
      about.c_str(),
      {{"--port", nullptr, Whole(&port, 0, 65535), "P", "the loopback port to listen on"},
       {"--root", nullptr, Text(&rootOption), "DIR", "the site's folder", 0, "a folder"},
       {"--seconds", nullptr, Whole(&seconds, 1, 86400 * 365), "N", "stop after N seconds"}}};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  const std::string root = rootOption ? rootOption : DemoSiteFolder().string();
  std::error_code ec;
  // The overload with an error code makes an unreadable or missing path come back as false instead
  // of throwing.
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "orbin serve-demo: no site folder at %s\n", root.c_str());
    return kExitFileError;
  }
  // The site needs the port it answers on: bind first, then give the site that port.
  std::atomic<const DemoSite*> site{nullptr};
  // Requests can arrive between Start and the store below. They find a null pointer and get a 503
  // instead of reaching a site that does not exist yet.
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
  // Wait blocks, and piped stdout is buffered, so without the flush a script reading the addresses
  // could wait for them until the server ends.
  std::fflush(stdout);
  server.Wait((int32_t)seconds);
  // Stop has to run while demo is alive: demo is declared after server, so it is destroyed first,
  // and the handler still holds its address.
  server.Stop();
  return kExitOk;
}
