/*
 * Opens compiled courses through CourseManager and checks what it serves, what it refuses and what
 * it writes back. The fixture compiles a small course for each test and keeps both the file and
 * its bytes, so a test can open the path with Init or hand altered bytes to InitFromBytes. Patches
 * are loaded before their tables are read. For edits, the process-wide mapper mode is set before
 * the course is opened, the checksum is renewed after the change, and the manager is gone before
 * the file is read back.
 */
#include "platform/coursedata/CourseManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursedata/CourseCheck.h"
#include "platform/util/FileMapper.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Sets the mapper's read-write mode for a scope. MakeReadWrite returns the earlier mode, which the
// destructor puts back. Declared before the manager, it is in force when the course is opened and
// outlives it.
struct MapperMode {
  explicit MapperMode(bool readWrite) : m_previous(FileMapperC::MakeReadWrite(readWrite)) {}
  ~MapperMode() { FileMapperC::MakeReadWrite(m_previous); }
  bool m_previous;
};

// A small course over a registered library whose second texture is a skirt
// (0x80) and third a structure (0x10000).
class SmallCourse : public ::testing::Test {
protected:
  void SetUp() override {
    library = WriteRegisteredLibrary(dir.file("lib.QZB"), {0x0, 0x80, 0x10000});
    field.cells = 12;
    field.spacing = 10.0f;
    field.textures = 3;
    GUID course = TestGuid(7);
    GameCompiler compiler(&course, 0.0f, 0.0f, field.Size(), field.Size(), "Small", 50);
    ASSERT_TRUE(FeedHeightField(compiler, field, &library));
    path = dir.file("small.QZK");
    ASSERT_TRUE(compiler.Write(path.c_str()));
    bytes = ReadBytes(path);
    CourseCheckOptions full;
    full.full = true;
    // The course must pass the full check first, so that a later refusal comes from the test's own
    // change.
    ASSERT_EQ(ValidateCourseFile(bytes, full), std::vector<std::string>());
  }

  TempDir dir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  LogCapture log;
  GUID library{};
  HeightField field;
  std::string path;
  std::vector<uint8_t> bytes;
};

}  // namespace

TEST_F(SmallCourse, ServesPatchesCellsAndTextureRenderWords) {
  CourseManager course(nullptr);
  ASSERT_TRUE(course.Init(path.c_str(), true)) << course.GetError();
  EXPECT_EQ(course.GetVersion(), 1);
  EXPECT_EQ(course.GetCourseGUID(), TestGuid(7));
  EXPECT_EQ(course.GetNumTextures(), 3);
  EXPECT_EQ(course.GetRenderProps(0), 0u);
  EXPECT_EQ(course.GetRenderProps(1), 0x80u);
  EXPECT_EQ(course.GetRenderProps(2), 0x10000u);
  // Index 3 is one past the last texture: the render word is then 0 and, further down, the texture
  // info is null.
  EXPECT_EQ(course.GetRenderProps(3), 0u);
  ASSERT_NE(course.GetTextureInfo(2), nullptr);
  uint32_t word;
  // The render word sits at byte 10 of the record, which is not a multiple of four, so it is
  // copied out instead of read through a pointer.
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(course.GetTextureInfo(2)) + 10, 4);
  EXPECT_EQ(word, 0x10000u);
  EXPECT_STREQ(course.GetTextureInfo(1)->m_name, "tex1.tga");
  EXPECT_EQ(course.GetTextureInfo(3), nullptr);
  EXPECT_NE(course.GetLibrary(0), nullptr);
  EXPECT_EQ(course.GetLibrary(-1), nullptr);
  EXPECT_EQ(course.GetLibrary(32), nullptr);

  // 120 units in patches of 50: 3 x 3.
  ASSERT_EQ(course.PatchCount(), 9);
  int total = 0;
  for (int i = 0; i < course.PatchCount(); ++i) {
    tagPatch& patch = course.GetPatchTablePtr()[i];
    ASSERT_TRUE(course.LoadPatchTerrainOnly(patch));
    // Every cell entry reaches a triangle whose three vertices lie in the
    // cell's bounds or cross them.
    const tagCellTriangle* entries = reinterpret_cast<const tagCellTriangle*>(patch.CellTriangleList());
    // The entries of all 16 cells lie in one run, and first is where cell k begins. With counts 3
    // and 5, cell 2 starts at entry 8.
    int first = 0;
    for (int k = 0; k < 16; ++k) {
      for (int e = first; e < first + patch.m_cellTriangleCount[k]; ++e) {
        const tagCellTriangle entry = entries[e];
        // A triangle is three 16-bit vertex numbers that count from its group's first vertex, so
        // that base is added before the vertex is looked up.
        const uint16_t* tri = reinterpret_cast<const uint16_t*>(patch.TriangleTable()) + 3 * entry.m_triangle;
        int32_t firstVertex;
        std::memcpy(&firstVertex, patch.GroupFirstVertexTable() + 4 * entry.m_group, 4);
        float lo = 1e30f, hi = -1e30f;
        for (int c = 0; c < 3; ++c) {
          const TerrainVertex& v = patch.Vertices()[firstVertex + tri[c]];
          // Cell bounds are relative to the patch's corner, so m_x is taken off the vertex's x
          // first.
          lo = std::min(lo, v.x - static_cast<float>(patch.m_x));
          hi = std::max(hi, v.x - static_cast<float>(patch.m_x));
        }
        // Two ranges overlap when each starts before the other ends, so a triangle that only
        // crosses the cell passes too.
        EXPECT_LE(lo, static_cast<float>(patch.m_cellMaxX[k]));
        EXPECT_GE(hi, static_cast<float>(patch.m_cellMinX[k]));
        ++total;
      }
      first += patch.m_cellTriangleCount[k];
    }
    // The group texture table and the poly object agree.
    const tagPolyObject* object = course.PolyObjectOf(patch);
    ASSERT_NE(object, nullptr);
    for (int g = 0; g < object->m_numGroups; ++g)
      EXPECT_EQ(+patch.GroupTextureTable()[4 * g], +object->Group(g)->m_texture);
  }
  // The field has 2 * 12 * 12 = 288 triangles. One that touches several cells is entered in each,
  // so the total may be higher.
  EXPECT_GE(total, 2 * field.cells * field.cells);
}

