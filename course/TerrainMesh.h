// The terrain lookup mesh of a compiled course: finds the terrain triangle
// under a point and the height there, and answers ray, obstacle, tree, camera
// and skirt queries.
//
// Two modes:
//  - table mode: from the object's own THMap table, a grid over the course
//    whose cells list the triangles overlapping them, built by
//    CreateTHMapTable from the loaded, in-view patches of a course;
//  - mapped mode (UseTHMap(true)): the height query walks the patches of
//    g_pCurrentCourse directly; no table is needed.
//
// Grid: cell (row, column) covers x from ColumnToWorldX(column) to
// ColumnToWorldX(column + 1), z likewise; its table index is
// row * m_columns + column. The row stride is m_columns, not m_columns + 1, so
// the last column of a row shares its entry with the first column of the next
// row; the table holds (m_rows + 1) * (m_columns + 1) entries.
//
// Every query selects or passes over triangles by the render flags of their
// texture (TextureRenderFlags). Queries answer false (GetProximityToSkirt:
// FLT_MAX) for no table, a point outside the grid, an empty cell, degenerate
// faces or segments, and coordinates that are not finite or out of range.
// User-interface thread only: the build and the ray query use module-level
// state.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/d3d/D3DTypes.h"
#include "platform/win/Types.h"

class CourseManager;
class ID3DXMesh;
struct tagPatch;
struct tagPolyObject;
namespace terrain_mesh {
class RayIndex;
struct FaceCorners;
}  // namespace terrain_mesh

static_assert(std::endian::native == std::endian::little);

#pragma pack(push, 1)

// The compact vertex of the table (16 bytes), one per welded vertex.
struct THMapVertex {
  float x, y, z;
  uint8_t shade;  // the low byte (blue) of the vertex's ARGB colour
  uint8_t u;      // first texture u * 255 + 0.5, truncated (low 8 bits)
  int16_t v;      // first texture v * 50 + 0.5, truncated (low 16 bits)
};
static_assert(sizeof(THMapVertex) == 16);

// One grid cell that some triangle overlaps, allocated at its exact size.
struct THMapBucket {
  int16_t m_minHeight;   // 32767 when allocated
  int16_t m_maxHeight;   // -32768 when allocated
  uint16_t m_faceCount;
  int32_t m_faces[];     // m_faceCount face indices
};
static_assert(sizeof(THMapBucket) == 6);

// The result of every query; defined only after a query answered true.
struct TerrainHeightInfo {
  struct Plane {
    double a, b, c, d;  // a x + b y + c z + d = 0
  };
  struct Vertex {
    float x, y, z;
    uint32_t color;  // ARGB
    float u, v;
  };
  struct Point {
    double x, y, z;
  };

  Plane plane;
  Vertex vertex[3];  // the triangle's corners in face order
  tagPatch* pPatch;  // the patch that owns the triangle
  Point point;       // the query point with the terrain height as y, or the hit point
  uint8_t texture;
};
static_assert(sizeof(TerrainHeightInfo) == 137);

class CTerrainMesh {
public:
  // Empty, in table mode, without a table.
  CTerrainMesh();
  CTerrainMesh(const CTerrainMesh&) = delete;
  CTerrainMesh& operator=(const CTerrainMesh&) = delete;
  virtual ~CTerrainMesh();

  // Frees the table and the arrays; the grid fields and counts stay.
  void Release();
  // Returns the previous mode and stores `on` (true: mapped mode).
  bool UseTHMap(bool on);

  // The height query: the first triangle of the point's cell (mapped mode:
  // of the patches of g_pCurrentCourse) that contains (x, z) and whose
  // texture has none of the render flags of `mask`. False when none does.
  bool TerrainHeightFromTable(double x, double z, DWORD mask, TerrainHeightInfo& info);
  bool TerrainHeightMapped(double x, double z, DWORD mask, TerrainHeightInfo& info);

