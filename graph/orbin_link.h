// OrbinLink: an undirected relation between two nodes, drawn as a ribbon and acting as a spring.
#pragma once

#include "engine/core/kr_math.h"
#include "graph/orbin_object.h"
#include "graph/orbin_pool.h"

#include <cstdint>

class OrbinNode;

// The part of a link's rest length its end nodes' types give: (|typeA - typeB| + 1) x 10. Types
// read from a file may be any 32-bit values, so the difference is taken in 64 bits.
inline float TypeRestLength(int32_t typeA, int32_t typeB) {
  const int64_t difference = (int64_t)typeA - (int64_t)typeB;
  return (float)((difference < 0 ? -difference : difference) + 1) * 10.0f;
}

// Half the width of a link's ribbon, in world units.
inline constexpr float kRibbonHalfWidth = 0.05f;

class OrbinLink : public OrbinObject {
public:
  int32_t unused = 0;
  KRVEC3 fromPos, toPos; // copies of the end nodes' pos, refreshed every frame
  float restLength = 0;  // world units
  int32_t value = 0;     // weight of the relation (a library tag's count); saved, not laid out
  float k = 2.0f;        // spring constant
  uint32_t color = 0xFFFFFFFFu; // only the top byte is used: the link's opacity
  OrbinNode* from;
  OrbinNode* to;

  OrbinLink(OrbinMgr* mgr, OrbinNode* from_, OrbinNode* to_)
      : OrbinObject(LinkKind, mgr), from(from_), to(to_) {}
  ORBIN_POOLED(OrbinLink)

  KRVEC3 GetPosition() const override { return (fromPos + toPos) * 0.5f; }
  void Draw() override;
  void ApplyForces(float dt) override;
  void Update(float dt) override;
  void Save(OrbinWriter& out) override;
  void Load(krReader& reader, bool escaped) override;
};
