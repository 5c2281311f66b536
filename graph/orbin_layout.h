// The label push of the spring layout: nodes whose label boxes overlap on screen push each other
// apart in the screen plane. Each frame the boxes go into a grid of screen cells, so that a node
// meets only the nodes whose boxes can overlap its own, yet every node's velocity gets the bits a
// visit of every pair would give it (crowds aside, see below).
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
//
// Crowds. Labels that truly overlap by the thousand (a hub's neighbours, placed 10 units around
// it, or a large graph seen from far away) overlap in pairs that grow with the square of their
// number: one frame of a hub of 30,000 links took 765 ms, one of 10^6 links never ended. A cell
// that holds more than kCrowd labels (the labels at one point counting once) is a crowd, whose
// pairs take turns: each frame every label of it is paired with kCrowd others of it (those at
// kCrowd / 2 offsets in the crowd's order, which move on by as many each frame), so that in about
// count / kCrowd frames every pair has pushed both ways once. A pair belongs to the cell that
// holds the top-left corner of the overlap of its boxes: it takes turns when that cell is a crowd
// and pushes at every frame, as before, when it is not. Crowds push before the nodes' own pushes
// of the frame, each label's pushes added up (ForEachCrowdPush). A frame without a crowd is the
// same to the bit as a visit of every pair. The densest scene of the tests (the equivalence
// test's labels at one point, pulled apart by springs) fills a cell with 259 labels; ordinary
// graphs (the golden scene, the demo's, the bench's 10^4 nodes in clusters of 50 or spread out)
// with at most 60. One frame of a hub of 10^6 links now takes 3.3 s, 5 times the same graph
// spread out (10^5 links: 0.39 s, 9 times). A crowd's labels are copied into slots, so that the
// turns read memory in order, and their pushes are added up in the screen plane: that took a
// frame of 10^6 links from 5.2 s to 2.8 s (with crowds of 256).
#pragma once

#include "engine/core/kr_math.h"

#include <algorithm>
#include <cmath>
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
  // A cell holding more labels than this is a crowd: each of its labels is paired with this many
  // of the others per frame.
  static constexpr int32_t kCrowd = 384;

  // Files every node's label box (screenRect) and finds the labels at one point and the crowds,
  // for the pushes of this frame's opaque nodes (opacity is read now). Storage is kept between
  // frames; each call is the next frame of the crowds' turns.
  void Build(OrbinNode* const* nodes, int32_t count);
  // Calls visit(m) once for every node m != n whose box overlaps n's box, except the pushes
  // between labels at one point that cannot change a velocity (see above) and the pairs that
  // belong to a crowd. For the pushes of the frame: n is opaque, and the opaque nodes ask in node
  // order. The order of the calls is not fixed: each changes only m.
  template <typename Visit> void ForEachOverlap(const OrbinNode* n, Visit visit);
  // Calls visit(a, b) once for each pair of overlapping labels whose turn in a crowd is this
  // frame; each of the two pushes the other when it is opaque.
  template <typename Visit> void ForEachCrowdedPair(Visit visit) const;
  // Calls visit(m, x, y) for each label m of each crowd with the sum of the unit screen
  // directions (x right, y down) away from the opaque labels it meets there this frame: its
  // pushes of the frame in that crowd, added up.
  template <typename Visit> void ForEachCrowdPush(Visit visit);

  // Of the last Build: the most labels one cell holds (a point's group counting once), and the
  // number of crowds.
  int32_t LargestCell() const { return largestCell; }
  int32_t CrowdCount() const { return (int32_t)crowds.size(); }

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
    bool crowded;
  };
  // Nodes whose labels contain one screen point, the same to the bit: members[first, first +
  // count) in node order.
  struct Group {
    int32_t first, count;
    int32_t pusher1 = -1, pusher2 = -1; // its first two opaque members, or -1
    KRRECTF box;                        // around the members' boxes
  };
  // A label of a crowd, with what the turns need of it, so that they read memory in order.
  struct Slot {
    int32_t node;
    int32_t group; // or -1
    KRRECTF box;
    float x, y; // screen point
    uint32_t flags;
  };
  // A pair of boxes that both cover a crowd's cell belongs to it when one of them starts in the
  // crowd's column of cells and one in its row.
  static constexpr uint32_t kStartsInColumn = 1, kStartsInRow = 2,
                            kStartsHere = kStartsInColumn | kStartsInRow, kOpaque = 4;
  struct ScreenPush {
    float x, y;
  };
  // A crowded cell: its labels slots[first, first + count), the members of its groups each on
  // their own.
  struct Crowd {
    int32_t x, y;
    int32_t first, count;
  };

  OrbinNode* const* nodes = nullptr;
  int32_t nodeCount = 0;
  float cellSize = 64;
  uint32_t round = 0;              // frames built, for the crowds' turns
  int32_t largestCell = 0;         // of the last Build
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
  std::vector<Crowd> crowds;      // in cell order
  std::vector<Slot> slots;        // of every crowd
  std::vector<ScreenPush> pushes; // scratch of ForEachCrowdPush: per slot of a crowd
  std::vector<int32_t> pointSlot; // scratch of Build: open-addressed table of points
  std::vector<int32_t> nextAt;    // scratch of Build: the next node at the same point
  std::vector<CellRange> ranges;  // each node's cells
  std::vector<char> filedScratch; // scratch of Build: whether a node is filed in cells

  bool RangeOf(const OrbinNode* n, CellRange* range) const;
  static uint64_t CellKey(int32_t x, int32_t y) {
    return (uint64_t)(uint32_t)x << 32 | (uint32_t)y;
  }
  // The cell that a pair of overlapping boxes belongs to, from their cells: the one holding the
  // top-left corner of their overlap, which both boxes cover.
  static void PairCell(const CellRange& a, const CellRange& b, int32_t* x, int32_t* y) {
    *x = std::max(a.x0, b.x0);
    *y = std::max(a.y0, b.y0);
  }
  int32_t FindCell(uint64_t key) const;
  void FindGroups(const std::vector<char>& filed);
  void IndexCells();
  void FindCrowds();
  void Collect(const OrbinNode* n);
  // Calls visit(a, b) with the crowd's slot indices of each pair whose turn is this frame.
  template <typename Visit> void ForEachTurn(const Crowd& crowd, Visit visit) const;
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

