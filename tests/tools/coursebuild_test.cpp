// The coursebuild program: a saved library document's course written without
// a window, Copy Tree Rotations from a course given on the command line, its
// exit codes and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibTexture.h"
#include "platform/util/Guid.h"
#include "platform/util/Registry.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/CompiledCourse.h"
#include "shared/CourseData.h"
#include "shared/TextureFlags.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Runs coursebuild on documents saved into a temporary folder and judges it by what it leaves
// behind: exit code, printed text, the log beside the document, the registry and the bytes of the
// course. Each test takes the pairs of Settings(), changes some by position or appends more, saves
// them with SaveDocument and hands the path to Run. The fixture points the registry and data
// folders into the same temporary folder. The GUID in this key must stay equal to "Misc/Course Id"
// in Settings(), or the registry checks look in the wrong place.
constexpr const char* kCourseKey = "Software\\Velkaro\\Tarnholt\\Courses\\{6A1F0C2D-3B4E-4F50-8A6B-7C8D9E0F1A2B}";

// An n by n grid of unit cells whose height is sin(x) + cos(z); the west half
// grass, the east half rock.
std::string HeightField(int n) {
  std::string obj;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x)
      obj += FormatC("v %d %.6f %d\nvt %d %d\n", x, std::sin(x) + std::cos(z), z, x, z);
  // OBJ indices start at 1 and the vertices were written row by row, n + 1 to a row. With n = 20,
  // index(0, 0) is 1 and index(0, 1) is 22. Each v line has its own vt line, so one number serves
  // for both.
  auto index = [n](int x, int z) { return z * (n + 1) + x + 1; };
  for (int half = 0; half < 2; ++half) {
    obj += half == 0 ? "usemtl grass.tga\n" : "usemtl rock.tga\n";
    // The halves meet without gap or overlap: for n = 20 the columns are 0 to 9 and 10 to 19; for
    // an odd n = 5 they are 0 to 1 and 2 to 4.
    for (int z = 0; z < n; ++z)
      for (int x = half * n / 2; x < (half + 1) * n / 2; ++x) {
        // The corners go round the cell. Both triangles share the diagonal a to c and have the
        // same winding, with their normals towards +y.
        const int a = index(x, z), b = index(x + 1, z), c = index(x + 1, z + 1), d = index(x, z + 1);
        obj += FormatC("f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, c, c, b, b, a, a, d, d, c, c);
      }
  }
  return obj;
}

// Members are built in the order declared, so dir must stay above registry and data, whose values
// are paths inside it. On the way out they go in reverse, the folder after the environment
// settings.
class CourseBuildTool : public ::testing::Test {
protected:
  void SetUp() override {
    SetMissingFileQuestion(false);  // put back by the switches' scope
    // The 20 is relied on further down: the course is expected to be 240 units a side and the
    // coast to have 20 segments.
    WriteText(dir.file("terrain.obj"), HeightField(20));
    course = dir.file("out/course.QZK");
    ASSERT_TRUE(tpath::MakeDir(dir.file("out")));
  }

  // Saves a document over grass and rock with the settings given (key =
  // value in [intermediate files], "Misc/key" in [Misc]).
  std::string SaveDocument(const std::vector<std::pair<std::string, std::string>>& settings) {
    CTallowmereDoc doc;
    // The order counts: the coastline test gives its library flags in the same order, grass first
    // and rock second.
    for (const char* name : {"grass.tga", "rock.tga"}) {
      WriteTga(dir.file(name), 8, 8, 24);
      auto* texture = new CLibTexture;
      texture->Load(dir.file(name).c_str());
      doc.m_Textures.Add(texture);
    }
    // Pairs are written in order, so one appended later with the same key comes after the default.
    // ExitsOneWhenNoCourseWasWritten relies on that later value being the one that holds.
    for (const auto& [key, value] : settings) {
      // substr(5) drops "Misc/", so "Misc/scale" becomes the key "scale" in [Misc].
      if (key.rfind("Misc/", 0) == 0) doc.m_Settings.WriteStr("Misc", key.substr(5).c_str(), value.c_str());
      else doc.m_Settings.WriteStr("intermediate files", key.c_str(), value.c_str());
    }
    const std::string path = dir.file("course.tlb");
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns a string.
    EXPECT_TRUE(doc.OnSaveDocument(path.c_str()));
    return path;
  }
  std::vector<std::pair<std::string, std::string>> Settings() {
    // Tests reach into this list by position: [2] is the course file, [3] the Course Id and the
    // last one the Library Id. A new pair put in between would make them change the wrong setting.
    return {{"DGN File", dir.file("terrain.obj")},
            {"Dat File", dir.file("terrain.dat")},
            {"Max Detail", course},
            {"Misc/Course Id", "{6A1F0C2D-3B4E-4F50-8A6B-7C8D9E0F1A2B}"},
            {"Misc/Library Id", "{0AB41C5E-7F22-4D10-9C3B-5E6F7A8B9C0D}"}};
  }
  ToolRun Run(const std::vector<std::string>& args) { return RunTool("coursebuild", args, dir.path()); }

