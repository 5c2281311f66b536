#include "graph/orbin_layout.h"

#include "graph/orbin_node.h"

#include <algorithm>
#include <cmath>

namespace {
// A box covering more cells than this is checked against every node instead of being filed.
constexpr int64_t kMaxCellsPerBox = 16;
constexpr float kCellLimit = 1.0e9f; // cell coordinates stay well inside int32
} // namespace

bool LabelBoxesOverlap(const OrbinNode* n, const OrbinNode* m) {
  const KRRECTF& a = n->screenRect;
  const KRRECTF& b = m->screenRect;
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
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
  entries.clear();
  wide.clear();
  if (seen.size() < (size_t)count) seen.resize((size_t)count, 0);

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

  for (int32_t i = 0; i < count; ++i) {
    CellRange c;
    if (!RangeOf(nodes[i], &c)) continue;
    int64_t cells = (int64_t)(c.x1 - c.x0 + 1) * (int64_t)(c.y1 - c.y0 + 1);
    if (c.x1 < c.x0 || cells > kMaxCellsPerBox) {
      wide.push_back(i);
      continue;
    }
    for (int32_t y = c.y0; y <= c.y1; ++y)
      for (int32_t x = c.x0; x <= c.x1; ++x) entries.push_back({CellKey(x, y), i});
  }
  std::sort(entries.begin(), entries.end());
}

void OrbinLabelGrid::Collect(const OrbinNode* n) {
  candidates.clear();
  if (++query == 0) {
    std::fill(seen.begin(), seen.end(), 0);
    query = 1;
  }
  auto take = [&](int32_t index) {
    if (seen[(size_t)index] == query) return;
    seen[(size_t)index] = query;
    candidates.push_back(index);
  };

  CellRange c;
  if (!RangeOf(n, &c)) return; // a NaN box overlaps nothing
  int64_t cells = (int64_t)(c.x1 - c.x0 + 1) * (int64_t)(c.y1 - c.y0 + 1);
  if (c.x1 < c.x0 || cells > kMaxCellsPerBox) {
    // A wide box may meet anyone.
    for (int32_t i = 0; i < nodeCount; ++i) candidates.push_back(i);
    return;
  }
  for (int32_t y = c.y0; y <= c.y1; ++y) {
    for (int32_t x = c.x0; x <= c.x1; ++x) {
      uint64_t key = CellKey(x, y);
      auto it = std::lower_bound(entries.begin(), entries.end(), Entry{key, -1});
      for (; it != entries.end() && it->cell == key; ++it) take(it->node);
    }
  }
  for (int32_t index : wide) take(index);
  std::sort(candidates.begin(), candidates.end());
}
