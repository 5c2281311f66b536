/*
 * Generates random positions around a base point, on simple shapes described by a few floats, on a
 * list of points or on the triangles of a mesh, and stores each emitter as its type name followed
 * by its data. CreateEmitter turns a name into an object through the register. Read then only
 * steps over the name in the data, so the caller must already have created the matching class.
 * GetDataSize has to agree with what Write puts out, and both change together with Read.
 */
#include "engine/particles/kr_emitter.h"

#include "engine/core/kr_file.h"
#include "engine/particles/kr_value.h"
#include "engine/render/kr_meshbase.h"
#include "engine/render/kr_meshchunk.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr defFieldParam kLineParams[] = {{"Vec", kKindVector, 0}};
constexpr const char* kLineNames[] = {"Vec"};

class krEmitterLine : public krFieldTable<krEmitter, 3> {
public:
  // Only x is set, so the default segment runs from the base towards base + (2, 0, 0); the base is
  // one end, not the middle.
  krEmitterLine() { field[0] = 2; }
  const char* GetTypeName() const override { return "Line"; }
  krEmitter* Clone() const override { return new krEmitterLine(*this); }
  KRVEC3& Generate(KRVEC3& out, const KRVEC3& base) override {
    out = base + Vec(0) * krRandomUnit();
    return out;
  }

protected:
  const defFieldParam* Params() const override { return kLineParams; }
  const char* const* Names() const override { return kLineNames; }
  int32_t ParamCount() const override { return 1; }
};

// The last number of a row is the parameter's first float in the field array. VecU takes floats 0
// to 2, so VecV starts at 3, the same offset that Generate passes to Vec.
constexpr defFieldParam kRectParams[] = {{"VecU", kKindVector, 0}, {"VecV", kKindVector, 3}};
constexpr const char* kRectNames[] = {"VecU", "VecV"};

// Places points on the outline of a parallelogram centred on the base, not in its interior.
class krEmitterRect : public krFieldTable<krEmitter, 6> {
public:
  // Float 5 is the z of VecV, so the default outline lies in the xz plane.
  krEmitterRect() { field[0] = 1, field[5] = 1; }
  const char* GetTypeName() const override { return "Rect"; }
  krEmitter* Clone() const override { return new krEmitterRect(*this); }
  KRVEC3& Generate(KRVEC3& out, const KRVEC3& base) override {
    // The remainder is at most 32765, and 32765 * 4 / 32767 is just under 4, so side stays within
    // 0 to 3. Sides are equally likely whatever their lengths.
    const int32_t side = (int32_t)((float)(std::rand() % 32766) * 4 / 32767);
    const float s = krRandomSigned();
    // Cases 0 and 1 hold u fixed and slide along v; the other two hold v fixed and slide along u.
    const KRVEC3 u = Vec(0), v = Vec(3);
    switch (side) {
    case 0:
      out = base + u + v * s;
      break;
    case 1:
      out = base - u + v * s;
      break;
    case 2:
      out = base + v + u * s;
      break;
    default:
      out = base - v + u * s;
      break;
    }
    return out;
  }

protected:
  const defFieldParam* Params() const override { return kRectParams; }
  const char* const* Names() const override { return kRectNames; }
  int32_t ParamCount() const override { return 2; }
};

constexpr defFieldParam kPlaneParams[] = {{"VecU", kKindVector, 0},
                                          {"VecV", kKindVector, 3},
                                          {"RU", kKindFloat, 6},
                                          {"RV", kKindFloat, 7}};
constexpr const char* kPlaneNames[] = {"VecU", "VecV", "RU", "RV"};

