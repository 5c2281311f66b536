#include "graph/orbin_node.h"

#include "graph/orbin_layout.h"
#include "graph/orbin_mgr.h"

#include <algorithm>

OrbinNode::OrbinNode(OrbinMgr* mgr_) : OrbinObject(NodeKind, mgr_) {}

void OrbinNode::ScatterNeighbours() {
  for (OrbinNode* m : neighbours) PlaceNear(m);
}

void OrbinNode::PlaceNear(OrbinNode* m) {
  // The third number drawn is x, the second y, the first z.
  float z = mgr->Random() / 32767.0f - 0.5f;
  float y = mgr->Random() / 32767.0f - 0.5f;
  float x = mgr->Random() / 32767.0f - 0.5f;
  KRVEC3 dir(x, y, z);
  Vec3Normalize(dir);
  // Within the layout's world, so that a node placed beside one at its edge reads back as placed.
  KRVEC3 at = pos + dir * 10.0f;
  m->pos = KRVEC3(std::clamp(at.x, -kPositionBound, kPositionBound),
                  std::clamp(at.y, -kPositionBound, kPositionBound),
                  std::clamp(at.z, -kPositionBound, kPositionBound));
  m->simPos = m->pos;
}

// Every node within `depth` hops gets the opacity, walking only into neighbours of the wanted
// type. A breadth-first walk reaches each such node once, at its fewest hops, which is the same
// set a depth-limited visit of every path reaches, in O(nodes + links).
void OrbinNode::SetTargetAlpha(float alpha, int32_t depth, int32_t type) {
  targetAlpha = alpha;
  if (depth <= 0) return;
  uint32_t mark = mgr->BeginWalk();
  kr::List<OrbinNode*>& queue = mgr->WalkQueue();
  queue.count = 0;
  visitMark = mark;
  queue.Add(this);
  int32_t head = 0, levelEnd = 1;
  for (int32_t level = 0; level < depth && head < queue.count; ++level) {
    for (; head < levelEnd; ++head) {
      for (OrbinNode* m : queue[head]->neighbours) {
        if (m->visitMark == mark) continue;
        if (type != -1 && m->type != type) continue;
        m->visitMark = mark;
        m->targetAlpha = alpha;
        queue.Add(m);
      }
    }
    levelEnd = queue.count;
  }
}
