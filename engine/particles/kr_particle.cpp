/*
 * Runs a tree of particle systems: each owns a fixed pool of particles, an optional emitter, its
 * forces and its child systems. Reset() sizes the pool and spawns every slot; Update() then moves
 * the emission point, ages and moves the particles, respawns expired slots in place, and updates
 * the children, which follow this system's emission point through a pointer. When BuildBuffers()
 * has made a mesh, the quads are rewritten in it after each such update and Draw() submits them;
 * otherwise Draw() sends quads to the device one at a time. SetParam() and GetParam() expose the
 * settings as text by index.
 */
#include "engine/particles/kr_particle.h"

#include "engine/core/kr_colorword.h"
#include "engine/core/kr_format.h"
#include "engine/core/kr_parse.h"
#include "engine/particles/kr_emitter.h"
#include "engine/particles/kr_force.h"
#include "engine/particles/kr_value.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_texture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.28318530718f;
// Position, diffuse colour and one pair of texture coordinates; 32-bit indices once a pool has
// more quads than 16-bit indices can reach.
constexpr uint32_t kParticleFormat = 0x142;
constexpr uint32_t kIndex32 = 0x2000;
// Each quad has four vertices of its own, so 16384 quads use the indices 0 to 65535, the whole
// 16-bit range.
constexpr int32_t kMaxQuads16 = 65536 / 4;
// Texture flags of particle sprites.
constexpr uint32_t kSpriteTextureFlags = 11;

// Written straight into locked vertex memory, so the order and size of the fields must match
// kParticleFormat: 12 + 4 + 8 = 24 bytes.
struct defParticleVertex {
  KRVEC3 position;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(defParticleVertex) == 24, "the layout of format 0x142");

// Indexed by the blend factor itself; the number at the start of each text must stay equal to its
// position.
constexpr const char* kBlendNames[] = {"0 (null)",        "1 Zero",
                                       "2 One",           "3 SrcColor",
                                       "4 InvSrcColor",   "5 SrcAlpha",
                                       "6 InvSrcAlpha",   "7 DstAlpha",
                                       "8 InvDstAlpha",   "9 DstColor",
                                       "10 InvDstColor",  "11 SrcAlphaSaturate",
                                       "12 BothSrcAlpha", "13 BothInvSrcAlpha",
                                       "14 BlendFactor",  "15 InvBlendFactor"};

int32_t Clamp(int32_t v, int32_t low, int32_t high) {
  return v < low ? low : (v > high ? high : v);
}

const char* BlendName(int32_t factor) {
  return factor >= 0 && factor <= 15 ? kBlendNames[factor] : IntText(factor);
}

// Per-channel blend of two colour words by f in [0, 1], each 8-bit channel truncated.
uint32_t BlendColor(uint32_t a, uint32_t b, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float x = (float)(a >> shift & 0xFF), y = (float)(b >> shift & 0xFF);
    // f must stay within [0, 1], or a channel could leave its 8 bits and spill into its
    // neighbours. Halfway from 0 to 255 gives 127.5, stored as 127.
    out |= (uint32_t)(int32_t)(x + (y - x) * f) << shift;
  }
  return out;
}

// Works from an inverted box (low at FLT_MAX, high at -FLT_MAX), where the first point sets both
// corners. A NaN coordinate fails both comparisons and leaves the box unchanged.
void GrowBounds(KRVEC3& low, KRVEC3& high, const KRVEC3& p) {
  low.x = p.x < low.x ? p.x : low.x, low.y = p.y < low.y ? p.y : low.y;
  low.z = p.z < low.z ? p.z : low.z;
  high.x = p.x > high.x ? p.x : high.x, high.y = p.y > high.y ? p.y : high.y;
  high.z = p.z > high.z ? p.z : high.z;
}

