// Create Course on a document: the mode flags and the scale, the course's
// registration under "Courses" (only when it was written), and the course
// lights on the written course.
#include "course/CreateCourse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/Lights.h"
#include "platform/coursecompiler/Light.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"
#include "tests/course/CourseWorld.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"

using namespace testing_support;

namespace {

constexpr const char* kCourseId = "{6A1F0C2D-3B4E-4F50-8A6B-7C8D9E0F1A2B}";
constexpr const char* kCourseKey = "Software\\Velkaro\\Tarnholt\\Courses\\{6A1F0C2D-3B4E-4F50-8A6B-7C8D9E0F1A2B}";

std::string Value(const char* name) {
  RegEntry entry(HKEY_LOCAL_MACHINE, kCourseKey);
  char buf[512];
  return entry.GetValue(name, buf, sizeof buf) > 0 ? std::string(buf) : std::string("(missing)");
}

class CreateCourseTest : public SmallTerrainWorld {
protected:
  void SetUp() override {
    SmallTerrainWorld::SetUp();
    SetBuildFiles();
    doc.m_Settings.WriteStr("Misc", "Course Id", kCourseId);
    doc.m_Settings.WriteStr("Misc", "Course Name", "Heath");
  }
  void TearDown() override { ltRemoveLights(); }

  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
};

}  // namespace

TEST_F(CreateCourseTest, AWrittenCourseIsRegisteredUnderItsGuid) {
  doc.m_bSettingsMode = false;
  doc.m_Settings.WriteStr("Misc", "scale", "0.5");
  CString written;
  EXPECT_TRUE(CreateCourse(doc, FALSE, 0, 0, 1, &written));
  EXPECT_EQ(written.str(), course);
  EXPECT_FALSE(doc.m_bInteractive);
  EXPECT_TRUE(doc.m_bSettingsMode);
  // Scale 0.5 before the terrain was read: x -20 to 10 gives -10 to 5.
  EXPECT_EQ(doc.m_fScale, 0.5f);
  EXPECT_EQ(doc.m_fCourseExtents[0], -10.0f);
  EXPECT_EQ(doc.m_fCourseExtents[3], 5.0f);
  EXPECT_EQ(Value("Name"), "Heath");
  EXPECT_EQ(Value("Filename"), course);
  EXPECT_TRUE(tpath::Exists(course));
}

// A scale that is empty, 0 or no number keeps the document's scale; the two
// that were set are logged. Only a number above 0 becomes the scale.
TEST_F(CreateCourseTest, AScaleThatReadsAsZeroKeepsTheDocumentsScale) {
  struct Case {
    const char* text;
    float scale;
    const char* logged;  // null: nothing about the scale
  } const kCases[] = {
      {"", 12.0f, nullptr},
      {"0", 12.0f, "The setting [Misc] \"scale\" (0) is 0; the course is built at the scale 12."},
      {"0.0", 12.0f, "The setting [Misc] \"scale\" (0.0) is 0; the course is built at the scale 12."},
      {"abc", 12.0f, "The setting [Misc] \"scale\" (abc) is not a number; the course is built at the scale 12."},
      {"2.5abc", 2.5f, nullptr},
  };
  for (const Case& c : kCases) {
    doc.m_fScale = 12.0f;
    doc.m_Settings.WriteStr("Misc", "scale", c.text);
    EXPECT_TRUE(CreateCourse(doc, FALSE, 0, 0, 0)) << c.text;
    EXPECT_EQ(doc.m_fScale, c.scale) << c.text;
    EXPECT_EQ(LogCount("\"scale\""), c.logged ? 1 : 0) << c.text << "\n" << Log();
    if (c.logged) {
      EXPECT_EQ(LogCount(c.logged), 1) << c.text << "\n" << Log();
    }
    ClearLog();
  }
}

// A course without a name is registered as "Unknown", and a course file set
// relative to the current folder under its absolute path.
TEST_F(CreateCourseTest, ANamelessCourseIsUnknownAndItsPathAbsolute) {
  doc.m_Settings.WriteStr("Misc", "Course Name", "");
  SetPath("Max Detail", "out/course.QZK");
  ASSERT_TRUE(tpath::MakeDir(dir.file("out")));
  ScopedCurrentFolder inDir(dir.path());
  const std::string absolute = std::filesystem::current_path().string() + "/out/course.QZK";
  EXPECT_TRUE(CreateCourse(doc, TRUE, 0, 0, 0));
  EXPECT_TRUE(doc.m_bInteractive);
  EXPECT_EQ(Value("Name"), "Unknown");
  EXPECT_EQ(Value("Filename"), absolute);
  EXPECT_TRUE(tpath::Exists(absolute));
}

