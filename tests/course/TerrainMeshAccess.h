// The tests' view of CTerrainMesh's private grid arithmetic and build steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "course/TerrainMesh.h"
#include "course/TerrainMeshIndex.h"
#include "platform/d3d/D3DXMesh.h"

struct TerrainMeshAccess {
  // A grid without a table, for the arithmetic alone.
  static void SetGrid(CTerrainMesh& m, D3DXVECTOR3 least, int cellWidth, int cellDepth, int columns, int rows) {
    m.m_min = least;
    m.m_cellWidth = cellWidth;
    m.m_cellDepth = cellDepth;
    m.m_columns = columns;
    m.m_rows = rows;
    m.m_bucketCount = (rows + 1) * (columns + 1);
  }
  static int Column(const CTerrainMesh& m, float x) { return m.Column(x); }
  static int Row(const CTerrainMesh& m, float z) { return m.Row(z); }
  static int Column(const CTerrainMesh& m, double x) { return m.Column(x); }
  static int Row(const CTerrainMesh& m, double z) { return m.Row(z); }
  static float ColumnToWorldX(const CTerrainMesh& m, int column) { return m.ColumnToWorldX(column); }
  static float RowToWorldZ(const CTerrainMesh& m, int row) { return m.RowToWorldZ(row); }
  static int TableValue(const CTerrainMesh& m, float x, float z) { return m.TableValue(x, z); }
  static int MaxPatchLevel(const CTerrainMesh& m) { return m.m_maxPatchLevel; }
  static CourseManager* Course(const CTerrainMesh& m) { return m.m_pCourse; }

  // The mesh step of the build on its own: its result, the mesh released.
  static HRESULT CreateMesh(CTerrainMesh& m, CourseManager* course) {
    m.m_pCourse = course;
    int faces = 0, vertices = 0;
    m.GetPolyPointCount(faces, vertices);
    ID3DXMesh* mesh = nullptr;
    const HRESULT result = m.CreateMesh(mesh, faces, vertices);
    if (mesh) mesh->Release();
    return result;
  }

  // The ray walk over the whole box or along the path.
  static bool RayWalk(CTerrainMesh& m, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, TerrainHeightInfo& info,
                      DWORD exclude, DWORD include, double& distance, bool band) {
    CTerrainMesh::RayBox box;
    box.least = D3DXVECTOR3{std::floor(std::min(p0.x, p1.x)), std::min(p0.y, p1.y), std::floor(std::min(p0.z, p1.z))};
    box.greatest =
        D3DXVECTOR3{std::ceil(std::max(p0.x, p1.x)), std::max(p0.y, p1.y), std::ceil(std::max(p0.z, p1.z))};
    box.c0 = m.Column(box.least.x);
    box.c1 = m.Column(box.greatest.x);
    box.r0 = m.Row(box.least.z);
    box.r1 = m.Row(box.greatest.z);
    const double a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
    std::copy(a, a + 3, box.p0);
    std::copy(b, b + 3, box.p1);
    return m.RayWalk(box, info, exclude, include, distance, band);
  }

  // What the index beside the table holds: faces listed again with cells
  // they are not filed in, and cells whose faces only their bucket lists.
  static size_t IndexExtras(const CTerrainMesh& m) { return m.Index() ? m.Index()->extraFaces.size() : 0; }
  static size_t IndexCellsInBucket(const CTerrainMesh& m) {
    const terrain_mesh::RayIndex* index = m.Index();
    size_t count = 0;
    for (int r = 0; index && r < index->rows; ++r)
      for (int c = 0; c < index->columns; ++c) count += !index->Lists(r, c);
    return count;
  }
  // Whether the ray query from p1 towards p0 walks the index (else the
  // table alone), for a segment whose box has cells.
  static bool IndexAnswers(const CTerrainMesh& m, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) {
    const terrain_mesh::RayIndex* index = m.Index();
    if (!index) return false;
    CTerrainMesh::RayBox box;
    box.c0 = m.Column(std::floor(std::min(p0.x, p1.x)));
    box.c1 = m.Column(std::ceil(std::max(p0.x, p1.x)));
    box.r0 = m.Row(std::floor(std::min(p0.z, p1.z)));
    box.r1 = m.Row(std::ceil(std::max(p0.z, p1.z)));
    const double a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
    std::copy(a, a + 3, box.p0);
    std::copy(b, b + 3, box.p1);
    return m.IndexCovers(*index, box, index->Room(box.p0, box.p1));
  }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  // The byte offsets of the fields, in their order.
  static std::vector<size_t> FieldOffsets() {
    return {offsetof(CTerrainMesh, m_pCourse),       offsetof(CTerrainMesh, m_pVertices),
            offsetof(CTerrainMesh, m_pAttributeBlock), offsetof(CTerrainMesh, m_ppBuckets),
            offsetof(CTerrainMesh, m_bucketCount),   offsetof(CTerrainMesh, m_max),
            offsetof(CTerrainMesh, m_min),           offsetof(CTerrainMesh, m_columns),
            offsetof(CTerrainMesh, m_rows),          offsetof(CTerrainMesh, m_cellDepth),
            offsetof(CTerrainMesh, m_cellWidth),     offsetof(CTerrainMesh, m_pFaceAttributes),
            offsetof(CTerrainMesh, m_vertexCount),   offsetof(CTerrainMesh, m_faceCount),
            offsetof(CTerrainMesh, m_maxPatchLevel), offsetof(CTerrainMesh, m_useTHMap),
            offsetof(CTerrainMesh, m_pFaces)};
  }
#pragma GCC diagnostic pop
};