// The float fields of the parameter block in block order: parameter indices 7 to 21.
float* BlockFloat(krParticle& p, int32_t i) {
  // The order is fixed by the parameter indices: callers pass index - 7, so 7 reaches startDelay
  // and 21 particleWeightVar. Moving an entry changes what an index means.
  float* fields[] = {&p.startDelay, &p.duration,       &p.speed,
                     &p.speedVar,   &p.lifeMin,        &p.lifeRange,
                     &p.pitch,      &p.pitchVar,       &p.yaw,
                     &p.yawVar,     &p.size,           &p.sizeVar,
                     &p.sizeGrowth, &p.particleWeight, &p.particleWeightVar};
  return i >= 0 && i < 15 ? fields[i] : nullptr;
}

} // namespace

krParticle::~krParticle() {
  Clear();
}

// Forces, children and the emitter are owned and deleted here, and deleting a child clears its own
// subtree in turn. The emitter pointer is emptied because the destructor calls this again.
void krParticle::Clear() {
  krMesh::Clear();
  forces.DeleteAll();
  children.DeleteAll();
  delete emitter;
  emitter = nullptr;
  name.Set("");
}

// Counts pool slots through the whole subtree, including particles that are not born yet or have
// expired.
int32_t krParticle::TotalParticles() const {
  int32_t n = particles.count;
  for (const krParticle* c : children) n += c->TotalParticles();
  return n;
}

// ---- Storage and set-up ----------------------------------------------------------------------

void krParticle::BuildBuffers() {
  // One quad is stored per pool slot, so this has to run again after maxParticles changes. A
  // negative maximum counts as none.
  const int32_t quads = maxParticles > 0 ? maxParticles : 0;
  const uint32_t format = quads > kMaxQuads16 ? kParticleFormat | kIndex32 : kParticleFormat;
  if (quads > 0 && Create(format, 4 * quads, 6 * quads, true)) {
    uint8_t* vertexData = nullptr;
    uint8_t* indexData = nullptr;
    if (Lock(&vertexData, &indexData) && vertexData && indexData) {
      auto* v = reinterpret_cast<defParticleVertex*>(vertexData);
      for (int32_t q = 0; q < quads; ++q) {
        // Texture coordinates and indices are written only here; the per-frame routines fill in
        // position and colour alone and must keep this corner order.
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int c = 0; c < 4; ++c) {
          v[4 * q + c] = defParticleVertex{KRVEC3(), 0, uv[c][0], uv[c][1]};
        }
        const int32_t base = 4 * q;
        // Two triangles share the diagonal between corners 1 and 2 and wind the same way; quad 1
        // gets 4, 5, 6 and 5, 7, 6.
        const int32_t order[6] = {base, base + 1, base + 2, base + 1, base + 3, base + 2};
        for (int k = 0; k < 6; ++k) {
          // The index width must follow the format the mesh was created with, or the indices would
          // be laid out wrongly.
          if (format & kIndex32) {
            reinterpret_cast<uint32_t*>(indexData)[6 * q + k] = (uint32_t)order[k];
          } else {
            reinterpret_cast<uint16_t*>(indexData)[6 * q + k] = (uint16_t)order[k];
          }
        }
      }
      Unlock();
    }
  }
  for (krParticle* c : children) c->BuildBuffers();
}

// Applies to this system alone; children keep their own mode. Draw() shows nothing of a system
// whose mode is neither 0 nor 1.
void krParticle::SetDrawMode(int32_t mode) {
  drawMode = mode;
}

// Setting the texture name as a parameter changes only fileName; the sprite itself changes when
// this is called.
void krParticle::LoadTextures(krTexture& textures) {
  texture = textures.LoadTexture(fileName.GetText(), kSpriteTextureFlags);
  for (krParticle* c : children) c->LoadTextures(textures);
}

void krParticle::SetLooping(bool on) {
  flags = on ? (uint8_t)(flags | kLooping) : (uint8_t)(flags & ~kLooping);
  for (krParticle* c : children) c->SetLooping(on);
}

void krParticle::Resume() {
  flags &= (uint8_t)~kStopped;
  for (krParticle* c : children) c->Resume();
}

// Only rebirth is blocked: living particles finish their lives, and slots still waiting at a
// negative age appear when their time comes.
void krParticle::Stop() {
  flags |= kStopped;
  for (krParticle* c : children) c->Stop();
}

