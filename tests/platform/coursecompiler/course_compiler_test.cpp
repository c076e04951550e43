/*
 * Compiles small courses in memory, writes them to a temporary folder and checks the bytes that
 * come out. Most tests follow one path: construct a compiler, add terrain or objects, call Write,
 * read the file back, then look at literal offsets or walk the triangles. The checker's full pass
 * runs over many of the written files as a second opinion. Other tests cover refused input,
 * limits, log messages and progress. The lights and the progress record are global state, so the
 * tests that use them reset them first.
 */
#include "platform/coursecompiler/CourseCompiler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/coursecompiler/Light.h"
#include "platform/coursedata/CourseCheck.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

std::vector<std::string> FullCheck(const std::vector<uint8_t>& bytes) {
  CourseCheckOptions options;
  options.full = true;
  return ValidateCourseFile(bytes, options);
}

// Joins the problems into one string, so that a comparison with "" prints every problem when it
// fails, not just their number.
std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// A compiled height field, written once for the tests that only read it.
class HeightFieldCourse : public ::testing::Test {
protected:
  // Runs once for the four tests of this suite, which share the bytes and must not change them.
  // The field is 200 cells of 10 units, so the course is 2000 by 2000 units, and the width of 333
  // makes patch borders run through cells instead of along them.
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    LogCapture log;
    GUID course = TestGuid(1), library = TestGuid(2);
    GameCompiler compiler(&course, 0.0f, 0.0f, s_field.Size(), s_field.Size(), "Height field", 333);
    ASSERT_TRUE(FeedHeightField(compiler, s_field, &library));
    ASSERT_TRUE(compiler.Write(s_dir->file("field.QZK").c_str()));
    s_bytes = new std::vector<uint8_t>(ReadBytes(s_dir->file("field.QZK")));
  }
  static void TearDownTestSuite() {
    delete s_bytes;
    delete s_dir;
  }
  static const std::vector<uint8_t>& Bytes() { return *s_bytes; }

  static inline HeightField s_field;
  static inline TempDir* s_dir = nullptr;
  static inline std::vector<uint8_t>* s_bytes = nullptr;
};

}  // namespace

// Looks points up the way a reader would, through the patch grid and its 16 cells, and compares
// the result with the field itself. A triangle missing from a cell's list shows up here even when
// the triangle table holds it. The fixed seed repeats the same points on each run.
TEST_F(HeightFieldCourse, RandomPointsFindTheirTextureAndHeight) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> along(0.0, s_field.Size());
  int checked = 0;
  for (int i = 0; i < 10000; ++i) {
    const double x = along(random), z = along(random);
    WalkedTriangle found;
    double height = 0;
    ASSERT_TRUE(FindCourseTriangle(Bytes(), x, z, found, height)) << x << ", " << z;
    EXPECT_EQ(found.texture, s_field.TextureAt(x, z)) << x << ", " << z;
    EXPECT_NEAR(height, s_field.Interpolated(x, z), 1e-3) << x << ", " << z;
    ++checked;
  }
  EXPECT_EQ(checked, 10000);
}

TEST_F(HeightFieldCourse, PatchAreasAddUpToTheTerrainsAndVerticesLieInTheirPatch) {
  double area = 0;
  int outside = 0, triangles = 0;
  // Measures the area seen from above, leaving out the heights, so the pieces must add up to 2000
  // * 2000 = 4000000 units within a tolerance of 4. A lost piece makes the sum too small and a
  // doubled one makes it too large.
  ForEachCourseTriangle(Bytes(), [&](const WalkedTriangle& t) {
    area += 0.5 * std::fabs((t.x[1] - t.x[0]) * (t.z[2] - t.z[0]) - (t.x[2] - t.x[0]) * (t.z[1] - t.z[0]));
    const size_t record = Get32(Bytes(), 0x104) + 310u * static_cast<size_t>(t.patch);
    const double x0 = Get32s(Bytes(), record + 0x13), z0 = Get32s(Bytes(), record + 0x17);
    const double w = Get16(Bytes(), record + 0x1B);
    // The borders count as inside, because the corners made by cutting a triangle lie on the
    // patch's edge.
    for (int k = 0; k < 3; ++k)
      if (t.x[k] < x0 || t.x[k] > x0 + w || t.z[k] < z0 || t.z[k] > z0 + w) ++outside;
    ++triangles;
  });
  const double size = s_field.Size();
  EXPECT_NEAR(area, size * size, size * size * 1e-6);
  EXPECT_EQ(outside, 0);
  // 333-unit patches cut the 10-unit cells: more pieces than the 80000 triangles.
  EXPECT_GT(triangles, 2 * s_field.cells * s_field.cells);
  // 2000 / 333: seven columns and rows, the last one partly outside the field.
  EXPECT_EQ(Get16s(Bytes(), 0x46), 49);
  EXPECT_EQ(Get32s(Bytes(), 0x110), 333);
}

TEST_F(HeightFieldCourse, TheCheckerAcceptsIt) { EXPECT_EQ(Lines(FullCheck(Bytes())), ""); }

