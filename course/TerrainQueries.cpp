// The ray, obstacle, tree, camera and skirt queries over the THMap table.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "course/TerrainMesh.h"
#include "course/TerrainMeshIndex.h"
#include "course/TerrainMeshMath.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/util/Intersect.h"
#include "shared/TextureFlags.h"

using namespace terrain_mesh;

namespace {

// The unit plane of the last triangle RayIntersectTriangle accepted; the ray
// query takes its normal from here, so one ray query at a time.
TerrainHeightInfo::Plane g_lastHitPlane;

constexpr double kNoHitYet = 1e10;

// The faces one ray query has tested already: a face in several cells of
// the walk gives the same answer each time, so it is tested once. A small
// table of (face, query) pairs that is never cleared; once it is half full
// the query tests the faces it has no room for again.
class SeenFaces {
public:
  void Begin() {
    if (++m_query == 0) {
      std::fill(std::begin(m_slots), std::end(m_slots), Slot{0, 0});
      m_query = 1;
    }
    m_count = 0;
  }
  // Whether the face was seen already in this query; marks it seen.
  bool Seen(int face) {
    const auto key = static_cast<uint32_t>(face);
    for (uint32_t i = (key * 2654435761u) >> (32 - kBits);; i = (i + 1) & (kSize - 1)) {
      Slot& slot = m_slots[i];
      if (slot.query != m_query) {
        if (m_count >= kSize / 2) return false;
        slot = Slot{key, m_query};
        ++m_count;
        return false;
      }
      if (slot.face == key) return true;
    }
  }

private:
  static constexpr int kBits = 12;
  static constexpr uint32_t kSize = 1u << kBits;
  struct Slot {
    uint32_t face, query;
  };
  Slot m_slots[kSize] = {};
  uint32_t m_query = 0;
  uint32_t m_count = 0;
};
SeenFaces g_seenFaces;
// A ray's box this many cells across in both directions is walked along its
// path only.
constexpr int kBandFrom = 3;
// How far beside its path such a walk looks: a hit lies on the path, and in
// the cells of its face's box or, on a steep face, within this of them.
constexpr double kBandRoom = 1.0;
// Render flags of what the skirt height does not stand on.
constexpr DWORD kNotGround =
    TextureRenderFlags::kStructure | TextureRenderFlags::kTournamentOnly | TextureRenderFlags::kClampU;

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Whether the triangle has an area (and coordinates that are numbers).
bool HasArea(const THMapVertex& P, const THMapVertex& Q, const THMapVertex& R) {
  const double ux = double(Q.x) - P.x, uy = double(Q.y) - P.y, uz = double(Q.z) - P.z;
  const double vx = double(R.x) - P.x, vy = double(R.y) - P.y, vz = double(R.z) - P.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  return nx * nx + ny * ny + nz * nz > 0.0;
}

// What the triangle test takes from the segment from p1 towards p0, the
// same for every triangle a query tests.
struct Segment {
  Segment(const double from[3], const double to[3]) : p0(to), p1(from) {
    for (int a = 0; a < 3; ++a) e[a] = p0[a] - p1[a];
    squared = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    length = std::sqrt(squared);
    usable = length > 0.0 && std::isfinite(length);
    for (int a = 0; a < 3; ++a) d[a] = usable ? e[a] / length : 0.0;
    for (int a = 0; a < 3; ++a) scale = std::max({scale, std::fabs(p0[a]), std::fabs(p1[a])});
  }
  const double* p0;
  const double* p1;
  double e[3];          // p0 - p1
  double squared, length;
  double d[3];          // the unit direction
  double scale = 1.0;   // 1 and the largest magnitude of the ends' coordinates
  bool usable;          // a length that is a number above 0
};

// Whether the segment surely misses the triangle, by a test in the
// triangle's own unnormalised terms that spares most triangles the exact
// steps' square roots. It rejects only what those steps reject as well:
// where they accept, the segment runs against the normal, it crosses the
// plane between its ends, and the crossing lies within the triangle's box
// in the two axes they project on and, on the plane (whose slope there is at
// most 1), within the other two extents of it in the axis they drop. Which
// axis they drop is the normal's largest component; where rounding could
// decide it, every candidate gets the wider bound. The room for rounding is
// far above what the two computations can differ by.
bool SurelyMisses(const float P[3], const float Q[3], const float R[3], double nx, double ny, double nz,
                  const Segment& segment) {
  const double* e = segment.e;
  const double* p1 = segment.p1;
  const double along = nx * e[0] + ny * e[1] + nz * e[2];
  if (!(along < 0.0)) return true;
  const double fraction = -(nx * (p1[0] - P[0]) + ny * (p1[1] - P[1]) + nz * (p1[2] - P[2])) / along;
  const double scale = std::max({segment.scale, std::fabs(static_cast<double>(P[0])),
                                 std::fabs(static_cast<double>(P[1])), std::fabs(static_cast<double>(P[2]))});
  const double room = 1e-6 * scale;
  // The crossing more than `room` before p1 or beyond p0 (squared, so no root).
  const double squared = segment.squared;
  const double before = fraction < 0.0 ? -fraction : fraction > 1.0 ? fraction - 1.0 : 0.0;
  if (!(before * before * squared <= room * room)) return true;
  const double n2[3] = {nx * nx, ny * ny, nz * nz};
  const double largest = std::max({n2[0], n2[1], n2[2]});
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::min({P[a], Q[a], R[a]});
    hi[a] = std::max({P[a], Q[a], R[a]});
  }
  const double extent = (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]);
  for (int a = 0; a < 3; ++a) {
    const bool mayDrop = n2[a] >= largest * (1.0 - 1e-9);
    const double slack = (mayDrop ? extent - (hi[a] - lo[a]) : 0.0) + room;
    const double at = p1[a] + fraction * e[a];
    if (!(at >= lo[a] - slack && at <= hi[a] + slack)) return true;
  }
  return false;
}

