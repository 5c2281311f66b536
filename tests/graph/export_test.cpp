// Export for other graph tools: GraphML and GEXF validate against the schemas in
// tests/graph/schemas (xmllint) and DOT parses with Graphviz, and every text of a graph of nasty
// code page 950 texts reads back from each as its UTF-8 form.
#include "engine/core/kr_msg.h"
#include "graph/orbin_export.h"
#include "graph/orbin_mgr.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds one graph of awkward texts, exports it as GraphML, GEXF and DOT, and has outside programs
// judge the result. NastyGraph fills the manager from kTexts and also computes the strings a
// reader should get back, so input and expectation share the same index arithmetic. Each read-back
// test writes the export to a temporary directory, has it accepted by xmllint or dot, reads the
// values out with XPath or gvpr, and compares them as text joined by one separator. Damaged copies
// must then be refused, which shows that the checkers really check.
struct Text {
  // Literals are split after a hex escape that a hex digit follows: in "a\x01" "b" the b would
  // otherwise be read as part of the escape.
  const char* cp950;
  const char* utf8; // what a reader of the export gets back
};

// The last one is empty: no node can be named so, so it is only used for the other texts.
const Text kTexts[] = {
    {"plain", "plain"},
    {"quote\"and'apos", "quote\"and'apos"},
    {"<b>&amp; \"x\"</b>", "<b>&amp; \"x\"</b>"},
    {"a\x01"
     "b\x1F"
     "c\x7F",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\x7F"}, // XML cannot hold control bytes
    {"line1\r\nline2\tTab\nend", "line1\r\nline2\tTab\nend"},
    {"\xB3\xAF\xAC\xFC\xAC\xC2", "\xE9\x99\xB3\xE7\xBE\x8E\xE7\x8E\xB2"}, // 陳美玲
    {"\xB3\\path", "\xE8\xA8\xB1path"}, // 許 has a backslash as its second byte
    {"cut\xA4", "cut?"},                // a lead byte without its second byte
    {"\xFF"
     "x",
     "?x"}, // no character of the code page
    {"back\\", "back\\"},
    {"a;b{c}--d ] -> //", "a;b{c}--d ] -> //"},
    {"http://x/?a=1&b=<2>#", "http://x/?a=1&b=<2>#"},
    {"", ""},
};
// 13 texts, of which the first 12 name nodes. The empty text has to stay last for kNodeCount to
// leave it out.
constexpr int kTextCount = sizeof kTexts / sizeof kTexts[0];
constexpr int kNodeCount = kTextCount - 1;

// Wraps round the table: node 11 with field 1 gives text 12, the empty one, and node 11 with field
// 2 gives text 0 again.
const Text& TextFor(int node, int field) {
  return kTexts[(node + field) % kTextCount];
}

// Node i is named by text i and takes the following texts for info, networks, hyperlink, icon
// and picture, so that each text appears in every field somewhere.
struct NastyGraph {
  OrbinMgr mgr;
  NastyGraph() {
    // The order matters: the links below and every expectation take mgr.nodes[i] to be node i,
    // exported under the id "n" plus i. The names must stay distinct for that to hold.
    for (int i = 0; i < kNodeCount; ++i) {
      OrbinNode* n = mgr.FindOrAddNode(kTexts[i].cp950);
      n->info.Set(TextFor(i, 1).cp950);
      n->networks.Set(TextFor(i, 2).cp950);
      n->hyperLink.Set(TextFor(i, 3).cp950);
      n->icon.url.Set(TextFor(i, 4).cp950);
      n->picture.url.Set(TextFor(i, 5).cp950);
      n->type = i % 3;
      n->pos = {1.5f * (float)i, -(float)i, 0.25f};
    }
    // X() repeats this exception for node 1, so the two must change together.
    mgr.nodes[1]->pos.x = std::nanf(""); // no format holds it: written as 0
    // Links run from the later node to the earlier one: n1 to n0 with value -3, up to n11 to n10
    // with value 67. The negative first value also tests the sign.
    for (int i = 0; i + 1 < kNodeCount; ++i)
      mgr.FindOrAddLink(mgr.nodes[i + 1], mgr.nodes[i])->value = 7 * i - 3;
    // Added last, because the GraphML test reads it back as the last edge. It brings the 11 chain
    // links to 12.
    mgr.FindOrAddLink(mgr.nodes[2], mgr.nodes[2])->value = 99; // a link to itself
  }
  // What a reader gets for node i: name, label, info, networks, hyperlink, icon, picture.
  static std::vector<std::string> Fields(int i) {
    // A node with an empty info is labelled by its name. Only node 11 gets there: its info is text
    // 12, so its label is the URL text.
    const char* label = TextFor(i, 1).cp950[0] ? TextFor(i, 1).utf8 : kTexts[i].utf8;
    return {kTexts[i].utf8,     label,
            TextFor(i, 1).utf8, TextFor(i, 2).utf8,
            TextFor(i, 3).utf8, TextFor(i, 4).utf8,
            TextFor(i, 5).utf8};
  }
  // Then its type and position.
  static std::vector<std::string> Values(int i) {
    // Gives 11 strings. Their order is a contract with the tests, which list their XPath
    // expressions in the same order: the seven texts, type, x, y, z.
    std::vector<std::string> values = Fields(i);
    values.insert(values.end(), {std::to_string(i % 3), X(i), Y(i), "0.250"});
    return values;
  }
  static std::string X(int i) {
    char s[32];
    // Three decimals, as the export writes them: node 3 gives "4.500".
    std::snprintf(s, sizeof s, "%.3f", i == 1 ? 0.0f : 1.5f * (float)i);
    return s;
  }
  static std::string Y(int i) {
    char s[32];
    // Node 0 gives "-0.000", since negating a float zero keeps the sign; the export has to print
    // it the same way.
    std::snprintf(s, sizeof s, "%.3f", -(float)i);
    return s;
  }
};

std::string Schema(const char* name) {
  return std::string(ORBIN_SOURCE_DIR) + "/tests/graph/schemas/" + name;
}

std::string Write(const TempDir& tmp, const char* name, const std::string& text) {
  const std::string path = tmp / name;
  // Binary mode keeps \r\n and lone \n as they are. The stream is a temporary, so the file is
  // flushed and closed before the path is handed to another program.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

ProgramRun Validate(const std::string& schema, const std::string& file) {
  // --nonet keeps xmllint from loading anything over the network, so schemas must resolve locally.
  // The exit status carries the verdict and --noout leaves out the document itself.
  return RunProgram({"xmllint", "--noout", "--nonet", "--schema", schema, file});
}

// The XPath's string values, joined by "|#|", as xmllint reads them.
std::string XPath(const std::string& file, const std::vector<std::string>& paths) {
  // concat needs at least two arguments, so the leading empty string makes a single path work too.
  // Paths a and b become concat("",string(a),"|#|",string(b)). string() takes the first match in
  // document order, and a path that matches nothing yields an empty string, not an error.
  std::string expression = "concat(\"\"";
  for (size_t i = 0; i < paths.size(); ++i)
    expression += (i ? ",\"|#|\",string(" : ",string(") + paths[i] + ")";
  expression += ")";
  const ProgramRun r = RunProgram({"xmllint", "--nonet", "--xpath", expression, file});
  std::string out = r.Both();
  EXPECT_EQ(r.status, 0) << out;
  // xmllint ends its result with a line break of its own; just one is removed, so that a break
  // belonging to the text would survive.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Uses the separator that XPath() and the gvpr script print, so a shifted or missing field shows
// up in the comparison.
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "|#|" : "") + parts[i];
  return out;
}

// Changes the first occurrence only. A pattern that is not found fails the test here, since the
// unchanged text would otherwise pass for a damaged document.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Duplicates stay, so a line printed twice is still noticed. A final line break adds no empty
// line: "b\na\n" gives "a" and "b".
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Same order as NastyGraph::Fields, because results are compared by position.
const char* const kTextKeys[] = {"name",      "label", "info",   "networks",
                                 "hyperlink", "icon",  "picture"};

} // namespace

