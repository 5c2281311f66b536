/*
 * Keeps a list of owned levels and applies the mesh tools to them, while reads, locks and the
 * unshaded draw go to one current level, which points into that list. Replacing or deleting a
 * level must therefore also update that pointer. The normal and tangent tools follow one path:
 * extend the format if it lacks the fields, lock a level, sum face vectors per vertex, normalise
 * the sums and write them back by the level's offsets. Their format check looks at the current
 * level alone, but the conversion goes through the whole list, and a level still lacking a needed
 * field is passed over.
 */
#include "engine/render/kr_mesh.h"

#include "engine/core/kr_format.h"
#include "engine/core/kr_log.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

krMeshProcessing krMeshProcessingHooks;

namespace {

// Copies bytes instead of casting the pointer, because a vertex field may start at any byte offset
// that the format gives it.
KRVEC3 ReadVec3(const uint8_t* at) {
  KRVEC3 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void WriteVec3(uint8_t* at, const KRVEC3& v) {
  std::memcpy(at, &v, sizeof v);
}

void Report(krMeshProgress report, const char* text, int32_t percent) {
  if (report) report(text, percent);
}

// For every vertex, the first vertex of its group of exactly equal positions (itself when alone),
// and the next member of the group in vertex order (-1 at the end). Positions with a NaN equal
// nothing. Sorting makes this n log n where comparing all pairs would be quadratic.
void GroupEqualPositions(const krMeshBase& level, std::vector<int32_t>& first,
                         std::vector<int32_t>& next) {
  const int32_t n = level.vertexCount;
  first.resize((size_t)n);
  next.assign((size_t)n, -1);
  std::vector<KRVEC3> positions((size_t)n);
  std::vector<int32_t> order;
  order.reserve((size_t)n);
  for (int32_t i = 0; i < n; ++i) {
    positions[(size_t)i] = level.Position(i);
    first[(size_t)i] = i;
    const KRVEC3& p = positions[(size_t)i];
    // NaN positions stay out of the sort: comparisons with NaN are false, so they would break the
    // strict ordering std::sort requires.
    if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z)) order.push_back(i);
  }
  auto less = [&](int32_t a, int32_t b) {
    const KRVEC3& p = positions[(size_t)a];
    const KRVEC3& q = positions[(size_t)b];
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    if (p.z != q.z) return p.z < q.z;
    // The index breaks ties, so members of a group come out in ascending order and its head is the
    // lowest index.
    return a < b;
  };
  std::sort(order.begin(), order.end(), less);
  // Equal positions are neighbours now, so one pass links them. The head is copied from the
  // previous member, which already has it. Positions P, Q, P, P give first = 0, 1, 0, 0 and next =
  // 2, -1, 3, -1.
  for (size_t k = 1; k < order.size(); ++k) {
    const int32_t prev = order[k - 1], cur = order[k];
    if (positions[(size_t)prev] == positions[(size_t)cur]) {
      first[(size_t)cur] = first[(size_t)prev];
      next[(size_t)prev] = cur;
    }
  }
}

// The format with the tangent and binormal sets added: one coordinate set becomes three, two
// sets with a diffuse colour become four; the added sets hold three floats. 0 when the format
// gets none.
uint32_t TangentFormat(uint32_t format, int32_t texCount) {
  // Each set has a two-bit size code from bit 16 up. The codes of the existing sets are kept
  // (0x30000 for set 0, 0xF0000 for sets 0 and 1) and the rest cleared, since the new codes are
  // joined with OR and would mix with leftover bits.
  constexpr uint32_t kSizeBits = 0xFFFF0000;
  if (texCount == 1) {
    const uint32_t keep = (format & ~(kFvfTexCountMask | kSizeBits)) | (format & 0x30000);
    return keep | FvfTexCount(3) | FvfTexSize(1, kFvfTexSize3) | FvfTexSize(2, kFvfTexSize3);
  }
  if (texCount == 2 && (format & kFvfDiffuse)) {
    const uint32_t keep = (format & ~(kFvfTexCountMask | kSizeBits)) | (format & 0xF0000);
    return keep | FvfTexCount(4) | FvfTexSize(2, kFvfTexSize3) | FvfTexSize(3, kFvfTexSize3);
  }
  return 0;
}

} // namespace

krMesh::~krMesh() {
  krMesh::Clear();
}

