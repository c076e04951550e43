// The ray, obstacle, tree, camera and skirt queries over the THMap table.
#include "course/TerrainMesh.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"
#include "tests/course/TerrainCourses.h"
#include "tests/course/TerrainMeshAccess.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"

using namespace testing_support;
namespace flags = TextureRenderFlags;

namespace {

// NaN makes every ordered comparison false, so a range check has to be written in a form that
// still rejects it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A vertical wall of two triangles from (x0, z0) to (x1, z1), y 0 to height.
void AddWall(std::vector<CourseTriangle>& triangles, float x0, float z0, float x1, float z1, float height, int texture) {
  // Both triangles are wound the same way, so the wall has one front: going from z0 to a greater
  // z1 at constant x, its normal points towards +x.
  triangles.push_back({{Corner(x0, 0, z0), Corner(x0, height, z0), Corner(x1, 0, z1)}, texture});
  triangles.push_back({{Corner(x1, 0, z1), Corner(x0, height, z0), Corner(x1, height, z1)}, texture});
}

class Queries : public ::testing::Test {
protected:
  TerrainTestEnv env;
};

}  // namespace

// The segment is travelled from the second point, p1, to the first, p0, and the distance is
// measured from p1. A hit needs the travel to go against the triangle's normal. Here the normal
// points up and the travel goes down from y 10 to y -10, meeting the triangle at y 0 after 10
// units.
TEST(RayTriangle, VerticalSegmentThroughAFlatTriangle) {
  const float P[3] = {0, 0, 0}, Q[3] = {0, 0, 20}, R[3] = {20, 0, 0};
  const double p0[3] = {5, -10, 5}, p1[3] = {5, 10, 5};
  const D3DXVECTOR3 least{5, -10, 5}, greatest{5, 10, 5};
  double distance = 0;
  D3DXVECTOR3 hit{};
  ASSERT_TRUE(RayIntersectTriangle(P, Q, R, least, greatest, p0, p1, distance, hit));
  EXPECT_DOUBLE_EQ(distance, 10.0);
  EXPECT_FLOAT_EQ(hit.x, 5.0f);
  // The reported point lies 0.0001 off the surface, on the side the segment comes from, while the
  // distance above is that of the surface itself.
  EXPECT_FLOAT_EQ(hit.y, 0.0001f);
  EXPECT_FLOAT_EQ(hit.z, 5.0f);
  // The segment the other way runs along the normal; two corners exchanged
  // turn the normal down.
  EXPECT_FALSE(RayIntersectTriangle(P, Q, R, least, greatest, p1, p0, distance, hit));
  EXPECT_FALSE(RayIntersectTriangle(P, R, Q, least, greatest, p0, p1, distance, hit));
  // Outside the triangle, beyond the segment, or a box that misses it.
  const double aside0[3] = {15, -10, 15}, aside1[3] = {15, 10, 15};
  // The slanted edge is x + z = 20, and 15 + 15 is beyond it.
  EXPECT_FALSE(RayIntersectTriangle(P, Q, R, D3DXVECTOR3{15, -10, 15}, D3DXVECTOR3{15, 10, 15}, aside0, aside1,
                                    distance, hit));
  const double high0[3] = {5, 1, 5};
  // This segment ends at y 1, above the triangle, so the plane is not reached.
  EXPECT_FALSE(RayIntersectTriangle(P, Q, R, D3DXVECTOR3{5, 1, 5}, greatest, high0, p1, distance, hit));
  // p0 and p1 alone would hit here. The box is a separate argument that can reject the triangle by
  // itself, so a caller has to pass bounds that enclose its segment.
  EXPECT_FALSE(RayIntersectTriangle(P, Q, R, D3DXVECTOR3{30, -10, 30}, D3DXVECTOR3{31, 10, 31}, p0, p1, distance,
                                    hit));
  // A steep triangle is tested in its own projection.
  const float wallP[3] = {0, 0, 0}, wallQ[3] = {0, 10, 0}, wallR[3] = {0, 0, 10};
  // Seen from above this triangle shrinks to a line at x = 0, so an inside test in x and z would
  // have no area to work with. Its normal is (100, 0, 0), facing w1 at x 5, and the distance from
  // there is 5.
  const double w0[3] = {-5, 2, 2}, w1[3] = {5, 2, 2};
  ASSERT_TRUE(RayIntersectTriangle(wallP, wallQ, wallR, D3DXVECTOR3{-5, 2, 2}, D3DXVECTOR3{5, 2, 2}, w0, w1,
                                   distance, hit));
  EXPECT_DOUBLE_EQ(distance, 5.0);
}

