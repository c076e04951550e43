// The table's height and ray queries give exactly the answers of the plain
// walk: the height query takes the first face of the point's cell in stored
// order, the ray query every face of every cell of the segment's box, row by
// row, each cell's faces last to first, keeping a nearer hit only. The plain
// walk and its triangle tests are written out here as they stood before the
// queries had any faster road, and every answer (hit or miss, distance and
// every byte of the result) must be the same, over several courses and
// grids: terrain with floating, steep, tiny, thin and doubled faces, grids
// offset by fractions and smaller than the course, and rays of every kind.
#include "course/TerrainMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/coursecompiler/CourseCompiler.h"
#include "tests/course/TerrainCourses.h"
#include "tests/course/TerrainMeshAccess.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"

using namespace testing_support;
namespace flags = TextureRenderFlags;

namespace {

// The plain walk's own arithmetic, kept as it was.
namespace literal {

// Seen from above, a box test comes first, then the sign of the point against each edge. Zero
// counts as inside, so a point on a shared edge lies in both faces. Only one winding passes: for
// corners (0,0), (0,1), (1,0) and the point (0.25, 0.25) the edges give 0.25, 0.5 and 0.25; the
// reverse order gives negative values.
bool ContainsXZ(float px, float pz, float qx, float qz, float rx, float rz, double X, double Z) {
  if (!((X >= px || X >= qx || X >= rx) && (X <= px || X <= qx || X <= rx))) return false;
  if (!((Z >= pz || Z >= qz || Z >= rz) && (Z <= pz || Z <= qz || Z <= rz))) return false;
  auto edge = [&](float ex, float ez, float fx, float fz) {
    return static_cast<double>(fx - ex) * (ez - Z) + (ex - X) * static_cast<double>(ez - fz) >= 0.0;
  };
  return edge(px, pz, qx, qz) && edge(qx, qz, rx, rz) && edge(rx, rz, px, pz);
}

// Takes the plane from the cross product of two edges and solves it for y. The normal is not
// scaled to length 1, as its length cancels in the division. Corners (0,0,0), (0,0,1), (1,1,0)
// give a = -1, b = 1, c = 0, d = 0, so x = 0.25 has height 0.25. A vertical face has b = 0 and is
// refused before plane or height is written.
bool PlaneHeight(const double P[3], const double Q[3], const double R[3], double X, double Z,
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

// True when all three corners lie beyond the same side of the box. The comparisons are strict, so
// a face that only touches the box goes on to the later tests.
bool BoxMisses(const float P[3], const float Q[3], const float R[3], const D3DXVECTOR3& least,
               const D3DXVECTOR3& greatest) {
  auto beside = [](float a, float b, float c, float lo, float hi) {
    return (a < lo && b < lo && c < lo) || (a > hi && b > hi && c > hi);
  };
  return beside(P[0], Q[0], R[0], least.x, greatest.x) || beside(P[2], Q[2], R[2], least.z, greatest.z) ||
         beside(P[1], Q[1], R[1], least.y, greatest.y);
}

// A cheap refusal ahead of the square roots in RayTriangle, working with the normal before it is
// scaled. Its limits are wider than the exact test's, so what it lets through still has to be
// decided there.
bool SurelyMisses(const float P[3], const float Q[3], const float R[3], double nx, double ny, double nz,
                  const double p0[3], const double p1[3]) {
  const double e[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
  const double along = nx * e[0] + ny * e[1] + nz * e[2];
  // The ray runs from p1 to p0 and has to go against the normal. Written as a negation, this also
  // refuses a face without area, where the product is 0, and NaN.
  if (!(along < 0.0)) return true;
  // Where the ray meets the plane, as a share of the segment: 0 at p1, 1 at p0.
  const double fraction = -(nx * (p1[0] - P[0]) + ny * (p1[1] - P[1]) + nz * (p1[2] - P[2])) / along;
  double scale = 1.0;
  for (int a = 0; a < 3; ++a)
    scale = std::max({scale, std::fabs(p0[a]), std::fabs(p1[a]), std::fabs(static_cast<double>(P[a]))});
  // The margin grows with the coordinates: with 800 as the largest it is 0.0008, and it does not
  // go below 0.000001.
  const double room = 1e-6 * scale;
  const double squared = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
  // How far the crossing lies beyond either end, as a share of the length. Comparing squares
  // spares the root: on a segment of 100 units a fraction of 1.01 is 1 unit too far.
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
    // RayTriangle leaves out the axis with the largest normal part and bounds the hit on the other
    // two only. Along the dropped axis the plane rises by at most 1 per unit of each other axis,
    // so the hit may lie outside by up to the sum of those two extents. The 1e-9 lets nearly equal
    // parts both count as largest.
    const bool mayDrop = n2[a] >= largest * (1.0 - 1e-9);
    const double slack = (mayDrop ? extent - (hi[a] - lo[a]) : 0.0) + room;
    const double at = p1[a] + fraction * e[a];
    if (!(at >= lo[a] - slack && at <= hi[a] + slack)) return true;
  }
  return false;
}

// Follows the ray from p1 towards p0 and gives the distance from p1. The three results are written
// only on a hit. The order of operations is part of the answer: Compare checks the bits, so even a
// rearrangement that is equal in algebra could make it fail.
bool RayTriangle(const float P[3], const float Q[3], const float R[3], const D3DXVECTOR3& least,
                 const D3DXVECTOR3& greatest, const double p0[3], const double p1[3], double& distance,
                 D3DXVECTOR3& hit, TerrainHeightInfo::Plane& plane) {
  if (BoxMisses(P, Q, R, least, greatest)) return false;
  const double ux = double(Q[0]) - P[0], uy = double(Q[1]) - P[1], uz = double(Q[2]) - P[2];
  const double vx = double(R[0]) - P[0], vy = double(R[1]) - P[1], vz = double(R[2]) - P[2];
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  if (SurelyMisses(P, Q, R, nx, ny, nz, p0, p1)) return false;
  const double area = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Refuses faces without area, and lengths that overflowed, before dividing by them.
  if (!(area > 0.0) || !std::isfinite(area)) return false;
  nx /= area;
  ny /= area;
  nz /= area;
  const double D = -(nx * P[0] + ny * P[1] + nz * P[2]);
  double dx = p0[0] - p1[0], dy = p0[1] - p1[1], dz = p0[2] - p1[2];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  dx /= length;
  dy /= length;
  dz /= length;
  const double dn = dx * nx + dy * ny + dz * nz;
  // One-sided: the ray must run against the normal. Rays almost parallel to the face are refused
  // too, which keeps the division below away from zero.
  if (!(dn <= -0.00001)) return false;
  const double t = -(nx * p1[0] + ny * p1[1] + nz * p1[2] + D) / dn;
  if (!(t >= 0.0 && t <= length)) return false;
  const double H[3] = {p1[0] + t * dx, p1[1] + t * dy, p1[2] + t * dz};
  int u = 1, w = 2;
  // Drops the axis where the normal is largest, so the flattened triangle keeps as much area as it
  // can. On equal parts x goes before y, and y before z; level ground with normal (0, 1, 0) is
  // tested in x and z.
  if (nx * nx >= ny * ny && nx * nx >= nz * nz) {
    u = 1, w = 2;
  } else if (ny * ny >= nx * nx && ny * ny >= nz * nz) {
    u = 0, w = 2;
  } else {
    u = 1, w = 0;
  }
  const double pu = P[u], pw = P[w], qu = Q[u], qw = Q[w], ru = R[u], rw = R[w];
  const double hu = H[u], hw = H[w];
  if ((hu < pu && hu < qu && hu < ru) || (hu > pu && hu > qu && hu > ru) || (hw < pw && hw < qw && hw < rw) ||
      (hw > pw && hw > qw && hw > rw))
    return false;
  auto edge = [&](double eu, double ew, double fu, double fw) { return (fu - eu) * (ew - hw) + (ew - fw) * (eu - hu); };
  // Flattening can turn the winding round, so an inner point passes either all three edge tests or
  // none. One or two passes mean it lies outside. The first edge compares with > and the others
  // with >=, which decides points exactly on the tolerance.
  const int inside = (edge(pu, pw, qu, qw) > -0.00001) + (edge(qu, qw, ru, rw) >= -0.00001) +
                     (edge(ru, rw, pu, pw) >= -0.00001);
  if (inside == 1 || inside == 2) return false;
  plane = TerrainHeightInfo::Plane{nx, ny, nz, D};
  distance = t;
  // The point is drawn back a little towards p1 while the distance stays whole: at t = 100 the
  // point lies 99.999 along the ray, just in front of the face.
  const double ahead = 0.99999 * t;
  hit = D3DXVECTOR3{static_cast<float>(p1[0] + ahead * dx), static_cast<float>(p1[1] + ahead * dy),
                    static_cast<float>(p1[2] + ahead * dz)};
  return true;
}

// The walks over a built table, through its read-only views.
class Walk {
public:
  // Holds references only, so mesh and course must outlive the walk.
  Walk(const CTerrainMesh& mesh, const CourseManager& course) : m_mesh(mesh), m_course(course) {}

  // The answer is the first fitting face in stored order, not the highest or the nearest. On a
  // miss info stays untouched, which the byte comparison in Compare relies on.
  bool Height(double x, double z, DWORD mask, TerrainHeightInfo& info) const {
    if (!Ready()) return false;
    const THMapBucket* bucket = m_mesh.Bucket(Entry(TerrainMeshAccess::Row(m_mesh, z), TerrainMeshAccess::Column(m_mesh, x)));
    if (!bucket) return false;
    for (int k = 0; k < bucket->m_faceCount; ++k) {
      const int face = bucket->m_faces[k];
      const THMapVertex *P = Corner(face, 0), *Q = Corner(face, 1), *R = Corner(face, 2);
      // One flag shared with the mask is enough to skip the face.
      if (!ContainsXZ(P->x, P->z, Q->x, Q->z, R->x, R->z, x, z) || (Flags(face) & mask)) continue;
      const double p[3] = {P->x, P->y, P->z}, q[3] = {Q->x, Q->y, Q->z}, r[3] = {R->x, R->y, R->z};
      double height;
      if (!PlaneHeight(p, q, r, x, z, info.plane, height)) continue;
      Fill(face, info);
      info.point = TerrainHeightInfo::Point{x, height, z};
      return true;
    }
    return false;
  }

  // `ties` counts the faces hit at the distance of the answer besides it.
  bool Ray(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, TerrainHeightInfo& info, DWORD exclude, DWORD include,
           double& distance, int& ties) const {
    ties = 0;
    auto finite = [](const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    if (!Ready() || !finite(p0) || !finite(p1)) return false;
    // x and z are widened to whole units while y stays exact: x from 3.2 to 7.5 becomes 3 to 8.
    // The same box chooses the cells and serves BoxMisses, so rounding it differently can change
    // which faces are looked at.
    const D3DXVECTOR3 least{std::floor(std::min(p0.x, p1.x)), std::min(p0.y, p1.y), std::floor(std::min(p0.z, p1.z))};
    const D3DXVECTOR3 greatest{std::ceil(std::max(p0.x, p1.x)), std::max(p0.y, p1.y), std::ceil(std::max(p0.z, p1.z))};
    const int c0 = TerrainMeshAccess::Column(m_mesh, least.x), c1 = TerrainMeshAccess::Column(m_mesh, greatest.x);
    const int r0 = TerrainMeshAccess::Row(m_mesh, least.z), r1 = TerrainMeshAccess::Row(m_mesh, greatest.z);
    if (c0 == CTerrainMesh::kNoCell || c1 == CTerrainMesh::kNoCell || r0 == CTerrainMesh::kNoCell ||
        r1 == CTerrainMesh::kNoCell)
      return false;
    // Widened to 64 bits so that the subtraction cannot overflow with far-off cell numbers.
    if (int64_t(c1) - c0 > m_mesh.Columns() || int64_t(r1) - r0 > m_mesh.Rows()) return false;
    const double a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
    double best = 1e10;
    int bestFace = -1;
    for (int64_t r = r0; r <= r1; ++r)
      for (int64_t c = c0; c <= c1; ++c) {
        const THMapBucket* bucket = m_mesh.Bucket(Entry(r, c));
        if (!bucket) continue;
        // Backwards on purpose: of two faces at one distance the first one met is kept, so the
        // direction of this loop shows in the result.
        for (int k = bucket->m_faceCount - 1; k >= 0; --k) {
          const int face = bucket->m_faces[k];
          const DWORD within = Flags(face) & include;
          // A face needs at least one flag from include, and none of the flags it shares with
          // include may be in exclude. An include mask of 0 therefore finds nothing.
          if (!within || (exclude & within)) continue;
          const THMapVertex *P = Corner(face, 0), *Q = Corner(face, 1), *R = Corner(face, 2);
          const float p[3] = {P->x, P->y, P->z}, q[3] = {Q->x, Q->y, Q->z}, s[3] = {R->x, R->y, R->z};
          double t;
          D3DXVECTOR3 hit;
          TerrainHeightInfo::Plane plane;
          if (!RayTriangle(p, q, s, least, greatest, a, b, t, hit, plane)) continue;
          // The same face can be filed in several cells; meeting the best face again is no tie.
          if (t == best && face != bestFace) ++ties;
          if (!(t < best)) continue;
          best = t;
          bestFace = face;
          ties = 0;
          // Only a, b and c are copied. The plane's d keeps what the caller had there, and the
          // byte comparison holds the table to the same.
          info.plane.a = plane.a;
          info.plane.b = plane.b;
          info.plane.c = plane.c;
          Fill(face, info);
          info.point = TerrainHeightInfo::Point{hit.x, hit.y, hit.z};
        }
      }
    // Without a hit, info and distance are left as they came in.
    if (bestFace < 0) return false;
    distance = best;
    return true;
  }

private:
  bool Ready() const { return m_mesh.HasTable() && m_course.IsOpen(); }
  int Entry(int64_t row, int64_t column) const {
    if (row == CTerrainMesh::kNoCell || column == CTerrainMesh::kNoCell) return -1;
    // Only the combined index is checked against the table. With 10 columns, row 1 and column -1
    // would give 9, the last cell of row 0.
    const int64_t index = row * m_mesh.Columns() + column;
    return index >= 0 && index < m_mesh.BucketCount() ? static_cast<int>(index) : -1;
  }
  const THMapVertex* Corner(int face, int k) const {
    return &m_mesh.Vertices()[m_mesh.Faces()[3 * static_cast<size_t>(face) + static_cast<size_t>(k)]];
  }
  // The low 16 bits of a face's attribute are its texture number, the high 16 bits its patch. The
  // flags belong to the texture, not to the face.
  DWORD Flags(int face) const {
    return m_course.GetRenderProps(static_cast<unsigned short>(m_mesh.FaceAttributes()[face] & 0xFFFF));
  }
  // Writes corners, patch and texture; point and plane are left to the callers, which treat them
  // differently.
  void Fill(int face, TerrainHeightInfo& info) const {
    for (int k = 0; k < 3; ++k) {
      const THMapVertex& v = *Corner(face, k);
      // The shade becomes a grey by repeating it in three bytes, so 0x80 gives 0x01808080. A
      // stored u of 255 stands for 1.0, and a stored v of 50 for about 1.0.
      info.vertex[k] = TerrainHeightInfo::Vertex{v.x, v.y, v.z, 0x01000000u + v.shade * 0x010101u,
                                                 static_cast<float>(v.u) * (1.0f / 255.0f),
                                                 static_cast<float>(v.v) * 0.02f};
    }
    const DWORD attribute = m_mesh.FaceAttributes()[face];
    info.pPatch = const_cast<CourseManager&>(m_course).GetPatchTablePtr() + (attribute >> 16);
    info.texture = static_cast<uint8_t>(attribute & 0xFFFF);
  }

  const CTerrainMesh& m_mesh;
  const CourseManager& m_course;
};

}  // namespace literal

// Textures: terrain, skirt, tournament-only terrain, terrain, structures.
const std::vector<uint32_t> kTextureFlags = {flags::kWrap, flags::kClampU | flags::kWrap,
                                             flags::kTournamentOnly | flags::kWrap, flags::kWrap, flags::kStructure};
// The place of the structure entry in kTextureFlags; the two must move together.
constexpr int kStructureTexture = 4;

struct Masks {
  DWORD exclude, include;
};
// Compare goes through these in turn. With the last pair no face can be hit, so the table has to
// report a miss and leave the result alone.
constexpr Masks kRayMasks[] = {{0, ~0u},
                               {0, flags::kStructure},
                               {flags::kClampU, ~0u},
                               {flags::kStructure, ~0u},
                               {0, flags::kWrap | flags::kClampU},
                               {0, 0}};
constexpr DWORD kHeightMasks[] = {0x14080, flags::kStructure, 0, flags::kClampU};

// Faces above and among the terrain that the plain terrain has none of:
// floating faces of any size and slant, walls, tiny and thin faces, faces
// on whole units, and copies of terrain faces under another texture (two
// faces at one distance).
void AddOddFaces(const HeightField& field, std::vector<TerrainVertex>& vertices, std::vector<uint32_t>& indices) {
  // The fixed seed makes runs repeatable on one build. The standard leaves the distributions'
  // exact values open, so another library may make other faces; the comparison does not depend on
  // which ones.
  std::mt19937 random(77);
  const float size = field.Size();
  std::uniform_real_distribution<float> at(1.0f, size - 1.0f), unit(-1.0f, 1.0f), spread(0.5f, 40.0f),
      lift(-10.0f, 60.0f);
  auto triangle = [&](const TerrainVertex& a, const TerrainVertex& b, const TerrainVertex& c) {
    for (const TerrainVertex& v : {a, b, c}) {
      indices.push_back(static_cast<uint32_t>(vertices.size()));
      vertices.push_back(v);
    }
  };
  auto clamp = [&](float v) { return std::clamp(v, 0.0f, size); };
  // 2400 rounds over eight kinds give 300 faces for each value of i % 8.
  for (int i = 0; i < 2400; ++i) {
    const float x = at(random), z = at(random), y = field.Height(x, z) + lift(random);
    float s = spread(random);
    switch (i % 8) {
      case 0:  // tiny
        s = 0.02f;
        [[fallthrough]];
      case 1:
      case 2: {  // any slant
        triangle(Corner(x, y, z), Corner(clamp(x + s * unit(random)), y + s * unit(random), clamp(z + s * unit(random))),
                 Corner(clamp(x + s * unit(random)), y + s * unit(random), clamp(z + s * unit(random))));
        break;
      }
      case 3: {  // a wall along a random direction, either face outwards
        const float dx = s * unit(random), dz = s * unit(random), h = spread(random);
        // Within this kind i % 16 is 3 or 11, so the two windings take turns. As rays hit one side
        // only, both are needed.
        if (i % 16 == 3)
          triangle(Corner(x, y, z), Corner(x, y + h, z), Corner(clamp(x + dx), y, clamp(z + dz)));
        else
          triangle(Corner(x, y, z), Corner(clamp(x + dx), y, clamp(z + dz)), Corner(x, y + h, z));
        break;
      }
      case 4: {  // thin: two corners a hair apart
        const float ex = clamp(x + s * unit(random)), ez = clamp(z + s * unit(random));
        triangle(Corner(x, y, z), Corner(ex, y + 1.0f, ez), Corner(ex + 0.001f, y + 1.0f, ez));
        break;
      }
      case 5: {  // on whole units, flat or slanted
        // Whole-unit corners put edges exactly where the whole-unit rays and height queries fall,
        // so the border cases of the tests are met.
        const float fx = std::floor(x), fz = std::floor(z), fy = std::floor(y), w = std::floor(s) + 1.0f;
        triangle(Corner(fx, fy, fz), Corner(fx, fy + static_cast<float>(i % 3), clamp(fz + w)), Corner(clamp(fx + w), fy, fz));
        break;
      }
      case 6: {  // a copy of the terrain face under the point
        const float spacing = field.spacing;
        // Finds the corners of the field's square: with a spacing of 10, x = 37.2 gives 30 and 40.
        // The heights are read at the corners so that the copy has the terrain's own corner
        // points.
        const float x0 = std::floor(x / spacing) * spacing, z0 = std::floor(z / spacing) * spacing;
        const float x1 = x0 + spacing, z1 = z0 + spacing;
        // i % 16 is 6 or 14 here, which copies one or the other triangle of the square.
        if (i % 16 == 6)
          triangle(Corner(x0, field.Height(x0, z0), z0), Corner(x0, field.Height(x0, z1), z1),
                   Corner(x1, field.Height(x1, z0), z0));
        else
          triangle(Corner(x1, field.Height(x1, z0), z0), Corner(x0, field.Height(x0, z1), z1),
                   Corner(x1, field.Height(x1, z1), z1));
        break;
      }
      default: {  // large, gently slanted roofs
        // Up to 160 units wide, so one face can reach over many cells.
        const float w = 4.0f * s;
        triangle(Corner(x, y + 30.0f, z), Corner(x, y + 30.0f + unit(random), clamp(z + w)),
                 Corner(clamp(x + w), y + 30.0f + unit(random), z));
        break;
      }
    }
  }
}

struct Grid {
  const char* name;
  D3DXVECTOR3 least, greatest;
  int cellWidth, cellDepth;
};

// The course is compiled once for all tests and shared through the static members; each test then
// lays its own grid over it.
class LiteralWalk : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_env = new TerrainTestEnv;
    GUID library = WriteRegisteredLibrary(s_env->dir.file("walk.QZB"), kTextureFlags);
    // 80 squares of 10 units make the 800 units that the grids of the tests are measured against.
    // The four textures are the entries ahead of kStructureTexture.
    s_field.cells = 80;
    s_field.spacing = 10.0f;
    s_field.textures = 4;
    GUID id = TestGuid(12);
    GameCompiler compiler(&id, 0.0f, 0.0f, s_field.Size(), s_field.Size(), "Walk", 300);
    ASSERT_TRUE(FeedHeightField(compiler, s_field, &library));
    std::vector<TerrainVertex> vertices;
    std::vector<uint32_t> indices;
    AddOddFaces(s_field, vertices, indices);
    // The extra faces are indexed with uint32_t, so the compiler has to be told 4 bytes before it
    // is given the indices.
    compiler.SetPolyIndexSize(4);
    ASSERT_TRUE(compiler.AddTerrainPolys(kStructureTexture, &library, static_cast<int>(vertices.size()),
                                         vertices.data(), static_cast<int>(indices.size() / 3), indices.data()));
    s_path = s_env->dir.file("walk.QZK");
    ASSERT_TRUE(compiler.Write(s_path.c_str()));
  }
  static void TearDownTestSuite() {
    delete s_env;
    s_env = nullptr;
  }

