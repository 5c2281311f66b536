/*
 * Translates a format word into byte offsets and keeps vertices and indices in two byte buffers
 * that are read through those offsets. Create runs first: it empties the level, derives the
 * layout, then sizes and zeroes the buffers, and the accessors depend on the counts and offsets it
 * leaves. An offset of -1 marks a field the format lacks. Clone and Convert build their result in
 * an object from NewSibling and hand it to the caller, leaving the source unchanged.
 */
#include "engine/render/kr_meshbase.h"

#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"

#include <cstring>
#include <limits>

namespace {

// Bytes of a coordinate set by its two-bit size code: two, three, four or one float.
constexpr int32_t kTexCodeBytes[4] = {8, 12, 16, 4};

// Limits the count to kMaxTexCoordSets, the length of the per-set arrays, even when the format
// word states more.
int32_t TexSetCount(uint32_t format) {
  const int32_t sets = (int32_t)((format & kFvfTexCountMask) >> kFvfTexCountShift);
  return sets < kMaxTexCoordSets ? sets : kMaxTexCoordSets;
}

} // namespace

// Codes take two bits per set from bit 16, so set 1 is read at bit 18: 0x00040000 there means code
// 1, 12 bytes. The count is checked first because code 0 is a valid size, 8 bytes, and cannot mark
// an absent set.
int32_t FvfTexSetBytes(uint32_t format, int32_t set) {
  if (set < 0 || set >= TexSetCount(format)) return 0;
  return kTexCodeBytes[(format >> (16 + 2 * set)) & 3];
}

// Has to add up the same fields as SetFormat, or the two strides disagree. Position, normal,
// diffuse and one two-float set make 12 + 12 + 4 + 8 = 36 bytes.
int32_t FvfStride(uint32_t format) {
  int32_t stride = 0;
  if (format & kFvfPosition) stride += kFvfPositionBytes;
  if (format & kFvfBlendMask) stride += kFvfBlendBytes;
  if (format & kFvfNormal) stride += kFvfNormalBytes;
  if (format & kFvfPointSize) stride += kFvfPointSizeBytes;
  if (format & kFvfDiffuse) stride += kFvfColorBytes;
  if (format & kFvfSpecular) stride += kFvfColorBytes;
  for (int32_t set = 0; set < TexSetCount(format); ++set) stride += FvfTexSetBytes(format, set);
  return stride;
}

krMeshBase::~krMeshBase() = default;

// Setting format 0 brings the stride to 0 and the offsets to -1, so no field of the emptied level
// can be found. The tag and the primitive survive, also through Create, which calls this.
void krMeshBase::Release() {
  vertices.SetCount(0);
  indices.SetCount(0);
  vertexCount = vertexBytes = 0;
  indexCount = indexBytes = triangleCount = 0;
  state &= (uint8_t) ~(kMeshLocked | kMeshTangents);
  SetFormat(0);
}

// Computes the description alone and does not touch the buffers; on a filled level it would change
// how the existing bytes are read. Create therefore calls it between emptying and allocating.
void krMeshBase::SetFormat(uint32_t newFormat) {
  format = newFormat;
  attributes = 0;
  stride = 0;
  positionOffset = normalOffset = pointSizeOffset = diffuseOffset = specularOffset = -1;
  // Each present field takes the next bytes, in the order of the format table.
  auto take = [this](int32_t& offset, int32_t bytes, uint32_t attribute) {
    offset = stride;
    stride += bytes;
    attributes |= attribute;
  };
  if (format & kFvfPosition) take(positionOffset, kFvfPositionBytes, kAttrPosition);
  if (format & kFvfBlendMask) {
    // The blend field advances the stride but its offset is not kept in a member; Convert works it
    // out again from the position field.
    int32_t blendOffset = 0;
    take(blendOffset, kFvfBlendBytes, kAttrBlend);
  }
  if (format & kFvfNormal) take(normalOffset, kFvfNormalBytes, kAttrNormal);
  if (format & kFvfPointSize) take(pointSizeOffset, kFvfPointSizeBytes, kAttrPointSize);
  if (format & kFvfDiffuse) take(diffuseOffset, kFvfColorBytes, kAttrDiffuse);
  if (format & kFvfSpecular) take(specularOffset, kFvfColorBytes, kAttrSpecular);

  texCount = (uint8_t)TexSetCount(format);
  // Runs over every slot, not just the sets in use, so unused ones hold size 0 and offset -1 and
  // Convert can compare all slots without looking at the count.
  for (int32_t set = 0; set < kMaxTexCoordSets; ++set) {
    texSize[set] = (uint8_t)FvfTexSetBytes(format, set);
    texOffset[set] = -1;
    if (set < texCount) {
      texOffset[set] = stride;
      stride += texSize[set];
    }
  }
  // Three sets carry a tangent set after the first; four sets after the first two (set 2 then).
  tangentSet = 0;
  switch (texCount) {
  case 0:
    break;
  case 1:
    attributes |= kAttrTexCoord0;
    break;
  case 2:
    attributes |= kAttrTexCoord0 | kAttrTexCoord1;
    break;
  case 3:
    attributes |= kAttrTexCoord0 | kAttrTangent | kAttrBinormal;
    tangentSet = 1;
    break;
  default:
    attributes |= kAttrTexCoord0 | kAttrTexCoord1 | kAttrTangent | kAttrBinormal;
    tangentSet = 2;
    break;
  }
  indexSize = (format & kFvfIndex32) ? 4 : 2;
}

