// The gallery files of a course build, read into the compiled course.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "course/CourseBuilder.h"
#include "platform/coursedata/CourseCheck.h"
#include "platform/win/Path.h"
#include "tests/course/CourseWorld.h"

using namespace testing_support;

namespace {

class GalleriesTest : public SmallTerrainWorld {
protected:
  void SetUp() override {
    SmallTerrainWorld::SetUp();
    SetBuildFiles();
    SetPath("Gallery Dir", dir.file("galleries"));
  }
  void Gallery(int n, const std::string& text) { WriteText(dir.file("galleries/g" + Two(n) + ".ini"), text); }
  static std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  WrittenCourse Build() {
    CCourseBuilder builder(&doc, &doc.m_Textures);
    builder.Build(0, 0, 0);
    EXPECT_TRUE(builder.CourseWritten()) << Log();
    WrittenCourse written(ReadBytes(course));
    for (const std::string& problem : ValidateCourseFile(written.bytes, CourseCheckOptions{})) ADD_FAILURE() << problem;
    return written;
  }
};

}  // namespace

TEST(ReadIniFloat, ParsesTheTextAndFallsBackToTheDefault) {
  TempDir dir;
  const std::string file = dir.file("g.ini");
  WriteText(file, "[S]\r\nHalf=10.5\r\nEmpty=\r\nWord=abc\r\nExp=2.5e1\r\nLead= -3.25x\r\n");
  struct Case {
    const char* key;
    float value;  // with the default 7
  } const kCases[] = {
      {"Half", 10.5f}, {"Empty", 7.0f}, {"Word", 7.0f}, {"Exp", 25.0f}, {"Lead", -3.25f},
      {"Missing", 0.0f},  // absent: the default text "0.0"
  };
  for (const Case& c : kCases) EXPECT_EQ(ReadIniFloat("S", c.key, 7.0f, file), c.value) << c.key;
  EXPECT_EQ(ReadIniFloat("S", "Half", 7.0f, dir.file("none.ini")), 0.0f);
}

// Only g03.ini: gallery 2 and no other. Its points are multiplied by the
// fixed 12 (not the document's scale), everything else as written; a key
// with a one-digit row number is not a row key.
TEST_F(GalleriesTest, AGalleryFileBecomesTheGalleryOfItsNumberMinusOne) {
  doc.m_Settings.WriteStr("Misc", "scale", "2");
  TakeCourseScale(doc);
  Gallery(3,
          "[GalleryInfo]\r\nNumSections=1\r\n"
          "[Section000]\r\nStartPtX=10.5\r\nStartPtZ=-2\r\nEndPtX=0.25\r\nEndPtZ=3\r\nLookDirection=10.5\r\n"
          "StartPtWeight=0.5\r\nEndPtWeight=1.5\r\nNumRows=2\r\nRow00Density=0.75\r\nRow00Spacing=4\r\n"
          "Row1Density=9\r\nRow01Spacing=5\r\nNumBenches=6\r\nFrontElevation=1\r\nRearElevation=2.5\r\n"
          "BenchWidth=3\r\nBenchSpacing=0.125\r\n");
  const WrittenCourse written = Build();
  for (int g = 0; g < 18; ++g) EXPECT_EQ(written.GallerySections(g), g == 2 ? 1 : -1) << g;
  const GallerySection s = written.GallerySectionOf(2, 0);
  EXPECT_EQ(s.StartPtX, 126.0f);
  EXPECT_EQ(s.StartPtZ, -24.0f);
  EXPECT_EQ(s.EndPtX, 3.0f);
  EXPECT_EQ(s.EndPtZ, 36.0f);
  EXPECT_EQ(s.LookDirection, 10.5f);
  EXPECT_EQ(s.StartPtWeight, 0.5f);
  EXPECT_EQ(s.EndPtWeight, 1.5f);
  EXPECT_EQ(s.NumRows, 2);
  EXPECT_EQ(s.Rows[0].Density, 0.75f);
  EXPECT_EQ(s.Rows[0].Spacing, 4.0f);
  EXPECT_EQ(s.Rows[1].Density, 0.0f);
  EXPECT_EQ(s.Rows[1].Spacing, 5.0f);
  EXPECT_EQ(s.NumBenches, 6);
  EXPECT_EQ(s.FrontElevation, 1.0f);
  EXPECT_EQ(s.RearElevation, 2.5f);
  EXPECT_EQ(s.BenchWidth, 3.0f);
  EXPECT_EQ(s.BenchSpacing, 0.125f);
}