  // Builds the table over the course's loaded, in-view patches up to
  // `highestLevel`, with cells of cellWidth by cellDepth over the box from
  // `least` to `greatest` (y ignored). The old table goes first; the object
  // ends in table mode. Without a table afterwards (a bad box or cell size, a
  // bad polygon, no polygons, too large a table) every table query answers
  // false; the reason is logged.
  void CreateTHMapTable(CourseManager* course, const D3DXVECTOR3& least, const D3DXVECTOR3& greatest,
                        int highestLevel, int cellWidth, int cellDepth);

  // The nearest triangle that the segment from p1 towards p0 hits, among
  // those whose render flags meet `include` and whose flags within `include`
  // miss `exclude`. The second form also gives the distance from p1 to the
  // surface hit.
  bool RayIntersect(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, TerrainHeightInfo& info, DWORD exclude,
                    DWORD include);
  bool RayIntersect(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, TerrainHeightInfo& info, DWORD exclude,
                    DWORD include, double& distance);
  // The last-to-first first triangle of table entry `index` whose flags meet
  // `mask` and whose outline the x-z segment from b to a crosses.
  bool RayIntersect2DBucket(int index, const D3DXVECTOR3& a, const D3DXVECTOR3& b, TerrainHeightInfo& info,
                            DWORD mask);
  // Walks the grid from `start` along `direction` (x-z) for `distance` units
  // of the direction, cell by cell, until a triangle whose flags meet `mask`
  // is crossed.
  bool FindObstacle(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float distance, DWORD mask,
                    TerrainHeightInfo& info);
  // Whether the x-z segment from start to start + distance * direction meets
  // a tree's box, over g_pCurrentCourse (false without one).
  bool FindTreeObstacle(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float distance);
  // Whether the 7 by 7 cells around (x, z) all hold terrain, at least three
  // cells from every border of the grid.
  bool IsValidCameraLocation(float x, float z);
  // Where (x, z) lies across the nearest skirt of its cell, in the skirt's u
  // coordinate; `height` gets the nearest corner's height above the terrain
  // beneath it (1.0 when none is found). FLT_MAX when the cell holds no
  // skirt.
  float GetProximityToSkirt(double x, double z, float& height);

  // Read-only views of the table, for tools and tests.
  bool HasTable() const { return m_ppBuckets != nullptr; }
  int BucketCount() const { return m_bucketCount; }
  int Columns() const { return m_columns; }
  int Rows() const { return m_rows; }
  D3DXVECTOR3 Min() const { return m_min; }
  D3DXVECTOR3 Max() const { return m_max; }
  int VertexCount() const { return m_vertexCount; }
  int FaceCount() const { return m_faceCount; }
  const THMapVertex* Vertices() const { return m_pVertices; }
  // Three vertex indices per face.
  const int32_t* Faces() const { return m_pFaces; }
  const DWORD* FaceAttributes() const { return m_pFaceAttributes; }
  // Table entry `index`; null when empty, outside the table or without one.
  const THMapBucket* Bucket(int index) const;

  // No cell: a coordinate that is not finite or whose cell is out of int range.
  static constexpr int kNoCell = INT32_MIN;

private:
  friend struct TerrainMeshAccess;  // the tests' view of the grid arithmetic

  void FreeLookupTable();
  int Column(float x) const;
  int Row(float z) const;
  int Column(double x) const;
  int Row(double z) const;
  // Row(z) * m_columns + Column(x); -1 for no cell.
  int TableValue(float x, float z) const;
  float ColumnToWorldX(int64_t column) const;
  float RowToWorldZ(int64_t row) const;
  // row * m_columns + column when it is an entry of the table, else -1.
  int EntryIndex(int64_t row, int64_t column) const;

  // The build's steps.
  HRESULT CreateTHMapTable();
  HRESULT GetPolyPointCount(int& polygons, int& vertices);
  bool ShouldAddPatch(tagPatch* patch);
  HRESULT CreateMesh(ID3DXMesh*& mesh, int faces, int vertices);
  HRESULT AddPatchToMesh(ID3DXMesh* mesh, tagPolyObject* object, int patchIndex, DWORD& vertexBase);
  HRESULT WeldMeshVertices(ID3DXMesh* mesh);
  HRESULT CreateInternalPointPolyLists(ID3DXMesh* mesh);
  void MoveTypeFirstInList(DWORD mask);
  // Whether a group of this texture goes into the table.
  bool TakesTexture(uint32_t texture) const;

