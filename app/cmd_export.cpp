// `orbin export`: loads graph files into one graph and writes it for other graph tools, as
// GraphML, GEXF or Graphviz DOT.
#include "app/command_args.h"
#include "app/commands.h"
#include "graph/orbin_export.h"
#include "graph/orbin_mgr.h"

#include <cstdio>
#include <string>
#include <vector>

// Settles the format before any file is read, so a usage error costs no loading. The first graph
// file that fails ends the command before the output is touched.
int RunExportCommand(int argc, char** argv) {
  std::vector<const char*> files;
  const char* output = nullptr;
  const char* formatName = nullptr;
  const CommandSpec spec = {
      "export",
      "Loads the graph files into one graph and writes it for other graph tools, in\n"
      "UTF-8: nodes with their names, labels, infos, networks, types, hyperlinks,\n"
      "pictures and positions, links with their values. The format follows OUT's\n"
      "extension unless --format names it. OUT is replaced only once the whole\n"
      "export is written.",
      {OutputOption(&output, "OUT", "where to write: OUT.graphml, OUT.gexf or OUT.dot"),
       {"--format", nullptr, Text(&formatName), "graphml|gexf|dot",
        "the format, whatever OUT's extension", 0, "graphml, gexf or dot"}},
      {"FILE", "graph file", 1, kAnyCount, &files}};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  // The format has no value until one of the two lookups succeeds; both failures return, so
  // ExportGraph gets a set one.
  OrbinExportFormat format;
  if (formatName) {
    if (!ExportFormatByName(formatName, &format))
      return CommandUsageError(spec, std::string("unknown format '") + formatName +
                                         "' (graphml, gexf or dot)");
  } else if (!ExportFormatOfPath(output, &format)) {
    return CommandUsageError(spec, "cannot tell the format from the output's name: end it in "
                                   ".graphml, .gexf or .dot, or give --format");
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
  // The counts are those of the combined graph, read after the last load, and not a sum over the
  // files.
  std::printf("exported %d nodes and %d links to %s (%s)\n", graph.nodes.count, graph.links.count,
              output, ExportFormatName(format));
  return kExitOk;
}
