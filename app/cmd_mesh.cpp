// `orbin mesh`: the mesh tools on Wavefront OBJ files. `info` describes a mesh; `optimize` merges
// repeated vertices; `simplify` takes a level of the progressive mesh; `tessellate` replaces every
// triangle by a curved patch; `render` draws the mesh lit on the headless OpenGL context.
#include "app/command_args.h"
#include "app/commands.h"
#include "engine/mesh/kr_meshtools.h"
#include "engine/mesh/kr_objfile.h"
#include "engine/render/kr_mesh.h"
#include "platform/file_write.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Defined in cmd_mesh_render.cpp and declared here by hand, as that file does with MeshFromObj.
// Both pairs of signatures must be kept in step, or the program no longer links.
int RunMeshRender(const char* input, const krObjMesh& obj, const char* output, int width,
                  int height);

namespace {

// This is 2147483648 bytes; a file of exactly that size still passes the test below.
constexpr size_t kMaxObjFileBytes = size_t(1) << 31;

// Reads and parses an OBJ file; prints the reason on failure.
bool LoadObj(const char* path, krObjMesh* mesh) {
  // Opening at the end lets tellg report the size at once. The seek back to 0 must come before the
  // read, which would otherwise find nothing left.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "orbin mesh: cannot read %s\n", path);
    return false;
  }
  const std::streamoff size = in.tellg();
  // A failed tellg gives -1. The sign is tested first and gets the same message as a file over the
  // limit.
  if (size < 0 || (size_t)size > kMaxObjFileBytes) {
    std::fprintf(stderr, "orbin mesh: %s is too large\n", path);
    return false;
  }
  in.seekg(0);
  std::vector<char> bytes((size_t)size);
  // An empty file skips the read and goes to ReadObj with zero bytes, leaving the verdict to the
  // parser.
  if (size > 0 && !in.read(bytes.data(), size)) {
    std::fprintf(stderr, "orbin mesh: cannot read %s\n", path);
    return false;
  }
  std::string error;
  if (!ReadObj(bytes.data(), bytes.size(), mesh, &error)) {
    std::fprintf(stderr, "orbin mesh: %s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}

} // namespace

// The OBJ mesh as a krMesh level: positions, normals and one coordinate set when present.
std::unique_ptr<krMesh> MeshFromObj(const krObjMesh& obj) {
  // The vertex format is built from the arrays that are filled, so each attribute array must be
  // either empty or complete: 3 floats per vertex for positions and normals, 2 for texture
  // coordinates.
  const int32_t n = obj.VertexCount();
  uint32_t format = kFvfPosition;
  if (!obj.normals.empty()) format |= kFvfNormal;
  if (!obj.texcoords.empty()) format |= FvfTexCount(1);
  // 16-bit indices reach 65535, so exactly 65536 vertices still fit; one more needs 32-bit
  // indices.
  if (n > 65536) format |= kFvfIndex32;
  auto mesh = std::make_unique<krMesh>();
  // A null result means that the mesh could not be created. Callers must test for it, and they
  // report the input as too large.
  if (!mesh->Create(format, n, (int32_t)obj.indices.size(), true)) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    KRVEC3 *p, *normal;
    float* uv;
    // The normal and coordinate pointers are tested before use, because they are null when the
    // format lacks that attribute.
    mesh->GetVertex(i, &p, &normal, nullptr, &uv);
    *p = {obj.positions[3 * i], obj.positions[3 * i + 1], obj.positions[3 * i + 2]};
    if (normal) *normal = {obj.normals[3 * i], obj.normals[3 * i + 1], obj.normals[3 * i + 2]};
    if (uv) uv[0] = obj.texcoords[2 * i], uv[1] = obj.texcoords[2 * i + 1];
  }
  for (size_t i = 0; i < obj.indices.size(); ++i)
    mesh->SetIndex((int32_t)i, (int32_t)obj.indices[i]);
  // All vertices and indices must be written by now, as this ends the access opened for filling
  // the mesh.
  mesh->Unlock();
  return mesh;
}

namespace {

// The reverse of MeshFromObj. It takes the base class so that it serves both a krMesh's current
// level and a level cut from the progressive mesh. Absent attributes leave their arrays empty,
// which is how an OBJ mesh says it has none.
krObjMesh ObjFromLevel(krMeshBase& level) {
  krObjMesh obj;
  for (int32_t i = 0; i < level.vertexCount; ++i) {
    KRVEC3 *p, *normal;
    float* uv;
    level.GetVertex(i, &p, &normal, nullptr, &uv);
    obj.positions.insert(obj.positions.end(), {p->x, p->y, p->z});
    if (normal) obj.normals.insert(obj.normals.end(), {normal->x, normal->y, normal->z});
    if (uv) obj.texcoords.insert(obj.texcoords.end(), {uv[0], uv[1]});
  }
  for (int32_t i = 0; i < level.indexCount; ++i) obj.indices.push_back((uint32_t)level.GetIndex(i));
  return obj;
}

// Turns the whole level into text in memory before the file is touched, then hands it over in one
// piece. The result is the command's exit status, so callers return it directly.
int Save(const char* path, krMeshBase& level) {
  const std::string text = WriteObj(ObjFromLevel(level));
  std::string error;
  if (!WriteFileReplacing(path, text.data(), text.size(), &error)) {
    std::fprintf(stderr, "orbin mesh: %s\n", error.c_str());
    return kExitFileError;
  }
  std::printf("wrote %s (%d vertices, %d triangles)\n", path, level.vertexCount,
              level.triangleCount);
  return kExitOk;
}

// Counts come from the OBJ data; the krMesh is built only to compute the bounds, yet failing to
// build it ends the report before anything is printed.
int Info(const char* path, const krObjMesh& obj) {
  auto mesh = MeshFromObj(obj);
  if (!mesh) {
    std::fprintf(stderr, "orbin mesh: %s is too large\n", path);
    return kExitFileError;
  }
  // Marks every vertex that a triangle refers to and counts the rest. Five vertices with the
  // indices 0, 1, 2 give 2 unused ones. Each index must be below the vertex count, since it is
  // used as a position in the flags.
  std::vector<bool> used(obj.VertexCount(), false);
  for (uint32_t i : obj.indices) used[i] = true;
  int32_t unused = 0;
  for (bool u : used) unused += !u;
  std::printf("%s: %d vertices, %zu triangles\n", path, obj.VertexCount(), obj.indices.size() / 3);
  std::printf("normals: %s\ntexture coordinates: %s\n", obj.normals.empty() ? "no" : "yes",
              obj.texcoords.empty() ? "no" : "yes");
  std::printf("unused vertices: %d\n", unused);
  // A mesh without vertices has no extent, so the bounds line is left out.
  if (obj.VertexCount() > 0) {
    mesh->ComputeBounds();
    const KRVEC3 &lo = mesh->boundsMin, &hi = mesh->boundsMax;
    std::printf("bounds: (%g, %g, %g) to (%g, %g, %g)\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
  }
  return kExitOk;
}

} // namespace

int RunMeshCommand(int argc, char** argv) {
  std::vector<const char*> words; // the action, then the input
  const char* output = nullptr;
  // -1 stands for an option that was not given. It cannot come from the command line, where the
  // ranges start at 3 and 0; a count of 0 is a valid request, so 0 could not play this part.
  long vertices = -1, count = -1;
  bool linearNormals = false;
  int width = 800, height = 600;
  const CommandSpec spec = {
      "mesh",
      "Reads a Wavefront OBJ mesh (positions, normals, texture coordinates; faces\n"
      "of more than three corners are split into triangles) and:\n"
      "  info        prints its counts, attributes and bounds;\n"
      "  optimize    merges vertices that repeat exactly and writes the result;\n"
      "  simplify    keeps N vertices, removed by least change of shape;\n"
      "  tessellate  replaces every triangle by a curved patch of N + 1 segments\n"
      "              per edge (normals are computed first when the file has none);\n"
      "  render      draws it lit on the headless OpenGL context into a PNG.\n"
      "Meshes are written as OBJ.",
      {{"--output", "-o", Text(&output), "OUT", "the file to write", kOnce, "an output file"},
       {"--vertices", nullptr, Whole(&vertices, 3, 1L << 26), "N", "simplify: vertices to keep"},
       {"--count", nullptr, Whole(&count, 0, 255), "N", "tessellate: points added on each edge"},
       {"--linear-normals", nullptr, Flag(&linearNormals), nullptr,
        "tessellate: blend the corners' normals instead of curving them"},
       {"--size", nullptr, Size(&width, &height, 16, 4096), "WxH",
        "render: the picture's size (default 800x600)"}},
      {"ACTION", "action", 2, 2, &words},
      "orbin mesh info FILE\n"
      "       orbin mesh optimize IN -o OUT\n"
      "       orbin mesh simplify IN -o OUT --vertices N\n"
      "       orbin mesh tessellate IN -o OUT --count N [--linear-normals]\n"
      "       orbin mesh render IN -o OUT.png [--size WxH]"};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  const std::string action = words[0];
  const char* input = words[1];
  // The action and the options it needs are checked before the input is read, so a wrong command
  // line is reported even if the file does not exist. The name is cut to 40 characters in the
  // message.
  const bool known = action == "info" || action == "optimize" || action == "simplify" ||
                     action == "tessellate" || action == "render";
  if (!known) return CommandUsageError(spec, "unknown action '" + action.substr(0, 40) + "'");
  if (action != "info" && !output) return CommandUsageError(spec, action + " needs -o OUT");
  if (action == "info" && output) return CommandUsageError(spec, "info takes no -o");
  if (action == "simplify" && vertices < 0)
    return CommandUsageError(spec, "simplify needs --vertices N");
  if (action == "tessellate" && count < 0)
    return CommandUsageError(spec, "tessellate needs --count N");

  krObjMesh obj;
  if (!LoadObj(input, &obj)) return kExitFileError;
  if (action == "info") return Info(input, obj);
  // Rendering gets the OBJ data and not a krMesh, because it builds its own after making its
  // OpenGL device current.
  if (action == "render") return RunMeshRender(input, obj, output, width, height);

  auto mesh = MeshFromObj(obj);
  if (!mesh) {
    std::fprintf(stderr, "orbin mesh: %s is too large\n", input);
    return kExitFileError;
  }
  if (action == "optimize") {
    // The count is taken first, since Optimize changes the current level. With 24 vertices before
    // and 8 after, 16 are reported as merged.
    const int32_t before = mesh->current->vertexCount;
    mesh->Optimize();
    std::printf("merged %d repeated vertices\n", before - mesh->current->vertexCount);
    return Save(output, *mesh->current);
  }
  if (action == "simplify") {
    krProgressiveMesh pm;
    // The order of removal is worked out for the whole mesh first, then one level is taken from
    // it. That level is a separate object owned here, and is null when so few vertices leave no
    // triangle.
    ComputeProgressiveMesh(pm, *mesh->current);
    std::unique_ptr<krMeshBase> level(ProgressiveLevel(*mesh->current, pm, (int32_t)vertices));
    if (!level) {
      std::fprintf(stderr, "orbin mesh: no triangle is left with %ld vertices\n", vertices);
      return kExitFileError;
    }
    return Save(output, *level);
  }
  // tessellate
  if (!(mesh->current->format & kFvfNormal)) mesh->ComputeNormals(false, nullptr);
  // The copy needs normals, which is why they are computed above when missing. The last argument
  // is 1 for blended normals and 0 for curved ones. A count of 0 adds no points and keeps one
  // segment per edge.
  std::unique_ptr<krMesh> curved(mesh->CurvedCopy((int32_t)count, linearNormals ? 1.0f : 0.0f));
  if (!curved || curved->current->vertexCount == 0) {
    std::fprintf(stderr, "orbin mesh: %s is too large to tessellate %ld times\n", input, count);
    return kExitFileError;
  }
  return Save(output, *curved->current);
}
