// `orbin info` and `orbin merge`: load graph files into one graph, then report or save it.
#include "app/commands.h"
#include "graph/orbin_mgr.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads every file into the graph; prints a one-line error for the first that cannot be read.
bool LoadAll(OrbinMgr& mgr, const std::vector<const char*>& files) {
  for (const char* file : files) {
    std::string error;
    if (!mgr.LoadGraph(file, &error)) {
      std::fprintf(stderr, "orbin: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

} // namespace

int RunInfoCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf("usage: orbin info FILE...\n\n"
                "Loads the graph files into one graph (nodes matched by name, links by their\n"
                "pair of nodes) and prints its node and link counts.\n");
    return kExitOk;
  }
  std::vector<const char*> files;
  for (int i = 0; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1]) {
      std::fprintf(stderr, "orbin info: unknown option '%s'\n", argv[i]);
      return kExitUsage;
    }
    files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "orbin info: no graph file given (usage: orbin info FILE...)\n");
    return kExitUsage;
  }
  OrbinMgr mgr;
  if (!LoadAll(mgr, files)) return kExitFileError;
  std::printf("nodes %d\nlinks %d\n", mgr.nodes.count, mgr.links.count);
  return kExitOk;
}

int RunMergeCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf("usage: orbin merge FILE... -o OUT\n\n"
                "Loads the graph files into one graph and saves it to OUT. OUT is replaced only\n"
                "once the whole graph is written.\n");
    return kExitOk;
  }
  std::vector<const char*> files;
  const char* out = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 || std::strcmp(argv[i], "--output") == 0) {
      if (i + 1 >= argc || out) {
        std::fprintf(stderr, "orbin merge: -o needs one output file\n");
        return kExitUsage;
      }
      out = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1]) {
      std::fprintf(stderr, "orbin merge: unknown option '%s'\n", argv[i]);
      return kExitUsage;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty() || !out) {
    std::fprintf(stderr, "orbin merge: usage: orbin merge FILE... -o OUT\n");
    return kExitUsage;
  }
  OrbinMgr mgr;
  if (!LoadAll(mgr, files)) return kExitFileError;
  std::string error;
  if (!mgr.SaveGraph(out, &error)) {
    std::fprintf(stderr, "orbin: %s\n", error.c_str());
    return kExitFileError;
  }
  std::printf("saved %d nodes and %d links to %s\n", mgr.nodes.count, mgr.links.count, out);
  return kExitOk;
}