  SwitchesScope switches;
  TempDir dir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  ScopedEnv data{"XDG_DATA_HOME", dir.file("data").c_str()};
  std::string course;
};

}  // namespace

TEST_F(CourseBuildTool, WritesTheCourseOfADocument) {
  const std::string doc = SaveDocument(Settings());
  const ToolRun run = Run({doc});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "coursebuild: wrote " + course + "\n");
  const std::vector<uint8_t> file = ReadBytes(course);
  // Stops the test before the copy below could read past the end of a short file.
  ASSERT_GE(file.size(), sizeof(tagCourse));
  tagCourse header;
  std::memcpy(static_cast<void*>(&header), file.data(), sizeof header);
  // 20 by 20 cells, two triangles each, scale 12: 240 units a side.
  EXPECT_EQ(header.m_maxX, 240.0f);
  EXPECT_EQ(header.m_maxZ, 240.0f);
  EXPECT_TRUE(tpath::Exists(dir.file("terrain.dat")));
  const ToolRun check = RunTool("qzkcheck", {course}, dir.path());
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  // Registered under its Course Id with its name and file.
  RegEntry entry(HKEY_LOCAL_MACHINE, kCourseKey);
  char value[512];
  ASSERT_GT(entry.GetValue("Filename", value, sizeof value), 0);
  EXPECT_EQ(std::string(value), course);
  ASSERT_GT(entry.GetValue("Name", value, sizeof value), 0);
  // Settings() gives the course no name, and this is the name expected in its place.
  EXPECT_EQ(std::string(value), "Unknown");

  // The opposite of ADocumentWithoutACourseIdIsWarnedOf: with an id set, the warning must not
  // appear.
  EXPECT_EQ(run.err.find("no Course Id"), std::string::npos);
  // A second run writes the same bytes.
  const ToolRun again = Run({doc});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(ReadBytes(course), file);
  // The options choose the extra data: lighting recalculated (no folder to
  // cache it in), reflections from a cache folder that is not set.
  const ToolRun options = Run({doc, "--lighting", "2", "--reflections", "1", "--coastline", "0"});
  ASSERT_EQ(options.exitCode, 0) << options.out << options.err;
  // Read again because the run with options has written the course anew; `file` still holds the
  // bytes of the first run.
  const std::vector<uint8_t> lit = ReadBytes(course);
  tagDescriptor lighting, reflection;
  std::memcpy(static_cast<void*>(&lighting), lit.data() + qzk::DescriptorOffset(qzk::kLighting), sizeof lighting);
  std::memcpy(static_cast<void*>(&reflection), lit.data() + qzk::DescriptorOffset(qzk::kReflection), sizeof reflection);
  EXPECT_FALSE(lighting.IsNull());
  EXPECT_TRUE(reflection.IsNull());
  const std::string log = ReadText(dir.file("course.log"));
  EXPECT_NE(log.find("The lighting data of 1 patches of " + course + " was generated."), std::string::npos) << log;
  EXPECT_NE(log.find("No reflection data folder is set: " + course + " gets no reflection data."), std::string::npos)
      << log;
}

TEST_F(CourseBuildTool, ADocumentWithoutACourseIdIsWarnedOf) {
  std::vector<std::pair<std::string, std::string>> settings = Settings();
  // Takes out "Misc/Course Id", the fourth pair. The course is still written with exit code 0;
  // only a warning is added.
  settings.erase(settings.begin() + 3);
  const ToolRun run = Run({SaveDocument(settings)});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("has no Course Id"), std::string::npos) << run.err;
}

