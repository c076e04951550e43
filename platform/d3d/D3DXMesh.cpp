/*
 * Implements a triangle mesh held in memory: its creation, counted buffer locks, adjacency and
 * vertex welding. Adjacency and welding both begin by giving each vertex a representative point,
 * an earlier vertex at its position or itself, found through a hash table. Adjacency then pairs
 * faces whose edges have the same two points, while welding compares the remaining components of
 * vertices that share a point and renumbers the indices. Callers write indices through a lock, so
 * both operations check them all against the vertex count before using any.
 */
#include "platform/d3d/D3DXMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/d3d/Display.h"

namespace {

// Marks a free table slot or the end of a chain. Being the largest DWORD, it also compares above
// every vertex number, which the minimum search in NearPoints relies on.
constexpr DWORD kNone = 0xFFFFFFFFu;
constexpr DWORD kMax16BitVertices = 0x10000;
constexpr DWORD kMaxTextureSets = 8;

// Where the components of a vertex of a supported format lie.
struct VertexLayout {
  size_t size = 0;  // 0: not supported
  size_t normal = 0, diffuse = 0, specular = 0, texture = 0;
  bool hasNormal = false, hasDiffuse = false, hasSpecular = false;
  DWORD textureSets = 0;
};

// Adds up the sizes of the components present, in their fixed order. Format 0x242 gives the
// position at 0, diffuse at 12, two texture sets from 16 and a size of 32. A format that is
// refused keeps size 0, which makes D3DXCreateMeshFVF fail.
VertexLayout LayoutOf(DWORD fvf) {
  VertexLayout layout;
  const DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;
  const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if ((fvf & ~known) != 0 || (fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || sets > kMaxTextureSets) return layout;
  size_t offset = 3 * sizeof(float);
  layout.hasNormal = (fvf & D3DFVF_NORMAL) != 0;
  // An offset is stored even when its component is absent, so the matching has flag must be tested
  // before the offset is used.
  layout.normal = offset;
  if (layout.hasNormal) offset += 3 * sizeof(float);
  layout.hasDiffuse = (fvf & D3DFVF_DIFFUSE) != 0;
  layout.diffuse = offset;
  if (layout.hasDiffuse) offset += sizeof(DWORD);
  layout.hasSpecular = (fvf & D3DFVF_SPECULAR) != 0;
  layout.specular = offset;
  if (layout.hasSpecular) offset += sizeof(DWORD);
  layout.texture = offset;
  layout.textureSets = sets;
  layout.size = offset + sets * 2 * sizeof(float);
  return layout;
}

// Copies the bytes out, so a float can be read from a byte buffer without relying on its
// alignment.
float FloatAt(const BYTE* vertex, size_t offset, size_t i) {
  float f;
  std::memcpy(&f, vertex + offset + i * sizeof(float), sizeof f);
  return f;
}

// Positions of a vertex buffer, read as they lie.
class Positions {
public:
  Positions(const BYTE* vertices, size_t stride) : m_vertices(vertices), m_stride(stride) {}
  void Get(DWORD v, float p[3]) const { std::memcpy(p, m_vertices + static_cast<size_t>(v) * m_stride, 3 * sizeof(float)); }

private:
  const BYTE* m_vertices;
  size_t m_stride;
};

bool HasNaN(const float p[3]) { return std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]); }

