// The terrain lookup mesh's records, grid arithmetic and the height query in
// table mode and in mapped mode.
#include "course/TerrainMesh.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>

#include "platform/coursecompiler/Light.h"
#include "tests/course/TerrainCourses.h"
#include "tests/course/TerrainMeshAccess.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"

using namespace testing_support;

namespace {

// The height query passes over faces whose texture flags share a bit with its mask. The skirt test
// below relies on kClampU being among these bits.
constexpr DWORD kGroundMask = 0x14080;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The offsets are written out as numbers, so a field that is inserted, reordered or widened in
// these records fails here instead of shifting the data silently.
TEST(TerrainMeshRecords, LayoutsAreByteExact) {
  EXPECT_EQ(offsetof(THMapVertex, x), 0u);
  EXPECT_EQ(offsetof(THMapVertex, shade), 12u);
  EXPECT_EQ(offsetof(THMapVertex, u), 13u);
  EXPECT_EQ(offsetof(THMapVertex, v), 14u);
  EXPECT_EQ(offsetof(THMapBucket, m_minHeight), 0u);
  EXPECT_EQ(offsetof(THMapBucket, m_maxHeight), 2u);
  EXPECT_EQ(offsetof(THMapBucket, m_faceCount), 4u);
  EXPECT_EQ(offsetof(THMapBucket, m_faces), 6u);
  EXPECT_EQ(offsetof(TerrainHeightInfo, plane), 0u);
  // The numbers add up: 32 bytes of plane and three corners of 24 bytes put pPatch at 32 + 72 =
  // 104, an 8-byte pointer puts point at 112, and its 24 bytes put texture at 136.
  EXPECT_EQ(offsetof(TerrainHeightInfo, vertex), 32u);
  EXPECT_EQ(offsetof(TerrainHeightInfo, pPatch), 104u);
  EXPECT_EQ(offsetof(TerrainHeightInfo, point), 112u);
  EXPECT_EQ(offsetof(TerrainHeightInfo, texture), 136u);
  EXPECT_EQ(sizeof(TerrainHeightInfo::Vertex), 24u);
  EXPECT_EQ(offsetof(TerrainHeightInfo::Vertex, color), 12u);
  EXPECT_EQ(offsetof(TerrainHeightInfo::Vertex, u), 16u);
  EXPECT_EQ(offsetof(TerrainHeightInfo::Vertex, v), 20u);
  // After the virtual table's pointer, in the order of the fields.
  const std::vector<size_t> expected = {8, 16, 24, 32, 40, 44, 56, 68, 72, 76, 80, 84, 92, 96, 100, 104, 105};
  // The first offset, 8, holds for a build with 8-byte pointers. The lists are compared whole, so
  // a field missing from FieldOffsets fails as well as one that moved.
  EXPECT_EQ(TerrainMeshAccess::FieldOffsets(), expected);
}

TEST(TerrainMeshGrid, ConstructionLeavesAnEmptyTableMode) {
  CTerrainMesh mesh;
  EXPECT_FALSE(mesh.HasTable());
  EXPECT_EQ(mesh.BucketCount(), 0);
  EXPECT_EQ(TerrainMeshAccess::MaxPatchLevel(mesh), 0x7FFFFFFF);
  TerrainHeightInfo info;
  // The probes mix ordinary coordinates with NaN and -1e30, which have no integer cell. Without a
  // table the answer is false for them too.
  for (double x : {-1e30, -5.0, 0.0, 3.5, 1e9, kNaN})
    EXPECT_FALSE(mesh.TerrainHeightFromTable(x, x, 0, info)) << x;
  // UseTHMap returns the mode that was in force before the call, which lets a caller restore it
  // later. The mesh starts in table mode, so the four calls return false, true, true and false,
  // and leave it in table mode again.
  EXPECT_FALSE(mesh.UseTHMap(true));
  EXPECT_TRUE(mesh.UseTHMap(true));
  EXPECT_TRUE(mesh.UseTHMap(false));
  EXPECT_FALSE(mesh.UseTHMap(false));
}

TEST(TerrainMeshGrid, CellsTruncateTowardZeroFromHalfAUnitBelowTheLeastCorner) {
  CTerrainMesh mesh;
  // Cells are 10 wide along x and 4 deep along z, in 10 columns and 5 rows. The unequal sizes make
  // an exchange of the two axes show up in the results.
  TerrainMeshAccess::SetGrid(mesh, D3DXVECTOR3{0, 0, 0}, 10, 4, 10, 5);
  struct Case {
    float x;
    int column;
  } cases[] = {{-0.7f, 0}, {9.4f, 0}, {9.5f, 1}, {-10.6f, -1}, {99.6f, 10}};
  // The column is (x - least x + 0.5) / 10 with the fraction dropped. For -0.7 that is -0.02,
  // which becomes 0, so column 0 also takes points down to just above -10.5; -10.6 gives -1.01 and
  // so -1. At the far side 99.6 gives 10.01 and so 10, one past the last column.
  for (const Case& c : cases) EXPECT_EQ(TerrainMeshAccess::Column(mesh, c.x), c.column) << c.x;
  EXPECT_EQ(TerrainMeshAccess::Row(mesh, 3.6f), 1);
  EXPECT_FLOAT_EQ(TerrainMeshAccess::ColumnToWorldX(mesh, 1), 9.5f);
  EXPECT_FLOAT_EQ(TerrainMeshAccess::RowToWorldZ(mesh, 2), 7.5f);
  // The last column of a row is the first column of the next.
  EXPECT_EQ(TerrainMeshAccess::TableValue(mesh, 100.0f, 0.0f), 10);
  EXPECT_EQ(TerrainMeshAccess::TableValue(mesh, 0.0f, 4.0f), 10);
  // The entry is row * columns + column: z 10 gives 10.5 / 4, row 2, and x 55 gives 55.5 / 10,
  // column 5, so 2 * 10 + 5 = 25.
  EXPECT_EQ(TerrainMeshAccess::TableValue(mesh, 55.0f, 10.0f), 25);
  EXPECT_EQ(TerrainMeshAccess::TableValue(mesh, -20.0f, 0.0f), -1);  // outside the table

  // Coordinates without a cell.
  EXPECT_EQ(TerrainMeshAccess::Column(mesh, std::numeric_limits<float>::quiet_NaN()), CTerrainMesh::kNoCell);
  EXPECT_EQ(TerrainMeshAccess::Column(mesh, std::numeric_limits<float>::infinity()), CTerrainMesh::kNoCell);
  // This value is finite, but its cell number does not fit an int, and C++ leaves such a
  // conversion undefined. The range has to be checked before the conversion.
  EXPECT_EQ(TerrainMeshAccess::Column(mesh, 3e30f), CTerrainMesh::kNoCell);
  EXPECT_EQ(TerrainMeshAccess::Column(mesh, -1e300), CTerrainMesh::kNoCell);
  // A coordinate without a cell must not enter the row and column arithmetic; the table lookup
  // turns kNoCell into its own answer for "outside", -1.
  EXPECT_EQ(TerrainMeshAccess::TableValue(mesh, 1e30f, 0.0f), -1);
  // With cells of size zero the division yields no usable number, so even an ordinary coordinate
  // has no cell.
  TerrainMeshAccess::SetGrid(mesh, D3DXVECTOR3{0, 0, 0}, 0, 0, 0, 0);
  EXPECT_EQ(TerrainMeshAccess::Column(mesh, 5.0f), CTerrainMesh::kNoCell);
}

// GoogleTest builds a new fixture object for each test, so the tests do not share an environment,
// and the course files are written under that environment's directory.
class TableHeight : public ::testing::Test {
protected:
  TerrainTestEnv env;
};

TEST_F(TableHeight, EdgesAndCornersAnswerAndTheOtherWindingNever) {
  CourseOptions options;
  options.renderFlags = {TextureRenderFlags::kWrap, TextureRenderFlags::kWrap};
  const std::vector<CourseTriangle> triangles = {
      // Clockwise seen from above (x right, z up), rising towards +x.
      {{Corner(0, 0, 0), Corner(0, 0, 20), Corner(20, 10, 0)}, 0},
      // The same outline wound the other way, far away.
      {{Corner(60, 0, 60), Corner(80, 10, 60), Corner(60, 0, 80)}, 1}};
  const std::string path = WriteTriangleCourse(env.dir, "edges", triangles, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  // The table covers a square of side 100 in cells of 10. The course has to be open by now,
  // because the table is built from its patches.
  BuildOver(mesh, course, 100, 10);
  ASSERT_TRUE(mesh.HasTable());
  // Mapped mode finds its course through the global current course, not through the mesh, so the
  // second pass of the loop needs this.
  ScopedCurrentCourse current(&course);
  for (bool mapped : {false, true}) {
    mesh.UseTHMap(mapped);
    TerrainHeightInfo info;
    // The first triangle lies in the plane y = x / 2, which gives the expected heights: x 5 gives
    // 2.5. The first three probes are its corners, (0, 10), (10, 10) and (5, 0) lie on its edges,
    // and (4, 4) is inside.
    struct Probe {
      double x, z, height;
    } found[] = {{0, 0, 0}, {0, 20, 0}, {20, 0, 10}, {0, 10, 0}, {10, 10, 5}, {5, 0, 2.5}, {4, 4, 2}};
    for (const Probe& p : found) {
      ASSERT_TRUE(mesh.TerrainHeightFromTable(p.x, p.z, 0, info)) << p.x << ", " << p.z << " mapped " << mapped;
      EXPECT_NEAR(info.point.y, p.height, 1e-9);
      EXPECT_EQ(info.point.x, p.x);
      EXPECT_EQ(info.point.z, p.z);
      EXPECT_EQ(info.texture, 0);
      // The answer refers to the course's own patch table and not to a copy of the patch.
      EXPECT_EQ(info.pPatch, course.GetPatchTablePtr());
    }
    // The slanted edge is x + z = 20, so (10.01, 10) is just outside it, and (-0.01, 5) is just
    // outside the edge x = 0. The last two are inside and on a corner of the second triangle,
    // whose normal points down. The height member is not read here.
    for (const Probe& p : {Probe{10.01, 10, 0}, Probe{-0.01, 5, 0}, Probe{65, 65, 0}, Probe{60, 60, 0}})
      EXPECT_FALSE(mesh.TerrainHeightFromTable(p.x, p.z, 0, info)) << p.x << ", " << p.z << " mapped " << mapped;
  }
}

TEST_F(TableHeight, AnswerCarriesThePlaneAndTheCompactCorners) {
  // The course keeps the colours given, unlit.
  struct ColorsAsGiven {
    // The setting is global to the process. It is saved here and must be in place before the
    // course is written below, since that is when the colours are stored.
    ColorsAsGiven() : previous(BaseLightC::IsVertexColorOnly()) { BaseLightC::VertexColorOnly(true); }
    // Restoring in the destructor also covers an ASSERT that leaves the test early, so later tests
    // find the setting as it was.
    ~ColorsAsGiven() { BaseLightC::VertexColorOnly(previous); }
    bool previous;
  } unlit;
  CourseOptions options;
  const std::vector<CourseTriangle> triangles = {
      {{Corner(0, 0, 0, 0xFF112280u, 1.0f, 0.5f), Corner(0, 0, 20, 0xFF112280u, 0.0f, 0.0f),
        Corner(20, 10, 0, 0xFF112280u, 0.5f, 1.0f)},
       0}};
  const std::string path = WriteTriangleCourse(env.dir, "compact", triangles, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 10);
  TerrainHeightInfo info;
  ASSERT_TRUE(mesh.TerrainHeightFromTable(2, 3, 0, info));
  // (Q - P) x (R - P) = (0, 0, 20) x (20, 10, 0), not normalised.
  EXPECT_DOUBLE_EQ(info.plane.a, -200);
  // On this plane -200x + 400y = 0, so at x = 2 the height is 400 / 400 = 1, as checked below. A
  // caller that needs a unit normal has to scale a, b and c itself.
  EXPECT_DOUBLE_EQ(info.plane.b, 400);
  EXPECT_DOUBLE_EQ(info.plane.c, 0);
  EXPECT_DOUBLE_EQ(info.plane.d, 0);
  EXPECT_DOUBLE_EQ(info.point.y, 1.0);
  // The stored shade 0x80 as grey with alpha 0x01; u 255 and v 25 stored.
  EXPECT_EQ(info.vertex[0].color, 0x01808080u);
  EXPECT_FLOAT_EQ(info.vertex[0].u, 1.0f);
  EXPECT_FLOAT_EQ(info.vertex[0].v, 0.5f);
  // u is kept in one byte: 0.5 * 255 = 127.5 is stored as 128, so it comes back as about 0.502.
  // Table mode therefore gives texture coordinates that differ slightly from the course's.
  EXPECT_FLOAT_EQ(info.vertex[2].u, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(info.vertex[2].v, 1.0f);
  EXPECT_FLOAT_EQ(info.vertex[1].z, 20.0f);
  EXPECT_FLOAT_EQ(info.vertex[2].y, 10.0f);
  // Mapped mode gives the corners as the course holds them.
  ScopedCurrentCourse current(&course);
  mesh.UseTHMap(true);
  ASSERT_TRUE(mesh.TerrainHeightFromTable(2, 3, 0, info));
  // The same point now gives the full colour and the exact u, while the height is unchanged.
  // Callers that need the real corner colours must use mapped mode.
  EXPECT_EQ(info.vertex[0].color, 0xFF112280u);
  EXPECT_FLOAT_EQ(info.vertex[2].u, 0.5f);
  EXPECT_DOUBLE_EQ(info.point.y, 1.0);
}

TEST_F(TableHeight, MaskPassesOverSkirtsEvenWhenAlone) {
  CourseOptions options;
  options.renderFlags = {TextureRenderFlags::kClampU};
  const std::string path = WriteTriangleCourse(env.dir, "skirt", {Flat(3, 0, 0, 0, 20, 20, 0)}, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 10);
  TerrainHeightInfo info;
  // The masked face is the sole one under this point, and the query still does not fall back to
  // it. With mask 0 in the next call nothing is passed over.
  EXPECT_FALSE(mesh.TerrainHeightFromTable(2, 2, kGroundMask, info));
  ASSERT_TRUE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  EXPECT_DOUBLE_EQ(info.point.y, 3.0);
  ScopedCurrentCourse current(&course);
  mesh.UseTHMap(true);
  EXPECT_FALSE(mesh.TerrainHeightFromTable(2, 2, kGroundMask, info));
  EXPECT_TRUE(mesh.TerrainHeightFromTable(2, 2, 0, info));
}

TEST_F(TableHeight, ReleasedTableAndClosedCourseAnswerFalse) {
  const std::string path = WriteTriangleCourse(env.dir, "release", {Flat(0, 0, 0, 0, 20, 20, 0)});
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 10);
  TerrainHeightInfo info;
  ASSERT_TRUE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  course.Close();
  // The mesh still holds its table here, but a table answer also depends on the course being open.
  EXPECT_FALSE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  ASSERT_TRUE(OpenInView(course, path));
  // Opening the same file again in the same manager is enough; the table does not have to be built
  // a second time.
  EXPECT_TRUE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  mesh.Release();
  EXPECT_FALSE(mesh.HasTable());
  EXPECT_FALSE(mesh.TerrainHeightFromTable(2, 2, 0, info));
}

// Most of these tests leave the mesh without a table, which shows that mapped queries search the
// patches of the current course directly.
class MappedHeight : public ::testing::Test {
protected:
  TerrainTestEnv env;
};

TEST_F(MappedHeight, RoundsToTheNearestEvenIntegerToFindPatchCells) {
  CourseOptions options;
  options.size = 200;
  // A patch as wide as the course puts the triangle in one patch, so the edits below concern the
  // first entry of the patch table.
  options.patchWidth = 200;
  const std::string path = WriteTriangleCourse(env.dir, "round", {Flat(4, 90, 10, 100, 30, 110, 10)}, options);
  // The buffer is declared before the course and so is destroyed after it, which keeps the bytes
  // alive for as long as the course exists.
  std::vector<uint8_t> bytes = ReadBytes(path);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, std::span<uint8_t>(bytes)));
  ScopedCurrentCourse current(&course);
  CTerrainMesh mesh;
  mesh.UseTHMap(true);
  TerrainHeightInfo info;
  // At z 20 the triangle spans x 95 to 105, so 101.4 is inside it. The point must be found before
  // the cell bounds are changed, or the failure afterwards would prove nothing.
  ASSERT_TRUE(mesh.TerrainHeightFromTable(101.4, 20, 0, info));
  // Cell 1 runs from x 50 to 100; cell 2 now from 102 (it was 100), so a
  // point whose rounded x is 101 finds no cell holding the triangle.
  tagPatch& patch = course.GetPatchTablePtr()[0];
  ASSERT_EQ(patch.m_cellMaxX[1], 100);
  ASSERT_EQ(patch.m_cellMinX[2], 100);
  // Rounded x 100 still belongs to cell 1 and 102 to cell 2, but 101 now falls between them.
  patch.m_cellMinX[2] = 102;
  EXPECT_FALSE(mesh.TerrainHeightFromTable(101.4, 20, 0, info));
  EXPECT_TRUE(mesh.TerrainHeightFromTable(100.5, 20, 0, info));  // looked up as 100
  // Rounding serves the choice of cell alone; the height is taken at, and reported for, the
  // unrounded point.
  EXPECT_DOUBLE_EQ(info.point.x, 100.5);
  EXPECT_DOUBLE_EQ(info.point.y, 4.0);
  EXPECT_TRUE(mesh.TerrainHeightFromTable(101.5, 20, 0, info));  // looked up as 102
  // Neither value can be rounded to an integer cell coordinate, so the query has to reject them
  // instead of converting them.
  EXPECT_FALSE(mesh.TerrainHeightFromTable(kNaN, 20, 0, info));
  EXPECT_FALSE(mesh.TerrainHeightFromTable(1e300, 20, 0, info));
}

