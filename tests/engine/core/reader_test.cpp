#include "engine/core/kr_file.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writable bytes with a zero behind them, as a file buffer has.
struct Bytes {
  std::vector<char> data;
  explicit Bytes(const std::string& text) : data(text.begin(), text.end()) { data.push_back(0); }
  char* get() { return data.data(); }
  int32_t size() const { return int32_t(data.size() - 1); }
};

// Every statement of a reader, each as its keyword followed by "|word" per further word.
std::vector<std::string> Statements(krReader& reader) {
  std::vector<std::string> out;
  while (char* key = reader.NextStatement()) {
    std::string s = key;
    while (char* word = reader.NextWord()) s += std::string("|") + word;
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> FileStatements(const std::string& text) {
  Bytes bytes(text);
  krReader reader(bytes.get(), bytes.size(), "t.ui");
  return Statements(reader);
}

} // namespace

TEST(Reader, LineEndsAndTheFinalLine) {
  const std::vector<std::string> expected = {"Pos|1|2", "Size|3", "Last|x"};
  EXPECT_EQ(FileStatements("Pos 1 2\nSize 3\nLast x"), expected);
  EXPECT_EQ(FileStatements("Pos 1 2\r\nSize 3\r\nLast x\r\n"), expected);
  EXPECT_EQ(FileStatements("Pos 1 2\r\nSize 3\r\nLast x\r"), expected);

  // Over zero-terminated text a final piece without a line end is not a line.
  Bytes text("Pos 1 2\nSize 3\nLast x");
  krReader reader(text.get());
  EXPECT_EQ(Statements(reader), (std::vector<std::string>{"Pos|1|2", "Size|3"}));
  EXPECT_EQ(reader.line, 2);
}

TEST(Reader, ReadLineCountsLinesAndKeepsEmptyOnes) {
  Bytes bytes("a\n\nb\r\n");
  krReader reader(bytes.get(), bytes.size(), "f");
  std::vector<std::string> lines;
  while (char* l = reader.ReadLine()) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(reader.line, 3);
  EXPECT_EQ(reader.ReadLine(), nullptr);
  EXPECT_EQ(reader.line, 3);
}

TEST(Reader, ZeroByteInsideAFileOnlyCutsItsOwnLine) {
  std::string text = "A 1\nB 2";
  text += '\0';
  text += " hidden\nC 3\nD 4";
  Bytes bytes(text);
  krReader reader(bytes.get(), bytes.size(), "f");
  EXPECT_EQ(Statements(reader), (std::vector<std::string>{"A|1", "B|2", "C|3", "D|4"}));
  EXPECT_EQ(reader.line, 4);
}

TEST(Reader, LeadingLineFeedDoesNotTouchTheByteBeforeTheText) {
  // The text starts one byte into the block; that byte is a carriage return that belongs to
  // someone else and must stay as it is.
  Bytes block("\r\nKey 1\n");
  krReader reader(block.get() + 1, block.size() - 1, "f");
  EXPECT_STREQ(reader.ReadLine(), "");
  EXPECT_EQ(block.data[0], '\r');
  EXPECT_STREQ(reader.NextStatement(), "Key");
}

TEST(Reader, CommentsAndBlankLinesAreSkipped) {
  const char* text = "// heading\n"
                     "\\\\ old style\n"
                     "   \t \n"
                     "\n"
                     "A 1\n"
                     "/* start\n"
                     "B 2\n"
                     "//nested\n"
                     "*/ end\n"
                     "C 3 // trailing\n"
                     "//x\n";
  EXPECT_EQ(FileStatements(text), (std::vector<std::string>{"A|1", "C|3|//|trailing"}));
}

// A reader over part of a text tells whether its end fell inside a block comment, which a caller
// that splits a text between readers needs to know.
TEST(Reader, EndInsideABlockCommentIsReported) {
  struct Case {
    const char* text;
    bool open;
  } cases[] = {
      {"A 1\n/* start\nB 2\n", true},
      {"A 1\n/* start\n*/\n", false},
      {"A 1\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Bytes bytes(c.text);
    krReader reader(bytes.get(), bytes.size(), "c");
    while (reader.NextStatement()) {
    }
    EXPECT_EQ(reader.commentOpen, c.open) << c.text;
  }
  // A statement found clears it again.
  Bytes bytes("/* x\n*/\nA 1\n");
  krReader reader(bytes.get(), bytes.size(), "c");
  EXPECT_STREQ(reader.NextStatement(), "A");
  EXPECT_FALSE(reader.commentOpen);
}

TEST(Reader, RestOfTheLineKeepsFurtherBlanks) {
  Bytes bytes("HyperLink http://a b  c\nInfo\nNetworks\t\tx\n");
  krReader reader(bytes.get(), bytes.size(), "g");
  ASSERT_STREQ(reader.NextStatement(), "HyperLink");
  EXPECT_STREQ(krWordRest(), "http://a b  c");
  ASSERT_STREQ(reader.NextStatement(), "Info");
  EXPECT_STREQ(krWordRest(), "");
  ASSERT_STREQ(reader.NextStatement(), "Networks");
  EXPECT_STREQ(krWordRest(), "\tx"); // only the one separator behind the key is consumed
}

TEST(Reader, TokeniserForgetsADestroyedReadersText) {
  {
    Bytes bytes("Key a b\n");
    krReader reader(bytes.get(), bytes.size(), "f");
    reader.NextStatement();
    EXPECT_STREQ(krWordRest(), "a b");
  }
  EXPECT_EQ(krWordRest(), nullptr);
  {
    Bytes bytes("Key a b\nLast c d");
    krReader reader(bytes.get(), bytes.size(), "f");
    reader.NextStatement();
    reader.NextStatement(); // now in the copied last line
    EXPECT_STREQ(reader.NextWord(), "c");
  }
  EXPECT_EQ(krWordRest(), nullptr);
  EXPECT_EQ(krNextWord(nullptr, " "), nullptr);
}

TEST(Reader, TokeniserSplitsAtRunsOfSeparators) {
  char text[] = ",,a,b,,c,";
  EXPECT_STREQ(krNextWord(text, ","), "a");
  EXPECT_STREQ(krNextWord(nullptr, ","), "b");
  EXPECT_STREQ(krNextWord(nullptr, ","), "c");
  EXPECT_EQ(krNextWord(nullptr, ","), nullptr);
  EXPECT_EQ(krNextWord(nullptr, ","), nullptr);
  krForgetWords(text, text + sizeof text);
}

TEST(Reader, BlockLoopReportsAMissingNumberOnceAndGoesOn) {
  // A rectangle line with three of four values, inside a nested object.
  Bytes bytes("Object Panel\n"
              "{\n"
              "  Rect 1 2 3\n"
              "  Object Child\n"
              "  {\n"
              "    Size 4\n"
              "  }\n"
              "  Text ok\n"
              "}\n"
              "Tail 5\n");
  krReader reader(bytes.get(), bytes.size(), "screen.ui");
  std::vector<std::string> seen;
  std::vector<int32_t> rect;
  std::vector<std::string> reports;

  auto loadBlock = [&](auto& self) -> void {
    while (char* key = reader.NextInBlock()) {
      seen.push_back(key);
      if (krSameWord(key, "rect")) {
        for (int i = 0; i < 4; ++i) rect.push_back(ParseInt(reader.NextWord()));
        // Report here so the test can see the text; NextInBlock would do it otherwise.
        if (const char* r = reader.ReportError()) reports.push_back(r);
      } else if (krSameWord(key, "object")) {
        self(self);
      }
    }
  };
  ASSERT_STREQ(reader.NextStatement(), "Object");
  loadBlock(loadBlock);
  EXPECT_EQ(seen, (std::vector<std::string>{"Rect", "Object", "Size", "Text"}));
  EXPECT_EQ(rect, (std::vector<int32_t>{1, 2, 3, 0}));
  EXPECT_EQ(reports, (std::vector<std::string>{"screen.ui Line 3 Error!"}));
  EXPECT_EQ(reader.errors, 1);
  EXPECT_EQ(krParseError(), 0);
  EXPECT_STREQ(reader.NextStatement(), "Tail");
}

TEST(Reader, NextInBlockReportsThePreviousStatementsLine) {
  Bytes bytes("{\nA\nB 1\n}\n");
  krReader reader(bytes.get(), bytes.size(), nullptr);
  ASSERT_STREQ(reader.NextInBlock(), "A");
  ParseFloat(reader.NextWord()); // missing: raises the flag on line 2
  ASSERT_STREQ(reader.NextInBlock(), "B");
  EXPECT_EQ(reader.errors, 1);
  EXPECT_EQ(reader.NextInBlock(), nullptr);
  EXPECT_EQ(reader.errors, 1);
  EXPECT_EQ(reader.ReportError(), nullptr);
  ParseInt(nullptr);
  EXPECT_STREQ(reader.ReportError(), " Line 4 Error!"); // a reader without a name
}

TEST(Reader, ReadUntil) {
  Bytes text("12,34,,5)");
  krReader reader(text.get());
  EXPECT_STREQ(reader.ReadUntil(","), "12");
  EXPECT_STREQ(reader.ReadUntil(","), "34");
  EXPECT_STREQ(reader.ReadUntil(","), "");
  EXPECT_EQ(reader.ReadUntil(","), nullptr);
  EXPECT_STREQ(reader.cur, "5)"); // unchanged by the failed search
  EXPECT_EQ(reader.ReadUntil(""), nullptr);
  EXPECT_EQ(reader.ReadUntil(nullptr), nullptr);

  // Over file bytes the search is bounded by the size, not by a zero byte.
  std::string withZero = std::string("a") + '\0' + "b::c";
  Bytes bytes(withZero);
  krReader file(bytes.get(), 3, "f"); // "a\0b" only
  EXPECT_EQ(file.ReadUntil("::"), nullptr);
  krReader whole(bytes.get(), bytes.size(), "f");
  char* piece = whole.ReadUntil("::");
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece, bytes.get());
  EXPECT_STREQ(whole.cur, "c");

  krReader none(static_cast<char*>(nullptr));
  EXPECT_EQ(none.ReadUntil(","), nullptr);
  EXPECT_EQ(none.ReadLine(), nullptr);
  EXPECT_EQ(none.NextStatement(), nullptr);
}

TEST(Reader, ReadBool) {
  struct Case {
    const char* word;
    bool value;
  } cases[] = {{"TRUE", true},   {"true", true},   {"1", true},  {"5", true},   {"-1", true},
               {"false", false}, {"FaLsE", false}, {"0", false}, {"no", false}, {"", false}};
  for (const Case& c : cases) {
    std::string word = c.word;
    krReader reader(word.data());
    EXPECT_EQ(reader.ReadBool(), c.value) << c.word;
  }
  krReader none(static_cast<char*>(nullptr));
  EXPECT_FALSE(none.ReadBool());
  // A reader over bytes that have no zero behind them reads only its own bytes.
  char unterminated[2] = {'1', '1'};
  krReader bytes(unterminated, 1, "f");
  EXPECT_TRUE(bytes.ReadBool());
}

TEST(Reader, OverAFileAndThroughTheOpener) {
  static const char kScript[] = "Node a\n{\nType 3\n}";
  krFile source;
  ASSERT_TRUE(source.AttachCopy("graph.txt", kScript, sizeof kScript - 1));
  {
    krReader reader(&source);
    EXPECT_STREQ(reader.name, "graph.txt");
    EXPECT_EQ(Statements(reader), (std::vector<std::string>{"Node|a", "{", "Type|3", "}"}));
    EXPECT_EQ(reader.file, nullptr);
  }
  EXPECT_EQ(source.size, int32_t(sizeof kScript - 1)); // the reader did not own the file

  static int opened;
  opened = 0;
  krFileOpener saved = krOpenFile;
  krOpenFile = [](const char* name, const char*) -> std::unique_ptr<krFile> {
    if (std::string(name) != "found.ui") return nullptr;
    ++opened;
    auto f = std::make_unique<krFile>();
    f->AttachCopy(name, "A 1\nB 2\n", 8);
    return f;
  };
  {
    krReader reader;
    EXPECT_EQ(reader.Open("missing.ui", nullptr), nullptr);
    EXPECT_EQ(reader.NextStatement(), nullptr);
    krFile* f = reader.Open("found.ui", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reader.file.get(), f);
    EXPECT_STREQ(reader.name, "found.ui");
    EXPECT_STREQ(reader.NextStatement(), "A");
    // Opening again replaces (and frees) the first file and starts counting lines afresh.
    ASSERT_NE(reader.Open("found.ui", nullptr), nullptr);
    EXPECT_STREQ(reader.NextStatement(), "A");
    EXPECT_EQ(reader.line, 1);
  }
  krOpenFile = saved;
  EXPECT_EQ(opened, 2);
}

TEST(Reader, KeywordComparison) {
  EXPECT_TRUE(krSameWord("Node", "NODE"));
  EXPECT_FALSE(krSameWord("Node", "Nodes"));
  EXPECT_FALSE(krSameWord("Nodes", "Node"));
  EXPECT_FALSE(krSameWord(nullptr, "Node"));
  EXPECT_TRUE(krHasPrefix("rgba(1", "RGB"));
  EXPECT_FALSE(krHasPrefix("RG", "RGB"));
  EXPECT_FALSE(krHasPrefix(nullptr, "RGB"));
}
