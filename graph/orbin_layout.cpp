#include "graph/orbin_layout.h"

#include "graph/orbin_colour.h"
#include "graph/orbin_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// A box covering more cells than this is checked against every node instead of being filed.
constexpr int64_t kMaxCellsPerBox = 16;
constexpr float kCellLimit = 1.0e9f; // cell coordinates stay well inside int32
} // namespace

bool LabelBoxesOverlap(const OrbinNode* n, const OrbinNode* m) {
  return LabelBoxesOverlap(n->screenRect, m->screenRect);
}

// A box with a NaN edge overlaps nothing (every comparison fails), so it is not filed at all; a
// box too large or too far out for the grid goes to the always-checked list.
bool OrbinLabelGrid::RangeOf(const OrbinNode* n, CellRange* range) const {
  const KRRECTF& r = n->screenRect;
  if (std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom))
    return false;
  float x0 = std::floor(r.left / cellSize), x1 = std::floor(r.right / cellSize);
  float y0 = std::floor(r.top / cellSize), y1 = std::floor(r.bottom / cellSize);
  if (!(x0 >= -kCellLimit && x1 <= kCellLimit && y0 >= -kCellLimit && y1 <= kCellLimit) ||
      x1 < x0 || y1 < y0) {
    range->x0 = range->x1 = range->y0 = range->y1 = 0;
    range->x1 = -1; // marks "wide"
    return true;
  }
  range->x0 = (int32_t)x0, range->x1 = (int32_t)x1;
  range->y0 = (int32_t)y0, range->y1 = (int32_t)y1;
  return true;
}

void OrbinLabelGrid::Build(OrbinNode* const* nodeList, int32_t count) {
  nodes = nodeList;
  nodeCount = count;
  ++round;
  entries.clear();
  wide.clear();

  // Cells about the size of a typical box: most boxes then cover one to four cells.
  double sum = 0;
  int32_t sized = 0;
  for (int32_t i = 0; i < count; ++i) {
    const KRRECTF& r = nodes[i]->screenRect;
    double w = (double)r.right - r.left, h = (double)r.bottom - r.top;
    if (std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0 && w < 4096 && h < 4096) {
      sum += std::max(w, h);
      ++sized;
    }
  }
  cellSize = sized ? (float)std::clamp(sum / sized, 8.0, 1024.0) : 64.0f;

  ranges.resize((size_t)count);
  std::vector<char>& filed = filedScratch;
  filed.assign((size_t)count, 0);
  for (int32_t i = 0; i < count; ++i) {
    CellRange& c = ranges[(size_t)i];
    if (!RangeOf(nodes[i], &c)) continue;
    int64_t cells = (int64_t)(c.x1 - c.x0 + 1) * (int64_t)(c.y1 - c.y0 + 1);
    if (c.x1 < c.x0 || cells > kMaxCellsPerBox) {
      wide.push_back(i);
      continue;
    }
    filed[(size_t)i] = 1;
  }
  FindGroups(filed);
  if (seen.size() < (size_t)count + groups.size()) seen.resize((size_t)count + groups.size(), 0);

  for (int32_t i = 0; i < count; ++i) {
    if (!filed[(size_t)i]) continue;
    const CellRange& c = ranges[(size_t)i];
    const int32_t id = groupOf[(size_t)i] >= 0 ? count + groupOf[(size_t)i] : i;
    for (int32_t y = c.y0; y <= c.y1; ++y)
      for (int32_t x = c.x0; x <= c.x1; ++x) entries.push_back({CellKey(x, y), id});
  }
  std::sort(entries.begin(), entries.end());
  // The members of a group file it once per cell.
  if (!groups.empty()) entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  IndexCells();
  FindCrowds();
}