TEST(RayTriangle, DegenerateTrianglesAndSegmentsNeverHit) {
  const float P[3] = {0, 0, 0}, Q[3] = {0, 0, 20}, R[3] = {20, 0, 0};
  const float line[3] = {0, 0, 10}, nan[3] = {kNaN, 0, 0};
  const double p0[3] = {5, -10, 5}, p1[3] = {5, 10, 5};
  const D3DXVECTOR3 least{5, -10, 5}, greatest{5, 10, 5};
  double distance;
  D3DXVECTOR3 hit;
  // In this call and the next the cross product of the edges is zero: first three corners on one
  // line, then two equal corners. Such a triangle has no normal and no inside.
  EXPECT_FALSE(RayIntersectTriangle(P, Q, line, least, greatest, p0, p1, distance, hit));
  EXPECT_FALSE(RayIntersectTriangle(P, P, R, least, greatest, p0, p1, distance, hit));
  EXPECT_FALSE(RayIntersectTriangle(nan, Q, R, least, greatest, p0, p1, distance, hit));
  EXPECT_FALSE(RayIntersectTriangle(P, Q, R, least, greatest, p1, p1, distance, hit));
  const double bad[3] = {5, std::numeric_limits<double>::quiet_NaN(), 5};
  // The box passed here and below is still the valid one, so it is not the box test that has to
  // stop the NaN or the infinite end point.
  EXPECT_FALSE(RayIntersectTriangle(P, Q, R, least, greatest, bad, p1, distance, hit));
  const double far[3] = {5, -std::numeric_limits<double>::infinity(), 5};
  EXPECT_FALSE(RayIntersectTriangle(P, Q, R, least, greatest, far, p1, distance, hit));
}

TEST_F(Queries, RayGoldenOverTheTable) {
  CourseOptions options;
  options.renderFlags = {flags::kWrap, flags::kWrap};
  // The first triangle's normal points up. The second runs (40, 0), (60, 0), (40, 20), which gives
  // the cross product a y of -400, so it faces down.
  const std::vector<CourseTriangle> triangles = {Flat(0, 0, 0, 0, 20, 20, 0, 0), Flat(0, 40, 0, 60, 0, 40, 20, 1)};
  const std::string path = WriteTriangleCourse(env.dir, "golden", triangles, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 10);
  TerrainHeightInfo info;
  // A recognisable value, so the check further down can tell whether the query wrote to d.
  info.plane.d = 123.0;
  double distance = 0;
  ASSERT_TRUE(mesh.RayIntersect(D3DXVECTOR3{5, -10, 5}, D3DXVECTOR3{5, 10, 5}, info, 0, ~0u, distance));
  EXPECT_DOUBLE_EQ(distance, 10.0);
  EXPECT_DOUBLE_EQ(info.point.x, 5.0);
  // The hit point is computed in float and then widened, so the expected value has to be the
  // widened 0.0001f and not the double 0.0001.
  EXPECT_DOUBLE_EQ(info.point.y, static_cast<double>(0.0001f));
  EXPECT_DOUBLE_EQ(info.point.z, 5.0);
  EXPECT_DOUBLE_EQ(info.plane.a, 0.0);
  // Here the normal has unit length, while the height query gives the raw cross product, which for
  // this triangle would be 400. Together with the unwritten d this means that the plane of a ray
  // answer cannot be used like that of a height answer.
  EXPECT_DOUBLE_EQ(info.plane.b, 1.0);
  EXPECT_DOUBLE_EQ(info.plane.c, 0.0);
  EXPECT_EQ(info.plane.d, 123.0);  // not written
  EXPECT_EQ(info.texture, 0);
  EXPECT_EQ(info.pPatch, course.GetPatchTablePtr());
  EXPECT_FLOAT_EQ(info.vertex[1].z, 20.0f);
  EXPECT_TRUE(mesh.RayIntersect(D3DXVECTOR3{5, -10, 5}, D3DXVECTOR3{5, 10, 5}, info, 0, ~0u));
  // Reversed, or over the triangle wound the other way.
  EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{5, 10, 5}, D3DXVECTOR3{5, -10, 5}, info, 0, ~0u));
  EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{45, -10, 5}, D3DXVECTOR3{45, 10, 5}, info, 0, ~0u));
  // The travel now goes from y -10 up to y 10, against the normal of the triangle that faces down.
  EXPECT_TRUE(mesh.RayIntersect(D3DXVECTOR3{45, 10, 5}, D3DXVECTOR3{45, -10, 5}, info, 0, ~0u));
  EXPECT_DOUBLE_EQ(info.plane.b, -1.0);
  // Zero-length, not-a-number and out-of-range segments.
  EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{5, 0, 5}, D3DXVECTOR3{5, 0, 5}, info, 0, ~0u));
  // In this call and the next one end has no cell in the grid, so the query must answer false
  // before it forms a range of cells.
  EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{5, -10, 5}, D3DXVECTOR3{kNaN, 10, 5}, info, 0, ~0u));
  EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{5, -10, 5}, D3DXVECTOR3{5e30f, 10, 5}, info, 0, ~0u));
  // A box wider than the grid.
  EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{-50, -10, 5}, D3DXVECTOR3{150, 10, 5}, info, 0, ~0u));
}