// Grass is the ocean of the registered library, rock the land: a straight
// coast down the middle, recalculated into the coastline folder and taken
// into the course.
TEST_F(CourseBuildTool, RecalculatesTheCoastlineIntoItsFolderAndTheCourse) {
  const GUID library = WriteRegisteredLibrary(dir.file("lib.QZB"), {TextureRenderFlags::kOcean, 0});
  // A GUID in braces takes 38 characters and the closing null one more, so 40 is enough.
  char id[40] = {};
  CGUIDUtils::StringFromGUID(&library, id);
  std::vector<std::pair<std::string, std::string>> settings = Settings();
  // Must come before the push_back, while the Library Id is still the last pair. It ties the
  // document to the library just registered.
  settings.back().second = id;
  settings.push_back({"Coastline Dir", dir.file("coast")});
  const std::string doc = SaveDocument(settings);
  const ToolRun run = Run({doc, "--coastline", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string file = dir.file("coast/cl_p00000000.dat");
  ASSERT_TRUE(tpath::Exists(file));
  const std::vector<uint8_t> coast = ReadBytes(file), built = ReadBytes(course);
  // 20 cells along the coast, one segment each, in one vector.
  EXPECT_EQ(Get32(coast, 0), 1u);
  // The vector count takes the first 4 bytes, and the segment count lies 32 bytes into the first
  // vector, at offset 36.
  EXPECT_EQ(Get32(coast, 4 + 32), 20u);
  // The word 8 bytes into the descriptor is used as the section's position in the file; 0 would
  // mean there is no coastline section.
  const uint32_t section = Get32(built, qzk::DescriptorOffset(qzk::kCoastline) + 8);
  ASSERT_NE(section, 0u);
  // The word at section + 16 is an offset counted from the section's start, and the one at section
  // + 20 a length in bytes. The slice they mark must equal the cached file byte for byte.
  const auto from = built.begin() + section + Get32(built, section + 16);
  EXPECT_EQ(std::vector<uint8_t>(from, from + Get32(built, section + 20)), coast);
  const ToolRun check = RunTool("qzkcheck", {course}, dir.path());
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_NE(ReadText(dir.file("course.log")).find("The cached coastline data of 1 patches was taken from"),
            std::string::npos);
}

TEST_F(CourseBuildTool, ExitsOneWhenNoCourseWasWritten) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> extra;
    const char* logged;
  } const kCases[] = {
      {"no course name", {{"Max Detail", ""}}, "Unable to find the final course name"},
      {"no terrain", {{"DGN File", ""}}, "No terrain OBJ is set"},
      {"a negative scale", {{"Misc/scale", "-12"}}, "is not a scale above 0"},
      {"a course in a folder that is a file", {{"Max Detail", "@plain/course.QZK"}}, "Unable to write the course"},
  };
  WriteText(dir.file("plain"), "a file");
  for (const Case& c : kCases) {
    std::vector<std::pair<std::string, std::string>> settings = Settings();
    for (auto [key, value] : c.extra) {
      // A leading '@' stands for the test folder, whose path the table leaves out. The pair is
      // taken by value above so that it can be rewritten here.
      if (!value.empty() && value[0] == '@') value = dir.file(value.substr(1));
      settings.emplace_back(key, value);
    }
    // Without this, a message logged by an earlier case could satisfy the check of a later one.
    std::remove(dir.file("course.log").c_str());
    const ToolRun run = Run({SaveDocument(settings)});
    EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.out << run.err;
    EXPECT_NE(ReadText(dir.file("course.log")).find(c.logged), std::string::npos) << c.what;
    EXPECT_FALSE(tpath::Exists(course)) << c.what;
    EXPECT_EQ(ReadText(dir.file("plain")), "a file");
    RegEntry entry(HKEY_LOCAL_MACHINE, kCourseKey);
    char value[512];
    // A result of 0 or less counts as no value: a failed build must not register its course.
    EXPECT_LE(entry.GetValue("Filename", value, sizeof value), 0) << c.what;
  }
}

TEST_F(CourseBuildTool, AWrongCommandLineExitsTwo) {
  const std::string doc = SaveDocument(Settings());
  // In turn: no document, two documents, an option without its value, a value above the range, one
  // below it, and an unknown option.
  const std::vector<std::vector<std::string>> kLines = {
      {}, {doc, doc}, {doc, "--lighting"}, {doc, "--lighting", "3"}, {doc, "--coastline", "-1"}, {doc, "--colour"},
  };
  for (const std::vector<std::string>& line : kLines) {
    const ToolRun run = Run(line);
    EXPECT_EQ(run.exitCode, 2) << line.size();
    EXPECT_NE(run.err.find("usage: coursebuild DOC.tlb"), std::string::npos);
  }
  EXPECT_FALSE(tpath::Exists(course));

  WriteText(dir.file("not.tlb"), "not a document");
  // The command line is in order here and only the document is unreadable, so the code is 1 and
  // not 2.
  EXPECT_EQ(Run({dir.file("not.tlb")}).exitCode, 1);
}