// RayIntersectTriangle past its box test.
bool HitsTriangle(const float P[3], const float Q[3], const float R[3], const Segment& segment, double& distance,
                  D3DXVECTOR3& hit) {
  if (!segment.usable) return false;
  const double ux = double(Q[0]) - P[0], uy = double(Q[1]) - P[1], uz = double(Q[2]) - P[2];
  const double vx = double(R[0]) - P[0], vy = double(R[1]) - P[1], vz = double(R[2]) - P[2];
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  if (SurelyMisses(P, Q, R, nx, ny, nz, segment)) return false;
  const double area = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(area > 0.0) || !std::isfinite(area)) return false;
  nx /= area;
  ny /= area;
  nz /= area;
  const double D = -(nx * P[0] + ny * P[1] + nz * P[2]);

  const double* p1 = segment.p1;
  const double length = segment.length;
  const double dx = segment.d[0], dy = segment.d[1], dz = segment.d[2];

  // The segment must run against the normal.
  const double dn = dx * nx + dy * ny + dz * nz;
  if (!(dn <= -0.00001)) return false;
  const double t = -(nx * p1[0] + ny * p1[1] + nz * p1[2] + D) / dn;
  if (!(t >= 0.0 && t <= length)) return false;
  const double H[3] = {p1[0] + t * dx, p1[1] + t * dy, p1[2] + t * dz};

  // Project on the plane of the two axes the normal leans on least.
  static constexpr int kU[3] = {1, 0, 1}, kW[3] = {2, 2, 0};
  const int dropped = DroppedAxis(nx, ny, nz);
  const int u = kU[dropped], w = kW[dropped];
  const double pu = P[u], pw = P[w], qu = Q[u], qw = Q[w], ru = R[u], rw = R[w];
  const double hu = H[u], hw = H[w];
  if ((hu < pu && hu < qu && hu < ru) || (hu > pu && hu > qu && hu > ru) || (hw < pw && hw < qw && hw < rw) ||
      (hw > pw && hw > qw && hw > rw))
    return false;
  auto edge = [&](double eu, double ew, double fu, double fw) { return (fu - eu) * (ew - hw) + (ew - fw) * (eu - hu); };
  const int inside = (edge(pu, pw, qu, qw) > -0.00001) + (edge(qu, qw, ru, rw) >= -0.00001) +
                     (edge(ru, rw, pu, pw) >= -0.00001);
  // All three edges on one side: inside, in either winding.
  if (inside == 1 || inside == 2) return false;

  g_lastHitPlane = TerrainHeightInfo::Plane{nx, ny, nz, D};
  distance = t;
  const double ahead = 0.99999 * t;
  hit = D3DXVECTOR3{static_cast<float>(p1[0] + ahead * dx), static_cast<float>(p1[1] + ahead * dy),
                    static_cast<float>(p1[2] + ahead * dz)};
  return true;
}

}  // namespace

bool RayIntersectTriangle(const float P[3], const float Q[3], const float R[3], const D3DXVECTOR3& least,
                          const D3DXVECTOR3& greatest, const double p0[3], const double p1[3], double& distance,
                          D3DXVECTOR3& hit) {
  if (BoxMisses(P, Q, R, least, greatest)) return false;
  return HitsTriangle(P, Q, R, Segment(p1, p0), distance, hit);
}

