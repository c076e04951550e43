// The THMap table build: which polygons go in, the grid and its cells, the
// order of the faces in a cell, and the builds that are refused.
#include "course/TerrainMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "tests/course/TerrainCourses.h"
#include "tests/course/TerrainMeshAccess.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"

using namespace testing_support;
namespace flags = TextureRenderFlags;

namespace {

// The faces of table entry `index`, by their textures.
std::vector<int> BucketTextures(const CTerrainMesh& mesh, int index) {
  // An entry without faces has no bucket and gives an empty list. m_faces holds face numbers,
  // which index the attributes; the low 16 bits of an attribute are the texture.
  std::vector<int> textures;
  if (const THMapBucket* bucket = mesh.Bucket(index))
    for (int k = 0; k < bucket->m_faceCount; ++k)
      textures.push_back(static_cast<int>(mesh.FaceAttributes()[bucket->m_faces[k]] & 0xFFFF));
  return textures;
}

std::vector<int> FilledEntries(const CTerrainMesh& mesh) {
  std::vector<int> entries;
  for (int i = 0; i < mesh.BucketCount(); ++i)
    if (mesh.Bucket(i)) entries.push_back(i);
  return entries;
}

std::vector<int> FaceTextures(const CTerrainMesh& mesh) {
  std::vector<int> textures;
  for (int f = 0; f < mesh.FaceCount(); ++f) textures.push_back(static_cast<int>(mesh.FaceAttributes()[f] & 0xFFFF));
  return textures;
}

class TableBuild : public ::testing::Test {
protected:
  void Build(CTerrainMesh& mesh, CourseManager& course, D3DXVECTOR3 least, D3DXVECTOR3 greatest, int cell,
             int level = kAnyLevel) {
    mesh.CreateTHMapTable(&course, least, greatest, level, cell, cell);
  }
  TerrainTestEnv env;
};

}  // namespace

TEST_F(TableBuild, GridOfTheBoxAndCellSize) {
  const std::string path = WriteTriangleCourse(env.dir, "grid", {Flat(0, 0, 0, 0, 20, 20, 0)});
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  // Here only y is the wrong way round, and the build still goes through, unlike the one further
  // down whose x and z are reversed. Min().y comes out as 0, not 5.
  Build(mesh, course, D3DXVECTOR3{0, 5, 0}, D3DXVECTOR3{100, 0, 50}, 10);
  ASSERT_TRUE(mesh.HasTable());
  EXPECT_EQ(mesh.Min().y, 0.0f);
  EXPECT_EQ(mesh.Max().x, 100.0f);
  EXPECT_EQ(mesh.Columns(), 10);
  EXPECT_EQ(mesh.Rows(), 5);
  // The table has one column and one row more than the grid: (10 + 1) * (5 + 1). The second build
  // below gives (9 + 1) * (3 + 1) = 40.
  EXPECT_EQ(mesh.BucketCount(), 66);
  EXPECT_EQ(TerrainMeshAccess::MaxPatchLevel(mesh), kAnyLevel);
  EXPECT_EQ(TerrainMeshAccess::Course(mesh), &course);
  // Columns and rows are truncated.
  Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{99.9f, 0, 35}, 10);
  EXPECT_EQ(mesh.Columns(), 9);
  EXPECT_EQ(mesh.Rows(), 3);
  EXPECT_EQ(mesh.BucketCount(), 40);
}

