// `orbin settle`: loads a graph, runs the spring layout for a number of frames with a fixed step
// (no display, no drawing), and saves the graph with the settled positions.
#include "app/command_args.h"
#include "app/commands.h"
#include "graph/orbin_mgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage(const char* message) {
  std::fprintf(stderr,
               "orbin settle: %s\nusage: orbin settle FILE --frames N [--dt S] "
               "[--size WxH] -o OUT\n",
               message);
  return kExitUsage;
}

} // namespace

int RunSettleCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf("usage: orbin settle FILE --frames N [--dt S] [--size WxH] -o OUT\n\n"
                "Loads the graph file, runs N frames of the spring layout with a fixed step of S\n"
                "seconds (default 0.02, at most 0.1) in a view of W x H pixels (default 800x600),\n"
                "and saves the graph with the settled positions to OUT.\n");
    return kExitOk;
  }
  const char* input = nullptr;
  const char* output = nullptr;
  long frames = -1;
  double dt = 0.02;
  int width = 800, height = 600;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(arg, "--frames") == 0) {
      if (!ParseWholeArg(value, 0, 10000000, &frames))
        return Usage("--frames needs a whole number from 0 to 10000000");
      ++i;
    } else if (std::strcmp(arg, "--dt") == 0) {
      if (!ParseNumberArg(value, 0, 0.1, &dt) || dt <= 0)
        return Usage("--dt needs a number of seconds above 0 and at most 0.1");
      ++i;
    } else if (std::strcmp(arg, "--size") == 0) {
      if (!ParseSizeArg(value, 1, 32768, &width, &height))
        return Usage("--size needs WIDTHxHEIGHT, e.g. 800x600");
      ++i;
    } else if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) {
      if (!value) return Usage("-o needs an output file");
      output = value;
      ++i;
    } else if (arg[0] == '-' && arg[1]) {
      return Usage((std::string("unknown option '") + arg + "'").c_str());
    } else if (!input) {
      input = arg;
    } else {
      return Usage("give one graph file");
    }
  }
  if (!input) return Usage("no graph file given");
  if (frames < 0) return Usage("--frames is required");
  if (!output) return Usage("-o is required");

  OrbinMgr mgr;
  std::string error;
  if (!mgr.LoadGraph(input, &error)) {
    std::fprintf(stderr, "orbin: %s\n", error.c_str());
    return kExitFileError;
  }
  mgr.SetUpView((float)width, (float)height);
  for (long frame = 0; frame < frames; ++frame) mgr.Update((float)dt);
  if (!mgr.SaveGraph(output, &error)) {
    std::fprintf(stderr, "orbin: %s\n", error.c_str());
    return kExitFileError;
  }
  std::printf("settled %d nodes and %d links over %ld frames; saved to %s\n", mgr.nodes.count,
              mgr.links.count, frames, output);
  return kExitOk;
}