TEST_F(HeightFieldCourse, TheHeaderHoldsTheCourse) {
  const std::vector<uint8_t>& b = Bytes();
  EXPECT_EQ(Get16(b, 0x000), 1u);
  // The name is read up to its zero byte, so this also needs the terminator to be there. The tag
  // below is read with a length of 4, as it is compared without one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 0x016)), "Height field");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 0x108), 4), "TQZK");
  EXPECT_EQ(Get32(b, 0x10C), b.size());
  EXPECT_FLOAT_EQ(GetFloat(b, 0x318), 0.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, 0x0E8), s_field.Size());
  // Four textures, from a library that is not registered: no properties.
  EXPECT_EQ(Get16s(b, 0x050), 4);
  EXPECT_EQ(Get16s(b, 0x124), 1);
}

// Two separate compilers get the same calls, so any byte that depended on the time, on an address
// or on memory left unset could make the files differ. Only the first file goes through the
// checker, since the second has to equal it.
TEST(CourseCompiler, TwoBuildsOfTheSameInputsGiveTheSameBytes) {
  TempDir dir;
  LogCapture log;
  HeightField field;
  field.cells = 40;
  std::vector<uint8_t> first;
  for (int build = 0; build < 2; ++build) {
    GUID course = TestGuid(1), library = TestGuid(2);
    GameCompiler compiler(&course, 0.0f, 0.0f, field.Size(), field.Size(), "Twice", 128);
    compiler.SetScale(12.0f);
    ASSERT_TRUE(FeedHeightField(compiler, field, &library));
    compiler.AssignTextureCoords();
    const std::string path = dir.file("twice" + std::to_string(build) + ".QZK");
    ASSERT_TRUE(compiler.Write(path.c_str()));
    if (build == 0) {
      first = ReadBytes(path);
      EXPECT_EQ(Lines(FullCheck(first)), "");
    } else {
      EXPECT_TRUE(ReadBytes(path) == first);
    }
  }
  // The scale set before the terrain was added must arrive in the header.
  EXPECT_FLOAT_EQ(GetFloat(first, 0x120), 12.0f);
}

namespace {
// Offsets of a section from its descriptor.
size_t SectionAt(const std::vector<uint8_t>& b, int section) { return Get32(b, 0x324 + 19u * static_cast<size_t>(section) + 8); }
// Descriptors are 19 bytes each from 0x324, with the section's offset at 8 and its size at 12.
// Section 3, for example, has its descriptor at 804 + 57 = 861 and its size at 873. The tests
// below use 0 for textures, 1 for libraries, 2 for positions, 3 for the panorama and 4 for
// galleries.
size_t SectionSize(const std::vector<uint8_t>& b, int section) { return Get32(b, 0x324 + 19u * static_cast<size_t>(section) + 12); }

// A vertex of opaque mid grey with both pairs of texture coordinates at zero, for tests that care
// only about positions.
TerrainVertex At(float x, float y, float z) { return TerrainVertex{x, y, z, 0xFF808080u, 0, 0, 0, 0}; }

// `count` triangles of their own three vertices each, `perRow` to a row,
// `step` units apart.
struct Soup {
  std::vector<TerrainVertex> vertices;
  std::vector<uint32_t> indices;
};
// No vertex is shared, so the vertex count is exactly three times `count`, which lets a test pass
// a vertex limit with few triangles. The legs are 1 unit long, so a `step` above 1 keeps the
// triangles apart.
Soup TriangleSoup(int count, int perRow, float step) {
  Soup soup;
  for (int i = 0; i < count; ++i) {
    // With 200 to a row and a step of 2, triangle 450 is number 50 of row 2 and starts at x = 100,
    // z = 4.
    const float x = static_cast<float>(i % perRow) * step, z = static_cast<float>(i / perRow) * step;
    soup.vertices.insert(soup.vertices.end(), {At(x, 0, z), At(x, 0, z + 1), At(x + 1, 0, z)});
    for (uint32_t k = 0; k < 3; ++k) soup.indices.push_back(static_cast<uint32_t>(3 * i) + k);
  }
  return soup;
}
}  // namespace

