// `orbin settle`: loads a graph, runs the spring layout for a number of frames with a fixed step
// (no display, no drawing), and saves the graph with the settled positions.
#include "app/command_args.h"
#include "app/commands.h"
#include "graph/orbin_mgr.h"

#include <cstdio>
#include <string>

// Nothing is written until every frame has run, so a graph that fails to load leaves OUT
// untouched. With --frames 0 the graph is loaded and saved without a single Update.
int RunSettleCommand(int argc, char** argv) {
  std::vector<const char*> inputs;
  const char* output = nullptr;
  long frames = 0;
  double dt = 0.02;
  int width = 800, height = 600;
  // Shared by the option table and the check after parsing, so that --dt 0.2 and --dt 0 are
  // refused in the same words.
  constexpr const char* kDtNeeds = "a number of seconds above 0 and at most 0.1";
  const CommandSpec spec = {
      "settle",
      "Loads the graph file, runs N frames of the spring layout with a fixed step of S\n"
      "seconds (default 0.02, at most 0.1) in a view of W x H pixels (default 800x600),\n"
      "and saves the graph with the settled positions to OUT.",
      {{"--frames", nullptr, Whole(&frames, 0, 10000000), "N", "frames of the layout to run",
        kRequired},
       {"--dt", nullptr, Number(&dt, 0, 0.1), "S", "seconds of each frame (default 0.02)", 0,
        kDtNeeds},
       {"--size", nullptr, Size(&width, &height, 1, 32768), "WxH",
        "the view's size in pixels (default 800x600)"},
       OutputOption(&output, "OUT", "where to save the settled graph")},
      {"FILE", "graph file", 1, 1, &inputs}};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  // The table's range includes both ends, so 0 gets through the parser and has to be refused here.
  if (dt <= 0) return CommandUsageError(spec, std::string("--dt needs ") + kDtNeeds);
  // The positional minimum of 1 guarantees this element once parsing has succeeded.
  const char* input = inputs[0];

  OrbinMgr mgr;
  std::string error;
  if (!mgr.LoadGraph(input, &error)) {
    std::fprintf(stderr, "orbin: %s\n", error.c_str());
    return kExitFileError;
  }
  mgr.SetUpView((float)width, (float)height);
  // The step is fixed and not measured from a clock: 500 frames at 0.02 are 10 seconds of layout
  // time, however long the machine takes.
  for (long frame = 0; frame < frames; ++frame) mgr.Update((float)dt);
  if (!mgr.SaveGraph(output, &error)) {
    std::fprintf(stderr, "orbin: %s\n", error.c_str());
    return kExitFileError;
  }
  std::printf("settled %d nodes and %d links over %ld frames; saved to %s\n", mgr.nodes.count,
              mgr.links.count, frames, output);
  return kExitOk;
}