namespace {

// The bytes of every tree rotation of the course, in patch and tree order.
std::vector<uint8_t> RotationBytes(const std::vector<uint8_t>& course) {
  std::vector<uint8_t> out;
  // Four bytes are taken at each offset, so the three trees of kTrees give 12 bytes.
  for (size_t at : TreeRotationOffsets(course)) out.insert(out.end(), course.begin() + static_cast<ptrdiff_t>(at),
                                                           course.begin() + static_cast<ptrdiff_t>(at + 4));
  return out;
}

// The angles all differ, so rotations copied to the wrong tree would show up in the comparison.
const std::vector<TreeSpot> kTrees = {{5, 1, 5, 0.25f}, {25, 1, 5, 0.5f}, {25, 1, 15, 0.75f}};

}  // namespace

TEST_F(CourseBuildTool, CopiesTheTreeRotationsOfTheSourceGiven) {
  const std::string source = WriteTreeCourse(dir, "source", 39, 19, 10, kTrees);
  std::vector<TreeSpot> turned = kTrees;
  // Same trees in the same places, only turned the other way: 0.25 becomes -0.25.
  for (TreeSpot& spot : turned) spot.angle = -spot.angle;
  const std::string destination = WriteTreeCourse(dir, "destination", 39, 19, 10, turned);
  std::vector<std::pair<std::string, std::string>> settings = Settings();
  settings[2].second = destination;  // "Max Detail"
  const std::string doc = SaveDocument(settings);
  const std::vector<uint8_t> sourceBytes = ReadBytes(source);
  // Guards the test itself: if the rotations were equal from the start, finding them equal after
  // the run would prove nothing.
  ASSERT_NE(RotationBytes(ReadBytes(destination)), RotationBytes(sourceBytes));

  const ToolRun run = Run({"--copy-tree-rotations", source, doc});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "coursebuild: copied the tree rotations of " + source + " into " + destination + "\n");
  EXPECT_NE(run.err.find("Success"), std::string::npos) << run.err;
  EXPECT_EQ(RotationBytes(ReadBytes(destination)), RotationBytes(sourceBytes));
  EXPECT_EQ(ReadBytes(source), sourceBytes);
  const ToolRun check = RunTool("qzkcheck", {destination}, dir.path());
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST_F(CourseBuildTool, CopyTreeRotationsExitsOneWhenNothingWasCopied) {
  const std::string destination = WriteTreeCourse(dir, "destination", 39, 19, 10, kTrees);
  std::vector<TreeSpot> fewer = kTrees;
  // Leaves two trees against the destination's three.
  fewer.pop_back();
  struct Case {
    const char* what;
    std::string source;
    const char* logged;  // in the document's log; null: nothing asked for
    std::string said;    // on stderr besides "Failed"
  } const kCases[] = {
      {"a tree less", WriteTreeCourse(dir, "fewer", 39, 19, 10, fewer), "3D Tree Counts dont' match.  Cant' continue", ""},
      {"other patches", WriteTreeCourse(dir, "wider", 49, 19, 10, kTrees), "Patch Counts don't match.  Can't continue", ""},
      {"no such source", dir.file("missing.QZK"), nullptr,
       "coursebuild: " + dir.file("missing.QZK") + ": there is no such file"},
  };
  std::vector<std::pair<std::string, std::string>> settings = Settings();
  settings[2].second = destination;
  const std::string doc = SaveDocument(settings);
  const std::vector<uint8_t> before = ReadBytes(destination);
  for (const Case& c : kCases) {
    std::remove(dir.file("course.log").c_str());
    const ToolRun run = Run({"--copy-tree-rotations", c.source, doc});
    EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find("Failed"), std::string::npos) << c.what << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << "\n" << run.err;
    // With a source that does not exist, only stderr is checked, not the document's log.
    if (c.logged) {
      EXPECT_NE(ReadText(dir.file("course.log")).find(c.logged), std::string::npos) << c.what;
    }
    // A refused copy must leave the destination as it was, to the byte.
    EXPECT_EQ(ReadBytes(destination), before) << c.what;
  }
}

TEST_F(CourseBuildTool, CopyTreeRotationsTakesASourceAndADocument) {
  const std::string doc = SaveDocument(Settings());
  // The last line has all the parts but puts the document first, which is refused as well: the
  // option has to lead. No a.QZK is made, yet the code is 2 and not the 1 of a missing source.
  const std::vector<std::vector<std::string>> kLines = {
      {"--copy-tree-rotations"}, {"--copy-tree-rotations", "a.QZK"}, {"--copy-tree-rotations", "a.QZK", doc, "b"},
      {doc, "--copy-tree-rotations", "a.QZK"},
  };
  for (const std::vector<std::string>& line : kLines) {
    const ToolRun run = Run(line);
    EXPECT_EQ(run.exitCode, 2) << line.size();
    EXPECT_NE(run.err.find("usage: coursebuild --copy-tree-rotations SOURCE.QZK DOC.tlb"), std::string::npos);
  }
}
