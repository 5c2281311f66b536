/*
 * Turns a tree of krParticle systems into nested chunks of bytes, saves them, and builds sample
 * trees to save. A chunk is an id, a 32-bit size and a body; the size is patched in once the body
 * is written, so chunks can nest without measuring anything beforehand. WriteParticleSystem calls
 * itself for the children, which places a whole subtree inside its parent's chunk. SaveEffectFile
 * gathers all bytes in memory before it opens the file. The sample makers return a new root that
 * the caller must delete.
 */
#include "tools/effectwriter/effect_writer.h"

#include "engine/core/kr_colorword.h"
#include "engine/particles/kr_bytes.h"
#include "engine/particles/kr_emitter.h"
#include "engine/particles/kr_force.h"
#include "engine/particles/kr_particle.h"
#include "engine/particles/kr_particle_file.h"
#include "engine/render/kr_meshbase.h"

#include <cstdio>
#include <cstring>

namespace {

// Writes the id and a size to be filled in; returns where the size sits.
int32_t BeginChunk(krByteWriter& out, int32_t id) {
  out.WriteInt(id);
  // An offset, not a pointer, because it stays right even if the buffer moves while the body is
  // appended.
  const int32_t at = out.Size();
  out.WriteInt(0);
  return at;
}

// Call this right after the last byte of the body, with the offset BeginChunk gave. The size
// leaves out the id and the size field itself: with the id at 0, sizeAt is 4, and a 12-byte body
// ends at 20, so 20 - 4 - 4 = 12 is stored.
void EndChunk(krByteWriter& out, int32_t sizeAt) {
  const uint32_t size = (uint32_t)(out.Size() - sizeAt - 4);
  uint8_t* p = out.bytes.data + sizeAt;
  // Stored low byte first whatever the machine's own order: 300 (0x12C) becomes 2C 01 00 00.
  p[0] = (uint8_t)size, p[1] = (uint8_t)(size >> 8), p[2] = (uint8_t)(size >> 16);
  p[3] = (uint8_t)(size >> 24);
}

// The values carry no names or tags, so their order here is the format. Moving, adding or dropping
// one shifts everything after it for a reader.
void WriteParams(const krParticle& s, krByteWriter& out) {
  const int32_t at = BeginChunk(out, kChunkParams);
  WriteVec3(out, s.baseOffset);
  WriteVec3(out, s.startVelocity);
  out.WriteFloat(s.weight);
  out.WriteFloat(s.spin);
  out.WriteInt(s.drawMode);
  WriteName(out, s.fileName.GetText());
  out.WriteInt(s.maxParticles);
  const float block[] = {s.startDelay, s.duration,       s.speed,
                         s.speedVar,   s.lifeMin,        s.lifeRange,
                         s.pitch,      s.pitchVar,       s.yaw,
                         s.yawVar,     s.size,           s.sizeVar,
                         s.sizeGrowth, s.particleWeight, s.particleWeightVar};
  for (float f : block) out.WriteFloat(f);
  out.WriteInt(s.colorCount);
  const krColorOrder order = CurrentColorOrder();
  // Every entry of the array is written, including those past colorCount. Colours are held in the
  // current native order and converted, so the file has ARGB whichever order is in use.
  for (uint32_t c : s.colors) out.WriteUInt(NativeToArgb(order, c));
  out.WriteInt(s.blendSrc);
  out.WriteInt(s.blendDst);
  EndChunk(out, at);
}

} // namespace

void WriteParticleSystem(const krParticle& system, krByteWriter& out) {
  const int32_t at = BeginChunk(out, kChunkSystem);
  WriteParams(system, out);
  // A system without an emitter gets no emitter chunk at all, not an empty one.
  if (system.emitter) {
    const int32_t e = BeginChunk(out, kChunkEmitter);
    system.emitter->Write(out);
    EndChunk(out, e);
  }
  for (const krForce* force : system.forces) {
    const int32_t f = BeginChunk(out, kChunkForce);
    force->Write(out);
    EndChunk(out, f);
  }
  // Each child is a complete system chunk of its own, written before this one is closed, so this
  // chunk's size covers all descendants.
  for (const krParticle* child : system.children) WriteParticleSystem(*child, out);
  // The end mark is a bare id with no size after it. It belongs to the body, so it must come
  // before EndChunk.
  out.WriteInt(kChunkListEnd);
  EndChunk(out, at);
}

std::string EffectFileBytes(const krParticle& root) {
  krByteWriter out;
  WriteParticleSystem(root, out);
  // The length is passed explicitly because the bytes contain zeros, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<const char*>(out.Data()), (size_t)out.Size());
}

bool SaveEffectFile(const krParticle& root, const char* path, std::string* error) {
  // Built before the file is opened, since "wb" empties an existing one.
  const std::string bytes = EffectFileBytes(root);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    if (error) *error = std::string("cannot write ") + path;
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here first. The
  // file is closed even after a short write.
  const bool closed = std::fclose(file) == 0;
  if (!(written && closed)) {
    if (error) *error = std::string("cannot write ") + path;
    return false;
  }
  return true;
}