// Takes ownership and deletes the previous emitter. Passing the present one again must do nothing,
// or it would be deleted while still in use.
void krParticle::SetEmitter(krEmitter* newEmitter) {
  if (newEmitter == emitter) return;
  delete emitter;
  emitter = newEmitter;
}

void krParticle::Follow(const KRVEC3* vector, krParticle* owner) {
  // The address is kept, not the value, so the vector or owner must outlive this link. With an
  // owner, its emission point is followed and `vector` goes only to the forces, whose reference
  // Update() later replaces.
  follow = owner ? &owner->emitPosition : vector;
  for (krForce* f : forces) f->reference = vector;
  for (krParticle* c : children) c->Follow(&emitPosition, this);
}

// A fixed place replaces a followed one: the pointer set by Follow() or AddChild() is dropped.
void krParticle::SetPosition(const KRVEC3& vector) {
  position = vector;
  follow = nullptr;
}

// The list takes ownership, since Clear() deletes its entries, so a child must belong to one
// parent only. It follows this system's emission point from now on.
void krParticle::AddChild(krParticle* child) {
  if (!child) return;
  child->follow = &emitPosition;
  child->parent = this;
  children.Add(child);
}

void krParticle::Reset() {
  elapsed = 0;
  spinAngle = 0;
  // The pool is sized once per reset; slots are reused in place from then on.
  const int32_t n = maxParticles > 0 ? maxParticles : 0;
  if (particles.count != n) particles.SetCount(n);
  for (defParticle& p : particles) p = defParticle();
  offset = KRVEC3();
  // Must come before the spawning below, which starts particles at emitPosition. The drift in
  // `offset` has just been zeroed, so it is not part of the sum.
  emitPosition = FollowedPosition() + baseOffset;
  velocity = startVelocity;
  const bool looping = IsLooping();
  for (int32_t i = 0; i < particles.count; ++i) {
    Spawn(i);
    // A looping system staggers its first births: Update() skips a slot until its age reaches 0,
    // so a random value of 0.25 with lifeRange 2 waits half a second. Without looping the whole
    // pool starts at once.
    if (looping) particles[i].age = -krRandomUnit() * lifeRange;
  }
  // Children come last because they start from the emission point computed above.
  for (krParticle* c : children) c->Reset();
}

void krParticle::Spawn(int32_t index) {
  if (index < 0 || index >= particles.count) return;
  defParticle& p = particles[index];
  // Without an emitter every particle is born exactly at the emission point.
  KRVEC3 start = emitPosition;
  if (emitter) emitter->Generate(start, emitPosition);
  p.position = p.prevPosition = start;
  // The variations marked Var are full widths centred on the base value: size 1 with sizeVar 0.4
  // gives 0.8 to 1.2.
  p.size = size + (krRandomUnit() - 0.5f) * sizeVar;
  p.weight = particleWeight + (krRandomUnit() - 0.5f) * particleWeightVar;
  const float pitchNow = pitch + (krRandomUnit() - 0.5f) * pitchVar;
  const float yawNow = yaw + (krRandomUnit() - 0.5f) * yawVar;
  KRVEC3 orbit(pitchNow, yawNow, 1), direction;
  SphericalOffset(orbit, direction);
  p.velocity = direction * (speed + (krRandomUnit() - 0.5f) * speedVar);
  // Unlike the other variations, this one only adds: lifeMin 1 and lifeRange 2 give lifetimes from
  // 1 to 3 seconds.
  p.lifetime = lifeMin + krRandomUnit() * lifeRange;
  p.age = 0;
  // A negative delay moves the start back along the particle's own path: with -2 and a speed of 3
  // it begins 6 units behind the birth point. prevPosition keeps the birth point itself.
  if (startDelay < 0) p.position += p.velocity * startDelay;
}

// ---- Per frame -------------------------------------------------------------------------------