bool CTerrainMesh::RayIntersect(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, TerrainHeightInfo& info, DWORD exclude,
                                DWORD include) {
  double distance;
  return RayIntersect(p0, p1, info, exclude, include, distance);
}

bool CTerrainMesh::RayIntersect(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, TerrainHeightInfo& info, DWORD exclude,
                                DWORD include, double& distance) {
  if (!TableReady() || !Finite(p0) || !Finite(p1)) return false;
  RayBox box;
  box.least = D3DXVECTOR3{std::floor(std::min(p0.x, p1.x)), std::min(p0.y, p1.y), std::floor(std::min(p0.z, p1.z))};
  box.greatest = D3DXVECTOR3{std::ceil(std::max(p0.x, p1.x)), std::max(p0.y, p1.y), std::ceil(std::max(p0.z, p1.z))};
  box.c0 = Column(box.least.x);
  box.c1 = Column(box.greatest.x);
  box.r0 = Row(box.least.z);
  box.r1 = Row(box.greatest.z);
  if (box.c0 == kNoCell || box.c1 == kNoCell || box.r0 == kNoCell || box.r1 == kNoCell) return false;
  if (int64_t(box.c1) - box.c0 > m_columns || int64_t(box.r1) - box.r0 > m_rows) return false;
  const double a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
  std::copy(a, a + 3, box.p0);
  std::copy(b, b + 3, box.p1);
  if (const RayIndex* index = Index()) {
    const double room = index->Room(box.p0, box.p1);
    if (IndexCovers(*index, box, room)) return IndexWalk(*index, box, room, info, exclude, include, distance);
  }
  const bool band = box.c1 - box.c0 + 1 >= kBandFrom && box.r1 - box.r0 + 1 >= kBandFrom;
  return RayWalk(box, info, exclude, include, distance, band);
}

bool CTerrainMesh::IndexCovers(const RayIndex& index, const RayBox& box, double room) const {
  if (box.c0 < 0 || box.r0 < 0 || box.c1 >= index.columns || box.r1 >= index.rows) return false;
  return std::min(box.p0[0], box.p1[0]) - room >= index.columnEdges[static_cast<size_t>(box.c0)] &&
         std::max(box.p0[0], box.p1[0]) + room <= index.columnEdges[static_cast<size_t>(box.c1) + 1] &&
         std::min(box.p0[2], box.p1[2]) - room >= index.rowEdges[static_cast<size_t>(box.r0)] &&
         std::max(box.p0[2], box.p1[2]) + room <= index.rowEdges[static_cast<size_t>(box.r1) + 1];
}

