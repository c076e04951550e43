// Build's reflection, lighting and coastline steps: the three choices, the
// folders they use and what the course gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course/CourseBuilder.h"
#include "platform/coursedata/CourseCheck.h"
#include "platform/d3d/Display.h"
#include "platform/util/Guid.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/CompiledCourse.h"
#include "tests/course/CourseWorld.h"
#include "tests/course/FileEvents.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/platform/coursecompiler/IslandCourse.h"
#include "tests/support/LibraryFileBuilder.h"

using namespace testing_support;

namespace {

// The island grid as the terrain OBJ over the textures "ocean.tga" and
// "land.tga" of a registered library whose first texture is the ocean; at
// the document's scale of 12 it covers 2 by 2 patches, and the island
// reaches into all four.
class CourseDataSteps : public CourseWorld {
protected:
  void SetUp() override {
    CourseWorld::SetUp();
    display.CreateREF();
    AddTextures({"ocean.tga", "land.tga", "alpha.tga"});
    const GUID library = WriteRegisteredLibrary(dir.file("lib.QZB"), IslandLibraryFlags());
    char id[40] = {};
    CGUIDUtils::StringFromGUID(&library, id);
    doc.m_Settings.WriteStr("Misc", "Library Id", id);
    WriteText(dir.file("terrain.obj"), IslandObj());
    SetPath("DGN File", dir.file("terrain.obj"));
    SetPath("Dat File", dir.file("terrain.dat"));
    SetPath("Max Detail", course);
  }

  static std::string IslandObj() {
    IslandGrid grid;
    grid.cells = 20;
    grid.islands = {{150.0, 150.0, 40.0}};
    std::string vertices, faces[3];
    int n = 0;
    ForEachIslandTriangle(grid, [&](const float (&c)[3][3], int texture) {
      for (int k = 0; k < 3; ++k) vertices += FormatC("v %g %g %g\n", c[k][0], c[k][1], c[k][2]);
      faces[texture] += FormatC("f %d/1 %d/1 %d/1\n", n + 1, n + 2, n + 3);
      n += 3;
    });
    const char* names[3] = {"ocean.tga", "land.tga", "alpha.tga"};
    std::string obj = vertices + "vt 0 0\n";
    for (int t = 0; t < 3; ++t)
      if (!faces[t].empty()) obj += std::string("usemtl ") + names[t] + "\n" + faces[t];
    return obj;
  }

  std::vector<uint8_t> Build(int reflections, int lighting, int coastline) {
    CCourseBuilder builder(&doc, &doc.m_Textures);
    builder.Build(reflections, lighting, coastline);
    EXPECT_TRUE(builder.CourseWritten()) << Log();
    return ReadBytes(course);
  }

  std::vector<uint8_t> Data(const std::vector<uint8_t>& c, int section, int patch) {
    const uint32_t at = Get32(c, qzk::DescriptorOffset(section) + 8);
    if (at == 0) return {};
    const uint32_t offset = Get32(c, at + 16 + 8u * static_cast<uint32_t>(patch));
    const uint32_t size = Get32(c, at + 20 + 8u * static_cast<uint32_t>(patch));
    return std::vector<uint8_t>(c.begin() + at + offset, c.begin() + at + offset + size);
  }
  bool Has(const std::vector<uint8_t>& c, int section) { return Get32(c, qzk::DescriptorOffset(section) + 8) != 0; }

  std::string Folder(const char* name) {
    const std::string folder = dir.file(name);
    tpath::MakeDirs(folder);
    return folder;
  }

  CDisplay display;
  std::string course = dir.file("island.QZK");
};

}  // namespace

// Choice 2 regenerates the folder's coastline files, and the course's
// section then holds exactly those files; choice 1 takes them as they are.
TEST_F(CourseDataSteps, CoastlineChoice2RegeneratesTheFilesThatTheSectionHolds) {
  const std::string folder = Folder("coast");
  doc.WritePathById(kPathCoastline, folder.c_str());
  WriteText(folder + "/cl_p00000050.dat", "from another course");
  const std::vector<uint8_t> built = Build(0, 0, 2);
  EXPECT_FALSE(tpath::Exists(folder + "/cl_p00000050.dat"));
  const int patches = Get16s(built, 0x46);
  ASSERT_EQ(patches, 4);
  int withFiles = 0;
  for (int p = 0; p < patches; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "/cl_p%08i.dat", p);
    const std::vector<uint8_t> file = tpath::Exists(folder + name) ? ReadBytes(folder + name) : std::vector<uint8_t>();
    EXPECT_EQ(Data(built, qzk::kCoastline, p), file) << p;
    withFiles += file.empty() ? 0 : 1;
  }
  EXPECT_EQ(withFiles, 4);
  CourseCheckOptions full;
  full.full = true;
  EXPECT_TRUE(ValidateCourseFile(built, full).empty());
  EXPECT_EQ(LogCount("The cached coastline data of 4 patches was taken from " + folder + " into " + course + "."), 1);

  // Choice 1 with the same files: the same course.
  EXPECT_EQ(Build(0, 0, 1), built);
}

