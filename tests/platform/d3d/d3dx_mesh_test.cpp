/*
 * Tests mesh creation, buffer locks, adjacency and vertex welding, mostly on a grid of eight
 * triangles whose neighbours are listed by hand. The fixture makes a mesh on a display's device,
 * fills its buffers by lock, write and unlock, and copies them out the same way, so its helpers
 * leave nothing locked when they succeed. The tests then vary index size, epsilons and arguments.
 * They share m_mesh, which holds one mesh at a time: a test that makes several must release the
 * old one before the next.
 */
#include "platform/d3d/D3DXMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/d3d/Display.h"

namespace {

// A vertex of format 0x242: position, diffuse colour, two texture coordinate sets.
struct TerrainVertex {
  float x, y, z;
  uint32_t color;
  float u, v, u2, v2;
};
// Whole arrays are copied between this struct and the vertex buffer with memcpy, so its size must
// equal the vertex size of the format.
static_assert(sizeof(TerrainVertex) == 32);
// 0x002 for the position, 0x040 for the diffuse colour and 2 << 8 = 0x200 for two texture sets add
// up to 0x242.
constexpr DWORD kTerrainVertexFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | (2 << D3DFVF_TEXCOUNT_SHIFT);

// Marks an edge without a neighbour in the expected tables below.
constexpr DWORD F = kNoAdjacentFace;
using Face = std::array<DWORD, 3>;

// The 2 by 2 grid in the xz plane: vertex j * 3 + i at (i, 0, j); cell
// (i, j) is split into (p00, p01, p11) and (p00, p11, p10); faces run cell
// by cell, x first.
const std::vector<Face> kGridFaces = {{0, 3, 4}, {0, 4, 1}, {1, 4, 5}, {1, 5, 2},
                                      {3, 6, 7}, {3, 7, 4}, {4, 7, 8}, {4, 8, 5}};
// Worked out by hand: edges v0-v1, v1-v2, v2-v0 of each face.
const std::vector<DWORD> kGridAdjacency = {F, 5, 1, /**/ 0, 2, F, /**/ 1, 7, 3, /**/ 2, F, F,
                                           F, F, 5, /**/ 4, 6, 0, /**/ 5, F, 7, /**/ 6, F, 2};

// Index 5 gives column 5 % 3 = 2 and row 5 / 3 = 1, so the point (2, 0, 1).
TerrainVertex GridVertex(DWORD index) {
  return TerrainVertex{static_cast<float>(index % 3), 0.0f, static_cast<float>(index / 3), 0xFFFFFFFFu, 0, 0, 0, 0};
}

class D3DXMeshTest : public ::testing::Test {
protected:
  void SetUp() override { m_display.CreateREF(); }
  // Runs before m_display is destroyed, so the mesh goes while its display still exists. A test
  // that releases the mesh itself must set m_mesh to null, or it would be released twice.
  void TearDown() override {
    if (m_mesh) m_mesh->Release();
  }
  CDirect3DDevice8* Device() { return m_display.Get3DDevice8(); }