TEST_F(TableBuild, FacesGoIntoTheCellsOfTheirFlooredAndCeiledBox) {
  CourseOptions options;
  options.renderFlags = {flags::kWrap, flags::kWrap};
  const std::vector<CourseTriangle> triangles = {
      // x 3.2 to 14.9, z 0.5 to 0.7: columns Column(3) = 0 to Column(15) = 1, row 0.
      {{Corner(3.2f, 1.5f, 0.5f), Corner(14.9f, 7.2f, 0.7f), Corner(9, 2, 0.5f)}, 0},
      // x 95 to 110 in row 0 runs past the last column into row 1's first two.
      {{Corner(95, -3.5f, 1), Corner(110, 0, 1), Corner(100, 0, 4)}, 1}};
  const std::string path = WriteTriangleCourse(env.dir, "cells", triangles, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 50}, 10);
  ASSERT_TRUE(mesh.HasTable());
  // An entry's number is row * 10 + column, so columns 9 to 11 of row 0 are entries 9 to 11, and
  // the last two are shared with row 1.
  EXPECT_EQ(FilledEntries(mesh), (std::vector<int>{0, 1, 9, 10, 11}));
  EXPECT_EQ(BucketTextures(mesh, 0), std::vector<int>{0});
  EXPECT_EQ(BucketTextures(mesh, 1), std::vector<int>{0});
  for (int entry : {9, 10, 11}) EXPECT_EQ(BucketTextures(mesh, entry), std::vector<int>{1}) << entry;
  // Heights: floor of the least corner y, ceil of the greatest.
  EXPECT_EQ(int{mesh.Bucket(0)->m_minHeight}, 1);
  EXPECT_EQ(int{mesh.Bucket(0)->m_maxHeight}, 8);
  // Floor is not truncation: -3.5 becomes -4, where cutting off the fraction would give -3 and
  // leave the lowest corner below the cell's range.
  EXPECT_EQ(int{mesh.Bucket(10)->m_minHeight}, -4);
  EXPECT_EQ(int{mesh.Bucket(10)->m_maxHeight}, 0);
}

// The expected order is not a plain sort by kind. It fits faces going in one at a time:
// tournament-only in front, structures and skirts in second place, others at the end. The second
// case then grows as 0; 0 1; 0 2 1; 3 0 2 1; 3 4 0 2 1. In the first case skirt 1 therefore stays
// behind the plain face 0.
TEST_F(TableBuild, TournamentThenStructureThenSkirtFacesComeFirstInACell) {
  struct Case {
    std::vector<uint32_t> textures;  // one face of each, in this order
    std::vector<int> expected;       // the textures of the cell's faces
  } cases[] = {
      {{flags::kWrap, flags::kClampU, flags::kTournamentOnly}, {2, 0, 1}},
      {{flags::kClampU, flags::kWrap, flags::kStructure, flags::kTournamentOnly, flags::kClampU}, {3, 4, 0, 2, 1}},
      {{flags::kWrap, flags::kWrap, flags::kWrap}, {0, 1, 2}},
  };
  int n = 0;
  for (const Case& c : cases) {
    CourseOptions options;
    options.renderFlags = c.textures;
    std::vector<CourseTriangle> triangles;
    // Every texture gets the same triangle, with x and z from 1 to 8, so all the faces share cell
    // 0 and only their textures tell them apart.
    for (size_t t = 0; t < c.textures.size(); ++t) triangles.push_back(Flat(0, 1, 1, 1, 8, 8, 1, static_cast<int>(t)));
    const std::string path = WriteTriangleCourse(env.dir, "order" + std::to_string(n++), triangles, options);
    CourseManager course(nullptr);
    ASSERT_TRUE(OpenInView(course, path));
    CTerrainMesh mesh;
    Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 100}, 10);
    ASSERT_TRUE(mesh.HasTable());
    EXPECT_EQ(FaceTextures(mesh).size(), c.textures.size());
    EXPECT_EQ(BucketTextures(mesh, 0), c.expected);
  }
}

TEST_F(TableBuild, TransparentGroupsStayOutExceptSkirts) {
  CourseOptions options;
  options.renderFlags = {flags::kWrap, flags::kAlpha, flags::kAlpha | flags::kClampU, flags::kClampU};
  std::vector<CourseTriangle> triangles;
  // Triangle t starts at x 20 * t, so the probes below pick a texture by x: 21 lies on texture 1,
  // which is left out, and 41 on texture 2, which is transparent but also a skirt.
  for (int t = 0; t < 4; ++t) {
    const float x = 20.0f * static_cast<float>(t);
    triangles.push_back(Flat(0, x, 0, x, 10, x + 10, 0, t));
  }
  const std::string path = WriteTriangleCourse(env.dir, "alpha", triangles, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 100}, 10);
  ASSERT_TRUE(mesh.HasTable());
  EXPECT_EQ(FaceTextures(mesh), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(mesh.VertexCount(), 9);
  TerrainHeightInfo info;
  EXPECT_FALSE(mesh.TerrainHeightFromTable(21, 2, 0, info));
  EXPECT_TRUE(mesh.TerrainHeightFromTable(41, 2, 0, info));
}

