// `orbin export`: loads graph files into one graph and writes it for other graph tools, as
// GraphML, GEXF or Graphviz DOT.
#include "app/commands.h"
#include "graph/orbin_export.h"
#include "graph/orbin_mgr.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: orbin export FILE... -o OUT.graphml|OUT.gexf|OUT.dot "
                               "[--format graphml|gexf|dot]";

int Usage(const char* message) {
  std::fprintf(stderr, "orbin export: %s\n%s\n", message, kUsage);
  return kExitUsage;
}

} // namespace

int RunExportCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf("%s\n\n"
                "Loads the graph files into one graph and writes it for other graph tools, in\n"
                "UTF-8: nodes with their names, labels, infos, networks, types, hyperlinks,\n"
                "pictures and positions, links with their values. The format follows OUT's\n"
                "extension unless --format names it. OUT is replaced only once the whole\n"
                "export is written.\n",
                kUsage);
    return kExitOk;
  }
  std::vector<const char*> files;
  const char* output = nullptr;
  const char* formatName = nullptr;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) {
      if (!value || output) return Usage("-o needs one output file");
      output = value, ++i;
    } else if (std::strcmp(arg, "--format") == 0) {
      if (!value) return Usage("--format needs graphml, gexf or dot");
      formatName = value, ++i;
    } else if (arg[0] == '-' && arg[1]) {
      return Usage((std::string("unknown option '") + arg + "'").c_str());
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return Usage("no graph file given");
  if (!output) return Usage("-o is required");
  OrbinExportFormat format;
  if (formatName) {
    if (!ExportFormatByName(formatName, &format))
      return Usage(
          (std::string("unknown format '") + formatName + "' (graphml, gexf or dot)").c_str());
  } else if (!ExportFormatOfPath(output, &format)) {
    return Usage("cannot tell the format from the output's name: end it in .graphml, .gexf or "
                 ".dot, or give --format");
  }

  OrbinMgr graph;
  for (const char* file : files) {
    std::string error;
    if (!graph.LoadGraph(file, &error)) {
      std::fprintf(stderr, "orbin: %s\n", error.c_str());
      return kExitFileError;
    }
  }
  std::string error;
  if (!ExportGraph(graph, output, format, &error)) {
    std::fprintf(stderr, "orbin: %s\n", error.c_str());
    return kExitFileError;
  }
  std::printf("exported %d nodes and %d links to %s (%s)\n", graph.nodes.count, graph.links.count,
              output, ExportFormatName(format));
  return kExitOk;
}