  // A mesh of format 0x242 holding the vertices and faces; attribute i = 100 + i.
  void Make(const std::vector<TerrainVertex>& vertices, const std::vector<Face>& faces, DWORD options) {
    // A failed ASSERT leaves just this function, not the test that called it.
    ASSERT_EQ(D3DXCreateMeshFVF(static_cast<DWORD>(faces.size()), static_cast<DWORD>(vertices.size()), options,
                                kTerrainVertexFVF, Device(), &m_mesh),
              S_OK);
    BYTE* v = nullptr;
    ASSERT_EQ(m_mesh->LockVertexBuffer(0, &v), S_OK);
    std::memcpy(v, vertices.data(), vertices.size() * sizeof(TerrainVertex));
    ASSERT_EQ(m_mesh->UnlockVertexBuffer(), S_OK);
    BYTE* indices = nullptr;
    ASSERT_EQ(m_mesh->LockIndexBuffer(0, &indices), S_OK);
    for (size_t f = 0; f < faces.size(); ++f)
      for (size_t k = 0; k < 3; ++k) {
        // The lock hands out plain bytes, so the creation option has to decide whether element 3 *
        // f + k is written as 4 bytes or as 2.
        if (options & D3DXMESH_32BIT) {
          reinterpret_cast<DWORD*>(indices)[3 * f + k] = faces[f][k];
        } else {
          reinterpret_cast<uint16_t*>(indices)[3 * f + k] = static_cast<uint16_t>(faces[f][k]);
        }
      }
    ASSERT_EQ(m_mesh->UnlockIndexBuffer(), S_OK);
    DWORD* attributes = nullptr;
    ASSERT_EQ(m_mesh->LockAttributeBuffer(0, &attributes), S_OK);
    // Distinct numbers make a dropped or reordered face visible after a weld.
    for (size_t f = 0; f < faces.size(); ++f) attributes[f] = static_cast<DWORD>(100 + f);
    ASSERT_EQ(m_mesh->UnlockAttributeBuffer(), S_OK);
  }
  // The grid with every face on three vertices of its own (24 vertices);
  // vertex n moved by jitter * n / 23 in x, so copies of a point lie between
  // jitter / 23 and jitter apart.
  void MakeUnsharedGrid(DWORD options, float jitter = 0.0f) {
    std::vector<TerrainVertex> vertices;
    std::vector<Face> faces;
    for (const Face& face : kGridFaces) {
      Face own{};
      for (size_t k = 0; k < 3; ++k) {
        own[k] = static_cast<DWORD>(vertices.size());
        TerrainVertex v = GridVertex(face[k]);
        // The size is the number of the vertex being made, 0 to 23: with a jitter of 0.001, vertex
        // 0 stays in place and vertex 23 moves by the full 0.001.
        v.x += jitter * static_cast<float>(vertices.size()) / 23.0f;
        v.u = static_cast<float>(vertices.size());  // every vertex different but for its place
        vertices.push_back(v);
      }
      faces.push_back(own);
    }
    Make(vertices, faces, options);
  }
  std::vector<DWORD> Adjacency(float epsilon) {
    // The filler occurs in none of the expected tables, so an entry that the call leaves unwritten
    // fails the comparison.
    std::vector<DWORD> adjacency(3 * m_mesh->GetNumFaces(), 0x12345678u);
    EXPECT_EQ(m_mesh->GenerateAdjacency(epsilon, adjacency.data()), S_OK);
    return adjacency;
  }
  std::vector<TerrainVertex> Vertices() {
    BYTE* v = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(m_mesh->LockVertexBuffer(0, &v), S_OK);
    std::vector<TerrainVertex> out(m_mesh->GetNumVertices());
    std::memcpy(out.data(), v, out.size() * sizeof(TerrainVertex));
    m_mesh->UnlockVertexBuffer();
    return out;
  }
  // The caller must pass the index size the mesh was created with; the other one would misread the
  // buffer.
  std::vector<Face> Faces(bool wide) {
    BYTE* indices = nullptr;
    EXPECT_EQ(m_mesh->LockIndexBuffer(0, &indices), S_OK);
    std::vector<Face> out(m_mesh->GetNumFaces());
    for (size_t f = 0; f < out.size(); ++f)
      for (size_t k = 0; k < 3; ++k)
        out[f][k] = wide ? reinterpret_cast<DWORD*>(indices)[3 * f + k] : reinterpret_cast<uint16_t*>(indices)[3 * f + k];
    m_mesh->UnlockIndexBuffer();
    return out;
  }
  std::vector<DWORD> Attributes() {
    DWORD* a = nullptr;
    EXPECT_EQ(m_mesh->LockAttributeBuffer(0, &a), S_OK);
    std::vector<DWORD> out(a, a + m_mesh->GetNumFaces());
    m_mesh->UnlockAttributeBuffer();
    return out;
  }

