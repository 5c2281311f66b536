// The per-frame step of the graph: springs, the selection's repulsion, label pushes, damping,
// integration, fading and freezing, and the projection of every object to the screen.
#include "engine/core/kr_msg.h"
#include "graph/orbin_colour.h"
#include "graph/orbin_framing.h"
#include "graph/orbin_mgr.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFadeRate = 2;         // per second
constexpr float kFrozenAlpha = 0.05f;  // a node at or below this opacity...
constexpr float kFrozenTarget = 0.01f; // ...heading below this one stops
constexpr float kGrabFactor = 20;      // spring stiffness when an end is grabbed
constexpr float kRepulsion = 1000;     // selection pushes with 1000 / distance^2
constexpr float kLabelPush = 10;       // velocity change per overlapping pair, per second
constexpr float kDamping = 4;
// Far beyond anything a layout of the world reaches: a value past these (from a spring made
// stiff by code, nodes almost at one point, or frames far longer than the host gives) would
// soon overflow into infinity and then NaN, which every spring spreads over the graph.
constexpr float kSpeedBound = 1e6f;  // world units per second, per component
constexpr float kForceBound = 1e30f; // per spring or push

// x where it lies within +-bound, else the bound it passed; NaN gives 0.
float Bounded(double x, float bound) {
  if (x >= -bound && x <= bound) return (float)x;
  if (x > bound) return bound;
  if (x < -bound) return -bound;
  return 0;
}

KRVEC3 Bounded(const KRVEC3& v, float bound) {
  return {Bounded(v.x, bound), Bounded(v.y, bound), Bounded(v.z, bound)};
}

bool IsFinite(const KRVEC3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The force of a spring whose ends lie so far apart (or at positions so broken) that float
// arithmetic cannot square the distance: measured in double, bounded, and none without a
// direction.
KRVEC3 WideSpringForce(const KRVEC3& from, const KRVEC3& to, float restLength, float stiffness) {
  const double dx = (double)to.x - from.x, dy = (double)to.y - from.y, dz = (double)to.z - from.z;
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(len > 0 && std::isfinite(len))) return KRVEC3();
  const double scale = ((double)restLength - len) * stiffness / len;
  return {Bounded(dx * scale, kForceBound), Bounded(dy * scale, kForceBound),
          Bounded(dz * scale, kForceBound)};
}

// The pushes of the labels whose turn in a crowd is this frame, each label's added up.
void PushCrowds(OrbinLabelGrid& grid, const krCamera& camera, float dt) {
  const KRVEC3 right = camera.RightAxis(), up = camera.UpAxis();
  grid.ForEachCrowdPush([&](OrbinNode* m, float x, float y) {
    m->velocity += (right * x - up * y) * (dt * kLabelPush);
  });
}

} // namespace

void OrbinNode::ClearForces() {
  force = KRVEC3();
}

void OrbinNode::ApplyForces(float dt) {
  if (OpacityByte(color) != 0) {
    if (mgr->selected == this) {
      for (OrbinNode* m : mgr->nodes) {
        if (m == this) continue;
        KRVEC3 d = m->pos - pos;
        float q = Vec3Dot(d, d);
        if (q == 0 || !std::isfinite(q)) continue;
        // Nodes closer than the push can be expressed at are left alone, like coincident ones.
        float push = kRepulsion / q;
        if (push <= kForceBound) m->force += d * (1.0f / std::sqrt(q)) * push;
      }
    }
    mgr->PushLabels(this, dt);
  }
  // Unchanged within bounds; heals a velocity that code outside the layout broke.
  velocity = Bounded(velocity, kSpeedBound);
  force -= velocity * kDamping;
}

void OrbinMgr::PushLabels(OrbinNode* n, float dt) {
  const KRVEC3 right = camera.RightAxis(), up = camera.UpAxis();
  labelGrid.ForEachOverlap(n, [&](OrbinNode* m) { PushLabel(n, m, right, up, dt); });
}

void OrbinMgr::PushLabel(OrbinNode* n, OrbinNode* m, const KRVEC3& right, const KRVEC3& up,
                         float dt) {
  KRVEC3 e = m->screenPos - n->screenPos;
  KRVEC3 w = right * e.x - up * e.y;
  float len = Vec3Length(w);
  if (!std::isfinite(len)) return; // screen points beyond what a push can be measured at
  if (len > 0) w *= 1.0f / len;
  m->velocity += w * (dt * kLabelPush);
}

void OrbinNode::Update(float dt) {
  color = 0xFFFFFFFFu;
  alpha += (targetAlpha - alpha) * dt * kFadeRate;
  if (alpha <= kFrozenAlpha && targetAlpha < kFrozenTarget) {
    alpha = 0;
    color = WithOpacity(color, 0);
    LabelColorChanged();
    return;
  }
  velocity = Bounded(velocity + force * dt, kSpeedBound);
  simPos = Bounded(simPos + velocity * dt, kPositionBound);

  KRVEC3 d = simPos - pos;
  if (Vec3Dot(d, d) <= dt)
    pos = simPos;
  else
    pos += d * std::min(dt * followRate, 1.0f); // a long frame goes to simPos, not past it
  if (!IsFinite(pos)) pos = simPos;

  screenPos = mgr->camera.WorldToScreen(pos);
  screenRect = {screenPos.x - halfWidth, screenPos.y - halfHeight, screenPos.x + halfWidth,
                screenPos.y + halfHeight};
  PlaceLabel();
  color = WithOpacity(color, OpacityOf(alpha * 255));
  LabelColorChanged();
  mgr->HoverTest(this);
}

void OrbinLink::ApplyForces(float /*dt*/) {
  if (OpacityByte(color) == 0) return;
  KRVEC3 d = to->simPos - from->simPos;
  float len = Vec3Length(d);
  float s = k;
  if (from == mgr->grabbed || to == mgr->grabbed) s *= kGrabFactor;
  KRVEC3 f;
  if (std::isfinite(len)) {
    KRVEC3 dir = len != 0 ? d * (1.0f / len) : d;
    f = Bounded(dir * ((restLength - len) * s), kForceBound);
  } else {
    f = WideSpringForce(from->simPos, to->simPos, restLength, s);
  }
  from->force -= f;
  to->force += f;
}

void OrbinLink::Update(float /*dt*/) {
  fromPos = from->pos;
  toPos = to->pos;
  screenPos = mgr->camera.WorldToScreen((fromPos + toPos) * 0.5f);
  color = WithOpacity(color, OpacityOf(std::min(from->alpha, to->alpha) * 0.5f * 255));
}

void OrbinMgr::Update(float dt) {
  DeliverPictures();
  if (TakeFramingKey(krInputState)) FrameGraph();
  ControlCamera(dt);
  hovered = nullptr;
  for (OrbinNode* node : nodes) node->ClearForces();
  labelGrid.Build(nodes.data, nodes.count);
  PushCrowds(labelGrid, camera, dt); // before the nodes' own pushes
  for (OrbinObject* object : objects) object->ApplyForces(dt);
  for (OrbinObject* object : objects) object->Update(dt);
  UpdateBursts(dt);
  Interact(dt);
}

void OrbinMgr::SetUpView(float width, float height) {
  camera.SetOrtho(width, height, 0, 1);
  if (width > 0 && height > 0) camera.SetPerspective(45, width / height, 1, 2000);
  camera.orbit = {45, 315, 20};
  camera.Orbit();
}