TEST_F(SmallCourse, IteratesTheLoadedPatchesOnly) {
  CourseManager course(nullptr);
  ASSERT_TRUE(course.Init(path.c_str(), true));
  // Loaded as 4, then 1, but expected as 1, then 4: the iteration follows the patch table, not the
  // order of loading.
  EXPECT_TRUE(course.LoadAPatch(4));
  EXPECT_TRUE(course.LoadAPatch(1));
  EXPECT_FALSE(course.LoadAPatch(9));
  EXPECT_FALSE(course.LoadAPatch(-1));
  // A patch that is not in the manager's own table is refused.
  tagPatch foreign;
  EXPECT_FALSE(course.LoadPatchTerrainOnly(foreign));
  course.BeginPatchIteration();
  int index = -1;
  EXPECT_EQ(course.GetNextLoadedPatch(&index), course.GetPatchTablePtr() + 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(course.GetNextLoadedPatch(nullptr), course.GetPatchTablePtr() + 4);
  EXPECT_EQ(course.GetNextLoadedPatch(&index), nullptr);
  // Starting again after the end goes back to the first loaded patch.
  course.BeginPatchIteration();
  EXPECT_EQ(course.GetNextLoadedPatch(&index), course.GetPatchTablePtr() + 1);
}

TEST_F(SmallCourse, EveryTruncationIsRefused) {
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    CourseManager course(nullptr);
    // The checksum is not asked for, so the refusal has to come from the checks of size and
    // structure.
    EXPECT_FALSE(course.InitFromBytes(cut, false)) << n;
    // Also when the size field is made to agree, so that every later check
    // meets the missing bytes.
    if (n >= 0x110) {
      // The size field takes up 0x10C to 0x10F, so a cut has to be at least 0x110 bytes long to
      // hold it.
      Put32(cut, 0x10C, static_cast<uint32_t>(n));
      EXPECT_FALSE(course.InitFromBytes(cut, false)) << n;
      EXPECT_FALSE(course.IsOpen());
    }
  }
  CourseManager whole(nullptr);
  EXPECT_TRUE(whole.InitFromBytes(bytes, true)) << whole.GetError();
}