  // Every query of `count` of each kind on the grid, against the plain walk.
  void Compare(const Grid& grid, int count) {
    SCOPED_TRACE(grid.name);
    CourseManager course(nullptr);
    ASSERT_TRUE(OpenInView(course, s_path));
    CTerrainMesh mesh;
    // The walk below reads the buckets of this very table. What is checked is how the queries
    // search it, not how it was filled.
    mesh.CreateTHMapTable(&course, grid.least, grid.greatest, 0x7FFFFFFF, grid.cellWidth, grid.cellDepth);
    ASSERT_TRUE(mesh.HasTable());
    const literal::Walk walk(mesh, course);

    std::mt19937 random(3);
    const float size = s_field.Size();
    std::uniform_real_distribution<float> along(-20.0f, size + 20.0f), inside(0.0f, size), unit(-1.0f, 1.0f),
        shortLength(0.3f, 30.0f), lift(-15.0f, 40.0f), corner(0.0f, 80.0f);
    std::uniform_int_distribution<int> whole(0, static_cast<int>(size));

    int failures = 0, hits = 0, ties = 0, rays = 0, indexed = 0;
    auto ray = [&](const char* kind, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const Masks& m) {
      indexed += TerrainMeshAccess::IndexAnswers(mesh, p0, p1);
      TerrainHeightInfo expected, got;
      // Both results start with the same filler, so padding and unwritten fields compare equal,
      // while a field written by one side only shows up as a difference.
      std::memset(&expected, 0x5A, sizeof(expected));
      std::memset(&got, 0x5A, sizeof(got));
      double dExpected = -1, dGot = -1;
      int tied = 0;
      const bool hitExpected = walk.Ray(p0, p1, expected, m.exclude, m.include, dExpected, tied);
      const bool hitGot = mesh.RayIntersect(p0, p1, got, m.exclude, m.include, dGot);
      ++rays;
      hits += hitExpected;
      ties += hitExpected && tied > 0;
      // Distances are compared by their bits, so 0.0 and -0.0 count as different. On a miss both
      // must still hold -1.
      if (hitGot == hitExpected && std::memcmp(&dGot, &dExpected, sizeof(double)) == 0 &&
          std::memcmp(&got, &expected, sizeof(got)) == 0)
        return;
      // Counts each failure but prints only the first ten.
      if (++failures > 10) return;
      size_t differs = 0;
      while (differs < sizeof(got) && reinterpret_cast<const uint8_t*>(&got)[differs] ==
                                           reinterpret_cast<const uint8_t*>(&expected)[differs])
        ++differs;
      // Printed in the direction of travel, from p1 to p0.
      ADD_FAILURE() << kind << " ray from (" << p1.x << ", " << p1.y << ", " << p1.z << ") to (" << p0.x << ", "
                    << p0.y << ", " << p0.z << ") masks " << m.exclude << "/" << m.include << ": table "
                    << (hitGot ? "hit" : "miss") << " at " << dGot << " texture " << int(got.texture) << ", walk "
                    << (hitExpected ? "hit" : "miss") << " at " << dExpected << " texture " << int(expected.texture) << "; first byte apart " << differs;
    };
    // Rays may start up to 20 units outside the course, where the field has no height, so the
    // nearest point on its border is used.
    auto ground = [&](float x, float z) { return s_field.Height(std::clamp(x, 0.0f, size), std::clamp(z, 0.0f, size)); };
    for (int i = 0; i < count; ++i) {
      const Masks& m = kRayMasks[static_cast<size_t>(i) % std::size(kRayMasks)];
      // Vertical, from above and from below, anywhere and on whole units.
      {
        // Whole units fall on cell borders and on edges shared by faces, where the choice between
        // faces depends on the order of the walk.
        const bool onUnits = i % 4 == 0;
        const float x = onUnits ? static_cast<float>(whole(random)) : along(random);
        const float z = onUnits ? static_cast<float>(whole(random)) : along(random);
        // Every seventh ray runs upwards and so meets the faces from the other side.
        const bool down = i % 7 != 0;
        ray("vertical", D3DXVECTOR3{x, down ? -200.0f : 200.0f, z}, D3DXVECTOR3{x, down ? 200.0f : -200.0f, z}, m);
      }
      // Short, in any direction, near the ground.
      {
        D3DXVECTOR3 d{unit(random), unit(random) - 0.3f, unit(random)};
        if (i % 11 == 0) d.y = 0;                 // level
        if (i % 13 == 0) d.x = 0;                 // along z
        if (i % 17 == 0) d.z = 0;                 // along x
        if (i % 19 == 0) d = D3DXVECTOR3{0, -1, 0};  // down, short
        const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), l = shortLength(random);
        const float x = along(random), z = along(random);
        const D3DXVECTOR3 start{x, ground(x, z) + lift(random), z};
        // Guards the division by n. At i = 2431, which is 11 * 13 * 17, all three parts are set to
        // 0 and no ray is cast; i = 0 is saved by the downward case.
        if (n > 0)
          ray("short", D3DXVECTOR3{start.x + l * d.x / n, start.y + l * d.y / n, start.z + l * d.z / n}, start, m);
      }
      // Long: across the course, corner to corner, or along a grid line.
      if (i % 4 == 0) {
        D3DXVECTOR3 p0, p1;
        // Long rays come at i = 0, 4, 8, 12 and so on, and i / 4 % 4 takes the four shapes in
        // turn. The corner shape changes diagonal each time it comes round, through i / 16 % 2.
        switch (i / 4 % 4) {
          case 0: {
            const bool flip = i / 16 % 2 == 1;
            p1 = D3DXVECTOR3{flip ? size - corner(random) : corner(random), 90.0f, corner(random)};
            p0 = D3DXVECTOR3{flip ? corner(random) : size - corner(random), -60.0f, size - corner(random)};
            break;
          }
          case 1:
            p1 = D3DXVECTOR3{inside(random), 70.0f, inside(random)};
            p0 = D3DXVECTOR3{inside(random), -40.0f, inside(random)};
            break;
          case 2: {
            // With z the same whole number at both ends, floor and ceil agree, and the ray's box
            // has no depth in z.
            const float z = static_cast<float>(whole(random));
            p1 = D3DXVECTOR3{0.0f, 50.0f, z};
            p0 = D3DXVECTOR3{size, -30.0f, z};
            break;
          }
          default:
            // Beyond the grid on one side or both.
            p1 = D3DXVECTOR3{along(random) - 100.0f, 60.0f, along(random)};
            p0 = D3DXVECTOR3{along(random) + 100.0f, -50.0f, along(random) - 100.0f};
            break;
        }
        ray("long", p0, p1, m);
      }
    }
    EXPECT_EQ(failures, 0);
    // The queries meet faces, and faces at one distance, often enough to
    // tell.
    EXPECT_GT(hits, rays / 4);
    EXPECT_GT(ties, 10);
    // Most rays walk the index rather than the table alone, so that the
    // comparison is the index's.
    EXPECT_GT(indexed, rays / 3);
    // Read before the mesh goes out of scope, for tests that check what kind of index their grid
    // produced.
    m_extras = TerrainMeshAccess::IndexExtras(mesh);
    m_cellsInBucket = TerrainMeshAccess::IndexCellsInBucket(mesh);