TEST_F(Queries, RayMasksChooseTheFacesTested) {
  CourseOptions options;
  // The stack has texture 0 at height 0, texture 1 at 5 and texture 2 at 10. The structure bit is
  // on the upper two and the clamp bit on the top one alone, so each pair of masks picks out a
  // different nearest face.
  options.renderFlags = {flags::kWrap, flags::kStructure, flags::kStructure | flags::kClampU};
  const std::vector<CourseTriangle> stack = {Flat(0, 0, 0, 0, 20, 20, 0, 0), Flat(5, 0, 0, 0, 20, 20, 0, 1),
                                             Flat(10, 0, 0, 0, 20, 20, 0, 2)};
  const std::string path = WriteTriangleCourse(env.dir, "masks", stack, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 10);
  // A face is tested when its flags share a bit with include and those shared bits have none in
  // common with exclude. With include 0 no face qualifies.
  struct Case {
    DWORD exclude, include;
    int texture;  // -1: no hit
    double distance;
  } cases[] = {
      {0, 0, -1, 0},
      {0, ~0u, 2, 10},
      {0, flags::kStructure, 2, 10},
      // Exclude is tested against the flags within include.
      {flags::kClampU, flags::kStructure, 2, 10},
      {flags::kClampU, ~0u, 1, 15},
      {flags::kStructure, ~0u, 0, 20},
      {0, flags::kWrap, 0, 20},
      {0, flags::kTournamentOnly, -1, 0},
  };
  for (const Case& c : cases) {
    // A new info for each case keeps the answer of one case from passing for that of the next.
    TerrainHeightInfo info;
    double distance = 0;
    const bool hit = mesh.RayIntersect(D3DXVECTOR3{4, -10, 4}, D3DXVECTOR3{4, 20, 4}, info, c.exclude, c.include,
                                       distance);
    ASSERT_EQ(hit, c.texture >= 0) << c.exclude << " " << c.include;
    if (!hit) continue;
    EXPECT_EQ(info.texture, c.texture) << c.exclude << " " << c.include;
    // The distance counts from the second point at y 20, so the heights 10, 5 and 0 give 10, 15
    // and 20. The face nearest to that point wins.
    EXPECT_DOUBLE_EQ(distance, c.distance);
  }
  // From below nothing faces the segment.
  TerrainHeightInfo info;
  // The travel now goes up from y -10, along the normals of the three faces.
  EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{4, 20, 4}, D3DXVECTOR3{4, -10, 4}, info, 0, ~0u));
}

TEST_F(Queries, DegenerateFacesNeverAnswer) {
  const std::string path = WriteTriangleCourse(
      env.dir, "flat", {Flat(0, 0, 0, 0, 20, 20, 0), Flat(0, 40, 40, 40, 60, 60, 40)}, CourseOptions{{flags::kStructure}});
  std::vector<uint8_t> bytes = ReadBytes(path);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, std::span<uint8_t>(bytes)));
  tagPatch& patch = course.GetPatchTablePtr()[0];
  // m_vertices is an offset in bytes from the start of the patch, hence the step through a byte
  // pointer before the cast to vertices.
  auto* vertices = reinterpret_cast<TerrainVertex*>(reinterpret_cast<uint8_t*>(&patch) + patch.m_vertices);
  // The second triangle's corners on one line: (40, 40), (40, 60), (40, 50).
  vertices[5].x = 40;
  // The corners are moved before BuildOver, so the table is built from the flattened triangle.
  // Index 5 is the third corner of the second triangle, as the first uses 0 to 2.
  vertices[5].z = 50;
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 10);
  ASSERT_TRUE(mesh.HasTable());
  TerrainHeightInfo info;
  EXPECT_TRUE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  // The point lies exactly on the line the corners form, where edge tests that accept the edge
  // itself could let a face without area answer.
  EXPECT_FALSE(mesh.TerrainHeightFromTable(40, 45, 0, info));
  EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{40, -10, 45}, D3DXVECTOR3{40, 10, 45}, info, 0, ~0u));
  EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{30, 0, 45}, D3DXVECTOR3{50, 0, 45}, info, 0, ~0u));
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{30, 0, 45}, D3DXVECTOR3{1, 0, 0}, 20, flags::kStructure, info));
  // The sound triangle in the same table still answers: at z 3 the walk leaves it through the
  // slanted edge at x 17. So a flat face can be an obstacle too; the crossing is judged in x and
  // z.
  EXPECT_TRUE(mesh.FindObstacle(D3DXVECTOR3{2, 0, 3}, D3DXVECTOR3{1, 0, 0}, 30, flags::kStructure, info));
}

