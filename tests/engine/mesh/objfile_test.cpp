// The OBJ reader and writer: files in the styles other programs write, our own round trip, and
// bad files that must fail with their line number.
#include "engine/mesh/kr_objfile.h"
#include "tests/engine/mesh/obj_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The failure is an EXPECT, not an ASSERT, because gtest's fatal checks return without a value and
// this function must return a mesh. A refused file therefore prints the reader's error and the
// caller goes on with whatever the mesh holds.
krObjMesh Read(const std::string& text) {
  krObjMesh mesh;
  std::string error;
  EXPECT_TRUE(ReadObj(text.data(), text.size(), &mesh, &error)) << error;
  return mesh;
}

TEST(ObjFile, ReadsAnExportedCubeWithQuadsAndTriples) {
  const krObjMesh cube = Read(kExportedCube);
  EXPECT_EQ(cube.indices.size(), 36u); // 6 quads, 2 triangles each
  EXPECT_EQ(cube.VertexCount(), 24);   // every corner differs in its normal or coordinates
  // These sizes are 24 vertices times 3 and times 2. They are asserted because the slices below
  // would run past the end of shorter arrays.
  ASSERT_EQ(cube.normals.size(), 72u);
  ASSERT_EQ(cube.texcoords.size(), 48u);
  // The first quad 1/1/1 5/5/1 7/9/1 3/3/1 fans into (0 1 2) (0 2 3).
  EXPECT_EQ(std::vector<uint32_t>(cube.indices.begin(), cube.indices.begin() + 6),
            (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  // Floats 3 to 5 are vertex 1, made from corner 5/5/1, so they hold the fifth v line.
  EXPECT_EQ(std::vector<float>(cube.positions.begin() + 3, cube.positions.begin() + 6),
            (std::vector<float>{-1, 1, -1}));
  // Vertex 2 comes from corner 7/9/1, so its pair is the ninth vt line, with v kept as written
  // rather than flipped.
  EXPECT_EQ(std::vector<float>(cube.texcoords.begin() + 4, cube.texcoords.begin() + 6),
            (std::vector<float>{0.875f, 0.75f}));
  // Vertex 4 is the first corner of the second quad, 4/10/2. The file's -0.0000 still matches,
  // since -0 equals 0 in a float comparison.
  EXPECT_EQ(std::vector<float>(cube.normals.begin() + 12, cube.normals.begin() + 15),
            (std::vector<float>{0, 0, 1}));
}

TEST(ObjFile, PositionsOnlyKeepTheirOrderAndUnusedOnes) {
  const krObjMesh mesh = Read("v 0 0 0\nv 1 0 0\nv 9 9 9\nv 0 1 0\nv 1 1 0\n"
                              "f 1 2 4\nf 2 5 4\n");
  EXPECT_EQ(mesh.VertexCount(), 5);
  EXPECT_TRUE(mesh.normals.empty());
  EXPECT_TRUE(mesh.texcoords.empty());
  // The unused third position keeps its slot, so file index 4 becomes 3 instead of closing up to
  // 2.
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 3, 1, 4, 3}));
}

TEST(ObjFile, CrLfTabsNegativeIndicesAndPolygons) {
  const krObjMesh mesh = Read("# made by hand\r\nmg 1\r\nusemap none\r\n"
                              "v\t0 0 0\r\nv 1 0 0  \r\nv 2 1 0\r\nv 1 2 0\r\nv 0 1 0 1.0\r\n"
                              "vn 0 0 1\r\n"
                              "g pentagon\r\n"
                              "f -5//-1 -4//-1 -3//-1 -2//1 -1//1\r\n");
  EXPECT_EQ(mesh.VertexCount(), 5);
  // Negative indices count back from the latest entry: with five positions read, -5 is vertex 0
  // and -1 is vertex 4. The pentagon then fans out from its first corner.
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  ASSERT_EQ(mesh.normals.size(), 15u);
  EXPECT_EQ(mesh.normals[14], 1.0f);
}