TEST(Export, FormatsByNameAndExtension) {
  struct Case {
    const char* text;
    bool byName, byPath;
    OrbinExportFormat format;
  } cases[] = {
      {"graphml", true, false, OrbinExportFormat::GraphML},
      {"GEXF", true, false, OrbinExportFormat::Gexf},
      {"Dot", true, false, OrbinExportFormat::Dot},
      {"out.graphml", false, true, OrbinExportFormat::GraphML},
      {"dir/OUT.GEXF", false, true, OrbinExportFormat::Gexf},
      {"a.b/c.dot", false, true, OrbinExportFormat::Dot},
      {"graph.txt", false, false, OrbinExportFormat::Dot},
      {"x.dot/graph", false, false, OrbinExportFormat::Dot},
      {"dot", true, false, OrbinExportFormat::Dot},
      {"", false, false, OrbinExportFormat::Dot},
      {"svg", false, false, OrbinExportFormat::Dot},
  };
  for (const Case& c : cases) {
    // Starting from GraphML, a Gexf or Dot answer proves that the call stored its result. The
    // format column counts only where a match is expected.
    OrbinExportFormat format = OrbinExportFormat::GraphML;
    EXPECT_EQ(ExportFormatByName(c.text, &format), c.byName) << c.text;
    if (c.byName) {
      EXPECT_EQ(format, c.format) << c.text;
    }
    // Reset so that the answer of the lookup by name cannot pass for that of the lookup by path.
    format = OrbinExportFormat::GraphML;
    EXPECT_EQ(ExportFormatOfPath(c.text, &format), c.byPath) << c.text;
    if (c.byPath) {
      EXPECT_EQ(format, c.format) << c.text;
    }
  }
  EXPECT_FALSE(ExportFormatByName(nullptr, nullptr));
  EXPECT_FALSE(ExportFormatOfPath(nullptr, nullptr));
}