bool CTerrainMesh::IndexWalk(const RayIndex& index, const RayBox& box, double room, TerrainHeightInfo& info,
                             DWORD exclude, DWORD include, double& distance) {
  // The direction and length as the triangle test takes them; it refuses
  // every face for a segment without a length.
  const Segment segment(box.p1, box.p0);
  if (!segment.usable) return false;
  const double* d = segment.d;
  const double length = segment.length;
  // The room is far above what multiplying by these instead of dividing by
  // the direction changes.
  const double inverse[3] = {1.0 / d[0], 1.0 / d[1], 1.0 / d[2]};

  double best = kNoHitYet;
  int bestFace = -1;
  uint64_t bestKey = 0;
  bool bestKeyKnown = false;
  TerrainHeightInfo::Plane plane{};
  D3DXVECTOR3 point{};
  g_seenFaces.Begin();
  auto test = [&](int face) {
    if (g_seenFaces.Seen(face)) return;
    const FaceCorners& corners = index.faces[static_cast<size_t>(face)];
    const THMapVertex &P = corners.corner[0], &Q = corners.corner[1], &R = corners.corner[2];
    const float p[3] = {P.x, P.y, P.z}, q[3] = {Q.x, Q.y, Q.z}, r[3] = {R.x, R.y, R.z};
    if (BoxMisses(p, q, r, box.least, box.greatest)) return;
    const DWORD flags = FaceFlags(face) & include;
    if (!flags || (exclude & flags)) return;
    double t;
    D3DXVECTOR3 hit;
    if (!HitsTriangle(p, q, r, segment, t, hit)) return;
    bool nearer = t < best;
    // Equal distances go to the face the whole box walk meets first.
    if (t == best && bestFace >= 0 && face != bestFace) {
      if (!bestKeyKnown) bestKey = WalkKey(bestFace, box), bestKeyKnown = true;
      nearer = WalkKey(face, box) < bestKey;
    }
    if (!nearer) return;
    best = t;
    bestFace = face;
    bestKeyKnown = false;
    plane = g_lastHitPlane;
    point = hit;
  };
  auto cell = [&](int row, int column) {
    const EntryFaces faces = index.Lists(row, column) ? index.Listed(row, column)
                                                      : EntryFaces(m_ppBuckets[int64_t(row) * m_columns + column]);
    // A face's record may straddle two cache lines; its flags lie apart.
    for (int k = 0; k < faces.Count(); ++k) {
      const auto face = static_cast<size_t>(faces[k]);
      __builtin_prefetch(&index.faces[face]);
      __builtin_prefetch(reinterpret_cast<const uint8_t*>(&index.faces[face]) + sizeof(FaceCorners) - 1);
      __builtin_prefetch(m_pFaceAttributes + face);
    }
    for (int k = faces.Count() - 1; k >= 0; --k) test(faces[k]);
    if (index.extraStart.empty()) return;
    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(index.columns) + static_cast<size_t>(column);
    for (uint32_t e = index.extraStart[at]; e < index.extraStart[at + 1]; ++e) {
      const int face = index.extraFaces[e];
      // Only a face of some cell of the box is the box walk's.
      if (WalkKey(face, box) != UINT64_MAX) test(face);
    }
  };

  // A node: block (i, j) of level k, and where the segment enters it.
  struct Node {
    int level, i, j;
    double enter;
  };
  // Narrows [in, out] to where the segment lies between low and high in an
  // axis, both widened by room; false when nothing is left.
  auto clip = [&](int a, double low, double high, double& in, double& out) {
    low -= room;
    high += room;
    if (d[a] == 0.0) return box.p1[a] >= low && box.p1[a] <= high;
    double t1 = (low - box.p1[a]) * inverse[a], t2 = (high - box.p1[a]) * inverse[a];
    if (t1 > t2) std::swap(t1, t2);
    in = std::max(in, t1);
    out = std::min(out, t2);
    return in <= out;
  };
  // Where the segment, widened by `room`, lies within the columns (axis 0)
  // or rows (axis 2) that node `n` of a level spans within the box: [in,
  // out], false when it misses them.
  struct Span {
    bool met;
    double in, out;
  };
  auto across = [&](int a, int level, int n) {
    const std::vector<float>& edges = a == 0 ? index.columnEdges : index.rowEdges;
    const int64_t first = std::max<int64_t>(a == 0 ? box.c0 : box.r0, int64_t(n) << level);
    const int64_t last = std::min<int64_t>(a == 0 ? box.c1 : box.r1, ((int64_t(n) + 1) << level) - 1);
    Span span{first <= last, 0.0, length};
    if (span.met)
      span.met = clip(a, edges[static_cast<size_t>(first)], edges[static_cast<size_t>(last) + 1], span.in, span.out);
    return span;
  };

  // Depth first, nearest block first; a block entered beyond the nearest
  // hit found holds no nearer one.
  // A grid of at most 2^28 entries has at most 29 levels, and each level
  // leaves at most three blocks on the stack.
  constexpr int kMaxLevels = 32;
  Node stack[4 * kMaxLevels];
  int top = 0;
  // The blocks (i, j) of a level, i and j each spanning at most two, that
  // the segment meets within the box's cells and the block's heights. The
  // columns' and the rows' spans are shared by the blocks they hold.
  auto pushChildren = [&](int level, int i0, int i1, int j0, int j1) {
    const Span rows[2] = {across(2, level, i0), i1 > i0 ? across(2, level, i1) : Span{false, 0.0, 0.0}};
    const Span columns[2] = {across(0, level, j0), j1 > j0 ? across(0, level, j1) : Span{false, 0.0, 0.0}};
    // Read once: the stores below could otherwise be taken to change them.
    const RayIndex::Level& at = index.levels[static_cast<size_t>(level)];
    const int64_t parents = at.parentColumns, cellParents = index.levels[0].parentColumns;
    const HeightRange* const ranges = at.ranges;
    const CellRecord* const records = index.cells.get();
    Node* const found = stack + top;
    int n = 0;
    for (int i = i0; i <= i1; ++i) {
      const Span& row = rows[i - i0];
      if (!row.met) continue;
      for (int j = j0; j <= j1; ++j) {
        const Span& column = columns[j - j0];
        if (!column.met) continue;
        double in = std::max(column.in, row.in), out = std::min(column.out, row.out);
        if (!(in <= out)) continue;
        const size_t slot = RayIndex::SlotUnder(parents, i, j);
        const HeightRange heights = level == 0 ? records[slot].heights : ranges[slot];
        if (!(heights.low <= heights.high) || !clip(1, heights.low, heights.high, in, out)) continue;
        // Entered beyond the nearest hit: nothing nearer in it.
        if (in > best) continue;
        // A block of four cells: their records, two cache lines, are read next.
        if (level == 1) {
          const CellRecord* quarters = records + RayIndex::SlotUnder(cellParents, 2 * int64_t(i), 2 * int64_t(j));
          __builtin_prefetch(quarters);
          __builtin_prefetch(quarters + 2);
        }
        found[n++] = Node{level, i, j, in};
      }
    }
    // Farthest first onto the stack, so the nearest comes off it first.
    for (int k = 1; k < n; ++k)
      for (int m = k; m > 0 && found[m - 1].enter < found[m].enter; --m) std::swap(found[m - 1], found[m]);
    top += n;
  };
  int start = 0;
  while (start + 1 < static_cast<int>(index.levels.size()) &&
         ((box.c1 >> start) - (box.c0 >> start) > 1 || (box.r1 >> start) - (box.r0 >> start) > 1))
    ++start;
  pushChildren(start, box.r0 >> start, box.r1 >> start, box.c0 >> start, box.c1 >> start);
  while (top > 0) {
    const Node node = stack[--top];
    if (node.enter > best) continue;
    if (node.level == 0) {
      cell(node.i, node.j);
      continue;
    }
    const RayIndex::Level& below = index.levels[static_cast<size_t>(node.level) - 1];
    pushChildren(node.level - 1, 2 * node.i, std::min(2 * node.i + 1, below.rows - 1), 2 * node.j,
                 std::min(2 * node.j + 1, below.columns - 1));
  }

  if (bestFace < 0) return false;
  const FaceCorners& corners = index.faces[static_cast<size_t>(bestFace)];
  const THMapVertex* const chosen[3] = {&corners.corner[0], &corners.corner[1], &corners.corner[2]};
  info.plane.a = plane.a;
  info.plane.b = plane.b;
  info.plane.c = plane.c;
  FillFace(bestFace, chosen, info);
  info.point = TerrainHeightInfo::Point{point.x, point.y, point.z};
  distance = best;
  return true;
}