namespace {

uint64_t PointKey(const KRVEC3& p) {
  uint32_t x, y;
  std::memcpy(&x, &p.x, sizeof x);
  std::memcpy(&y, &p.y, sizeof y);
  return (uint64_t)x << 32 | y;
}

size_t HashSlot(uint64_t key, size_t mask) {
  return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// A label at the node's screen point: it overlaps every other label at that point.
bool ContainsItsPoint(const OrbinNode* n) {
  const KRRECTF& r = n->screenRect;
  const KRVEC3& p = n->screenPos;
  return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

} // namespace

// Nodes at the same screen point, to the bit, are chained through an open-addressed table of
// points: linear in the number of nodes.
void OrbinLabelGrid::FindGroups(const std::vector<char>& filed) {
  groups.clear();
  members.clear();
  groupOf.assign((size_t)nodeCount, -1);
  nextAt.assign((size_t)nodeCount, -1);
  size_t capacity = 16;
  while (capacity < 2 * (size_t)nodeCount) capacity *= 2;
  pointSlot.assign(capacity, -1);
  const size_t mask = capacity - 1;
  bool shared = false;
  for (int32_t i = 0; i < nodeCount; ++i) {
    if (!filed[(size_t)i] || !ContainsItsPoint(nodes[i])) continue;
    const uint64_t key = PointKey(nodes[i]->screenPos);
    size_t slot = HashSlot(key, mask);
    while (pointSlot[slot] >= 0 && PointKey(nodes[pointSlot[slot]]->screenPos) != key)
      slot = (slot + 1) & mask;
    // Each point's chain runs from its last node down to its first.
    nextAt[(size_t)i] = pointSlot[slot];
    shared |= pointSlot[slot] >= 0;
    pointSlot[slot] = i;
  }
  if (!shared) return;
  for (int32_t last : pointSlot) {
    if (last < 0 || nextAt[(size_t)last] < 0) continue;
    Group g;
    g.first = (int32_t)members.size();
    for (int32_t i = last; i >= 0; i = nextAt[(size_t)i]) members.push_back(i);
    g.count = (int32_t)members.size() - g.first;
    std::reverse(members.begin() + g.first, members.end());
    g.box = nodes[members[(size_t)g.first]]->screenRect;
    for (int32_t k = g.first; k < g.first + g.count; ++k) {
      const int32_t i = members[(size_t)k];
      const KRRECTF& r = nodes[i]->screenRect;
      g.box = {std::min(g.box.left, r.left), std::min(g.box.top, r.top),
               std::max(g.box.right, r.right), std::max(g.box.bottom, r.bottom)};
      groupOf[(size_t)i] = (int32_t)groups.size();
      if (OpacityByte(nodes[i]->color) == 0) continue;
      if (g.pusher1 < 0)
        g.pusher1 = i;
      else if (g.pusher2 < 0)
        g.pusher2 = i;
    }
    groups.push_back(g);
  }
}

// The runs of equal cells in the sorted entries, found by key through an open-addressed table,
// and the entries' boxes in the same order, so that a query tests them in order and reads a node
// only when its box overlaps.
void OrbinLabelGrid::IndexCells() {
  boxes.resize(entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    const int32_t id = entries[e].id;
    boxes[e] = id < nodeCount ? nodes[id]->screenRect : groups[(size_t)(id - nodeCount)].box;
  }
  cells.clear();
  for (int32_t i = 0; i < (int32_t)entries.size();) {
    int32_t end = i + 1;
    while (end < (int32_t)entries.size() && entries[(size_t)end].cell == entries[(size_t)i].cell)
      ++end;
    cells.push_back({entries[(size_t)i].cell, i, end, false});
    i = end;
  }
  size_t capacity = 16;
  while (capacity < 2 * cells.size()) capacity *= 2;
  cellTable.assign(capacity, -1);
  const size_t mask = capacity - 1;
  for (int32_t c = 0; c < (int32_t)cells.size(); ++c) {
    size_t slot = HashSlot(cells[(size_t)c].key, mask);
    while (cellTable[slot] >= 0) slot = (slot + 1) & mask;
    cellTable[slot] = c;
  }
}

int32_t OrbinLabelGrid::FindCell(uint64_t key) const {
  const size_t mask = cellTable.size() - 1;
  for (size_t slot = HashSlot(key, mask);; slot = (slot + 1) & mask) {
    const int32_t c = cellTable[slot];
    if (c < 0 || cells[(size_t)c].key == key) return c;
  }
}

// Every cell holding more than kCrowd entries becomes a crowd, its labels listed one by one.
void OrbinLabelGrid::FindCrowds() {
  crowds.clear();
  slots.clear();
  largestCell = 0;
  Crowd crowd;
  auto addSlot = [&](int32_t i) {
    const CellRange& r = ranges[(size_t)i];
    const OrbinNode* n = nodes[i];
    const uint32_t flags = (r.x0 == crowd.x ? kStartsInColumn : 0) |
                           (r.y0 == crowd.y ? kStartsInRow : 0) |
                           (OpacityByte(n->color) != 0 ? kOpaque : 0);
    slots.push_back({i, groupOf[(size_t)i], n->screenRect, n->screenPos.x, n->screenPos.y, flags});
  };
  for (Cell& cell : cells) {
    const int32_t held = cell.end - cell.begin;
    largestCell = std::max(largestCell, held);
    cell.crowded = held > kCrowd;
    if (!cell.crowded) continue;
    crowd.x = (int32_t)(uint32_t)(cell.key >> 32);
    crowd.y = (int32_t)(uint32_t)cell.key;
    crowd.first = (int32_t)slots.size();
    for (int32_t e = cell.begin; e < cell.end; ++e) {
      const int32_t id = entries[(size_t)e].id;
      if (id < nodeCount) {
        addSlot(id);
        continue;
      }
      // A group is filed in the cells of all its members; each member is here if its box is.
      const Group& g = groups[(size_t)(id - nodeCount)];
      for (int32_t k = g.first; k < g.first + g.count; ++k) {
        const int32_t i = members[(size_t)k];
        const CellRange& r = ranges[(size_t)i];
        if (r.x0 <= crowd.x && crowd.x <= r.x1 && r.y0 <= crowd.y && crowd.y <= r.y1) addSlot(i);
      }
    }
    crowd.count = (int32_t)slots.size() - crowd.first;
    crowds.push_back(crowd);
  }
}

void OrbinLabelGrid::Collect(const OrbinNode* n) {
  candidates.clear();
  if (++query == 0) {
    std::fill(seen.begin(), seen.end(), 0);
    query = 1;
  }
  CellRange c;
  if (!RangeOf(n, &c)) return; // a NaN box overlaps nothing
  int64_t covered = (int64_t)(c.x1 - c.x0 + 1) * (int64_t)(c.y1 - c.y0 + 1);
  if (c.x1 < c.x0 || covered > kMaxCellsPerBox) {
    // A wide box may meet anyone. It is filed nowhere, so none of its pairs is in a crowd.
    for (int32_t i = 0; i < nodeCount; ++i)
      if (nodes[i] != n && LabelBoxesOverlap(n, nodes[i])) candidates.push_back(i);
    return;
  }
  const int32_t self = n->index;
  const int32_t own =
      self >= 0 && self < nodeCount && nodes[self] == n ? groupOf[(size_t)self] : -1;
  auto add = [&](int32_t i) {
    if (nodes[i] != n && LabelBoxesOverlap(n, nodes[i])) candidates.push_back(i);
  };
  if (own >= 0) {
    seen[(size_t)(nodeCount + own)] = query;
    const Group& g = groups[(size_t)own];
    if (self == g.pusher1) {
      // The first push each other member gets from its own point.
      for (int32_t k = g.first; k < g.first + g.count; ++k) add(members[(size_t)k]);
    } else if (self == g.pusher2) {
      add(g.pusher1); // the first push the first one gets
    }
  }

  // The crowds among the box's cells, one bit per cell; their pairs are pushed in turns.
  const int32_t width = c.x1 - c.x0 + 1;
  uint32_t crowded = 0;
  int32_t open[kMaxCellsPerBox];
  int32_t openCount = 0;
  for (int32_t y = c.y0; y <= c.y1; ++y) {
    for (int32_t x = c.x0; x <= c.x1; ++x) {
      const int32_t cell = FindCell(CellKey(x, y));
      if (cell < 0) continue;
      if (cells[(size_t)cell].crowded)
        crowded |= 1u << ((y - c.y0) * width + (x - c.x0));
      else
        open[openCount++] = cell;
    }
  }
  // A filed node whose pair with n belongs to a crowd is left to the crowd's turns.
  auto addFiled = [&](int32_t i) {
    if (nodes[i] == n || !LabelBoxesOverlap(n, nodes[i])) return;
    if (crowded) {
      int32_t x, y;
      PairCell(c, ranges[(size_t)i], &x, &y);
      if (crowded >> ((y - c.y0) * width + (x - c.x0)) & 1) return;
    }
    candidates.push_back(i);
  };
  for (int32_t k = 0; k < openCount; ++k) {
    const Cell& cell = cells[(size_t)open[k]];
    for (int32_t e = cell.begin; e < cell.end; ++e) {
      if (!LabelBoxesOverlap(n->screenRect, boxes[(size_t)e])) continue;
      const int32_t id = entries[(size_t)e].id;
      if (seen[(size_t)id] == query) continue;
      seen[(size_t)id] = query;
      if (id < nodeCount) {
        addFiled(id);
        continue;
      }
      const Group& g = groups[(size_t)(id - nodeCount)];
      for (int32_t m = g.first; m < g.first + g.count; ++m) addFiled(members[(size_t)m]);
    }
  }
  for (int32_t index : wide) add(index);
}