TEST(ObjFile, MissingPartsReadAsZero) {
  const krObjMesh mesh = Read("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nf 1/1 2/1 3\n");
  ASSERT_EQ(mesh.VertexCount(), 3);
  // The third corner names no coordinate but still gets a 0, 0 pair, which keeps the array at two
  // floats per vertex.
  EXPECT_EQ(mesh.texcoords, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0, 0}));
}

TEST(ObjFile, WritesWhatItReadsBack) {
  std::vector<krObjMesh> meshes(3);
  meshes[0] = Read(kExportedCube);
  // Values that are hard to print exactly, among them the largest finite float, which would be
  // refused on reading if it were written rounded up. The fourth position is used by no face and
  // must survive too.
  meshes[1] = Read("v 0.1 -0 1e-7\nv 3.4028235e38 2 3\nv -1.5 2.25 0\nv 7 7 7\nf 1 2 3\n");
  meshes[2] = Read("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
  for (const krObjMesh& mesh : meshes) {
    const std::string text = WriteObj(mesh);
    const krObjMesh again = Read(text);
    // Float equality treats 0 and -0 alike, so the sign of a zero is not checked here.
    EXPECT_EQ(again.positions, mesh.positions);
    EXPECT_EQ(again.normals, mesh.normals);
    EXPECT_EQ(again.texcoords, mesh.texcoords);
    EXPECT_EQ(again.indices, mesh.indices);
  }
  // The one vn line was copied to each of the three vertices on reading, so the written face
  // numbers position and normal alike. Taking the text from the first "f " to its end also checks
  // that nothing follows the faces.
  EXPECT_EQ(WriteObj(meshes[2]).substr(WriteObj(meshes[2]).find("f ")), "f 1//1 2//2 3//3\n");
}

TEST(ObjFile, BadFilesNameTheirLine) {
  struct Case {
    const char* text;
    // A std::string because the last case builds its expected text at run time.
    std::string error;
  };
  // Blank lines count towards the line number, and indices are checked against what was read
  // before the face. The last two cases cover quoting in messages: an escape byte shows as '?',
  // and a long word is cut to 32 characters plus dots.
  const Case cases[] = {
      {"v 0 0 0\nv 1 0\n", "line 2: 'v' needs 3 to 7 numbers"},
      {"v 0 0 0\n\nv 1 x 0\n", "line 3: 'x' is not a finite number"},
      {"v nan 0 0\n", "line 1: 'nan' is not a finite number"},
      {"v 1e99 0 0\n", "line 1: '1e99' is not a finite number"},
      {"v 0 0 0\nv 1 0 0\nf 1 2\n", "line 3: a face needs at least 3 corners"},
      {"v 0 0 0\r\nv 1 0 0\r\nf 1 2 3\r\n", "line 3: position index 3 names none of the 2 so far"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n",
       "line 4: position index 0 names none of the 3 so far"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf -4 1 2\n",
       "line 4: position index -4 names none of the 3 so far"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/1 2/1 3/1\n",
       "line 4: texture coordinate index 1 names none of the 0 so far"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1//2 2 3\n",
       "line 4: normal index 2 names none of the 0 so far"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/1/1/1 2 3\n", "line 4: corner '1/1/1/1' has too many parts"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3.5\n", "line 4: '3.5' is not an index"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 99999999999999999999\n",
       "line 4: '99999999999999999999' is not an index"},
      {"curv 0 1 2\n", "line 1: unknown statement 'curv'"},
      {"v 0 0 0\n\x1b[31m\n", "line 2: unknown statement '?[31m'"},
      {"v 1 0 0000000000000000000000000000000000000000000000000.5x\n",
       "line 1: '" + std::string(32, '0') + "...' is not a finite number"},
  };
  for (const Case& c : cases) {
    krObjMesh mesh;
    std::string error;
    EXPECT_FALSE(ReadObj(c.text, std::strlen(c.text), &mesh, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

} // namespace
