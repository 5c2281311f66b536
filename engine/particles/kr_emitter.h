// krEmitter: where a particle system's new particles are born, relative to its emission point.
// Types are made by name from krEmitterRegister() (as effect files name them); each reads and
// writes its own slice of an effect file (its type name with the zero byte, then its payload) and
// exposes its settings as parameters by index.
//
//   "Line"   on a segment        "Rect"   on a parallelogram's outline   "Plane" on its area
//   "Disk"   on a ring           "Sphere" in a spherical shell           "Points" at listed points
//   "Mesh"   on a triangle mesh's surface
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_register.h"
#include "engine/particles/kr_bytes.h"

#include <cstdint>

class krMeshBase;

class krEmitter {
public:
  virtual ~krEmitter() = default;
  virtual const char* GetTypeName() const = 0;
  // Bytes in a file: the name, its zero and the payload.
  virtual int32_t GetDataSize() const;
  virtual void Write(krByteWriter& out) const;
  // Skips the name, reads the payload; a payload that does not fit sets in.failed.
  virtual void Read(krByteReader& in);
  virtual krEmitter* Clone() const = 0;
  // A birth point near `base`.
  virtual KRVEC3& Generate(KRVEC3& out, const KRVEC3& base) = 0;
  virtual const char* const* GetParamNames(int32_t& count) const = 0;
  // The value written back as text, or none for an index the type does not have.
  virtual const char* SetParam(int32_t index, const char* text) = 0;
  virtual const char* GetParam(int32_t index, int32_t& kind) = 0;

protected:
  // Emitters whose payload is a row of floats name it here (the others override the file
  // operations and keep these empty).
  virtual float* Fields() { return nullptr; }
  virtual int32_t FieldCount() const { return 0; }
};

// Births at one of a list of points.
class krEmitterPoints : public krEmitter {
public:
  kr::List<KRVEC3> points;

  const char* GetTypeName() const override { return "Points"; }
  int32_t GetDataSize() const override;
  void Write(krByteWriter& out) const override;
  void Read(krByteReader& in) override;
  krEmitter* Clone() const override;
  KRVEC3& Generate(KRVEC3& out, const KRVEC3& base) override;
  const char* const* GetParamNames(int32_t& count) const override;
  const char* SetParam(int32_t, const char*) override { return nullptr; }
  const char* GetParam(int32_t, int32_t&) override { return nullptr; }
  // The positions of every vertex of the mesh.
  virtual void SetFromMesh(krMeshBase* mesh);
};

// Births on the surface of a triangle mesh, stored in the file as one mesh-data chunk.
class krEmitterMesh : public krEmitter {
public:
  krMeshBase* mesh; // owned, never none

  krEmitterMesh();
  krEmitterMesh(const krEmitterMesh&) = delete;
  krEmitterMesh& operator=(const krEmitterMesh&) = delete;
  ~krEmitterMesh() override;
  const char* GetTypeName() const override { return "Mesh"; }
  int32_t GetDataSize() const override;
  void Write(krByteWriter& out) const override;
  void Read(krByteReader& in) override;
  krEmitter* Clone() const override;
  KRVEC3& Generate(KRVEC3& out, const KRVEC3& base) override;
  const char* const* GetParamNames(int32_t& count) const override;
  const char* SetParam(int32_t, const char*) override { return nullptr; }
  const char* GetParam(int32_t, int32_t&) override { return nullptr; }
};

// The emitter types by name: "Line", "Rect", "Plane", "Disk", "Sphere", "Points", "Mesh".
krRegister& krEmitterRegister();
// A new emitter of the named type (exact name), or none.
krEmitter* CreateEmitter(const char* name);
