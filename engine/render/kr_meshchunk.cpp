/*
 * Turns a mesh into one binary chunk and back. Writing locks the mesh, appends the id, size,
 * format and counts, then each array behind its byte count, and compares the bytes appended with
 * the size measured beforehand. Reading checks the header values against each other and the limits
 * before the mesh is created, then fills the locked arrays and tests the indices. Both directions
 * rely on the byte counts the mesh keeps in step with its format and counts.
 */
#include "engine/render/kr_meshchunk.h"

#include "engine/core/kr_bytewriter.h"
#include "engine/core/kr_file.h"
#include "engine/core/kr_log.h"
#include "engine/render/kr_meshbase.h"

#include <cstring>

namespace {

bool Reject(const char* why, int32_t value) {
  LogMessage(kLogError, "KR_CHUNKID_MESH_DATA %s (%d)", why, value);
  return false;
}

} // namespace

// For 24 vertices of position and normal (24 bytes each) and 36 16-bit indices this is 576 + 72 +
// 20 = 668.
int32_t MeasureMeshChunk(const krMeshBase& mesh) {
  return mesh.vertexBytes + mesh.indexBytes + kMeshChunkFixedBytes;
}

bool WriteMeshChunk(krMeshBase& mesh, krByteWriter& out) {
  const int32_t size = MeasureMeshChunk(mesh);
  LogMessage(kLogMeshWrite, "Write Mesh Data (%d)", size);
  out.WriteInt(KR_CHUNKID_MESH_DATA);
  out.WriteInt(size);
  // Taken after the id and size fields because the size does not count them.
  const int32_t payloadStart = out.Size();
  out.WriteUInt(mesh.format);
  out.WriteInt(mesh.vertexCount);
  out.WriteInt(mesh.indexCount);

  uint8_t* vertexData = nullptr;
  uint8_t* indexData = nullptr;
  const bool locked = mesh.Lock(&vertexData, &indexData);
  // The byte count is written even when the lock failed, so only the array itself can be absent;
  // the comparison at the end notices that. Bytes already appended stay in the writer when the
  // result is false.
  out.WriteInt(mesh.vertexBytes);
  if (locked && (vertexData || mesh.vertexBytes == 0))
    out.Write(vertexData, mesh.vertexBytes);
  else
    LogMessage(kLogError, "Lock Vertex Buffer Failed!!!");
  out.WriteInt(mesh.indexBytes);
  if (locked && (indexData || mesh.indexBytes == 0))
    out.Write(indexData, mesh.indexBytes);
  else
    LogMessage(kLogError, "Lock Index Buffer Failed!!!");
  mesh.Unlock();

  const int32_t written = out.Size() - payloadStart;
  if (written != size) {
    LogMessage(kLogError, "%s Size Error!", "KR_CHUNKID_MESH_DATA");
    LogMessage(kLogError, "Measure Size:%d", size);
    LogMessage(kLogError, "Real Size:%d", written);
    return false;
  }
  return true;
}

bool ReadMeshData(krFile& in, int32_t size, krMeshBase& mesh) {
  // Released first, so that each early rejection below leaves an empty mesh instead of the
  // previous contents.
  mesh.Release();
  // The header must agree with itself, the limits and the bytes present before the mesh is
  // created, so a hostile chunk can neither make a huge allocation nor a short copy.
  if (size < kMeshChunkFixedBytes) return Reject("Size Error!", size);
  if (in.Remaining() < size) return Reject("Truncated!", in.Remaining());
  const uint32_t format = in.ReadUInt();
  const int32_t vertexCount = in.ReadInt();
  const int32_t indexCount = in.ReadInt();
  const int32_t vertexBytes = in.ReadInt();
  // The field is four bits wide and can hold up to 15, while the mesh's per-set arrays have eight
  // entries.
  if (((format & kFvfTexCountMask) >> kFvfTexCountShift) > (uint32_t)kMaxTexCoordSets)
    return Reject("Format Error!", (int32_t)format);
  if (vertexCount < 0 || vertexCount > kMeshChunkMaxVertices)
    return Reject("Vertex Count Error!", vertexCount);
  if (indexCount < 0 || indexCount > kMeshChunkMaxIndices)
    return Reject("Index Count Error!", indexCount);
  // Worked out in 64 bits so that the tests below see the true sums and not wrapped ones.
  const int64_t expectVertexBytes = (int64_t)vertexCount * FvfStride(format);
  const int64_t expectIndexBytes = (int64_t)indexCount * ((format & kFvfIndex32) ? 4 : 2);
  if (expectVertexBytes + expectIndexBytes > kMeshChunkMaxBytes)
    return Reject("Too Large!", vertexCount);
  if (vertexBytes != expectVertexBytes) return Reject("Vertex Bytes Error!", vertexBytes);
  // Together with the Remaining test this means the chunk holds exactly the bytes read below.
  if ((int64_t)size != expectVertexBytes + expectIndexBytes + kMeshChunkFixedBytes)
    return Reject("Size Error!", size);

  if (!mesh.Create(format, vertexCount, indexCount)) return Reject("Create Failed!", vertexCount);
  uint8_t* vertexData = nullptr;
  uint8_t* indexData = nullptr;
  mesh.Lock(&vertexData, &indexData);
  // Never more than the created arrays hold (the checks above make the two agree).
  bool ok = in.Read(vertexData, mesh.vertexBytes) == mesh.vertexBytes;
  // The index byte count lies between the two arrays, so it can be read only after the vertex data
  // has been consumed.
  const int32_t indexBytes = in.ReadInt();
  ok = ok && indexBytes == mesh.indexBytes;
  ok = ok && in.Read(indexData, mesh.indexBytes) == mesh.indexBytes;
  // Every index must name a vertex: the device draws straight from these arrays.
  if (!ok) {
    mesh.Unlock();
    mesh.Release();
    return Reject("Index Bytes Error!", indexBytes);
  }
  // A 32-bit index of 2^31 or more comes back negative, hence the test below zero. With no
  // vertices, the first index fails.
  for (int32_t i = 0; i < mesh.indexCount; ++i) {
    const int32_t index = mesh.GetIndex(i);
    if (index < 0 || index >= mesh.vertexCount) {
      mesh.Unlock();
      mesh.Release();
      return Reject("Index Error!", index);
    }
  }
  mesh.Unlock();
  return true;
}

bool ReadMeshChunk(krFile& in, krMeshBase& mesh) {
  // Too few bytes for id and size are refused before anything is consumed; a wrong id is noticed
  // after both fields were read.
  if (in.Remaining() < kMeshChunkHeaderBytes) {
    mesh.Release();
    return Reject("Truncated!", in.Remaining());
  }
  const int32_t id = in.ReadInt();
  const int32_t size = in.ReadInt();
  if (id != KR_CHUNKID_MESH_DATA) {
    mesh.Release();
    return Reject("Chunk ID Error!", id);
  }
  return ReadMeshData(in, size, mesh);
}