TEST(Export, GraphMLValidatesAndReadsBack) {
  NastyGraph g;
  TempDir tmp;
  const std::string text = ExportGraphText(g.mgr, OrbinExportFormat::GraphML);
  const std::string file = Write(tmp, "g.graphml", text);
  const ProgramRun valid = Validate(Schema("graphml.xsd"), file);
  ASSERT_EQ(valid.status, 0) << valid.Both();

  // local-name() matches elements whatever their namespace; a plain name in XPath 1.0 would match
  // only elements in none.
  const std::string graph = "/*[local-name()=\"graphml\"]/*[local-name()=\"graph\"]";
  for (int i = 0; i < kNodeCount; ++i) {
    SCOPED_TRACE(i);
    const std::string node =
        graph + "/*[local-name()=\"node\"][@id=\"n" + std::to_string(i) + "\"]";
    std::vector<std::string> paths;
    for (const char* key : kTextKeys) paths.push_back(node + "/*[@key=\"" + key + "\"]");
    for (const char* key : {"type", "x", "y", "z"})
      paths.push_back(node + "/*[@key=\"" + key + "\"]");
    EXPECT_EQ(XPath(file, paths), Joined(NastyGraph::Values(i)));
  }
  const std::string edge = graph + "/*[local-name()=\"edge\"]";
  // The edge count equals kNodeCount only because the 11 chain links and the self link add up to
  // 12. e0 is the first link made, n1 to n0.
  EXPECT_EQ(XPath(file, {"count(" + edge + ")", edge + "[@id=\"e0\"]/@source",
                         edge + "[@id=\"e0\"]/@target", edge + "[@id=\"e0\"]/*[@key=\"value\"]",
                         edge + "[last()]/@source", edge + "[last()]/@target",
                         edge + "[last()]/*[@key=\"value\"]"}),
            Joined({std::to_string(kNodeCount), "n1", "n0", "-3", "n2", "n2", "99"}));

  // The schema is no formality: an edge to a missing node, an undeclared key, a second node id.
  const std::string broken[] = {
      Replaced(text, "target=\"n0\"", "target=\"n99\""),
      Replaced(text, "<data key=\"info\">", "<data key=\"nothing\">"),
      Replaced(text, "<node id=\"n1\">", "<node id=\"n0\">"),
  };
  // Each damaged text differs from the validated one in a single place, so a refusal can be put
  // down to that change.
  for (const std::string& bad : broken)
    EXPECT_NE(Validate(Schema("graphml.xsd"), Write(tmp, "bad.graphml", bad)).status, 0);
}