// RayWalk's last argument chooses between visiting the cells in a band along the segment and
// visiting the cells of its whole box. The box walk serves as the reference, and the band may save
// work but must not change the answer.
TEST_F(Queries, BandWalkAnswersAsTheWholeBoxWalk) {
  HeightField field;
  field.cells = 40;
  field.textures = 3;
  const std::string path = WriteHeightFieldCourse(env.dir, "band", field, {0x2, 0x2, flags::kStructure}, 100);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, field.Size(), 10);
  ASSERT_TRUE(mesh.HasTable());

  std::mt19937 random(5);
  std::uniform_real_distribution<float> along(0.0f, field.Size());
  std::uniform_int_distribution<int> grid(0, field.cells);
  int hits = 0;
  for (int i = 0; i < 600; ++i) {
    D3DXVECTOR3 p0, p1;
    if (i % 3 == 0) {
      // Through grid points, along shared edges: ties between faces.
      const float a = static_cast<float>(grid(random)) * field.spacing, b = static_cast<float>(grid(random)) * field.spacing;
      p1 = D3DXVECTOR3{a, 80, b};
      // The lower point mirrors the upper one through the middle of the field, so these segments
      // pass through its centre. They run down from y 80 to y -80, against faces that look up.
      p0 = D3DXVECTOR3{field.Size() - a, -80, field.Size() - b};
    } else {
      // Inside braces the arguments are evaluated from left to right, so x is drawn before z. With
      // parentheses the order would be open, and the same seed could give other segments.
      p1 = D3DXVECTOR3{along(random), 60, along(random)};
      p0 = D3DXVECTOR3{along(random), -60, along(random)};
    }
    // Every fourth segment looks for structure faces alone, which makes the walk continue past
    // nearer faces that do not count.
    const DWORD include = i % 4 == 0 ? flags::kStructure : ~0u;
    // Both records start out alike, so members the walk does not write, such as plane.d, cannot
    // make the byte comparison below fail.
    TerrainHeightInfo band{}, box{};
    double dBand = -1, dBox = -1;
    const bool hitBand = TerrainMeshAccess::RayWalk(mesh, p0, p1, band, 0, include, dBand, true);
    const bool hitBox = TerrainMeshAccess::RayWalk(mesh, p0, p1, box, 0, include, dBox, false);
    ASSERT_EQ(hitBand, hitBox) << i;
    if (!hitBox) continue;
    ++hits;
    // The comparison is exact on purpose. On a shared edge two faces can have the same distance,
    // and both walks must then also settle on the same face, which the comparison of the whole
    // records shows.
    EXPECT_EQ(dBand, dBox) << i;
    EXPECT_EQ(std::memcmp(&band, &box, sizeof(band)), 0) << i;
  }
  // Two walks that find nothing also agree, so a minimum of hits keeps the test from passing
  // without comparing answers.
  EXPECT_GT(hits, 300);
}