void krParticle::RampColor(defParticle& p) const {
  // Without a ramp the particle keeps the colour it has.
  if (colorCount <= 0) return;
  const int32_t n = colorCount < kMaxColors ? colorCount : kMaxColors;
  if (n == 1) {
    p.color = colors[0];
    return;
  }
  // Maps the age onto the n - 1 steps of the ramp: four colours, lifetime 2 and age 1 give 1.5,
  // halfway between colours 1 and 2. A lifetime so small that the quotient becomes infinite gives
  // NaN at age 0, which the negated test below turns into 0.
  float k = (float)(n - 1) / p.lifetime * p.age;
  // Bounded before the integer conversion: a tiny or odd lifetime must not leave the ramp.
  if (!(k >= 0)) k = 0;
  if (k > (float)(n - 1)) k = (float)(n - 1);
  int32_t i = (int32_t)k;
  // At the very end of the ramp i would be the last colour and i + 1 would lie past it; stepping
  // back blends fully into the last colour instead.
  if (i > n - 2) i = n - 2;
  p.color = BlendColor(colors[i], colors[i + 1], k - (float)i);
}

bool krParticle::Update(float seconds, krParticle* /*parentSystem*/) {
  const float t = seconds;
  elapsed += t;
  // A system still waiting for its delay reports itself alive, so a caller does not take it for
  // finished; nothing else is updated.
  if (elapsed < startDelay) return true;
  // The loop restarts after the delay, not at 0: with startDelay 1 and duration 5, reaching 5.1
  // sets the clock to 1.
  if (IsLooping() && elapsed >= duration) elapsed = startDelay;
  // kAlive is worked out afresh each frame. Looping keeps it set; otherwise a living particle or
  // child has to set it further down.
  flags = (uint8_t)((flags & ~kAlive) | (IsLooping() ? kAlive : 0));

  const KRVEC3& reference = FollowedPosition();
  // The system itself is treated as a body with its own weight and age, and the forces change its
  // drift. The drift advances only inside this block, so startVelocity moves only a system that
  // has at least one force.
  if (forces.count > 0) {
    for (krForce* f : forces) {
      f->reference = &reference;
      f->Apply(t, offset, velocity, weight, elapsed);
    }
    offset += velocity * t;
  }
  // Rebuilt from its parts each frame so that drift is not added twice. Spawn() and the children
  // read it later in this same call.
  emitPosition = reference + baseOffset + offset;

  if (spin != 0) {
    spinAngle += t;
    while (spinAngle > kTwoPi) spinAngle -= kTwoPi;
    const float a = spinAngle * spin;
    const float values[8] = {
        std::sin(a),  std::cos(a),  std::sin(a + 1.5707963f),  std::cos(a + 1.5707963f),
        -std::sin(a), -std::cos(a), -std::sin(a + 1.5707963f), -std::cos(a + 1.5707963f)};
    // Places the four corners on a circle around the texture's centre whose radius is half the
    // diagonal of the unit square. At angle 0 the first pair is (0.5, 1.207), so the coordinates
    // run outside 0 to 1. Of the drawing routines, only DrawBillboards() uses them.
    for (int i = 0; i < 8; ++i) spinTexCoords[i] = values[i] * 0.707107f + 0.5f;
  }

  // Starts as an inverted box so that the first point grown into it sets both corners.
  boundsMin = KRVEC3(FLT_MAX, FLT_MAX, FLT_MAX);
  boundsMax = KRVEC3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  flags &= (uint8_t)~kSomeAlive;
  float largest = 0;
  const bool mayEmit = elapsed < duration && !(flags & kStopped);
  for (int32_t i = 0; i < particles.count; ++i) {
    defParticle& p = particles[i];
    p.age += t;
    // A slot waiting for its first birth neither moves nor adds to the bounds.
    if (p.age < 0) continue;
    // Kept before the move so that StretchedVertices() can take the direction from the last step.
    p.prevPosition = p.position;
    p.position += p.velocity * t;
    // Spawn() puts the age back to 0, so a reborn particle passes the test below and is handled as
    // living in the same frame.
    if (p.age >= p.lifetime && mayEmit) Spawn(i);
    if (p.age < p.lifetime) {
      flags |= kSomeAlive | kAlive;
      if (sizeGrowth != 0) p.size += t * sizeGrowth;
      // The forces still hold the reference set above for the system's own motion. They run after
      // the move, so a changed velocity takes effect on the next frame.
      for (krForce* f : forces) f->Apply(t, p.position, p.velocity, p.weight, p.age);
      RampColor(p);
    } else if (colorCount > 0) {
      // An expired particle that is not reborn keeps its slot, goes on moving and is still drawn,
      // so the last ramp colour decides whether it stays visible.
      p.color = colors[(colorCount < kMaxColors ? colorCount : kMaxColors) - 1];
    }
    GrowBounds(boundsMin, boundsMax, p.position);
    largest = std::fmax(largest, p.size);
  }
  // The box was grown from particle centres, so it is widened on each axis by the largest size.
  boundsMin -= KRVEC3(largest, largest, largest);
  boundsMax += KRVEC3(largest, largest, largest);

  for (krParticle* c : children) {
    // A child that has finished leaves the bounds alone; one still alive keeps this system alive
    // as well.
    if (!c->Update(t, this)) continue;
    flags |= kAlive;
    GrowBounds(boundsMin, boundsMax, c->boundsMin);
    GrowBounds(boundsMin, boundsMax, c->boundsMax);
  }

  krRDevBase* device = CurrentDevice();
  if (current && device) {
    KRMATRIX inverseView;
    device->GetViewInverse(&inverseView);
    // The inverse view matrix holds the camera: its position in elements 12 to 14, its right axis
    // in 0 to 2 and its up axis in 4 to 6.
    const KRVEC3 eye(inverseView[12], inverseView[13], inverseView[14]);
    // The children were rebuilt by their own Update.
    switch (drawMode) {
    case kDrawPoint:
      BillboardVertices(eye, inverseView);
      break;
    case kDrawLine:
      StretchedVertices(eye, inverseView);
      break;
    default:
      break;
    }
  }
  return IsAlive();
}