TEST_F(MappedHeight, SharedPatchEdgeGoesToTheFirstPatchWithAnAnswer) {
  CourseOptions options;
  options.renderFlags = {TextureRenderFlags::kTournamentOnly, TextureRenderFlags::kWrap};
  options.size = 200;
  options.patchWidth = 100;
  // Two squares of side 100 meet at x = 100, the first at height 1 and the second at height 2, so
  // the height tells which patch answered.
  const std::vector<CourseTriangle> squares = {
      Flat(1, 0, 0, 0, 100, 100, 0, 0),     Flat(1, 100, 0, 0, 100, 100, 100, 0),
      Flat(2, 100, 0, 100, 100, 200, 0, 1), Flat(2, 200, 0, 100, 100, 200, 100, 1)};
  const std::string path = WriteTriangleCourse(env.dir, "shared", squares, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  // The test reads the second entry of the patch table below, so the course must really have been
  // split.
  ASSERT_GE(course.PatchCount(), 2);
  ScopedCurrentCourse current(&course);
  CTerrainMesh mesh;
  mesh.UseTHMap(true);
  TerrainHeightInfo info;
  ASSERT_TRUE(mesh.TerrainHeightFromTable(100, 50, 0, info));
  EXPECT_EQ(info.pPatch, course.GetPatchTablePtr());
  EXPECT_EQ(info.texture, 0);
  EXPECT_DOUBLE_EQ(info.point.y, 1.0);
  // With the first patch's texture masked, the walk goes on to the next.
  ASSERT_TRUE(mesh.TerrainHeightFromTable(100, 50, TextureRenderFlags::kTournamentOnly, info));
  EXPECT_EQ(info.pPatch, course.GetPatchTablePtr() + 1);
  EXPECT_EQ(info.texture, 1);
  EXPECT_DOUBLE_EQ(info.point.y, 2.0);
}

TEST_F(MappedHeight, HeightsFarBelowArePassedOverInMappedModeOnly) {
  CourseOptions options;
  options.renderFlags = {TextureRenderFlags::kWrap, TextureRenderFlags::kWrap};
  const std::string path =
      WriteTriangleCourse(env.dir, "deep", {Flat(-2e15f, 0, 0, 0, 20, 20, 0, 0), Flat(5, 0, 0, 0, 20, 20, 0, 1)}, options);
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, path));
  ScopedCurrentCourse current(&course);
  CTerrainMesh mesh;
  BuildOver(mesh, course, 100, 10);
  TerrainHeightInfo info;
  // Table mode answers with the deep face although another one lies above it at height 5, so it
  // does not choose the highest face under the point.
  ASSERT_TRUE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  EXPECT_EQ(info.texture, 0);
  EXPECT_LT(info.point.y, -1e15);
  mesh.UseTHMap(true);
  ASSERT_TRUE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  EXPECT_EQ(info.texture, 1);
  EXPECT_DOUBLE_EQ(info.point.y, 5.0);
}

