/*
 * Fills the widget system's table of particle operations with lambdas that forward to krParticle,
 * so interface code can run effects through that table.
 */
#include "engine/particles/kr_particle_ui.h"

#include "engine/particles/kr_particle.h"
#include "engine/render/kr_shadermgr.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uiparticles.h"

void InstallParticleOps() {
  krUIParticleOps& ops = krUIParticles();
  ops.load = [](const char* file, krUIMgr* mgr) {
    // Without a manager or its shaders the effect still loads, only without textures.
    krTexture* textures = mgr && mgr->shaders ? &mgr->shaders->textures : nullptr;
    return LoadParticleFile(file, textures);
  };
  // Windows host looping effects.
  ops.switchOn = [](krParticle* p) {
    p->SetLooping(true);
    p->Reset();
  };
  ops.advance = [](krParticle* p, float seconds) { p->Update(seconds); };
  ops.draw = [](krParticle* p) { p->Draw(); };
  ops.moveTo = [](krParticle* p, const KRVEC3& pos) { p->SetPosition(pos); };
  ops.destroy = [](krParticle* p) { delete p; };
}