TEST_F(TableBuild, PatchesOutOfViewOrAboveTheLevelContributeNothing) {
  CourseOptions options;
  options.patchWidth = 50;
  const std::vector<CourseTriangle> triangles = {Flat(0, 5, 5, 5, 20, 20, 5), Flat(0, 55, 5, 55, 20, 70, 5)};
  const std::string path = WriteTriangleCourse(env.dir, "view", triangles, options);
  CourseManager course(nullptr);
  // Opened without OpenInView, so that the test itself chooses the patches in view. All four are
  // loaded, which leaves the view flag and the level as the only reasons for a patch to be
  // missing.
  ASSERT_TRUE(course.Init(path.c_str(), true));
  ASSERT_EQ(course.PatchCount(), 4);
  tagPatch* patches = course.GetPatchTablePtr();
  for (int i = 0; i < 4; ++i) course.LoadAPatch(i);
  patches[0].MakeInView(true);
  CTerrainMesh mesh;
  // Every call rebuilds the same mesh. A refused build must therefore take the previous table
  // away, or the last count in this test would not be 0.
  auto facesAt = [&](int level) {
    Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 100}, 10, level);
    return mesh.HasTable() ? mesh.FaceCount() : 0;
  };
  EXPECT_EQ(facesAt(kAnyLevel), 1);
  // Patch 1 in view at detail level 3.
  patches[1].m_flags = static_cast<uint8_t>(tagPatch::kInView | 3 << 2);
  EXPECT_EQ(facesAt(2), 1);
  EXPECT_EQ(facesAt(3), 2);
  EXPECT_EQ(facesAt(kAnyLevel), 2);
  // Nothing in view: no table.
  for (int i = 0; i < 4; ++i) patches[i].MakeInView(false);
  EXPECT_EQ(facesAt(kAnyLevel), 0);
  EXPECT_NE(env.log.Text().find("The terrain table was not built: no polygon of an in-view patch goes into it"),
            std::string::npos);
}

TEST_F(TableBuild, WeldingJoinsTheVerticesThatPatchesAndGroupsRepeat) {
  HeightField field;
  field.cells = 12;
  field.textures = 2;
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, WriteHeightFieldCourse(env.dir, "weld", field, {0x2, 0x2}, 50)));
  CTerrainMesh mesh;
  Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{field.Size(), 0, field.Size()}, 10);
  ASSERT_TRUE(mesh.HasTable());
  // Each of the 144 cells gives two faces, and together they use 169 grid points. Unwelded, the
  // points along patch borders and between textures would be counted more than once.
  EXPECT_EQ(mesh.FaceCount(), 2 * 12 * 12);
  EXPECT_EQ(mesh.VertexCount(), 13 * 13);
  // Each face's attribute names its patch and its texture.
  for (int f = 0; f < mesh.FaceCount(); ++f) {
    const DWORD attribute = mesh.FaceAttributes()[f];
    // The upper 16 bits are the patch number; patches 50 wide cut this field into 3 by 3. The
    // check stops the test before a wrong number is used as an index.
    ASSERT_LT(attribute >> 16, 9u);
    const tagPatch& patch = course.GetPatchTablePtr()[attribute >> 16];
    for (int k = 0; k < 3; ++k) {
      const THMapVertex& v = mesh.Vertices()[mesh.Faces()[3 * f + k]];
      // Both bounds are inclusive, because a welded vertex on a border serves the patches on
      // either side.
      EXPECT_GE(v.x, static_cast<float>(patch.m_x));
      EXPECT_LE(v.x, static_cast<float>(patch.m_x + patch.m_width));
    }
  }
  // A second build replaces the first.
  Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{field.Size(), 0, field.Size()}, 40);
  ASSERT_TRUE(mesh.HasTable());
  EXPECT_EQ(mesh.Columns(), 3);
  TerrainHeightInfo info;
  EXPECT_TRUE(mesh.TerrainHeightFromTable(55, 61, 0, info));
  EXPECT_NEAR(info.point.y, field.Interpolated(55, 61), 1e-4);
}