krMeshBase* krMesh::GetLevel(int32_t index) const {
  return index >= 0 && index < levels.count ? levels[index] : nullptr;
}

// Drops the current pointer together with the levels it points into. The kMeshLevels bit is not
// touched here; AddLevel settles it when the next level arrives.
void krMesh::Clear() {
  current = nullptr;
  levels.DeleteAll();
}

void krMesh::SelectLevel(int32_t index) {
  // std::clamp needs a lower bound no greater than the upper one, which 0 and -1 would not satisfy
  // for an empty list.
  if (levels.count == 0) return;
  current = levels[std::clamp(index, 0, levels.count - 1)];
}

void krMesh::AddLevel(krMeshBase* level) {
  if (!level) return;
  levels.Add(level);
  current = level;
  if (levels.count > 1)
    state |= kMeshLevels;
  else
    state &= (uint8_t)~kMeshLevels;
}

// The old levels are deleted before the new one is tried, so a failure leaves the mesh without
// levels. Until AddLevel takes it, the new level belongs to this function, which deletes it when
// its creation fails.
bool krMesh::Create(uint32_t format, int32_t vertexCount, int32_t indexCount, bool deviceMesh) {
  // Only the levels go: a derived class's Clear may also drop what it owns (a particle system's
  // emitter, forces and children), which a new level must not cost it.
  krMesh::Clear();
  // Without a device (command-line tools) the level is a plain mesh in memory.
  krRDevBase* device = CurrentDevice();
  krMeshBase* level = device ? device->CreateMesh(deviceMesh) : new krMeshBase();
  if (!level) return false;
  if (!level->Create(format, vertexCount, indexCount)) {
    delete level;
    return false;
  }
  AddLevel(level);
  return true;
}

// The loop variable refers to the list entry itself, so a converted level takes the place of the
// old one. A level that cannot be converted stays in its old format; afterwards the levels may
// differ, and code walking them has to check the offsets of each. Pointers to a replaced level are
// invalid after this call.
void krMesh::Convert(uint32_t format) {
  for (krMeshBase*& level : levels) {
    if (level->format == format) continue;
    krMeshBase* converted = level->Convert(format);
    if (!converted) continue;
    if (current == level) current = converted;
    delete level;
    level = converted;
  }
}

// Without a current level the two output pointers are not written, unlike in GetVertex, which sets
// them to null. Test the result before using them.
bool krMesh::Lock(uint8_t** vertexData, uint8_t** indexData) {
  return current && current->Lock(vertexData, indexData);
}

void krMesh::Unlock() {
  if (current) current->Unlock();
}

int32_t krMesh::GetIndex(int32_t i) const {
  return current ? current->GetIndex(i) : -1;
}

void krMesh::SetIndex(int32_t i, int32_t value) {
  if (current) current->SetIndex(i, value);
}

uint8_t* krMesh::GetVertex(int32_t i, KRVEC3** position, KRVEC3** normal, uint32_t** color,
                           float** texCoords) {
  if (current) return current->GetVertex(i, position, normal, color, texCoords);
  if (position) *position = nullptr;
  if (normal) *normal = nullptr;
  if (color) *color = nullptr;
  if (texCoords) *texCoords = nullptr;
  return nullptr;
}

void krMesh::Draw() {
  krRDevBase* device = CurrentDevice();
  if (!current || !device) return;
  // The shaded path returns before SetTexture, so the mesh's own texture is not bound here when a
  // shader is set. The matrices are captured before the draw that follows.
  if (shader) {
    device->CaptureMatrices(shader);
    device->DrawShadedMesh(this, shader);
    return;
  }
  device->SetTexture(texture, 0);
  current->Draw();
}

void krMesh::SetPrimitive(int32_t primitive) {
  for (krMeshBase* level : levels) level->SetPrimitive(primitive);
}