bool CTerrainMesh::RayWalk(const RayBox& box, TerrainHeightInfo& info, DWORD exclude, DWORD include,
                           double& distance, bool band) {
  double best = kNoHitYet;
  int bestFace = -1;
  g_seenFaces.Begin();
  const Segment segment(box.p1, box.p0);
  auto test = [&](int index) {
    const THMapBucket* bucket = m_ppBuckets[index];
    if (!bucket) return;
    for (int k = bucket->m_faceCount - 1; k >= 0; --k) {
      const int face = bucket->m_faces[k];
      if (g_seenFaces.Seen(face)) continue;
      const int32_t* corners = m_pFaces + 3 * static_cast<size_t>(face);
      const THMapVertex& P = m_pVertices[corners[0]];
      const THMapVertex& Q = m_pVertices[corners[1]];
      const THMapVertex& R = m_pVertices[corners[2]];
      const float p[3] = {P.x, P.y, P.z}, q[3] = {Q.x, Q.y, Q.z}, r[3] = {R.x, R.y, R.z};
      // The box first: most faces fail it without their flags being read.
      if (BoxMisses(p, q, r, box.least, box.greatest)) continue;
      const DWORD flags = FaceFlags(face) & include;
      if (!flags || (exclude & flags)) continue;
      double t;
      D3DXVECTOR3 hit;
      if (!HitsTriangle(p, q, r, segment, t, hit)) continue;
      bool nearer = t < best;
      // The band meets faces in another order than the whole box: equal
      // distances go to the face the whole walk meets first.
      if (band && t == best && face != bestFace) nearer = WalkKey(face, box) < WalkKey(bestFace, box);
      if (!nearer) continue;
      best = t;
      bestFace = face;
      info.plane.a = g_lastHitPlane.a;
      info.plane.b = g_lastHitPlane.b;
      info.plane.c = g_lastHitPlane.c;
      FillFace(face, info);
      info.point = TerrainHeightInfo::Point{hit.x, hit.y, hit.z};
    }
  };

  // The cells are taken in runs, whose memory is fetched together.
  constexpr int kRun = 32;
  int run[kRun];
  int pending = 0;
  auto flush = [&] {
    PrefetchBuckets(run, pending, false);
    for (int i = 0; i < pending; ++i) test(run[i]);
    pending = 0;
  };
  auto visit = [&](int64_t row, int64_t column) {
    const int index = EntryIndex(row, column);
    if (index < 0) return;
    run[pending++] = index;
    if (pending == kRun) flush();
  };

  if (!band) {
    for (int64_t r = box.r0; r <= box.r1; ++r)
      for (int64_t c = box.c0; c <= box.c1; ++c) visit(r, c);
  } else {
    // Per row, the columns the path crosses within the row's z span, both
    // widened by kBandRoom. The rows are taken in the path's order, so the
    // walk can end at the first row the path reaches only beyond the
    // nearest hit found.
    const double dx = box.p0[0] - box.p1[0], dz = box.p0[2] - box.p1[2];
    const double length = std::sqrt(dx * dx + (box.p0[1] - box.p1[1]) * (box.p0[1] - box.p1[1]) + dz * dz);
    const double room = kBandRoom + 1e-6 * length;
    const int64_t rows = int64_t(box.r1) - box.r0 + 1;
    for (int64_t i = 0; i < rows; ++i) {
      const int64_t r = dz < 0.0 ? box.r1 - i : box.r0 + i;
      const double zLow = double(RowToWorldZ(r)) - room, zHigh = double(RowToWorldZ(r + 1)) + room;
      double s0 = 0.0, s1 = 1.0;
      if (dz == 0.0) {
        if (box.p1[2] < zLow || box.p1[2] > zHigh) continue;
      } else {
        double a = (zLow - box.p1[2]) / dz, b = (zHigh - box.p1[2]) / dz;
        if (a > b) std::swap(a, b);
        s0 = std::max(s0, a);
        s1 = std::min(s1, b);
        if (s0 > s1) continue;
      }
      flush();
      if (bestFace >= 0 && best < s0 * length - room) break;
      const double xa = box.p1[0] + s0 * dx, xb = box.p1[0] + s1 * dx;
      int64_t cLow = Column(std::floor(static_cast<float>(std::min(xa, xb) - room)));
      int64_t cHigh = Column(std::ceil(static_cast<float>(std::max(xa, xb) + room)));
      if (cLow == kNoCell || cHigh == kNoCell) cLow = box.c0, cHigh = box.c1;
      for (int64_t c = std::max<int64_t>(box.c0, cLow); c <= std::min<int64_t>(box.c1, cHigh); ++c) visit(r, c);
    }
  }
  flush();
  if (bestFace < 0) return false;
  distance = best;
  return true;
}