    int heightFailures = 0, heights = 0;
    for (int i = 0; i < 4 * count; ++i) {
      const bool onUnits = i % 3 == 0;
      const double x = onUnits ? static_cast<double>(whole(random)) : static_cast<double>(along(random));
      const double z = onUnits ? static_cast<double>(whole(random)) : static_cast<double>(along(random));
      const DWORD mask = kHeightMasks[static_cast<size_t>(i) % std::size(kHeightMasks)];
      TerrainHeightInfo expected, got;
      std::memset(&expected, 0x5A, sizeof(expected));
      std::memset(&got, 0x5A, sizeof(got));
      const bool hitExpected = walk.Height(x, z, mask, expected);
      const bool hitGot = mesh.TerrainHeightFromTable(x, z, mask, got);
      heights += hitExpected;
      // On a miss this also demands that neither side has written to its result.
      if (hitGot == hitExpected && std::memcmp(&got, &expected, sizeof(got)) == 0) continue;
      if (++heightFailures > 10) continue;
      ADD_FAILURE() << "height at " << x << ", " << z << " mask " << mask << ": table " << (hitGot ? "hit" : "miss")
                    << " " << got.point.y << ", walk " << (hitExpected ? "hit" : "miss") << " " << expected.point.y;
    }
    EXPECT_EQ(heightFailures, 0);
    // A quarter of the queries at least must find ground, as 4 * count are made; otherwise
    // agreement could come mostly from misses.
    EXPECT_GT(heights, count);
  }