TEST_F(Queries, ObstacleWalkMeetsTheFirstCrossedFaceOfTheMask) {
  CourseOptions options;
  options.renderFlags = {flags::kWrap, flags::kStructure};
  // Two ground triangles fill the square at height 0. Their texture lacks the structure bit, so
  // the walks below cross them without stopping.
  std::vector<CourseTriangle> triangles = {Flat(0, 0, 0, 0, 100, 100, 0), Flat(0, 100, 0, 0, 100, 100, 100)};
  AddWall(triangles, 50, 0, 50, 40, 10, 1);   // along z at x = 50
  AddWall(triangles, 0, 70, 20, 70, 6, 1);    // along x at z = 70
  const std::string path = WriteTriangleCourse(env.dir, "walls", triangles, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 10);
  TerrainHeightInfo info;
  ASSERT_TRUE(mesh.FindObstacle(D3DXVECTOR3{10, 3, 20}, D3DXVECTOR3{1, 0, 0}, 100, flags::kStructure, info));
  EXPECT_NEAR(info.point.x, 50.0, 1e-4);
  EXPECT_NEAR(info.point.z, 20.0, 1e-4);
  // The walk itself is at y 3. The reported y is the top of the face that was met, so a caller can
  // compare it with its own height.
  EXPECT_DOUBLE_EQ(info.point.y, 10.0);  // the greatest corner y
  EXPECT_EQ(info.texture, 1);
  // 30 units from x 10 end at x 40, short of the wall at x 50.
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{10, 3, 20}, D3DXVECTOR3{1, 0, 0}, 30, flags::kStructure, info));
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{10, 3, 20}, D3DXVECTOR3{1, 0, 0}, 100, flags::kTournamentOnly, info));
  // At z 60 the walk passes beyond the end of the wall, which stops at z 40.
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{10, 3, 60}, D3DXVECTOR3{1, 0, 0}, 100, flags::kStructure, info));
  // Along z the walk keeps its column.
  ASSERT_TRUE(mesh.FindObstacle(D3DXVECTOR3{10, 3, 10}, D3DXVECTOR3{0, 0, 1}, 100, flags::kStructure, info));
  EXPECT_NEAR(info.point.z, 70.0, 1e-4);
  EXPECT_DOUBLE_EQ(info.point.y, 6.0);
  // The wall at z 70 ends at x 20, and at x 30 the walk runs parallel to the other wall.
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{30, 3, 10}, D3DXVECTOR3{0, 0, 1}, 100, flags::kStructure, info));
  // Backwards, diagonally through cell corners and with a tiny x.
  EXPECT_TRUE(mesh.FindObstacle(D3DXVECTOR3{80, 3, 30}, D3DXVECTOR3{-1, 0, 0}, 100, flags::kStructure, info));
  ASSERT_TRUE(mesh.FindObstacle(D3DXVECTOR3{30, 3, 10}, D3DXVECTOR3{0.7071f, 0, 0.7071f}, 100, flags::kStructure, info));
  // From (30, 10) both coordinates grow alike, so x 50 is reached at z 30.
  EXPECT_NEAR(info.point.z, 30.0, 1e-3);
  EXPECT_TRUE(mesh.FindObstacle(D3DXVECTOR3{70, 3, 10}, D3DXVECTOR3{-0.7071f, 0, 0.7071f}, 100, flags::kStructure, info));
  // With such a small x the next column border is millions of units away, and the walk has to step
  // through the rows without losing its way.
  EXPECT_TRUE(mesh.FindObstacle(D3DXVECTOR3{10, 3, 10}, D3DXVECTOR3{0.000001f, 0, 1}, 100, flags::kStructure, info));
  // No distance: no cell is tested, even the one holding the wall; any
  // distance tests the first cell up to its edge.
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{49.6f, 3, 20}, D3DXVECTOR3{1, 0, 0}, 0, flags::kStructure, info));
  // The point x 49.6 is already in column 5, which starts at 49.5. The distance 0.1 would end at
  // 49.7, yet the wall at x 50 is found because the cell is tested up to its far border.
  EXPECT_TRUE(mesh.FindObstacle(D3DXVECTOR3{49.6f, 3, 20}, D3DXVECTOR3{1, 0, 0}, 0.1f, flags::kStructure, info));
  // From x 49, in column 4, the border at 49.5 is exactly 0.5 away. The walk has used up its
  // distance there and does not enter the column that holds the wall.
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{49, 3, 20}, D3DXVECTOR3{1, 0, 0}, 0.5f, flags::kStructure, info));
  // Walks that leave the grid, or go nowhere, end.
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{10, 3, 90}, D3DXVECTOR3{1, 0, 0}, 1e30f, flags::kStructure, info));
  // With a zero direction no cell border is ever reached and with an infinite distance the length
  // never runs out, so the walk needs another reason to stop.
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{10, 3, 90}, D3DXVECTOR3{0, 0, 0}, std::numeric_limits<float>::infinity(),
                                 flags::kStructure, info));
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{10, 3, 90}, D3DXVECTOR3{kNaN, 0, kNaN}, 100, flags::kStructure, info));
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{kNaN, 3, 90}, D3DXVECTOR3{1, 0, 0}, 100, flags::kStructure, info));
  // The wall is 550 units ahead, well within 1000, but a walk that starts outside the grid is not
  // moved up to its border.
  EXPECT_FALSE(mesh.FindObstacle(D3DXVECTOR3{-500, 3, 20}, D3DXVECTOR3{1, 0, 0}, 1000, flags::kStructure, info));
}