// Each setter returns the value it replaces, so the first calls also pin the defaults: 4-byte
// indices and normals computed. A patch width of zero or less becomes 2000, and one above 32767 is
// cut to 32767 with a log entry.
TEST(CourseCompiler, SettingsReturnThePreviousValue) {
  GUID course = TestGuid(1);
  GameCompiler compiler(&course, 100.0f, 200.0f, 300.0f, 500.0f, "s", 0);
  EXPECT_EQ(compiler.PatchWidth(), 2000);
  EXPECT_EQ(compiler.SetPolyIndexSize(2), 4);
  EXPECT_EQ(compiler.SetPolyIndexSize(4), 2);
  EXPECT_TRUE(compiler.ComputeNormals(false));
  EXPECT_FALSE(compiler.ComputeNormals(true));
  EXPECT_TRUE(compiler.IsGameCompiler());
  EXPECT_FLOAT_EQ(compiler.GetMinX(), 100.0f);
  EXPECT_FLOAT_EQ(compiler.GetMinZ(), 200.0f);
  EXPECT_FLOAT_EQ(compiler.GetPositionScale(), 1.0f);
  compiler.SetScale(12.0f);
  EXPECT_FLOAT_EQ(compiler.GetPositionScale(), 12.0f);
  float x = 150, y = 1, z = 250;
  compiler.TranslatePoint(x, y, z);
  EXPECT_EQ(x, 150.0f);  // a game compiler's points are in course space already

  CourseCompiler plain(&course, 100.0f, 200.0f, 300.0f, 500.0f, "s", -5);
  EXPECT_FALSE(plain.IsGameCompiler());
  EXPECT_EQ(plain.PatchWidth(), 2000);
  // The point still holds (150, 1, 250) from the call above. The plain compiler takes off its
  // least x and z, 100 and 200, and leaves y alone.
  plain.TranslatePoint(x, y, z);
  EXPECT_EQ(x, 50.0f);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(z, 50.0f);
  LogCapture log;
  CourseCompiler wide(&course, 0, 0, 10, 10, "w", 40000);
  EXPECT_EQ(wide.PatchWidth(), 32767);
  EXPECT_NE(log.Text().find("The patch width 40000"), std::string::npos);
}

// Each refused call has a single fault, so the log text can be tied to its cause. The last call
// shows the other case: a triangle that repeats a corner is dropped without refusing the call.
TEST(CourseCompiler, BadPolygonsAreRefusedWholeWithTheirReason) {
  LogCapture log;
  GUID course = TestGuid(1), library = TestGuid(2);
  GameCompiler compiler(&course, 0, 0, 100, 100, "bad", 50);
  const TerrainVertex v[3] = {At(0, 0, 0), At(0, 0, 10), At(10, 0, 0)};
  const uint32_t wide[3] = {0, 1, 3};
  const uint32_t good[6] = {0, 1, 2, 0, 0, 1};  // the second repeats a corner
  const TerrainVertex nan[3] = {At(0, 0, 0), At(0, std::nanf(""), 10), At(10, 0, 0)};
  EXPECT_FALSE(compiler.AddTerrainPolys(0, &library, 3, v, 1, wide));
  EXPECT_FALSE(compiler.AddTerrainPolys(0, &library, -1, v, 1, good));
  EXPECT_FALSE(compiler.AddTerrainPolys(-2, &library, 3, v, 1, good));
  EXPECT_FALSE(compiler.AddTerrainPolys(0, &library, 3, nan, 1, good));
  EXPECT_FALSE(compiler.AddTerrainPolys(0, &library, 3, nullptr, 1, good));
  // The setter takes the odd size, and it is AddTerrainPolys that refuses it. The size has to go
  // back to 4 before the good call, whose indices are 32 bits wide.
  compiler.SetPolyIndexSize(3);
  EXPECT_FALSE(compiler.AddTerrainPolys(0, &library, 3, v, 1, good));
  compiler.SetPolyIndexSize(4);
  // Six refusals must leave nothing behind. The call with the bad number matters most here, since
  // its vertex 0 is good and comes before the bad vertex 1.
  EXPECT_EQ(compiler.NumVertices(), 0);
  EXPECT_EQ(compiler.NumTriangles(), 0);
  // Two triangles go in and one is counted, because 0, 0, 1 has no area.
  EXPECT_TRUE(compiler.AddTerrainPolys(0, &library, 3, v, 2, good));
  EXPECT_EQ(compiler.NumVertices(), 3);
  EXPECT_EQ(compiler.NumTriangles(), 1);
  const std::string text = log.Text();
  EXPECT_NE(text.find("AddTerrainPolys: triangle 0 uses vertex 3 of 3"), std::string::npos) << text;
  EXPECT_NE(text.find("AddTerrainPolys: negative counts"), std::string::npos);
  EXPECT_NE(text.find("AddTerrainPolys: the texture index -2 is out of range"), std::string::npos);
  EXPECT_NE(text.find("AddTerrainPolys: vertex 1 has a position that is not a number"), std::string::npos);
  EXPECT_NE(text.find("AddTerrainPolys: the index size 3 is neither 2 nor 4"), std::string::npos);
}

