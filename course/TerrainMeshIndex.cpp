// The build of the index beside the THMap table: the faces' corner records,
// every face's hit region, the cells' height ranges and their blocks, and
// the lists of faces whose hit region reaches cells they are not filed in.
#include "course/TerrainMeshIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "course/TerrainMeshMath.h"
#include "platform/assettools/Log.h"
#include "platform/win/LargeMemory.h"
#include "platform/win/Number.h"

using namespace terrain_mesh;

namespace {

// The most cell visits the build makes, and the most extra listings it
// keeps, before it gives the index up.
constexpr int64_t kMaxCellVisits = int64_t(1) << 28;
constexpr size_t kMaxExtras = size_t(1) << 26;

// The box of the points at which RayIntersectTriangle can accept a face.
struct HitRegion {
  double lo[3], hi[3];
  // For a face the test projects on x and z: its plane, y = y0 + dydx (x -
  // x0) + dydz (z - z0), and the room for its rounding.
  bool level;
  double x0, y0, z0, dydx, dydz, room;

  // The heights of the hits whose x and z lie in [x0, x1] by [z0, z1].
  void HeightsOver(double xLow, double xHigh, double zLow, double zHigh, double& low, double& high) const {
    low = lo[1];
    high = hi[1];
    if (!level) return;
    // Their x and z lie in the face's box as well; the plane is steepest
    // at a corner of the box they share.
    xLow = std::max(xLow, lo[0]), xHigh = std::min(xHigh, hi[0]);
    zLow = std::max(zLow, lo[2]), zHigh = std::min(zHigh, hi[2]);
    const double across = y0 + std::min(dydx * (xLow - x0), dydx * (xHigh - x0)) +
                          std::min(dydz * (zLow - z0), dydz * (zHigh - z0));
    const double along = y0 + std::max(dydx * (xLow - x0), dydx * (xHigh - x0)) +
                         std::max(dydz * (zLow - z0), dydz * (zHigh - z0));
    low = std::max(low, across - room);
    high = std::min(high, along + room);
  }
};

// False for a face that never answers (no area, or coordinates that are
// not numbers or overflow).
bool FindHitRegion(const FaceCorners& face, HitRegion& region) {
  const THMapVertex& P = face.corner[0];
  const THMapVertex& Q = face.corner[1];
  const THMapVertex& R = face.corner[2];
  // The normal as the triangle test computes it.
  const double ux = double(Q.x) - P.x, uy = double(Q.y) - P.y, uz = double(Q.z) - P.z;
  const double vx = double(R.x) - P.x, vy = double(R.y) - P.y, vz = double(R.z) - P.z;
  const double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
  const double squared[3] = {n[0] * n[0], n[1] * n[1], n[2] * n[2]};
  const double length2 = squared[0] + squared[1] + squared[2];
  // The test's length is the root of this: no area, no hit.
  if (!(length2 > 0.0) || !std::isfinite(length2)) return false;
  // Its unit normal orders the components as the normal does, unless two of
  // them are close enough for the rounding to tell them apart.
  int a = DroppedAxis(n[0], n[1], n[2]);
  const double second = std::max({a == 0 ? 0.0 : squared[0], a == 1 ? 0.0 : squared[1], a == 2 ? 0.0 : squared[2]});
  if (!(squared[a] > second * (1.0 + 1e-9))) {
    const double area = std::sqrt(length2);
    a = DroppedAxis(n[0] / area, n[1] / area, n[2] / area);
  }
  const int u = a == 0 ? 1 : 0, w = a == 2 ? 1 : 2;

  double largest = 1.0;
  for (int k = 0; k < 3; ++k) {
    const double c[3] = {face.corner[k].x, face.corner[k].y, face.corner[k].z};
    for (int axis = 0; axis < 3; ++axis) {
      if (k == 0 || c[axis] < region.lo[axis]) region.lo[axis] = c[axis];
      if (k == 0 || c[axis] > region.hi[axis]) region.hi[axis] = c[axis];
      largest = std::max(largest, std::fabs(c[axis]));
    }
  }
  const double extent[3] = {region.hi[0] - region.lo[0], region.hi[1] - region.lo[1], region.hi[2] - region.lo[2]};
  // In the projection the hit lies in the face's box; on the plane over that
  // box the dropped coordinate moves at most this far beyond the corners'.
  double reach = (std::fabs(n[u]) * extent[u] + std::fabs(n[w]) * extent[w]) / std::fabs(n[a]);
  // The edge tolerance lets the hit stand outside the face by barycentric
  // weights of at most `spill` (the tolerance over the projected doubled
  // area, with room for the rounding of the edge values); a hit's dropped
  // coordinate then stays within 2 spill extents of the corners'.
  const double spill = (1e-5 + 1e-14 * largest * largest) / std::fabs(n[a]);
  if (spill < 0.25) reach = std::min(reach, 2.0 * spill * extent[a]);
  const double room = reach + 1e-6 * largest;
  region.lo[a] -= room;
  region.hi[a] += room;
  region.level = a == 1;
  region.x0 = P.x, region.y0 = P.y, region.z0 = P.z;
  region.dydx = region.level ? -n[0] / n[1] : 0.0;
  region.dydz = region.level ? -n[2] / n[1] : 0.0;
  region.room = 1e-6 * largest;
  return true;
}

// The float range that holds [low, high]: moved outwards by more than a
// float's rounding before it is rounded.
HeightRange Outwards(double low, double high) {
  return HeightRange{static_cast<float>(low - std::fabs(low) * 0x1p-22 - 1e-30),
                     static_cast<float>(high + std::fabs(high) * 0x1p-22 + 1e-30)};
}

void Widen(HeightRange& range, const HeightRange& by) {
  range.low = std::min(range.low, by.low);
  range.high = std::max(range.high, by.high);
}

// The cells 0 to count - 1 between `edges` (count + 1 of them, not
// decreasing) whose span [edges[i], edges[i + 1]] meets [lo, hi]; first >
// last when none does.
void CellsMeeting(const std::vector<float>& edges, double lo, double hi, int& first, int& last) {
  const int count = static_cast<int>(edges.size()) - 1;
  // The first cell whose upper edge reaches lo, the last whose lower edge
  // does not pass hi.
  first = static_cast<int>(std::lower_bound(edges.begin() + 1, edges.end(), lo,
                                            [](float e, double v) { return static_cast<double>(e) < v; }) -
                           (edges.begin() + 1));
  last = static_cast<int>(std::upper_bound(edges.begin(), edges.end() - 1, hi,
                                           [](double v, float e) { return v < static_cast<double>(e); }) -
                          edges.begin()) -
         1;
  first = std::max(first, 0);
  last = std::min(last, count - 1);
}

}  // namespace