// Rebuilds the quads of the whole subtree for a given camera without advancing time.
void krParticle::UpdateVertices(const KRVEC3& cameraPos, const KRMATRIX& cameraAxes) {
  if (drawMode == kDrawPoint) BillboardVertices(cameraPos, cameraAxes);
  if (drawMode == kDrawLine) StretchedVertices(cameraPos, cameraAxes);
  for (krParticle* c : children) c->UpdateVertices(cameraPos, cameraAxes);
}

namespace {

// The quads of the pool, locked for writing (the caller unlocks); none without storage. n is the
// number of quads both the pool and the storage hold.
defParticleVertex* LockQuads(krParticle& s, int32_t& n) {
  uint8_t* vertexData = nullptr;
  uint8_t* indexData = nullptr;
  if (!s.current || !s.Lock(&vertexData, &indexData) || !vertexData) return nullptr;
  // The pool and the mesh are sized by separate calls and may differ: 100 particles with 40
  // vertices give 10 quads.
  n = std::min(s.particles.count, s.current->vertexCount / 4);
  return reinterpret_cast<defParticleVertex*>(vertexData);
}

// A camera-facing quad of half side `size` around the centre, in one colour.
void FacingQuad(defParticleVertex* v, const KRVEC3& centre, float size, const KRVEC3& right,
                const KRVEC3& up) {
  const KRVEC3 r = right * size, u = up * size;
  // The corner order matches the texture coordinates and indices from BuildBuffers(). A size of 1
  // makes a quad 2 units wide.
  v[0].position = centre - r - u;
  v[1].position = centre + r - u;
  v[2].position = centre - r + u;
  v[3].position = centre + r + u;
}

void QuadColor(defParticleVertex* v, uint32_t color) {
  v[0].color = v[1].color = v[2].color = v[3].color = color;
}

} // namespace

void krParticle::BillboardVertices(const KRVEC3&, const KRMATRIX& axes) {
  int32_t n = 0;
  defParticleVertex* v = LockQuads(*this, n);
  if (!v) return;
  const KRVEC3 right(axes[0], axes[1], axes[2]), up(axes[4], axes[5], axes[6]);
  for (int32_t i = 0; i < n; ++i, v += 4) {
    FacingQuad(v, particles[i].position, particles[i].size, right, up);
    QuadColor(v, particles[i].color);
  }
  Unlock();
}

