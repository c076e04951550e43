// The table's height and ray queries against a brute-force reference over
// the same faces, read from the course file by its literal layout: on a
// course of more than 100,000 faces, 100,000 height probes and 20,000 rays
// (vertical, short, course-diagonal) agree in hit or miss, in height or
// distance, and in texture; where several faces answer at the same height or
// distance, the table's must be one of them.
//
// The reference tests every face whose box could hold the answer: faces are
// kept in coarse bins with the box of their faces, and a query looks at the
// bins whose box it meets. The triangle tests follow the same rules as the
// queries, written out here on their own.
#include "course/TerrainMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/coursecompiler/CourseCompiler.h"
#include "tests/course/TerrainCourses.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"

using namespace testing_support;
namespace flags = TextureRenderFlags;

namespace {

// The course's textures: terrain, skirt, tournament-only terrain, terrain,
// and the structures floating above.
const std::vector<uint32_t> kTextureFlags = {flags::kWrap, flags::kClampU | flags::kWrap,
                                             flags::kTournamentOnly | flags::kWrap, flags::kWrap, flags::kStructure};
constexpr int kStructureTexture = 4;
constexpr int kStructures = 3000;

// The corners keep the file's float values and order, because SameFace compares them exactly with
// what the table reports. The derived values are doubles, to add little rounding of their own.
struct Face {
  float x[3], y[3], z[3];
  int texture;
  double n[3], d;  // unit normal and offset, as the ray test computes them
  // False for a face without area, whose n and d then come from 0 / 0; Hit asks this before it
  // reads them.
  bool hasNormal;
};

struct Bin {
  std::vector<int> faces;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
};

// The bins only narrow the search; Holds, Height and Hit decide. Both queries return every answer
// rather than the best one, so that Agree can accept any face of a tie.
class Reference {
public:
  static constexpr int kBins = 48;

  Reference(std::vector<Face> faces, float size) : m_faces(std::move(faces)), m_binSize(size / kBins) {
    m_bins.resize(kBins * kBins);
    for (int f = 0; f < static_cast<int>(m_faces.size()); ++f) {
      const Face& face = m_faces[static_cast<size_t>(f)];
      const auto [x0, x1] = std::minmax({face.x[0], face.x[1], face.x[2]});
      const auto [z0, z1] = std::minmax({face.z[0], face.z[1], face.z[2]});
      const auto [y0, y1] = std::minmax({face.y[0], face.y[1], face.y[2]});
      // A face is listed in every bin its x and z extent touches: with bins of 50, one from x 45
      // to 55 goes into columns 0 and 1. So Heights needs one bin only, while Hits must guard
      // against meeting a face twice.
      for (int i = BinOf(x0); i <= BinOf(x1); ++i)
        for (int j = BinOf(z0); j <= BinOf(z1); ++j) {
          Bin& bin = m_bins[static_cast<size_t>(j * kBins + i)];
          bin.faces.push_back(f);
          const double lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
          // The margin gives the box of a flat bin some thickness, and keeps rounding in the slab
          // test from dropping a bin that a ray just touches.
          for (int a = 0; a < 3; ++a) {
            bin.lo[a] = std::min(bin.lo[a], lo[a] - 1e-3);
            bin.hi[a] = std::max(bin.hi[a], hi[a] + 1e-3);
          }
        }
    }
    m_seen.assign(m_faces.size(), 0);
  }

  const Face& face(int f) const { return m_faces[static_cast<size_t>(f)]; }
  size_t size() const { return m_faces.size(); }

  // Every face holding (x, z) whose texture misses the mask, with its height.
  std::vector<std::pair<int, double>> Heights(double x, double z, DWORD mask) const {
    std::vector<std::pair<int, double>> found;
    // Narrowing the probe to float cannot carry it out of a face's bins: the corners are floats,
    // so a value between two of them still lies between them once rounded.
    for (int f : m_bins[static_cast<size_t>(BinOf(static_cast<float>(z)) * kBins + BinOf(static_cast<float>(x)))].faces) {
      const Face& t = face(f);
      if (kTextureFlags[static_cast<size_t>(t.texture)] & mask) continue;
      double height;
      if (Holds(t, x, z) && Height(t, x, z, height)) found.emplace_back(f, height);
    }
    return found;
  }

