// Reads arbitrary bytes as a mesh-data chunk; when they are accepted, runs the mesh tools over the
// mesh, draws it on a recording device and checks that writing it gives the bytes back.
#include "engine/core/kr_bytewriter.h"
#include "engine/core/kr_file.h"
#include "engine/render/kr_mesh.h"
#include "engine/render/kr_meshchunk.h"
#include "tests/engine/render/support/recording_device.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  krFile file;
  file.AttachCopy("fuzz", data, size);
  auto* level = new krMeshBase();
  if (!ReadMeshChunk(file, *level)) {
    delete level;
    return 0;
  }
  const int32_t used = file.Tell();

  // What was read writes back to the same bytes.
  krByteWriter out;
  if (!WriteMeshChunk(*level, out) || out.Size() != used || std::memcmp(out.Data(), data, used))
    std::abort();

  RecordingDevice device;
  device.recording = false;
  SetCurrentDevice(&device);
  krMesh mesh;
  mesh.AddLevel(level);
  mesh.ComputeBounds();
  mesh.FlipWinding();
  mesh.Draw();
  mesh.ComputeNormals(true, nullptr);
  mesh.ComputeTangents();
  mesh.FlipNormals();
  SetCurrentDevice(nullptr);
  return 0;
}
