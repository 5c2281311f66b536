/*
 * Turns the graph in memory into text in one of three formats and saves it. ExportGraph asks
 * ExportGraphText for the complete text, which one builder per format assembles in a single
 * string, nodes before links, and then hands it to the file writer. Graph texts pass through
 * Utf8Of and then through the escaping of their format, while keys and tags are appended as they
 * are. Two tables drive the work: one ties formats to names and extensions, the other lists the
 * texts each node carries. The graph is only read, and nothing is kept between calls.
 */
#include "graph/orbin_export.h"

#include "graph/orbin_mgr.h"
#include "platform/codepage.h"
#include "platform/file_write.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD"; // U+FFFD, for bytes no format can hold

struct FormatInfo {
  OrbinExportFormat format;
  const char* name;
  const char* extension;
};
// All four lookups between format, name and extension use this table. A new format needs a row
// here and a case in ExportGraphText, which otherwise returns an empty text for it.
constexpr FormatInfo kFormats[] = {
    {OrbinExportFormat::GraphML, "graphml", ".graphml"},
    {OrbinExportFormat::Gexf, "gexf", ".gexf"},
    {OrbinExportFormat::Dot, "dot", ".dot"},
};

// A text's UTF-8 form.
std::string Utf8Of(const KRSTR& text) {
  // A two-byte character takes up to three bytes in UTF-8 and an ASCII byte takes one, so twice
  // the length suffices: a letter plus one Chinese character is 3 bytes, reserves 6 and uses 4.
  // The resize then cuts the string to the length really written.
  std::string out((size_t)text.length * 2, '\0'); // enough for any code page 950 text
  out.resize(Cp950ToUtf8(text.GetText(), (size_t)text.length, out.data(), out.size()));
  return out;
}

bool IsForbiddenControl(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and every part of
  // a multi-byte character would count as a control.
  return (unsigned char)c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The text as XML character data, valid both between tags and inside a quoted attribute.
void AppendXml(std::string& out, const KRSTR& text) {
  // Going byte by byte is enough, because all bytes of a multi-byte UTF-8 character are 0x80 or
  // above and cannot be mistaken for markup.
  for (char c : Utf8Of(text)) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    // As references, since a parser turns them into blanks inside attribute values.
    case '\t':
      out += "&#9;";
      break;
    case '\n':
      out += "&#10;";
      break;
    case '\r':
      out += "&#13;";
      break;
    default:
      if (IsForbiddenControl(c))
        out += kReplacement;
      else
        out += c;
      break;
    }
  }
}