  // Every face the segment from p1 towards p0 hits, with its distance.
  std::vector<std::pair<int, double>> Hits(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, DWORD exclude, DWORD include) {
    // A new stamp makes the marks of earlier queries stale, so m_seen need not be cleared for each
    // ray. The first stamp is 1, and 0 means never looked at.
    ++m_stamp;
    std::vector<std::pair<int, double>> found;
    const double a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
    // x and z are widened to whole units but y is not: a segment from x 3.2 to 3.7 gets the range
    // 3 to 4. The bins are picked by this range, and Hit rejects faces by it.
    const double least[3] = {std::floor(std::min(p0.x, p1.x)), std::min(p0.y, p1.y), std::floor(std::min(p0.z, p1.z))};
    const double most[3] = {std::ceil(std::max(p0.x, p1.x)), std::max(p0.y, p1.y), std::ceil(std::max(p0.z, p1.z))};
    for (int j = BinOf(static_cast<float>(least[2])); j <= BinOf(static_cast<float>(most[2])); ++j)
      for (int i = BinOf(static_cast<float>(least[0])); i <= BinOf(static_cast<float>(most[0])); ++i) {
      const Bin& bin = m_bins[static_cast<size_t>(j * kBins + i)];
      if (bin.faces.empty() || !SegmentMeetsBox(a, b, bin.lo, bin.hi)) continue;
      for (int f : bin.faces) {
        if (m_seen[static_cast<size_t>(f)] == m_stamp) continue;
        m_seen[static_cast<size_t>(f)] = m_stamp;
        const Face& t = face(f);
        // Exclude counts only for bits that include also has. A skirt with kClampU and kWrap is
        // dropped by exclude kClampU when include is ~0, but would stay if include were kWrap
        // alone.
        const DWORD within = kTextureFlags[static_cast<size_t>(t.texture)] & include;
        if (!within || (within & exclude)) continue;
        double distance;
        if (Hit(t, least, most, a, b, distance)) found.emplace_back(f, distance);
      }
    }
    return found;
  }

private:
  // Clamping puts what lies off the course into the edge bins, such as the end of a short ray at x
  // -3. The far edge needs it too: with 48 bins of 50, x 2400 gives 48 and becomes 47.
  int BinOf(float v) const {
    return std::clamp(static_cast<int>(std::floor(static_cast<double>(v) / m_binSize)), 0, kBins - 1);
  }

  // For corners (0, 0), (0, 20), (20, 0) in x and z, the point (2, 2) gives the sides 40, 320 and
  // 40 and is held. In the reverse order they would be negative, so only faces that look up
  // answer. A side of 0 passes, so a point on a shared edge belongs to both faces.
  static bool Holds(const Face& t, double X, double Z) {
    if (X < *std::min_element(t.x, t.x + 3) || X > *std::max_element(t.x, t.x + 3)) return false;
    if (Z < *std::min_element(t.z, t.z + 3) || Z > *std::max_element(t.z, t.z + 3)) return false;
    for (int e = 0; e < 3; ++e) {
      const int a = e, b = (e + 1) % 3;
      const double side = static_cast<double>(t.x[b] - t.x[a]) * (t.z[a] - Z) + (t.x[a] - X) * static_cast<double>(t.z[a] - t.z[b]);
      if (side < 0) return false;
    }
    return true;
  }

  // Solves the plane through the corners for y, with (a, b, c) as its unscaled normal. b is 0 for
  // an upright face, which has no single height. Corners (0, 0, 0), (0, 10, 10), (10, 0, 0) give b
  // 100 and c -100, so Z 3 has height 3.
  static bool Height(const Face& t, double X, double Z, double& height) {
    const double P[3] = {t.x[0], t.y[0], t.z[0]}, Q[3] = {t.x[1], t.y[1], t.z[1]}, R[3] = {t.x[2], t.y[2], t.z[2]};
    const double a = (Q[1] - P[1]) * (R[2] - P[2]) - (Q[2] - P[2]) * (R[1] - P[1]);
    const double b = (Q[2] - P[2]) * (R[0] - P[0]) - (Q[0] - P[0]) * (R[2] - P[2]);
    const double c = (Q[0] - P[0]) * (R[1] - P[1]) - (Q[1] - P[1]) * (R[0] - P[0]);
    if (b == 0) return false;
    const double d = -(a * P[0] + b * P[1] + c * P[2]);
    height = -(a * X + c * Z + d) / b;
    return true;
  }