  CDisplay m_display;
  ID3DXMesh* m_mesh = nullptr;
};

std::vector<TerrainVertex> GridVertices() {
  std::vector<TerrainVertex> v;
  for (DWORD i = 0; i < 9; ++i) v.push_back(GridVertex(i));
  return v;
}

// Texture tolerance and flags vary between tests. Position and colour get no tolerance here, which
// is why the exact weld tests expect them to match fully.
D3DXWELDEPSILONS WeldEpsilons(float texcoords, DWORD flags) {
  D3DXWELDEPSILONS e{};
  e.SkinWeights = 0.1f;
  e.Normal = 0.1f;
  for (float& t : e.Texcoords) t = texcoords;
  e.Flags = flags;
  return e;
}

}  // namespace

TEST_F(D3DXMeshTest, CreatedMeshHasItsCountsAndZeroedBuffersOfBothIndexSizes) {
  // The two values differ in bit 0x1, D3DXMESH_32BIT, so the loop runs once with 2-byte and once
  // with 4-byte indices.
  for (DWORD options : {DWORD(0x110), DWORD(0x111)}) {
    SCOPED_TRACE(options);
    ASSERT_EQ(D3DXCreateMeshFVF(5, 7, options, kTerrainVertexFVF, Device(), &m_mesh), S_OK);
    EXPECT_EQ(m_mesh->GetNumFaces(), 5u);
    EXPECT_EQ(m_mesh->GetNumVertices(), 7u);
    BYTE* v = nullptr;
    BYTE* i = nullptr;
    DWORD* a = nullptr;
    ASSERT_EQ(m_mesh->LockVertexBuffer(0, &v), S_OK);
    ASSERT_EQ(m_mesh->LockIndexBuffer(0, &i), S_OK);
    ASSERT_EQ(m_mesh->LockAttributeBuffer(0, &a), S_OK);
    EXPECT_EQ(std::vector<BYTE>(v, v + 7 * 32), std::vector<BYTE>(7 * 32, 0));
    // Fifteen indices: 30 bytes, or 60 with 32-bit indices.
    const size_t indexBytes = 5 * 3 * ((options & D3DXMESH_32BIT) ? 4 : 2);
    EXPECT_EQ(std::vector<BYTE>(i, i + indexBytes), std::vector<BYTE>(indexBytes, 0));
    EXPECT_EQ(std::vector<DWORD>(a, a + 5), std::vector<DWORD>(5, 0));
    EXPECT_EQ(m_mesh->UnlockVertexBuffer(), S_OK);
    EXPECT_EQ(m_mesh->UnlockIndexBuffer(), S_OK);
    EXPECT_EQ(m_mesh->UnlockAttributeBuffer(), S_OK);
    // A count of 0 shows that the locks left no reference behind.
    EXPECT_EQ(m_mesh->Release(), 0u);
    m_mesh = nullptr;
  }
}

