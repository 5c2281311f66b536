/*
 * Turns effect file bytes into a tree of krParticle systems, or into a log line and null.
 * LoadParticleBytes passes over top-level chunks until the first system chunk, and ReadList then
 * fills that root, calling itself for child systems. Each chunk gets a reader bounded to its own
 * payload. One krEffectReader serves the whole tree, so its budget and failure reason are shared;
 * a failure returns false up through the recursion and the unfinished root is dropped.
 */
#include "engine/particles/kr_particle_file.h"

#include "engine/core/kr_colorword.h"
#include "engine/core/kr_file.h"
#include "engine/core/kr_log.h"
#include "engine/core/kr_path.h"
#include "engine/particles/kr_bytes.h"
#include "engine/particles/kr_emitter.h"
#include "engine/particles/kr_force.h"
#include "engine/particles/kr_particle.h"

#include <cstring>
#include <memory>

namespace {

// What a file has asked for so far, against the limits.
struct defEffectBudget {
  int32_t systems = 0;
  int32_t particles = 0;
};

class krEffectReader {
public:
  const char* name;
  const char* problem = nullptr; // why the file was refused
  defEffectBudget budget;

  explicit krEffectReader(const char* fileName) : name(fileName) {}

  // Keeps the first reason only, so the log names the original cause. Returning false lets callers
  // fail in one statement.
  bool Fail(const char* why) {
    if (!problem) problem = why;
    return false;
  }

  // The chunk list of `system`, up to its -1.
  bool ReadList(krParticle& system, krByteReader& in, int32_t depth) {
    for (;;) {
      if (in.Remaining() < 4) return Fail("a chunk list without its end");
      const int32_t id = in.ReadInt();
      if (id == kChunkListEnd) return true;
      const int32_t size = in.ReadInt();
      if (in.failed || size < 0 || size > in.Remaining())
        return Fail("a chunk larger than the bytes around it");
      // The payload gets its own reader and the outer one moves past it at once, so the next chunk
      // is found by the declared size, however much of the payload its handler consumes.
      krByteReader chunk(in.cur, size);
      in.Skip(size);
      switch (id) {
      case kChunkSystem: {
        // The root is read at depth 0, so a child at depth 7 is accepted and one at depth 8
        // refused.
        if (depth + 1 >= kMaxEffectDepth) return Fail("systems nested too deeply");
        if (++budget.systems > kMaxEffectSystems) return Fail("too many systems");
        auto* child = new krParticle;
        // The parent owns the child before its list is read, so when the nested read fails,
        // deleting the root frees the half-read child too.
        system.AddChild(child);
        if (!ReadList(*child, chunk, depth + 1)) return false;
        break;
      }
      case kChunkParams:
        if (!ReadParams(system, chunk)) return false;
        break;
      case kChunkEmitter:
        if (!ReadEmitter(system, chunk)) return false;
        break;
      case kChunkForce:
        if (!ReadForce(system, chunk)) return false;
        break;
      default:
        break; // unknown chunks are skipped by their size
      }
    }
  }

  bool ReadParams(krParticle& s, krByteReader& in) {
    s.baseOffset = in.ReadVec3();
    s.startVelocity = in.ReadVec3();
    s.weight = in.ReadFloat();
    s.spin = in.ReadFloat();
    const int32_t drawMode = in.ReadInt();
    const char* texture = in.ReadName(kMaxEffectName);
    // Checked before the texture name is used, since a failed read may leave no usable name.
    if (in.failed) return Fail("a short or unterminated parameter chunk");
    s.fileName.Set(texture);
    const int32_t maxParticles = in.ReadInt();
    float* block[] = {&s.startDelay, &s.duration,       &s.speed,
                      &s.speedVar,   &s.lifeMin,        &s.lifeRange,
                      &s.pitch,      &s.pitchVar,       &s.yaw,
                      &s.yawVar,     &s.size,           &s.sizeVar,
                      &s.sizeGrowth, &s.particleWeight, &s.particleWeightVar};
    for (float* f : block) *f = in.ReadFloat();
    const int32_t colorCount = in.ReadInt();
    // All kMaxColors entries are read whatever colorCount says, because the block has a fixed
    // size: 4 + 15 * 4 + 4 + 16 * 4 + 8 = 140 bytes.
    uint32_t argb[kMaxColors];
    for (uint32_t& c : argb) c = in.ReadUInt();
    s.blendSrc = in.ReadInt();
    s.blendDst = in.ReadInt();
    if (in.failed) return Fail("a short parameter chunk");
    // The pool is checked here, long before Reset allocates it.
    if (maxParticles < 0 || maxParticles > kMaxParticlesPerSystem)
      return Fail("a pool size out of range");
    // A repeated parameter chunk replaces the earlier pool size instead of adding to it: 1000
    // followed by 600 adds -400 and leaves 600 counted. The total is checked after each addition,
    // so it stays far from overflow.
    budget.particles += maxParticles - (s.maxParticles > 0 ? s.maxParticles : 0);
    if (budget.particles > kMaxEffectParticles) return Fail("too many particles in all");
    if (colorCount < 0 || colorCount > kMaxColors) return Fail("a colour count out of range");
    s.maxParticles = maxParticles;
    s.colorCount = colorCount;
    s.SetDrawMode(drawMode);
    const krColorOrder order = CurrentColorOrder();
    for (int32_t i = 0; i < kMaxColors; ++i) s.colors[i] = ArgbToNative(order, argb[i]);
    return true;
  }

