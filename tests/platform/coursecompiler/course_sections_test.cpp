/*
 * Tests how PutCourseExtraData adds, replaces and removes extra-data sections in a course file on
 * disk. The fixture compiles a small course into a temporary directory before each test and keeps
 * its bytes in `before`, the state that later file contents are compared with. The tests build
 * section bytes, put them into the file at `path`, then read it back to follow descriptors, run
 * the full course check or compare bytes. A refused call must leave the file as it was, and the
 * captured log is searched for the reasons.
 */
#include "platform/coursecompiler/CourseSections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursedata/CourseCheck.h"
#include "shared/CompiledCourse.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// A coastline file of one vector with `segments` segments.
std::vector<uint8_t> CoastlineFile(uint32_t segments) {
  // Four bytes of vector count, a 44-byte vector header with the segment count at offset 32, then
  // 40 bytes per segment: three segments make 4 + 44 + 120 = 168 bytes. The rest stays zero.
  std::vector<uint8_t> b(4 + 44 + 40 * static_cast<size_t>(segments), 0);
  Put32(b, 0, 1);
  Put32(b, 4 + 32, segments);
  return b;
}

class WrittenCourse : public ::testing::Test {
protected:
  void SetUp() override {
    HeightField field;
    field.cells = 6;
    field.textures = 2;
    GUID course = TestGuid(1), library = TestGuid(2);
    GameCompiler compiler(&course, 0, 0, field.Size(), field.Size(), "Extra", 40);
    ASSERT_TRUE(FeedHeightField(compiler, field, &library));
    ASSERT_TRUE(compiler.Write(path.c_str()));
    before = ReadBytes(path);
  }
  std::vector<std::string> Check() {
    CourseCheckOptions full;
    full.full = true;
    return ValidateCourseFile(ReadBytes(path), full);
  }
  // Lighting data for patch p: one white light value per vertex.
  std::vector<uint8_t> Lights(int p) {
    // The vertex count comes from the patch's 310-byte record in `before`, so it doesn't depend on
    // what a test has since done to the file.
    const uint32_t n = Get32(before, 0x3BC + 310u * static_cast<size_t>(p) + 0x29);
    std::vector<uint8_t> b(4 + 4 * static_cast<size_t>(n), 0xFF);
    Put32(b, 0, n);
    return b;
  }
  // Descriptors are 19 bytes apart and `field` counts 32-bit values within one; the tests read
  // field 2 as the section's file offset and field 3 as its size.
  size_t Descriptor(const std::vector<uint8_t>& b, int s, int field) { return Get32(b, 0x324 + 19u * static_cast<size_t>(s) + 4u * static_cast<size_t>(field)); }

  // Must stay declared before `path`, whose initializer calls it.
  TempDir dir;
  LogCapture log;
  std::string path = dir.file("extra.QZK");
  std::vector<uint8_t> before;
};
}  // namespace