// The level is emptied before the arguments are checked, so a failed call leaves it empty and not
// with its former contents.
bool krMeshBase::Create(uint32_t newFormat, int32_t newVertexCount, int32_t newIndexCount) {
  Release();
  if (newVertexCount < 0 || newIndexCount < 0) return false;
  SetFormat(newFormat);
  // The products are taken in 64 bits so that the limit test sees the true size: 100,000,000
  // vertices of 36 bytes are 3,600,000,000 bytes, above the int32_t maximum, and are refused.
  const int64_t vBytes = (int64_t)newVertexCount * stride;
  const int64_t iBytes = (int64_t)newIndexCount * indexSize;
  if (vBytes > std::numeric_limits<int32_t>::max() ||
      iBytes > std::numeric_limits<int32_t>::max()) {
    Release();
    return false;
  }
  vertices.SetCount((int32_t)vBytes);
  if (vBytes > 0) std::memset(vertices.data, 0, (size_t)vBytes);
  indices.SetCount((int32_t)iBytes);
  if (iBytes > 0) std::memset(indices.data, 0, (size_t)iBytes);
  vertexCount = newVertexCount;
  vertexBytes = (int32_t)vBytes;
  indexCount = newIndexCount;
  indexBytes = (int32_t)iBytes;
  // One or two indices left over form no triangle: 8 indices give 2.
  triangleCount = indexCount / 3;
  return true;
}

// The result here is true even for an empty buffer, whose pointer is null, so callers test the
// pointer. The lock is a flag and not a count: after two locks, one Unlock clears it.
bool krMeshBase::Lock(uint8_t** vertexData, uint8_t** indexData) {
  if (vertexData) *vertexData = vertexBytes > 0 ? vertices.data : nullptr;
  if (indexData) *indexData = indexBytes > 0 ? indices.data : nullptr;
  state |= kMeshLocked;
  return true;
}

void krMeshBase::Unlock() {
  state &= (uint8_t)~kMeshLocked;
}

int32_t krMeshBase::GetIndex(int32_t i) const {
  if (i < 0 || i >= indexCount) return -1;
  if (indexSize == 4) {
    uint32_t value;
    std::memcpy(&value, indices.data + (size_t)i * 4, 4);
    return (int32_t)value;
  }
  // Read as unsigned, so 65535 stays 65535 and cannot be confused with the -1 of a missing index.
  uint16_t value;
  std::memcpy(&value, indices.data + (size_t)i * 2, 2);
  return value;
}

void krMeshBase::SetIndex(int32_t i, int32_t value) {
  if (i < 0 || i >= indexCount) return;
  if (indexSize == 4) {
    const uint32_t v = (uint32_t)value;
    std::memcpy(indices.data + (size_t)i * 4, &v, 4);
  } else {
    // Keeps the low 16 bits, so the value has to fit the index size: 70000 would be stored as
    // 4464.
    const uint16_t v = (uint16_t)value;
    std::memcpy(indices.data + (size_t)i * 2, &v, 2);
  }
}

// The pointers lead straight into the vertex buffer and last until it is resized or released. A
// field is null when the vertex is out of range or the format lacks it; the coordinates are those
// of the first set.
uint8_t* krMeshBase::GetVertex(int32_t i, KRVEC3** position, KRVEC3** normal, uint32_t** color,
                               float** texCoords) {
  uint8_t* vertex = (i >= 0 && i < vertexCount) ? vertices.data + (size_t)i * stride : nullptr;
  auto field = [vertex](int32_t offset) {
    return vertex && offset >= 0 ? vertex + offset : nullptr;
  };
  if (position) *position = reinterpret_cast<KRVEC3*>(field(positionOffset));
  if (normal) *normal = reinterpret_cast<KRVEC3*>(field(normalOffset));
  if (color) *color = reinterpret_cast<uint32_t*>(field(diffuseOffset));
  if (texCoords) *texCoords = reinterpret_cast<float*>(field(texOffset[0]));
  return vertex;
}

int32_t krMeshBase::TangentOffset() const {
  return tangentSet > 0 && tangentSet < texCount ? texOffset[tangentSet] : -1;
}

