// krMeshBase layouts, krMesh tools and the mesh-data chunk, on meshes in memory, and the fuzz
// seed corpus of the chunk reader.
//
// The seeds in tests/fuzz/corpus/meshchunk/ are made by MeshChunkSeeds below. To write them again:
//   test_render --gtest_also_run_disabled_tests --gtest_filter='*WriteMeshChunkSeeds*'
// Seeds named ok_* must read and bad_* must be refused.
#include "engine/core/kr_bytewriter.h"
#include "engine/core/kr_file.h"
#include "engine/render/kr_mesh.h"
#include "engine/render/kr_meshchunk.h"
#include "engine/render/kr_meshshapes.h"
#include "tests/engine/render/support/recording_device.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks meshes from the bottom up: the vertex layout that a format gives, storage and conversion
// in krMeshBase, then normals, tangents, levels and drawing in krMesh, and last the mesh-data
// chunk with its seeds. Small helpers build meshes with known contents: Fill writes counting
// floats, so a value tells where it came from, and MakeCube gives faces with known normals. Chunk
// tests write a mesh with WriteMeshChunk, overwrite or cut the bytes and hand them to
// ReadMeshChunk through a krFile. Operations that add fields can change a level's layout, so tests
// fetch pointers and offsets again afterwards.
struct LayoutCase {
  uint32_t format;
  // Stride and offsets are in bytes. An offset of -1 means the format lacks that field, but
  // position is 0 even for the empty format.
  int32_t stride, position, normal, diffuse, specular;
  std::vector<int32_t> texOffsets;
  uint32_t attributes;
  // The first of two neighbouring three-float coordinate sets that hold tangents, or 0 when the
  // format has no such pair.
  int32_t tangentSet, indexSize;
};

TEST(MeshBaseLayout, FollowsTheFormatBits) {
  // Offsets add up in field order. The first case is position 12, normal 12, colour 4 and one pair
  // 8, making 36. The blend case is 12 + 32 + 12 + 4 + 4 + 16 = 80, so its normal starts at 44.
  const LayoutCase cases[] = {
      {kFvfPosition | kFvfNormal | kFvfDiffuse | FvfTexCount(1),
       36,
       0,
       12,
       24,
       -1,
       {28},
       0x2B,
       0,
       2},
      {kFvfPosition | FvfTexCount(3) | FvfTexSize(1, kFvfTexSize3) | FvfTexSize(2, kFvfTexSize3),
       44,
       0,
       -1,
       -1,
       -1,
       {12, 20, 32},
       0x1A1,
       1,
       2},
      {kFvfPosition | kFvfDiffuse | FvfTexCount(4) | FvfTexSize(2, kFvfTexSize3) |
           FvfTexSize(3, kFvfTexSize3),
       56,
       0,
       -1,
       12,
       -1,
       {16, 24, 32, 44},
       0x1E9,
       2,
       2},
      // Blend data after the position; one-float and four-float sets; 32-bit indices.
      {kFvfPosition | 0x4 | kFvfNormal | kFvfSpecular | FvfTexCount(2) |
           FvfTexSize(0, kFvfTexSize1) | FvfTexSize(1, kFvfTexSize4) | kFvfIndex32,
       80,
       0,
       44,
       -1,
       56,
       {60, 64},
       0x673,
       0,
       4},
      {0, 0, -1, -1, -1, -1, {}, 0, 0, 2},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.format);
    krMeshBase mesh;
    mesh.SetFormat(c.format);
    EXPECT_EQ(mesh.stride, c.stride);
    // FvfStride works from the format alone and must agree with the stride the mesh stores.
    EXPECT_EQ(FvfStride(c.format), c.stride);
    EXPECT_EQ(mesh.positionOffset, c.position);
    EXPECT_EQ(mesh.normalOffset, c.normal);
    EXPECT_EQ(mesh.diffuseOffset, c.diffuse);
    EXPECT_EQ(mesh.specularOffset, c.specular);
    // This stops the test on a mismatch, because the loop below indexes one list by the length of
    // the other.
    ASSERT_EQ(mesh.texCount, c.texOffsets.size());
    for (size_t i = 0; i < c.texOffsets.size(); ++i) EXPECT_EQ(mesh.texOffset[i], c.texOffsets[i]);
    EXPECT_EQ(mesh.attributes, c.attributes);
    EXPECT_EQ(mesh.tangentSet, c.tangentSet);
    EXPECT_EQ(mesh.indexSize, c.indexSize);
  }
}