void krParticle::StretchedVertices(const KRVEC3& cameraPos, const KRMATRIX& axes) {
  int32_t n = 0;
  defParticleVertex* v = LockQuads(*this, n);
  if (!v) return;
  const KRVEC3 right(axes[0], axes[1], axes[2]), up(axes[4], axes[5], axes[6]);
  for (int32_t i = 0; i < n; ++i, v += 4) {
    const defParticle& p = particles[i];
    KRVEC3 d = p.position - p.prevPosition;
    // A particle that has hardly moved, such as one just spawned, gives no usable direction from
    // its last step, so its velocity is used.
    if (std::fabs(d.x) < 0.0001f && std::fabs(d.y) < 0.0001f && std::fabs(d.z) < 0.0001f)
      d = p.velocity;
    Vec3Normalize(d);
    KRVEC3 w = cameraPos - p.position;
    Vec3Normalize(w);
    // Both vectors are normalized, so 0.9 means an angle of about 26 degrees: nearer to the line
    // of sight than that, the cross product below gets short and the strip would be seen end-on.
    if (std::fabs(Vec3Dot(d, w)) < 0.9f) {
      // The strip covers one second of travel, so a speed of 3 makes it 3 units long.
      const KRVEC3 end = p.position + d * Vec3Length(p.velocity);
      // Square to both the motion and the view direction, so the strip turns its broad side to the
      // camera.
      KRVEC3 side = Vec3Cross(d, w);
      Vec3Normalize(side);
      side *= p.size;
      v[0].position = p.position - side;
      v[1].position = p.position + side;
      v[2].position = end - side;
      v[3].position = end + side;
    } else {
      // Looking almost along the motion: a camera-facing quad.
      FacingQuad(v, p.position, p.size, right, up);
    }
    QuadColor(v, p.color);
  }
  Unlock();
}

// ---- Drawing ---------------------------------------------------------------------------------

void krParticle::Draw() {
  krRDevBase* device = CurrentDevice();
  // A mode outside this range skips only this system; its children are still drawn.
  if (device && drawMode >= 0 && drawMode <= 1) {
    if (current) {
      device->SetBlendFunc(blendSrc, blendDst);
      krMesh::Draw();
    } else {
      // A device without meshes of its own gets the same quads one call at a time, facing the
      // camera it draws with.
      KRMATRIX axes;
      device->GetViewInverse(&axes);
      DrawImmediate(KRVEC3(axes[12], axes[13], axes[14]), KRVEC3(axes[0], axes[1], axes[2]),
                    KRVEC3(axes[4], axes[5], axes[6]));
    }
  }
  for (krParticle* c : children) c->Draw();
}

void krParticle::ComputeBounds() {
  // Covers this system first; each child then computes its own subtree before its box is merged
  // in.
  krMesh::ComputeBounds();
  for (krParticle* c : children) {
    c->ComputeBounds();
    GrowBounds(boundsMin, boundsMax, c->boundsMin);
    GrowBounds(boundsMin, boundsMax, c->boundsMax);
  }
}

// Draws the subtree quad by quad for the given camera, even where a mesh exists.
void krParticle::Render(const KRVEC3& cameraPos, const KRMATRIX& cameraAxes) {
  RenderImmediate(cameraPos, KRVEC3(cameraAxes[0], cameraAxes[1], cameraAxes[2]),
                  KRVEC3(cameraAxes[4], cameraAxes[5], cameraAxes[6]));
}

void krParticle::RenderImmediate(const KRVEC3& cameraPos, const KRVEC3& right, const KRVEC3& up) {
  DrawImmediate(cameraPos, right, up);
  for (krParticle* c : children) c->RenderImmediate(cameraPos, right, up);
}

void krParticle::DrawImmediate(const KRVEC3& cameraPos, const KRVEC3& right, const KRVEC3& up) {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  device->SetBlendFunc(blendSrc, blendDst);
  // Any mode other than kDrawLine is drawn as billboards here, whereas Draw() filters the mode
  // first.
  if (drawMode == kDrawLine)
    DrawStretched(cameraPos, 0, 0);
  else
    DrawBillboards(0, right, up);
}

