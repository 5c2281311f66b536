// The particle systems windows carry ("Particle" keyword). The particle code sits beside the
// widget system, so it installs its operations here when it is linked in; until then a window
// loads no particle system and AddParticle attaches nothing.
#pragma once

#include "engine/core/kr_math.h"

class krParticle;
class krUIMgr;

struct krUIParticleOps {
  // A switched-off particle system read from the effect file with the interface's texture
  // store, or none.
  krParticle* (*load)(const char* file, krUIMgr* mgr) = nullptr;
  void (*switchOn)(krParticle* p) = nullptr;
  void (*advance)(krParticle* p, float seconds) = nullptr;
  void (*draw)(krParticle* p) = nullptr;
  void (*moveTo)(krParticle* p, const KRVEC3& pos) = nullptr;
  void (*destroy)(krParticle* p) = nullptr;
  // Back to the engine's 2D projection after particles were drawn with the window camera.
  void (*restore2D)() = nullptr;

  krParticle* Load(const char* file, krUIMgr* mgr) const {
    return load ? load(file, mgr) : nullptr;
  }
  void SwitchOn(krParticle* p) const {
    if (switchOn && p) switchOn(p);
  }
  void Advance(krParticle* p, float seconds) const {
    if (advance && p) advance(p, seconds);
  }
  void Draw(krParticle* p) const {
    if (draw && p) draw(p);
  }
  void MoveTo(krParticle* p, const KRVEC3& pos) const {
    if (moveTo && p) moveTo(p, pos);
  }
  void Destroy(krParticle* p) const {
    if (destroy && p) destroy(p);
  }
  void Restore2D() const;
};

// The installed operations (all none at start).
krUIParticleOps& krUIParticles();