// The text as a DOT quoted string. A line break (LF, CR or CR LF) becomes \n, which labels show
// as one; a backslash is doubled, so that the text shows as it is and a backslash at its end
// cannot take the closing quote.
void AppendDotString(std::string& out, const KRSTR& text) {
  out += '"';
  const std::string utf8 = Utf8Of(text);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n' || c == '\r') {
      // Skips the LF of a CR LF pair, so that the pair gives one break; the bounds test covers a
      // CR at the very end. An LF followed by a CR is not a pair and gives two breaks.
      if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (IsForbiddenControl(c)) {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  out += '"';
}

// A position component as the graph file writes it; a value that is not finite, which no format
// can hold, as 0.
void AppendNumber(std::string& out, float value) {
  char number[32];
  std::snprintf(number, sizeof number, "%.3f", std::isfinite(value) ? value : 0.0f);
  out += number;
}

void AppendInt(std::string& out, int32_t value) {
  out += std::to_string(value);
}

// Returns a reference into the node, not a copy, so it is valid only as long as the node's texts
// are.
const KRSTR& LabelOf(const OrbinNode& node) {
  return node.info.length ? node.info : node.name;
}

// The texts every node carries, by their key in the output.
struct NodeText {
  // The key goes unescaped into XML attributes and unquoted into DOT, so it must be a plain
  // identifier.
  const char* key;
  const KRSTR& (*get)(const OrbinNode&);
};
// An entry added here appears in all three formats, declarations included, in table order. The
// lambdas spell out their return type because a deduced one would be a copy, which does not fit
// the function pointer.
const NodeText kNodeTexts[] = {
    {"name", [](const OrbinNode& n) -> const KRSTR& { return n.name; }},
    {"label", LabelOf},
    {"info", [](const OrbinNode& n) -> const KRSTR& { return n.info; }},
    {"networks", [](const OrbinNode& n) -> const KRSTR& { return n.networks; }},
    {"hyperlink", [](const OrbinNode& n) -> const KRSTR& { return n.hyperLink; }},
    {"icon", [](const OrbinNode& n) -> const KRSTR& { return n.icon.url; }},
    {"picture", [](const OrbinNode& n) -> const KRSTR& { return n.picture.url; }},
};

// Nodes and the links' ends both get their ids here, so they agree as long as each node's index is
// unique in the graph.
void AppendNodeId(std::string& out, const OrbinNode& node) {
  out += 'n';
  AppendInt(out, node.index);
}

// The start tag of link i in both XML formats.
void AppendXmlEdgeStart(std::string& out, int32_t i, const OrbinLink& link) {
  out += "<edge id=\"e";
  AppendInt(out, i);
  out += "\" source=\"";
  AppendNodeId(out, *link.from);
  out += "\" target=\"";
  AppendNodeId(out, *link.to);
  out += "\">";
}

std::string GraphMLText(const OrbinMgr& graph) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"\n"
                    "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                    "    xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
                    "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n";
  // GraphML data elements refer to these keys by id, so each key written for a node or link below
  // has to be declared here.
  for (const NodeText& text : kNodeTexts)
    out += std::string("  <key id=\"") + text.key + "\" for=\"node\" attr.name=\"" + text.key +
           "\" attr.type=\"string\"/>\n";
  out += "  <key id=\"type\" for=\"node\" attr.name=\"type\" attr.type=\"int\"/>\n";
  for (const char* axis : {"x", "y", "z"})
    out += std::string("  <key id=\"") + axis + "\" for=\"node\" attr.name=\"" + axis +
           "\" attr.type=\"float\"/>\n";
  out += "  <key id=\"value\" for=\"edge\" attr.name=\"value\" attr.type=\"int\"/>\n";
  out += "  <graph id=\"orbin\" edgedefault=\"undirected\">\n";
  for (const OrbinNode* node : graph.nodes) {
    out += "    <node id=\"";
    AppendNodeId(out, *node);
    out += "\">\n";
    for (const NodeText& text : kNodeTexts) {
      out += std::string("      <data key=\"") + text.key + "\">";
      AppendXml(out, text.get(*node));
      out += "</data>\n";
    }
    out += "      <data key=\"type\">";
    AppendInt(out, node->type);
    out += "</data>\n";
    const float axes[3] = {node->pos.x, node->pos.y, node->pos.z};
    for (int i = 0; i < 3; ++i) {
      // Picks the letter that belongs to axes[i], so i = 1 writes y under the key declared as y
      // above.
      out += std::string("      <data key=\"") + "xyz"[i] + "\">";
      AppendNumber(out, axes[i]);
      out += "</data>\n";
    }
    out += "    </node>\n";
  }
  // Counted by index, since the position in the list becomes the link's id.
  for (int32_t i = 0; i < graph.links.count; ++i) {
    const OrbinLink& link = *graph.links[i];
    out += "    ";
    AppendXmlEdgeStart(out, i, link);
    out += "\n      <data key=\"value\">";
    AppendInt(out, link.value);
    out += "</data>\n    </edge>\n";
  }
  out += "  </graph>\n</graphml>\n";
  return out;
}

// Differs from GraphML in three ways: the label is an attribute of the node tag, the position goes
// into a viz element, and the node and link lists state their counts.
std::string GexfText(const OrbinMgr& graph) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<gexf xmlns=\"http://gexf.net/1.3\" xmlns:viz=\"http://gexf.net/1.3/viz\"\n"
                    "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                    "    xsi:schemaLocation=\"http://gexf.net/1.3 http://gexf.net/1.3/gexf.xsd\"\n"
                    "    version=\"1.3\">\n"
                    "  <meta>\n    <creator>Orbin</creator>\n  </meta>\n"
                    "  <graph defaultedgetype=\"undirected\" mode=\"static\">\n"
                    "    <attributes class=\"node\" mode=\"static\">\n";
  // The label is the node's own label attribute.
  for (const NodeText& text : kNodeTexts)
    if (std::strcmp(text.key, "label") != 0)
      out += std::string("      <attribute id=\"") + text.key + "\" title=\"" + text.key +
             "\" type=\"string\"/>\n";
  out += "      <attribute id=\"type\" title=\"type\" type=\"integer\"/>\n"
         "    </attributes>\n"
         "    <attributes class=\"edge\" mode=\"static\">\n"
         "      <attribute id=\"value\" title=\"value\" type=\"integer\"/>\n"
         "    </attributes>\n";
  out += "    <nodes count=\"" + std::to_string(graph.nodes.count) + "\">\n";
  for (const OrbinNode* node : graph.nodes) {
    out += "      <node id=\"";
    AppendNodeId(out, *node);
    out += "\" label=\"";
    AppendXml(out, LabelOf(*node));
    out += "\">\n        <attvalues>\n";
    for (const NodeText& text : kNodeTexts) {
      // Must leave out the same key as the declarations above, or a value would refer to an
      // attribute that was never declared.
      if (std::strcmp(text.key, "label") == 0) continue;
      out += std::string("          <attvalue for=\"") + text.key + "\" value=\"";
      AppendXml(out, text.get(*node));
      out += "\"/>\n";
    }
    out += "          <attvalue for=\"type\" value=\"";
    AppendInt(out, node->type);
    out += "\"/>\n        </attvalues>\n        <viz:position x=\"";
    AppendNumber(out, node->pos.x);
    out += "\" y=\"";
    AppendNumber(out, node->pos.y);
    out += "\" z=\"";
    AppendNumber(out, node->pos.z);
    out += "\"/>\n      </node>\n";
  }
  out += "    </nodes>\n    <edges count=\"" + std::to_string(graph.links.count) + "\">\n";
  for (int32_t i = 0; i < graph.links.count; ++i) {
    const OrbinLink& link = *graph.links[i];
    out += "      ";
    AppendXmlEdgeStart(out, i, link);
    out += "\n        <attvalues>\n          <attvalue for=\"value\" value=\"";
    AppendInt(out, link.value);
    out += "\"/>\n        </attvalues>\n      </edge>\n";
  }
  out += "    </edges>\n  </graph>\n</gexf>\n";
  return out;
}