class krEmitterPlane : public krFieldTable<krEmitter, 8> {
public:
  krEmitterPlane() { field[0] = 1, field[5] = 1, field[6] = 2, field[7] = 2; }
  const char* GetTypeName() const override { return "Plane"; }
  krEmitter* Clone() const override { return new krEmitterPlane(*this); }
  KRVEC3& Generate(KRVEC3& out, const KRVEC3& base) override {
    // Two independent factors fill the area. RU and RV multiply the vectors' own lengths, so
    // doubling RU has the same effect as doubling VecU.
    const float a = krRandomSigned() * field[6];
    const float b = krRandomSigned() * field[7];
    out = base + Vec(0) * a + Vec(3) * b;
    return out;
  }

protected:
  const defFieldParam* Params() const override { return kPlaneParams; }
  const char* const* Names() const override { return kPlaneNames; }
  int32_t ParamCount() const override { return 4; }
};

// Three draws give a direction in the unit cube around 0, as both round emitters draw it.
KRVEC3 RandomDirection() {
  // The first draw goes to z and the last to x; reordering them changes the positions a given
  // random sequence yields. The result is not of unit length, so callers normalise it. Directions
  // towards the cube's corners come up more often than those along the axes.
  const float r1 = krRandomUnit(), r2 = krRandomUnit(), r3 = krRandomUnit();
  return {r3 - 0.5f, r2 - 0.5f, r1 - 0.5f};
}

constexpr defFieldParam kDiskParams[] = {
    {"Normal", kKindVector, 0}, {"Radius", kKindFloat, 3}, {"Width", kKindFloat, 4}};
constexpr const char* kDiskNames[] = {"Normal", "Radius", "Width"};

class krEmitterDisk : public krFieldTable<krEmitter, 5> {
public:
  krEmitterDisk() { field[1] = 1, field[3] = 2, field[4] = 2; }
  const char* GetTypeName() const override { return "Disk"; }
  krEmitter* Clone() const override { return new krEmitterDisk(*this); }
  KRVEC3& Generate(KRVEC3& out, const KRVEC3& base) override {
    const KRVEC3 r = RandomDirection();
    const float radius = field[3] + krRandomUnit() * field[4];
    // The cross product is perpendicular to Normal, which puts the point in the plane through the
    // base. Normalising removes the length of Normal, so only its direction counts. Radius is the
    // inner edge and Width the ring's thickness: the defaults give distances from 2 to 4.
    KRVEC3 direction = Vec3Cross(r, Vec(0));
    Vec3Normalize(direction);
    out = base + direction * radius;
    return out;
  }

protected:
  const defFieldParam* Params() const override { return kDiskParams; }
  const char* const* Names() const override { return kDiskNames; }
  int32_t ParamCount() const override { return 3; }
};

constexpr defFieldParam kSphereParams[] = {{"Radius", kKindFloat, 0}, {"Width", kKindFloat, 1}};
constexpr const char* kSphereNames[] = {"Radius", "Width"};

class krEmitterSphere : public krFieldTable<krEmitter, 2> {
public:
  krEmitterSphere() { field[0] = 2, field[1] = 2; }
  const char* GetTypeName() const override { return "Sphere"; }
  krEmitter* Clone() const override { return new krEmitterSphere(*this); }
  KRVEC3& Generate(KRVEC3& out, const KRVEC3& base) override {
    KRVEC3 direction = RandomDirection();
    // Radius is the inner radius of a shell and Width its thickness. The distance is drawn evenly,
    // not by volume, so points are denser near the inner surface.
    const float radius = field[0] + krRandomUnit() * field[1];
    Vec3Normalize(direction);
    out = base + direction * radius;
    return out;
  }

protected:
  const defFieldParam* Params() const override { return kSphereParams; }
  const char* const* Names() const override { return kSphereNames; }
  int32_t ParamCount() const override { return 2; }
};

// Shared by the point and mesh emitters, which report this single name instead of a table of
// floats.
constexpr const char* kFileNames[] = {"File"};

// The cast to krEmitter* must come before the conversion to void*, because CreateEmitter casts the
// void* straight back to krEmitter*.
template <typename T> void* Make() {
  return static_cast<krEmitter*>(new T);
}

} // namespace