void krMesh::ComputeBounds() {
  if (!current) return;
  constexpr float kLargest = std::numeric_limits<float>::max();
  // The box starts inside out, so the first position replaces both corners. Positions (1, 2, 3)
  // and (-1, 5, 0) give (-1, 2, 0) and (1, 5, 3). With no position to read it stays inverted,
  // minimum above maximum. A NaN coordinate changes nothing, because std::min and std::max return
  // their first argument when the comparison is false.
  boundsMin = {kLargest, kLargest, kLargest};
  boundsMax = {-kLargest, -kLargest, -kLargest};
  if (current->positionOffset < 0) return;
  for (int32_t i = 0; i < current->vertexCount; ++i) {
    const KRVEC3 p = current->Position(i);
    boundsMin = {std::min(boundsMin.x, p.x), std::min(boundsMin.y, p.y),
                 std::min(boundsMin.z, p.z)};
    boundsMax = {std::max(boundsMax.x, p.x), std::max(boundsMax.y, p.y),
                 std::max(boundsMax.z, p.z)};
  }
}

void krMesh::Optimize() {
  if (current && krMeshProcessingHooks.optimize) krMeshProcessingHooks.optimize(*this);
}

void krMesh::ComputeLevels(int32_t count, float parameter) {
  if (current && krMeshProcessingHooks.computeLevels)
    krMeshProcessingHooks.computeLevels(*this, count, parameter);
}

krMesh* krMesh::CurvedCopy(int32_t count, float parameter) {
  if (!current || !krMeshProcessingHooks.curvedCopy) return nullptr;
  return krMeshProcessingHooks.curvedCopy(*this, count, parameter);
}

