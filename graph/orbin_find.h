// OrbinFinder: finding a person in the graph by a piece of a node's name or info, as the user
// types it into the find box.
//
// A node matches when its name or its info contains the query, without regard to ASCII letter
// case and in code page 950 characters: letters are folded as node names are (kr::FoldInPlace,
// which never folds the second byte of a double-byte character), and a match must begin on a
// character boundary, so that the "a" of a query never matches the second byte of a double-byte
// character. Matches are listed in node creation order.
//
// Speed: the folded names and infos of all nodes sit in one buffer (built on the first search
// after Reset or after the node count changed), so a search is one memmem scan over it; a query
// that extends the previous one re-checks only the previous matches when they are few.
// bench_find, 10^5 nodes: the first letter typed takes 0.48 ms, as long as one plain memmem scan
// over the same bytes; typing "chen mei" (8 searches) 4.6 ms against 8.6 ms for 8 such scans; the
// index is built in about 5.5 ms.
//
// Use from the find box (user-interface thread, like the graph):
//   OrbinFinder finder(TheOrbinMgr());
//   box opened:        finder.Reset();                  (texts may have changed meanwhile)
//   text changed:      finder.SearchUtf8(text);         (returns the number of matches)
//   show:              finder.Current(), finder.CurrentIndex() + 1, finder.MatchCount()
//   Enter:             finder.SelectCurrent();          (select and follow, as a click does)
//   Down / Up:         finder.Next(); finder.Previous(); (then SelectCurrent to go there)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OrbinMgr;
class OrbinNode;

class OrbinFinder {
public:
  explicit OrbinFinder(OrbinMgr& graph) : graph(graph) {}

  // Finds the nodes whose name or info contains `query` (code page 950 bytes, up to the first
  // zero byte). The current match stays when it still matches, else it is the first. An empty
  // query matches nothing. Returns the number of matches.
  int32_t Search(const char* query);
  // The same for a UTF-8 query (a GTK entry's text). A query with a character that code page 950
  // lacks matches nothing: no node text can hold it.
  int32_t SearchUtf8(const char* query);
  // Forgets the index, so that the next search reads every name and info again.
  void Reset();

  int32_t MatchCount() const { return (int32_t)matches.size(); }
  // The i-th match (0 .. MatchCount() - 1), none outside.
  OrbinNode* Match(int32_t i) const;
  // The current match and its place among the matches; none and -1 without matches.
  OrbinNode* Current() const { return Match(current); }
  int32_t CurrentIndex() const { return current; }
  // Moves to the next or previous match, wrapping around; returns it (none without matches).
  OrbinNode* Next();
  OrbinNode* Previous();
  // Selects the current match the way a click selects a node, so the camera follows it; the
  // camera comes nearer when it is farther than the start camera's distance, and a match that
  // the filters hide is shown. False without a match.
  bool SelectCurrent();

private:
  OrbinMgr& graph;
  // Per node: its folded name, a zero byte, its folded info, a zero byte. Node i's text starts
  // at starts[i]; starts[indexed] is the buffer's size.
  std::string folded;
  std::vector<uint32_t> starts;
  int32_t indexed = -1; // nodes in the index; -1: no index
  std::string query;    // the last query, folded
  std::vector<int32_t> matches;
  std::vector<int32_t> scratch;
  int32_t current = -1;

  bool IndexCurrent() const;
  void BuildIndex();
  // Every node whose text holds the folded `needle`, into `out`.
  void ScanAll(const std::string& needle, std::vector<int32_t>& out) const;
  // Node `node`'s text holds it.
  bool NodeHolds(int32_t node, const std::string& needle) const;
  void ClearMatches();
};