TEST_F(WrittenCourse, ExtraDataGoesBehindThePatchesAndKeepsTheCourseSound) {
  // Four patches; patch 2 has a coastline.
  const std::vector<uint8_t> coast = MakeExtraDataSection(qzk::kCoastlineTag, {{}, {}, CoastlineFile(3), {}});
  ASSERT_TRUE(PutCourseExtraData(path.c_str(), qzk::kCoastline, coast));
  EXPECT_EQ(Check(), std::vector<std::string>());
  const std::vector<uint8_t> one = ReadBytes(path);
  const size_t at = Descriptor(one, qzk::kCoastline, 2);
  // The section starts at the next multiple of four: a course of 1001 bytes gets 3 bytes of
  // padding, one of 1000 gets none.
  EXPECT_EQ(at, before.size() + (4 - before.size() % 4) % 4);
  EXPECT_EQ(Descriptor(one, qzk::kCoastline, 3), coast.size());
  EXPECT_TRUE(std::equal(coast.begin(), coast.end(), one.begin() + static_cast<std::ptrdiff_t>(at)));
  // Everything before the section is as it was, but for the sizes and the checksum.
  for (size_t i = 0; i < before.size(); ++i) {
    const bool sizes = (i >= 0x12 && i < 0x16) || (i >= 0x42 && i < 0x46) || (i >= 0x10C && i < 0x110) ||
                       (i >= 0x324 + 19 * 7 && i < 0x324 + 19 * 8);
    if (!sizes) {
      ASSERT_EQ(one[i], before[i]) << i;
    }
  }
  // This value grows by the section's own size; padding in front of the section is not counted.
  EXPECT_EQ(Get32(one, 0x42), Get32(before, 0x42) + coast.size());

  // Lighting added after it comes first; replacing the coastline keeps the lighting.
  const std::vector<uint8_t> light = MakeExtraDataSection(qzk::kLightingTag, {Lights(0), {}, {}, Lights(3)});
  ASSERT_TRUE(PutCourseExtraData(path.c_str(), qzk::kLighting, light));
  ASSERT_TRUE(PutCourseExtraData(path.c_str(), qzk::kCoastline,
                                 MakeExtraDataSection(qzk::kCoastlineTag, {CoastlineFile(1), {}, {}, {}})));
  EXPECT_EQ(Check(), std::vector<std::string>());
  const std::vector<uint8_t> two = ReadBytes(path);
  EXPECT_LT(Descriptor(two, qzk::kLighting, 2), Descriptor(two, qzk::kCoastline, 2));
  EXPECT_EQ(Descriptor(two, qzk::kLighting, 3), light.size());
  // No bytes take a section out again.
  ASSERT_TRUE(PutCourseExtraData(path.c_str(), qzk::kLighting, {}));
  ASSERT_TRUE(PutCourseExtraData(path.c_str(), qzk::kCoastline, {}));
  // Removal must also undo the padding, the sizes and the checksum, or the bytes would differ.
  EXPECT_TRUE(ReadBytes(path) == before);
}

TEST_F(WrittenCourse, UnsoundDataOrAnUnsoundCourseChangesNothing) {
  struct Case {
    const char* what;
    int section;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> badCount = CoastlineFile(2);
  // Only the count is raised; the data still has room for two segments. The refusal expected below
  // is the one about the limit of 128.
  Put32(badCount, 4 + 32, 200);
  const Case cases[] = {
      {"another section's tag", qzk::kReflection, MakeExtraDataSection(qzk::kLightingTag, {{}, {}, {}, {}}),
       "the reflection data is not sound"},
      {"a wrong patch count", qzk::kLighting, MakeExtraDataSection(qzk::kLightingTag, {{}, {}}), "2 patches, the course has 4"},
      {"a coastline of 200 segments", qzk::kCoastline, MakeExtraDataSection(qzk::kCoastlineTag, {badCount, {}, {}, {}}),
       "200 segments, more than 128"},
      {"not an extra-data section", qzk::kGalleries, {1, 2, 3}, "section 4 is not one of the extra-data sections"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(PutCourseExtraData(path.c_str(), c.section, c.bytes)) << c.what;
    EXPECT_TRUE(ReadBytes(path) == before) << c.what;
  }
  const std::string text = log.Text();
  for (const Case& c : cases) EXPECT_NE(text.find(c.message), std::string::npos) << c.what << "\n" << text;

  // Here the lighting section has the right tag and patch count, so the refusal comes from the
  // course, which lacks its last ten bytes.
  std::vector<uint8_t> truncated(before.begin(), before.end() - 10);
  WriteBytes(path, truncated);
  EXPECT_FALSE(PutCourseExtraData(path.c_str(), qzk::kLighting, MakeExtraDataSection(qzk::kLightingTag, {{}, {}, {}, {}})));
  EXPECT_TRUE(ReadBytes(path) == truncated);
  EXPECT_FALSE(PutCourseExtraData(dir.file("none.QZK").c_str(), qzk::kLighting, {}));
}