// Spreads the input over the whole word, because the tables pick a slot from the low bits alone.
uint64_t Mix(uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

// Equal floats give equal bits (-0 and +0 alike).
uint64_t FloatBits(float f) {
  if (f == 0.0f) return 0;
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Mixing after each coordinate makes their order count, so points with swapped coordinates do not
// collide systematically.
uint64_t HashOf(const float p[3]) {
  return Mix(FloatBits(p[0]) ^ Mix(FloatBits(p[1]) ^ Mix(FloatBits(p[2]))));
}

uint64_t HashOf(const int64_t c[3]) {
  return Mix(static_cast<uint64_t>(c[0]) ^ Mix(static_cast<uint64_t>(c[1]) ^ Mix(static_cast<uint64_t>(c[2]))));
}

// A power of two at least twice the count: open addressing stays short.
size_t TableSize(size_t count) {
  // For 100 vertices this gives 256. At least half the slots stay free, so every probe ends, and
  // the power of two lets a mask stand in for a modulo.
  size_t size = 16;
  while (size < 2 * count) size <<= 1;
  return size;
}

// The point of every vertex: the lowest-numbered vertex with equal
// coordinates. A vertex with a coordinate that is not a number is its own.
std::vector<DWORD> ExactPoints(const Positions& positions, DWORD count) {
  std::vector<DWORD> point(count);
  std::vector<DWORD> table(TableSize(count), kNone);
  const size_t mask = table.size() - 1;
  for (DWORD v = 0; v < count; ++v) {
    float p[3];
    positions.Get(v, p);
    point[v] = v;
    // A NaN is unequal even to itself, so such a vertex could never be matched and would only fill
    // a slot.
    if (HasNaN(p)) continue;
    // Probes onward until it meets a free slot, where v becomes a new point, or an equal position.
    // Vertices arrive in ascending order, so the one stored is the lowest-numbered.
    for (size_t slot = HashOf(p) & mask;; slot = (slot + 1) & mask) {
      if (table[slot] == kNone) {
        table[slot] = v;
        break;
      }
      float q[3];
      positions.Get(table[slot], q);
      if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
        point[v] = table[slot];
        break;
      }
    }
  }
  return point;
}

// The grid cell of a coordinate; far coordinates share the outermost cells,
// which keeps the search right and only makes it slower there.
int64_t CellOf(double coordinate, double cellSize) {
  // Lies well inside the range of int64_t, so the casts below are defined and a loop over cells
  // can step past the last one without overflow.
  constexpr double kLimit = 4.0e18;
  const double cell = std::floor(coordinate / cellSize);
  // The negated test also sends a NaN to the lowest cell instead of into the cast.
  if (!(cell > -kLimit)) return static_cast<int64_t>(-kLimit);
  if (cell > kLimit) return static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(cell);
}

// The point of every vertex when coordinates within epsilon coincide: the
// lowest-numbered earlier point whose coordinates each differ from the
// vertex's by at most epsilon, else the vertex itself. Points are kept in a
// grid of cells two epsilons wide, so each search looks at up to 8 cells.
std::vector<DWORD> NearPoints(const Positions& positions, DWORD count, float epsilon) {
  struct Cell {
    int64_t c[3];
    DWORD head;  // kNone: free slot
  };
  std::vector<DWORD> point(count);
  std::vector<DWORD> next(count, kNone);  // the cell's next point
  std::vector<Cell> table(TableSize(count), Cell{{0, 0, 0}, kNone});
  const size_t mask = table.size() - 1;
  // Doubles keep a small epsilon from being rounded away when it is added to a large float
  // coordinate.
  const double eps = epsilon;
  const double size = 2.0 * eps;
  // Gives the slot that holds cell c, or the free slot where it belongs; whoever fills a free slot
  // must store the coordinates too. The reference stays valid because the table never grows.
  auto find = [&](const int64_t c[3]) -> Cell& {
    size_t slot = HashOf(c) & mask;
    while (table[slot].head != kNone &&
           (table[slot].c[0] != c[0] || table[slot].c[1] != c[1] || table[slot].c[2] != c[2]))
      slot = (slot + 1) & mask;
    return table[slot];
  };
  for (DWORD v = 0; v < count; ++v) {
    float p[3];
    positions.Get(v, p);
    point[v] = v;
    if (HasNaN(p)) continue;
    int64_t lo[3], hi[3];
    // The span from p - eps to p + eps is one cell wide and so touches at most two cells per axis.
    // With epsilon 0.5, cells are 1 wide and 2.3 searches 1.8 to 2.8, cells 1 and 2.
    for (int a = 0; a < 3; ++a) {
      lo[a] = CellOf(p[a] - eps, size);
      hi[a] = CellOf(p[a] + eps, size);
    }
    DWORD best = kNone;
    int64_t c[3];
    for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
      for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
        for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2])
          for (DWORD u = find(c).head; u != kNone; u = next[u]) {
            if (u >= best) continue;
            float q[3];
            positions.Get(u, q);
            if (std::fabs(static_cast<double>(p[0]) - q[0]) <= eps &&
                std::fabs(static_cast<double>(p[1]) - q[1]) <= eps &&
                std::fabs(static_cast<double>(p[2]) - q[2]) <= eps)
              best = u;
          }
    if (best != kNone) {
      // A joined vertex is not entered in the grid, so matches do not chain. With epsilon 1 and x
      // at 0, 0.8 and 1.6, vertex 1 joins vertex 0, but vertex 2 is 1.6 away from it and becomes a
      // point of its own.
      point[v] = best;
      continue;
    }
    const int64_t own[3] = {CellOf(p[0], size), CellOf(p[1], size), CellOf(p[2], size)};
    Cell& cell = find(own);
    // The new point goes to the front of its cell's chain, which therefore runs from high to low
    // numbers; that is why the search keeps a minimum and does not stop at its first match.
    if (cell.head == kNone) std::copy(own, own + 3, cell.c);
    next[v] = cell.head;
    cell.head = v;
  }
  return point;
}

}  // namespace

