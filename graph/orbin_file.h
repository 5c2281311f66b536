// Graph files: "Node" and "Link" blocks of plain text, saved by the program and loaded (merging)
// by the Load command, by dropping files on the 3D view and by the command line.
//
// A name with a blank or tab, or a text with a line break, cannot be written in the plain form:
// the name would be cut at the blank and the break would end the line. A file holding any such
// text starts with the statement "GraphFormat 2" (ignored by readers that do not know it) and in
// it '%', CR and LF in texts, and also blank and tab in names, are written as %25, %0D, %0A, %20
// and %09. Files without that line are the plain form, read exactly as always. (None of these
// bytes can be the second byte of a code page 950 character, so escaping is byte-safe.)
#pragma once

#include <string>

class OrbinMgr;

// The statement that marks an escaped file.
constexpr const char* kEscapedFormatKeyword = "GraphFormat";
constexpr const char* kEscapedFormatLine = "GraphFormat 2\r\n";

// Where a block is written, and whether texts are escaped.
struct OrbinWriter {
  std::string bytes;
  bool escaped = false;

  // A name word of a header line.
  void Name(const char* name);
  // A text value: the rest of a key line.
  void Text(const char* text);
  void Raw(const char* text) { bytes += text; }
};

// True when some name or text of the graph needs the escaped form.
bool GraphNeedsEscaping(const OrbinMgr& mgr);
// Undoes the escaping of one name or text, in place of the given string.
std::string UnescapeGraphText(const char* text);
