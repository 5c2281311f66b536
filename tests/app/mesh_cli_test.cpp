// `orbin mesh` run as a user runs it, on OBJ files in other programs' styles and on its own.
#include "engine/image/kr_image.h"
#include "tests/engine/mesh/obj_samples.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A latitude-longitude sphere of quads, wound outwards, positions only: (rings + 1) x
// (segments + 1) vertices, the seam column repeating the first one.
std::string SphereObj(int rings, int segments) {
  std::string s = "# sphere\n";
  char line[96];
  for (int r = 0; r <= rings; ++r)
    for (int k = 0; k <= segments; ++k) {
      const double t = M_PI * r / rings, p = 2 * M_PI * k / segments;
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", std::sin(t) * std::cos(p), std::cos(t),
                    std::sin(t) * std::sin(p));
      s += line;
    }
  for (int r = 0; r < rings; ++r)
    for (int k = 0; k < segments; ++k) {
      const int a = r * (segments + 1) + k + 1, b = a + 1, c = a + segments + 1, d = c + 1;
      std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, b, d, c);
      s += line;
    }
  return s;
}

// The first line that starts with the text.
std::string LineOf(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

// The distance of every "v" line's position from the origin.
std::vector<double> Radii(const std::string& objText) {
  std::vector<double> radii;
  std::istringstream in(objText);
  for (std::string line; std::getline(in, line);) {
    double x, y, z;
    if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3)
      radii.push_back(std::sqrt(x * x + y * y + z * z));
  }
  return radii;
}

} // namespace

TEST(MeshCli, InfoDescribesAnExportedCube) {
  TempDir tmp;
  tmp.Write("cube.obj", kExportedCube);
  ProgramRun r = RunOrbin("mesh info " + (tmp / "cube.obj"));
  ASSERT_EQ(r.status, 0) << r.Both();
  EXPECT_EQ(r.out.substr(r.out.find(':')),
            ": 24 vertices, 12 triangles\n"
            "normals: yes\ntexture coordinates: yes\n"
            "unused vertices: 0\nbounds: (-1, -1, -1) to (1, 1, 1)\n");
}

TEST(MeshCli, OptimizeMergesRepeatedVerticesAndReadsItsOwnOutput) {
  TempDir tmp;
  // Positions only, CRLF line ends, a quad written as two triangles over repeated records.
  tmp.Write("quad.obj", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 1 1 0\r\nv 0 1 0\r\nv 0 0 0\r\n"
                        "f 1 2 3\r\nf 6 4 5\r\n");
  ProgramRun r = RunOrbin("mesh optimize " + (tmp / "quad.obj") + " -o " + (tmp / "out.obj"));
  ASSERT_EQ(r.status, 0) << r.Both();
  EXPECT_NE(r.out.find("merged 2 repeated vertices"), std::string::npos) << r.out;
  const std::string written = ReadAll(tmp / "out.obj");
  EXPECT_NE(written.find("f 1 2 3\nf 1 3 4\n"), std::string::npos) << written;
  ProgramRun info = RunOrbin("mesh info " + (tmp / "out.obj"));
  EXPECT_NE(info.out.find("4 vertices, 2 triangles"), std::string::npos) << info.Both();
  // Nothing left to merge the second time.
  ProgramRun again = RunOrbin("mesh optimize " + (tmp / "out.obj") + " -o " + (tmp / "b.obj"));
  EXPECT_NE(again.out.find("merged 0 repeated"), std::string::npos) << again.Both();
  EXPECT_EQ(ReadAll(tmp / "b.obj"), written);
}

TEST(MeshCli, SimplifyKeepsTheAskedVertices) {
  TempDir tmp;
  tmp.Write("sphere.obj", SphereObj(12, 16));
  ProgramRun r = RunOrbin("mesh simplify " + (tmp / "sphere.obj") + " --vertices 60 -o " +
                          (tmp / "small.obj"));
  ASSERT_EQ(r.status, 0) << r.Both();
  ProgramRun info = RunOrbin("mesh info " + (tmp / "small.obj"));
  ASSERT_EQ(info.status, 0) << info.Both();
  EXPECT_NE(info.out.find(": 60 vertices"), std::string::npos) << info.out;
  const int triangles = std::stoi(info.out.substr(info.out.find("vertices, ") + 10));
  EXPECT_GT(triangles, 60);
  EXPECT_LT(triangles, 12 * 16 * 2);
  // Still round: every vertex kept lies on the unit sphere.
  const std::vector<double> radii = Radii(ReadAll(tmp / "small.obj"));
  EXPECT_EQ(radii.size(), 60u);
  for (double radius : radii) EXPECT_NEAR(radius, 1.0, 1e-4);
}