size_t D3DXGetFVFVertexSize(DWORD fvf) { return LayoutOf(fvf).size; }

DWORD ID3DXMesh::Index(size_t i) const {
  if (Uses32BitIndices()) {
    DWORD value;
    std::memcpy(&value, m_indices.data() + 4 * i, sizeof value);
    return value;
  }
  uint16_t value;
  std::memcpy(&value, m_indices.data() + 2 * i, sizeof value);
  return value;
}

void ID3DXMesh::SetIndex(size_t i, DWORD value) {
  if (Uses32BitIndices()) {
    std::memcpy(m_indices.data() + 4 * i, &value, sizeof value);
  } else {
    // Nothing is lost here: creation limits 16-bit meshes to 65536 vertices, and welding only
    // lowers numbers.
    const auto narrow = static_cast<uint16_t>(value);
    std::memcpy(m_indices.data() + 2 * i, &narrow, sizeof narrow);
  }
}

bool ID3DXMesh::IndicesInRange() const {
  const size_t count = 3 * static_cast<size_t>(m_numFaces);
  for (size_t i = 0; i < count; ++i)
    if (Index(i) >= m_numVertices) return false;
  return true;
}

namespace {
// Hands out the buffer itself, not a copy, so writes take effect at once. Locks nest and exclude
// nobody; the count lets welding refuse to run.
template <typename T>
HRESULT LockBuffer(std::vector<T>& buffer, int& locks, T** data) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = buffer.data();
  ++locks;
  return S_OK;
}

HRESULT UnlockBuffer(int& locks) {
  if (locks == 0) return D3DERR_INVALIDCALL;
  --locks;
  return S_OK;
}
}  // namespace

HRESULT ID3DXMesh::LockVertexBuffer(DWORD, BYTE** data) { return LockBuffer(m_vertices, m_vertexLocks, data); }
HRESULT ID3DXMesh::UnlockVertexBuffer() { return UnlockBuffer(m_vertexLocks); }
HRESULT ID3DXMesh::LockIndexBuffer(DWORD, BYTE** data) { return LockBuffer(m_indices, m_indexLocks, data); }
HRESULT ID3DXMesh::UnlockIndexBuffer() { return UnlockBuffer(m_indexLocks); }
HRESULT ID3DXMesh::LockAttributeBuffer(DWORD, DWORD** data) {
  return LockBuffer(m_attributes, m_attributeLocks, data);
}
HRESULT ID3DXMesh::UnlockAttributeBuffer() { return UnlockBuffer(m_attributeLocks); }