// Where FindObstacle follows a path through many cells, this query looks at the faces of one table
// entry, from the last to the first, and returns the first one that the path crosses in x and z.
TEST_F(Queries, CellCrossingTakesTheLastCrossedFaceOfTheBucket) {
  CourseOptions options;
  options.renderFlags = {flags::kStructure, flags::kStructure | flags::kSplashable, flags::kWrap};
  std::vector<CourseTriangle> triangles;
  // The walls stand at x 51 and x 53 with heights 4 and 8, and a flat triangle lies around them.
  // The different textures and heights identify the face that answered.
  AddWall(triangles, 51, 0, 51, 9, 4, 0);
  AddWall(triangles, 53, 0, 53, 9, 8, 1);
  triangles.push_back(Flat(0, 50, 2, 50, 8, 58, 2, 2));
  const std::string path = WriteTriangleCourse(env.dir, "crossing", triangles, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 10);
  const int entry = 5;  // row 0, column 5: x 49.5 to 59.5
  const THMapBucket* bucket = mesh.Bucket(entry);
  ASSERT_NE(bucket, nullptr);
  // Two triangles for each wall and one flat one. The count makes sure that all of them share this
  // entry before their order is tested.
  ASSERT_EQ(int{bucket->m_faceCount}, 5);
  // Both walls cross the path; walked from the last face, the second wall's
  // (added later) comes first.
  TerrainHeightInfo info;
  ASSERT_TRUE(mesh.RayIntersect2DBucket(entry, D3DXVECTOR3{58, 0, 5}, D3DXVECTOR3{50, 0, 5}, info, flags::kStructure));
  EXPECT_EQ(info.texture, 1);
  EXPECT_NEAR(info.point.x, 53.0, 1e-6);
  EXPECT_NEAR(info.point.z, 5.0, 1e-6);
  // The selection is by the mask's bits being set (opposite to the height query).
  ASSERT_TRUE(mesh.RayIntersect2DBucket(entry, D3DXVECTOR3{58, 0, 5}, D3DXVECTOR3{50, 0, 5}, info, flags::kSplashable));
  EXPECT_EQ(info.texture, 1);
  EXPECT_NEAR(info.point.x, 53.0, 1e-6);
  // The reported y is again the greatest corner of the crossed face, although the path runs at y
  // 0.
  EXPECT_DOUBLE_EQ(info.point.y, 8.0);
  // The mask now leaves just the flat triangle, which is crossed at its edges as seen from above.
  ASSERT_TRUE(mesh.RayIntersect2DBucket(entry, D3DXVECTOR3{58, 0, 5}, D3DXVECTOR3{50, 0, 5}, info, flags::kWrap));
  EXPECT_EQ(info.texture, 2);
  // The path stops at x 54 and does not reach the wall at x 53.
  EXPECT_FALSE(mesh.RayIntersect2DBucket(entry, D3DXVECTOR3{58, 0, 5}, D3DXVECTOR3{54, 0, 5}, info, flags::kSplashable));
  // A path without length crosses no edge, even though this point lies inside the flat triangle
  // and the mask excludes nothing.
  EXPECT_FALSE(mesh.RayIntersect2DBucket(entry, D3DXVECTOR3{52, 0, 5}, D3DXVECTOR3{52, 0, 5}, info, ~0u));
  EXPECT_FALSE(mesh.RayIntersect2DBucket(-1, D3DXVECTOR3{58, 0, 5}, D3DXVECTOR3{50, 0, 5}, info, ~0u));
  EXPECT_FALSE(mesh.RayIntersect2DBucket(mesh.BucketCount(), D3DXVECTOR3{58, 0, 5}, D3DXVECTOR3{50, 0, 5}, info, ~0u));
  // Entry 70 is row 7, column 0. It is within the table but has no faces, unlike the two entries
  // before, which are outside it.
  EXPECT_FALSE(mesh.RayIntersect2DBucket(70, D3DXVECTOR3{58, 0, 5}, D3DXVECTOR3{50, 0, 5}, info, ~0u));
}