  // The ray starts at p1 and ends at p0, and distance is measured from p1. The two must differ,
  // since dir is divided by the length between them.
  static bool Hit(const Face& t, const double least[3], const double most[3], const double p0[3], const double p1[3],
                  double& distance) {
    const float* corner[3] = {t.x, t.y, t.z};
    for (int axis : {0, 2, 1}) {
      const float* v = corner[axis];
      if (*std::max_element(v, v + 3) < least[axis] || *std::min_element(v, v + 3) > most[axis]) return false;
    }
    if (!t.hasNormal) return false;
    double dir[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (double& v : dir) v /= length;
    const double dn = dir[0] * t.n[0] + dir[1] * t.n[1] + dir[2] * t.n[2];
    // Rejects a face met from behind or nearly edge on, which also keeps the next division away
    // from 0.
    if (dn > -0.00001) return false;
    // Straight down from y 200 to -200 onto flat ground at y 5, dn is -1 and d is -5, so at is 195
    // of a length of 400.
    const double at = -(t.n[0] * p1[0] + t.n[1] * p1[1] + t.n[2] * p1[2] + t.d) / dn;
    if (at < 0 || at > length) return false;
    const double H[3] = {p1[0] + at * dir[0], p1[1] + at * dir[1], p1[2] + at * dir[2]};
    const double nx2 = t.n[0] * t.n[0], ny2 = t.n[1] * t.n[1], nz2 = t.n[2] * t.n[2];
    // The edges are tested in two dimensions, without the axis in which the normal is greatest, so
    // that the projected triangle cannot shrink to a line. The initial values serve a normal
    // greatest in z.
    int u = 1, w = 0;
    if (nx2 >= ny2 && nx2 >= nz2)
      u = 1, w = 2;
    else if (ny2 >= nx2 && ny2 >= nz2)
      u = 0, w = 2;
    double cu[3], cw[3];
    for (int k = 0; k < 3; ++k) {
      cu[k] = corner[u][k];
      cw[k] = corner[w][k];
    }
    if (H[u] < *std::min_element(cu, cu + 3) || H[u] > *std::max_element(cu, cu + 3)) return false;
    if (H[w] < *std::min_element(cw, cw + 3) || H[w] > *std::max_element(cw, cw + 3)) return false;
    // The sign of the sides for an inside point depends on which way the normal points, so 3 and 0
    // both mean inside and a mix means outside. Corners (0, 0), (0, 20), (20, 0) give 3 at (2, 2);
    // at (15, 15) the sides are 300, -200 and 300, which counts 2 and misses.
    int inside = 0;
    for (int e = 0; e < 3; ++e) {
      const int a = e, b = (e + 1) % 3;
      const double side = (cu[b] - cu[a]) * (cw[a] - H[w]) + (cw[a] - cw[b]) * (cu[a] - H[u]);
      inside += e == 0 ? side > -0.00001 : side >= -0.00001;
    }
    if (inside == 1 || inside == 2) return false;
    distance = at;
    return true;
  }

  // The slab test of the segment against a box.
  static bool SegmentMeetsBox(const double a[3], const double b[3], const double lo[3], const double hi[3]) {
    // The range runs from 0 at b to 1 at a, and each axis cuts it down. With y 200 at b and -200
    // at a, a box from y 0 to 10 leaves 0.475 to 0.5.
    double t0 = 0, t1 = 1;
    for (int axis = 0; axis < 3; ++axis) {
      const double d = a[axis] - b[axis];
      if (d == 0) {
        if (b[axis] < lo[axis] || b[axis] > hi[axis]) return false;
        continue;
      }
      double s0 = (lo[axis] - b[axis]) / d, s1 = (hi[axis] - b[axis]) / d;
      if (s0 > s1) std::swap(s0, s1);
      t0 = std::max(t0, s0);
      t1 = std::min(t1, s1);
      if (t0 > t1) return false;
    }
    return true;
  }

  std::vector<Face> m_faces;
  double m_binSize;
  std::vector<Bin> m_bins;
  std::vector<uint32_t> m_seen;
  uint32_t m_stamp = 0;
};

// The normal is the cross product of the edges from corner 0 to corners 1 and 2, so the corner
// order decides from which side a ray can hit the face.
Face MakeFace(const WalkedTriangle& w) {
  Face f{};
  for (int k = 0; k < 3; ++k) {
    f.x[k] = w.x[k];
    f.y[k] = w.y[k];
    f.z[k] = w.z[k];
  }
  f.texture = w.texture;
  const double ux = double(f.x[1]) - f.x[0], uy = double(f.y[1]) - f.y[0], uz = double(f.z[1]) - f.z[0];
  const double vx = double(f.x[2]) - f.x[0], vy = double(f.y[2]) - f.y[0], vz = double(f.z[2]) - f.z[0];
  double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
  const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  f.hasNormal = area > 0;
  for (int a = 0; a < 3; ++a) f.n[a] = n[a] / area;
  f.d = -(f.n[0] * f.x[0] + f.n[1] * f.y[0] + f.n[2] * f.z[0]);
  return f;
}

// Whether the table's answer is the reference face f.
bool SameFace(const TerrainHeightInfo& info, const Face& f) {
  for (int k = 0; k < 3; ++k)
    if (info.vertex[k].x != f.x[k] || info.vertex[k].y != f.y[k] || info.vertex[k].z != f.z[k]) return false;
  return info.texture == f.texture;
}

// Up to 1 the tolerance is an absolute 1e-4; for b 200 it is 0.02.
bool Close(double a, double b) { return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(b)); }

// Checks the table's answer against the reference's: the same hit or miss,
// the value within 1e-4 (relative) of the best, and a face among those
// within that tolerance of the best value (`lowest`: the least value is the
// best, else any value is).
::testing::AssertionResult Agree(bool hit, const TerrainHeightInfo& info, double value,
                                 const std::vector<std::pair<int, double>>& reference, const Reference& faces,
                                 bool lowest) {
  if (hit != !reference.empty())
    return ::testing::AssertionFailure() << "table " << (hit ? "hit" : "missed") << ", reference "
                                         << reference.size() << " faces";
  if (!hit) return ::testing::AssertionSuccess();
  double best = reference.front().second;
  if (lowest)
    for (const auto& [f, v] : reference) best = std::min(best, v);
  // The value is compared with that of the very face the table names, so a right value with the
  // wrong face fails. Hits at 195 and 195.01 are a tie, the tolerance there being 0.0195.
  for (const auto& [f, v] : reference)
    if ((!lowest || Close(v, best)) && Close(value, v) && SameFace(info, faces.face(f)))
      return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "table value " << value << " texture " << int(info.texture)
                                       << ", reference best " << best << " of " << reference.size();
}

class ReferenceCourse : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_env = new TerrainTestEnv;
    GUID library = WriteRegisteredLibrary(s_env->dir.file("ref.QZB"), kTextureFlags);
    s_field.cells = 240;  // 115,200 terrain faces
    s_field.spacing = 10.0f;
    s_field.textures = 4;
    GUID id = TestGuid(11);
    GameCompiler compiler(&id, 0.0f, 0.0f, s_field.Size(), s_field.Size(), "Reference", 500);
    ASSERT_TRUE(FeedHeightField(compiler, s_field, &library));
    // Structures floating above, of every size up to 40 units.
    std::mt19937 random(21);
    // A structure's corners reach less than 40 units beyond its drawn x and z, so they stay on the
    // course.
    std::uniform_real_distribution<float> at(0.0f, s_field.Size() - 40.0f), size(1.0f, 40.0f), up(40.0f, 90.0f);
    std::vector<TerrainVertex> vertices;
    std::vector<uint32_t> indices;
    for (int i = 0; i < kStructures; ++i) {
      const float x = at(random), z = at(random), y = up(random), s = size(random);
      // The corners are ordered so that the face looks up: the y part of its normal is 0.94 * s *
      // s. Otherwise neither the height probes nor the rays from above would meet it.
      vertices.push_back(Corner(x, y, z));
      vertices.push_back(Corner(x + 0.3f * s, y + size(random) * 0.5f, z + s));
      vertices.push_back(Corner(x + s, y - size(random) * 0.5f, z + 0.2f * s));
      for (uint32_t k = 0; k < 3; ++k) indices.push_back(static_cast<uint32_t>(vertices.size()) - 3 + k);
    }
    compiler.SetPolyIndexSize(4);
    ASSERT_TRUE(compiler.AddTerrainPolys(kStructureTexture, &library, static_cast<int>(vertices.size()),
                                         vertices.data(), kStructures, indices.data()));
    s_path = s_env->dir.file("ref.QZK");
    ASSERT_TRUE(compiler.Write(s_path.c_str()));
    std::vector<Face> faces;
    ForEachCourseTriangle(ReadBytes(s_path), [&](const WalkedTriangle& w) { faces.push_back(MakeFace(w)); });
    s_reference = new Reference(std::move(faces), s_field.Size());
  }
  static void TearDownTestSuite() {
    delete s_reference;
    s_reference = nullptr;
    delete s_env;
    s_env = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(OpenInView(course, s_path));
    mesh.CreateTHMapTable(&course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{s_field.Size(), 0, s_field.Size()}, 0x7FFFFFFF,
                          10, 10);
    ASSERT_TRUE(mesh.HasTable());
    ASSERT_GE(mesh.FaceCount(), 100000);
    // The reference holds every triangle walked in the file, so the comparison is fair only if the
    // table left none out.
    ASSERT_EQ(static_cast<size_t>(mesh.FaceCount()), s_reference->size());
  }

  static TerrainTestEnv* s_env;
  static HeightField s_field;
  static std::string s_path;
  static Reference* s_reference;
  CourseManager course{nullptr};
  // Declared after course and so destroyed before it, as the mesh keeps a pointer to the course.
  CTerrainMesh mesh;
};
TerrainTestEnv* ReferenceCourse::s_env = nullptr;
HeightField ReferenceCourse::s_field;
std::string ReferenceCourse::s_path;
Reference* ReferenceCourse::s_reference = nullptr;

}  // namespace

