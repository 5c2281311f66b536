/*
 * Keeps the single set of particle operations, with Begin2D standing in for a missing restore2D.
 */
#include "engine/ui/kr_uiparticles.h"

#include "engine/render/kr_begin2d.h"

void krUIParticleOps::Restore2D() const {
  if (restore2D)
    restore2D();
  else
    Begin2D();
}

krUIParticleOps& krUIParticles() {
  static krUIParticleOps ops;
  return ops;
}