TEST(MeshBase, CreateSizesTheArraysAndRejectsOverflow) {
  krMeshBase mesh;
  ASSERT_TRUE(mesh.Create(kFvfPosition | kFvfNormal, 10, 30));
  // A vertex takes 12 + 12 = 24 bytes, so ten take 240. Thirty 16-bit indices take 60 bytes and
  // make ten triangles as a list.
  EXPECT_EQ(mesh.vertexBytes, 240);
  EXPECT_EQ(mesh.indexBytes, 60);
  EXPECT_EQ(mesh.triangleCount, 10);
  uint8_t* v = nullptr;
  uint8_t* i = nullptr;
  ASSERT_TRUE(mesh.Lock(&v, &i));
  EXPECT_TRUE(mesh.IsLocked());
  // Byte 239 is the last one, so this shows that new vertices are zeroed up to the end.
  EXPECT_EQ(v[239], 0);
  mesh.Unlock();
  EXPECT_FALSE(mesh.IsLocked());

  EXPECT_FALSE(mesh.Create(kFvfPosition, -1, 3));
  // The byte count, 24 * 2^30, does not fit in 32 bits and must be refused rather than wrapped to
  // a small allocation.
  EXPECT_FALSE(mesh.Create(kFvfPosition | kFvfNormal, 1 << 30, 3)); // 24 GiB of vertices
  // The mesh held ten vertices before, so a failed Create drops the old contents too.
  EXPECT_EQ(mesh.vertexCount, 0);
  EXPECT_EQ(mesh.vertices.count, 0);
}

TEST(MeshBase, IndicesAndVerticesAreRangeChecked) {
  krMeshBase mesh;
  ASSERT_TRUE(mesh.Create(kFvfPosition | kFvfIndex32, 2, 3));
  // Only the slot is range checked, not the value: 70000 is stored although the mesh has two
  // vertices.
  mesh.SetIndex(0, 70000); // needs 32 bits
  mesh.SetIndex(3, 5);     // beyond: ignored
  EXPECT_EQ(mesh.GetIndex(0), 70000);
  EXPECT_EQ(mesh.GetIndex(3), -1);
  EXPECT_EQ(mesh.GetIndex(-1), -1);
  KRVEC3* p = nullptr;
  // The pointer starts out non-null, so the null checked below must have been written by
  // GetVertex.
  KRVEC3* n = reinterpret_cast<KRVEC3*>(1);
  EXPECT_NE(mesh.GetVertex(1, &p, &n, nullptr, nullptr), nullptr);
  EXPECT_EQ((uint8_t*)p, mesh.vertices.data + 12);
  EXPECT_EQ(n, nullptr); // no normals in this format
  // Vertex 2 is one past the end. Besides the null result, the output pointer still set by the
  // call above is cleared.
  EXPECT_EQ(mesh.GetVertex(2, &p, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(p, nullptr);
}

// A mesh of `count` vertices whose floats count up from `start`, with indices 0, 1, 2, ...
void Fill(krMeshBase& mesh, float start) {
  // Passing null for the indices is allowed; they are set through SetIndex below.
  uint8_t* v = nullptr;
  mesh.Lock(&v, nullptr);
  // The loop goes over the raw bytes in words, so colours receive float bits as well. Tests
  // compare them by bytes or leave them alone.
  for (int32_t i = 0; i < mesh.vertexBytes / 4; ++i) {
    const float f = start + (float)i;
    std::memcpy(v + 4 * i, &f, 4);
  }
  // The remainder keeps indices within the vertices: 6 indices on 3 vertices become 0, 1, 2, 0, 1,
  // 2.
  for (int32_t i = 0; i < mesh.indexCount; ++i) mesh.SetIndex(i, i % mesh.vertexCount);
  mesh.Unlock();
}

// The offset is in bytes from the vertex start and is not checked, so callers pass one that the
// mesh's current format really has.
float FloatAt(const krMeshBase& mesh, int32_t vertex, int32_t offset) {
  float f;
  std::memcpy(&f, mesh.vertices.data + vertex * mesh.stride + offset, 4);
  return f;
}

TEST(MeshBase, ConvertCopiesSharedFieldsAndZeroesNewOnes) {
  krMeshBase mesh;
  ASSERT_TRUE(mesh.Create(kFvfPosition | kFvfDiffuse | FvfTexCount(1), 3, 6));
  Fill(mesh, 1);
  mesh.tag = 7;
  mesh.SetPrimitive(kPrimTriangleStrip);
  // Convert returns a new mesh that the caller owns and leaves the source as it was. Coordinates
  // move here from byte 16 of a 24-byte vertex to byte 24 of a 32-byte one, and the colour is
  // dropped.
  std::unique_ptr<krMeshBase> out(
      mesh.Convert(kFvfPosition | kFvfNormal | FvfTexCount(1) | kFvfIndex32));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->stride, 32);
  EXPECT_EQ(out->tag, 7);
  EXPECT_EQ(out->primitive, kPrimTriangleStrip);
  for (int32_t v = 0; v < 3; ++v) {
    // Source vertex v: floats 6v + 1 .. 6v + 6 (position 3, colour 1, coordinates 2).
    EXPECT_EQ(FloatAt(*out, v, 0), 6 * v + 1.0f);
    EXPECT_EQ(FloatAt(*out, v, 8), 6 * v + 3.0f);
    EXPECT_EQ(FloatAt(*out, v, 12), 0.0f); // the new normal
    EXPECT_EQ(FloatAt(*out, v, 24), 6 * v + 5.0f);
    EXPECT_EQ(FloatAt(*out, v, 28), 6 * v + 6.0f);
  }
  // The indices go from two bytes to four, so they must be copied by value and not as a block.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(out->GetIndex(i), i % 3);

  // Asking for the format the mesh already has still gives a separate copy, not null.
  std::unique_ptr<krMeshBase> same(mesh.Convert(mesh.format));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(std::memcmp(same->vertices.data, mesh.vertices.data, (size_t)mesh.vertexBytes), 0);
}

// A unit cube of 24 vertices (4 per face, outward winding) and 36 indices.
void MakeCube(krMesh& mesh, uint32_t format) {
  // A failed ASSERT returns from this helper only, so callers look at HasFatalFailure before they
  // go on.
  ASSERT_TRUE(mesh.Create(format, 24, 36, false));
  const KRVEC3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int32_t f = 0; f < 6; ++f) {
    const KRVEC3 n = normals[f];
    // Two axes across the face, with a × b = n so that the corners run counter-clockwise.
    const KRVEC3 a = std::fabs(n.x) > 0 ? KRVEC3(0, 1, 0) : KRVEC3(1, 0, 0);
    // Because b is n × a and both are unit vectors at right angles, a × b is n again. For the +x
    // face a is +y and b is +z.
    const KRVEC3 b = Vec3Cross(n, a);
    // The corners lie at +-1 from the centre and are halved when stored, which gives sides of
    // length 1.
    const KRVEC3 corners[4] = {n - a - b, n + a - b, n + a + b, n - a + b};
    for (int32_t k = 0; k < 4; ++k) {
      KRVEC3* p = nullptr;
      mesh.GetVertex(4 * f + k, &p, nullptr, nullptr, nullptr);
      *p = corners[k] * 0.5f;
    }
    // Both triangles share the diagonal from corner 0 to corner 2 and keep the corner order, so
    // both face outwards. Face 2 uses vertices 8 to 11 and indices 12 to 17.
    const int32_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t k = 0; k < 6; ++k) mesh.SetIndex(6 * f + k, 4 * f + quad[k]);
  }
}