void CTerrainMesh::PrefetchBuckets(const int* indices, int count, bool attributes) const {
  for (int i = 0; i < count; ++i) __builtin_prefetch(m_ppBuckets + indices[i]);
  for (int i = 0; i < count; ++i)
    if (const THMapBucket* bucket = m_ppBuckets[indices[i]]) __builtin_prefetch(bucket);
  for (int i = 0; i < count; ++i) {
    const THMapBucket* bucket = m_ppBuckets[indices[i]];
    for (int k = 0; bucket && k < bucket->m_faceCount; ++k) {
      __builtin_prefetch(m_pFaces + 3 * static_cast<size_t>(bucket->m_faces[k]));
      if (attributes) __builtin_prefetch(m_pFaceAttributes + bucket->m_faces[k]);
    }
  }
  for (int i = 0; i < count; ++i) {
    const THMapBucket* bucket = m_ppBuckets[indices[i]];
    for (int k = 0; bucket && k < bucket->m_faceCount; ++k) {
      const int32_t* corners = m_pFaces + 3 * static_cast<size_t>(bucket->m_faces[k]);
      for (int c = 0; c < 3; ++c) __builtin_prefetch(m_pVertices + corners[c]);
    }
  }
}

uint64_t CTerrainMesh::WalkKey(int face, const RayBox& box) const {
  uint64_t key = UINT64_MAX;
  FaceCellRange range;
  if (!FaceCells(face, range)) return key;
  const int64_t width = int64_t(box.c1) - box.c0 + 1;
  auto consider = [&](int64_t row, int64_t column, int index) {
    const THMapBucket* bucket = m_ppBuckets[index];
    if (!bucket) return;
    for (int k = bucket->m_faceCount - 1; k >= 0; --k)
      if (bucket->m_faces[k] == face) {
        const auto position = static_cast<uint64_t>((row - box.r0) * width + (column - box.c0));
        key = std::min(key, position << 16 | static_cast<uint64_t>(bucket->m_faceCount - 1 - k));
        return;
      }
  };
  int64_t budget = INT64_MAX;
  ForEachEntry(range.r0, range.r1, range.c0, range.c1, m_columns, m_bucketCount, budget, [&](int index) {
    // The box's cells whose entry is this one.
    if (m_columns == 0) {
      if (index >= box.c0 && index <= box.c1) consider(box.r0, index, index);
      return;
    }
    const int64_t rLow = std::max<int64_t>(box.r0, CeilDiv(index - int64_t(box.c1), m_columns));
    const int64_t rHigh = std::min<int64_t>(box.r1, FloorDiv(index - int64_t(box.c0), m_columns));
    for (int64_t r = rLow; r <= rHigh; ++r) consider(r, index - r * m_columns, index);
  });
  return key;
}