TEST_F(MappedHeight, NoCurrentCourseOnceItsManagerIsGone) {
  const std::string path = WriteTriangleCourse(env.dir, "gone", {Flat(0, 0, 0, 0, 20, 20, 0)});
  CTerrainMesh mesh;
  mesh.UseTHMap(true);
  TerrainHeightInfo info;
  ScopedCurrentCourse none(nullptr);
  EXPECT_FALSE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  {
    CourseManager course(nullptr);
    ASSERT_TRUE(OpenInView(course, path));
    // The global is set directly, without a scoped guard, so that the manager's destructor is what
    // clears it at the end of the block.
    g_pCurrentCourse = &course;
    EXPECT_TRUE(mesh.TerrainHeightFromTable(2, 2, 0, info));
  }
  EXPECT_EQ(g_pCurrentCourse, nullptr);
  EXPECT_FALSE(mesh.TerrainHeightFromTable(2, 2, 0, info));
}

// The 200 by 200 height field, compiled once for the probes of both modes.
class HeightFieldProbes : public ::testing::Test {
protected:
  // Runs once before the first test of the suite, since compiling a field of this size for each
  // test would be slow. The file lies in the environment's directory, so s_env has to live until
  // the last test is done.
  static void SetUpTestSuite() {
    s_env = new TerrainTestEnv;
    s_path = WriteHeightFieldCourse(s_env->dir, "field", s_field, std::vector<uint32_t>(4, 0x2), 500);
  }
  static void TearDownTestSuite() {
    delete s_env;
    s_env = nullptr;
  }
  // A pointer delays the construction to SetUpTestSuite; a static object would be built before
  // main and destroyed after it.
  static TerrainTestEnv* s_env;
  static HeightField s_field;
  static std::string s_path;
};
TerrainTestEnv* HeightFieldProbes::s_env = nullptr;
HeightField HeightFieldProbes::s_field;
std::string HeightFieldProbes::s_path;

