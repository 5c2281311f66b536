#include "graph/orbin_framing.h"

#include "engine/core/kr_camera.h"
#include "engine/core/kr_msg.h"
#include "graph/orbin_mgr.h"

#include <algorithm>
#include <vector>

OrbinFraming FrameNodes(OrbinNode* const* nodes, int32_t count, const krCamera& camera) {
  if (!nodes || count <= 0) return {KRVEC3(), kStartCameraDistance};
  // Summed in double: ten thousand positions of a few hundred units lose no precision.
  double sum[3] = {0, 0, 0};
  for (int32_t i = 0; i < count; ++i) {
    sum[0] += nodes[i]->pos.x, sum[1] += nodes[i]->pos.y, sum[2] += nodes[i]->pos.z;
  }
  const KRVEC3 centre{(float)(sum[0] / count), (float)(sum[1] / count), (float)(sum[2] / count)};
  std::vector<float> distances((size_t)count);
  for (int32_t i = 0; i < count; ++i) distances[(size_t)i] = Vec3Length(nodes[i]->pos - centre);
  const size_t rank = (distances.size() * 85) / 100;
  std::nth_element(distances.begin(), distances.begin() + (long)rank, distances.end());
  const float radius = std::max(1.0f, distances[rank]);
  // A window taller than wide sees less across than up and down.
  float tanHalf = camera.tanHalfFov;
  if (camera.aspect > 0 && camera.aspect < 1) tanHalf *= camera.aspect;
  if (!(tanHalf > 0)) return {centre, kStartCameraDistance};
  return {centre, std::max(kStartCameraDistance, radius / tanHalf)};
}

bool TakeFramingKey(defInputState& input) {
  if (!input.keyPressed) return false;
  input.keyPressed = 0;
  if (input.keys[win::kVkControl] || input.keys[win::kVkMenu]) return false;
  return input.lastKey == 'F' || input.lastKey == win::kVkHome;
}

void OrbinMgr::FrameGraph() {
  const OrbinFraming framing = FrameNodes(nodes.data, nodes.count, camera);
  // The camera follows a selection (ControlCamera): drop it, as the middle button does, or the
  // camera would be pulled straight back to it.
  if (selected) selected->SetTextColor(0xFFFFFFFFu);
  selected = nullptr;
  camera.goalTarget = framing.target;
  camera.orbit.z = framing.distance;
}