bool CTerrainMesh::RayIntersect2DBucket(int index, const D3DXVECTOR3& a, const D3DXVECTOR3& b, TerrainHeightInfo& info,
                                        DWORD mask) {
  if (!TableReady() || index < 0 || index >= m_bucketCount) return false;
  const THMapBucket* bucket = m_ppBuckets[index];
  if (!bucket) return false;
  for (int k = bucket->m_faceCount - 1; k >= 0; --k) {
    const int face = bucket->m_faces[k];
    if (!(FaceFlags(face) & mask)) continue;
    const int32_t* corners = m_pFaces + 3 * static_cast<size_t>(face);
    const THMapVertex* v[3] = {&m_pVertices[corners[0]], &m_pVertices[corners[1]], &m_pVertices[corners[2]]};
    if (!HasArea(*v[0], *v[1], *v[2])) continue;
    for (int e = 0; e < 3; ++e) {
      const THMapVertex& E = *v[e];
      const THMapVertex& F = *v[(e + 1) % 3];
      double cx, cz;
      if (IntersectLine(b.x, b.z, a.x, a.z, E.x, E.z, F.x, F.z, cx, cz) == DONT_INTERSECT) continue;
      FillFace(face, info);
      info.point = TerrainHeightInfo::Point{cx, std::max({v[0]->y, v[1]->y, v[2]->y}), cz};
      return true;
    }
  }
  return false;
}

bool CTerrainMesh::FindObstacle(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float distance, DWORD mask,
                                TerrainHeightInfo& info) {
  int64_t column = Column(start.x), row = Row(start.z);
  if (!TableReady() || column == kNoCell || row == kNoCell) return false;
  float ex = ColumnToWorldX(column), ez = RowToWorldZ(row);
  D3DXVECTOR3 position = start;
  float walked = 0.0f;
  const bool noX = direction.x > -0.00001 && direction.x < 0.00001;
  const bool noZ = direction.z > -0.00001 && direction.z < 0.00001;
  const int stepX = direction.x >= 0.0f ? 1 : -1, stepZ = direction.z >= 0.0f ? 1 : -1;
  if (!(distance > 0.0f)) return false;
  // The parameter along the direction to the nearer of a cell's two edges
  // ahead; edges closer than 0.00001 do not count.
  auto toEdge = [](bool none, float low, float size, float at, float along) {
    if (none) return FLT_MAX;
    float t1 = (low - at) / along, t2 = (low + size - at) / along;
    if (t1 < 0.00001) t1 = FLT_MAX;
    if (t2 < 0.00001) t2 = FLT_MAX;
    return t2 < t1 ? t2 : t1;
  };
  // Each pass moves one column or one row, always the same way, so the walk
  // leaves the grid at the latest after m_columns + m_rows passes.
  do {
    const float tx = toEdge(noX, ex, static_cast<float>(m_cellWidth), position.x, direction.x);
    const float tz = toEdge(noZ, ez, static_cast<float>(m_cellDepth), position.z, direction.z);
    const bool alongX = tx < tz;
    // Through a cell's corner the walk goes on diagonally; moving the row
    // alone would leave the column behind the path for good.
    const bool corner = tx == tz && tx < FLT_MAX;
    const float step = alongX ? tx : tz;
    const D3DXVECTOR3 next{position.x + step * direction.x, 0.0f, position.z + step * direction.z};
    if (RayIntersect2DBucket(EntryIndex(row, column), position, next, info, mask)) return true;
    position = next;
    if (alongX || corner) column += stepX;
    if (!alongX) row += stepZ;
    ex = ColumnToWorldX(column);
    ez = RowToWorldZ(row);
    walked += step;
  } while (0 <= column && column < m_columns && 0 <= row && row < m_rows && walked < distance);
  return false;
}

