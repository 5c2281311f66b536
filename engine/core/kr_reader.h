// krReader: the line and word reader of every engine script and of the graph file.
//
// A script is line-based text: a statement is one line whose first word is its keyword, followed
// by values separated by spaces or tabs. An object is a keyword line, a "{" line, its statements
// and a "}" line. The reader walks the bytes in memory line by line, skips blank and comment
// lines, and hands out the first word of each statement; the caller takes the remaining words with
// the word tokeniser (NextWord) and converts them with the parsers of kr_parse.h.
//
// The reader writes into the text it reads (line ends and separators become zero bytes), so a
// buffer can be read once. Every search is bounded by the end of the bytes: a zero byte inside a
// file only cuts its own line short.
#pragma once

#include "engine/core/kr_file.h"
#include "engine/core/kr_list.h"
#include "engine/core/kr_str.h"

#include <cstdint>

class krFile;

// --- Word tokeniser -------------------------------------------------------------------------
// Splits a text into words at runs of separator characters, one word per call: start it with a
// text, continue it with none to get the next word of the same text. The separator behind each
// word is overwritten with a zero byte. There is one continuation point per thread (scripts are
// read on the UI thread only): take all words of a statement before anything else tokenises.
char* krNextWord(char* text, const char* separators);
// The same split with a continuation point of the caller's own: skips separators at `position`,
// zero-terminates the word found there, and moves `position` behind its separator.
char* krSplitWord(char*& position, const char* separators);
// The text behind the separator that ended the last word: "the rest of the line" after a keyword
// (further separators kept). Empty when the text is used up; none before any text was started.
char* krWordRest();
// Drops the continuation point when it lies in [begin, end], so that no later call reads a buffer
// that is about to be freed. Readers do this for their own text when they are destroyed.
void krForgetWords(const char* begin, const char* end);

// Separators of statement words.
constexpr const char* kWordSeparators = " \t";

// --- Parse error flag -----------------------------------------------------------------------
// Raised (set to 1) by the number parsers when they are given no text, that is when a statement
// lacks a value. Block loops report and clear it after each statement (krReader::ReportError).
// One flag per thread, like the tokeniser.
int32_t krParseError();
void krRaiseParseError();
void krClearParseError();

// --- Keyword comparison ---------------------------------------------------------------------
// ASCII letter case is ignored; none never matches.
// Inline: readers compare every statement's keyword with a few fixed words.
inline bool krSameWord(const char* a, const char* b) {
  if (!a || !b) return false;
  for (;; ++a, ++b) {
    const char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
    const char y = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}
bool krHasPrefix(const char* text, const char* prefix);

class krReader {
public:
  std::unique_ptr<krFile> file; // set only by Open
  const char* name = nullptr;   // name used in messages; none for a reader over plain text
  char* start = nullptr;        // first byte of the text
  char* cur = nullptr;          // next unread byte
  int32_t size = 0;             // byte count; -1 for zero-terminated text of unknown length
  int32_t line = 0;             // lines handed out so far (1-based number of the last line read)
  kr::List<char> lastLine;      // copy of a final line that has no line end
  int32_t errors = 0;           // bad statements reported by ReportError
  bool commentOpen = false;     // the last NextStatement reached the end inside a block comment

  krReader() = default;
  // Over zero-terminated text; the final piece behind the last line feed is not a line.
  explicit krReader(char* text);
  // Over `size` bytes (the file data of `name`); a final line without a line end is read too.
  // A size of -1 means zero-terminated text as above.
  krReader(char* bytes, int32_t size, const char* name);
  // Over a file's data; the reader does not own the file, which must outlive it.
  explicit krReader(krFile* file);
  krReader(const krReader&) = delete;
  krReader& operator=(const krReader&) = delete;
  virtual ~krReader();

  // Opens the file through the engine's file opener (packs first, then disk), keeps it and reads
  // from its start. Returns the file, or none (the reader is then empty).
  virtual krFile* Open(const char* fileName, const char* pack);

  // The next physical line without its line end (a carriage return before the line feed is
  // dropped), or none at the end.
  char* ReadLine();
  // The first word of the next statement line, skipping blank lines, lines whose first word
  // begins with "//" or "\\", and block comments from a line whose first word begins with "/*" to
  // the next line whose first word begins with "*/". None at the end. The tokeniser stands behind
  // the word: NextWord gives the further words of the line.
  char* NextStatement();
  // The next word of the current statement line, or none.
  char* NextWord() { return krNextWord(nullptr, kWordSeparators); }
  // The next statement of the current object block, or none at its "}" line or at the end of
  // the text; "{" lines are skipped. Before reading it reports a parse error left by the previous
  // statement, so a block loop is just: while (char* key = reader.NextInBlock()) { ... }.
  char* NextInBlock();
  // The text from `cur` up to the next occurrence of the separator, which is overwritten with
  // zero bytes; `cur` moves behind it. None when there is no such separator.
  char* ReadUntil(const char* separator);
  // Boolean value of the text at `cur` (a reader built over one word): see ParseBool.
  bool ReadBool() const;

  // When the parse error flag is raised: logs "%s Line %d Error!" with `name` and `line` in red,
  // clears the flag, counts the error and returns the logged text (valid until the next
  // error report of this reader). Otherwise none.
  const char* ReportError();

private:
  char* textEnd = nullptr; // one past the last byte that may be read
  KRSTR lastError;         // text of the last report

  void SetText(char* bytes, int32_t byteCount, const char* textName);
  void Release();
};