// The soup fills 150 rows and reaches x = 399 and z = 299, so it all lies in the single patch of
// 400 units. The first group is filled to exactly 65535 vertices, which is 21845 whole triangles,
// and the second takes the other 24465 vertices, or 8155 triangles.
TEST(CourseCompiler, ATextureNeedingMoreThan65535VerticesInAPatchTakesTwoGroups) {
  TempDir dir;
  LogCapture log;
  GUID course = TestGuid(1), library = TestGuid(2);
  GameCompiler compiler(&course, 0, 0, 400, 400, "soup", 400);
  // 30000 separate triangles of one texture: 90000 vertices, one patch.
  const Soup soup = TriangleSoup(30000, 200, 2.0f);
  ASSERT_TRUE(compiler.AddTerrainPolys(3, &library, static_cast<int>(soup.vertices.size()), soup.vertices.data(), 30000,
                                       soup.indices.data()));
  ASSERT_TRUE(compiler.Write(dir.file("soup.QZK").c_str()));
  const std::vector<uint8_t> b = ReadBytes(dir.file("soup.QZK"));
  EXPECT_EQ(Lines(FullCheck(b)), "");
  const size_t record = Get32(b, 0x104);
  EXPECT_EQ(Get16(b, record + 0x23), 2u);  // groups
  EXPECT_EQ(Get32(b, record + 0x29), 90000u);
  // This 16-bit count cannot hold 90000 and stops at its highest value, while the 32-bit count
  // above holds the true number.
  EXPECT_EQ(Get16(b, record + 0x33), 65535u);  // saturated
  // Offsets inside a patch record count from the record, not from the start of the file. The
  // object's group records follow its head of 0x3D bytes and are 44 bytes each, so the second
  // group starts at 0x3D + 44.
  const size_t object = record + static_cast<size_t>(Get32s(b, record + 0x81));
  EXPECT_EQ(Get32s(b, object + 0x3D + 0x10), 65535);
  EXPECT_EQ(Get32s(b, object + 0x3D + 0x14), 3);
  EXPECT_EQ(Get32s(b, object + 0x3D + 44 + 0x10), 90000 - 65535);
  EXPECT_EQ(Get32s(b, object + 0x3D + 44 + 0x14), 3);
  EXPECT_EQ(Get32s(b, record + static_cast<size_t>(Get32s(b, record + 0x75)) + 4), 65535);
}

