/*
 * Clips a triangle against the four border lines of a square, one after the other. ClipAgainst
 * walks the polygon's edges, keeps the corners inside and has Cut add a point where an edge
 * crosses the line; its output is the input for the next line. Neighbouring triangles get matching
 * cut points because the lines are taken in a fixed order and Cut orders the edge's ends itself.
 */
#include "platform/coursecompiler/TerrainClip.h"

#include <cmath>
#include <cstring>

namespace {

// Orders the two ends of an edge by position (x, z, y), then by their other
// bytes, so an edge is cut the same way whichever triangle holds it.
bool Before(const TerrainVertex& p, const TerrainVertex& q) {
  if (p.x != q.x) return p.x < q.x;
  if (p.z != q.z) return p.z < q.z;
  if (p.y != q.y) return p.y < q.y;
  return std::memcmp(&p, &q, sizeof(TerrainVertex)) < 0;
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }

uint32_t LerpChannel(uint32_t a, uint32_t b, int shift, float t) {
  const float ca = static_cast<float>((a >> shift) & 0xFF);
  const float cb = static_cast<float>((b >> shift) & 0xFF);
  // Adding 0.5 makes the later truncation round to nearest: halfway between 0 and 255 gives 128.
  const float c = Lerp(ca, cb, t) + 0.5f;
  const uint32_t value = c <= 0.0f ? 0u : c >= 255.0f ? 255u : static_cast<uint32_t>(c);
  return value << shift;
}

// One clip plane: keep the side where sign * (coordinate - edge) <= 0.
struct Plane {
  bool alongX;
  float edge;
  float sign;  // +1: keep coordinate <= edge; -1: keep coordinate >= edge
};

float Coordinate(const TerrainVertex& v, const Plane& plane) { return plane.alongX ? v.x : v.z; }

// With edge 10 and sign -1, a coordinate of 12 gives -2 and is inside, while 9 gives 1 and is
// outside.
bool Inside(const TerrainVertex& v, const Plane& plane) { return plane.sign * (Coordinate(v, plane) - plane.edge) <= 0.0f; }

TerrainVertex Cut(const TerrainVertex& p, const TerrainVertex& q, const Plane& plane) {
  const bool swap = Before(q, p);
  const TerrainVertex& a = swap ? q : p;
  const TerrainVertex& b = swap ? p : q;
  // The ends lie strictly on opposite sides, so the divisor is not zero. For ends at 2 and 6 and
  // an edge at 3, t is 0.25.
  const float t = (plane.edge - Coordinate(a, plane)) / (Coordinate(b, plane) - Coordinate(a, plane));
  TerrainVertex v = InterpolateVertex(a, b, t);
  // Interpolation can miss the line by a rounding error, so the exact border value is written over
  // it.
  if (plane.alongX)
    v.x = plane.edge;
  else
    v.z = plane.edge;
  return v;
}

void ClipAgainst(const std::vector<TerrainVertex>& in, const Plane& plane, std::vector<TerrainVertex>& out) {
  out.clear();
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    const TerrainVertex& current = in[i];
    // The modulo closes the polygon by joining the last corner to the first.
    const TerrainVertex& next = in[(i + 1) % n];
    const bool currentIn = Inside(current, plane);
    const bool nextIn = Inside(next, plane);
    if (currentIn) out.push_back(current);
    // A corner on the line counts as inside, so only a strict crossing cuts.
    if (currentIn != nextIn && Coordinate(current, plane) != plane.edge && Coordinate(next, plane) != plane.edge)
      out.push_back(Cut(current, next, plane));
  }
}

}  // namespace

TerrainVertex InterpolateVertex(const TerrainVertex& a, const TerrainVertex& b, float t) {
  TerrainVertex v;
  v.x = Lerp(a.x, b.x, t);
  v.y = Lerp(a.y, b.y, t);
  v.z = Lerp(a.z, b.z, t);
  v.color = LerpChannel(a.color, b.color, 24, t) | LerpChannel(a.color, b.color, 16, t) |
            LerpChannel(a.color, b.color, 8, t) | LerpChannel(a.color, b.color, 0, t);
  v.u = Lerp(a.u, b.u, t);
  v.v = Lerp(a.v, b.v, t);
  v.u2 = Lerp(a.u2, b.u2, t);
  v.v2 = Lerp(a.v2, b.v2, t);
  return v;
}

void ClipTriangleToSquare(const TerrainVertex& a, const TerrainVertex& b, const TerrainVertex& c, float x0, float z0,
                          float x1, float z1, std::vector<TerrainVertex>& polygon) {
  // The corners are copied before ClipAgainst clears the output vector.
  std::vector<TerrainVertex> work{a, b, c};
  const Plane planes[4] = {{true, x0, -1.0f}, {true, x1, 1.0f}, {false, z0, -1.0f}, {false, z1, 1.0f}};
  for (const Plane& plane : planes) {
    ClipAgainst(work, plane, polygon);
    if (polygon.empty()) return;
    work.swap(polygon);
  }
  // The swap in the loop leaves the last result in work, so it is handed back here.
  polygon.swap(work);
}
