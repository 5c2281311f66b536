// Graph file loader: any bytes load without a crash, and the loaded graph saves and loads again
// to the same text.
#include "engine/core/kr_reader.h"
#include "graph/orbin_mgr.h"

#include <cstdint>
#include <cstdlib>
#include <string>

static void Load(OrbinMgr& mgr, std::string bytes) {
  krReader reader(bytes.data(), (int32_t)bytes.size(), "fuzz.txt");
  mgr.LoadGraphText(reader);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  OrbinMgr mgr;
  Load(mgr, std::string(reinterpret_cast<const char*>(data), size));
  std::string saved = mgr.GraphText();
  OrbinMgr again;
  Load(again, saved);
  // What the program saves loads back as the same graph: saving it again gives the same bytes
  // (numbers are already rounded the way the writer rounds them).
  if (again.GraphText() != saved || again.nodes.count != mgr.nodes.count ||
      again.links.count != mgr.links.count)
    std::abort();
  return 0;
}