KRVEC3 NormalOf(krMesh& mesh, int32_t vertex) {
  KRVEC3* n = nullptr;
  mesh.GetVertex(vertex, nullptr, &n, nullptr, nullptr);
  // A mesh without normals gives a vector no unit normal can match, so the comparison fails
  // instead of reading through null.
  return n ? *n : KRVEC3(99, 99, 99);
}

void ExpectNear(const KRVEC3& a, const KRVEC3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(Mesh, CubeNormalsAreFaceNormalsOrSharedCornerNormals) {
  krMesh mesh;
  MakeCube(mesh, kFvfPosition); // no normals yet: ComputeNormals adds them
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> reports;
  // The callback captures nothing, so it reaches the local list through this static pointer.
  static std::vector<std::string>* seen = nullptr;
  seen = &reports;
  mesh.name = "cube";
  mesh.ComputeNormals(false, [](const char* text, int32_t) { seen->push_back(text); });
  ASSERT_TRUE(mesh.current->format & kFvfNormal);
  for (int32_t v = 0; v < 24; ++v) {
    KRVEC3* p = nullptr;
    mesh.GetVertex(v, &p, nullptr, nullptr, nullptr);
    // The face normal is the axis on which the corner lies at +-0.5 for all four of its face.
    const int32_t face = v / 4;
    // MakeCube orders its faces +x, -x, +y, -y, +z, -z. Half the face number picks the axis and an
    // odd number the negative side: vertices 12 to 15 are face 3 and expect (0, -1, 0).
    KRVEC3 expect;
    (&expect.x)[face / 2] = face % 2 ? -1.0f : 1.0f;
    ExpectNear(NormalOf(mesh, v), expect);
  }
  EXPECT_EQ(reports.front(), "Mesh List...");

  // Sharing, in its literal quadratic form: every vertex gets the face normals of every triangle
  // that uses a vertex at exactly its position.
  std::vector<KRVEC3> literal(24);
  for (int32_t v = 0; v < 24; ++v) {
    for (int32_t t = 0; t < 12; ++t) {
      const int32_t a = mesh.GetIndex(3 * t), b = mesh.GetIndex(3 * t + 1),
                    c = mesh.GetIndex(3 * t + 2);
      const KRVEC3 face = TriangleNormal(mesh.current->Position(a), mesh.current->Position(b),
                                         mesh.current->Position(c));
      // Exact comparison works because corners of different faces come from the same +-1 values,
      // halved. A face counts once for each of its triangles touching the position, so twice at
      // the ends of its diagonal and once elsewhere.
      for (int32_t corner : {a, b, c})
        if (mesh.current->Position(corner) == mesh.current->Position(v)) literal[v] += face;
    }
    Vec3Normalize(literal[v]);
  }
  // Clearing the list means that the report looked for at the end must come from the sharing pass.
  reports.clear();
  mesh.ComputeNormals(true, [](const char* text, int32_t) { seen->push_back(text); });
  for (int32_t v = 0; v < 24; ++v) {
    SCOPED_TRACE(v);
    KRVEC3* p = nullptr;
    mesh.GetVertex(v, &p, nullptr, nullptr, nullptr);
    // The position doubled is (+-1, +-1, +-1), so the normal of a single face would give a product
    // of only 1. The uneven weights 2, 1, 1 still give 4 / sqrt(6), about 1.63.
    const KRVEC3 n = NormalOf(mesh, v);
    ExpectNear(n, literal[v]);
    // Averaged over the corner's three faces: it points out of the corner.
    EXPECT_GT(Vec3Dot(n, *p * 2.0f), 1.2f);
  }
  EXPECT_NE(std::find(reports.begin(), reports.end(), "cube.CheckRepeat"), reports.end());
}

TEST(Mesh, FlipsBoundsAndLevels) {
  krMesh mesh;
  MakeCube(mesh, kFvfPosition | kFvfNormal);
  ASSERT_FALSE(HasFatalFailure());
  mesh.ComputeNormals(false, nullptr);
  std::vector<int32_t> before;
  for (int32_t i = 0; i < 36; ++i) before.push_back(mesh.GetIndex(i));
  // Flipping swaps the second and third index of a triangle and keeps the first, so a second flip
  // restores the original order.
  mesh.FlipWinding();
  EXPECT_EQ(mesh.GetIndex(1), before[2]);
  EXPECT_EQ(mesh.GetIndex(2), before[1]);
  mesh.FlipWinding();
  for (int32_t i = 0; i < 36; ++i) EXPECT_EQ(mesh.GetIndex(i), before[i]);

  mesh.FlipNormals();
  // Vertex 0 belongs to the +x face, so its flipped normal points along -x.
  ExpectNear(NormalOf(mesh, 0), {-1, 0, 0});

  mesh.ComputeBounds();
  ExpectNear(mesh.boundsMin, {-0.5f, -0.5f, -0.5f});
  ExpectNear(mesh.boundsMax, {0.5f, 0.5f, 0.5f});

  // Levels: adding one sets the several-levels bit, selecting clamps.
  krMeshBase* first = mesh.current;
  auto* second = new krMeshBase();
  second->Create(kFvfPosition, 3, 3);
  // The added level becomes the current one at once. The test gives the pointer away and does not
  // delete it.
  mesh.AddLevel(second);
  EXPECT_EQ(mesh.current, second);
  EXPECT_TRUE(mesh.state & kMeshLevels);
  // -5 is below the first level and 9 beyond the last of two, so they select levels 0 and 1.
  mesh.SelectLevel(-5);
  EXPECT_EQ(mesh.current, first);
  mesh.SelectLevel(9);
  EXPECT_EQ(mesh.current, second);
  // The primitive is set on both levels, not just the current one.
  mesh.SetPrimitive(kPrimLineList);
  EXPECT_EQ(first->primitive, kPrimLineList);
  EXPECT_EQ(second->primitive, kPrimLineList);
  // Levels are fetched through GetLevel from here on, because conversion can put new objects in
  // place of first and second.
  mesh.Convert(kFvfPosition | kFvfDiffuse);
  EXPECT_EQ(mesh.GetLevelCount(), 2);
  EXPECT_EQ(mesh.current, mesh.GetLevel(1)); // the current level keeps its position
  EXPECT_EQ(mesh.GetLevel(0)->format, kFvfPosition | kFvfDiffuse);
  mesh.Clear();
  EXPECT_EQ(mesh.current, nullptr);
  EXPECT_EQ(mesh.GetLevelCount(), 0);
}

// A krMesh starts with no current level. Calls that return something must report failure by false,
// -1 or null, and the others must return without using the missing level.
TEST(Mesh, WithoutALevelEveryOperationDoesNothing) {
  krMesh mesh;
  mesh.ComputeNormals(true, nullptr);
  mesh.ComputeTangents();
  mesh.ComputeBounds();
  mesh.FlipNormals();
  mesh.FlipWinding();
  mesh.Optimize();
  mesh.ComputeLevels(3, 0.5f);
  mesh.Draw();
  mesh.SelectLevel(0);
  EXPECT_FALSE(mesh.Lock(nullptr, nullptr));
  EXPECT_EQ(mesh.GetIndex(0), -1);
  EXPECT_EQ(mesh.CurvedCopy(2, 0.5f), nullptr);
  EXPECT_EQ(mesh.current, nullptr);
}

TEST(Mesh, TangentsFollowTheTextureAxes) {
  // A quad in the xy plane with u along x and v along y, one coordinate set: gains two sets.
  krMesh mesh;
  ASSERT_TRUE(mesh.Create(kFvfPosition | kFvfNormal | FvfTexCount(1), 4, 6, false));
  // Each row is x, y, z, u, v. Since u equals x and v equals y, the tangent must be +x and the
  // second vector +y at all four corners.
  const float corners[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
  for (int32_t v = 0; v < 4; ++v) {
    KRVEC3* p = nullptr;
    float* uv = nullptr;
    mesh.GetVertex(v, &p, nullptr, nullptr, &uv);
    *p = {corners[v][0], corners[v][1], corners[v][2]};
    uv[0] = corners[v][3];
    uv[1] = corners[v][4];
  }
  const int32_t quad[6] = {0, 1, 2, 0, 2, 3};
  for (int32_t k = 0; k < 6; ++k) mesh.SetIndex(k, quad[k]);
  mesh.ComputeTangents();
  // The level is read after ComputeTangents, since gaining coordinate sets means converting it to
  // another format.
  krMeshBase* level = mesh.current;
  ASSERT_EQ(level->texCount, 3);
  // Set 0 keeps the texture coordinates, so the tangent goes to set 1 and its partner to set 2.
  EXPECT_EQ(level->tangentSet, 1);
  EXPECT_TRUE(level->state & kMeshTangents);
  EXPECT_TRUE(mesh.state & kMeshTangentsComputed);
  for (int32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(FloatAt(*level, v, level->texOffset[0]), corners[v][3]); // kept by the conversion
    ExpectNear({FloatAt(*level, v, level->TangentOffset()),
                FloatAt(*level, v, level->TangentOffset() + 4),
                FloatAt(*level, v, level->TangentOffset() + 8)},
               {1, 0, 0});
    const int32_t b = level->texOffset[2];
    ExpectNear({FloatAt(*level, v, b), FloatAt(*level, v, b + 4), FloatAt(*level, v, b + 8)},
               {0, 1, 0});
  }
}

TEST(Mesh, TangentSetsAreAddedOnlyWhereTheFormatHasRoomForThem) {
  // Two coordinate sets gain the tangent sets only beside a diffuse colour.
  krMesh plain, colored;
  ASSERT_TRUE(plain.Create(kFvfPosition | FvfTexCount(2), 3, 3, false));
  ASSERT_TRUE(colored.Create(kFvfPosition | kFvfDiffuse | FvfTexCount(2), 3, 3, false));
  plain.ComputeTangents();
  colored.ComputeTangents();
  // The plain mesh keeps its two sets and its flag stays clear. The coloured one ends with 2 + 2 =
  // 4 sets, and tangents start at set 2, behind the original ones.
  EXPECT_EQ(plain.current->texCount, 2);
  EXPECT_FALSE(plain.state & kMeshTangentsComputed);
  EXPECT_EQ(colored.current->texCount, 4);
  EXPECT_EQ(colored.current->tangentSet, 2);
  EXPECT_TRUE(colored.state & kMeshTangentsComputed);
}

TEST(Mesh, ProcessingGoesThroughTheHooks) {
  // The hooks are lambdas without captures, so what they record has to be static.
  static int32_t optimized = 0, levelsAsked = 0;
  krMeshProcessingHooks.optimize = [](krMesh&) { ++optimized; };
  krMeshProcessingHooks.computeLevels = [](krMesh&, int32_t count, float) { levelsAsked = count; };
  krMeshProcessingHooks.curvedCopy = [](krMesh& m, int32_t, float) {
    auto* copy = new krMesh();
    copy->name = m.name;
    return copy;
  };
  krMesh mesh;
  mesh.name = "hooked";
  mesh.Create(kFvfPosition, 3, 3, false);
  mesh.Optimize();
  mesh.ComputeLevels(4, 0.5f);
  std::unique_ptr<krMesh> copy(mesh.CurvedCopy(2, 0.5f));
  // The hooks are global. Putting the defaults back before any check means that a failed ASSERT
  // cannot leave these in place for later tests.
  krMeshProcessingHooks = krMeshProcessing();
  EXPECT_EQ(optimized, 1);
  EXPECT_EQ(levelsAsked, 4);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name.GetText(), "hooked");
}

TEST(Mesh, DrawGoesToTheDevice) {
  RecordingDevice device;
  // The current device must be set before Create, whose last argument here makes the mesh on that
  // device too.
  SetCurrentDevice(&device);
  krMesh mesh;
  ASSERT_TRUE(mesh.Create(kFvfPosition, 3, 3, true));
  EXPECT_EQ(device.Count("CreateMesh"), 1);
  mesh.texture = 5;
  // This drops the calls made while creating, so the list below holds what Draw alone sent.
  device.ClearCalls();
  mesh.Draw();
  EXPECT_EQ(device.Texts({"SetTexture", "DrawMesh"}),
            (std::vector<std::string>{"SetTexture(5,0)", "DrawMesh()"}));
  ASSERT_NE(device.Last("DrawMesh"), nullptr);
  EXPECT_EQ(device.Last("DrawMesh")->object, mesh.current);
  // The device is a local of this test, so the global pointer must not outlive it.
  SetCurrentDevice(nullptr);
}

// ---- The mesh-data chunk ----

// A mesh of 10 vertices of 32 bytes (position, normal, one coordinate pair) and 36 indices.
void MakeChunkMesh(krMeshBase& mesh) {
  // The vertices take 10 * 32 = 320 bytes and the 16-bit indices 36 * 2 = 72, numbers that the
  // offsets in the tests below rely on.
  ASSERT_TRUE(mesh.Create(kFvfPosition | kFvfNormal | FvfTexCount(1), 10, 36));
  Fill(mesh, 0.5f);
}

std::unique_ptr<krFile> AsFile(const krByteWriter& bytes) {
  auto file = std::make_unique<krFile>();
  file->AttachCopy("chunk", bytes.Data(), (size_t)bytes.Size());
  return file;
}

TEST(MeshChunk, WritesAndReadsBack) {
  krMeshBase mesh;
  MakeChunkMesh(mesh);
  ASSERT_EQ(mesh.stride, 32);
  // The size leaves out the 8 bytes of id and size. It counts format, two counts and vertex bytes
  // (16), the vertices (320), index bytes (4) and the indices (72): 412, or 420 with the header.
  EXPECT_EQ(MeasureMeshChunk(mesh), 412);
  krByteWriter out;
  LogCapture log;
  ASSERT_TRUE(WriteMeshChunk(mesh, out));
  EXPECT_EQ(out.Size(), 420);
  int32_t head[6];
  std::memcpy(head, out.Data(), sizeof head);
  EXPECT_EQ(head[0], KR_CHUNKID_MESH_DATA);
  EXPECT_EQ(head[1], 412);
  EXPECT_EQ((uint32_t)head[2], mesh.format);
  EXPECT_EQ(head[3], 10);
  EXPECT_EQ(head[4], 36);
  EXPECT_EQ(head[5], 320);
  // Log text is checked only when the capture receives messages; the other checks hold either way.
  if (log.listening) {
    EXPECT_TRUE(log.Contains("Write Mesh Data (412)"));
  }

  auto file = AsFile(out);
  krMeshBase back;
  ASSERT_TRUE(ReadMeshChunk(*file, back));
  // The reader must stop exactly at the end of the chunk, so that whatever follows it in a file
  // can be read next.
  EXPECT_EQ(file->Remaining(), 0);
  EXPECT_EQ(back.format, mesh.format);
  EXPECT_EQ(back.vertexCount, 10);
  EXPECT_EQ(back.indexCount, 36);
  EXPECT_EQ(std::memcmp(back.vertices.data, mesh.vertices.data, 320), 0);
  EXPECT_EQ(std::memcmp(back.indices.data, mesh.indices.data, 72), 0);
}

// Stands for a mesh whose buffers cannot be locked: Lock clears the pointers it was given and
// fails, while counts and sizes stay valid.
class LockFailingMesh : public krMeshBase {
public:
  bool Lock(uint8_t** v, uint8_t** i) override {
    if (v) *v = nullptr;
    if (i) *i = nullptr;
    return false;
  }
};

TEST(MeshChunk, AFailedLockIsASizeError) {
  LockFailingMesh mesh;
  mesh.Create(kFvfPosition, 2, 3);
  krByteWriter out;
  LogCapture log;
  EXPECT_FALSE(WriteMeshChunk(mesh, out));
  EXPECT_EQ(out.Size(), 8 + 20); // the header and byte counts only
  if (log.listening) {
    EXPECT_TRUE(log.Contains("Lock Vertex Buffer Failed!!!"));
    EXPECT_TRUE(log.Contains("Lock Index Buffer Failed!!!"));
    EXPECT_TRUE(log.Contains("KR_CHUNKID_MESH_DATA Size Error!"));
    // Two vertices of 12 bytes and three 2-byte indices measure 20 + 24 + 6 = 50. With both arrays
    // left out only 20 are written, and that difference is what makes the write fail.
    EXPECT_TRUE(log.Contains("Measure Size:50"));
    EXPECT_TRUE(log.Contains("Real Size:20"));
  }
}

// Patches bytes already written, at an offset from the start of the chunk. All four bytes must lie
// within what the writer holds.
void PutInt(krByteWriter& bytes, int32_t at, int32_t value) {
  std::memcpy(bytes.bytes.data + at, &value, 4);
}

TEST(MeshChunk, RejectsHostileHeadersBeforeAllocating) {
  krMeshBase source;
  MakeChunkMesh(source);
  krByteWriter good;
  ASSERT_TRUE(WriteMeshChunk(source, good));
  struct Case {
    const char* what;
    int32_t at, value; // a field to overwrite, or at = -1
    int32_t truncate;  // bytes to drop from the end
    const char* logged;
  };
  // Words start at 0 id, 4 size, 8 format, 12 vertex count, 16 index count and 20 vertex bytes.
  // Vertices follow at 24, index bytes at 24 + 320 = 344 and the first index at 348. The number in
  // each message is the value refused or, for truncation, the bytes left after the header: one
  // byte dropped leaves 411.
  const Case cases[] = {
      {"wrong id", 0, 0x00010012, 0, "KR_CHUNKID_MESH_DATA Chunk ID Error! (65554)"},
      {"size larger than the bytes", 4, 413, 0, "KR_CHUNKID_MESH_DATA Truncated! (412)"},
      {"size disagrees with counts", 4, 400, 0, "KR_CHUNKID_MESH_DATA Size Error! (400)"},
      {"negative size", 4, -8, 0, "KR_CHUNKID_MESH_DATA Size Error! (-8)"},
      {"nine coordinate sets", 8, (int32_t)(kFvfPosition | FvfTexCount(9)), 0,
       "KR_CHUNKID_MESH_DATA Format Error! (2306)"},
      {"vertex count beyond the limit", 12, kMeshChunkMaxVertices + 1, 0,
       "KR_CHUNKID_MESH_DATA Vertex Count Error! (4194305)"},
      {"negative vertex count", 12, -1, 0, "KR_CHUNKID_MESH_DATA Vertex Count Error! (-1)"},
      {"huge index count", 16, 0x7FFFFFFF, 0,
       "KR_CHUNKID_MESH_DATA Index Count Error! (2147483647)"},
      {"vertex bytes disagree", 20, 321, 0, "KR_CHUNKID_MESH_DATA Vertex Bytes Error! (321)"},
      {"index bytes disagree", 24 + 320, 70, 0, "KR_CHUNKID_MESH_DATA Index Bytes Error! (70)"},
      {"index beyond the vertices", 24 + 320 + 4, 10, 0, "KR_CHUNKID_MESH_DATA Index Error! (10)"},
      {"truncated", -1, 0, 1, "KR_CHUNKID_MESH_DATA Truncated! (411)"},
      {"only the header", -1, 0, 420 - 8, "KR_CHUNKID_MESH_DATA Truncated! (0)"},
      {"nothing", -1, 0, 420, "KR_CHUNKID_MESH_DATA Truncated! (0)"},
  };
  // One capture covers all cases; its lines are searched after the loop.
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    krByteWriter bytes;
    // Truncation is done by copying fewer bytes, so the header still claims the full size.
    bytes.Write(good.Data(), good.Size() - c.truncate);
    if (c.at >= 0) PutInt(bytes, c.at, c.value);
    auto file = AsFile(bytes);
    krMeshBase mesh;
    mesh.Create(kFvfPosition, 5, 5); // a failed read leaves it released
    EXPECT_FALSE(ReadMeshChunk(*file, mesh));
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.vertices.count, 0);
    // The reader has to compare sizes before it reads, so even a cut or empty file may not be read
    // past its end.
    EXPECT_FALSE(file->overrun);
  }
  if (!log.listening) return;
  const std::vector<std::string> lines = log.Lines();
  for (const Case& c : cases)
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged), lines.end()) << c.logged;
}

