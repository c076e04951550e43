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

#include <algorithm>
#include <cmath>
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

// A cell of the grid: its height range and, when they fit, the faces of its
// table entry, so that a visit reads one place, which it can compute, before
// the faces' corners.
struct CellRecord {
  static constexpr int kFaces = 9;
  static constexpr uint8_t kInBucket = 0xFF;  // too many or too far apart
  HeightRange heights;
  int32_t base;                 // face k is base + offset[k]
  uint8_t count;                // kInBucket: the entry's bucket lists them
  uint8_t spare;
  uint16_t offset[kFaces];      // in the bucket's order
};
static_assert(sizeof(CellRecord) == 32);

// The faces of a table entry, from its cell's record or from its bucket.
class EntryFaces {
public:
  EntryFaces() = default;
  explicit EntryFaces(const CellRecord& cell) : m_base(cell.base), m_offsets(cell.offset), m_count(cell.count) {}
  explicit EntryFaces(const THMapBucket* bucket) : m_bucket(bucket), m_count(bucket ? bucket->m_faceCount : 0) {}
  int Count() const { return m_count; }
  // The bucket is packed: its faces are read through it, by value.
  int operator[](int k) const { return m_bucket ? m_bucket->m_faces[k] : m_base + m_offsets[k]; }

private:
  const THMapBucket* m_bucket = nullptr;
  int32_t m_base = 0;
  const uint16_t* m_offsets = nullptr;
  int m_count = 0;
};

class RayIndex {
public:
  struct Level {
    int rows, columns;      // nodes; node (i, j) covers cells 2^k i.. and 2^k j..
    int parentColumns;      // the next level's columns (1 at the top)
    HeightRange* ranges;    // see Slot; null for the cells, whose records hold them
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
  std::unique_ptr<CellRecord[], Deleter> cells;
  std::unique_ptr<HeightRange[], Deleter> rangeBlock;
  // Faces to test in a cell besides its entry's: extraFaces[extraStart[cell]]
  // up to extraStart[cell + 1], cell being row * columns + column; both
  // empty when no face needs it.
  std::vector<uint32_t> extraStart;
  std::vector<int32_t> extraFaces;
  // 1 plus the largest coordinate of the grid's corners and of the faces.
  double scale = 1.0;

  // How far beyond a cell or block the walk looks for the segment from p1
  // towards p0, for the rounding of its points and of the hit regions.
  double Room(const double p0[3], const double p1[3]) const {
    double largest = scale;
    for (int a = 0; a < 3; ++a) largest = std::max({largest, 1.0 + std::fabs(p0[a]), 1.0 + std::fabs(p1[a])});
    return 1e-6 * largest;
  }

  // Where node (i, j) of a level is kept: four to a node of the next level,
  // so that a block's quarters lie together.
  size_t Slot(size_t level, int64_t i, int64_t j) const { return SlotUnder(levels[level].parentColumns, i, j); }
  // The same, given the next level's columns.
  static size_t SlotUnder(int64_t parentColumns, int64_t i, int64_t j) {
    return static_cast<size_t>(((i >> 1) * parentColumns + (j >> 1)) * 4 + (i & 1) * 2 + (j & 1));
  }
  const HeightRange& Range(size_t level, int64_t i, int64_t j) const {
    return level == 0 ? cells[Slot(0, i, j)].heights : levels[level].ranges[Slot(level, i, j)];
  }
  HeightRange& Range(size_t level, int64_t i, int64_t j) {
    return const_cast<HeightRange&>(static_cast<const RayIndex&>(*this).Range(level, i, j));
  }
  const CellRecord& Cell(int64_t row, int64_t column) const { return cells[Slot(0, row, column)]; }

  // Whether cell (row, column) of the grid has a record that lists its
  // entry's faces.
  bool Lists(int64_t row, int64_t column) const {
    return row >= 0 && row < rows && column >= 0 && column < columns &&
           Cell(row, column).count != CellRecord::kInBucket;
  }
  EntryFaces Listed(int64_t row, int64_t column) const { return EntryFaces(Cell(row, column)); }
};

}  // namespace terrain_mesh
