// OrbinObject: the common base of the graph's nodes and links.
#pragma once

#include "engine/core/kr_math.h"

#include <cstdint>

class OrbinMgr;
struct OrbinWriter;
class krReader;

class OrbinObject {
public:
  enum Kind : int32_t { NodeKind = 3, LinkKind = 4 };

  int32_t kind;
  OrbinMgr* mgr;
  KRVEC3 screenPos;         // projected point: x, y in view pixels, z depth 0 (near) .. 1 (far)
  float alpha = 0;          // current opacity
  float targetAlpha = 1.0f; // opacity that alpha moves toward

  OrbinObject(int32_t kind_, OrbinMgr* mgr_) : kind(kind_), mgr(mgr_) {}
  OrbinObject(const OrbinObject&) = delete;
  OrbinObject& operator=(const OrbinObject&) = delete;
  virtual ~OrbinObject() = default;

  virtual void Update(float /*dt*/) {}      // per-frame integration
  virtual void Draw() {}                    // 3D pass
  virtual void DrawOverlay() {}             // 2D pass
  virtual void DrawHover() {}               // frame around the hovered object
  virtual void ApplyForces(float /*dt*/) {} // adds this object's forces to nodes
  virtual void ClearForces() {}
  virtual KRVEC3 GetPosition() const { return KRVEC3(); }
  // Writes this object's block of the graph file.
  virtual void Save(OrbinWriter& /*out*/) {}
  // Reads this object's block; the reader stands on the block's header line and is left behind
  // its "}" line. `escaped`: the file uses the escaped form of texts.
  virtual void Load(krReader& /*reader*/, bool /*escaped*/) {}
};
