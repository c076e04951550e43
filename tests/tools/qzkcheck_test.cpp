// The qzkcheck program itself: its output and exit codes on a sound course
// and on a table of damaged ones.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/coursecompiler/CourseCompiler.h"
#include "shared/CompiledCourse.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// Compiles a full course with the game compiler, runs the real qzkcheck program on it and on
// damaged copies, and compares exit codes and messages. The damage is done by writing at fixed
// offsets into the good bytes, after which the checksum is usually made to match again, so that
// the report concerns the damaged field itself. The offsets and the expected patch numbers depend
// on what the course builder here puts in, so a change to that course can shift the expected
// messages.
ToolRun RunQzkCheck(const std::vector<std::string>& args, const TempDir& dir) { return RunTool("qzkcheck", args, dir.path()); }

// A course with two patches, trees of a registered library, a panorama, a
// gallery and position and situation files: every section the compiler
// writes.
std::vector<uint8_t> FullCourse(const TempDir& dir) {
  LogCapture log;
  // Set before the library is registered and the compiler looks it up, so that both use a registry
  // inside the test's folder.
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  const float lo[3] = {-1, 0, -1}, hi[3] = {2, 5, 2};
  const std::vector<uint8_t> tree = StoredBoxObject(lo, hi, dir.file("tree.bin"));
  GUID library = WriteRegisteredLibrary(dir.file("lib.QZB"), {0, 0x80}, tree);

  HeightField field;
  field.cells = 8;
  field.textures = 2;
  GUID course = TestGuid(9);
  GameCompiler compiler(&course, 0.0f, 0.0f, field.Size(), field.Size(), "Full", 40);
  // ASSERT_ macros need a function returning void, so a failed step here is only recorded and the
  // building goes on. The callers stop when the returned bytes are empty.
  EXPECT_TRUE(FeedHeightField(compiler, field, &library));
  tagPolyObject* locator = CreateEmptyPolyObject(1);
  // The tree's place decides its patch. With patches 40 wide, x 30 to 32 falls in column 0 and z
  // 50 to 52 in row 1, which in a course of 2 columns is patch 1 * 2 + 0 = 2. The case with too
  // many trees expects that number.
  locator->SetExtents(30, 1, 50);
  locator->UpdateExtents(32, 2, 52);
  EXPECT_TRUE(compiler.Add3DObject(locator, nullptr, 0.5f, 0, &library));
  DeletePolyObject(locator);
  EXPECT_TRUE(compiler.AddPanorama(&library));
  WriteText(dir.file("pos.ini"), "[Hole1]\r\nTee=1,2\r\n");
  WriteText(dir.file("sit.txt"), "situation");
  EXPECT_TRUE(compiler.SetPositionFileIni(dir.file("pos.ini").c_str()));
  EXPECT_TRUE(compiler.SetSituationFile(dir.file("sit.txt").c_str()));
  EXPECT_TRUE(compiler.AddGallery(2, 1));
  GallerySection section;
  section.NumRows = 2;
  EXPECT_TRUE(compiler.AddGallerySection(2, 0, section));
  compiler.AssignTextureCoords();
  EXPECT_TRUE(compiler.Write(dir.file("full.QZK").c_str()));
  return ReadBytes(dir.file("full.QZK"));
}

// Stores a matching checksum at 0x12. It has to run after the damage, and on bytes that still
// reach past that field.
void FixChecksum(std::vector<uint8_t>& bytes) { Put32(bytes, 0x12, CourseFileChecksum(bytes)); }
}  // namespace

