// What the terrain table's queries read beside the table itself, built with
// it: every face's corners in one record, and a hierarchy of height ranges
// over the grid's cells that lets a ray pass over whole regions it runs
// above or below.
//
// The ray walk over the index rests on one property of the hit region of a
// face: the box that holds every point at which RayIntersectTriangle can
// accept the face. In the two axes the test projects on, that is the face's
// own box (the test bounds the hit point by it exactly); along the axis it
// drops, the face's range widened by what the test's edge tolerance and the
// plane's slope over the box allow. A face whose hit region lies within the
// cells it is filed in is met by a walk that visits the cells the segment
// passes through; the cells' height ranges cover the hit regions within
// them, so a cell the segment passes above or below holds no hit. A face
// whose hit region reaches beyond its cells is listed again with each cell
// of the grid it reaches.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "course/TerrainMesh.h"

namespace terrain_mesh {

// The table's block: this many bytes, the first of them the index's
// address, then the table's entries and the buckets.
constexpr size_t kTableHeader = 64;

// A face's three corners, as the compact vertices hold them.
struct FaceCorners {
  THMapVertex corner[3];
};
static_assert(sizeof(FaceCorners) == 48);

// The heights of the hit regions within a cell or a block of cells; empty
// when low > high.
struct HeightRange {
  float low, high;
};

// The axis that RayIntersectTriangle leaves out of its inside test for a
// face of unit normal (nx, ny, nz): 0 for x, 1 for y, 2 for z.
inline int DroppedAxis(double nx, double ny, double nz) {
  if (nx * nx >= ny * ny && nx * nx >= nz * nz) return 0;
  if (ny * ny >= nx * nx && ny * ny >= nz * nz) return 1;
  return 2;
}

class RayIndex {
public:
  struct Level {
    int rows, columns;      // nodes; node (i, j) covers cells 2^k i.. and 2^k j..
    HeightRange* ranges;    // rows * columns, row by row
  };
  struct Deleter {
    void operator()(void* block) const;
  };

  // One record per face, in face order.
  std::unique_ptr<FaceCorners[], Deleter> faces;
  // The cells of the grid proper: rows 0 to m_rows, columns 0 to m_columns.
  int rows = 0, columns = 0;
  // Their edges: columnEdges[c] is ColumnToWorldX(c), for c up to columns.
  std::vector<float> columnEdges, rowEdges;
  // levels[0] is the cells; each next level halves both counts, rounding
  // up, until one node is left.
  std::vector<Level> levels;
  std::unique_ptr<HeightRange[], Deleter> rangeBlock;
  // Faces to test in a cell besides its entry's: extraFaces[extraStart[cell]]
  // up to extraStart[cell + 1]; both empty when no face needs it.
  std::vector<uint32_t> extraStart;
  std::vector<int32_t> extraFaces;
  // 1 plus the largest coordinate of the grid's corners and of the faces.
  double scale = 1.0;
};

}  // namespace terrain_mesh
