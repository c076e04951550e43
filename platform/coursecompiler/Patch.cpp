/*
 * Collects triangles of compiler points and turns them into an indexed poly object.
 * AddStructurePoly only stores the corner pointers; PolyObjFromStructPolys later sorts the
 * triangles by texture, feeds them to one or more GroupBuilders per texture, and copies the
 * finished vertex and triangle arrays into the new object. The thresholds are shared by all
 * patches and are copied into a builder when it is created, so they must be set before the object
 * is built.
 */
#include "platform/coursecompiler/Patch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/assettools/Log.h"

namespace {

float g_threshold[3] = {0, 0, 0};

// Rounds to the nearest step: 0.5 gives 127.5 + 0.5, so 128. The early returns keep the cast
// within 0 to 255, so a channel cannot spill into its neighbour in ArgbOf.
uint32_t ColorChannel(float value) {
  if (!(value > 0)) return 0;  // also NaN
  if (value >= 1) return 255;
  return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

uint32_t ArgbOf(const Point3DClass& p) {
  return (ColorChannel(p.m_alpha) << 24) | (ColorChannel(p.m_red) << 16) | (ColorChannel(p.m_green) << 8) |
         ColorChannel(p.m_blue);
}

TerrainVertex VertexOf(const Point3DClass& p) {
  float x, y, z, u, v;
  p.FloatXYZ(x, y, z);
  p.GetTexturePt(u, v);
  // The one texture point fills both texture coordinate pairs.
  return TerrainVertex{x, y, z, ArgbOf(p), u, v, u, v};
}

using CellKey = std::array<int64_t, 3>;

struct CellKeyHash {
  size_t operator()(const CellKey& k) const {
    uint64_t h = 1469598103934665603ULL;
    for (int64_t v : k) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ULL;
    return static_cast<size_t>(h);
  }
};

// Floor rather than truncation keeps cells equally wide across zero: -0.5 with size 1 falls in
// cell -1, not 0. The limits keep the cast defined and leave room for FindNear to add or subtract
// 1.
int64_t CellOf(float value, float size) {
  const double q = std::floor(static_cast<double>(value) / size);
  if (!(q > -1e15)) return -1000000000000000LL;  // also NaN
  if (q > 1e15) return 1000000000000000LL;
  return static_cast<int64_t>(q);
}

// The vertices of one group being built: each distinct point once, and
// (with thresholds) a grid of cells one threshold wide for finding near ones.
class GroupBuilder {
public:
  GroupBuilder(int texture, const float* threshold)
      : m_texture(texture), m_merge(threshold[0] > 0 && threshold[1] > 0 && threshold[2] > 0) {
    std::copy(threshold, threshold + 3, m_threshold);
  }

  // The vertex a point would use, -1 when it needs a new one.
  int Find(const Point3DClass* p) const {
    // The pointer lookup comes first, so a point already used keeps its vertex even if a nearer
    // match exists.
    auto it = m_index.find(p);
    if (it != m_index.end()) return it->second;
    return m_merge ? FindNear(VertexOf(*p)) : -1;
  }

  // Distinct points among the corners that need a new vertex.
  int NewVerticesFor(Point3DClass* const* corner) const {
    // This may count too many, as two new corners near each other count as two although Use merges
    // them, but not too few, so the group limit holds.
    int count = 0;
    for (int i = 0; i < 3; ++i) {
      if (Find(corner[i]) >= 0) continue;
      bool repeated = false;
      for (int j = 0; j < i; ++j) repeated = repeated || corner[j] == corner[i];
      if (!repeated) ++count;
    }
    return count;
  }

  int Use(Point3DClass* p) {
    int found = Find(p);
    if (found >= 0) {
      // Remembers the merged point under its own pointer; the vertex keeps the values of the point
      // that created it.
      m_index.emplace(p, found);
      return found;
    }
    const int index = static_cast<int>(m_vertices.size());
    m_vertices.push_back(VertexOf(*p));
    m_index.emplace(p, index);
    if (m_merge) m_cells[Key(m_vertices.back())].push_back(index);
    return index;
  }

  void AddTriangle(Point3DClass* const* corner) {
    tagPolyTriangle t;
    // The cast to 16 bits loses nothing as long as the caller has checked NewVerticesFor against
    // kMaxGroupVertices first; the highest index is then 65534.
    for (int k = 0; k < 3; ++k) t.v[k] = static_cast<uint16_t>(Use(corner[k]));
    m_triangles.push_back(t);
  }

  int VertexCount() const { return static_cast<int>(m_vertices.size()); }
  int Texture() const { return m_texture; }
  const std::vector<TerrainVertex>& Vertices() const { return m_vertices; }
  const std::vector<tagPolyTriangle>& Triangles() const { return m_triangles; }

private:
  CellKey Key(const TerrainVertex& v) const {
    return {CellOf(v.x, m_threshold[0]), CellOf(v.y, m_threshold[1]), CellOf(v.z, m_threshold[2])};
  }

  int FindNear(const TerrainVertex& v) const {
    const CellKey key = Key(v);
    int best = -1;
    // Cells are one threshold wide, so a match can lie just over a border: with threshold 0.5, x
    // 1.2 is in cell 2 and 1.6 in cell 3, yet they are only 0.4 apart. Hence the neighbours are
    // searched too.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = m_cells.find({key[0] + dx, key[1] + dy, key[2] + dz});
          if (it == m_cells.end()) continue;
          for (int index : it->second) {
            const TerrainVertex& w = m_vertices[static_cast<size_t>(index)];
            // The lowest index wins, so the result does not depend on the order in which cells are
            // visited.
            if (std::fabs(w.x - v.x) < m_threshold[0] && std::fabs(w.y - v.y) < m_threshold[1] &&
                std::fabs(w.z - v.z) < m_threshold[2] && (best < 0 || index < best))
              best = index;
          }
        }
    return best;
  }

  int m_texture;
  bool m_merge;
  float m_threshold[3];
  std::unordered_map<const Point3DClass*, int> m_index;
  std::unordered_map<CellKey, std::vector<int>, CellKeyHash> m_cells;
  std::vector<TerrainVertex> m_vertices;
  std::vector<tagPolyTriangle> m_triangles;
};

}  // namespace

