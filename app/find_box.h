// CFindBox: what the main window's find box does with what the user types. The frame connects it
// to the bar (gtkui::FindBar) and shows Status() beside the entry:
//   opened:              Open(text)    the graph's texts are read again; the bar's text is kept
//   text changed:        Search(text)  matches are counted as the user types; nothing moves
//   Enter, Down:         Go(true)      selects the match shown, then each next one
//   Shift+Enter, Up:     Go(false)     selects the match shown, then each previous one
// Selecting is a click's selection: the camera follows the node (OrbinFinder::SelectCurrent).
#pragma once

#include "graph/orbin_find.h"

#include <string>

class OrbinMgr;

class CFindBox {
public:
  explicit CFindBox(OrbinMgr& graph) : finder(graph) {}

  // The box was opened with `utf8` in its entry: names and infos may have changed since.
  void Open(const std::string& utf8);
  void Search(const std::string& utf8);
  // Selects the match shown when it was not gone to yet, else the next or previous one (wrapping
  // around). False without matches.
  bool Go(bool forward);

  // "k of n" for the match shown, "no match", or nothing while the entry is empty.
  std::string Status() const;
  // The entry has text and nothing matches it.
  bool Failed() const { return hasText && finder.MatchCount() == 0; }

private:
  OrbinFinder finder;
  bool hasText = false;
  bool visited = false; // the match shown was selected already
};
