// The burst: an Alt-click on a node blows every other node away from it and plays the effect
// "exp01.emi" at the node. The manager owns the running effects, advances them in Update, draws
// them at the end of the 3D pass and deletes each once it has ended.
#include "engine/particles/kr_particle.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_shadermgr.h"
#include "engine/ui/kr_uimgr.h"
#include "graph/orbin_mgr.h"

#include <cmath>

namespace {

constexpr float kBurstStrength = 60000; // velocity change = strength / distance^2
constexpr const char* kBurstEffect = "exp01.emi";

} // namespace

void OrbinNode::Burst() {
  for (OrbinNode* m : mgr->nodes) {
    if (m == this) continue;
    const KRVEC3 d = m->pos - pos;
    const float q = Vec3Dot(d, d);
    if (q == 0) continue; // coincident nodes get no kick
    m->velocity += d * (kBurstStrength / (q * std::sqrt(q)));
  }
  krTexture* textures =
      mgr->uiMgr && mgr->uiMgr->shaders ? &mgr->uiMgr->shaders->textures : nullptr;
  krParticle* effect = LoadParticleFile(kBurstEffect, textures);
  if (!effect) return;
  effect->SetLooping(false);
  effect->SetPosition(pos);
  effect->Reset();
  mgr->particles.Add(effect);
}

void OrbinMgr::UpdateBursts(float dt) {
  for (int32_t i = particles.count - 1; i >= 0; --i) {
    if (particles[i]->Update(dt)) continue;
    delete particles[i];
    particles.RemoveAt(i);
  }
}

void OrbinMgr::DrawBursts() {
  krRDevBase* device = CurrentDevice();
  if (!device || particles.count == 0) return;
  // The quads face this frame's camera: Update built them with the view of the frame before.
  KRMATRIX axes;
  device->GetViewInverse(&axes);
  const KRVEC3 eye(axes[12], axes[13], axes[14]);
  for (krParticle* effect : particles) {
    effect->UpdateVertices(eye, axes);
    effect->Draw();
  }
  // Back to the blend the rest of the frame draws with.
  device->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
}

void OrbinMgr::DeleteBursts() {
  particles.DeleteAll();
}