TEST_F(TableBuild, ARepeatedCornerOrAnIndexOutsideTheGroupRefusesTheWholeBuild) {
  const std::string path =
      WriteTriangleCourse(env.dir, "bad", {Flat(0, 0, 0, 0, 20, 20, 0), Flat(0, 40, 40, 40, 60, 60, 40)});
  const std::vector<uint8_t> good = ReadBytes(path);
  // The second triangle has corners 3, 4 and 5. Setting its second corner to 3 repeats the first,
  // and 6 is the first index past the group's six vertices.
  struct Case {
    const char* name;
    uint16_t corner1;  // the second corner of the second triangle
  } cases[] = {{"repeated corner", 3}, {"outside the group", 6}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    CourseManager course(nullptr);
    ASSERT_TRUE(OpenInView(course, std::span<uint8_t>(bytes)));
    tagPatch& patch = course.GetPatchTablePtr()[0];
    // m_triangles is an offset in bytes from the start of the patch. The triangle is copied out
    // and back with memcpy, which asks nothing of its alignment.
    uint8_t* triangles = reinterpret_cast<uint8_t*>(&patch) + patch.m_triangles;
    tagPolyTriangle second;
    std::memcpy(&second, triangles + sizeof(second), sizeof(second));
    ASSERT_EQ(second.v[0], 3) << "the triangles are in the order they were added";
    second.v[1] = c.corner1;
    std::memcpy(triangles + sizeof(second), &second, sizeof(second));

    CTerrainMesh probe;
    // CreateTHMapTable returns no result, so the error code is read from the mesh step itself, on
    // a separate mesh.
    EXPECT_EQ(TerrainMeshAccess::CreateMesh(probe, &course), D3DXERR_INVALIDMESH) << c.name;
    CTerrainMesh mesh;
    env.log.Clear();
    mesh.CreateTHMapTable(&course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 100}, kAnyLevel, 10, 10);
    EXPECT_FALSE(mesh.HasTable()) << c.name;
    TerrainHeightInfo info;
    // The point lies on the first triangle, which is intact, so this shows that one bad triangle
    // costs the whole table.
    EXPECT_FALSE(mesh.TerrainHeightFromTable(2, 2, 0, info));
    EXPECT_NE(env.log.Text().find("patch 0, group 0, triangle 1"), std::string::npos) << env.log.Text();
  }
}

TEST_F(TableBuild, BadBoxesCellsAndCoursesBuildNoTable) {
  const std::string path = WriteTriangleCourse(env.dir, "refused", {Flat(0, 0, 0, 0, 20, 20, 0)});
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CourseManager closed(nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The two oversized boxes fail for different reasons. 1e30 columns do not fit an int; a million
  // columns and a million rows each do, but they make 10^12 cells.
  struct Case {
    const char* name;
    CourseManager* course;
    D3DXVECTOR3 least, greatest;
    int cellWidth, cellDepth;
    const char* logged;
  } cases[] = {
      {"cell width 0", &course, {0, 0, 0}, {100, 0, 100}, 0, 10, "the cell size 0 by 10 is not above 0"},
      {"negative cell depth", &course, {0, 0, 0}, {100, 0, 100}, 10, -5, "the cell size 10 by -5"},
      {"corners the wrong way round", &course, {100, 0, 100}, {0, 0, 0}, 10, 10, "the wrong way round"},
      {"a corner not a number", &course, {nan, 0, 0}, {100, 0, 100}, 10, 10, "not finite"},
      {"a box beyond int range", &course, {0, 0, 0}, {1e30f, 0, 100}, 1, 10, "out of range"},
      {"too many cells", &course, {0, 0, 0}, {1e6f, 0, 1e6f}, 1, 1, "is too large"},
      {"no course", nullptr, {0, 0, 0}, {100, 0, 100}, 10, 10, "no course is open"},
      {"a closed course", &closed, {0, 0, 0}, {100, 0, 100}, 10, 10, "no course is open"},
  };
  for (const Case& c : cases) {
    CTerrainMesh mesh;
    // All cases write to the same log, so without this the message of an earlier case could
    // satisfy the searches below.
    env.log.Clear();
    mesh.CreateTHMapTable(c.course, c.least, c.greatest, kAnyLevel, c.cellWidth, c.cellDepth);
    EXPECT_FALSE(mesh.HasTable()) << c.name;
    TerrainHeightInfo info;
    EXPECT_FALSE(mesh.TerrainHeightFromTable(2, 2, 0, info)) << c.name;
    EXPECT_FALSE(mesh.RayIntersect(D3DXVECTOR3{2, 10, 2}, D3DXVECTOR3{2, -10, 2}, info, 0, ~0u)) << c.name;
    const std::string text = env.log.Text();
    EXPECT_NE(text.find("The terrain table was not built"), std::string::npos) << c.name;
    EXPECT_NE(text.find(c.logged), std::string::npos) << c.name << ": " << text;
  }
  // Without the display's device there is no mesh.
  CDisplay bare;
  // bare is passed to nothing, so its construction alone must change the outcome and has to come
  // before this build. The course and the box are ones that build elsewhere in these tests.
  CTerrainMesh mesh;
  mesh.CreateTHMapTable(&course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 100}, kAnyLevel, 10, 10);
  EXPECT_FALSE(mesh.HasTable());
}

