// Mesh processing: the progressive mesh (Compute, then one level at half the vertices) beside
// meshoptimizer's simplifier to the same target on the same mesh, and how our time grows from
// 10^4 to 10^5 triangles; vertex merging (CreateMeshInfo and Optimize) on an unwelded mesh and
// its growth.
#include "bench/bench_ratio.h"
#include "engine/mesh/kr_meshinfo.h"
#include "engine/mesh/kr_pmesh.h"

#include <meshoptimizer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct BenchMesh {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
};

// A bumpy height field of about `triangles` triangles (two per grid square).
BenchMesh Terrain(int triangles) {
  const int side = (int)std::lround(std::sqrt(triangles / 2.0));
  BenchMesh m;
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x) {
      const float fx = x * 0.1f, fy = y * 0.1f;
      m.positions.insert(m.positions.end(), {fx, fy,
                                             0.3f * std::sin(fx * 1.7f) * std::cos(fy * 1.1f) +
                                                 0.05f * std::sin(fx * 9.0f + fy * 7.0f)});
    }
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const uint32_t a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
    }
  return m;
}

// A bumpy torus of about `triangles` triangles: closed, no border.
BenchMesh Torus(int triangles) {
  const int around = (int)std::lround(std::sqrt(triangles / 2.0 * 2)),
            tube = triangles / 2 / around;
  BenchMesh m;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      const float u = 6.2831853f * i / around, v = 6.2831853f * j / tube;
      const float r = 0.4f + 0.02f * std::sin(9 * u + 5 * v);
      m.positions.insert(m.positions.end(), {(1 + r * std::cos(v)) * std::cos(u),
                                             (1 + r * std::cos(v)) * std::sin(u), r * std::sin(v)});
    }
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      const uint32_t a = i * tube + j, b = i * tube + (j + 1) % tube;
      const uint32_t c = ((i + 1) % around) * tube + j,
                     d = ((i + 1) % around) * tube + (j + 1) % tube;
      m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
    }
  return m;
}

const BenchMesh& ClosedMeshOf(int triangles) {
  static BenchMesh small = Torus(10000), large = Torus(100000);
  return triangles <= 10000 ? small : large;
}

const BenchMesh& MeshOf(int triangles) {
  static BenchMesh small = Terrain(10000), large = Terrain(100000);
  return triangles <= 10000 ? small : large;
}

void Simplify(benchmark::State& state, const BenchMesh& m) {
  const int32_t vertexCount = (int32_t)(m.positions.size() / 3);
  std::vector<int32_t> out(m.indices.size());
  int32_t written = 0;
  for (auto _ : state) {
    krProgressiveMesh pm;
    pm.AddVertices(m.positions.data(), vertexCount, 12);
    pm.AddFaces(m.indices.data(), (int32_t)m.indices.size(), 4);
    pm.Compute();
    written = pm.GetLOD(out.data(), vertexCount / 2);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["triangles_left"] = written / 3;
}

void ProgressiveMesh(benchmark::State& state) {
  Simplify(state, MeshOf((int)state.range(0)));
}

// The same on a closed surface: no border, so no border vertices left to the end.
void ProgressiveMeshClosed(benchmark::State& state) {
  Simplify(state, ClosedMeshOf((int)state.range(0)));
}

void MeshoptSimplify(benchmark::State& state) {
  const BenchMesh& m = MeshOf((int)state.range(0));
  std::vector<uint32_t> out(m.indices.size());
  size_t written = 0;
  for (auto _ : state) {
    // Half the vertices of a grid leave about half the triangles; no error bound.
    written = meshopt_simplify(out.data(), m.indices.data(), m.indices.size(), m.positions.data(),
                               m.positions.size() / 3, 12, m.indices.size() / 2, 1.0f, 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["triangles_left"] = (double)(written / 3);
}

// The terrain with every triangle writing its own three vertices (position and normal), as an
// exporter that splits all vertices does: three times the vertices, each repeated about six times.
void FillUnwelded(const BenchMesh& m, krMeshBase* level) {
  level->Create(kFvfPosition | kFvfNormal | kFvfIndex32, (int32_t)m.indices.size(),
                (int32_t)m.indices.size());
  for (size_t i = 0; i < m.indices.size(); ++i) {
    KRVEC3 *p, *n;
    level->GetVertex((int32_t)i, &p, &n, nullptr, nullptr);
    const float* source = &m.positions[3 * m.indices[i]];
    *p = {source[0], source[1], source[2]};
    *n = {0, 0, 1};
    level->SetIndex((int32_t)i, (int32_t)i);
  }
}

void Optimize(benchmark::State& state) {
  const BenchMesh& m = MeshOf((int)state.range(0));
  krMeshBase level;
  for (auto _ : state) {
    state.PauseTiming();
    FillUnwelded(m, &level);
    state.ResumeTiming();
    krMeshInfoOptimize info;
    info.CreateMeshInfo(level, 0);
    info.Optimize(level);
  }
  state.counters["vertices_left"] = level.vertexCount;
}

BENCHMARK(ProgressiveMesh)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ProgressiveMeshClosed)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(MeshoptSimplify)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Optimize)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// log(t_large / t_small) / log(n_large / n_small) for the named benchmark.
void PrintGrowth(const RatioReporter& reporter, const char* label, const std::string& name,
                 const BenchMesh& (*meshOf)(int) = MeshOf) {
  const double small = reporter.Seconds(name + "/10000"),
               large = reporter.Seconds(name + "/100000");
  if (small <= 0 || large <= 0) return;
  const double n0 = (double)meshOf(10000).indices.size(),
               n1 = (double)meshOf(100000).indices.size();
  std::printf("%-44s %10.3f ms -> %10.3f ms   exponent %.2f\n", label, small * 1e3, large * 1e3,
              std::log(large / small) / std::log(n1 / n0));
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("simplify 10^5 triangles to half, ours vs meshoptimizer:",
                      "ProgressiveMesh/100000", "MeshoptSimplify/100000");
  PrintGrowth(reporter, "progressive mesh, 10^4 to 10^5 triangles:", "ProgressiveMesh");
  PrintGrowth(reporter, "progressive mesh, closed, 10^4 to 10^5:", "ProgressiveMeshClosed",
              ClosedMeshOf);
  PrintGrowth(reporter, "optimize unwelded, 10^4 to 10^5 triangles:", "Optimize");
  benchmark::Shutdown();
  return 0;
}
