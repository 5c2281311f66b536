// krParticle: a sprite particle system. A fixed pool of particles is emitted from a point or an
// emitter's shape, pushed by forces, coloured along a ramp over each particle's life, and drawn as
// camera-facing or motion-stretched textured quads with the system's blend. Child systems move
// with their parent, which is how one effect layers several systems. Systems come from effect
// files (".emi", LoadParticleFile) and are armed by their owner with SetLooping and Reset, then
// advanced with Update every frame; a one-shot system reports not alive once its emission window
// has passed and its last particle has died, and its owner then deletes it.
//
// The quads live in the mesh's vertex storage (four vertices and six indices a particle), rebuilt
// in place by every Update; Render draws the same particles one quad call at a time instead.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_str.h"
#include "engine/render/kr_mesh.h"

#include <cstdint>

class krEmitter;
class krForce;
class krTexture;

// One pool slot.
struct defParticle {
  KRVEC3 position;
  KRVEC3 velocity;     // units per second
  uint32_t color = 0;  // native colour word
  float age = 0;       // seconds since birth; negative while waiting to be born
  float lifetime = 0;  // seconds
  float size = 0;      // half the side of its quad
  float weight = 0;    // handed to the forces
  KRVEC3 prevPosition; // before the last update
};

// Bounds on what an effect may ask for, checked before anything is allocated.
constexpr int32_t kMaxParticlesPerSystem = 1 << 18;
constexpr int32_t kMaxColors = 16;

// The mesh's name is the effect file's name without folders, its fileName the texture's name and
// its texture the handle drawn with.
class krParticle : public krMesh {
public:
  enum Flags : uint8_t {
    kAlive = 0x1, // the result of the last update
    kLooping = 0x2,
    kStopped = 0x4,   // no more emission
    kSomeAlive = 0x8, // some particle was alive in the last update
  };
  enum DrawModes : int32_t { kDrawPoint = 0, kDrawLine = 1 };

  uint8_t flags = 0;
  float elapsed = 0;              // seconds since the last reset
  krEmitter* emitter = nullptr;   // owned; none emits from the point itself
  const KRVEC3* follow = nullptr; // followed position (a parent's emitPosition), or none
  KRVEC3 position;                // own position, used while follow is none
  KRVEC3 baseOffset;              // added to the followed position
  KRVEC3 startVelocity;           // the system's own velocity at each reset
  KRVEC3 offset;                  // own displacement, integrated from velocity
  KRVEC3 emitPosition;            // where particles are born this frame
  KRVEC3 velocity;                // own velocity, moved by the forces
  float weight = 0;               // own weight for the forces
  float spin = 0;                 // texture spin, radians per second; 0 none
  int32_t drawMode = kDrawPoint;  // 0 camera-facing, 1 stretched, other values nothing

  // The parameter block, in file order.
  int32_t maxParticles = 0;
  float startDelay = 0, duration = 0;
  float speed = 0, speedVar = 0;
  float lifeMin = 0, lifeRange = 0;
  float pitch = 0, pitchVar = 0, yaw = 0, yawVar = 0; // degrees
  float size = 0, sizeVar = 0;
  float sizeGrowth = 0; // per second
  float particleWeight = 0, particleWeightVar = 0;
  int32_t colorCount = 1;
  uint32_t colors[kMaxColors] = {};   // native colour words
  int32_t blendSrc = 2, blendDst = 2; // Direct3D blend factor numbers

  float spinAngle = 0;         // radians in [0, 2 pi]
  float spinTexCoords[8] = {}; // the rotated corner coordinates
  kr::List<defParticle> particles;
  kr::List<krForce*> forces; // owned
  krParticle* parent = nullptr;
  kr::List<krParticle*> children; // owned

  krParticle() = default;
  krParticle(const krParticle&) = delete;
  krParticle& operator=(const krParticle&) = delete;
  ~krParticle() override;

  // Mesh operations: clear also deletes forces, children and emitter; draw and bounds include
  // the children. Draw sets the system's blend and draws the mesh; where the device made no mesh
  // storage (Update then builds no quads) it draws the same quads through the quad call, facing
  // the device's camera.
  void Clear() override;
  void Draw() override;
  void ComputeBounds() override;

  // Vertex and index storage for maxParticles quads with their fixed texture coordinates and
  // indices; then the children.
  virtual void BuildBuffers();
  // Rebuilds the quads for the camera (position and the rows of its inverse view).
  virtual void UpdateVertices(const KRVEC3& cameraPos, const KRMATRIX& cameraAxes);
  virtual void BillboardVertices(const KRVEC3& cameraPos, const KRMATRIX& cameraAxes);
  virtual void StretchedVertices(const KRVEC3& cameraPos, const KRMATRIX& cameraAxes);
  // Advances by `seconds`; true while the system or a child is alive.
  virtual bool Update(float seconds, krParticle* parentSystem = nullptr);
  // The quad-call path: right axis the first row of the axes, up the second.
  virtual void Render(const KRVEC3& cameraPos, const KRMATRIX& cameraAxes);
  virtual void RenderImmediate(const KRVEC3& cameraPos, const KRVEC3& right, const KRVEC3& up);
  virtual void SetDrawMode(int32_t mode);
  virtual void LoadTextures(krTexture& textures);
  virtual void Reset();
  virtual void SetLooping(bool on);
  virtual void Resume();
  virtual void Stop();
  // Takes ownership of the emitter (none for a point), deleting the previous one.
  virtual void SetEmitter(krEmitter* newEmitter);
  // Follows the owner's emitPosition when an owner is given, else the vector.
  virtual void Follow(const KRVEC3* vector, krParticle* owner);
  virtual void SetPosition(const KRVEC3& vector);
  virtual void Spawn(int32_t index);
  virtual krParticle* Clone();
  // Takes ownership; the child follows this system's emitPosition.
  virtual void AddChild(krParticle* child);
  // The editing interface by parameter index (see kr_particle.cpp for the table): SetParam
  // returns the value written back (or the text unchanged for an unknown index), GetParam the
  // value with its kind (or none).
  virtual const char* SetParam(int32_t index, const char* text);
  virtual const char* GetParam(int32_t index, int32_t& kind);
  virtual void DrawBillboards(float unused, const KRVEC3& right, const KRVEC3& up);
  virtual void DrawStretched(const KRVEC3& cameraPos, float unused1, float unused2);

  bool IsAlive() const { return flags & kAlive; }
  bool IsLooping() const { return flags & kLooping; }
  // The position this system stands on: the followed one, or its own.
  const KRVEC3& FollowedPosition() const { return follow ? *follow : position; }
  // Particles in this system and all below it.
  int32_t TotalParticles() const;

private:
  void RampColor(defParticle& p) const;
  // This system's quads through the quad call (not the children's).
  void DrawImmediate(const KRVEC3& cameraPos, const KRVEC3& right, const KRVEC3& up);
};

// A new root system read from the effect file (packs first, then disk) with its textures from
// the table (none: no textures), or none: a missing or malformed file is logged and gives none.
krParticle* LoadParticleFile(const char* fileName, krTexture* textures);
// The same from bytes in memory (`name` for messages and the system's name).
krParticle* LoadParticleBytes(const void* bytes, int32_t size, const char* name,
                              krTexture* textures);