bool CTerrainMesh::FindTreeObstacle(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float distance) {
  CourseManager* course = g_pCurrentCourse;
  if (!course || !course->IsOpen()) return false;
  course->BeginPatchIteration();
  const float endX = start.x + distance * direction.x, endZ = start.z + distance * direction.z;
  tagPatch* table = course->GetPatchTablePtr();
  for (int p = course->PatchCount() - 1; p >= 0; --p) {
    tagPatch& patch = table[p];
    course->LoadPatchTerrainOnly(patch);
    const TreeRecord* trees = patch.Trees();
    const int count = patch.m_numTrees;
    if (count <= 0 || !trees) continue;
    const int64_t x0 = patch.m_x, z0 = patch.m_z;
    if (!LineIntersectsSquare(start.x, start.z, endX, endZ, static_cast<float>(x0), static_cast<float>(z0),
                              static_cast<float>(x0 + patch.m_width), static_cast<float>(z0 + patch.m_depth)))
      continue;
    for (int t = 0; t < count; ++t) {
      const TreeRecord& tree = trees[t];
      if (LineIntersectsSquare(start.x, start.z, endX, endZ, tree.m_minX, tree.m_minZ, tree.m_maxX, tree.m_maxZ))
        return true;
    }
  }
  return false;
}

bool CTerrainMesh::IsValidCameraLocation(float x, float z) {
  if (m_useTHMap || !TableReady()) return false;
  const int c = Column(x), r = Row(z);
  if (c == kNoCell || r == kNoCell || c < 3 || r < 3 || c >= m_columns - 3 || r >= m_rows - 3) return false;
  for (int row = r - 3; row <= r + 3; ++row)
    for (int column = c - 3; column <= c + 3; ++column) {
      const THMapBucket* bucket = m_ppBuckets[row * m_columns + column];
      if (!bucket || bucket->m_faceCount == 0) return false;
    }
  return true;
}

float CTerrainMesh::GetProximityToSkirt(double x, double z, float& height) {
  if (!TableReady()) return FLT_MAX;
  const int index = EntryIndex(Row(z), Column(x));
  const THMapBucket* bucket = index < 0 ? nullptr : m_ppBuckets[index];
  if (!bucket || bucket->m_faceCount == 0) return FLT_MAX;

  // The skirt corner nearest to the point, over every skirt face of the cell.
  float best = FLT_MAX;
  int chosen = -1, nearest = 0;
  for (int k = bucket->m_faceCount - 1; k >= 0; --k) {
    const int face = bucket->m_faces[k];
    const tagCourseTexture* texture =
        m_pCourse->GetTextureInfo(static_cast<unsigned short>(m_pFaceAttributes[face] & 0xFFFF));
    if (!texture || !(texture->RenderFlags() & TextureRenderFlags::kClampU)) continue;
    for (int c = 0; c < 3; ++c) {
      const THMapVertex& v = m_pVertices[m_pFaces[3 * static_cast<size_t>(face) + static_cast<size_t>(c)]];
      const double dx = v.x - x, dz = v.z - z;
      const double squared = dx * dx + dz * dz;
      if (squared < best) {
        best = static_cast<float>(squared);
        chosen = face;
        nearest = c;
      }
    }
  }
  if (chosen < 0) return FLT_MAX;

  struct Corner {
    double x, z, u, v;
  };
  Corner corner[3];
  for (int c = 0; c < 3; ++c) {
    const THMapVertex& v = m_pVertices[m_pFaces[3 * static_cast<size_t>(chosen) + static_cast<size_t>(c)]];
    corner[c] = Corner{v.x, v.z, static_cast<float>(v.u) / 255.0f, static_cast<float>(v.v) * 0.02f};
  }
  // A: the corner whose u differs from the next corner's while that one's v
  // differs from the last's; B to C then runs along the skirt's v.
  int first = 2;
  if (corner[0].u != corner[1].u && corner[1].v != corner[2].v)
    first = 0;
  else if (corner[1].u != corner[2].u && corner[2].v != corner[0].v)
    first = 1;
  const Corner& A = corner[first];
  const Corner& B = corner[(first + 1) % 3];
  const Corner& C = corner[(first + 2) % 3];
  // A skirt edge of no length in v or in x-z gives no skirt position.
  if (!(C.v != B.v)) return FLT_MAX;
  const double s = (A.v - B.v) / (C.v - B.v);
  const double sx = B.x + s * (C.x - B.x), sz = B.z + s * (C.z - B.z), su = B.u + s * (C.u - B.u);
  const double L = std::hypot(A.x - sx, A.z - sz);
  if (!(L > 0.0) || !std::isfinite(L)) return FLT_MAX;
  const double nx = (A.x - sx) / L, nz = (A.z - sz) / L;
  const double result = A.u + ((A.u - su) / L) * ((x - A.x) * nx + (z - A.z) * nz);

  const THMapVertex& N = m_pVertices[m_pFaces[3 * static_cast<size_t>(chosen) + static_cast<size_t>(nearest)]];
  TerrainHeightInfo ground{};
  height = TerrainHeightFromTable(N.x, N.z, kNotGround, ground) ? static_cast<float>(N.y - ground.point.y) : 1.0f;
  return static_cast<float>(result);
}