TEST(MeshCli, TessellateMakesCurvedPatches) {
  TempDir tmp;
  tmp.Write("cube.obj", kExportedCube);
  ProgramRun r =
      RunOrbin("mesh tessellate " + (tmp / "cube.obj") + " --count 1 -o " + (tmp / "fine.obj"));
  ASSERT_EQ(r.status, 0) << r.Both();
  EXPECT_NE(r.out.find("(72 vertices, 48 triangles)"), std::string::npos) << r.out;
  // A file without normals gets them computed first. The patches bulge towards the sphere: the
  // centre points of flat triangles of this sphere lie as far in as 0.914 from its centre.
  tmp.Write("sphere.obj", SphereObj(6, 8));
  r = RunOrbin("mesh tessellate " + (tmp / "sphere.obj") + " --count 2 -o " + (tmp / "round.obj"));
  ASSERT_EQ(r.status, 0) << r.Both();
  const std::string round = ReadAll(tmp / "round.obj");
  EXPECT_NE(LineOf(round, "vn "), "");
  const std::vector<double> radii = Radii(round);
  ASSERT_FALSE(radii.empty());
  const double nearest = *std::min_element(radii.begin(), radii.end());
  EXPECT_GT(nearest, 0.93);
  EXPECT_LE(nearest, 1.0);
}

TEST(MeshCli, RenderDrawsTheLitMesh) {
  TempDir tmp;
  tmp.Write("sphere.obj", SphereObj(16, 24));
  ProgramRun r = RunOrbin("mesh render " + (tmp / "sphere.obj") + " --size 160x120 -o " +
                          (tmp / "sphere.png"));
  ASSERT_EQ(r.status, 0) << r.Both();
  const std::string png = ReadAll(tmp / "sphere.png");
  krImage picture;
  ASSERT_TRUE(picture.Load(png.data(), "sphere.png", (int32_t)png.size()));
  ASSERT_EQ(picture.width, 160);
  ASSERT_EQ(picture.height, 120);
  auto red = [&](int x, int y) {
    return picture.pixels[(y * picture.width + x) * picture.bpp + 2];
  };
  // The light comes from the upper left: that side is brighter than the lower right, and both are
  // brighter than the background.
  const int lit = red(68, 50), shaded = red(98, 76), background = red(3, 3);
  EXPECT_GT(lit, shaded + 30) << lit << " " << shaded;
  EXPECT_GT(shaded, background);
  EXPECT_LT(background, 60);
}

TEST(MeshCli, ErrorsAndUsage) {
  TempDir tmp;
  tmp.Write("bad.obj", "# a bad number on line 3\nv 0 0 0\nv 0 x 0\n");
  tmp.Write("ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"mesh --help", 0, "usage: orbin mesh info FILE"},
      {"mesh info " + (tmp / "bad.obj"), 1, "bad.obj: line 3: 'x' is not a finite number"},
      {"mesh info " + (tmp / "none.obj"), 1, "cannot read"},
      {"mesh optimize " + (tmp / "ok.obj"), 2, "optimize needs -o OUT"},
      {"mesh simplify " + (tmp / "ok.obj") + " -o x.obj", 2, "--vertices"},
      {"mesh simplify " + (tmp / "ok.obj") + " --vertices 2 -o x.obj", 2, "--vertices"},
      {"mesh tessellate " + (tmp / "ok.obj") + " -o x.obj", 2, "--count"},
      {"mesh tessellate " + (tmp / "ok.obj") + " --count 999 -o x.obj", 2, "--count"},
      {"mesh info " + (tmp / "ok.obj") + " -o x.obj", 2, "info takes no -o"},
      {"mesh shrink " + (tmp / "ok.obj"), 2, "unknown action 'shrink'"},
      {"mesh info", 2, "usage"},
      {"mesh optimize " + (tmp / "ok.obj") + " -o " + (tmp / "no/dir/x.obj"), 1, "x.obj"},
  };
  for (const Case& c : cases) {
    ProgramRun r = RunOrbin(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.Both();
    EXPECT_NE(r.Both().find(c.says), std::string::npos) << c.args << "\n" << r.Both();
  }
}
