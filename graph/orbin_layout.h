// The label push of the spring layout: nodes whose label boxes overlap on screen push each other
// apart in the screen plane. Each frame the boxes go into a grid of screen cells, so that a node
// meets only the nodes whose boxes can overlap its own, yet every node's velocity gets the bits a
// visit of every pair would give it.
//
// Nodes whose labels lie at one screen point (a file of links alone leaves every node at the
// origin) all overlap, and a visit of their pairs is quadratic: 5 frames of 16,000 such nodes
// took 385 times as long as the same nodes spread out (bench/bench_layout.cpp). Between two of
// them the push is a zero vector, and adding it can change a velocity only once: it turns a
// component that is -0 into +0 (where the zero vector's component is +0), after which no sum
// gives -0 again. So such a point is filed as one group, and of the pushes between its members
// only the first each member receives is made, from the group's first opaque member (and, to
// that one, from the second): linear in the group's size, with the same bits.
//
// Cells are found by key through a table, not searched for, and their boxes are tested in order,
// so that a node is read only when its box overlaps: 5 frames of 16,000 labels spread out took
// 51 ms before, 40 ms so, and a frame of a hub of 10,000 links 65 ms before, 30 ms so.
#pragma once

#include "engine/core/kr_math.h"

#include <cstdint>
#include <vector>

class OrbinNode;

// The world of the layout: simulated positions stay within +-kPositionBound per component, and
// graph files are read within it. Spring constants are read within +-kSpringBound, so that a
// spring's force stays finite at any length the world allows.
constexpr float kPositionBound = 1000;
constexpr float kSpringBound = 1e6f;

class OrbinLabelGrid {
public:
  // Files every node's label box (screenRect) and finds the labels at one point, for the pushes
  // of this frame's opaque nodes (opacity is read now). Storage is kept between frames.
  void Build(OrbinNode* const* nodes, int32_t count);
  // Calls visit(m) once for every node m != n whose box overlaps n's box, except the pushes
  // between labels at one point that cannot change a velocity (see above). For the pushes of
  // the frame: n is opaque, and the opaque nodes ask in node order. The order of the calls is not
  // fixed: each changes only m.
  template <typename Visit> void ForEachOverlap(const OrbinNode* n, Visit visit);

private:
  struct Entry {
    uint64_t cell;
    int32_t id; // a node index, or nodeCount + a group index
    bool operator<(const Entry& o) const { return cell < o.cell || (cell == o.cell && id < o.id); }
    bool operator==(const Entry& o) const { return cell == o.cell && id == o.id; }
  };
  struct CellRange {
    int32_t x0, y0, x1, y1;
  };
  // The entries of one cell: entries[begin, end).
  struct Cell {
    uint64_t key;
    int32_t begin, end;
  };
  // Nodes whose labels contain one screen point, the same to the bit: members[first, first +
  // count) in node order.
  struct Group {
    int32_t first, count;
    int32_t pusher1 = -1, pusher2 = -1; // its first two opaque members, or -1
    KRRECTF box;                        // around the members' boxes
  };

  OrbinNode* const* nodes = nullptr;
  int32_t nodeCount = 0;
  float cellSize = 64;
  std::vector<Entry> entries;      // sorted by cell
  std::vector<KRRECTF> boxes;      // per entry: the box of its node or around its group's
  std::vector<Cell> cells;         // sorted by key
  std::vector<int32_t> cellTable;  // open-addressed: cell key -> index in cells, or -1
  std::vector<int32_t> wide;       // boxes spanning too many cells, or unbounded: always checked
  std::vector<uint32_t> seen;      // per id: the query that last collected it
  std::vector<int32_t> candidates; // result of one query
  uint32_t query = 0;
  std::vector<Group> groups;
  std::vector<int32_t> members;   // of every group
  std::vector<int32_t> groupOf;   // per node: its group, or -1
  std::vector<int32_t> pointSlot; // scratch of Build: open-addressed table of points
  std::vector<int32_t> nextAt;    // scratch of Build: the next node at the same point
  std::vector<CellRange> ranges;  // scratch of Build: each node's cells
  std::vector<char> filedScratch; // scratch of Build: whether a node is filed in cells

  bool RangeOf(const OrbinNode* n, CellRange* range) const;
  static uint64_t CellKey(int32_t x, int32_t y) {
    return (uint64_t)(uint32_t)x << 32 | (uint32_t)y;
  }
  int32_t FindCell(uint64_t key) const;
  void FindGroups(const std::vector<char>& filed);
  void IndexCells();
  void Collect(const OrbinNode* n);
};

// Label boxes overlap when n.left <= m.right, n.right >= m.left, n.top <= m.bottom and
// n.bottom >= m.top.
inline bool LabelBoxesOverlap(const KRRECTF& a, const KRRECTF& b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}
bool LabelBoxesOverlap(const OrbinNode* n, const OrbinNode* m);

template <typename Visit> void OrbinLabelGrid::ForEachOverlap(const OrbinNode* n, Visit visit) {
  Collect(n);
  for (int32_t index : candidates) visit(nodes[index]);
}