TEST(MeshChunk, AnEmptyMeshRoundTrips) {
  krMeshBase empty;
  empty.Create(kFvfPosition | kFvfIndex32, 0, 0);
  krByteWriter out;
  ASSERT_TRUE(WriteMeshChunk(empty, out));
  // With no vertices and no indices only the 8-byte header and the 20 bytes of fields remain.
  EXPECT_EQ(out.Size(), 28);
  auto file = AsFile(out);
  krMeshBase back;
  EXPECT_TRUE(ReadMeshChunk(*file, back));
  EXPECT_EQ(back.format, kFvfPosition | kFvfIndex32);
  // The index width is not stored by itself; it comes back from the index bit in the format.
  EXPECT_EQ(back.indexSize, 4);
}

} // namespace

namespace {

// Every triangle of a generated shape faces out: its face normal agrees with its vertices' normals.
void ExpectOutwardWinding(krMesh& mesh) {
  krMeshBase& level = *mesh.current;
  int32_t checked = 0;
  for (int32_t t = 0; t < level.triangleCount; ++t) {
    const int32_t a = level.GetIndex(3 * t), b = level.GetIndex(3 * t + 1),
                  c = level.GetIndex(3 * t + 2);
    // GetIndex gives -1 for a bad slot. Both bounds are checked before the indices are used to
    // fetch positions.
    ASSERT_GE(a, 0);
    ASSERT_LT(std::max({a, b, c}), level.vertexCount);
    const KRVEC3 face = TriangleNormal(level.Position(a), level.Position(b), level.Position(c));
    if (Vec3Length(face) == 0) continue; // the sphere's pole triangles
    KRVEC3* n = nullptr;
    level.GetVertex(a, nullptr, &n, nullptr, nullptr);
    // A flat triangle leans away from the smooth normal at its corner, so the product need not be
    // 1. A triangle wound the wrong way would give a negative one.
    EXPECT_GT(Vec3Dot(face, *n), 0.5f) << "triangle " << t;
    ++checked;
  }
  // Skipped triangles must stay the minority, or a shape of nothing but degenerate ones would
  // pass. The 8 x 12 sphere has 192 triangles, so at least 97 must be checked.
  EXPECT_GT(checked, level.triangleCount / 2);
}

TEST(MeshShapes, SphereAndGridFaceOutwards) {
  krMesh sphere;
  ASSERT_TRUE(MakeSphereMesh(sphere, 8, 12, 2.0f, false));
  // Each direction has one more vertex than it has divisions: 9 * 13 = 117, few enough for 16-bit
  // indices.
  EXPECT_EQ(sphere.current->vertexCount, 9 * 13);
  EXPECT_EQ(sphere.current->triangleCount, 2 * 8 * 12);
  EXPECT_EQ(sphere.current->indexSize, 2);
  ExpectOutwardWinding(sphere);
  sphere.ComputeBounds();
  EXPECT_NEAR(sphere.boundsMax.y, 2.0f, 1e-5f);
  EXPECT_NEAR(sphere.boundsMin.x, -2.0f, 1e-5f);

  krMesh grid;
  // 301 * 301 vertices are more than the 65536 that 16-bit indices can tell apart.
  ASSERT_TRUE(MakeGridMesh(grid, 300, 300, 1, 1, false)); // 90601 vertices: 32-bit indices
  EXPECT_EQ(grid.current->indexSize, 4);
  ExpectOutwardWinding(grid);
  // A sphere with 1 as its first division count is refused.
  EXPECT_FALSE(MakeSphereMesh(sphere, 1, 12, 1, false));
}

} // namespace

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ChunkOf(krMeshBase& mesh) {
  krByteWriter out;
  // EXPECT is used because an ASSERT cannot return from a function that gives back a value.
  EXPECT_TRUE(WriteMeshChunk(mesh, out));
  return Bytes(out.Data(), out.Data() + out.Size());
}