  bool ReadEmitter(krParticle& s, krByteReader& in) {
    // The type name is read through a copy, leaving `in` at the start of the payload, because the
    // emitter's own Read expects its type name first.
    krByteReader peek = in;
    const char* type = peek.ReadName(kMaxEffectName);
    if (!type) return Fail("an emitter without its type name");
    krEmitter* emitter = CreateEmitter(type);
    if (!emitter) return true; // unknown types are skipped: the system emits from a point
    emitter->Read(in);
    if (in.failed) {
      // Not yet handed to the system, so it must be deleted here; SetEmitter takes ownership only
      // after a complete read.
      delete emitter;
      return Fail("a short emitter chunk");
    }
    s.SetEmitter(emitter);
    return true;
  }

  bool ReadForce(krParticle& s, krByteReader& in) {
    krByteReader peek = in;
    const char* type = peek.ReadName(kMaxEffectName);
    if (!type) return Fail("a force without its type name");
    if (s.forces.count >= kMaxForcesPerSystem) return Fail("too many forces");
    krForce* force = CreateForce(type);
    if (!force) return true; // unknown types are skipped
    force->Read(in);
    if (in.failed) {
      delete force;
      return Fail("a short force chunk");
    }
    s.forces.Add(force);
    return true;
  }
};

} // namespace

krParticle* LoadParticleBytes(const void* bytes, int32_t size, const char* name,
                              krTexture* textures) {
  if (!name) name = "";
  // Null bytes count as an empty file, which ends in the "no particle system" failure.
  krByteReader in(bytes, bytes ? size : 0);
  krEffectReader reader(name);
  std::unique_ptr<krParticle> root;
  while (!root) {
    if (in.Remaining() < 4) {
      reader.Fail("no particle system");
      break;
    }
    const int32_t id = in.ReadInt();
    if (id == kChunkListEnd) {
      reader.Fail("no particle system");
      break;
    }
    const int32_t chunkSize = in.ReadInt();
    if (in.failed || chunkSize < 0 || chunkSize > in.Remaining()) {
      reader.Fail("a chunk larger than the file");
      break;
    }
    krByteReader chunk(in.cur, chunkSize);
    in.Skip(chunkSize);
    if (id != kChunkSystem) continue;
    root = std::make_unique<krParticle>();
    // The root counts towards kMaxEffectSystems, leaving room for 255 descendants.
    reader.budget.systems = 1;
    root->name.Set(krPathBaseName(name));
    if (!reader.ReadList(*root, chunk, 0)) root.reset();
    // A broken first system refuses the file; later chunks are not tried in its place.
    if (!root) break;
  }
  if (!root) {
    LogMessage(kLogError, "%s: not a usable effect file: %s", name,
               reader.problem ? reader.problem : "unreadable");
    return nullptr;
  }
  if (textures) root->LoadTextures(*textures);
  root->BuildBuffers();
  return root.release();
}

krParticle* LoadParticleFile(const char* fileName, krTexture* textures) {
  if (!fileName || !*fileName) return nullptr;
  std::unique_ptr<krFile> file = krOpenFile(fileName, nullptr);
  if (!file) return nullptr; // the file layer has logged it
  return LoadParticleBytes(file->start, file->size, fileName, textures);
}