void krParticle::DrawBillboards(float, const KRVEC3& right, const KRVEC3& up) {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  device->SetTexture(texture, 0);
  // Overlapping translucent quads must not hide one another through the depth buffer. Depth
  // writing is still off on return.
  device->EnableDepthWrite(false);
  // Spun coordinates reach beyond the texture's edge, so the address mode is changed for these
  // quads.
  if (spin != 0) {
    device->SetQuadTexCoords(spinTexCoords, 0);
    device->SetTextureAddress(3, 0);
  }
  KRVEC3 corners[4];
  for (const defParticle& p : particles) {
    if (p.age < 0) continue;
    BillboardQuad(p.position, p.size, up, right, corners);
    device->DrawQuad(corners, p.color);
  }
  // Puts the coordinates and address mode back for later drawing; mode 1 is set whatever was
  // active before.
  if (spin != 0) {
    device->SetTextureAddress(1, 0);
    device->ResetQuadTexCoords(0);
  }
}

void krParticle::DrawStretched(const KRVEC3& cameraPos, float, float) {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  device->SetTexture(texture, 0);
  device->EnableDepthWrite(false);
  KRVEC3 corners[4];
  for (const defParticle& p : particles) {
    if (p.age < 0) continue;
    // Runs from the particle to where its velocity would take it in one second.
    SegmentQuad(p.position, p.position + p.velocity, p.size, cameraPos, corners);
    device->DrawQuad(corners, p.color);
  }
}

// ---- Copies and parameters -------------------------------------------------------------------

krParticle* krParticle::Clone() {
  // Copies the running state along with the settings, so the copy carries on from the same moment.
  // The parent link is not copied; the followed vector and the texture are shared pointers.
  auto* copy = new krParticle;
  copy->name = name;
  copy->flags = flags;
  copy->elapsed = elapsed;
  copy->follow = follow;
  copy->position = position;
  copy->baseOffset = baseOffset;
  copy->startVelocity = startVelocity;
  copy->offset = offset;
  copy->emitPosition = emitPosition;
  copy->velocity = velocity;
  copy->weight = weight;
  copy->spin = spin;
  copy->SetDrawMode(drawMode);
  copy->maxParticles = maxParticles;
  copy->startDelay = startDelay, copy->duration = duration;
  copy->speed = speed, copy->speedVar = speedVar;
  copy->lifeMin = lifeMin, copy->lifeRange = lifeRange;
  copy->pitch = pitch, copy->pitchVar = pitchVar, copy->yaw = yaw, copy->yawVar = yawVar;
  copy->size = size, copy->sizeVar = sizeVar, copy->sizeGrowth = sizeGrowth;
  copy->particleWeight = particleWeight, copy->particleWeightVar = particleWeightVar;
  copy->colorCount = colorCount;
  std::memcpy(copy->colors, colors, sizeof colors);
  copy->blendSrc = blendSrc, copy->blendDst = blendDst;
  copy->spinAngle = spinAngle;
  std::memcpy(copy->spinTexCoords, spinTexCoords, sizeof spinTexCoords);
  copy->fileName = fileName;
  copy->texture = texture;
  copy->particles.Copy(particles);
  if (emitter) copy->SetEmitter(emitter->Clone());
  // Each force is duplicated because both systems delete their own; the copy's next active
  // Update() sets its reference anew.
  for (krForce* f : forces) copy->forces.Add(f->Clone());
  // Called before the children are attached because it recurses: each cloned child has already
  // built its own buffers.
  copy->BuildBuffers();
  // AddChild() redirects the cloned child from the original's emission point to the copy's.
  for (krParticle* c : children) copy->AddChild(c->Clone());
  return copy;
}