TEST_F(TableBuild, ACellOfMoreFacesThanItCanCountIsRefused) {
  HeightField field;
  // A cell can count to 65535, and 182 is the smallest field to pass that: 181 cells a side would
  // give 65522 faces.
  field.cells = 182;  // 66248 faces
  field.textures = 1;
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, WriteHeightFieldCourse(env.dir, "full", field, {0x2}, 500)));
  CTerrainMesh mesh;
  // The cell is larger than the whole field, so every face falls into entry 0. Cells of 1000 then
  // spread the same faces over several entries, and none is overfull.
  Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{field.Size(), 0, field.Size()}, 4000);
  EXPECT_FALSE(mesh.HasTable());
  EXPECT_NE(env.log.Text().find("table entry 0 would hold 66248 faces, more than 65535"), std::string::npos);
  Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{field.Size(), 0, field.Size()}, 1000);
  EXPECT_TRUE(mesh.HasTable());
}

TEST_F(TableBuild, AFaceThatIsNotANumberGoesIntoNoCell) {
  const std::string path =
      WriteTriangleCourse(env.dir, "nan", {Flat(0, 0, 0, 0, 20, 20, 0), Flat(0, 40, 40, 40, 60, 60, 40)});
  std::vector<uint8_t> bytes = ReadBytes(path);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, std::span<uint8_t>(bytes)));
  tagPatch& patch = course.GetPatchTablePtr()[0];
  TerrainVertex* vertices = reinterpret_cast<TerrainVertex*>(reinterpret_cast<uint8_t*>(&patch) + patch.m_vertices);
  // Vertex 3 is the first corner of the second triangle. Only its x is changed, so a single
  // coordinate is enough to keep the face out of the cells.
  vertices[3].x = std::numeric_limits<float>::quiet_NaN();
  CTerrainMesh mesh;
  Build(mesh, course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 100}, 10);
  ASSERT_TRUE(mesh.HasTable());
  // The face still counts in the mesh; it is missing from the cells alone. Queries look for faces
  // through the cells, so the probe at (42, 42) misses although it lies within the triangle as it
  // was written.
  EXPECT_EQ(mesh.FaceCount(), 2);
  for (int i = 0; i < mesh.BucketCount(); ++i) {
    const THMapBucket* bucket = mesh.Bucket(i);
    for (int k = 0; bucket && k < bucket->m_faceCount; ++k) EXPECT_EQ(int{bucket->m_faces[k]}, 0) << i;
  }
  TerrainHeightInfo info;
  EXPECT_TRUE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  EXPECT_FALSE(mesh.TerrainHeightFromTable(42, 42, 0, info));
}