TEST(Export, GexfValidatesAndReadsBack) {
  NastyGraph g;
  TempDir tmp;
  const std::string text = ExportGraphText(g.mgr, OrbinExportFormat::Gexf);
  const std::string file = Write(tmp, "g.gexf", text);
  const ProgramRun valid = Validate(Schema("gexf.xsd"), file);
  ASSERT_EQ(valid.status, 0) << valid.Both();

  const std::string graph = "/*[local-name()=\"gexf\"]/*[local-name()=\"graph\"]";
  for (int i = 0; i < kNodeCount; ++i) {
    SCOPED_TRACE(i);
    const std::string node =
        graph + "/*[local-name()=\"nodes\"]/*[@id=\"n" + std::to_string(i) + "\"]";
    // Left open on purpose: the key and the closing "\"]/@value" are appended for each attribute.
    // The position path likewise ends in "/@", ready for x, y or z.
    const std::string value = node + "/*[local-name()=\"attvalues\"]/*[@for=\"";
    const std::string position = node + "/*[local-name()=\"position\"]/@";
    std::vector<std::string> paths;
    // GEXF holds the label as an attribute of the node element itself, while the other texts are
    // attvalues.
    for (const char* key : kTextKeys)
      paths.push_back(std::string(key) == "label" ? node + "/@label" : value + key + "\"]/@value");
    paths.insert(paths.end(),
                 {value + "type\"]/@value", position + "x", position + "y", position + "z"});
    EXPECT_EQ(XPath(file, paths), Joined(NastyGraph::Values(i)));
  }
  const std::string edge = graph + "/*[local-name()=\"edges\"]/*";
  EXPECT_EQ(XPath(file, {"count(" + edge + ")", edge + "[@id=\"e0\"]/@source",
                         edge + "[@id=\"e0\"]/@target", edge + "[@id=\"e0\"]//@value"}),
            Joined({std::to_string(kNodeCount), "n1", "n0", "-3"}));

  // In turn: an edge from a missing node, an undeclared attribute, another version and a position
  // that is not a number. The last shows why node 1's x has to go out as 0.000.
  const std::string broken[] = {
      Replaced(text, "source=\"n1\"", "source=\"n77\""),
      Replaced(text, "for=\"info\"", "for=\"nothing\""),
      Replaced(text, "version=\"1.3\">", "version=\"1.2\">"),
      Replaced(text, "<viz:position x=\"0.000\"", "<viz:position x=\"nan\""),
  };
  for (const std::string& bad : broken)
    EXPECT_NE(Validate(Schema("gexf.xsd"), Write(tmp, "bad.gexf", bad)).status, 0);
}