void krMeshBase::Draw() {
  if (krRDevBase* device = CurrentDevice()) device->DrawMesh(this);
}

KRVEC3 krMeshBase::Position(int32_t i) const {
  // Callers make sure of both conditions beforehand, as ComputeBounds does by testing
  // positionOffset and looping below vertexCount.
  KR_ASSERT(i >= 0 && i < vertexCount && positionOffset >= 0);
  KRVEC3 p;
  std::memcpy(&p, vertices.data + (size_t)i * stride + positionOffset, sizeof p);
  return p;
}

krMeshBase* krMeshBase::NewSibling() {
  return new krMeshBase();
}

bool krMeshBase::CopyFrom(krMeshBase& other) {
  // Copying onto itself has to stop here, since Create would erase the data before it is read.
  if (&other == this) return true;
  // Equal format and counts give equal byte sizes, so the buffers can be copied whole. State bits
  // are not carried over; Create has cleared the lock and tangent bits.
  if (!Create(other.format, other.vertexCount, other.indexCount)) return false;
  uint8_t* v = nullptr;
  uint8_t* i = nullptr;
  if (!Lock(&v, &i)) return false;
  if (v && other.vertexBytes > 0) std::memcpy(v, other.vertices.data, (size_t)vertexBytes);
  if (i && other.indexBytes > 0) std::memcpy(i, other.indices.data, (size_t)indexBytes);
  Unlock();
  tag = other.tag;
  primitive = other.primitive;
  return true;
}

krMeshBase* krMeshBase::Clone() {
  krMeshBase* copy = NewSibling();
  if (!copy) return nullptr;
  if (!copy->CopyFrom(*this)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

krMeshBase* krMeshBase::Convert(uint32_t newFormat) {
  // Even with nothing to convert the result is a separate object, so a caller such as
  // krMesh::Convert may delete the source.
  if (newFormat == format) return Clone();
  krMeshBase* out = NewSibling();
  if (!out) return nullptr;
  if (!out->Create(newFormat, vertexCount, indexCount)) {
    delete out;
    return nullptr;
  }
  // The fields both layouts have, as (source offset, target offset, bytes).
  struct Field {
    int32_t from, to, bytes;
  };
  // Room for the six fixed fields and all coordinate sets; another fixed field needs a larger
  // array.
  Field fields[6 + kMaxTexCoordSets];
  int32_t fieldCount = 0;
  // A field is listed when both layouts have it. One that is new in the target keeps the zeros
  // from Create, as an added normal does until ComputeNormals fills it; one missing there is
  // dropped.
  auto both = [&](int32_t from, int32_t to, int32_t bytes) {
    if (from >= 0 && to >= 0 && bytes > 0) fields[fieldCount++] = {from, to, bytes};
  };
  both(positionOffset, out->positionOffset, kFvfPositionBytes);
  // Blend data directly follows the position, so its offset is the position's size, or 0 in a
  // layout without one.
  if ((format & kFvfBlendMask) && (newFormat & kFvfBlendMask))
    both(positionOffset >= 0 ? kFvfPositionBytes : 0,
         out->positionOffset >= 0 ? kFvfPositionBytes : 0, kFvfBlendBytes);
  both(normalOffset, out->normalOffset, kFvfNormalBytes);
  both(pointSizeOffset, out->pointSizeOffset, kFvfPointSizeBytes);
  both(diffuseOffset, out->diffuseOffset, kFvfColorBytes);
  both(specularOffset, out->specularOffset, kFvfColorBytes);
  // A coordinate set of another size keeps the floats both sizes have.
  for (int32_t set = 0; set < kMaxTexCoordSets; ++set)
    both(texOffset[set], out->texOffset[set],
         texSize[set] < out->texSize[set] ? texSize[set] : out->texSize[set]);

  uint8_t* to = nullptr;
  uint8_t* toIndices = nullptr;
  out->Lock(&to, &toIndices);
  for (int32_t v = 0; v < vertexCount && to; ++v) {
    const uint8_t* src = vertices.data + (size_t)v * stride;
    uint8_t* dst = to + (size_t)v * out->stride;
    for (int32_t f = 0; f < fieldCount; ++f)
      std::memcpy(dst + fields[f].to, src + fields[f].from, (size_t)fields[f].bytes);
  }
  // Indices are copied whole when both sizes agree, else value by value.
  if (toIndices) {
    if (out->indexSize == indexSize) {
      std::memcpy(toIndices, indices.data, (size_t)indexBytes);
    } else {
      // SetIndex narrows when going from 32 to 16 bits, so larger values lose their high bits
      // there.
      for (int32_t i = 0; i < indexCount; ++i) out->SetIndex(i, GetIndex(i));
    }
  }
  out->Unlock();
  out->tag = tag;
  out->primitive = primitive;
  return out;
}