TEST_F(D3DXMeshTest, VertexSizeFollowsTheFormat) {
  // A size of 0 means that the format is refused. The largest accepted one adds 12 bytes each for
  // position and normal, 4 each for the two colours and 8 for each of eight texture sets: 24 + 8 +
  // 64 = 96.
  const struct {
    DWORD fvf;
    size_t size;
  } kCases[] = {
      {0x242, 32},                   // position, diffuse, two texture sets
      {0x002, 12},                   // position
      {0x012, 24},                   // and normal
      {0x0D2 | 0x800, 24 + 8 + 64},  // normal, diffuse, specular, eight sets
      {0x004, 0},                    // transformed positions: not supported
      {0x000, 0},                    // no position
      {0x022, 0},                    // point size
      {0x902, 0},                    // nine sets
      {0x10242, 0},                  // a texture set of another size
  };
  for (const auto& c : kCases) EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

TEST_F(D3DXMeshTest, GridAdjacencyIsTheOneWorkedOutByHand) {
  for (DWORD options : {DWORD(0x110), DWORD(0x111)}) {
    SCOPED_TRACE(options);
    Make(GridVertices(), kGridFaces, options);
    // Face 0 is (0, 3, 4): edge 0-3 lies on the border, 3-4 is shared with face 5 and 4-0 with
    // face 1, hence the row F, 5, 1.
    EXPECT_EQ(Adjacency(0.0f), kGridAdjacency);
    m_mesh->Release();
    m_mesh = nullptr;
  }
}

TEST_F(D3DXMeshTest, AdjacencyGoesByPositionNotByIndex) {
  // Every face on vertices of its own: the same neighbours, found by position.
  MakeUnsharedGrid(0x110);
  EXPECT_EQ(Adjacency(0.0f), kGridAdjacency);
}

TEST_F(D3DXMeshTest, AdjacencyEpsilonDecidesWhichPositionsCoincide) {
  // Copies of a point are at least 0.001 / 23, about 0.000043, apart, so 0 and 0.00001 join none
  // of them. They are at most 0.001 apart, so 0.0015 joins them all, and 0.9 still keeps grid
  // points apart, whose spacing is about 1.
  MakeUnsharedGrid(0x111, 0.001f);
  EXPECT_EQ(Adjacency(0.0f), std::vector<DWORD>(24, F));
  EXPECT_EQ(Adjacency(0.00001f), std::vector<DWORD>(24, F));
  EXPECT_EQ(Adjacency(0.0015f), kGridAdjacency);
  EXPECT_EQ(Adjacency(0.9f), kGridAdjacency);
}

TEST_F(D3DXMeshTest, AnEdgeSharedByThreeFacesTakesTheLowestOtherFace) {
  // Three faces over the edge 0-1, and one with two corners on one point.
  std::vector<TerrainVertex> v = GridVertices();
  Make(v, {{0, 1, 3}, {1, 0, 4}, {0, 1, 5}, {6, 6, 7}}, 0x110);
  // Faces 0, 1 and 2 share the edge, so face 0 gets 1 and the other two get 0: the relation need
  // not be mutual. Faces 0 and 2 run along the edge in the same direction and still count as
  // neighbours. Face 3 has the edge 6-7 twice but does not become its own neighbour.
  EXPECT_EQ(Adjacency(0.0f), (std::vector<DWORD>{1, F, F, 0, F, F, 0, F, F, F, F, F}));
}

TEST_F(D3DXMeshTest, WeldAllMergesCoincidentVerticesKeepingFacesAndTheirOrder) {
  for (DWORD options : {DWORD(0x110), DWORD(0x111)}) {
    SCOPED_TRACE(options);
    MakeUnsharedGrid(options);
    const std::vector<TerrainVertex> before = Vertices();
    const std::vector<Face> facesBefore = Faces(options & D3DXMESH_32BIT);
    // The u values of vertices at one place differ by 1 or more, far over 0.1, so it is the
    // WELDALL flag that lets them merge by place alone.
    const D3DXWELDEPSILONS eps = WeldEpsilons(0.1f, D3DXWELDEPSILONS_WELDALL);
    ASSERT_EQ(D3DXWeldVertices(m_mesh, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(m_mesh->GetNumFaces(), 8u);
    EXPECT_EQ(m_mesh->GetNumVertices(), 9u);
    const std::vector<TerrainVertex> after = Vertices();
    const std::vector<Face> faces = Faces(options & D3DXMESH_32BIT);
    // Welding renumbers the vertices, so corners are compared by the place they lead to, not by
    // index.
    for (size_t f = 0; f < 8; ++f)
      for (size_t k = 0; k < 3; ++k) {
        const TerrainVertex& was = before[facesBefore[f][k]];
        const TerrainVertex& is = after[faces[f][k]];
        EXPECT_EQ(is.x, was.x);
        EXPECT_EQ(is.z, was.z);
      }
    // The first vertex at each place survives with its own components, in
    // the order the places first appear.
    const float firstU[9] = {0, 1, 2, 5, 8, 11, 13, 14, 20};
    // Here u is the vertex's number before the weld. The corners start with grid points 0, 3, 4,
    // 0, 4, 1, so the first three survivors are vertices 0, 1 and 2, and the fourth is vertex 5,
    // where point 1 first appears.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(after[i].u, firstU[i]) << i;
    EXPECT_EQ(Attributes(), (std::vector<DWORD>{100, 101, 102, 103, 104, 105, 106, 107}));
    EXPECT_EQ(Adjacency(0.0f), kGridAdjacency);
    m_mesh->Release();
    m_mesh = nullptr;
  }
}

TEST_F(D3DXMeshTest, WeldWithoutWeldAllMergesExactlyTheVerticesWithinTheEpsilons) {
  struct Case {
    const char* what;
    TerrainVertex second;  // at the place of the first, (1, 2, 3)
    bool merged;
  };
  const TerrainVertex first{1, 2, 3, 0xFF102030u, 0.5f, 0.5f, 0.25f, 0.25f};
  auto with = [&](auto change) {
    TerrainVertex v = first;
    change(v);
    return v;
  };
  // The texture tolerance is 0.1. The 0.09375 is 3/32, which a float holds exactly, so that case
  // stays just inside without rounding. One step of blue or 1e-6 in x is already enough to keep
  // the vertices apart.
  const Case kCases[] = {
      {"equal", first, true},
      {"first set 0.05 apart", with([](TerrainVertex& v) { v.u += 0.05f; }), true},
      {"first set 0.09375 apart", with([](TerrainVertex& v) { v.v -= 0.09375f; }), true},
      {"first set 0.2 apart", with([](TerrainVertex& v) { v.u += 0.2f; }), false},
      {"second set 0.05 apart", with([](TerrainVertex& v) { v.v2 += 0.05f; }), true},
      {"second set 0.2 apart", with([](TerrainVertex& v) { v.u2 -= 0.2f; }), false},
      {"another colour", with([](TerrainVertex& v) { v.color = 0xFF102031u; }), false},
      {"another place", with([](TerrainVertex& v) { v.x += 1e-6f; }), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The third vertex lies far off and merges with neither, so its new number shows whether the
    // first two were joined.
    Make({first, c.second, {9, 9, 9, 0, 0, 0, 0, 0}}, {{0, 2, 1}, {1, 2, 0}}, 0x110);
    const D3DXWELDEPSILONS eps = WeldEpsilons(0.1f, 0);
    ASSERT_EQ(D3DXWeldVertices(m_mesh, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(m_mesh->GetNumVertices(), c.merged ? 2u : 3u);
    // When vertex 1 joins vertex 0, vertex 2 moves down to number 1, and both (0, 2, 1) and (1, 2,
    // 0) become (0, 1, 0). Such collapsed faces stay in the mesh.
    const std::vector<Face> expected =
        c.merged ? std::vector<Face>{{0, 1, 0}, {0, 1, 0}} : std::vector<Face>{{0, 2, 1}, {1, 2, 0}};
    EXPECT_EQ(Faces(false), expected);
    EXPECT_EQ(Vertices()[0].u, first.u);  // the survivor keeps its components
    m_mesh->Release();
    m_mesh = nullptr;
  }
}

TEST_F(D3DXMeshTest, WeldJoinsTheFirstSurvivorThatMatches) {
  // Three vertices at one place: a, b (uv 0.5 from a) and c (0.05 from b).
  const TerrainVertex a{0, 0, 0, 0, 0.0f, 0, 0, 0}, b{0, 0, 0, 0, 0.5f, 0, 0, 0}, c{0, 0, 0, 0, 0.55f, 0, 0, 0};
  // Vertex b is too far from a and survives as number 1. Vertex c is 0.55 from a but 0.05 from b,
  // so it joins b, and the fourth vertex becomes number 2: (2, 3, 0) turns into (1, 2, 0).
  Make({a, b, c, {1, 0, 0, 0, 0, 0, 0, 0}}, {{0, 3, 1}, {2, 3, 0}}, 0x110);
  const D3DXWELDEPSILONS eps = WeldEpsilons(0.1f, 0);
  ASSERT_EQ(D3DXWeldVertices(m_mesh, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(m_mesh->GetNumVertices(), 3u);
  EXPECT_EQ(Faces(false), (std::vector<Face>{{0, 2, 1}, {1, 2, 0}}));
}

TEST_F(D3DXMeshTest, WeldLeavesTheAttributeBufferLockedAndInPlace) {
  MakeUnsharedGrid(0x111);
  DWORD* attributes = nullptr;
  // The lock is held across the weld, which must accept it, although a locked vertex or index
  // buffer makes the same call fail.
  ASSERT_EQ(m_mesh->LockAttributeBuffer(0, &attributes), S_OK);
  for (DWORD f = 0; f < 8; ++f) attributes[f] = 0;
  const D3DXWELDEPSILONS eps = WeldEpsilons(0.1f, D3DXWELDEPSILONS_WELDALL);
  EXPECT_EQ(D3DXWeldVertices(m_mesh, &eps, nullptr, nullptr, nullptr, nullptr), S_OK);
  // Written through the pointer taken before the weld; reading 42 back afterwards shows that the
  // buffer was not moved or replaced.
  attributes[7] = 42;
  EXPECT_EQ(m_mesh->UnlockAttributeBuffer(), S_OK);
  EXPECT_EQ(Attributes()[7], 42u);
  EXPECT_EQ(m_mesh->GetNumVertices(), 9u);
}

TEST_F(D3DXMeshTest, BadCreationArgumentsGiveTheirCodes) {
  struct Case {
    const char* what;
    DWORD faces, vertices, options, fvf;
    bool device;
    HRESULT result;
  };
  // A 16-bit index reaches 0 to 65535, so 65536 vertices are the most that 0x110 allows; one more
  // needs 0x111. Counts that are too large have their own code, E_OUTOFMEMORY.
  const Case kCases[] = {
      {"no device", 1, 3, 0x110, 0x242, false, D3DERR_INVALIDCALL},
      {"no faces", 0, 3, 0x110, 0x242, true, D3DERR_INVALIDCALL},
      {"no vertices", 1, 0, 0x110, 0x242, true, D3DERR_INVALIDCALL},
      {"unsupported format", 1, 3, 0x110, 0x004, true, D3DERR_INVALIDCALL},
      {"16-bit indices cannot reach the vertices", 1, 65537, 0x110, 0x242, true, D3DERR_INVALIDCALL},
      {"16-bit indices reach every vertex", 1, 65536, 0x110, 0x242, true, S_OK},
      {"32-bit indices", 1, 65537, 0x111, 0x242, true, S_OK},
      {"too many faces", 0xFFFFFFFFu, 3, 0x111, 0x242, true, E_OUTOFMEMORY},
      {"too many vertices", 1, kMaxMeshElements + 1, 0x111, 0x242, true, E_OUTOFMEMORY},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(&m_display);  // must be overwritten
    EXPECT_EQ(D3DXCreateMeshFVF(c.faces, c.vertices, c.options, c.fvf, c.device ? Device() : nullptr, &mesh),
              c.result);
    // A failing call has to write null over the filler.
    EXPECT_EQ(mesh != nullptr, c.result == S_OK);
    if (mesh) mesh->Release();
  }
  EXPECT_EQ(D3DXCreateMeshFVF(1, 3, 0x110, 0x242, Device(), nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3DXMeshTest, BadLocksAndAdjacencyArgumentsGiveTheirCodes) {
  Make(GridVertices(), kGridFaces, 0x110);
  EXPECT_EQ(m_mesh->LockVertexBuffer(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_mesh->LockIndexBuffer(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_mesh->LockAttributeBuffer(0, nullptr), D3DERR_INVALIDCALL);
  // The refused locks above must not count as locks, so these unlocks have nothing to undo and
  // fail.
  EXPECT_EQ(m_mesh->UnlockVertexBuffer(), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_mesh->UnlockIndexBuffer(), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_mesh->UnlockAttributeBuffer(), D3DERR_INVALIDCALL);
  std::vector<DWORD> adjacency(24, 7);
  EXPECT_EQ(m_mesh->GenerateAdjacency(0.0f, nullptr), D3DERR_INVALIDCALL);
  // NaN compares false with everything, so a plain test for a negative epsilon would let it
  // through.
  for (float bad : {-0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(m_mesh->GenerateAdjacency(bad, adjacency.data()), D3DERR_INVALIDCALL) << bad;
  // An index beyond the vertices: refused, the array untouched.
  BYTE* indices = nullptr;
  ASSERT_EQ(m_mesh->LockIndexBuffer(0, &indices), S_OK);
  // Vertex 9 is the first past the nine, and 23 is the last of the 24 indices. The array stays at
  // 7 only if all indices are checked before a result is written.
  reinterpret_cast<uint16_t*>(indices)[23] = 9;
  ASSERT_EQ(m_mesh->UnlockIndexBuffer(), S_OK);
  EXPECT_EQ(m_mesh->GenerateAdjacency(0.0f, adjacency.data()), D3DXERR_INVALIDMESH);
  EXPECT_EQ(adjacency, std::vector<DWORD>(24, 7));
}

TEST_F(D3DXMeshTest, BadWeldArgumentsGiveTheirCodesAndChangeNothing) {
  Make(GridVertices(), kGridFaces, 0x110);
  const D3DXWELDEPSILONS eps = WeldEpsilons(0.1f, D3DXWELDEPSILONS_WELDALL);
  const D3DXWELDEPSILONS partial = WeldEpsilons(0.1f, 0x2);
  DWORD out[24];
  EXPECT_EQ(D3DXWeldVertices(nullptr, &eps, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXWeldVertices(m_mesh, nullptr, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXWeldVertices(m_mesh, &partial, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  // This call and the next two each pass one optional array that the weld refuses: these arguments
  // must be null.
  EXPECT_EQ(D3DXWeldVertices(m_mesh, &eps, kGridAdjacency.data(), nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXWeldVertices(m_mesh, &eps, nullptr, out, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXWeldVertices(m_mesh, &eps, nullptr, nullptr, out, nullptr), D3DERR_INVALIDCALL);
  BYTE* locked = nullptr;
  ASSERT_EQ(m_mesh->LockVertexBuffer(0, &locked), S_OK);
  EXPECT_EQ(D3DXWeldVertices(m_mesh, &eps, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(m_mesh->UnlockVertexBuffer(), S_OK);
  ASSERT_EQ(m_mesh->LockIndexBuffer(0, &locked), S_OK);
  EXPECT_EQ(D3DXWeldVertices(m_mesh, &eps, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  // Plants a bad index while the buffer is still locked. After the unlock the weld gets past its
  // lock check and reports the mesh itself as invalid.
  reinterpret_cast<uint16_t*>(locked)[0] = 9;
  ASSERT_EQ(m_mesh->UnlockIndexBuffer(), S_OK);
  EXPECT_EQ(D3DXWeldVertices(m_mesh, &eps, nullptr, nullptr, nullptr, nullptr), D3DXERR_INVALIDMESH);
  EXPECT_EQ(m_mesh->GetNumVertices(), 9u);
  // The planted 9 is still there and no vertex was merged, so the check comes before the first
  // change.
  EXPECT_EQ(Faces(false)[0], (Face{9, 3, 4}));
}
