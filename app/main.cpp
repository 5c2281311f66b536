// orbin: the program's entry point. With a subcommand it works headless and needs no display;
// without one it opens the main window.
#include "app/commands.h"
#include "engine/mesh/kr_meshtools.h"
#include "engine/particles/kr_particle_ui.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

// Each command lives in its own app/cmd_*.cpp.
int RunInfoCommand(int argc, char** argv);
int RunMergeCommand(int argc, char** argv);
int RunExportCommand(int argc, char** argv);
int RunSettleCommand(int argc, char** argv);
int RunImageCommand(int argc, char** argv);
int RunRenderCommand(int argc, char** argv);
int RunEffectCommand(int argc, char** argv);
int RunPackCommand(int argc, char** argv);
int RunLogCommand(int argc, char** argv);
int RunScrapeCommand(int argc, char** argv);
int RunServeDemoCommand(int argc, char** argv);
int RunMeshCommand(int argc, char** argv);
int RunScreenCommand(int argc, char** argv);
// The window (app/window_main.cpp): the arguments after the program's name are its options and
// the graph files to load into it.
int RunWindow(int argc, char** argv);
// The window's options, a line each, for the usage below.
std::string WindowOptionLines();

static const OrbinCommand kCommands[] = {
    {"info", "load graph files into one graph and print its node and link counts", RunInfoCommand},
    {"merge", "load graph files into one graph and save it", RunMergeCommand},
    {"export", "write a graph as GraphML, GEXF or Graphviz DOT for other graph tools",
     RunExportCommand},
    {"settle", "run the spring layout on a graph for N frames and save it", RunSettleCommand},
    {"image", "decode a picture, optionally rescale it, and write it as PNG", RunImageCommand},
    {"render", "settle a graph and draw it headless to a PNG", RunRenderCommand},
    {"mesh", "describe, optimise, simplify, tessellate or draw a Wavefront OBJ mesh",
     RunMeshCommand},
    {"effect", "play a particle effect file and draw a moment of it headless to a PNG",
     RunEffectCommand},
    {"pack", "list or extract the files of the built-in engine pack", RunPackCommand},
    {"log", "show the engine's log lines as they arrive", RunLogCommand},
    {"scrape", "run the page scrapers on saved pages and save the graph", RunScrapeCommand},
    {"serve-demo", "serve the demo site on the loopback address", RunServeDemoCommand},
    {"screen", "open a .ui screen file in the 3D view window, its widgets live", RunScreenCommand},
    {nullptr, nullptr, nullptr},
};

static void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: orbin [COMMAND [ARGS...]]\n       orbin [OPTIONS] [FILE...]\n\n"
               "Without a command, opens the Orbin window with the graph files given.\n"
               "Window options:\n%s\nCommands:\n",
               WindowOptionLines().c_str());
  for (const OrbinCommand& c : kCommands)
    if (c.name) std::fprintf(out, "  %-11s %s\n", c.name, c.summary);
  std::fprintf(out, "\nRun 'orbin COMMAND --help' for a command's options.\n");
}

int main(int argc, char** argv) {
  // krMesh's optimise, level-of-detail and curved-copy operations.
  InstallMeshProcessing();
  InstallParticleOps(); // before any screen is loaded: windows may carry effects
  if (argc < 2) return RunWindow(0, argv + 1);
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
      std::strcmp(name, "help") == 0) {
    PrintUsage(stdout);
    return kExitOk;
  }
  for (const OrbinCommand& c : kCommands)
    if (c.name && std::strcmp(c.name, name) == 0) return c.run(argc - 2, argv + 2);
  // `orbin [OPTIONS] FILE...`: the window with those graph files.
  std::error_code failure;
  if (name[0] == '-' || std::filesystem::is_regular_file(name, failure))
    return RunWindow(argc - 1, argv + 1);
  std::fprintf(stderr, "orbin: unknown command '%s' (try --help)\n", name);
  return kExitUsage;
}