namespace {

// The settings both layers of the burst share.
void SetBurstCommon(krParticle& s) {
  s.fileName.Set("smallglow.jpg");
  s.blendSrc = s.blendDst = 2; // one, one: additive
  const uint32_t ramp[4] = {0xC3C4F1FF, 0xF6FDDDAD, 0x55581E00, 0x00000000};
  s.colorCount = 4;
  // The ramp is listed as ARGB and converted to native order here; WriteParams converts it back,
  // so the file holds the listed values.
  const krColorOrder order = CurrentColorOrder();
  for (int i = 0; i < 4; ++i) s.colors[i] = ArgbToNative(order, ramp[i]);
  s.startDelay = 0;
  s.duration = 0.1f;
  s.speed = 1, s.speedVar = 1;
  s.pitch = 90, s.pitchVar = 360;
  s.yaw = 0, s.yawVar = 360;
  s.sizeGrowth = 0;
  s.particleWeight = 1, s.particleWeightVar = 1;
  // Made anew on each call, so the two layers of the burst never share an emitter or a force.
  krEmitter* sphere = CreateEmitter("Sphere");
  sphere->SetParam(0, "1"); // Radius
  sphere->SetParam(1, "1"); // Width
  s.SetEmitter(sphere);
  krForce* gravity = CreateForce("Gravity");
  gravity->SetParamByName("Pos", "0 0 0");
  gravity->SetParamByName("GForce", "-10000"); // pushes outward
  s.forces.Add(gravity);
}

} // namespace

krParticle* MakeBurstEffect() {
  auto* outer = new krParticle;
  // The shared settings go in first; the lines after it fill in what differs between the layers.
  SetBurstCommon(*outer);
  outer->SetDrawMode(krParticle::kDrawPoint);
  outer->maxParticles = 1000;
  outer->lifeMin = 1.0f, outer->lifeRange = 0.5f;
  outer->size = 0.2f, outer->sizeVar = 0.2f;
  auto* child = new krParticle;
  SetBurstCommon(*child);
  child->SetDrawMode(krParticle::kDrawLine);
  child->maxParticles = 100;
  child->lifeMin = 0.2f, child->lifeRange = 0.2f;
  child->size = 0.2f, child->sizeVar = 0;
  outer->AddChild(child);
  return outer;
}

namespace {

// A looping fountain of each emitter type in turn, one child per type below the root.
krParticle* MakeEveryEmitter() {
  const char* types[] = {"Line", "Rect", "Plane", "Disk", "Sphere", "Points", "Mesh"};
  auto* root = new krParticle;
  root->maxParticles = 8;
  root->duration = 1;
  root->lifeMin = 0.5f, root->lifeRange = 0.5f;
  root->size = 0.3f;
  root->colorCount = 2;
  // All four bytes are equal, so this needs no conversion to native order.
  root->colors[0] = 0xFFFFFFFFu;
  root->fileName.Set("smallglow.jpg");
  for (const char* type : types) {
    auto* child = new krParticle;
    child->maxParticles = 5;
    child->duration = 0.5f;
    child->speed = 2, child->speedVar = 1;
    child->lifeMin = 0.3f;
    child->pitch = 45, child->yawVar = 360;
    child->colorCount = 3;
    child->colors[1] = 0x80FF8000u;
    krEmitter* emitter = CreateEmitter(type);
    // The cast gives null for other emitter types, so only the Points emitter is given points and
    // only the Mesh emitter a triangle.
    if (auto* points = dynamic_cast<krEmitterPoints*>(emitter)) {
      points->points.Add(KRVEC3(1, 0, 0));
      points->points.Add(KRVEC3(0, 2, 0));
    }
    if (auto* mesh = dynamic_cast<krEmitterMesh*>(emitter)) {
      // One triangle: positions only, three 16-bit indices.
      mesh->mesh->Create(0x2, 3, 3);
      const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
      uint8_t* v = nullptr;
      uint8_t* i = nullptr;
      mesh->mesh->Lock(&v, &i);
      std::memcpy(v, corners, sizeof corners);
      // Indices 0, 1 and 2 go to byte offsets 0, 2 and 4. Copying bytes avoids treating the byte
      // pointer as a 16-bit one.
      for (uint16_t k = 0; k < 3; ++k) std::memcpy(i + 2 * k, &k, 2);
      mesh->mesh->Unlock();
    }
    child->SetEmitter(emitter);
    root->AddChild(child);
  }
  return root;
}

// Every force type on one spinning system, with a stretched child and a delayed grandchild.
krParticle* MakeEveryForce() {
  auto* root = new krParticle;
  root->maxParticles = 16;
  root->duration = 0.4f;
  root->speed = 3;
  root->lifeMin = 1, root->lifeRange = 1;
  root->spin = 2;
  root->weight = 1;
  root->startVelocity = KRVEC3(0, 1, 0);
  root->particleWeight = 2, root->particleWeightVar = 1;
  root->sizeGrowth = 0.5f;
  root->blendSrc = 5, root->blendDst = 6;
  // The names come from the register, so a force type added there joins this sample without a
  // change here.
  for (const char* type : krForceRegister().names) root->forces.Add(CreateForce(type));
  auto* child = new krParticle;
  child->SetDrawMode(krParticle::kDrawLine);
  child->maxParticles = 4;
  child->duration = 0.2f;
  child->lifeMin = 0.5f;
  child->speed = 1;
  child->baseOffset = KRVEC3(0, 0.5f, 0);
  auto* grandchild = new krParticle;
  grandchild->maxParticles = 2;
  grandchild->startDelay = -0.25f;
  grandchild->duration = 1;
  grandchild->lifeMin = 0.25f;
  child->AddChild(grandchild);
  // Three levels deep: when written, the grandchild's chunk closes first, then the child's, then
  // the root's.
  root->AddChild(child);
  return root;
}

} // namespace

// The table holds functions, not finished trees: a tree exists only once make is called, and each
// call gives a new one.
const defSampleEffect kSampleEffects[] = {
    {"exp01.emi", MakeBurstEffect},
    {"emitters.emi", MakeEveryEmitter},
    {"forces.emi", MakeEveryForce},
};
// Derived from the table, so a new row is counted by itself.
const int kSampleEffectCount = (int)(sizeof kSampleEffects / sizeof kSampleEffects[0]);