HRESULT ID3DXMesh::GenerateAdjacency(float epsilon, DWORD* adjacency) {
  if (!adjacency || !std::isfinite(epsilon) || epsilon < 0.0f) return D3DERR_INVALIDCALL;
  if (!IndicesInRange()) return D3DXERR_INVALIDMESH;
  try {
    const Positions positions(m_vertices.data(), m_vertexSize);
    // A zero epsilon needs the exact search, since the grid would have cells of width zero to
    // divide by.
    const std::vector<DWORD> point = epsilon == 0.0f ? ExactPoints(positions, m_numVertices)
                                                     : NearPoints(positions, m_numVertices, epsilon);
    // The edges of each point, keyed by their lower point (compressed rows,
    // filled in face order so that the first match is the lowest face).
    struct Edge {
      DWORD other, face;
    };
    // Edge e runs from corner e to corner (e + 1) % 3. Sorting its two points gives both
    // directions of travel the same key; false means that the ends are one point.
    auto ends = [&](DWORD face, int edge, DWORD& lo, DWORD& hi) {
      const DWORD a = point[Index(3 * static_cast<size_t>(face) + static_cast<size_t>(edge))];
      const DWORD b = point[Index(3 * static_cast<size_t>(face) + static_cast<size_t>((edge + 1) % 3))];
      lo = std::min(a, b);
      hi = std::max(a, b);
      return a != b;
    };
    // Counts the edges of point p in start[p + 1]; the running sum then makes start[p] to start[p
    // + 1] its row. Counts of 2, 0 and 1 become 0, 2, 2, 3.
    std::vector<DWORD> start(static_cast<size_t>(m_numVertices) + 1, 0);
    DWORD lo, hi;
    for (DWORD f = 0; f < m_numFaces; ++f)
      for (int e = 0; e < 3; ++e)
        if (ends(f, e, lo, hi)) ++start[lo + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<Edge> edges(start.back());
    // A separate write position per row, so that start stays intact for the search below.
    std::vector<DWORD> fill(start.begin(), start.end() - 1);
    for (DWORD f = 0; f < m_numFaces; ++f)
      for (int e = 0; e < 3; ++e)
        if (ends(f, e, lo, hi)) edges[fill[lo]++] = Edge{hi, f};
    for (DWORD f = 0; f < m_numFaces; ++f)
      for (int e = 0; e < 3; ++e) {
        // Stays in place for an edge whose ends are one point or that no other face shares. The
        // row also holds the face's own edge, hence the test against f.
        DWORD neighbour = kNoAdjacentFace;
        if (ends(f, e, lo, hi))
          for (DWORD i = start[lo]; i < start[lo + 1]; ++i)
            if (edges[i].other == hi && edges[i].face != f) {
              neighbour = edges[i].face;
              break;
            }
        adjacency[3 * static_cast<size_t>(f) + static_cast<size_t>(e)] = neighbour;
      }
  } catch (const std::bad_alloc&) {
    // Every allocation comes before the first write to adjacency, so the caller's array is
    // unchanged here.
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// There is no reference count: the first call destroys the mesh, along with the buffers its locks
// pointed into.
ULONG ID3DXMesh::Release() {
  delete this;
  return 0;
}

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, CDirect3DDevice8* device,
                          ID3DXMesh** mesh) {
  if (!mesh) return D3DERR_INVALIDCALL;
  *mesh = nullptr;
  const VertexLayout layout = LayoutOf(fvf);
  if (!device || numFaces == 0 || numVertices == 0 || layout.size == 0) return D3DERR_INVALIDCALL;
  const bool wide = (options & D3DXMESH_32BIT) != 0;
  if (!wide && numVertices > kMax16BitVertices) return D3DERR_INVALIDCALL;
  // With at most 2^26 faces there are at most 201326592 edges, so the DWORD row offsets in
  // GenerateAdjacency cannot overflow.
  if (numFaces > kMaxMeshElements || numVertices > kMaxMeshElements) return E_OUTOFMEMORY;
  ID3DXMesh* made = new (std::nothrow) ID3DXMesh();
  if (!made) return E_OUTOFMEMORY;
  try {
    made->m_numFaces = numFaces;
    made->m_numVertices = numVertices;
    made->m_options = options;
    made->m_fvf = fvf;
    made->m_vertexSize = layout.size;
    made->m_vertices.assign(layout.size * numVertices, 0);
    made->m_indices.assign(3 * static_cast<size_t>(numFaces) * (wide ? 4 : 2), 0);
    made->m_attributes.assign(numFaces, 0);
  } catch (const std::bad_alloc&) {
    // Frees the partly filled mesh; *mesh is set only once all three buffers exist.
    made->Release();
    return E_OUTOFMEMORY;
  }
  *mesh = made;
  return S_OK;
}

HRESULT D3DXWeldVertices(ID3DXMesh* mesh, const D3DXWELDEPSILONS* epsilons, const DWORD* adjacencyIn,
                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap) {
  if (!mesh || !epsilons || (epsilons->Flags & ~D3DXWELDEPSILONS_WELDALL) != 0) return D3DERR_INVALIDCALL;
  if (adjacencyIn || adjacencyOut || faceRemap || vertexRemap) return D3DERR_INVALIDCALL;
  // Vertices are moved and the buffer is shortened below, under any pointer that a lock had handed
  // out.
  if (mesh->m_vertexLocks > 0 || mesh->m_indexLocks > 0) return D3DERR_INVALIDCALL;
  if (!mesh->IndicesInRange()) return D3DXERR_INVALIDMESH;
  const VertexLayout layout = LayoutOf(mesh->m_fvf);
  const bool weldAll = (epsilons->Flags & D3DXWELDEPSILONS_WELDALL) != 0;
  BYTE* vertices = mesh->m_vertices.data();
  const size_t stride = mesh->m_vertexSize;
  auto within = [&](const BYTE* a, const BYTE* b, size_t offset, size_t n, float epsilon) {
    // Written as a negated <= so that a NaN difference counts as no match.
    for (size_t i = 0; i < n; ++i)
      if (!(std::fabs(FloatAt(a, offset, i) - FloatAt(b, offset, i)) <= epsilon)) return false;
    return true;
  };
  // Compares v with the survivor alone, not with vertices already joined to it, so small
  // differences cannot add up along a series of welds.
  auto matches = [&](DWORD survivor, DWORD v) {
    const BYTE* a = vertices + survivor * stride;
    const BYTE* b = vertices + v * stride;
    if (layout.hasNormal && !within(a, b, layout.normal, 3, epsilons->Normal)) return false;
    if (layout.hasDiffuse && std::memcmp(a + layout.diffuse, b + layout.diffuse, sizeof(DWORD)) != 0) return false;
    if (layout.hasSpecular && std::memcmp(a + layout.specular, b + layout.specular, sizeof(DWORD)) != 0)
      return false;
    for (DWORD set = 0; set < layout.textureSets; ++set)
      if (!within(a, b, layout.texture + set * 2 * sizeof(float), 2, epsilons->Texcoords[set])) return false;
    return true;
  };
  const DWORD count = mesh->m_numVertices;
  std::vector<DWORD> target;
  // Everything that can run out of memory happens in this block, before the mesh is touched, so
  // that failure leaves it unchanged.
  try {
    const std::vector<DWORD> point = ExactPoints(Positions(vertices, stride), count);
    target.resize(count);
    // The survivors of each location, chained from the location's first vertex.
    std::vector<DWORD> nextSurvivor(count, kNone), lastSurvivor(weldAll ? 0 : count, kNone);
    for (DWORD v = 0; v < count; ++v) {
      const DWORD first = point[v];
      target[v] = first;
      if (first == v) {
        if (!weldAll) lastSurvivor[v] = v;
        continue;
      }
      // The location's first vertex is already the target, and no chains are kept in this mode.
      if (weldAll) continue;
      DWORD s = first;
      while (s != kNone && !matches(s, v)) s = nextSurvivor[s];
      if (s != kNone) {
        target[v] = s;
      } else {
        // v matches no survivor, so it becomes one and is appended to the chain. If vertices 0, 4
        // and 7 share a location and 4 does not match 0, then 7 is tried against 0 first and 4
        // next.
        target[v] = v;
        nextSurvivor[lastSurvivor[first]] = v;
        lastSurvivor[first] = v;
      }
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Survivors move down in order; every target lies before its vertex, so
  // target[] can be turned into the new numbering in one pass.
  DWORD kept = 0;
  // Targets 0, 0, 2, 2 become 0, 0, 1, 1: vertex 2 moves to slot 1, and vertex 3 looks up the new
  // number of vertex 2. Going upward matters, as a survivor must be renumbered before the vertices
  // that joined it.
  for (DWORD v = 0; v < count; ++v) {
    if (target[v] == v) {
      // Slot kept lies below v and has already been visited, so no vertex still to be read is
      // overwritten.
      if (kept != v) std::memmove(vertices + kept * stride, vertices + v * stride, stride);
      target[v] = kept++;
    } else {
      target[v] = target[target[v]];
    }
  }
  const size_t indexCount = 3 * static_cast<size_t>(mesh->m_numFaces);
  // Must wait until target holds new numbers throughout; the range check at the start keeps each
  // lookup inside it.
  for (size_t i = 0; i < indexCount; ++i) mesh->SetIndex(i, target[mesh->Index(i)]);
  mesh->m_numVertices = kept;
  // Shrinking a vector does not allocate, so nothing can fail once the mesh has begun to change.
  mesh->m_vertices.resize(kept * stride);
  return S_OK;
}