std::string DotText(const OrbinMgr& graph) {
  // An undirected graph in DOT, which is why the links below are joined with two dashes; an arrow
  // would be an error here.
  std::string out = "graph orbin {\n";
  for (const OrbinNode* node : graph.nodes) {
    out += "  ";
    AppendNodeId(out, *node);
    // The first text opens the attribute list and the others continue it. The type below starts
    // with a comma, so it relies on the table having at least one entry.
    const char* separator = " [";
    for (const NodeText& text : kNodeTexts) {
      out += std::string(separator) + text.key + "=";
      AppendDotString(out, text.get(*node));
      separator = ", ";
    }
    out += ", type=";
    AppendInt(out, node->type);
    // Quoted because of the commas: a node at 1, 2, 3 gets 1.000,2.000,3.000.
    out += ", pos=\"";
    AppendNumber(out, node->pos.x);
    out += ',';
    AppendNumber(out, node->pos.y);
    out += ',';
    AppendNumber(out, node->pos.z);
    out += "\"];\n";
  }
  for (const OrbinLink* link : graph.links) {
    out += "  ";
    AppendNodeId(out, *link->from);
    out += " -- ";
    AppendNodeId(out, *link->to);
    out += " [value=";
    AppendInt(out, link->value);
    out += "];\n";
  }
  out += "}\n";
  return out;
}

} // namespace

bool ExportFormatByName(const char* name, OrbinExportFormat* format) {
  // A null name is simply no match. The output is written only when the result is true, so a
  // caller's default survives a failed lookup.
  if (!name) return false;
  for (const FormatInfo& f : kFormats) {
    if (strcasecmp(name, f.name) != 0) continue;
    *format = f.format;
    return true;
  }
  return false;
}

bool ExportFormatOfPath(const char* path, OrbinExportFormat* format) {
  // Takes the last dot, so graph.old.dot counts as .dot. A slash after that dot means it belongs
  // to a directory: out.d/graph has no extension and gives false.
  const char* dot = path ? std::strrchr(path, '.') : nullptr;
  if (!dot || std::strchr(dot, '/')) return false;
  for (const FormatInfo& f : kFormats) {
    if (strcasecmp(dot, f.extension) != 0) continue;
    *format = f.format;
    return true;
  }
  return false;
}

// The result points to constant text that the caller must not free. A value outside the enum gives
// an empty string rather than null, here and in ExportFormatExtension.
const char* ExportFormatName(OrbinExportFormat format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return f.name;
  return "";
}

const char* ExportFormatExtension(OrbinExportFormat format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return f.extension;
  return "";
}

std::string ExportGraphText(const OrbinMgr& graph, OrbinExportFormat format) {
  switch (format) {
  case OrbinExportFormat::GraphML:
    return GraphMLText(graph);
  case OrbinExportFormat::Gexf:
    return GexfText(graph);
  case OrbinExportFormat::Dot:
    return DotText(graph);
  }
  // Reached only by a value outside the enum.
  return std::string();
}

bool ExportGraph(const OrbinMgr& graph, const char* path, OrbinExportFormat format,
                 std::string* error) {
  // The text is complete in memory before the writer is called, so the whole export has to fit
  // there at once.
  const std::string text = ExportGraphText(graph, format);
  return WriteFileReplacing(path, text.data(), text.size(), error);
}
