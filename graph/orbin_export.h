// Exporting the graph for other graph tools: GraphML, GEXF 1.3 (with node positions) and
// Graphviz DOT, all in UTF-8.
//
// Every node carries its name, label (the info, or the name when the info is empty), info,
// networks, type, hyperlink, icon and picture addresses and drawn position; every link its end
// nodes (from, then to) and value. Nodes are "n0", "n1", ... and links "e0", "e1", ... in
// creation order, since names may hold anything.
//
// The graph's texts are code page 950 bytes: they are converted to UTF-8 (a byte sequence that
// is no character becomes '?'), control bytes other than tab, line feed and carriage return,
// which XML cannot hold at all, become U+FFFD, and the result is escaped for the format: XML
// character references for & < > " ' and for tab, line feed and carriage return (so attribute
// values keep them), or DOT quoted strings with \" and \\ and \n for a line break.
#pragma once

#include <string>

class OrbinMgr;

enum class OrbinExportFormat { GraphML, Gexf, Dot };

// The format by name: "graphml", "gexf" or "dot" (any letter case). False for anything else.
bool ExportFormatByName(const char* name, OrbinExportFormat* format);
// The format an output file's extension asks for: ".graphml", ".gexf" or ".dot" (any letter
// case). False for anything else.
bool ExportFormatOfPath(const char* path, OrbinExportFormat* format);
// The format's name and usual extension ("graphml", ".graphml"; ...).
const char* ExportFormatName(OrbinExportFormat format);
const char* ExportFormatExtension(OrbinExportFormat format);

// The whole graph in the format.
std::string ExportGraphText(const OrbinMgr& graph, OrbinExportFormat format);
// Writes ExportGraphText to `path`, replacing the file only once all of it is written (the graph
// file's safe save). False, with a one-line reason in `error`, when it could not be written.
bool ExportGraph(const OrbinMgr& graph, const char* path, OrbinExportFormat format,
                 std::string* error = nullptr);