  // What the last grid's index held: faces listed with cells they are not
  // filed in, and cells whose faces only their bucket lists.
  size_t m_extras = 0, m_cellsInBucket = 0;

  static TerrainTestEnv* s_env;
  static HeightField s_field;
  static std::string s_path;
};
TerrainTestEnv* LiteralWalk::s_env = nullptr;
HeightField LiteralWalk::s_field;
std::string LiteralWalk::s_path;

}  // namespace

TEST_F(LiteralWalk, GridOfTheCourseInCellsOfItsFaces) {
  // The cells match the field's squares of 10 units, so the plain terrain's edges run along cell
  // borders.
  Compare(Grid{"cells of 10 over the course", {0, 0, 0}, {800, 0, 800}, 10, 10}, 3000);
}

TEST_F(LiteralWalk, FinerGridOffsetByHalfUnits) {
  Compare(Grid{"cells of 4 from (0.5, 0.5)", {0.5f, 3, 0.5f}, {800, 0, 800}, 4, 4}, 2000);
  // Fine cells: faces reach beyond the cells they are filed in, and cells
  // hold more faces than their records list.
  EXPECT_GT(m_extras, 0u);
  EXPECT_GT(m_cellsInBucket, 0u);
}

TEST_F(LiteralWalk, OblongCellsOverPartOfTheCourse) {
  // The grid covers only part of the course, so many rays and points fall outside it and the
  // answers at its borders are compared too.
  Compare(Grid{"cells of 7 by 3 over a part", {100.25f, 0, 37.5f}, {650, 0, 710}, 7, 3}, 2000);
}

TEST_F(LiteralWalk, CoarseGridWiderThanTheCourse) {
  // The grid starts below zero and ends past 800. One cell of 40 spans the area of 16 field
  // squares, so its bucket holds many faces and their order matters more.
  Compare(Grid{"cells of 40 beyond the course", {-60, 0, -35}, {900, 0, 870}, 40, 40}, 1500);
}
