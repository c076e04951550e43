/*
 * Covers the lifetime of the lookup table, the arithmetic between world coordinates and grid
 * cells, and the height query in both modes. In table mode a point becomes a row and column, these
 * become a table entry, and the entry's faces are tried in order until one contains the point and
 * yields a height. In mapped mode the same test runs over the triangles of the current course's
 * patches, narrowed first by patch and then by cell bounds. A face number indexes parallel arrays:
 * face f has its corners from m_pFaces[3 * f] and its texture and patch in m_pFaceAttributes[f].
 */
#include "course/TerrainMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "course/TerrainMeshIndex.h"
#include "course/TerrainMeshMath.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/win/LargeMemory.h"
#include "shared/CompiledCourse.h"

using namespace terrain_mesh;

namespace {

// The cell of an offset from the grid's low edge (the +0.5 already added),
// truncated toward zero.
int CellOf(double offset, int size) {
  int cell;
  // Truncation puts offsets between -size and 0 into cell 0 as well: with size 10, -0.5 / 10 gives
  // 0, not -1. The size test also keeps a grid that was never set up from dividing by zero.
  if (size <= 0 || !TruncToInt(offset / size, cell)) return CTerrainMesh::kNoCell;
  return cell;
}

template <class T>
T Read(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

// The render flags of a course texture by its record; 0 for one the course
// does not have.
DWORD TextureInfoFlags(const CourseManager& course, unsigned short texture) {
  const tagCourseTexture* record = course.GetTextureInfo(texture);
  // With flags 0, a texture without a record is never excluded by a mask.
  return record ? record->RenderFlags() : 0;
}

}  // namespace

// The cell sizes start at 0, so Column and Row answer kNoCell until a grid is set.
CTerrainMesh::CTerrainMesh()
    : m_pCourse(nullptr),
      m_pVertices(nullptr),
      m_pAttributeBlock(nullptr),
      m_ppBuckets(nullptr),
      m_bucketCount(0),
      m_max{0, 0, 0},
      m_min{0, 0, 0},
      m_columns(0),
      m_rows(0),
      m_cellDepth(0),
      m_cellWidth(0),
      m_pFaceAttributes(nullptr),
      m_vertexCount(0),
      m_faceCount(0),
      m_maxPatchLevel(0x7FFFFFFF),
      m_useTHMap(false),
      m_pFaces(nullptr) {}

CTerrainMesh::~CTerrainMesh() { Release(); }

void CTerrainMesh::Release() { FreeLookupTable(); }

// The buckets and the index's address lie in the table's own block, so
// freeing it frees them.
void CTerrainMesh::FreeLookupTable() {
  if (m_ppBuckets) {
    // The index must go before the block, because its address is read out of that block.
    delete Index();
    FreeLarge(reinterpret_cast<uint8_t*>(m_ppBuckets) - kTableHeader);
  }
  m_ppBuckets = nullptr;
  FreeLarge(m_pVertices);
  m_pVertices = nullptr;
  FreeLarge(m_pFaces);
  m_pFaces = nullptr;
  FreeLarge(m_pAttributeBlock);
  m_pAttributeBlock = nullptr;
  // Only cleared: it gets no free of its own beside the attribute block.
  m_pFaceAttributes = nullptr;
}

bool CTerrainMesh::UseTHMap(bool on) {
  const bool previous = m_useTHMap;
  m_useTHMap = on;
  return previous;
}

// x - m_min.x is a float difference for a float argument and a double one
// for a double argument, as the queries compute it.
int CTerrainMesh::Column(float x) const { return CellOf(static_cast<double>(x - m_min.x) + 0.5, m_cellWidth); }
int CTerrainMesh::Row(float z) const { return CellOf(static_cast<double>(z - m_min.z) + 0.5, m_cellDepth); }
// The half unit shifts the cell edges: with m_min.x = 100 and width 10, x = 109.4 gives 9.9 / 10,
// column 0, and x = 109.5 gives 10 / 10, column 1.
int CTerrainMesh::Column(double x) const { return CellOf(x - m_min.x + 0.5, m_cellWidth); }
int CTerrainMesh::Row(double z) const { return CellOf(z - m_min.z + 0.5, m_cellDepth); }

int CTerrainMesh::TableValue(float x, float z) const { return EntryIndex(Row(z), Column(x)); }

float CTerrainMesh::ColumnToWorldX(int64_t column) const {
  // The inverse of Column at a cell's low edge: column 1 of width 10 from 100 gives 110 - 0.5 =
  // 109.5. The product is 64-bit, so an int column cannot overflow it.
  const float edge = static_cast<float>(column * m_cellWidth) + m_min.x;
  return static_cast<float>(static_cast<double>(edge) - 0.5);
}

float CTerrainMesh::RowToWorldZ(int64_t row) const {
  const float edge = static_cast<float>(row * m_cellDepth) + m_min.z;
  return static_cast<float>(static_cast<double>(edge) - 0.5);
}

int CTerrainMesh::EntryIndex(int64_t row, int64_t column) const {
  // kNoCell is an ordinary number to the sum below, so it must be caught first. With 10 columns,
  // row 2 and column 3 make entry 23.
  if (row == kNoCell || column == kNoCell) return -1;
  const int64_t index = row * m_columns + column;
  return index >= 0 && index < m_bucketCount ? static_cast<int>(index) : -1;
}

RayIndex* CTerrainMesh::Index() const {
  if (!m_ppBuckets) return nullptr;
  RayIndex* index;
  std::memcpy(&index, reinterpret_cast<const uint8_t*>(m_ppBuckets) - kTableHeader, sizeof(index));
  return index;
}

const THMapBucket* CTerrainMesh::Bucket(int index) const {
  if (!m_ppBuckets || index < 0 || index >= m_bucketCount) return nullptr;
  return m_ppBuckets[index];
}

// The course must still be open because render flags and patches are looked up in it at query
// time, not stored in the table.
bool CTerrainMesh::TableReady() const { return m_ppBuckets && m_pCourse && m_pCourse->IsOpen(); }

DWORD CTerrainMesh::FaceFlags(int face) const {
  // Uses the course and the attributes unchecked, so TableReady must have answered true first.
  return m_pCourse->GetRenderProps(static_cast<unsigned short>(m_pFaceAttributes[face] & 0xFFFF));
}

void CTerrainMesh::FillFace(int face, TerrainHeightInfo& info) const {
  const int32_t* corners = m_pFaces + 3 * static_cast<size_t>(face);
  const THMapVertex* const v[3] = {&m_pVertices[corners[0]], &m_pVertices[corners[1]], &m_pVertices[corners[2]]};
  FillFace(face, v, info);
}

void CTerrainMesh::FillFace(int face, const THMapVertex* const corners[3], TerrainHeightInfo& info) const {
  for (int k = 0; k < 3; ++k) {
    const THMapVertex& v = *corners[k];
    // Undoes the compact vertex's scaling: a stored u of 255 becomes 1.0, and a stored v of 75
    // becomes 1.5.
    info.vertex[k] = TerrainHeightInfo::Vertex{v.x, v.y, v.z, ShadeColor(v.shade),
                                               static_cast<float>(v.u) * (1.0f / 255.0f),
                                               static_cast<float>(v.v) * 0.02f};
  }
  // The high 16 bits are the patch's position in the patch table, the low 16 the texture:
  // 0x0003000C is patch 3, texture 12.
  const DWORD attribute = m_pFaceAttributes[face];
  info.pPatch = m_pCourse->GetPatchTablePtr() + (attribute >> 16);
  info.texture = static_cast<uint8_t>(attribute & 0xFFFF);
}

bool CTerrainMesh::TerrainHeightFromTable(double x, double z, DWORD mask, TerrainHeightInfo& info) {
  if (m_useTHMap) return TerrainHeightMapped(x, z, mask, info);
  if (!TableReady()) return false;
  const int row = Row(z), column = Column(x);
  const int index = EntryIndex(row, column);
  if (index < 0) return false;
  // The index's records hold each face's corners together, and most cells
  // list their faces where no table read is needed to find them.
  const RayIndex* built = Index();
  const EntryFaces faces =
      built && built->Lists(row, column) ? built->Listed(row, column) : EntryFaces(m_ppBuckets[index]);
  const int count = faces.Count();
  if (count == 0) return false;
  const FaceCorners* records = built ? built->faces.get() : nullptr;
  if (records) {
    for (int k = 0; k < count; ++k) {
      const auto face = static_cast<size_t>(faces[k]);
      // A record may straddle two cache lines, so both its first and its last byte are fetched.
      // These are hints and change only the speed.
      __builtin_prefetch(&records[face]);
      __builtin_prefetch(reinterpret_cast<const uint8_t*>(&records[face]) + sizeof(FaceCorners) - 1);
      __builtin_prefetch(m_pFaceAttributes + face);
    }
  } else {
    PrefetchBuckets(&index, 1, true);
  }
  // The first face that passes wins, so where faces overlap, the order of the entry's list decides
  // the answer.
  for (int k = 0; k < count; ++k) {
    const int face = faces[k];
    const THMapVertex* v[3];
    if (records) {
      for (int c = 0; c < 3; ++c) v[c] = &records[face].corner[c];
    } else {
      const int32_t* corners = m_pFaces + 3 * static_cast<size_t>(face);
      for (int c = 0; c < 3; ++c) v[c] = &m_pVertices[corners[c]];
    }
    const THMapVertex &P = *v[0], &Q = *v[1], &R = *v[2];
    // The outline first: most faces fail it without their flags being read.
    if (!ContainsXZ(P.x, P.z, Q.x, Q.z, R.x, R.z, x, z) || (FaceFlags(face) & mask)) continue;
    const double p[3] = {P.x, P.y, P.z}, q[3] = {Q.x, Q.y, Q.z}, r[3] = {R.x, R.y, R.z};
    double height;
    // A face whose plane gives no height is passed over. `info.plane` is the direct output here,
    // so `info` means nothing unless the query returns true.
    if (!PlaneHeight(p, q, r, x, z, info.plane, height)) continue;
    FillFace(face, v, info);
    info.point = TerrainHeightInfo::Point{x, height, z};
    return true;
  }
  return false;
}

bool CTerrainMesh::TerrainHeightMapped(double x, double z, DWORD mask, TerrainHeightInfo& info) {
  CourseManager* course = g_pCurrentCourse;
  if (!course || !course->IsOpen()) return false;
  int ix, iz;
  // The rounded point serves only the patch and cell bounds; the outline and height tests use the
  // exact x and z.
  if (!TruncToInt(std::nearbyint(x), ix) || !TruncToInt(std::nearbyint(z), iz)) return false;
  tagPatch* table = course->GetPatchTablePtr();
  for (int p = 0; p < course->PatchCount(); ++p) {
    tagPatch& patch = table[p];
    const int64_t x0 = patch.m_x, z0 = patch.m_z;
    // Both borders are inclusive, so a point on a shared edge tries each patch in turn. The 64-bit
    // origin keeps the sums from overflowing.
    if (ix < x0 || ix > x0 + patch.m_width || iz < z0 || iz > z0 + patch.m_depth) continue;
    // Only patches whose rectangle holds the point are loaded; one that fails to load is skipped
    // and the search goes on.
    if (!course->LoadPatchTerrainOnly(patch)) continue;
    const int64_t px = ix - x0, pz = iz - z0;
    const uint8_t* cells = patch.CellTriangleList();
    const uint8_t* triangles = patch.TriangleTable();
    const uint8_t* vertices = reinterpret_cast<const uint8_t*>(patch.Vertices());
    int first = 0;
    for (int k = 0; k < qzk::kCellsPerPatch; ++k) {
      const int count = patch.m_cellTriangleCount[k];
      const int begin = first;
      // The cells' entries lie back to back, so `first` must advance even for a cell that is then
      // skipped. Counts of 4, 0 and 3 make the third cell's entries 4 to 6.
      first += count;
      if (!(patch.m_cellMinX[k] <= px && px <= patch.m_cellMaxX[k] && patch.m_cellMinZ[k] <= pz &&
            pz <= patch.m_cellMaxZ[k]))
        continue;
      for (int e = begin; e < begin + count; ++e) {
        const auto entry = Read<tagCellTriangle>(cells + sizeof(tagCellTriangle) * static_cast<size_t>(e));
        const auto texture = Read<tagGroupTexture>(patch.GroupTextureTable() + sizeof(tagGroupTexture) * entry.m_group);
        if (TextureInfoFlags(*course, texture.m_texture) & mask) continue;
        // The 16-bit corner indices count from the group's first vertex: base 70000 and index 12
        // name vertex 70012.
        const auto base = Read<int32_t>(patch.GroupFirstVertexTable() + sizeof(int32_t) * entry.m_group);
        TerrainVertex v[3];
        for (size_t c = 0; c < 3; ++c) {
          const auto index = Read<uint16_t>(triangles + sizeof(tagPolyTriangle) * entry.m_triangle + 2 * c);
          v[c] = Read<TerrainVertex>(vertices + sizeof(TerrainVertex) * static_cast<size_t>(base + index));
        }
        if (!ContainsXZ(v[0].x, v[0].z, v[1].x, v[1].z, v[2].x, v[2].z, x, z)) continue;
        const double P[3] = {v[0].x, v[0].y, v[0].z}, Q[3] = {v[1].x, v[1].y, v[1].z}, R[3] = {v[2].x, v[2].y, v[2].z};
        double height;
        // Kept local until the triangle is accepted, so a false answer leaves `info` untouched.
        // The negated comparison below also turns away a height that is NaN.
        TerrainHeightInfo::Plane plane;
        // Heights this far down mark no terrain.
        if (!PlaneHeight(P, Q, R, x, z, plane, height) || !(height > -1e15)) continue;
        info.plane = plane;
        for (int c = 0; c < 3; ++c)
          info.vertex[c] = TerrainHeightInfo::Vertex{v[c].x, v[c].y, v[c].z, v[c].color, v[c].u, v[c].v};
        info.point = TerrainHeightInfo::Point{x, height, z};
        info.pPatch = &patch;
        info.texture = static_cast<uint8_t>(texture.m_texture);
        return true;
      }
    }
  }
  return false;
}

bool CTerrainMesh::FaceCells(int face, FaceCellRange& range) const {
  const int32_t* corners = m_pFaces + 3 * static_cast<size_t>(face);
  const THMapVertex& P = m_pVertices[corners[0]];
  const THMapVertex& Q = m_pVertices[corners[1]];
  const THMapVertex& R = m_pVertices[corners[2]];
  for (const THMapVertex* v : {&P, &Q, &R})
    if (!std::isfinite(v->x) || !std::isfinite(v->z)) return false;
  range.minY = std::min({P.y, Q.y, R.y});
  range.maxY = std::max({P.y, Q.y, R.y});
  // Flooring and ceiling widen the range, so a face may be given a cell it only comes near. With
  // width 10 from 0, x from 9.3 to 19.2 becomes 9 to 20, columns 0 to 2, though 19.2 itself lies
  // in column 1. The ends are not clamped to the grid.
  range.c0 = Column(std::floor(std::min({P.x, Q.x, R.x})));
  range.c1 = Column(std::ceil(std::max({P.x, Q.x, R.x})));
  range.r0 = Row(std::floor(std::min({P.z, Q.z, R.z})));
  range.r1 = Row(std::ceil(std::max({P.z, Q.z, R.z})));
  return range.c0 != kNoCell && range.c1 != kNoCell && range.r0 != kNoCell && range.r1 != kNoCell;
}
