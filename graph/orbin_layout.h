// The label push of the spring layout: nodes whose label boxes overlap on screen push each other
// apart in the screen plane. Each frame the boxes go into a sorted grid of screen cells, so that
// a node meets only the nodes whose boxes can overlap its own, yet every node still receives the
// pushes of exactly the overlapping nodes, in node order, as a visit of every pair would give.
#pragma once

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
  // Files every node's label box (screenRect). Storage is kept between frames.
  void Build(OrbinNode* const* nodes, int32_t count);
  // Calls visit(m) for every node m != n whose box overlaps n's box, in ascending node order.
  template <typename Visit> void ForEachOverlap(const OrbinNode* n, Visit visit);

private:
  struct Entry {
    uint64_t cell;
    int32_t node;
    bool operator<(const Entry& o) const {
      return cell < o.cell || (cell == o.cell && node < o.node);
    }
  };
  struct CellRange {
    int32_t x0, y0, x1, y1;
  };

  OrbinNode* const* nodes = nullptr;
  int32_t nodeCount = 0;
  float cellSize = 64;
  std::vector<Entry> entries;      // sorted by cell
  std::vector<int32_t> wide;       // boxes spanning too many cells, or unbounded: always checked
  std::vector<uint32_t> seen;      // per node index: the query that last collected it
  std::vector<int32_t> candidates; // scratch of one query
  uint32_t query = 0;

  bool RangeOf(const OrbinNode* n, CellRange* range) const;
  static uint64_t CellKey(int32_t x, int32_t y) {
    return (uint64_t)(uint32_t)x << 32 | (uint32_t)y;
  }
  void Collect(const OrbinNode* n);
};

// Label boxes overlap when n.left <= m.right, n.right >= m.left, n.top <= m.bottom and
// n.bottom >= m.top.
bool LabelBoxesOverlap(const OrbinNode* n, const OrbinNode* m);

#include "graph/orbin_node.h"

template <typename Visit> void OrbinLabelGrid::ForEachOverlap(const OrbinNode* n, Visit visit) {
  Collect(n);
  for (int32_t index : candidates) {
    OrbinNode* m = nodes[index];
    if (m != n && LabelBoxesOverlap(n, m)) visit(m);
  }
}