TEST_F(ReferenceCourse, HeightProbesAgree) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> along(0.0, s_field.Size());
  const DWORD masks[] = {0x14080, flags::kStructure};
  int failures = 0, hits = 0;
  for (int i = 0; i < 100000 && failures < 10; ++i) {
    const double x = along(random), z = along(random);
    const DWORD mask = masks[i % 2];
    TerrainHeightInfo info;
    const bool hit = mesh.TerrainHeightFromTable(x, z, mask, info);
    hits += hit;
    // The false lets any face over the probe answer, not just the highest or lowest. info is not
    // read after a miss.
    const auto agree = Agree(hit, info, hit ? info.point.y : 0, s_reference->Heights(x, z, mask), *s_reference, false);
    if (!agree) {
      ++failures;
      ADD_FAILURE() << "probe " << i << " at " << x << ", " << z << " mask " << mask << ": " << agree.message();
    }
  }
  // Skirts and tournament-only terrain answer only under the second mask.
  EXPECT_GT(hits, 60000);
  // Together with the lower bound this makes sure that the probes met both outcomes.
  EXPECT_LT(hits, 99000);
}

TEST_F(ReferenceCourse, RaysAgree) {
  std::mt19937 random(2);
  const float size = s_field.Size();
  std::uniform_real_distribution<float> along(0.0f, size), corner(0.0f, 60.0f), height(-40.0f, 100.0f),
      unit(-1.0f, 1.0f), length(0.5f, 30.0f);
  struct Masks {
    DWORD exclude, include;
  } masks[] = {{0, ~0u}, {0, flags::kStructure}, {flags::kClampU, ~0u}, {flags::kStructure, ~0u}};
  int failures = 0, hits = 0;
  for (int i = 0; i < 20000 && failures < 10; ++i) {
    D3DXVECTOR3 p0, p1;
    const char* kind;
    // Of every five rays two are vertical, two short and one diagonal. Vertical and diagonal rays
    // start at the upper end, p1, because a face answers only from its front.
    if (i % 5 < 2) {
      kind = "vertical";
      const float x = along(random), z = along(random);
      p1 = D3DXVECTOR3{x, 200, z};
      p0 = D3DXVECTOR3{x, -200, z};
    } else if (i % 5 < 4) {
      kind = "short";
      D3DXVECTOR3 d{unit(random), unit(random), unit(random)};
      const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), l = length(random);
      p1 = D3DXVECTOR3{along(random), height(random), along(random)};
      p0 = D3DXVECTOR3{p1.x + l * d.x / n, p1.y + l * d.y / n, p1.z + l * d.z / n};
    } else {
      kind = "diagonal";
      const bool flip = (i / 5) % 2 == 1;
      const float a = corner(random), b = corner(random);
      p1 = D3DXVECTOR3{flip ? size - a : a, 150, b};
      p0 = D3DXVECTOR3{flip ? corner(random) : size - corner(random), -100, size - corner(random)};
    }
    // The pair changes after every five rays, so each kind of ray meets all four pairs.
    const Masks m = masks[(i / 5) % 4];
    TerrainHeightInfo info;
    double distance = 0;
    const bool hit = mesh.RayIntersect(p0, p1, info, m.exclude, m.include, distance);
    hits += hit;
    const auto agree = Agree(hit, info, distance, s_reference->Hits(p0, p1, m.exclude, m.include), *s_reference, true);
    if (!agree) {
      ++failures;
      ADD_FAILURE() << kind << " ray " << i << " from (" << p1.x << ", " << p1.y << ", " << p1.z << ") to (" << p0.x
                    << ", " << p0.y << ", " << p0.z << ") masks " << m.exclude << "/" << m.include << ": "
                    << agree.message();
    }
  }
  // Without this, a run in which both sides only ever missed would pass.
  EXPECT_GT(hits, 8000);
}