// Both limits are found by Write, not earlier: the 70000 triangles are accepted when added and
// refused only when the patch is put together. The second compiler has no terrain at all, so its
// grid of 1000 * 1000 patches is refused by itself.
TEST(CourseCompiler, ACourseOverTheLimitsIsNotWrittenAndTheOldFileStays) {
  TempDir dir;
  LogCapture log;
  const std::string path = dir.file("limits.QZK");
  WriteText(path, "the previous course");
  GUID course = TestGuid(1), library = TestGuid(2);
  {
    // 70000 triangles in one patch.
    GameCompiler compiler(&course, 0, 0, 1000, 1000, "many", 2000);
    const Soup soup = TriangleSoup(70000, 300, 3.0f);
    ASSERT_TRUE(compiler.AddTerrainPolys(0, &library, static_cast<int>(soup.vertices.size()), soup.vertices.data(),
                                         70000, soup.indices.data()));
    EXPECT_FALSE(compiler.Write(path.c_str()));
  }
  {
    // 1 by 1 unit patches over 1000 by 1000 units.
    GameCompiler compiler(&course, 0, 0, 1000, 1000, "tiny", 1);
    EXPECT_FALSE(compiler.Write(path.c_str()));
  }
  // A failed Write must leave the file already at the path as it was, so a course that worked
  // before is not lost.
  EXPECT_EQ(ReadText(path), "the previous course");
  const std::string text = log.Text();
  EXPECT_NE(text.find("Patch (0, 0) holds 70000 triangles, more than 65535: use a smaller patch width"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("The course needs 1000000 patches of width 1, more than 32767: use a larger patch width"),
            std::string::npos);
  EXPECT_NE(text.find("The course " + path + " was not written"), std::string::npos);
}

// Three targets that cannot take a file: a path through folders that do not exist, an empty path,
// and a path where a folder already stands.
TEST(CourseCompiler, AnUnwritableTargetGivesFalseAndLeavesNoFile) {
  TempDir dir;
  LogCapture log;
  GUID course = TestGuid(1);
  GameCompiler compiler(&course, 0, 0, 10, 10, "x", 10);
  EXPECT_FALSE(compiler.Write(dir.file("no/such/folder/x.QZK").c_str()));
  EXPECT_FALSE(compiler.Write(""));
  EXPECT_NE(log.Text().find("Unable to write the course"), std::string::npos);
  // A folder where the file would go: nothing replaces it.
  ASSERT_EQ(mkdir(dir.file("taken.QZK").c_str(), 0755), 0);
  EXPECT_FALSE(compiler.Write(dir.file("taken.QZK").c_str()));
  struct stat st;
  ASSERT_EQ(stat(dir.file("taken.QZK").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The bounds run from 50 to 250 and from 50 to 150, and the header holds the extent of 200 by 100,
// not the upper bounds. With patches of 100 that gives two columns and one row.
TEST(CourseCompiler, AnEmptyCourseHasItsGridAndNoGeometry) {
  TempDir dir;
  LogCapture log;
  GUID course = TestGuid(3);
  GameCompiler compiler(&course, 50, 50, 250, 150, "Empty", 100);
  ASSERT_TRUE(compiler.Write(dir.file("e.QZK").c_str()));
  const std::vector<uint8_t> b = ReadBytes(dir.file("e.QZK"));
  EXPECT_EQ(Lines(FullCheck(b)), "");
  EXPECT_EQ(Get16s(b, 0x46), 2);  // 200 by 100 units
  EXPECT_EQ(Get16s(b, 0x114), 2);
  EXPECT_EQ(Get16s(b, 0x116), 1);
  EXPECT_EQ(Get16s(b, 0x50), 0);
  EXPECT_FLOAT_EQ(GetFloat(b, 0x0E8), 200.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, 0x0EC), 0.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, 0x0F0), 100.0f);
  EXPECT_EQ(SectionSize(b, 2), 114u);  // the position record alone
  EXPECT_EQ(Get32(b, 0x324 + 19 * 3 + 8), 0u);  // no panorama
}

TEST(CourseCompiler, TexturesTakeTheRenderPropertiesAndNamesOfTheirLibrary) {
  TempDir dir;
  LogCapture log;
  // The registry must point at the scratch folder before the library is written, because writing
  // it also registers it there.
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  GUID library = WriteRegisteredLibrary(dir.file("lib.QZB"), {0x1, 0x10000, 0x80});
  GUID other = TestGuid(5);  // not registered
  GUID course = TestGuid(4);
  GameCompiler compiler(&course, 0, 0, 100, 100, "Textures", 100);
  const TerrainVertex v[3] = {At(0, 0, 0), At(0, 0, 10), At(10, 0, 0)};
  const uint32_t tri[3] = {0, 1, 2};
  ASSERT_TRUE(compiler.AddTerrainPolys(1, &library, 3, v, 1, tri));
  ASSERT_TRUE(compiler.AddTerrainPolys(4, &library, 3, v, 1, tri));  // beyond its three
  ASSERT_TRUE(compiler.AddTerrainPolys(1, &other, 3, v, 1, tri));
  // A null library stands for the first one used, so this texture joins the library registered
  // above.
  ASSERT_TRUE(compiler.AddTerrainPolys(0, nullptr, 3, v, 1, tri));  // the first library
  ASSERT_TRUE(compiler.Write(dir.file("t.QZK").c_str()));
  const std::vector<uint8_t> b = ReadBytes(dir.file("t.QZK"));
  EXPECT_EQ(Lines(FullCheck(b)), "");
  // Library 0: 5 indices (3 textures, 4 used); library 1: 2 indices (1 used).
  ASSERT_EQ(Get16s(b, 0x50), 7);
  const size_t textures = SectionAt(b, 0);
  // Texture records are 64 bytes, with the render flags at 10 and the name at 0x1A. A course
  // texture's number is its library's first number plus its index there, so texture 1 of the
  // second library is 5 + 1 = 6.
  auto flags = [&](int t) { return Get32(b, textures + 64u * static_cast<size_t>(t) + 10); };
  auto name = [&](int t) { return std::string(reinterpret_cast<const char*>(b.data() + textures + 64u * static_cast<size_t>(t) + 0x1A)); };
  EXPECT_EQ(flags(0), 0x1u);
  EXPECT_EQ(flags(1), 0x10000u);
  EXPECT_EQ(flags(2), 0x80u);
  // A texture beyond the library's own three keeps its place in the table, but with no flags and
  // an empty name.
  EXPECT_EQ(flags(4), 0u);
  EXPECT_EQ(name(1), "tex1.tga");
  EXPECT_EQ(name(4), "");
  EXPECT_EQ(Get16s(b, textures + 64 * 6 + 0x12), 1);  // library 1
  EXPECT_EQ(Get16s(b, textures + 64 * 6 + 0x14), 1);  // its texture 1
  const size_t libraries = SectionAt(b, 1);
  // A library record holds its first course texture and its number of textures: 0 and 5 here, then
  // 5 and 2 for the next one.
  EXPECT_EQ(Get16s(b, libraries + 0x38), 0);
  EXPECT_EQ(Get16s(b, libraries + 0x3A), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + libraries + 0x10)), "Course test library");
  EXPECT_EQ(Get16s(b, libraries + 64 + 0x38), 5);
  EXPECT_EQ(Get16s(b, libraries + 64 + 0x3A), 2);
  // The groups of the one patch: course textures 0, 1, 4 and 6.
  std::vector<int> seen;
  ForEachCourseTriangle(b, [&](const WalkedTriangle& t) { seen.push_back(t.texture); });
  // The groups come out in ascending texture number, although the calls added them as 1, 4, 6 and
  // 0.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 4, 6}));
  const std::string text = log.Text();
  EXPECT_NE(text.find("Texture 3 is not in the library Course test library (3 textures)"), std::string::npos) << text;
  EXPECT_NE(text.find("Unable to find the library {1234ABCD-5678-9ABC-DEF0-010203040505} in the registry"),
            std::string::npos);
}