template <typename Visit> void OrbinLabelGrid::ForEachTurn(const Crowd& crowd, Visit visit) const {
  const Slot* s = slots.data() + crowd.first;
  const int32_t count = crowd.count, half = count / 2;
  // kCrowd / 2 offsets out of 1..half a frame, each pair pushing both ways: kCrowd pushes per
  // label. With an even count the pairs of offset half come twice round: once is enough.
  const int32_t turns = std::min<int32_t>(kCrowd / 2, half);
  const int32_t start = (int32_t)((uint64_t)round * (uint64_t)turns % (uint64_t)half);
  int32_t offsets[kCrowd / 2], limits[kCrowd / 2], partners[kCrowd / 2];
  for (int32_t t = 0; t < turns; ++t) {
    offsets[t] = (start + t) % half + 1;
    limits[t] = 2 * offsets[t] == count ? offsets[t] : count;
  }
  for (int32_t i = 0; i < count; ++i) {
    const Slot& a = s[i];
    // The partners first, without branches: about a fifth of the pairs tested are pushed, in no
    // order a branch could learn.
    int32_t found = 0;
    for (int32_t t = 0; t < turns; ++t) {
      int32_t k = i + offsets[t];
      k -= k >= count ? count : 0;
      const Slot& b = s[k];
      const bool here = ((a.flags | b.flags) & kStartsHere) == kStartsHere;
      const bool apart = (a.group != b.group) | (a.group < 0); // a point's own pushes are not here
      const bool overlap = (a.box.left <= b.box.right) & (a.box.right >= b.box.left) &
                           (a.box.top <= b.box.bottom) & (a.box.bottom >= b.box.top);
      partners[found] = k;
      found += (i < limits[t]) & here & apart & overlap;
    }
    for (int32_t f = 0; f < found; ++f) visit(i, partners[f]);
  }
}

template <typename Visit> void OrbinLabelGrid::ForEachCrowdedPair(Visit visit) const {
  for (const Crowd& crowd : crowds) {
    const Slot* s = slots.data() + crowd.first;
    ForEachTurn(crowd, [&](int32_t a, int32_t b) { visit(nodes[s[a].node], nodes[s[b].node]); });
  }
}

template <typename Visit> void OrbinLabelGrid::ForEachCrowdPush(Visit visit) {
  for (const Crowd& crowd : crowds) {
    const Slot* s = slots.data() + crowd.first;
    pushes.assign((size_t)crowd.count, {0, 0});
    ForEachTurn(crowd, [&](int32_t a, int32_t b) {
      float x = s[b].x - s[a].x, y = s[b].y - s[a].y;
      const float length = std::sqrt(x * x + y * y);
      if (!std::isfinite(length)) return; // too far apart to measure, as for a single push
      if (length > 0) x /= length, y /= length;
      if (s[a].flags & kOpaque) pushes[(size_t)b].x += x, pushes[(size_t)b].y += y;
      if (s[b].flags & kOpaque) pushes[(size_t)a].x -= x, pushes[(size_t)a].y -= y;
    });
    for (int32_t i = 0; i < crowd.count; ++i)
      visit(nodes[s[i].node], pushes[(size_t)i].x, pushes[(size_t)i].y);
  }
}
