// The course compiler's vertex de-duplication table: points added one at a
// time, each either merged with a point added before or kept as a new one,
// numbered in the order in which they were first added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "shared/CompilerTypes.h"

class FastPointTbl {
public:
  // Sets nothing.
  FastPointTbl() {}
  // An empty table for the points of a mesh with these horizontal extents
  // (the order of OBJFile::ComputeExtents) and that number of positions.
  FastPointTbl(double minX, double maxZ, double maxX, double minZ, int pointCount);
  // Copies the ten fields; the copy shares the points.
  FastPointTbl(const FastPointTbl&) = default;
  FastPointTbl& operator=(const FastPointTbl&) = default;
  ~FastPointTbl();

  // Adds the point: when the table holds a point at the same position with
  // the same texture point (compared exactly, 0 and -0 alike), that point is
  // answered and keeps its own colour and normal; otherwise a copy of the
  // point becomes the next point of the table. The answer is the table's
  // point, valid while the table lives; its UID1 is its place in the table
  // (0 for the first point). The point must not be a reference. The integer
  // and the flag are not used.
  Point3DClass* Add(const Point3DClass& point, int reserved, bool flag);

  // A new point table (the caller deletes it) listing the points in the
  // order of their UID1 values, with their extents. The points stay the
  // table's.
  PointTable* CreatePointTbl() const;

  int GetItemsInContainer() const { return m_nItems; }

  // The ten fields, in this order.
  float m_fMinX;
  float m_fMaxZ;
  float m_fMaxX;
  float m_fMinZ;
  int32_t m_nPointCount;  // the positions of the mesh, as given
  int32_t m_nItems;       // the points held
  uint32_t m_nBucketMask; // hash buckets - 1 (a power of two less one)
  uint32_t m_nGrowAt;     // the point count at which the buckets double
  uint32_t m_lib[2];      // the library's, 0

  // The points and the buckets, outside the ten fields.
  struct Store;
  std::shared_ptr<Store> m_pStore;
};

static_assert(std::is_standard_layout_v<FastPointTbl>);
static_assert(offsetof(FastPointTbl, m_nItems) == 20);
static_assert(offsetof(FastPointTbl, m_pStore) == 40);
