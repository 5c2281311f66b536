// The mesh-data chunk: the binary form of one krMeshBase inside engine files (mesh emitters of
// particle effects store their mesh this way). All integers are 32-bit little-endian:
//
//   offset 0   chunk id      KR_CHUNKID_MESH_DATA
//          4   size          the bytes that follow this field: vertexBytes + indexBytes + 20
//          8   format        vertex-format bits
//         12   vertex count
//         16   index count
//         20   vertex bytes
//         24   vertex data   vertex bytes, the in-memory layout
//   24 + vb    index bytes
//   28 + vb    index data
//
// The reader treats the bytes as hostile: the header must agree with itself, with the bytes
// present and with the limits below before anything is allocated, and every index must name a
// vertex. A rejected chunk leaves the mesh released and logs why.
#pragma once

#include <cstdint>

class krByteWriter;
class krFile;
class krMeshBase;

constexpr int32_t KR_CHUNKID_MESH_DATA = 0x00010011;

// Bytes of the chunk header before the size field's payload (id and size).
constexpr int32_t kMeshChunkHeaderBytes = 8;
// Payload bytes besides the two arrays: format, counts and the two byte counts.
constexpr int32_t kMeshChunkFixedBytes = 20;
// Limits of a chunk the reader accepts. A mesh of 2^22 vertices of the widest format is about
// 0.7 GB; anything the program makes is far below both.
constexpr int32_t kMeshChunkMaxVertices = 1 << 22;
constexpr int32_t kMeshChunkMaxIndices = 3 << 22;
constexpr int32_t kMeshChunkMaxBytes = 256 << 20; // vertex plus index bytes

// The size field the writer will write for the mesh (vertexBytes + indexBytes + 20), so that a
// writer of an enclosing record can compute its length first.
int32_t MeasureMeshChunk(const krMeshBase& mesh);

// Appends the whole chunk. Logs "Write Mesh Data (%d)"; a failed lock is logged and that array
// is left out, which makes the written size differ from the measured one: then the size error
// is logged and the result is false.
bool WriteMeshChunk(krMeshBase& mesh, krByteWriter& out);

// Reads the payload of a chunk whose id and size field were already read (`size` is that
// field), with the file positioned after it, and creates the mesh from it. On success the file
// is positioned after the chunk. False, with a log line, for a chunk that is inconsistent,
// truncated, beyond the limits or holds an index outside the vertices; the file position is then
// unspecified within the chunk's bytes and the mesh is released.
bool ReadMeshData(krFile& in, int32_t size, krMeshBase& mesh);

// Reads id and size, checks the id, then ReadMeshData.
bool ReadMeshChunk(krFile& in, krMeshBase& mesh);