TEST_F(SmallCourse, AChangedByteFailsTheChecksumOnlyWhenAskedFor) {
  std::vector<uint8_t> changed = bytes;
  // 0x104 holds the place of the first patch record, and +0x59 in it the vertices' offset from
  // that record. The colour follows three 4-byte coordinates, hence + 12. A flipped bit there
  // leaves the structure valid.
  const size_t record = Get32(changed, 0x104);
  const size_t vertices = record + static_cast<size_t>(Get32s(changed, record + 0x59));
  changed[vertices + 12] ^= 0x01;  // a colour byte
  CourseManager course(nullptr);
  EXPECT_FALSE(course.InitFromBytes(changed, true));
  EXPECT_NE(course.GetError().find("checksum"), std::string::npos) << course.GetError();
  // The same manager can be used again after a refusal.
  EXPECT_TRUE(course.InitFromBytes(changed, false)) << course.GetError();
  EXPECT_TRUE(course.UpdateChecksum());
  CourseManager again(nullptr);
  // The vector itself passes now, so UpdateChecksum wrote into the caller's bytes; they have to
  // outlive the manager.
  EXPECT_TRUE(again.InitFromBytes(changed, true)) << again.GetError();
}

TEST_F(SmallCourse, AColourWrittenReadWriteReachesTheFileThroughBothTables) {
  {
    MapperMode rw(true);
    CourseManager course(nullptr);
    ASSERT_TRUE(course.Init(path.c_str(), true));
    tagPatch& patch = course.GetPatchTablePtr()[0];
    ASSERT_TRUE(course.LoadAPatch(0));
    tagPolyObject* object = course.PolyObjectOf(patch);
    ASSERT_GT(object->m_numGroups, 0);
    // Group 0's points and the patch's vertex table are two ways to the same memory, as the next
    // check shows.
    TerrainVertex* viaObject = object->GetPoints(0);
    viaObject->color = 0xFF123456u;
    EXPECT_EQ(patch.Vertices()[0].color, 0xFF123456u);
    // Without a new checksum the reopening at the end would be refused.
    ASSERT_TRUE(course.UpdateChecksum());
  }
  const std::vector<uint8_t> after = ReadBytes(path);
  ASSERT_EQ(after.size(), bytes.size());
  size_t differing = 0;
  for (size_t i = 0; i < after.size(); ++i) differing += after[i] != bytes[i];
  EXPECT_GE(differing, 1u);
  EXPECT_LE(differing, 3u + 4u);  // the colour's bytes and the checksum's
  CourseManager reopened(nullptr);
  EXPECT_TRUE(reopened.Init(path.c_str(), true)) << reopened.GetError();
}

TEST_F(SmallCourse, AChangeInReadOnlyModeStaysInTheProcess) {
  {
    MapperMode ro(false);
    CourseManager course(nullptr);
    ASSERT_TRUE(course.Init(path.c_str(), true));
    // The patch is brought into view directly here. The write that follows must succeed in memory
    // although the file stays as it is.
    course.GetPatchTablePtr()[0].MakeInView(true);
    course.PolyObjectOf(course.GetPatchTablePtr()[0])->GetPoints(0)->color = 0;
  }
  // Compared as a plain truth value, so a failure does not print two whole files.
  EXPECT_TRUE(ReadBytes(path) == bytes);
}

TEST_F(SmallCourse, TheCurrentCourseIsForgottenWithItsManager) {
  {
    CourseManager course(nullptr);
    ASSERT_TRUE(course.Init(path.c_str(), true));
    g_pCurrentCourse = &course;
  }
  // The manager's destructor has to clear the global pointer, or it would point at an object that
  // is gone.
  EXPECT_EQ(g_pCurrentCourse, nullptr);
}

TEST_F(SmallCourse, AFileThatIsNoCourseIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* reason;
  };
  LibraryFileBuilder aLibrary;
  std::vector<uint8_t> badVersion = bytes;
  // The version is the 16-bit number at the start of the file, and 1 is the one accepted.
  Put16(badVersion, 0, 2);
  const Case cases[] = {
      {"empty", {}, "truncated"},
      {"a library file", aLibrary.Build(), "not a compiled course"},
      {"another version", badVersion, "unsupported version"},
  };
  for (const Case& c : cases) {
    const std::string file = dir.file("case.QZK");
    WriteBytes(file, c.file);
    // Each manager ends with its round, before the next case writes the same file again.
    CourseManager course(nullptr);
    EXPECT_FALSE(course.Init(file.c_str(), true)) << c.what;
    EXPECT_NE(course.GetError().find(c.reason), std::string::npos) << c.what << ": " << course.GetError();
    EXPECT_FALSE(course.IsOpen());
  }
  CourseManager missing(nullptr);
  EXPECT_FALSE(missing.Init(dir.file("none.QZK").c_str(), true));
}