TEST_F(HeightFieldProbes, BothModesAgreeWithTheAnalyticHeight) {
  CourseManager course(nullptr);
  ASSERT_TRUE(OpenInView(course, s_path));
  ScopedCurrentCourse current(&course);
  CTerrainMesh mesh;
  BuildOver(mesh, course, s_field.Size(), 10);
  ASSERT_TRUE(mesh.HasTable());
  // The fixed seed repeats the same points on each run. The generator is not reset between the
  // modes, so mapped mode is probed at other points than table mode.
  std::mt19937 random(17);
  std::uniform_real_distribution<double> along(0.0, s_field.Size());
  for (bool mapped : {false, true}) {
    mesh.UseTHMap(mapped);
    int failures = 0;
    // The loop stops after ten failures, which keeps a broken mode from flooding the log with
    // thousands of messages.
    for (int i = 0; i < 10000 && failures < 10; ++i) {
      const double x = along(random), z = along(random);
      TerrainHeightInfo info;
      const bool found = mesh.TerrainHeightFromTable(x, z, 0, info);
      // found is tested first because info holds no answer after a miss. The texture is compared
      // too, so a neighbouring face with nearly the same height does not pass for the right one.
      const bool right = found && std::fabs(info.point.y - s_field.Interpolated(x, z)) <= 1e-3 &&
                         info.texture == s_field.TextureAt(x, z);
      if (!right) {
        ++failures;
        ADD_FAILURE() << (mapped ? "mapped" : "table") << " at " << x << ", " << z << ": found " << found;
      }
    }
  }
}
