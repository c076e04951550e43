#include "platform/coursecompiler/CourseCompiler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/coursedata/CourseCheck.h"
#include "tests/support/CourseFixtures.h"
#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Collects the log entries written while it lives.
class LogCapture {
public:
  LogCapture() {
    ShowErrors(false);
    SetLogFile(CString(m_dir.file("run.log")));
  }
  ~LogCapture() {
    SetLogFile(CString());
    ShowErrors(true);
  }
  std::string Text() {
    CloseLogFile();
    return ReadText(m_dir.file("run.log"));
  }

private:
  TempDir m_dir;
};

std::vector<std::string> FullCheck(const std::vector<uint8_t>& bytes) {
  CourseCheckOptions options;
  options.full = true;
  return ValidateCourseFile(bytes, options);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// A compiled height field, written once for the tests that only read it.
class HeightFieldCourse : public ::testing::Test {
protected:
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
  ForEachCourseTriangle(Bytes(), [&](const WalkedTriangle& t) {
    area += 0.5 * std::fabs((t.x[1] - t.x[0]) * (t.z[2] - t.z[0]) - (t.x[2] - t.x[0]) * (t.z[1] - t.z[0]));
    const size_t record = Get32(Bytes(), 0x104) + 310u * static_cast<size_t>(t.patch);
    const int x0 = Get32s(Bytes(), record + 0x13), z0 = Get32s(Bytes(), record + 0x17);
    const int w = Get16(Bytes(), record + 0x1B);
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
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 0x016)), "Height field");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 0x108), 4), "TQZK");
  EXPECT_EQ(Get32(b, 0x10C), b.size());
  EXPECT_FLOAT_EQ(GetFloat(b, 0x318), 0.0f);
  EXPECT_FLOAT_EQ(GetFloat(b, 0x0E8), s_field.Size());
  // Four textures, from a library that is not registered: no properties.
  EXPECT_EQ(Get16s(b, 0x050), 4);
  EXPECT_EQ(Get16s(b, 0x124), 1);
}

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
    if (build == 0)
      first = ReadBytes(path);
    else
      EXPECT_TRUE(ReadBytes(path) == first);
  }
  EXPECT_FLOAT_EQ(GetFloat(first, 0x120), 12.0f);
}