// The tree query needs a current course but no table: the mesh below is never built. The test
// first makes a tree model, puts it in a library, and compiles a course that places it once.
TEST_F(Queries, TreeWalkMeetsTreeBoxesOfTheCurrentCourse) {
  tagPolyObject* tree = CreateEmptyPolyObject(1);
  ASSERT_NE(tree->CreateGroup(0, 1, 3, 0, nullptr, 0), nullptr);
  tree->PointsOf(0)[0] = Corner(-1, 0, -3);
  tree->PointsOf(0)[1] = Corner(-1, 6, 1);
  tree->PointsOf(0)[2] = Corner(4, 0, -3);
  tree->PolysOf(0)[0] = tagPolyTriangle{{0, 1, 2}};
  tree->SetExtents(-1, 0, -3);
  tree->UpdateExtents(4, 6, 1);
  {
    // The inner block ends the file object's life before the tree is read back for the library.
    TFile file;
    ASSERT_TRUE(file.Open(env.dir.file("tree.bin").c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, 0644));
    ASSERT_TRUE(tree->Write(file));
  }
  DeletePolyObject(tree);
  GUID library = WriteRegisteredLibrary(env.dir.file("trees.QZB"), {0x2}, ReadBytes(env.dir.file("tree.bin")));
  GUID id = TestGuid(2);
  GameCompiler compiler(&id, 0, 0, 100, 100, "Trees", 50);
  const TerrainVertex ground[3] = {Corner(0, 0, 0), Corner(0, 0, 100), Corner(100, 0, 0)};
  const uint32_t corners[3] = {0, 1, 2};
  ASSERT_TRUE(compiler.AddTerrainPolys(0, &library, 3, ground, 1, corners));
  tagPolyObject* locator = CreateEmptyPolyObject(0);
  // The locator spans x 60 to 64 and z 10 to 14. Its centre, (62, 12), is also the centre of the
  // tree's box in the checks below.
  locator->SetExtents(60, 2, 10);
  locator->UpdateExtents(64, 3, 14);
  ASSERT_TRUE(compiler.Add3DObject(locator, nullptr, 0.5f, 0, &library));
  // The locator still belongs to the test after Add3DObject, and is freed before the course is
  // written.
  DeletePolyObject(locator);
  ASSERT_TRUE(compiler.Write(env.dir.file("trees.QZK").c_str()));

  CTerrainMesh mesh;
  const D3DXVECTOR3 east{1, 0, 0};
  g_pCurrentCourse = nullptr;
  EXPECT_FALSE(mesh.FindTreeObstacle(D3DXVECTOR3{0, 0, 12}, east, 100));
  {
    CourseManager course(nullptr);
    ASSERT_TRUE(OpenInView(course, env.dir.file("trees.QZK")));
    // The manager clears the current course when it goes.
    g_pCurrentCourse = &course;
    // The tree's box runs from (57, 7) to (67, 17).
    EXPECT_TRUE(mesh.FindTreeObstacle(D3DXVECTOR3{0, 0, 12}, east, 100));
    // The walk starts at x 0, so a distance of 57 just touches the near side of the box, and
    // touching counts. One unit less misses it.
    EXPECT_TRUE(mesh.FindTreeObstacle(D3DXVECTOR3{0, 0, 12}, east, 57));
    EXPECT_FALSE(mesh.FindTreeObstacle(D3DXVECTOR3{0, 0, 12}, east, 56));
    EXPECT_FALSE(mesh.FindTreeObstacle(D3DXVECTOR3{0, 0, 30}, east, 100));
    // Going towards -z from 40, the walk reaches the far side of the box at z 17 after 23 of its
    // 30 units.
    EXPECT_TRUE(mesh.FindTreeObstacle(D3DXVECTOR3{62, 0, 40}, D3DXVECTOR3{0, 0, -1}, 30));
    // Unlike FindObstacle, which tests no cell when the distance is 0, this query still tests the
    // starting point.
    EXPECT_TRUE(mesh.FindTreeObstacle(D3DXVECTOR3{62, 0, 12}, east, 0));  // a point in the box
    EXPECT_FALSE(mesh.FindTreeObstacle(D3DXVECTOR3{kNaN, 0, 12}, east, 100));
  }
  EXPECT_EQ(g_pCurrentCourse, nullptr);
  EXPECT_FALSE(mesh.FindTreeObstacle(D3DXVECTOR3{0, 0, 12}, east, 100));
}

TEST_F(Queries, CameraNeedsTerrainInEveryCellAroundAndRoomToTheBorders) {
  std::vector<CourseTriangle> ground;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      const float x = 10.0f * static_cast<float>(i), z = 10.0f * static_cast<float>(j);
      // Cells begin half a unit below the squares, so cell 5 still touches ground between 49.5 and
      // 50. Cell 6, from 59.5 to 69.5, lies wholly in the hole. Two squares each way are therefore
      // needed to leave a single empty cell.
      if (x >= 50 && x < 70 && z >= 50 && z < 70) continue;  // a hole of 2 by 2 squares
      ground.push_back(Flat(0, x, z, x, z + 10, x + 10, z));
      ground.push_back(Flat(0, x + 10, z, x, z + 10, x + 10, z + 10));
    }
  CourseOptions options;
  options.size = 200;
  const std::string path = WriteTriangleCourse(env.dir, "camera", ground, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 200, 10);
  ASSERT_EQ(mesh.Columns(), 20);
  ASSERT_EQ(mesh.Bucket(6 * 20 + 6), nullptr);  // the cell the hole leaves empty
  struct Case {
    float x, z;
    bool valid;
  } cases[] = {
      {150, 150, true},  {25, 150, false}, {35, 150, true},  {165, 150, true}, {175, 150, false},
      {150, 25, false},  {150, 35, true},  {95, 65, false},  {105, 65, true},  {65, 95, false},
      {65, 105, true},   {kNaN, 150, false}, {1e30f, 150, false},
  };
  // The results fit a margin of three cells on each side. x 25 is column 2 and too near the
  // border, while 35 is column 3; 165 is column 16, with 17 to 19 beyond it, and 175 is one too
  // far. From x 95, column 9, three cells back is the empty cell 6; from 105 it is cell 7, which
  // has ground.
  for (const Case& c : cases) EXPECT_EQ(mesh.IsValidCameraLocation(c.x, c.z), c.valid) << c.x << ", " << c.z;
  ScopedCurrentCourse current(&course);
  mesh.UseTHMap(true);
  // The location was valid a moment ago in table mode. In mapped mode the answer is false, even
  // with a current course and a table in place.
  EXPECT_FALSE(mesh.IsValidCameraLocation(150, 150));
  mesh.UseTHMap(false);
  mesh.Release();
  EXPECT_FALSE(mesh.IsValidCameraLocation(150, 150));
}