// Works in three passes per level: sum the face normals at the corners, optionally merge the sums
// of equal positions, then normalise. Normalising comes last because the merge has to add the
// plain sums.
void krMesh::ComputeNormals(bool share, krMeshProgress report) {
  if (!current) return;
  LogMessage(kLogMesh, "krMesh[%s].ComputeNormal()", name.GetText());
  if (!(current->format & kFvfNormal)) Convert(current->format | kFvfNormal);

  std::vector<KRVEC3> sums;
  std::vector<int32_t> first, next;
  for (krMeshBase* level : levels) {
    if (level->vertexCount == 0 || level->normalOffset < 0 || level->positionOffset < 0) continue;
    Report(report, "Mesh List...", 0);
    const int32_t n = level->vertexCount;
    sums.assign((size_t)n, KRVEC3());
    uint8_t* data = nullptr;
    level->Lock(&data, nullptr);
    if (!data) {
      level->Unlock();
      continue;
    }
    // Each triangle's face normal goes to its three vertices.
    Report(report, FormatText("%s.ComputeNormal", name.GetText()), 0);
    for (int32_t t = 0; t < level->triangleCount; ++t) {
      const int32_t a = level->GetIndex(3 * t), b = level->GetIndex(3 * t + 1),
                    c = level->GetIndex(3 * t + 2);
      // GetIndex gives -1 for a missing index, and a 32-bit index too large for int32_t also
      // arrives negative. One bad corner drops the whole triangle, as the sums have just n
      // entries.
      if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
      const KRVEC3 face =
          TriangleNormal(level->Position(a), level->Position(b), level->Position(c));
      sums[(size_t)a] += face;
      sums[(size_t)b] += face;
      sums[(size_t)c] += face;
    }
    // Shared: every vertex also receives what its repeats (same position) received, which is the
    // sum over its whole group.
    if (share) {
      Report(report, FormatText("%s.CheckRepeat", name.GetText()), 0);
      GroupEqualPositions(*level, first, next);
      for (int32_t i = 0; i < n; ++i) {
        // Only the head of a group with two or more members starts a walk, so a group is merged
        // once. The total is complete before any member is overwritten: sums (0, 0, 1) and (1, 0,
        // 0) both become (1, 0, 1).
        if (first[(size_t)i] != i || next[(size_t)i] < 0) continue;
        KRVEC3 total;
        for (int32_t m = i; m >= 0; m = next[(size_t)m]) total += sums[(size_t)m];
        for (int32_t m = i; m >= 0; m = next[(size_t)m]) sums[(size_t)m] = total;
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      KRVEC3 normal = sums[(size_t)i];
      Vec3Normalize(normal);
      WriteVec3(data + (size_t)i * level->stride + level->normalOffset, normal);
    }
    level->Unlock();
  }
  Report(report, "Mesh List...", 100);
}

// Sums tangents and binormals per vertex as ComputeNormals does for normals, but without merging
// equal positions. When TangentFormat offers no larger format, nothing is converted and levels
// without a tangent set are skipped below.
void krMesh::ComputeTangents() {
  if (!current) return;
  LogMessage(kLogMesh, "krMesh[%s].ComputeTangent()", name.GetText());
  if (current->texCount == 0) return;
  if (current->tangentSet == 0) {
    const uint32_t format = TangentFormat(current->format, current->texCount);
    if (format) Convert(format);
  }
  std::vector<KRVEC3> tangents, binormals;
  bool computed = false;
  for (krMeshBase* level : levels) {
    const int32_t set = level->tangentSet;
    if (set == 0 || set + 1 >= level->texCount || level->positionOffset < 0) continue;
    // The tangent set is recognised by the number of sets, not by their sizes, so the sizes are
    // checked here. Writing 12 bytes into an 8-byte set would run into the next field; the first
    // set must hold at least u and v, 8 bytes.
    if (level->texSize[set] < 12 || level->texSize[set + 1] < 12 || level->texSize[0] < 8) continue;
    const int32_t n = level->vertexCount;
    tangents.assign((size_t)n, KRVEC3());
    binormals.assign((size_t)n, KRVEC3());
    uint8_t* data = nullptr;
    level->Lock(&data, nullptr);
    if (!data) {
      level->Unlock();
      continue;
    }
    level->state |= kMeshTangents;
    computed = true;
    const int32_t uvOffset = level->texOffset[0];
    for (int32_t t = 0; t < level->triangleCount; ++t) {
      int32_t corner[3];
      bool valid = true;
      for (int32_t k = 0; k < 3; ++k) {
        // All three corners are checked before any vertex is read, since the reads below use raw
        // addresses in the locked data.
        corner[k] = level->GetIndex(3 * t + k);
        valid = valid && corner[k] >= 0 && corner[k] < n;
      }
      if (!valid) continue;
      KRVEC3 p[3];
      float u[3], v[3];
      for (int32_t k = 0; k < 3; ++k) {
        const uint8_t* vertex = data + (size_t)corner[k] * level->stride;
        p[k] = ReadVec3(vertex + level->positionOffset);
        std::memcpy(&u[k], vertex + uvOffset, 4);
        std::memcpy(&v[k], vertex + uvOffset + 4, 4);
      }
      // Fresh vectors for each triangle, so its corners receive this triangle's share and nothing
      // from the one before.
      KRVEC3 tangent, binormal;
      TangentAccumulate(p, u, v, tangent, binormal);
      for (int32_t k = 0; k < 3; ++k) {
        tangents[(size_t)corner[k]] += tangent;
        binormals[(size_t)corner[k]] += binormal;
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      uint8_t* vertex = data + (size_t)i * level->stride;
      Vec3Normalize(tangents[(size_t)i]);
      Vec3Normalize(binormals[(size_t)i]);
      WriteVec3(vertex + level->texOffset[set], tangents[(size_t)i]);
      WriteVec3(vertex + level->texOffset[set + 1], binormals[(size_t)i]);
    }
    level->Unlock();
  }
  // Set once at least one level could be locked and written; if all were skipped the bit keeps its
  // earlier value.
  if (computed) state |= kMeshTangentsComputed;
}

// Calling this twice restores the normals. Tangents, binormals and the winding are not changed.
void krMesh::FlipNormals() {
  for (krMeshBase* level : levels) {
    // The normal field itself: with blend data the three floats after the position are not it.
    if (level->normalOffset < 0) continue;
    uint8_t* data = nullptr;
    level->Lock(&data, nullptr);
    // The data test in the loop condition covers a lock that gave no vertices; Unlock still
    // follows.
    for (int32_t i = 0; data && i < level->vertexCount; ++i) {
      uint8_t* at = data + (size_t)i * level->stride + level->normalOffset;
      WriteVec3(at, ReadVec3(at) * -1.0f);
    }
    level->Unlock();
  }
}

// Triangle (0, 1, 2) becomes (0, 2, 1), which reverses the side it faces. Normals are left alone,
// so turning a mesh inside out takes FlipNormals as well. No pointers are requested from Lock
// because GetIndex and SetIndex reach the indices themselves.
void krMesh::FlipWinding() {
  for (krMeshBase* level : levels) {
    level->Lock(nullptr, nullptr);
    for (int32_t t = 0; t < level->triangleCount; ++t) {
      const int32_t b = level->GetIndex(3 * t + 1);
      level->SetIndex(3 * t + 1, level->GetIndex(3 * t + 2));
      level->SetIndex(3 * t + 2, b);
    }
    level->Unlock();
  }
}
