// krMeshBase: one indexed vertex buffer held in memory. The vertex layout follows Direct3D's
// flexible-vertex-format bits (kFvf* in kr_rdenums.h): position, blend data, normal, point size,
// diffuse and specular colours, then up to eight texture-coordinate sets, in that order. The
// device draws a plain mesh from client arrays; a device mesh (GLMesh in kr_glmesh.h) mirrors the
// two arrays into GPU buffers and uploads them whole on Unlock, so locking never reads back.
//
// Typical use:
//   krMeshBase* mesh = device->CreateMesh(true);
//   mesh->Create(kFvfPosition | kFvfNormal, 24, 36);
//   uint8_t* v; uint8_t* i;
//   mesh->Lock(&v, &i);  ... fill ...  mesh->Unlock();
//   mesh->Draw();
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/render/kr_rdenums.h"

#include <cstdint>

class krRDevBase;

// State bits.
constexpr uint8_t kMeshLocked = 0x2;
constexpr uint8_t kMeshDevice = 0x4; // GPU buffers mirror the arrays
constexpr uint8_t kMeshTangents = 0x10;

// Device attribute-mask bits, the Vertex inputs of effect scripts.
constexpr uint32_t kAttrPosition = 0x1;
constexpr uint32_t kAttrNormal = 0x2;
constexpr uint32_t kAttrPointSize = 0x4;
constexpr uint32_t kAttrDiffuse = 0x8;
constexpr uint32_t kAttrSpecular = 0x10;
constexpr uint32_t kAttrTexCoord0 = 0x20;
constexpr uint32_t kAttrTexCoord1 = 0x40;
constexpr uint32_t kAttrTangent = 0x80;
constexpr uint32_t kAttrBinormal = 0x100;
constexpr uint32_t kAttrBlend = 0x600;

// Bytes of the fields of a vertex.
constexpr int32_t kFvfPositionBytes = 12;
constexpr int32_t kFvfBlendBytes = 32;
constexpr int32_t kFvfNormalBytes = 12;
constexpr int32_t kFvfPointSizeBytes = 4;
constexpr int32_t kFvfColorBytes = 4;
constexpr int32_t kMaxTexCoordSets = 8;

// Bytes of one coordinate set of the format (0 beyond its set count).
int32_t FvfTexSetBytes(uint32_t format, int32_t set);
// Bytes per vertex of a format.
int32_t FvfStride(uint32_t format);

class krMeshBase {
public:
  int32_t tag = 0; // copied along by CopyFrom and Convert
  uint8_t state = 0;
  uint32_t format = 0;
  uint32_t attributes = 0;
  int32_t primitive = kPrimTriangleList;
  kr::List<uint8_t> vertices; // vertexCount x stride bytes
  int32_t stride = 0;
  int32_t vertexCount = 0;
  int32_t vertexBytes = 0;
  // Byte offsets in a vertex; -1 for a field the format lacks.
  int32_t positionOffset = -1;
  int32_t normalOffset = -1;
  int32_t pointSizeOffset = -1;
  int32_t diffuseOffset = -1;
  int32_t specularOffset = -1;
  int32_t texOffset[kMaxTexCoordSets] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t texCount = 0;
  uint8_t texSize[kMaxTexCoordSets] = {}; // bytes of each set
  uint8_t tangentSet = 0;                 // the set that holds tangents: 0 none, 1 or 2
  kr::List<uint8_t> indices;              // indexCount x indexSize bytes
  int32_t indexSize = 2;
  int32_t indexCount = 0;
  int32_t indexBytes = 0;
  int32_t triangleCount = 0;

  krMeshBase() = default;
  krMeshBase(const krMeshBase&) = delete;
  krMeshBase& operator=(const krMeshBase&) = delete;
  virtual ~krMeshBase();

  // Frees both arrays and clears the layout and counts.
  virtual void Release();
  // Sets the format and sizes both arrays (zero-filled). False (and released) for negative
  // counts or arrays whose byte size does not fit 32 bits.
  virtual bool Create(uint32_t format, int32_t vertexCount, int32_t indexCount);
  // The arrays' first bytes (none for an empty array); sets the locked bit. False when an array
  // that has bytes cannot be reached.
  virtual bool Lock(uint8_t** vertexData, uint8_t** indexData);
  // Clears the locked bit; a device mesh uploads both arrays here.
  virtual void Unlock();
  // Index i as stored (16 or 32 bits); -1 outside 0 .. indexCount - 1.
  virtual int32_t GetIndex(int32_t i) const;
  // Outside 0 .. indexCount - 1: nothing.
  virtual void SetIndex(int32_t i, int32_t value);
  // Vertex i, and pointers to its fields (each out pointer may be null; a field the format
  // lacks gives none). None outside 0 .. vertexCount - 1.
  virtual uint8_t* GetVertex(int32_t i, KRVEC3** position, KRVEC3** normal, uint32_t** color,
                             float** texCoords);
  // Byte offset of the tangent set in a vertex, or -1 without one.
  virtual int32_t TangentOffset() const;
  // The device's DrawMesh with this mesh (the current device for a plain mesh).
  virtual void Draw();
  // Becomes a copy of the other mesh's format, counts, arrays, primitive and tag.
  virtual bool CopyFrom(krMeshBase& other);
  // A new mesh of the same kind with the other format and the same counts: each field present in
  // both layouts is copied vertex by vertex (the rest stay zero) and the indices whole. The same
  // format clones. None when the new mesh cannot be made.
  virtual krMeshBase* Convert(uint32_t newFormat);
  virtual krMeshBase* Clone();
  // Computes the layout (offsets, stride, attribute mask, tangent set, index size) of a format.
  virtual void SetFormat(uint32_t newFormat);
  virtual void SetPrimitive(int32_t value) { primitive = value; }

  // An empty mesh of the same kind (a device mesh when this is one); used by Convert and Clone.
  virtual krMeshBase* NewSibling();

  bool IsLocked() const { return (state & kMeshLocked) != 0; }
  bool IsDeviceMesh() const { return (state & kMeshDevice) != 0; }
  // Position of vertex i (no range check beyond the assertion).
  KRVEC3 Position(int32_t i) const;
};