// The second coordinates are the position divided by the course's extent, here x / 200 and z /
// 100. The vertices are given from 0 although the bounds start at 1000, as a game compiler takes
// points in course space. The patch of 500 units holds the triangle whole, so no cut adds
// vertices.
TEST(CourseCompiler, TheSecondTextureCoordinatesRunAcrossTheCourse) {
  TempDir dir;
  LogCapture log;
  GUID course = TestGuid(1), library = TestGuid(2);
  GameCompiler compiler(&course, 1000, 1000, 1200, 1100, "uv", 500);
  const TerrainVertex v[3] = {At(0, 0, 0), At(0, 0, 100), At(200, 0, 0)};
  const uint32_t tri[3] = {0, 1, 2};
  ASSERT_TRUE(compiler.AddTerrainPolys(0, &library, 3, v, 1, tri));
  compiler.AssignTextureCoords();
  ASSERT_TRUE(compiler.Write(dir.file("uv.QZK").c_str()));
  const std::vector<uint8_t> b = ReadBytes(dir.file("uv.QZK"));
  const size_t record = Get32(b, 0x104);
  const size_t vertices = record + static_cast<size_t>(Get32s(b, record + 0x59));
  // Vertex order: first use, (0,0), (0,100), (200,0).
  EXPECT_FLOAT_EQ(GetFloat(b, vertices + 0x18), 0.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, vertices + 32 + 0x1C), 1.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, vertices + 64 + 0x18), 1.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, vertices + 64 + 0x1C), 0.0f);
}

TEST(CourseCompiler, PlacedThingsGoIntoTheirSections) {
  TempDir dir;
  LogCapture log;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  // A tree whose extents run from (-1, 0, -3) to (4, 6, 1).
  const float lo[3] = {-1, 0, -3}, hi[3] = {4, 6, 1};
  const std::vector<uint8_t> tree = StoredBoxObject(lo, hi, dir.file("tree.bin"));
  GUID library = WriteRegisteredLibrary(dir.file("lib.QZB"), {0}, tree);
  GUID course = TestGuid(6);
  GameCompiler compiler(&course, 0, 0, 100, 100, "Placed", 50);
  // The locator's box runs from (60, 2, 10) to (64, 3, 14), so its centre is x = 62, z = 12 and
  // its lowest y is 2.
  tagPolyObject* locator = CreateEmptyPolyObject(0);
  locator->SetExtents(60, 2, 10);
  locator->UpdateExtents(64, 3, 14);
  EXPECT_TRUE(compiler.Add3DObject(locator, nullptr, 1.25f, 0, &library));
  EXPECT_FALSE(compiler.Add3DObject(locator, nullptr, 1.25f, 1, &library));  // no tree 1
  EXPECT_FALSE(compiler.Add3DObject(nullptr, nullptr, 0.0f, 0, &library));
  // The locator belongs to the test and is gone before Write, so the tree has to be written
  // without it.
  DeletePolyObject(locator);
  EXPECT_TRUE(compiler.AddPanorama(&library));
  WriteText(dir.file("pos.ini"), "[Hole1]\r\n");
  EXPECT_TRUE(compiler.SetPositionFileIni(dir.file("pos.ini").c_str()));
  EXPECT_FALSE(compiler.SetSituationFile(dir.file("missing.txt").c_str()));
  EXPECT_FALSE(compiler.AddGallery(18, 1));
  // A section is refused until its gallery exists, and afterwards its index must be below the
  // gallery's count, here 0 or 1.
  EXPECT_FALSE(compiler.AddGallerySection(4, 0, GallerySection()));
  EXPECT_TRUE(compiler.AddGallery(4, 2));
  GallerySection section;
  section.StartPtX = 126.0f;
  EXPECT_TRUE(compiler.AddGallerySection(4, 1, section));
  EXPECT_FALSE(compiler.AddGallerySection(4, 2, section));
  ASSERT_TRUE(compiler.Write(dir.file("p.QZK").c_str()));
  const std::vector<uint8_t> b = ReadBytes(dir.file("p.QZK"));
  EXPECT_EQ(Lines(FullCheck(b)), "");

  // The tree: in patch 1 (x 50 to 100, z 0 to 50), at the locator's centre
  // and its lowest y, with a box of half-width |(4, -3)| = 5.
  EXPECT_EQ(Get16s(b, 0x48), 1);
  const size_t record = Get32(b, 0x104) + 310;
  ASSERT_EQ(Get16s(b, record + 0x2F), 1);
  const size_t t = record + static_cast<size_t>(Get32s(b, record + 0x8D));
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x00), 62.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x04), 2.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x08), 12.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x10), 1.25f);
  EXPECT_EQ(Get32s(b, t + 0x14), 0);
  // The half-width of 5 is the distance from the tree's axis to its farthest corner, so the box
  // holds the tree at any turn. It gives 62 - 5 = 57 to 67 in x and 12 - 5 = 7 to 17 in z, while y
  // runs from 2 + 0 to 2 + 6.
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x1C), 57.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x20), 2.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x24), 7.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x28), 67.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x2C), 8.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, t + 0x30), 17.0f);

  const size_t panorama = SectionAt(b, 3);
  ASSERT_EQ(SectionSize(b, 3), 6u);
  EXPECT_EQ(Get16s(b, panorama), 0);
  EXPECT_EQ(Get16s(b, panorama + 4), 0);  // the library has no sky dome

  const size_t position = SectionAt(b, 2);
  EXPECT_EQ(Get32(b, 0x0E0), position);
  // The section starts with its 114-byte record, and the text of the file follows at once. The
  // offset counts from the section's start.
  EXPECT_EQ(Get32(b, position), 114u);
  EXPECT_EQ(Get32(b, position + 4), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + position + 114), 9), "[Hole1]\r\n");
  EXPECT_EQ(Get32(b, position + 8), 0u);

  const size_t galleries = SectionAt(b, 4);
  EXPECT_EQ(Get32(b, galleries + 8 * 3), 0u);
  // The section opens with 18 entries of offset and size, 8 bytes each. Gallery 4 is the only one,
  // so its data starts right after them at 18 * 8 = 144, with a count followed by sections of 116
  // bytes.
  const uint32_t at = Get32(b, galleries + 8 * 4), size = Get32(b, galleries + 8 * 4 + 4);
  EXPECT_EQ(at, 144u);
  EXPECT_EQ(size, 4u + 2u * 116u);
  EXPECT_EQ(Get32s(b, galleries + at), 2);
  EXPECT_FLOAT_EQ(GetFloat(b, galleries + at + 4 + 116), 126.0f);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Add3DObject: the library"), std::string::npos);
  EXPECT_NE(text.find("has no readable tree 1"), std::string::npos);
  EXPECT_NE(text.find("Unable to read the situation file"), std::string::npos);
}

