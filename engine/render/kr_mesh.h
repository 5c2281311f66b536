// krMesh: the drawable the scene, the draw stacks and the particle system use. A named object
// with levels of detail (each a krMeshBase), the current level, a shader and a texture, plus the
// mesh tools: normals (optionally shared between vertices at the same position), tangents,
// normal and winding flips and bounds. Operations on a mesh without a current level do nothing.
//
// Optimising (Optimize), levels of detail (ComputeLevels) and curved copies (CurvedCopy) belong
// to the mesh-processing code. It plugs in through krMeshProcessingHooks below (or a derived
// class overrides the three operations); until a hook is set they leave the mesh unchanged and
// CurvedCopy returns none.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_str.h"
#include "engine/render/kr_meshbase.h"

#include <cstdint>

class krMesh;
class krShader;

// Progress of a long mesh operation: a text naming the step and a percentage.
using krMeshProgress = void (*)(const char* text, int32_t percent);

// The hooks of the mesh processing. Each one is set once at start-up by the code that provides it
// (before any mesh is processed) and is read by the matching krMesh operation:
//   optimize      (mesh)                         krMesh::Optimize, on the current level
//   computeLevels (mesh, level count, parameter) krMesh::ComputeLevels
//   curvedCopy    (mesh, count, parameter)       krMesh::CurvedCopy: a new mesh or none
struct krMeshProcessing {
  void (*optimize)(krMesh& mesh) = nullptr;
  void (*computeLevels)(krMesh& mesh, int32_t levelCount, float parameter) = nullptr;
  krMesh* (*curvedCopy)(krMesh& mesh, int32_t count, float parameter) = nullptr;
};
extern krMeshProcessing krMeshProcessingHooks;

// State bits.
constexpr uint8_t kMeshLevels = 0x1; // several levels of detail
constexpr uint8_t kMeshTangentsComputed = 0x20;

class krMesh {
public:
  uint8_t state = 0;
  KRSTR name;
  KRSTR fileName;
  int32_t texture = 0;    // drawn with this texture when there is no shader
  int32_t levelCount = 0; // recorded by ComputeLevels
  KRVEC3 boundsMin;
  KRVEC3 boundsMax;
  krShader* shader = nullptr; // not owned
  krMeshBase* current = nullptr;
  kr::List<krMeshBase*> levels;      // owned
  krMeshProgress progress = nullptr; // handed to the mesh processing

  krMesh() = default;
  krMesh(const krMesh&) = delete;
  krMesh& operator=(const krMesh&) = delete;
  virtual ~krMesh();

  // No current level; every level deleted.
  virtual void Clear();
  // Index clamped to 0 .. count - 1; nothing without levels.
  virtual void SelectLevel(int32_t index);
  // The mesh takes the level, which becomes current; a null level is ignored.
  virtual void AddLevel(krMeshBase* level);
  // The mesh's own Clear (never a derived one), then one new level from the current device's
  // CreateMesh (deviceMesh) created with the format and counts. False when there is no device or
  // the level cannot be created.
  virtual bool Create(uint32_t format, int32_t vertexCount, int32_t indexCount, bool deviceMesh);
  // Every level converted to the format; the current level stays at its position.
  virtual void Convert(uint32_t format);
  // Forwarded to the current level (false, -1 or none without one).
  virtual bool Lock(uint8_t** vertexData, uint8_t** indexData);
  virtual void Unlock();
  virtual int32_t GetIndex(int32_t i) const;
  virtual void SetIndex(int32_t i, int32_t value);
  virtual uint8_t* GetVertex(int32_t i, KRVEC3** position, KRVEC3** normal, uint32_t** color,
                             float** texCoords);
  // With a shader: CaptureMatrices (shader) and DrawShadedMesh (this, shader) on the current
  // device; without one: SetTexture (texture, 0) and the current level's draw.
  virtual void Draw();
  // Every level.
  virtual void SetPrimitive(int32_t primitive);
  // boundsMin and boundsMax from the current level's positions (the largest float and its
  // negative when it has none).
  virtual void ComputeBounds();
  // Through krMeshProcessingHooks.optimize.
  virtual void Optimize();
  // Through krMeshProcessingHooks.computeLevels.
  virtual void ComputeLevels(int32_t count, float parameter);
  // Face normals summed per vertex and normalised; a format without normals is converted first.
  // With `share`, vertices at exactly the same position also add each other's face normals.
  virtual void ComputeNormals(bool share, krMeshProgress report);
  // Tangents and binormals from positions and the first coordinate set; the format gains the
  // tangent and binormal sets first when it has none. Nothing without a first coordinate set.
  virtual void ComputeTangents();
  // Negates the normal (the three floats after the position) of every vertex of every level.
  virtual void FlipNormals();
  // Swaps the second and third index of every triangle of every level.
  virtual void FlipWinding();
  // Through krMeshProcessingHooks.curvedCopy; none without the hook. The caller owns the copy.
  virtual krMesh* CurvedCopy(int32_t count, float parameter);

  int32_t GetLevelCount() const { return levels.count; }
  krMeshBase* GetLevel(int32_t index) const;
};
