// Framing the whole graph: where the camera looks and from how far, so that the graph fills the
// view. `orbin render` frames its picture with it; the 3D view glides there when a graph is
// loaded and when the user presses F or Home (OrbinMgr::FrameGraph).
#pragma once

#include "engine/core/kr_math.h"

#include <cstdint>

class OrbinNode;
class krCamera;
struct defInputState;

struct OrbinFraming {
  KRVEC3 target;  // the middle of the nodes
  float distance; // from the target to the eye
};

// The start camera looks at the origin from this far (its orbit's distance).
constexpr float kStartCameraDistance = 20;

// The framing of `count` nodes for the field of view and aspect of `camera`: their mean drawn
// position, from far enough that the nodes within the 85th percentile of distances from it fit
// the narrower half-angle of the view (a few far outliers may fall outside the picture rather
// than shrink everything else), never nearer than the start camera. No nodes: the start camera's
// framing.
OrbinFraming FrameNodes(OrbinNode* const* nodes, int32_t count, const krCamera& camera);

// True, once per key-down message, when it was F or Home without Ctrl or Alt. Takes the input
// state's key-pressed flag.
bool TakeFramingKey(defInputState& input);
