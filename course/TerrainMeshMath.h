// Arithmetic that the terrain lookup mesh's build and queries share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "course/TerrainMesh.h"

namespace terrain_mesh {

// Truncation toward zero into an int, refused (false) when the value is not
// finite or its integer part is out of range; INT32_MIN stays free for
// CTerrainMesh::kNoCell.
inline bool TruncToInt(double value, int& out) {
  if (!(value > -2147483648.0 && value < 2147483648.0)) return false;
  out = static_cast<int>(value);
  return true;
}

// Whether the point (X, Z) lies in the x-z outline of the triangle with
// corners (px, pz), (qx, qz), (rx, rz), edges and corners included. Only a
// triangle whose corners run clockwise (x to the right, z upwards) holds
// any point. Written so that a corner that is not a number never holds one.
inline bool ContainsXZ(float px, float pz, float qx, float qz, float rx, float rz, double X, double Z) {
  // Not below the least corner and not above the greatest.
  if (!((X >= px || X >= qx || X >= rx) && (X <= px || X <= qx || X <= rx))) return false;
  if (!((Z >= pz || Z >= qz || Z >= rz) && (Z <= pz || Z <= qz || Z <= rz))) return false;
  auto edge = [&](float ex, float ez, float fx, float fz) {
    return static_cast<double>(fx - ex) * (ez - Z) + (ex - X) * static_cast<double>(ez - fz) >= 0.0;
  };
  return edge(px, pz, qx, qz) && edge(qx, qz, rx, rz) && edge(rx, rz, px, pz);
}

// The plane (Q - P) x (R - P), not normalised, through P, and its height at
// (X, Z). False for a plane without a y component (the height would not be
// a number).
inline bool PlaneHeight(const double P[3], const double Q[3], const double R[3], double X, double Z,
                        TerrainHeightInfo::Plane& plane, double& height) {
  const double a = (Q[1] - P[1]) * (R[2] - P[2]) - (Q[2] - P[2]) * (R[1] - P[1]);
  const double b = (Q[2] - P[2]) * (R[0] - P[0]) - (Q[0] - P[0]) * (R[2] - P[2]);
  const double c = (Q[0] - P[0]) * (R[1] - P[1]) - (Q[1] - P[1]) * (R[0] - P[0]);
  if (!(b != 0.0)) return false;
  const double d = -(a * P[0] + b * P[1] + c * P[2]);
  plane = TerrainHeightInfo::Plane{a, b, c, d};
  height = -(a * X + c * Z + d) / b;
  return true;
}

inline int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Calls visit(index) for every (row, column) of rows r0..r1 and columns
// c0..c1 whose table index row * columns + column is an entry of the table
// (0 to buckets - 1), in row order and then column order. Rows without such
// an entry are skipped, so every call spends one of `budget`; false, having
// stopped, once the budget is spent.
template <class Visit>
bool ForEachEntry(int64_t r0, int64_t r1, int64_t c0, int64_t c1, int64_t columns, int64_t buckets,
                  int64_t& budget, Visit&& visit) {
  if (columns > 0) {
    r0 = std::max(r0, CeilDiv(-c1, columns));
    r1 = std::min(r1, FloorDiv(buckets - 1 - c0, columns));
  } else if (c1 < 0 || c0 > buckets - 1) {
    return true;
  }
  for (int64_t r = r0; r <= r1; ++r) {
    const int64_t lo = std::max(c0, -r * columns), hi = std::min(c1, buckets - 1 - r * columns);
    for (int64_t c = lo; c <= hi; ++c) {
      if (--budget < 0) return false;
      visit(static_cast<int>(r * columns + c));
    }
  }
  return true;
}

// Whether the triangle's box lies wholly beside the segment's box from
// `least` to `greatest`, in x, z or y.
inline bool BoxMisses(const float P[3], const float Q[3], const float R[3], const D3DXVECTOR3& least,
                      const D3DXVECTOR3& greatest) {
  auto beside = [](float a, float b, float c, float lo, float hi) {
    return (a < lo && b < lo && c < lo) || (a > hi && b > hi && c > hi);
  };
  return beside(P[0], Q[0], R[0], least.x, greatest.x) || beside(P[2], Q[2], R[2], least.z, greatest.z) ||
         beside(P[1], Q[1], R[1], least.y, greatest.y);
}

// The grey of a stored shade, with alpha 0x01.
constexpr uint32_t ShadeColor(uint8_t shade) { return 0x01000000u + shade * 0x010101u; }

}  // namespace terrain_mesh
