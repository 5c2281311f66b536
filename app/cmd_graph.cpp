// `orbin info` and `orbin merge`: load graph files into one graph, then report or save it.
#include "app/command_args.h"
#include "app/commands.h"
#include "graph/orbin_mgr.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Loads every file into the graph; prints a one-line error for the first that cannot be read.
bool LoadAll(OrbinMgr& mgr, const std::vector<const char*>& files) {
  // The files go in one after another in command-line order, and a failure stops at once. The
  // graph then still holds what earlier files brought in, so callers give it up when this returns
  // false.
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

// The counts are taken once all files are in. Since nodes are matched by name, a file with A and B
// followed by one with B and C reports 3 nodes, not 4.
int RunInfoCommand(int argc, char** argv) {
  std::vector<const char*> files;
  const CommandSpec spec = {"info",
                            "Loads the graph files into one graph (nodes matched by name, links by "
                            "their\npair of nodes) and prints its node and link counts.",
                            {},
                            {"FILE", "graph file", 1, kAnyCount, &files}};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  OrbinMgr mgr;
  if (!LoadAll(mgr, files)) return kExitFileError;
  std::printf("nodes %d\nlinks %d\n", mgr.nodes.count, mgr.links.count);
  return kExitOk;
}

// Saving starts only after LoadAll has succeeded, so an unreadable input leaves OUT as it was. A
// failed save returns before the success line is printed.
int RunMergeCommand(int argc, char** argv) {
  std::vector<const char*> files;
  const char* out = nullptr;
  const CommandSpec spec = {
      "merge",
      "Loads the graph files into one graph and saves it to OUT. OUT is replaced only\n"
      "once the whole graph is written.",
      {OutputOption(&out, "OUT", "where to save the merged graph")},
      {"FILE", "graph file", 1, kAnyCount, &files}};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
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