TEST(QzkCheckTool, ASoundCourseGivesOneSummaryLineAndExitsZero) {
  TempDir dir;
  const std::vector<uint8_t> course = FullCourse(dir);
  ASSERT_FALSE(course.empty());
  const std::string path = dir.file("full.QZK");
  const ToolRun run = RunQzkCheck({path}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  char checksum[16];
  std::snprintf(checksum, sizeof(checksum), "0x%08X", Get32(course, 0x12));
  // The patch, texture and tree counts are fixed by the course built above. The triangle and
  // vertex counts come from the header at 0x128 and 0x12C, so they follow whatever the compiler
  // produced.
  const std::string expected = path + ": ok: course \"Full\", 4 patches (2 x 2 of width 40), 2 textures, " +
                               std::to_string(Get32(course, 0x128)) + " triangles, " +
                               std::to_string(Get32(course, 0x12C)) + " vertices, 1 trees, checksum " + checksum + "\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

TEST(QzkCheckTool, DamagedCoursesArePrintedOnePerLineWithExitOne) {
  TempDir dir;
  const std::vector<uint8_t> good = FullCourse(dir);
  ASSERT_FALSE(good.empty());
  // The header holds the file offset of the first patch record at 0x104. The cases add a field's
  // offset to it; later records follow at steps of 310 bytes.
  const size_t patch0 = Get32(good, 0x104);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    // False for the two shortened files and for the checksum case, where a new checksum would undo
    // the damage.
    bool fixChecksum;
    // The start of an expected line, without the file name. Other lines may come before or after
    // it.
    const char* message;
  };
  const Case cases[] = {
      {"truncated in the patches", [](std::vector<uint8_t>& b) { b.resize(b.size() - 100); }, false,
       "truncated: the header gives"},
      {"truncated in the header", [](std::vector<uint8_t>& b) { b.resize(500); }, false,
       "truncated: the file holds 500 bytes, less than the 804-byte header"},
      {"a patch's data past the end",
       [&](std::vector<uint8_t>& b) {
         // The file size is the first offset past the end, the smallest value that is already
         // outside.
         const uint32_t past = static_cast<uint32_t>(b.size());
         Put32(b, patch0, past);
         Put32(b, patch0 + 4, past);
         Put32(b, patch0 + 8, past);
       },
       true, "patch 0: its data"},
      {"a table offset past the block", [&](std::vector<uint8_t>& b) { Put32(b, patch0 + 0x91, 0x7FFFFF00u); }, true,
       "patch 0: the cell triangle list"},
      {"a cell count too large", [&](std::vector<uint8_t>& b) { Put16(b, patch0 + 0x96, 0x7FFF); }, true,
       "patch 0: the cell triangle list"},
      {"a texture count too large", [](std::vector<uint8_t>& b) { Put16(b, 0x50, 300); }, true,
       "header: the texture count 300 is not 0 to 256"},
      {"a patch count too large", [](std::vector<uint8_t>& b) { Put16(b, 0x46, 0x7FFF); }, true,
       "header: the patch count 32767 is not 2 columns x 2 rows"},
      {"a group count too large", [&](std::vector<uint8_t>& b) { Put16(b, patch0 + 0x23, 300); }, true,
       "patch 0: 300 groups, more than 256"},
      {"a tree count too large", [&](std::vector<uint8_t>& b) {
         // Only a record whose tree count is 1 is changed. That is patch 2, whose record starts 2
         // * 310 = 620 bytes after the first; its count at 0x2F becomes 5000.
         for (int p = 0; p < 4; ++p)
           if (Get16(b, patch0 + 310u * static_cast<size_t>(p) + 0x2F) == 1) Put16(b, patch0 + 310u * static_cast<size_t>(p) + 0x2F, 5000);
       },
       true, "patch 2: the tree records"},
      {"a vertex index outside its group",
       [&](std::vector<uint8_t>& b) {
         // The triangle list's offset is signed and counts from the patch record, not from the
         // start of the file. The first index there becomes 0xFFF0, the 65520 of the message.
         const size_t triangles = patch0 + static_cast<size_t>(Get32s(b, patch0 + 0x45));
         Put16(b, triangles, 0xFFF0);
       },
       true, "patch 0: its 3D object: group 0: polygon 0 uses vertex 65520"},
      {"a texture section of the wrong size", [&](std::vector<uint8_t>& b) { Put32(b, 0x324 + 12, 10); }, true,
       "section 0 (textures): 10 bytes"},
      {"a bad checksum", [](std::vector<uint8_t>& b) { b[0x12] ^= 0xFF; }, false, "checksum: 0x"},
      {"a moved lighting descriptor", [](std::vector<uint8_t>& b) { Put32(b, 0x90, 0x400); }, true,
       "header: the lighting descriptor (0x090) is 0x400, not 0x396"},
      {"not a course", [](std::vector<uint8_t>& b) { b[0x108] = 'X'; }, true, "not a compiled course"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so damages never add up.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    if (c.fixChecksum) FixChecksum(bad);
    const std::string path = dir.file("bad.QZK");
    WriteBytes(path, bad);
    const ToolRun run = RunQzkCheck({path}, dir);
    EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.out;
    EXPECT_NE(run.out.find(path + ": " + c.message), std::string::npos) << c.what << ": " << run.out;
    // Every line names the file.
    size_t start = 0;
    // Walks the output line by line. The compared length is the path plus the two characters of ":
    // ", and a last line without a newline ends the loop too.
    while (start < run.out.size()) {
      const size_t end = run.out.find('\n', start);
      EXPECT_EQ(run.out.compare(start, path.size() + 2, path + ": "), 0) << c.what;
      start = end == std::string::npos ? run.out.size() : end + 1;
    }
  }
}

// Exit 2 means that no file was examined, unlike exit 1, which reports on the contents of one.
TEST(QzkCheckTool, NoArgumentOrAnUnreadableFileExitsTwo) {
  TempDir dir;
  EXPECT_EQ(RunQzkCheck({}, dir).exitCode, 2);
  const ToolRun run = RunQzkCheck({dir.file("missing.QZK")}, dir);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, dir.file("missing.QZK") + ": cannot be read\n");
}

TEST(QzkCheckTool, AFileOfAnotherKindGetsOneLine) {
  TempDir dir;
  LibraryFileBuilder library;
  const std::string path = dir.file("library.QZB");
  WriteBytes(path, library.Build());
  const ToolRun run = RunQzkCheck({path}, dir);
  EXPECT_EQ(run.exitCode, 1);
  // The whole output is compared: once the tag is wrong, no further differences are listed.
  EXPECT_EQ(run.out, path + ": not a compiled course: the tag at 0x108 is not \"TQZK\"\n");
}