// Whatever kept the course from being written, nothing is registered and a
// course written before stays as it was.
TEST_F(CreateCourseTest, ACourseThatWasNotWrittenIsNotRegistered) {
  WriteText(dir.file("plain"), "a file");
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    std::string value;
    const char* logged;
  } const kCases[] = {
      {"no course name", "intermediate files", "Max Detail", "", "Unable to find the final course name"},
      {"a folder that is a file", "intermediate files", "Max Detail", dir.file("plain/course.QZK"),
       "Unable to write the course"},
      {"too many patches to lay out", "Misc", "patch width", "1", "was not written"},
      {"a scale below 0", "Misc", "scale", "-1", "is not a scale above 0"},
      {"no terrain", "intermediate files", "DGN File", "", "No terrain OBJ is set"},
  };
  const std::vector<uint8_t> previous = {'o', 'l', 'd'};
  for (const Case& c : kCases) {
    CTallowmereDoc fresh;
    fresh.m_Textures.Add(TestItem::Named("grass.tga"));
    fresh.m_Settings.WriteStr("intermediate files", "DGN File", obj.c_str());
    fresh.m_Settings.WriteStr("intermediate files", "Dat File", dat.c_str());
    fresh.m_Settings.WriteStr("intermediate files", "Max Detail", course.c_str());
    fresh.m_Settings.WriteStr("Misc", "Course Id", kCourseId);
    fresh.m_Settings.WriteStr(c.section, c.key, c.value.c_str());
    WriteBytes(course, previous);
    EXPECT_FALSE(CreateCourse(fresh, TRUE, 0, 0, 0)) << c.what;
    EXPECT_EQ(ReadBytes(course), previous) << c.what;
    EXPECT_EQ(Value("Filename"), "(missing)") << c.what;
    EXPECT_GE(LogCount(c.logged), 1) << c.what << "\n" << Log();
    ClearLog();
  }
  // The missing name is told by the build and again before the registration.
  CTallowmereDoc fresh;
  EXPECT_FALSE(CreateCourse(fresh, FALSE, 0, 0, 0));
  EXPECT_EQ(LogCount("Unable to find the final course name"), 2);
}

// A write-protected course is kept as it is, as on Windows, where it cannot
// be opened for writing.
TEST_F(CreateCourseTest, AWriteProtectedCourseIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::vector<uint8_t> previous = {'o', 'l', 'd'};
  WriteBytes(course, previous);
  ASSERT_EQ(::chmod(course.c_str(), 0444), 0);
  EXPECT_FALSE(CreateCourse(doc, FALSE, 0, 0, 0));
  EXPECT_EQ(ReadBytes(course), previous);
  EXPECT_EQ(LogCount("Unable to write the course " + course + ": Permission denied"), 1) << Log();
  EXPECT_EQ(Value("Filename"), "(missing)");
}

// Every course light off and the vertex colours off, after a tree light that
// keeps its vertex colours: the terrain is lit by the first course light's
// defaults, not left black. One light shining straight down on flat ground
// gives its own colour.
TEST_F(CreateCourseTest, TheCourseLightsLightTheTerrain) {
  WriteText(obj, "v 0 0 0\nv 0 0 10\nv 10 0 0\nv 10 0 10\nusemtl grass.tga\nf 1 2 3\nf 3 2 4\n");
  doc.m_pTreeLight->m_bVertexColorOnly = 1;
  doc.SelectTreeLight(false);
  for (CLightPage* page : doc.m_pCourseLights) page->m_bEnabled = 0;
  ASSERT_TRUE(CreateCourse(doc, FALSE, 0, 0, 0)) << Log();
  std::vector<TerrainVertex> vertices = WrittenCourse(ReadBytes(course)).Vertices();
  ASSERT_EQ(vertices.size(), 4u);
  for (const TerrainVertex& v : vertices) EXPECT_EQ(v.color, 0xFF999999u);  // ambient 25 over the clamp minimum 128

  CLightPage& sun = *doc.m_pCourseLights[2];
  sun.m_bEnabled = 1;
  sun.m_nColor[0] = 200, sun.m_nColor[1] = 100, sun.m_nColor[2] = 50;
  for (int32_t& a : sun.m_nAmbient) a = 0;
  sun.m_fDirection[0] = -90.0f, sun.m_fDirection[1] = 0.0f, sun.m_fDirection[2] = 0.0f;
  sun.m_nContrastFunc = 0;
  sun.m_nLambertType = 0;
  // The clamp pair is the program's: put back as it was.
  struct SavedClamp {
    int32_t low = CLightPage::s_nClampMin, high = CLightPage::s_nClampMax;
    LightColorC lowColor = BaseLightC::GetClampMin(), highColor = BaseLightC::GetClampMax();
    ~SavedClamp() {
      CLightPage::s_nClampMin = low;
      CLightPage::s_nClampMax = high;
      BaseLightC::SetClampValues(lowColor, highColor);
    }
  } saved;
  CLightPage::s_nClampMin = 0;
  ASSERT_TRUE(CreateCourse(doc, FALSE, 0, 0, 0)) << Log();
  vertices = WrittenCourse(ReadBytes(course)).Vertices();
  ASSERT_EQ(vertices.size(), 4u);
  for (const TerrainVertex& v : vertices) EXPECT_EQ(v.color, 0xFFC86432u);
}