// Does for a byte vector what PutInt does for a writer: four bytes replaced in place, with at + 4
// inside the vector.
void Poke(Bytes& bytes, size_t at, int32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

// The seeds, each written by our own writer (the bad ones then broken in one place).
std::vector<std::pair<std::string, Bytes>> MeshChunkSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  krMeshBase small;
  MakeChunkMesh(small);
  const Bytes smallChunk = ChunkOf(small);
  seeds.push_back({"ok_small.chunk", smallChunk});

  krMesh sphere;
  // This seed brings in what the small one lacks: a colour, three coordinate sets of mixed size
  // and 32-bit indices, though its 4 * 5 = 20 vertices would fit in 16 bits.
  MakeSphereMesh(sphere, 3, 4, 1, false,
                 kFvfDiffuse | FvfTexCount(3) | FvfTexSize(1, kFvfTexSize3) |
                     FvfTexSize(2, kFvfTexSize3) | kFvfIndex32);
  seeds.push_back({"ok_sphere_index32.chunk", ChunkOf(*sphere.current)});

  krMeshBase empty;
  empty.Create(kFvfPosition, 0, 0);
  seeds.push_back({"ok_empty.chunk", ChunkOf(empty)});

  // Each bad seed starts from its own copy of the good chunk. Here the size says 400 where the
  // counts add up to 412.
  Bytes size = smallChunk;
  Poke(size, 4, 400);
  seeds.push_back({"bad_size.chunk", size});
  Bytes index = smallChunk;
  Poke(index, 24 + 320 + 4, 10); // index 10 of 10 vertices
  seeds.push_back({"bad_index.chunk", index});
  // Two bytes are exactly the last 16-bit index, so everything before the cut is still valid.
  seeds.push_back({"bad_cut.chunk", Bytes(smallChunk.begin(), smallChunk.end() - 2)});
  Bytes count = smallChunk;
  // Times 32 bytes this count is 2^35, which wraps to 0 in 32 bits. The count must therefore be
  // judged by itself before it is multiplied.
  Poke(count, 12, 0x40000000);
  seeds.push_back({"bad_vertex_count.chunk", count});
  return seeds;
}