// A section with fewer rows than the one before keeps the earlier rows
// behind its own count, also across files; a file without a section count
// gives a gallery of none.
TEST_F(GalleriesTest, RowsBehindTheCountKeepWhatAnEarlierSectionLeft) {
  Gallery(1,
          "[GalleryInfo]\r\nNumSections=2\r\n"
          "[Section000]\r\nNumRows=4\r\nRow00Density=1\r\nRow01Density=2\r\nRow02Density=3\r\nRow03Density=4\r\n"
          "[Section001]\r\nNumRows=2\r\nRow00Density=10\r\nRow01Density=20\r\n");
  Gallery(2, "[GalleryInfo]\r\nNumSections=1\r\n[Section000]\r\nNumRows=1\r\nRow00Density=100\r\n");
  Gallery(4, "[Other]\r\nKey=1\r\n");
  const WrittenCourse written = Build();
  const GallerySection second = written.GallerySectionOf(0, 1);
  EXPECT_EQ(second.NumRows, 2);
  const float expected[4] = {10, 20, 3, 4};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(second.Rows[r].Density, expected[r]) << r;
  const GallerySection next = written.GallerySectionOf(1, 0);
  EXPECT_EQ(next.Rows[0].Density, 100.0f);
  EXPECT_EQ(next.Rows[1].Density, 20.0f);
  EXPECT_EQ(next.Rows[3].Density, 4.0f);
  EXPECT_EQ(written.GallerySections(3), 0);
}

TEST_F(GalleriesTest, TooManyRowsAreCutAndNegativeCountsRefused) {
  std::string nine = "[GalleryInfo]\r\nNumSections=1\r\n[Section000]\r\nNumRows=9\r\n";
  for (int r = 0; r < 9; ++r) nine += "Row0" + std::to_string(r) + "Density=" + std::to_string(r + 1) + "\r\n";
  Gallery(1, nine + "NumBenches=3\r\n");
  Gallery(2, "[GalleryInfo]\r\nNumSections=-1\r\n");
  Gallery(3,
          "[GalleryInfo]\r\nNumSections=2\r\n[Section000]\r\nStartPtX=1\r\nNumRows=-2\r\n"
          "[Section001]\r\nStartPtX=2\r\nNumBenches=-1\r\n");
  Gallery(5, "[GalleryInfo]\r\nNumSections=2000000000\r\n");
  const WrittenCourse written = Build();

  const GallerySection cut = written.GallerySectionOf(0, 0);
  EXPECT_EQ(cut.NumRows, 8);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(cut.Rows[r].Density, float(r + 1)) << r;
  EXPECT_EQ(cut.NumBenches, 3);
  EXPECT_EQ(LogCount("has 9 rows; only the first 8 are used."), 1);

  EXPECT_EQ(written.GallerySections(1), -1);
  EXPECT_EQ(LogCount("g02.ini has -1 sections; the gallery is left out."), 1);
  // Both sections refused: their places hold nothing.
  ASSERT_EQ(written.GallerySections(2), 2);
  EXPECT_EQ(written.GallerySectionOf(2, 0).StartPtX, 0.0f);
  EXPECT_EQ(written.GallerySectionOf(2, 1).StartPtX, 0.0f);
  EXPECT_EQ(LogCount("has -2 rows and 0 benches; the section is left out."), 1);
  EXPECT_EQ(LogCount("has 0 rows and -1 benches; the section is left out."), 1);
  EXPECT_EQ(written.GallerySections(4), -1);
}

// The files are read where they are: nothing is copied into the temporary
// folder; without a gallery folder there are no galleries.
TEST_F(GalleriesTest, GalleryFilesAreReadInPlace) {
  const std::string temp = dir.file("tmp");
  ASSERT_TRUE(tpath::MakeDir(temp));
  ScopedEnv tmpdir("TMPDIR", temp.c_str());
  Gallery(1, "[GalleryInfo]\r\nNumSections=1\r\n");
  EXPECT_EQ(Build().GallerySections(0), 1);
  EXPECT_TRUE(std::filesystem::is_empty(temp));
  SetPath("Gallery Dir", "");
  EXPECT_EQ(Build().GallerySections(0), -1);
}

// A gallery folder that is not there is told of; one without gallery files
// just gives no galleries.
TEST_F(GalleriesTest, AGalleryFolderThatDoesNotExistIsLogged) {
  const std::string missing = dir.file("galeries");
  SetPath("Gallery Dir", missing);
  EXPECT_EQ(Build().GallerySections(0), -1);
  EXPECT_EQ(LogCount("The gallery folder " + missing + " does not exist; the course has no galleries."), 1) << Log();
  ClearLog();
  ASSERT_TRUE(tpath::MakeDir(missing));
  EXPECT_EQ(Build().GallerySections(0), -1);
  EXPECT_EQ(LogCount("gallery"), 0) << Log();
}
