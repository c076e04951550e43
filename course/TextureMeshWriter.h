// Collects the terrain's triangles per texture type, sharing equal points
// within a type, and writes them as the terrain intermediate file
// (course/TerrainDatFormat.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/assettools/ObjFile.h"
#include "platform/mfc/CString.h"

class AtomicFile;
class FastPointTbl;

#pragma pack(push, 1)
// Three vertex indices of one type's points.
struct INTEGERTRIANGLE {
  int32_t a, b, c;
};
#pragma pack(pop)
static_assert(sizeof(INTEGERTRIANGLE) == 12);

class TextureMeshWriter {
public:
  // The most types a writer holds.
  static constexpr int kMaxTypes = 255;
  // Room for the triangles of a type when its first one comes, and the step
  // by which the room grows.
  static constexpr int kInitialTriangles = 50001;
  static constexpr int kTriangleGrowth = 25000;

  // A writer for `typeCount` types (logs "Too many texture types" and keeps
  // kMaxTypes above that) over a mesh of these horizontal extents and
  // number of positions, in the order of OBJFile::ComputeExtents.
  TextureMeshWriter(int typeCount, double minX, double maxZ, double maxX, double minZ, int pointCount);
  ~TextureMeshWriter();
  TextureMeshWriter(const TextureMeshWriter&) = delete;
  TextureMeshWriter& operator=(const TextureMeshWriter&) = delete;

  // Widens the y bounds by the vertex and adds it with its colour to the
  // current type's points; answers the point's index in that type, -1 when
  // the current type is not one the writer holds.
  int AddVertex(const D3DVERTEX& vertex, float r, float g, float b, float a);
  // Makes the type current and adds the three vertices; when their indices
  // are pairwise different the triangle is appended to the type and the
  // type takes the polygroup's name. A type the writer does not hold adds
  // nothing and is counted in DroppedTriangles.
  void AddTriangle(const char* name, int type, const D3DVERTEX& v0, const D3DVERTEX& v1, const D3DVERTEX& v2,
                   const OBJColor& c0, const OBJColor& c1, const OBJColor& c2);

  // Writes the whole file: per type its points in index order and its
  // triangles sorted by their sorted indices, each set of three points once
  // (the first triangle added of it, in its winding). False when a write
  // failed.
  bool Write(AtomicFile& file);

  int TypeCount() const { return m_nTypeCount; }
  int DroppedTriangles() const { return m_nDropped; }
  // The totals the last Write put into the header.
  uint32_t WrittenTriangles() const { return m_nWrittenTriangles; }
  uint32_t WrittenVertices() const { return m_nWrittenVertices; }
  // Minimum x, y, z, then maximum x, y, z.
  const float* Bounds() const { return m_fBounds; }

private:
  // Fields, in this order.
  OBJArray<INTEGERTRIANGLE>* m_pTriangles[kMaxTypes] = {};
  int m_nTypeCount = 0;
  int m_nCurrentType = 0;
  FastPointTbl* m_pPointTables[kMaxTypes] = {};
  float m_fBounds[6] = {};
  std::vector<CString> m_names;

  int m_nDropped = 0;
  uint32_t m_nWrittenTriangles = 0;
  uint32_t m_nWrittenVertices = 0;
};