TEST_F(CourseDataSteps, CoastlineChoice1WithAnEmptyCacheAddsNoneAndSaysSo) {
  const std::string folder = Folder("coast");
  doc.WritePathById(kPathCoastline, folder.c_str());
  const std::vector<uint8_t> built = Build(0, 0, 1);
  EXPECT_FALSE(Has(built, qzk::kCoastline));
  EXPECT_TRUE(tpath::FindFiles(folder, "*").empty());
  EXPECT_EQ(LogCount("No cached coastline data in " + folder + " for " + course + ": the course has none."), 1);
  EXPECT_EQ(LogCount("coastline data of"), 0);
  EXPECT_EQ(LogCount("generated"), 0);
}

TEST_F(CourseDataSteps, WithoutACoastlineFolderTheCoastlineIsSkipped) {
  for (int choice : {1, 2}) {
    const std::vector<uint8_t> built = Build(0, 0, choice);
    EXPECT_FALSE(Has(built, qzk::kCoastline));
  }
  EXPECT_EQ(LogCount("No \"Coastline Dir\" is set: " + course + " gets no coastline data."), 2);
}

TEST_F(CourseDataSteps, ChoiceZeroAddsNothingAndTouchesNoFolder) {
  const std::string folder = Folder("data");
  WriteText(folder + "/cl_p00000000.dat", "kept");
  doc.WritePathById(kPathCoastline, folder.c_str());
  doc.WritePathById(kPathLighting, folder.c_str());
  doc.WritePathById(kPathReflections, folder.c_str());
  const std::vector<uint8_t> built = Build(0, 0, 0);
  for (int s : {qzk::kReflection, qzk::kLighting, qzk::kCoastline}) EXPECT_FALSE(Has(built, s)) << s;
  EXPECT_EQ(tpath::FindFiles(folder, "*"), std::vector<std::string>{"cl_p00000000.dat"});
}

// Lighting and reflections recalculated into their folders, then taken from
// them: the same course twice. The island's ocean is water that reflects.
TEST_F(CourseDataSteps, LightingAndReflectionsRecalculatedThenCached) {
  const std::string lighting = Folder("lighting"), reflections = Folder("reflections");
  doc.WritePathById(kPathLighting, lighting.c_str());
  doc.WritePathById(kPathReflections, reflections.c_str());
  const std::vector<uint8_t> built = Build(2, 2, 0);
  EXPECT_TRUE(Has(built, qzk::kLighting));
  EXPECT_TRUE(Has(built, qzk::kReflection));
  EXPECT_EQ(tpath::FindFiles(lighting, "lt_p*.dat").size(), 4u);
  EXPECT_EQ(tpath::FindFiles(reflections, "rf_p*.dat").size(), 4u);
  EXPECT_EQ(LogCount("The lighting data of 4 patches of " + course + " was generated and stored in " + lighting + "."), 1);
  EXPECT_EQ(LogCount("The reflection data of 4 patches of " + course + " was generated and stored in " + reflections + "."),
            1);
  EXPECT_EQ(Build(1, 1, 0), built);
  EXPECT_EQ(LogCount("The cached lighting data of 4 patches was taken from " + lighting), 1);
}

// The extra data and the colour passes are made before the course file is
// written, so the file at the course's path is only ever the previous course
// or the finished new one: it is renamed into place once and never changed
// there.
TEST_F(CourseDataSteps, TheCourseFileIsReplacedOnceWhenItIsFinished) {
  const std::vector<uint8_t> previous = Build(0, 0, 0);
  doc.WritePathById(kPathLighting, Folder("lighting").c_str());
  doc.WritePathById(kPathReflections, Folder("reflections").c_str());
  doc.WritePathById(kPathCoastline, Folder("coast").c_str());
  FileEvents events(dir.path());
  const std::vector<uint8_t> built = Build(2, 2, 2);
  const FileEvents::Counts counts = events.For("island.QZK");
  EXPECT_EQ(counts.renamedInto, 1);
  EXPECT_EQ(counts.writtenInPlace, 0);
  for (int s : {qzk::kReflection, qzk::kLighting, qzk::kCoastline}) EXPECT_TRUE(Has(built, s)) << s;
  EXPECT_NE(built, previous);
  CourseCheckOptions full;
  full.full = true;
  EXPECT_EQ(ValidateCourseFile(built, full), std::vector<std::string>{});
}