TEST(Export, DotParsesWithGraphvizAndKeepsEveryText) {
  NastyGraph g;
  TempDir tmp;
  const std::string text = ExportGraphText(g.mgr, OrbinExportFormat::Dot);
  const std::string file = Write(tmp, "g.dot", text);
  const ProgramRun svg = RunProgram({"dot", "-Tsvg", "-o", tmp / "g.svg", file});
  ASSERT_EQ(svg.status, 0) << svg.Both();
  // dot can warn and still exit with 0, so its output must be empty as well.
  EXPECT_EQ(svg.Both(), "") << "no warnings";

  // Graphviz keeps a quoted string as written but for \" (labels then read \\ and \n).
  auto asParsed = [](const std::string& utf8) {
    // Working byte by byte is sound, since no byte of a multi-byte UTF-8 character equals a
    // backslash or a line break.
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
      if (utf8[i] == '\\') {
        out += "\\\\";
      } else if (utf8[i] == '\r' || utf8[i] == '\n') {
        // Skips the \n of a pair, so \r\n gives one escape and not two; a lone \r or \n gives one
        // as well.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        out += "\\n"; // one line break
      } else {
        out += utf8[i];
      }
    }
    return out;
  };
  // The N block runs for each node and the E block for each edge. Each prints one line, which
  // works because line breaks inside texts are kept as escapes.
  std::string program = "N { printf(\"%s\", $.name);";
  for (const char* key : kTextKeys)
    program += std::string(" printf(\"|#|%s\", aget($, \"") + key + "\"));";
  program += " printf(\"|#|%s|#|%s\\n\", aget($, \"type\"), aget($, \"pos\")); }"
             " E { printf(\"%s--%s=%s\\n\", $.tail.name, $.head.name, aget($, \"value\")); }";
  const std::string script = Write(tmp, "print.gvpr", program);
  const ProgramRun read = RunProgram({"gvpr", "-f", script, file});
  ASSERT_EQ(read.status, 0) << read.Both();
  std::string want;
  for (int i = 0; i < kNodeCount; ++i) {
    // The Graphviz node id comes first, then the original name as the attribute "name", so a node
    // line has 10 parts.
    std::vector<std::string> fields = {"n" + std::to_string(i)};
    for (const std::string& f : NastyGraph::Fields(i)) fields.push_back(asParsed(f));
    fields.push_back(std::to_string(i % 3));
    // Graphviz keeps a position as one attribute with commas: node 2 reads "3.000,-2.000,0.250".
    fields.push_back(NastyGraph::X(i) + "," + NastyGraph::Y(i) + ",0.250");
    want += Joined(fields) + "\n";
  }
  // Source first, as the script prints the tail before the head: from "n1--n0=-3" to
  // "n11--n10=67".
  for (int i = 0; i + 1 < kNodeCount; ++i)
    want += "n" + std::to_string(i + 1) + "--n" + std::to_string(i) + "=" +
            std::to_string(7 * i - 3) + "\n";
  want += "n2--n2=99\n";
  // gvpr visits an edge after its ends, not in file order: compare the lines as sets.
  EXPECT_EQ(SortedLines(read.Both()), SortedLines(want));

  // Graphviz is no formality either: a quote left bare ends the string early.
  const ProgramRun bad =
      RunProgram({"dot", "-Tsvg", "-o", "/dev/null",
                  Write(tmp, "bad.dot", Replaced(text, "quote\\\"and", "quote\"and"))});
  EXPECT_NE(bad.status, 0);
}

// With no nodes or links the containers are empty, and the schemas and the DOT grammar must still
// accept what is written.
TEST(Export, AnEmptyGraphIsAValidDocumentInEveryFormat) {
  OrbinMgr empty;
  TempDir tmp;
  EXPECT_EQ(Validate(Schema("graphml.xsd"),
                     Write(tmp, "e.graphml", ExportGraphText(empty, OrbinExportFormat::GraphML)))
                .status,
            0);
  EXPECT_EQ(Validate(Schema("gexf.xsd"),
                     Write(tmp, "e.gexf", ExportGraphText(empty, OrbinExportFormat::Gexf)))
                .status,
            0);
  const ProgramRun dot =
      RunProgram({"dot", "-Tsvg", "-o", "/dev/null",
                  Write(tmp, "e.dot", ExportGraphText(empty, OrbinExportFormat::Dot))});
  EXPECT_EQ(dot.status, 0) << dot.Both();
}

TEST(Export, WritesThroughTheSafeSave) {
  NastyGraph g;
  TempDir tmp;
  const std::string path = tmp / "out.gexf";
  std::string error;
  ASSERT_TRUE(ExportGraph(g.mgr, path.c_str(), OrbinExportFormat::Gexf, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Byte for byte, so saving may neither translate line ends nor add anything.
  EXPECT_EQ(written, ExportGraphText(g.mgr, OrbinExportFormat::Gexf));
  // The directory does not exist, so the save must fail and name the file in its message.
  EXPECT_FALSE(
      ExportGraph(g.mgr, (tmp / "no/such/dir/out.dot").c_str(), OrbinExportFormat::Dot, &error));
  EXPECT_NE(error.find("out.dot"), std::string::npos) << error;
}