// Trees of a library that cannot be read are refused with one log entry, not
// one a tree.
TEST(CourseCompiler, TreesOfALibraryThatCannotBeReadAreToldOnce) {
  TempDir dir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  LogCapture log;
  GUID course = TestGuid(1), unregistered = TestGuid(7);
  GameCompiler compiler(&course, 0, 0, 100, 100, "Heath", 100);
  tagPolyObject* locator = CreateEmptyPolyObject(0);
  locator->SetExtents(60, 2, 10);
  locator->UpdateExtents(64, 3, 14);
  // Each of the five trees is still refused on its own; only the log entry is not repeated.
  for (int tree = 0; tree < 5; ++tree) EXPECT_FALSE(compiler.Add3DObject(locator, nullptr, 0.0f, tree, &unregistered));
  DeletePolyObject(locator);
  const std::string text = log.Text();
  auto count = [&text](const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("none of its trees is planted"), 1) << text;
  EXPECT_EQ(count("has no readable tree"), 0) << text;
}

TEST(CourseCompiler, TheCourseLightsColourTheVerticesWhenItIsWritten) {
  TempDir dir;
  LogCapture log;
  GUID course = TestGuid(1), library = TestGuid(2);
  const TerrainVertex v[3] = {TerrainVertex{0, 0, 0, 0xFF000000u, 0, 0, 0, 0},
                              TerrainVertex{0, 0, 10, 0xFF000000u, 0, 0, 0, 0},
                              TerrainVertex{10, 0, 0, 0xFF000000u, 0, 0, 0, 0}};
  const uint32_t tri[3] = {0, 1, 2};
  // Compiles the same black triangle from scratch on each call, because the lighting is applied
  // during Write and depends on the global light settings at that moment. The file has one
  // triangle, so the visitor sets the colour once.
  auto firstColour = [&](const std::string& name) {
    GameCompiler compiler(&course, 0, 0, 10, 10, "lit", 10);
    EXPECT_TRUE(compiler.AddTerrainPolys(0, &library, 3, v, 1, tri));
    EXPECT_TRUE(compiler.Write(dir.file(name).c_str()));
    uint32_t colour = 0;
    ForEachCourseTriangle(ReadBytes(dir.file(name)), [&](const WalkedTriangle& t) { colour = t.color[0]; });
    return colour;
  };
  // Lights are shared by the whole process, so any that an earlier test left are removed before
  // the first course is written.
  ltRemoveLights();
  // Without any light the first course light of a new document lights the
  // black terrain: it is not black.
  const uint32_t lit = firstColour("lit.QZK");
  EXPECT_EQ(lit >> 24, 0xFFu);
  EXPECT_NE(lit & 0xFFFFFF, 0u);
  // With vertex colours only, the colours stay as given.
  BaseLightC::VertexColorOnly(true);
  EXPECT_EQ(firstColour("own.QZK"), 0xFF000000u);
  // The setting is global and would otherwise stay on for later tests.
  BaseLightC::VertexColorOnly(false);
}

