// The D3DX mesh services at the size of a course's terrain table: a grid of
// 1000 by 1000 cells, 2 million faces. Welding runs on every face holding
// three vertices of its own (6 million, welded to about 1 million) as the
// terrain table build hands them over; adjacency on the shared grid, exact
// and with an epsilon, and on the unshared one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/d3d/D3DXMesh.h"
#include "platform/d3d/Display.h"

namespace {

// A vertex of format 0x242: position, diffuse colour, two texture coordinate sets.
struct TerrainVertex {
  float x, y, z;
  uint32_t color;
  float u, v, u2, v2;
};
static_assert(sizeof(TerrainVertex) == 32);
constexpr DWORD kTerrainVertexFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | (2 << D3DFVF_TEXCOUNT_SHIFT);

constexpr DWORD kCells = 1000;  // per side: 2 * 1000 * 1000 faces

TerrainVertex GridPoint(DWORD i, DWORD j) {
  return TerrainVertex{static_cast<float>(i), 0.25f * static_cast<float>((i * 7 + j * 3) % 5), static_cast<float>(j),
                       0xFF808080u, 0.0f, 0.0f, 0.0f, 0.0f};
}

// The grid mesh: shared points, or three vertices of its own per face.
ID3DXMesh* MakeGrid(CDirect3DDevice8* device, bool shared) {
  const DWORD faces = 2 * kCells * kCells;
  const DWORD side = kCells + 1;
  const DWORD vertices = shared ? side * side : 3 * faces;
  ID3DXMesh* mesh = nullptr;
  if (D3DXCreateMeshFVF(faces, vertices, D3DXMESH_32BIT | D3DXMESH_SYSTEMMEM, kTerrainVertexFVF, device, &mesh) < 0)
    return nullptr;
  BYTE* vb = nullptr;
  BYTE* ib = nullptr;
  mesh->LockVertexBuffer(0, &vb);
  mesh->LockIndexBuffer(0, &ib);
  auto* v = reinterpret_cast<TerrainVertex*>(vb);
  auto* index = reinterpret_cast<DWORD*>(ib);
  if (shared)
    for (DWORD j = 0; j < side; ++j)
      for (DWORD i = 0; i < side; ++i) v[j * side + i] = GridPoint(i, j);
  DWORD next = 0;
  auto corner = [&](DWORD i, DWORD j) {
    if (shared) return j * side + i;
    v[next] = GridPoint(i, j);
    v[next].u = static_cast<float>(next % 7);
    return next++;
  };
  for (DWORD j = 0; j < kCells; ++j)
    for (DWORD i = 0; i < kCells; ++i) {
      const DWORD quad[6] = {corner(i, j), corner(i, j + 1), corner(i + 1, j + 1),
                             corner(i, j), corner(i + 1, j + 1), corner(i + 1, j)};
      std::memcpy(index, quad, sizeof quad);
      index += 6;
    }
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
  return mesh;
}

CDirect3DDevice8* Device() {
  static CDisplay* display = [] {
    auto* d = new CDisplay;
    d->CreateREF();
    return d;
  }();
  return display->Get3DDevice8();
}

void WeldTerrainTable(benchmark::State& state) {
  D3DXWELDEPSILONS eps{0.1f, 0.1f, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.0f}, D3DXWELDEPSILONS_WELDALL};
  DWORD welded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ID3DXMesh* mesh = MakeGrid(Device(), false);
    state.ResumeTiming();
    if (!mesh || D3DXWeldVertices(mesh, &eps, nullptr, nullptr, nullptr, nullptr) < 0) {
      state.SkipWithError("weld failed");
      break;
    }
    welded = mesh->GetNumVertices();
    state.PauseTiming();
    mesh->Release();
    state.ResumeTiming();
  }
  state.counters["vertices_after"] = static_cast<double>(welded);
  state.SetItemsProcessed(state.iterations() * 2 * kCells * kCells);
}

void Adjacency(benchmark::State& state, bool shared, float epsilon) {
  ID3DXMesh* mesh = MakeGrid(Device(), shared);
  if (!mesh) {
    state.SkipWithError("mesh not made");
    return;
  }
  std::vector<DWORD> adjacency(3 * static_cast<size_t>(mesh->GetNumFaces()));
  for (auto _ : state) {
    if (mesh->GenerateAdjacency(epsilon, adjacency.data()) < 0) {
      state.SkipWithError("adjacency failed");
      break;
    }
    benchmark::DoNotOptimize(adjacency.data());
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNumFaces());
  mesh->Release();
}

void AdjacencySharedExact(benchmark::State& state) { Adjacency(state, true, 0.0f); }
void AdjacencySharedEpsilon(benchmark::State& state) { Adjacency(state, true, 0.01f); }
void AdjacencyUnsharedExact(benchmark::State& state) { Adjacency(state, false, 0.0f); }

}  // namespace

BENCHMARK(WeldTerrainTable)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AdjacencySharedExact)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AdjacencySharedEpsilon)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AdjacencyUnsharedExact)->Unit(benchmark::kMillisecond)->Iterations(5);