void RayIndex::Deleter::operator()(void* block) const { FreeLarge(block); }

void CTerrainMesh::BuildIndex() {
  RayIndex* index = nullptr;
  const char* why = "no room for it";
  try {
    auto built = std::make_unique<RayIndex>();
    RayIndex& x = *built;
    x.rows = m_rows + 1;
    x.columns = m_columns + 1;
    const size_t faces = static_cast<size_t>(m_faceCount);
    x.faces.reset(static_cast<FaceCorners*>(AllocateLarge(sizeof(FaceCorners) * faces)));
    if (faces > 0 && !x.faces) throw std::bad_alloc();
    for (size_t f = 0; f < faces; ++f)
      for (size_t k = 0; k < 3; ++k) x.faces[f].corner[k] = m_pVertices[m_pFaces[3 * f + k]];

    x.columnEdges.resize(static_cast<size_t>(x.columns) + 1);
    x.rowEdges.resize(static_cast<size_t>(x.rows) + 1);
    for (size_t c = 0; c < x.columnEdges.size(); ++c) x.columnEdges[c] = ColumnToWorldX(static_cast<int64_t>(c));
    for (size_t r = 0; r < x.rowEdges.size(); ++r) x.rowEdges[r] = RowToWorldZ(static_cast<int64_t>(r));
    x.scale = 1.0;
    for (float e : {x.columnEdges.front(), x.columnEdges.back(), x.rowEdges.front(), x.rowEdges.back()})
      x.scale = std::max(x.scale, 1.0 + std::fabs(static_cast<double>(e)));

    // The levels, every range empty: the cells' records, then the blocks'
    // ranges in one block; each level has four places for every node of the
    // next.
    for (int rows = x.rows, columns = x.columns;; rows = (rows + 1) / 2, columns = (columns + 1) / 2) {
      if (!x.levels.empty()) x.levels.back().parentColumns = columns;
      x.levels.push_back(RayIndex::Level{rows, columns, 1, nullptr});
      if (rows == 1 && columns == 1) break;
    }
    auto places = [&](size_t k) {
      return k + 1 < x.levels.size()
                 ? 4 * static_cast<size_t>(x.levels[k + 1].rows) * static_cast<size_t>(x.levels[k + 1].columns)
                 : 4;
    };
    const HeightRange empty{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    x.cells.reset(static_cast<CellRecord*>(AllocateLarge(sizeof(CellRecord) * places(0))));
    size_t blocks = 0;
    for (size_t k = 1; k < x.levels.size(); ++k) blocks += places(k);
    x.rangeBlock.reset(static_cast<HeightRange*>(AllocateLarge(sizeof(HeightRange) * std::max<size_t>(blocks, 1))));
    if (!x.cells || !x.rangeBlock) throw std::bad_alloc();
    HeightRange* next = x.rangeBlock.get();
    for (size_t k = 1; k < x.levels.size(); ++k) {
      x.levels[k].ranges = next;
      next += places(k);
    }
    std::fill(x.rangeBlock.get(), next, empty);

    // The cells' faces where they fit.
    for (int r = 0; r < x.rows; ++r)
      for (int c = 0; c < x.columns; ++c) {
        CellRecord& record = x.cells[x.Slot(0, r, c)];
        record.heights = empty;
        const THMapBucket* bucket = m_ppBuckets[int64_t(r) * m_columns + c];
        if (!bucket) continue;
        // The bucket is packed: its faces are read one by one, by value.
        const int count = bucket->m_faceCount;
        int32_t least = 0, most = 0;
        for (int k = 0; k < count; ++k) {
          const int32_t face = bucket->m_faces[k];
          least = k == 0 ? face : std::min(least, face);
          most = k == 0 ? face : std::max(most, face);
        }
        if (count > CellRecord::kFaces || int64_t(most) - least > 0xFFFF) {
          record.count = CellRecord::kInBucket;
          continue;
        }
        record.base = least;
        record.count = static_cast<uint8_t>(count);
        for (int k = 0; k < count; ++k) record.offset[k] = static_cast<uint16_t>(bucket->m_faces[k] - least);
      }

    // Each face's hit region into the cells it meets: those it is filed in,
    // and for a face whose region reaches beyond them, the others as extras.
    std::vector<std::pair<uint32_t, int32_t>> extras;
    int64_t visits = 0;
    for (int32_t f = 0; f < m_faceCount; ++f) {
      FaceCellRange range;
      HitRegion region;
      if (!FaceCells(f, range) || !FindHitRegion(x.faces[static_cast<size_t>(f)], region)) continue;
      for (int axis = 0; axis < 3; ++axis)
        x.scale = std::max(x.scale, 1.0 + std::max(std::fabs(region.lo[axis]), std::fabs(region.hi[axis])));
      // The heights of the hits within cell (r, c).
      auto widen = [&](int r, int c) {
        double low, high;
        region.HeightsOver(x.columnEdges[static_cast<size_t>(c)], x.columnEdges[static_cast<size_t>(c) + 1],
                           x.rowEdges[static_cast<size_t>(r)], x.rowEdges[static_cast<size_t>(r) + 1], low, high);
        if (low <= high) Widen(x.Range(0, r, c), Outwards(low, high));
      };
      const bool within = region.lo[0] >= ColumnToWorldX(range.c0) &&
                          region.hi[0] <= ColumnToWorldX(int64_t(range.c1) + 1) &&
                          region.lo[2] >= RowToWorldZ(range.r0) && region.hi[2] <= RowToWorldZ(int64_t(range.r1) + 1);
      if (within) {
        // The cells of the grid among its own that the region meets.
        for (int r = std::max(range.r0, 0); r <= std::min(range.r1, x.rows - 1); ++r) {
          if (!(x.rowEdges[static_cast<size_t>(r)] <= region.hi[2] && x.rowEdges[static_cast<size_t>(r) + 1] >= region.lo[2]))
            continue;
          for (int c = std::max(range.c0, 0); c <= std::min(range.c1, x.columns - 1); ++c)
            if (x.columnEdges[static_cast<size_t>(c)] <= region.hi[0] &&
                x.columnEdges[static_cast<size_t>(c) + 1] >= region.lo[0])
              widen(r, c);
        }
        continue;
      }
      // Every cell of the grid that the region meets; those it is not filed
      // in list it as an extra.
      int c0, c1, r0, r1;
      CellsMeeting(x.columnEdges, region.lo[0], region.hi[0], c0, c1);
      CellsMeeting(x.rowEdges, region.lo[2], region.hi[2], r0, r1);
      if (c0 > c1 || r0 > r1) continue;
      visits += (int64_t(r1) - r0 + 1) * (int64_t(c1) - c0 + 1);
      if (visits > kMaxCellVisits) {
        why = "its faces reach too many cells";
        throw std::bad_alloc();
      }
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          if (!(range.r0 <= r && r <= range.r1 && range.c0 <= c && c <= range.c1)) {
            if (extras.size() >= kMaxExtras) {
              why = "too many faces reach beyond their cells";
              throw std::bad_alloc();
            }
            extras.emplace_back(static_cast<uint32_t>(r) * static_cast<uint32_t>(x.columns) + static_cast<uint32_t>(c), f);
          }
          widen(r, c);
        }
    }
    if (!extras.empty()) {
      std::stable_sort(extras.begin(), extras.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      x.extraStart.assign(static_cast<size_t>(x.rows) * static_cast<size_t>(x.columns) + 1, 0);
      for (const auto& [cell, face] : extras) ++x.extraStart[cell + 1];
      for (size_t i = 1; i < x.extraStart.size(); ++i) x.extraStart[i] += x.extraStart[i - 1];
      x.extraFaces.reserve(extras.size());
      for (const auto& [cell, face] : extras) x.extraFaces.push_back(face);
    }

    // Each block's range holds its four quarters'.
    for (size_t k = 1; k < x.levels.size(); ++k) {
      const RayIndex::Level& below = x.levels[k - 1];
      const RayIndex::Level& level = x.levels[k];
      for (int i = 0; i < level.rows; ++i)
        for (int j = 0; j < level.columns; ++j) {
          HeightRange& range = x.Range(k, i, j);
          for (int a = 2 * i; a < std::min(2 * i + 2, below.rows); ++a)
            for (int b = 2 * j; b < std::min(2 * j + 2, below.columns); ++b) {
              const HeightRange& part = x.Range(k - 1, a, b);
              range.low = std::min(range.low, part.low);
              range.high = std::max(range.high, part.high);
            }
        }
    }
    index = built.release();
  } catch (const std::bad_alloc&) {
    Error(FormatC("The terrain table's index was not built (%s); its queries walk the table alone.", why).c_str());
    index = nullptr;
  }
  std::memcpy(reinterpret_cast<uint8_t*>(m_ppBuckets) - kTableHeader, &index, sizeof(index));
}