Patch_s::~Patch_s() = default;

void Patch_s::Take(Point3DClass* point) {
  // The set lets a pointer into m_points only once; a second unique_ptr to the same point would
  // delete it twice.
  if (point && m_taken.insert(point).second) m_points.emplace_back(point);
}

int Patch_s::AddStructurePoly(Point3DClass* p1, Point3DClass* p2, Point3DClass* p3, int texture) {
  // Ownership is taken before the null check, so the other points of a rejected triangle are still
  // freed with the patch.
  Take(p1);
  Take(p2);
  Take(p3);
  if (!p1 || !p2 || !p3) return 0;
  m_triangles.push_back(Triangle{{p1, p2, p3}, texture});
  return 1;
}

bool Patch_s::PolyObjFromStructPolys(tagPolyObject*& object, int /*id*/) {
  object = nullptr;
  if (m_triangles.empty()) return false;

  // Textures in the order of first use, each with its triangles in order.
  std::vector<int> textures;
  std::map<int, std::vector<const Triangle*>> byTexture;
  for (const Triangle& t : m_triangles) {
    auto& list = byTexture[t.texture];
    // An empty list means that operator[] has just created it, which marks the first use of the
    // texture.
    if (list.empty()) textures.push_back(t.texture);
    list.push_back(&t);
  }

  std::vector<GroupBuilder> groups;
  for (int texture : textures) {
    groups.emplace_back(texture, g_threshold);
    for (const Triangle* t : byTexture[texture]) {
      // Checked before the triangle is added, so that no triangle is divided between groups. A new
      // group starts with an empty index, so points it shares with the previous group are stored
      // again.
      if (groups.back().VertexCount() + groups.back().NewVerticesFor(t->corner) > kMaxGroupVertices)
        groups.emplace_back(texture, g_threshold);
      groups.back().AddTriangle(t->corner);
    }
  }

  tagPolyObject* built = CreateEmptyPolyObject(static_cast<int>(groups.size()));
  if (!built) {
    Error("Unable to allocate a 3D object for the structure polygons");
    return false;
  }
  bool first = true;
  for (size_t i = 0; i < groups.size(); ++i) {
    const GroupBuilder& g = groups[i];
    const int numPolys = static_cast<int>(g.Triangles().size());
    if (!built->CreateGroup(static_cast<int>(i), numPolys, g.VertexCount(), g.Texture(), nullptr, 0)) {
      DeletePolyObject(built);
      Error("Unable to allocate a 3D object for the structure polygons");
      return false;
    }
    std::memcpy(built->PolysOf(static_cast<int>(i)), g.Triangles().data(), g.Triangles().size() * sizeof(tagPolyTriangle));
    std::memcpy(static_cast<void*>(built->PointsOf(static_cast<int>(i))), g.Vertices().data(),
                g.Vertices().size() * sizeof(TerrainVertex));
    for (const TerrainVertex& v : g.Vertices()) {
      // One flag serves all groups, because the extents belong to the whole object.
      if (first)
        built->SetExtents(v.x, v.y, v.z);
      else
        built->UpdateExtents(v.x, v.y, v.z);
      first = false;
    }
  }
  object = built;
  return true;
}

void Patch_s::SetDuplicatePointThresholds(float x, float y, float z) {
  g_threshold[0] = x;
  g_threshold[1] = y;
  g_threshold[2] = z;
}

void Patch_s::GetDuplicatePointThresholds(float& x, float& y, float& z) {
  x = g_threshold[0];
  y = g_threshold[1];
  z = g_threshold[2];
}