TEST(CourseCompiler, AnEmptyCourseIsTheseBytes) {
  // Worked out from docs/qzk-format.md: the header, 8 descriptors, one patch
  // record (0x3BC), the empty texture and library sections and the position
  // record (1266), then the patch's block (1380): a 3D object head of no
  // group, padded to 64 bytes, which all its tables point past.
  std::vector<uint8_t> expected(1444, 0);
  Put16(expected, 0x000, 1);
  const GUID guid = TestGuid(8);
  std::memcpy(expected.data() + 0x002, &guid, 16);
  std::memcpy(expected.data() + 0x016, "Empty", 5);
  Put32(expected, 0x03E, 1380);
  Put32(expected, 0x042, 114 + 64);
  Put16(expected, 0x046, 1);
  Put16(expected, 0x04C, 8);
  Put32(expected, 0x06C, 0x324);
  Put32(expected, 0x090, 0x396);
  Put32(expected, 0x0CC, 0x3A9);
  Put32(expected, 0x0E0, 1266);
  Put32(expected, 0x0E4, 0x3BC);
  Put32(expected, 0x0E8, 0x41200000u);  // 10.0f
  Put32(expected, 0x0F0, 0x41200000u);
  Put32(expected, 0x104, 0x3BC);
  std::memcpy(expected.data() + 0x108, "TQZK", 4);
  Put32(expected, 0x10C, 1444);
  Put32(expected, 0x110, 10);
  Put16(expected, 0x114, 1);
  Put16(expected, 0x116, 1);
  Put32(expected, 0x120, 0x3F800000u);  // 1.0f
  // The first three words of a used descriptor all hold the section's offset, and the size
  // follows. Sections 3 to 7 are not filled in, so their descriptors stay zero.
  auto descriptor = [&](int section, uint32_t at, uint32_t size) {
    for (int k = 0; k < 3; ++k) Put32(expected, 0x324 + 19u * static_cast<size_t>(section) + 4u * static_cast<size_t>(k), at);
    Put32(expected, 0x324 + 19u * static_cast<size_t>(section) + 12, size);
  };
  descriptor(0, 1266, 0);
  descriptor(1, 1266, 0);
  descriptor(2, 1266, 114);
  const size_t p = 0x3BC;
  for (int k = 0; k < 3; ++k) Put32(expected, p + 4u * static_cast<size_t>(k), 1380);
  Put32(expected, p + 0x0C, 64);
  Put16(expected, p + 0x1B, 10);
  Put16(expected, p + 0x1D, 10);
  // These offsets count from the patch record at 956, so the end of the file is 1444 - 956 = 488
  // and the object head is 1380 - 956 = 424.
  for (size_t field : {0x45u, 0x59u, 0x71u, 0x75u, 0x91u}) Put32(expected, p + field, 1444 - 956);
  Put32(expected, p + 0x81, 1380 - 956);
  // The 10-unit side is cut into quarters at 2.5, 5 and 7.5, rounded down to whole units, and
  // neighbours share a border. Cell 6 has 6 % 4 = 2 and 6 / 4 = 1, so it spans 5 to 7 along one
  // axis and 2 to 5 along the other.
  const int low[4] = {0, 2, 5, 7}, high[4] = {2, 5, 7, 10};
  for (int k = 0; k < 16; ++k) {
    const size_t at = 2u * static_cast<size_t>(k);
    Put16(expected, p + 0xB6 + at, static_cast<uint16_t>(low[k % 4]));
    Put16(expected, p + 0xD6 + at, static_cast<uint16_t>(high[k / 4]));
    Put16(expected, p + 0xF6 + at, static_cast<uint16_t>(high[k % 4]));
    Put16(expected, p + 0x116 + at, static_cast<uint16_t>(low[k / 4]));
  }
  // The checksum covers the whole file with its own four bytes still zero, so it has to be filled
  // in after everything else.
  Put32(expected, 0x012, static_cast<uint32_t>(crc32(0, expected.data(), static_cast<uInt>(expected.size()))));

  TempDir dir;
  LogCapture log;
  GUID course = guid;
  GameCompiler compiler(&course, 0, 0, 10, 10, "Empty", 10);
  ASSERT_TRUE(compiler.Write(dir.file("empty.QZK").c_str()));
  EXPECT_EQ(Hex(ReadBytes(dir.file("empty.QZK"))), Hex(expected));
}

namespace {
std::vector<int> g_progress;
// The callback receives nothing but the percentage, so it has to collect the values in a global.
void RecordProgress(int percent) { g_progress.push_back(percent); }
}  // namespace

TEST(CourseCompiler, WriteReportsItsProgressFromNoneToAll) {
  TempDir dir;
  LogCapture log;
  HeightField field;
  field.cells = 30;
  GUID course = TestGuid(1), library = TestGuid(2);
  GameCompiler compiler(&course, 0, 0, field.Size(), field.Size(), "progress", 50);
  ASSERT_TRUE(FeedHeightField(compiler, field, &library));
  g_progress.clear();
  ASSERT_TRUE(compiler.Write(dir.file("p.QZK").c_str(), RecordProgress));
  // Guards front() and back() below against an empty list, and asks for at least one report
  // besides the first and the last. Equal values in a row are allowed, but a step backwards is
  // not.
  ASSERT_GE(g_progress.size(), 3u);
  EXPECT_EQ(g_progress.front(), 0);
  EXPECT_EQ(g_progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(g_progress.begin(), g_progress.end()));
}