// Name, its zero and four bytes per float: "Line" with three floats takes 5 + 12 = 17 bytes.
int32_t krEmitter::GetDataSize() const {
  return (int32_t)std::strlen(GetTypeName()) + 1 + 4 * FieldCount();
}

void krEmitter::Write(krByteWriter& out) const {
  WriteName(out, GetTypeName());
  const float* f = const_cast<krEmitter*>(this)->Fields();
  for (int32_t i = 0; i < FieldCount(); ++i) out.WriteFloat(f[i]);
}

void krEmitter::Read(krByteReader& in) {
  // If the name cannot be read, the fields keep their values; if the data ends later, the floats
  // that do not fit become 0 and the reader is marked failed.
  if (!in.ReadName(kMaxEffectName)) return;
  float* f = Fields();
  for (int32_t i = 0; i < FieldCount(); ++i) f[i] = in.ReadFloat();
}

// ---- Points ----------------------------------------------------------------------------------

int32_t krEmitterPoints::GetDataSize() const {
  return (int32_t)std::strlen(GetTypeName()) + 1 + 4 + 12 * points.count;
}

void krEmitterPoints::Write(krByteWriter& out) const {
  WriteName(out, GetTypeName());
  out.WriteInt(points.count);
  for (const KRVEC3& p : points) WriteVec3(out, p);
}

void krEmitterPoints::Read(krByteReader& in) {
  // Emptied first, so a failed read leaves no points from before.
  points.SetCount(0);
  if (!in.ReadName(kMaxEffectName)) return;
  // A missing count reads as 0 and leaves the list empty with the reader failed. The test below
  // divides the bytes left instead of multiplying n, which could overflow: 30 bytes left allow at
  // most 2 points.
  const int32_t n = in.ReadInt();
  // The count is checked against the bytes present before the list is sized.
  if (n < 0 || n > in.Remaining() / 12) {
    in.failed = true;
    return;
  }
  points.SetCount(n);
  for (KRVEC3& p : points) p = in.ReadVec3();
}

krEmitter* krEmitterPoints::Clone() const {
  auto* copy = new krEmitterPoints;
  copy->points.Copy(points);
  return copy;
}

KRVEC3& krEmitterPoints::Generate(KRVEC3& out, const KRVEC3& base) {
  out = base;
  if (points.count == 0) return out;
  int32_t index = (int32_t)(krRandomUnit() * (float)points.count);
  if (index >= points.count) index = points.count - 1; // float rounding of r * n
  out = base + points[index];
  return out;
}

const char* const* krEmitterPoints::GetParamNames(int32_t& count) const {
  count = 1;
  return kFileNames;
}

// Takes a copy of the vertex positions and keeps no link to the mesh. The old points are gone even
// when the mesh is null or cannot be locked. Indices are ignored, so a position stored in several
// vertices is drawn more often.
void krEmitterPoints::SetFromMesh(krMeshBase* mesh) {
  points.SetCount(0);
  if (!mesh || mesh->positionOffset < 0) return;
  uint8_t* vertexData = nullptr;
  uint8_t* indexData = nullptr;
  if (!mesh->Lock(&vertexData, &indexData)) return;
  points.SetCount(mesh->vertexCount);
  for (int32_t i = 0; i < mesh->vertexCount; ++i) points[i] = mesh->Position(i);
  mesh->Unlock();
}

// ---- Mesh ------------------------------------------------------------------------------------

krEmitterMesh::krEmitterMesh() : mesh(new krMeshBase) {}

krEmitterMesh::~krEmitterMesh() {
  delete mesh;
}

int32_t krEmitterMesh::GetDataSize() const {
  return (int32_t)std::strlen(GetTypeName()) + 1 + kMeshChunkHeaderBytes + MeasureMeshChunk(*mesh);
}

