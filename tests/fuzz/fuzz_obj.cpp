// Fuzz target: ReadObj on any text; what it accepts must write and read back to the same arrays.
#include "engine/mesh/kr_objfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 4) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  krObjMesh mesh;
  std::string error;
  if (!ReadObj(reinterpret_cast<const char*>(data), size, &mesh, &error)) {
    if (error.rfind("line ", 0) != 0) std::abort(); // every error names its line
    return 0;
  }
  const uint32_t n = (uint32_t)mesh.VertexCount();
  for (uint32_t index : mesh.indices)
    if (index >= n) std::abort();
  const std::string text = WriteObj(mesh);
  krObjMesh again;
  if (!ReadObj(text.data(), text.size(), &again, &error)) std::abort();
  if (!SameBits(mesh.positions, again.positions) || !SameBits(mesh.normals, again.normals) ||
      !SameBits(mesh.texcoords, again.texcoords) || mesh.indices != again.indices)
    std::abort();
  return 0;
}