TEST_F(Queries, SkirtProximityRunsAlongTheSkirtsU) {
  CourseOptions options;
  options.renderFlags = {flags::kWrap, flags::kClampU, flags::kWrap};
  // The skirt: P (10, 10) u 0 v 0, Q (14, 10) u 1 v 0, R (10, 13) u 0 v 1,
  // 2 above the ground at y 0; the ground comes after it in the cell.
  const CourseTriangle skirt{{Corner(10, 2, 10, 0xFF808080u, 0, 0), Corner(14, 2, 10, 0xFF808080u, 1, 0),
                              Corner(10, 2, 13, 0xFF808080u, 0, 1)},
                             1};
  const std::string withGround =
      WriteTriangleCourse(env.dir, "skirt", {Flat(0, 0, 0, 0, 30, 30, 0, 0), skirt, Flat(5, 0, 60, 0, 80, 20, 60, 2)},
                          options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, withGround));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 20);
  // Cells are 20 wide here, so entry 0 covers x and z up to 19.5 and holds both the skirt and part
  // of the ground.
  const THMapBucket* cell = mesh.Bucket(0);
  ASSERT_NE(cell, nullptr);
  // m_faces holds indices into FaceAttributes, whose low 16 bits give the face's texture. The
  // order within a cell comes from building the table, so the test checks it instead of trusting
  // the order of the list above.
  ASSERT_EQ(mesh.FaceAttributes()[cell->m_faces[cell->m_faceCount - 1]] & 0xFFFF, 0u) << "the last face is ground";
  struct Case {
    double x, z;
    float proximity;
  } cases[] = {{10, 10, 0.0f}, {12, 10, 0.5f}, {14, 10, 1.0f}, {16, 10, 1.5f}, {12, 12, 0.5f}};
  // The proximity is u at the given point, continued beyond the triangle: u grows by 1 over the 4
  // units from x 10 to 14, so x 16 gives 1.5. Moving along z changes nothing, as (12, 12) shows.
  for (const Case& c : cases) {
    // Reset for each case, so that a height left over from the one before cannot pass the check.
    float height = -1;
    EXPECT_NEAR(mesh.GetProximityToSkirt(c.x, c.z, height), c.proximity, 1e-6) << c.x << ", " << c.z;
    EXPECT_FLOAT_EQ(height, 2.0f);
  }
  // No skirt in the cell, outside the grid, no table.
  float height = -1;
  // This cell is not empty; it holds the third triangle, whose texture is no skirt. FLT_MAX stands
  // for "no skirt", so a caller that looks for a small proximity needs no separate test.
  EXPECT_EQ(mesh.GetProximityToSkirt(10, 70, height), FLT_MAX);
  EXPECT_EQ(mesh.GetProximityToSkirt(-500, 10, height), FLT_MAX);
  EXPECT_EQ(mesh.GetProximityToSkirt(std::numeric_limits<double>::quiet_NaN(), 10, height), FLT_MAX);
  // The three failed queries left the height alone, so a caller must check the result before using
  // it.
  EXPECT_EQ(height, -1.0f);

  // Without ground under the nearest corner the height is 1.
  const std::string alone = WriteTriangleCourse(env.dir, "alone", {skirt, Flat(0, 0, 60, 0, 80, 20, 60, 0)}, options);
  CourseManager bare(nullptr);
  ASSERT_TRUE(OpenInView(bare, alone));
  CTerrainMesh mesh2;
  BuildOver(mesh2, bare, 100, 20);
  // The proximity is the same as with ground, so the missing ground affects the height alone.
  EXPECT_NEAR(mesh2.GetProximityToSkirt(16, 10, height), 1.5f, 1e-6);
  EXPECT_EQ(height, 1.0f);
  mesh2.Release();
  EXPECT_EQ(mesh2.GetProximityToSkirt(16, 10, height), FLT_MAX);
}

TEST_F(Queries, ASkirtWithoutLengthAlongVGivesNoPosition) {
  CourseOptions options;
  options.renderFlags = {flags::kClampU};
  // These are the corners of the skirt in the test before, but with v 0.5 at all three. In texture
  // space they lie on one line and enclose no area, so there is nothing to divide by when x and z
  // are related to u.
  const CourseTriangle flatV{{Corner(10, 2, 10, 0xFF808080u, 0, 0.5f), Corner(14, 2, 10, 0xFF808080u, 1, 0.5f),
                              Corner(10, 2, 13, 0xFF808080u, 0, 0.5f)},
                             0};
  const std::string path = WriteTriangleCourse(env.dir, "flatv", {flatV}, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 20);
  float height = -1;
  // With a proper v this point gave 0.5. Here the skirt is treated as if it were absent, and the
  // height stays unwritten.
  EXPECT_EQ(mesh.GetProximityToSkirt(12, 10, height), FLT_MAX);
  EXPECT_EQ(height, -1.0f);
}