// Parameter table:
//   0 baseOffset, 1 startVelocity (vectors)   2 weight, 3 spin            4 draw mode (0..1)
//   5 texture name                            6 maxParticles (resets)     7..21 block floats
//   22, 23 blend factors (0..15)              24 colorCount (1..16)       25..40 colours
const char* krParticle::SetParam(int32_t index, const char* text) {
  switch (index) {
  case 0:
    return ParseVectorParam(text, baseOffset);
  case 1:
    return ParseVectorParam(text, startVelocity);
  case 2:
    return ParseFloatParam(text, weight);
  case 3:
    return ParseFloatParam(text, spin);
  case 4:
    // Out-of-range numbers are clamped, not refused: "7" selects mode 1. The text returned shows
    // the value in effect.
    SetDrawMode(Clamp(ParseInt(text), 0, 1));
    return drawMode == 0 ? "0 Point" : "1 Line";
  case 5:
    fileName.Set(text);
    return fileName.GetText();
  case 6:
    maxParticles = Clamp(ParseInt(text), 0, kMaxParticlesPerSystem);
    // The pool is resized first and the mesh after it. This restarts the system and its children,
    // so all running particles are lost.
    Reset();
    BuildBuffers();
    return IntText(maxParticles);
  case 22:
  case 23: {
    int32_t& factor = index == 22 ? blendSrc : blendDst;
    factor = Clamp(ParseInt(text), 0, 15);
    return BlendName(factor);
  }
  case 24:
    colorCount = Clamp(ParseInt(text), 1, kMaxColors);
    return IntText(colorCount);
  default:
    break;
  }
  // Gives none outside 7 to 21, which lets the colour indices fall through to the next test.
  if (float* f = BlockFloat(*this, index - 7)) return ParseFloatParam(text, *f);
  if (index >= 25 && index <= 40) {
    // Colours are kept in the device's order; the text's red, green, blue and alpha go there.
    const krColorOrder order = CurrentColorOrder();
    const defColorBytes c = UnpackColor(order, colors[index - 25]);
    // The parser starts from the stored colour with red in the lowest byte: 255, 128, 0, 255
    // becomes 0xFF0080FF.
    uint32_t rgba = (uint32_t)c.r | (uint32_t)c.g << 8 | (uint32_t)c.b << 16 | (uint32_t)c.a << 24;
    const char* back = ParseRawColourParam(text, rgba);
    colors[index - 25] = PackColor(order, (int32_t)(rgba & 0xFF), (int32_t)(rgba >> 8 & 0xFF),
                                   (int32_t)(rgba >> 16 & 0xFF), (int32_t)(rgba >> 24));
    return back;
  }
  // An unknown index changes nothing and hands the text back as it came.
  return text;
}

const char* krParticle::GetParam(int32_t index, int32_t& kind) {
  switch (index) {
  case 0:
    kind = kKindVector;
    return VectorText(baseOffset);
  case 1:
    kind = kKindVector;
    return VectorText(startVelocity);
  case 2:
    kind = kKindFloat;
    return FloatText(weight);
  case 3:
    kind = kKindFloat;
    return FloatText(spin);
  case 4:
    kind = kKindChoice;
    // Unlike SetParam(), this can meet a mode set directly through SetDrawMode(), hence the third
    // answer.
    return drawMode == 0 ? "0 Point" : (drawMode == 1 ? "1 Line" : "None");
  case 5:
    kind = kKindText;
    return fileName.GetText();
  case 6:
    kind = kKindInt;
    return IntText(maxParticles);
  case 22:
    kind = kKindChoice;
    return BlendName(blendSrc);
  case 23:
    kind = kKindChoice;
    return BlendName(blendDst);
  case 24:
    kind = kKindCount;
    return IntText(colorCount);
  default:
    break;
  }
  if (const float* f = BlockFloat(*this, index - 7)) {
    kind = kKindFloat;
    return FloatText(*f);
  }
  if (index >= 25 && index <= 40) {
    kind = kKindColour;
    // Stored words follow the device's channel order, so they are unpacked with it before being
    // shown as red, green, blue and alpha.
    const defColorBytes c = UnpackColor(CurrentColorOrder(), colors[index - 25]);
    return FormatText("RGBA(%d,%d,%d,%d)", c.r, c.g, c.b, c.a);
  }
  // For an unknown index `kind` is left untouched.
  return nullptr;
}