  // The cells of a face: rows r0 to r1 and columns c0 to c1, from Column
  // and Row of its floored least and ceiled greatest x and z. False for a
  // face with a coordinate that is not finite or whose cells are out of
  // range: it goes into no cell.
  struct FaceCellRange {
    int r0, r1, c0, c1;
    float minY, maxY;
  };
  bool FaceCells(int face, FaceCellRange& range) const;

  // What the queries share.
  bool TableReady() const;
  DWORD FaceFlags(int face) const;
  void FillFace(int face, TerrainHeightInfo& info) const;
  void FillFace(int face, const THMapVertex* const corners[3], TerrainHeightInfo& info) const;
  // Fetches the memory of the table entries' faces, a level at a time for
  // all of them (bucket, corners and, when asked, attributes, vertices), so
  // that the waits overlap.
  void PrefetchBuckets(const int* indices, int count, bool attributes) const;
  // A segment of RayIntersect with its box and the box's cells.
  struct RayBox {
    double p0[3], p1[3];
    D3DXVECTOR3 least, greatest;
    int r0, r1, c0, c1;
  };
  // The ray walk over the cells of the segment's box; `band` walks only the
  // cells near the segment's path, which gives the same answer sooner for a
  // long segment.
  bool RayWalk(const RayBox& box, TerrainHeightInfo& info, DWORD exclude, DWORD include, double& distance,
               bool band);
  // Where the whole box walk meets `face` first: the cell's position in the
  // walk, then the face's position in that bucket's last-to-first order.
  uint64_t WalkKey(int face, const RayBox& box) const;

  // The index built beside the table (TerrainMeshIndex.h); null without
  // one. The table's block holds it in the word before the first entry.
  terrain_mesh::RayIndex* Index() const;
  // Builds the index over the finished table; without room for it the
  // queries walk the table alone.
  void BuildIndex();
  // Whether the index's walk answers for the segment's box: the box lies
  // within the grid's cells, `room` (for rounding) inside their edges.
  bool IndexCovers(const terrain_mesh::RayIndex& index, const RayBox& box, double room) const;
  // The ray query over the index: the answer of the whole box walk, found
  // by visiting the cells near the segment nearest first and passing over
  // every block of cells whose hit regions the segment, widened by `room`,
  // misses.
  bool IndexWalk(const terrain_mesh::RayIndex& index, const RayBox& box, double room, TerrainHeightInfo& info,
                 DWORD exclude, DWORD include, double& distance);

  CourseManager* m_pCourse;
  THMapVertex* m_pVertices;
  DWORD* m_pAttributeBlock;
  THMapBucket** m_ppBuckets;
  int32_t m_bucketCount;
  D3DXVECTOR3 m_max;
  D3DXVECTOR3 m_min;
  int32_t m_columns;
  int32_t m_rows;
  int32_t m_cellDepth;
  int32_t m_cellWidth;
  DWORD* m_pFaceAttributes;
  int32_t m_vertexCount;
  int32_t m_faceCount;
  int32_t m_maxPatchLevel;
  bool m_useTHMap;
  int32_t* m_pFaces;
};
// The virtual table's pointer, then the fields without padding.
static_assert(sizeof(CTerrainMesh) == 113);

#pragma pack(pop)

// Whether the segment from p1 towards p0 hits triangle (P, Q, R) from the side
// its normal (Q - P) x (R - P) faces. `least` and `greatest` bound the segment
// (a triangle whose box lies outside them is rejected first). On a hit: the
// distance from p1 to the surface and the hit point a hair short of it on
// p1's side; `g_lastHitPlane` of the queries takes the unit plane.
// Degenerate triangles and segments never hit.
bool RayIntersectTriangle(const float P[3], const float Q[3], const float R[3], const D3DXVECTOR3& least,
                          const D3DXVECTOR3& greatest, const double p0[3], const double p1[3], double& distance,
                          D3DXVECTOR3& hit);