TEST(MeshChunk, SeedCorpusReadsAsNamed) {
  const fs::path dir = fs::path(ORBIN_SOURCE_DIR) / "tests/fuzz/corpus/meshchunk";
  for (const auto& [name, expected] : MeshChunkSeeds()) {
    std::ifstream in(dir / name, std::ios::binary);
    ASSERT_TRUE(in) << name << " is missing: write the seeds again";
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A difference here means that the writer or the seed list has changed since the files were
    // made, and it is reported apart from the read result below.
    EXPECT_EQ(bytes, expected) << name << " is stale: write the seeds again";
    krFile file;
    file.AttachCopy(name.c_str(), bytes.data(), bytes.size());
    krMeshBase mesh;
    EXPECT_EQ(ReadMeshChunk(file, mesh), name.rfind("ok_", 0) == 0) << name;
  }
}

// Disabled so that normal runs do not touch the source tree. Existing seeds are cut to nothing and
// rewritten, but seeds no longer in the list are not removed.
TEST(MeshChunk, DISABLED_WriteMeshChunkSeeds) {
  const fs::path dir = fs::path(ORBIN_SOURCE_DIR) / "tests/fuzz/corpus/meshchunk";
  fs::create_directories(dir);
  for (const auto& [name, bytes] : MeshChunkSeeds()) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  }
}

} // namespace