void krEmitterMesh::Write(krByteWriter& out) const {
  WriteName(out, GetTypeName());
  WriteMeshChunk(*mesh, out);
}

void krEmitterMesh::Read(krByteReader& in) {
  // The old mesh is dropped before anything is read, so it does not survive a failed read.
  mesh->Release();
  if (!in.ReadName(kMaxEffectName)) return;
  // The chunk reader works on a file: give it the bytes left in this emitter's slice, and move
  // on by what it read.
  krFile file;
  if (!file.AttachCopy("mesh emitter", in.cur, (size_t)in.Remaining()) ||
      !ReadMeshChunk(file, *mesh)) {
    in.failed = true;
    return;
  }
  in.Skip(file.Tell());
}

krEmitter* krEmitterMesh::Clone() const {
  // The new emitter already owns a mesh of its own, and the content is copied into that. Sharing
  // the pointer would make both destructors delete the same mesh.
  auto* copy = new krEmitterMesh;
  copy->mesh->CopyFrom(*mesh);
  return copy;
}

KRVEC3& krEmitterMesh::Generate(KRVEC3& out, const KRVEC3& base) {
  out = base;
  const int32_t c = mesh->triangleCount;
  if (c <= 0 || (mesh->indexSize != 2 && mesh->indexSize != 4) || mesh->positionOffset < 0)
    return out;
  uint8_t* vertexData = nullptr;
  uint8_t* indexData = nullptr;
  if (!mesh->Lock(&vertexData, &indexData) || !vertexData || !indexData) {
    mesh->Unlock();
    return out;
  }
  // Triangles are equally likely whatever their area, so finely divided parts of the mesh receive
  // more points.
  int32_t triangle = (int32_t)(krRandomUnit() * (float)c);
  if (triangle >= c) triangle = c - 1;
  KRVEC3 p[3];
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    const int32_t index = mesh->GetIndex(3 * triangle + k);
    // Once one index is out of range, inside stays false and no further position is read; the
    // result is then the base itself.
    inside = inside && index >= 0 && index < mesh->vertexCount;
    if (inside) p[k] = mesh->Position(index);
  }
  mesh->Unlock();
  if (!inside) return out;
  const float u = krRandomUnit();
  // v is at most 1 - u and w at most u, so v + w never exceeds 1 and the point stays within the
  // triangle. With u = 0.25 and further draws of 0.5 and 0.8, v = 0.375 and w = 0.2, which leaves
  // 0.425 for p[0].
  const float v = krRandomUnit() * (1 - u);
  const float w = krRandomUnit() * u;
  out = base + p[0] + (p[1] - p[0]) * w + (p[2] - p[0]) * v;
  return out;
}

const char* const* krEmitterMesh::GetParamNames(int32_t& count) const {
  count = 1;
  return kFileNames;
}

// ---- Register --------------------------------------------------------------------------------

krRegister& krEmitterRegister() {
  static krRegister reg;
  // The initialiser of a local static runs once, on the first call, so the register is filled
  // before anyone can use it. For the float shapes these names equal GetTypeName, which Write
  // stores; changing only one of the two breaks the lookup of stored names.
  static const bool filled = [] {
    reg.Register("Line", Make<krEmitterLine>);
    reg.Register("Rect", Make<krEmitterRect>);
    reg.Register("Plane", Make<krEmitterPlane>);
    reg.Register("Disk", Make<krEmitterDisk>);
    reg.Register("Sphere", Make<krEmitterSphere>);
    reg.Register("Points", Make<krEmitterPoints>);
    reg.Register("Mesh", Make<krEmitterMesh>);
    return true;
  }();
  (void)filled;
  return reg;
}

// A null name gives null. Whatever else is added to the register must also hand out a krEmitter*
// as its void*, or this cast is invalid.
krEmitter* CreateEmitter(const char* name) {
  return name ? static_cast<krEmitter*>(krEmitterRegister().Create(name)) : nullptr;
}
