// The compiler's reflection, lighting and coastline data: what each holds,
// its cache files, and what is reported when there is none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursecompiler/Light.h"
#include "platform/coursedata/CourseCheck.h"
#include "platform/mfc/CFile.h"
#include "platform/win/Path.h"
#include "shared/CompiledCourse.h"
#include "shared/CompilerTypes.h"
#include "shared/TextureFlags.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/platform/coursecompiler/IslandCourse.h"
#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// One patch's data of an extra-data section, read by the literal offsets of
// the frame; empty when the section or the patch has none.
std::vector<uint8_t> SectionData(const std::vector<uint8_t>& course, int section, int patch) {
  // Descriptors are 19 bytes each from 0x324, and the four bytes at +8 give the section's place in
  // the file. For section 6 (lighting) that field is at 0x324 + 114 + 8 = 0x39E.
  const size_t descriptor = 0x324 + 19u * static_cast<size_t>(section);
  const uint32_t at = Get32(course, descriptor + 8);
  // Offset 0 marks a section the course does not have, so there is no table to read below.
  if (at == 0) return {};
  // A 16-byte section header is followed by one 8-byte entry per patch, offset then size. Patch
  // 2's entry is therefore at + 32. The offset counts from the start of the section, not of the
  // file. A size of 0 gives an empty vector, and the caller must pass a course whose entries stay
  // within its bytes.
  const uint32_t offset = Get32(course, at + 16 + 8u * static_cast<uint32_t>(patch));
  const uint32_t size = Get32(course, at + 16 + 8u * static_cast<uint32_t>(patch) + 4);
  return std::vector<uint8_t>(course.begin() + at + offset, course.begin() + at + offset + size);
}

// Looks at the descriptor's offset alone, so it is also true for a section that holds no data for
// some of its patches.
bool HasSection(const std::vector<uint8_t>& course, int section) {
  return Get32(course, 0x324 + 19u * static_cast<size_t>(section) + 8) != 0;
}

// Ends each complaint with a newline. A clean list gives an empty string, so comparing with ""
// passes, and a failed comparison prints all the complaints at once.
std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// An empty result means the course passed. Tests either expect that through Lines or search the
// joined text for one message.
std::vector<std::string> FullCheck(const std::vector<uint8_t>& bytes) {
  CourseCheckOptions options;
  options.full = true;
  return ValidateCourseFile(bytes, options);
}

// Lights the list holds while it lives, with the clamp pair 0 to 1; the list
// and the clamp pair are as before afterwards.
class ScopedLight {
public:
  // The initialisers save the clamp pair and the light list before the body changes either, so the
  // destructor has the earlier state to put back.
  ScopedLight(const VectorC& direction, const LightColorC& diffuse, const LightColorC& ambient)
      : m_light(direction), m_min(BaseLightC::GetClampMin()), m_max(BaseLightC::GetClampMax()),
        m_previous(ltGetLights()) {
    m_light.SetDiffuse(diffuse);
    m_light.SetAmbient(ambient);
    BaseLightC::SetClampValues({0, 0, 0, 0}, {1, 1, 1, 1});
    // Emptying the list first leaves m_light as the only light, so the expected values follow from
    // its colours alone.
    ltRemoveLights();
    ltAddLight(&m_light);
  }
  // The list holds the address of m_light, so it is emptied before this object goes. The saved
  // lights then go back in their earlier order.
  ~ScopedLight() {
    ltRemoveLights();
    for (BaseLightC* light : m_previous) ltAddLight(light);
    BaseLightC::SetClampValues(m_min, m_max);
  }

private:
  // The list points at this member, so the object has to stay where it was built for as long as it
  // lives.
  SunLightC m_light;
  LightColorC m_min, m_max;
  std::vector<BaseLightC*> m_previous;
};

// The island grid of 20 by 20 cells in 100-unit patches (four), over a
// library whose texture 0 is a pond, 1 land and 2 a non-reflective stream.
class ExtraDataTest : public ::testing::Test {
protected:
  // Runs before each test. A fatal failure here or in Write keeps the test body from running.
  void SetUp() override {
    library = WriteRegisteredLibrary(
        dir.file("lib.QZB"), {TextureRenderFlags::kPond, 0, TextureRenderFlags::kStream | TextureRenderFlags::kNonReflective});
    grid.cells = 20;
    // The point (100, 100) is the corner where the four 100-unit patches of the 200-unit grid
    // meet.
    grid.islands = {{100.0, 100.0, 55.0}};
    grid.alphaFrom = 150.0;
    grid.alphaTo = 180.0;
    Write(grid);
  }
  // Compiles the grid into the course file and keeps its bytes in written, the state before any
  // extra data. A test that changes the library or grid calls it again, so that written matches
  // the new course. Its assertions leave only this function, not the test that called it.
  void Write(const IslandGrid& g) {
    GUID id = TestGuid(11);
    GameCompiler compiler(&id, 0.0f, 0.0f, g.Size(), g.Size(), "Extra", 100);
    ASSERT_TRUE(FeedIslandGrid(compiler, g, &library));
    ASSERT_TRUE(compiler.Write(course.c_str())) << log.Text();
    written = ReadBytes(course);
  }
  // The folder is created here, so a test can put files in it before the compiler is run.
  std::string Folder(const char* name) {
    const std::string folder = dir.file(name);
    tpath::MakeDirs(folder);
    return folder;
  }
  // Builds the cache file name from a prefix and the patch number padded to eight digits: "lt_p"
  // and 1 give lt_p00000001.dat.
  std::string File(const std::string& folder, const char* prefix, int patch) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%08i.dat", prefix, patch);
    return folder + "/" + name;
  }

  // dir is declared first because the initialisers of registry and course use it. Members go in
  // reverse order, so the environment variable is restored before the folder object is destroyed.
  TempDir dir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  LogCapture log;
  GUID library{};
  IslandGrid grid;
  std::string course = dir.file("extra.QZK");
  std::vector<uint8_t> written;
};

}  // namespace

// A patch's reflection data is its pond groups: texture, group, flags,
// triangles, the mean height and the box of their vertices, worked out here
// from the course's triangles; the stream is non-reflective and left out.
TEST_F(ExtraDataTest, ReflectionDataDescribesEachPatchsReflectiveWater) {
  const std::string folder = Folder("reflections");
  // The last argument asks for a recalculation; with false the compiler takes the data from the
  // folder.
  ASSERT_TRUE(CourseCompiler::GenerateReflectionData(course.c_str(), folder.c_str(), true)) << log.Text();
  const std::vector<uint8_t> after = ReadBytes(course);
  EXPECT_EQ(Lines(FullCheck(after)), "");

  // A set, because neighbouring triangles repeat their corners: each position must count once in
  // the mean height, however many triangles use it.
  std::map<int, std::set<std::tuple<float, float, float>>> pondVertices;
  std::map<int, uint32_t> pondTriangles;
  ForEachCourseTriangle(after, [&](const WalkedTriangle& t) {
    if (t.texture != kIslandOcean) return;
    ++pondTriangles[t.patch];
    for (int k = 0; k < 3; ++k) pondVertices[t.patch].insert({t.x[k], t.y[k], t.z[k]});
  });
  // Every patch has to hold some pond, or the loop below would expect a surface where there is
  // none.
  ASSERT_EQ(pondTriangles.size(), 4u);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const std::vector<uint8_t> data = SectionData(after, qzk::kReflection, p);
    EXPECT_EQ(data, ReadBytes(File(folder, "rf_p", p)));
    // A count of 4 bytes and one surface of 40: texture at 4, group at 6, flags at 8, triangles at
    // 12, mean height at 16, the box's low corner at 20 and its high corner at 32, which ends at
    // 44.
    ASSERT_EQ(data.size(), 4u + 40u);
    EXPECT_EQ(Get32(data, 0), 1u);
    EXPECT_EQ(Get16(data, 4), kIslandOcean);
    EXPECT_EQ(Get32(data, 8), TextureRenderFlags::kPond);
    EXPECT_EQ(Get32(data, 12), pondTriangles[p]);
    double sum = 0;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const auto& [x, y, z] : pondVertices[p]) {
      sum += y;
      const float v[3] = {x, y, z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], v[a]);
        hi[a] = std::max(hi[a], v[a]);
      }
    }
    // The mean depends on the order and precision of the summing, so it gets a tolerance. The box
    // below is made of values taken straight from vertices and has to match exactly.
    EXPECT_NEAR(GetFloat(data, 16), sum / static_cast<double>(pondVertices[p].size()), 1e-4);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(GetFloat(data, 20 + 4 * static_cast<size_t>(a)), lo[a]);
      EXPECT_EQ(GetFloat(data, 32 + 4 * static_cast<size_t>(a)), hi[a]);
    }
  }
  EXPECT_NE(log.Text().find("The reflection data of 4 patches of " + course + " was generated and stored in " + folder + "."),
            std::string::npos)
      << log.Text();

  // The cache gives the course the same section again.
  WriteBytes(course, written);
  // The course was just put back to its bytes without the section and the log is emptied, so both
  // the section and the message checked next can come only from the cached run.
  log.Clear();
  ASSERT_TRUE(CourseCompiler::GenerateReflectionData(course.c_str(), folder.c_str(), false));
  EXPECT_EQ(ReadBytes(course), after);
  EXPECT_NE(log.Text().find("The cached reflection data of 4 patches was taken from " + folder + " into " + course + "."),
            std::string::npos)
      << log.Text();
}

// Every vertex's light value comes from the lights in the list with the
// normal of the terrain at its position: a flat course lit from straight
// above gives every vertex the light's diffuse colour.
TEST_F(ExtraDataTest, LightingDataLightsEveryVertexWithTheCourseLights) {
  IslandGrid flat;
  flat.cells = 20;
  flat.texture = [](double x, double) { return x < 100 ? kIslandOcean : kIslandLand; };
  GUID id = TestGuid(12);
  GameCompiler compiler(&id, 0.0f, 0.0f, flat.Size(), flat.Size(), "Flat", 100);
  // A flat copy of the grid: every height 0.
  std::vector<TerrainVertex> vertices;
  std::vector<uint32_t> indices;
  // Each triangle gets three vertices of its own, so the indices simply count up: triangle 1 uses
  // 3, 4 and 5. The grid's height c[k][1] is dropped in favour of 0.
  ForEachIslandTriangle(flat, [&](const float (&c)[3][3], int) {
    for (int k = 0; k < 3; ++k) {
      indices.push_back(static_cast<uint32_t>(vertices.size()));
      vertices.push_back(TerrainVertex{c[k][0], 0.0f, c[k][2], 0xFF000000u, 0, 0, 0, 0});
    }
  });
  ASSERT_TRUE(compiler.AddTerrainPolys(1, &library, static_cast<int>(vertices.size()), vertices.data(),
                                       static_cast<int>(indices.size() / 3), indices.data()));
  // This replaces the fixture's course file, so written does not describe the course in this test.
  ASSERT_TRUE(compiler.Write(course.c_str()));
  {
    // The light points straight down and meets flat ground head-on, so the diffuse colour arrives
    // in full, and the black ambient adds nothing. The channels become 0x80, 0x40 and 0xFF. The
    // block ends the light's life before the results are checked.
    ScopedLight sun(VectorC(0.0f, -1.0f, 0.0f), {0.5f, 0.25f, 1.0f, 1.0f}, {0, 0, 0, 0});
    // With an empty data folder the values still go into the course. The message expected below
    // therefore ends at "generated." and names no folder.
    ASSERT_TRUE(CourseCompiler::GenerateLightingData(course.c_str(), "", dir.path().c_str(), true)) << log.Text();
  }
  const std::vector<uint8_t> after = ReadBytes(course);
  EXPECT_EQ(Lines(FullCheck(after)), "");
  for (int p = 0; p < 4; ++p) {
    const std::vector<uint8_t> data = SectionData(after, qzk::kLighting, p);
    // Patch records are 310 bytes each from 0x3BC, with the vertex count at +0x29. The section
    // must hold a 4-byte count and one 4-byte value for each of these vertices.
    const uint32_t n = Get32(after, 0x3BC + 310u * static_cast<size_t>(p) + 0x29);
    ASSERT_EQ(data.size(), 4 + 4 * static_cast<size_t>(n));
    EXPECT_EQ(Get32(data, 0), n);
    // 0.5, 0.25 and 1 of 255, each + 0.5 and truncated; alpha 255.
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(Get32(data, 4 + 4 * static_cast<size_t>(i)), 0xFF8040FFu) << p << " " << i;
  }
  EXPECT_NE(log.Text().find("The lighting data of 4 patches of " + course + " was generated."), std::string::npos)
      << log.Text();
}

// Vertices where patches meet take one normal, so they get one light value
// in every patch.
TEST_F(ExtraDataTest, LightValuesAgreeWherePatchesMeet) {
  const std::string folder = Folder("lighting");
  // The light is slanted so that its effect depends on the normal; a normal worked out from one
  // patch alone could then show as a difference at the seam. The ambient 0.1 gives 0.1 * 255 + 0.5
  // = 26, or 0x1A, in each channel.
  ScopedLight sun(VectorC(0.3f, -0.8f, 0.5f), {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 0});
  ASSERT_TRUE(CourseCompiler::GenerateLightingData(course.c_str(), folder.c_str(), dir.path().c_str(), true));
  const std::vector<uint8_t> after = ReadBytes(course);
  // Light values by position, patch after patch, in the order of the terrain vertices.
  std::map<std::tuple<float, float, float>, std::set<uint32_t>> values;
  std::set<std::tuple<float, float, float>> seen[4];
  for (int p = 0; p < 4; ++p) {
    const std::vector<uint8_t> data = SectionData(after, qzk::kLighting, p);
    EXPECT_EQ(data, ReadBytes(File(folder, "lt_p", p)));
    const size_t record = 0x3BC + 310u * static_cast<size_t>(p);
    // The field at +0x59 is a signed offset from the patch's own record, not from the start of the
    // file.
    const size_t first = record + static_cast<size_t>(Get32s(after, record + 0x59));
    const uint32_t n = Get32(after, record + 0x29);
    ASSERT_EQ(Get32(data, 0), n);
    for (uint32_t i = 0; i < n; ++i) {
      // Vertices are 32 bytes apart and start with x, y and z. Light value i belongs to vertex i,
      // so both are read with the same index.
      const size_t v = first + 32u * i;
      const std::tuple<float, float, float> at{GetFloat(after, v), GetFloat(after, v + 4), GetFloat(after, v + 8)};
      values[at].insert(Get32(data, 4 + 4 * static_cast<size_t>(i)));
      seen[p].insert(at);
    }
  }
  int shared = 0, lit = 0;
  for (const auto& [at, light] : values) {
    // A second value in the set would mean that two vertices at one position were lit differently.
    EXPECT_EQ(light.size(), 1u) << std::get<0>(at) << ", " << std::get<2>(at);
    int in = 0;
    // Counts the patches that have a vertex at this position; more than one means it lies on a
    // seam.
    for (const auto& s : seen) in += s.count(at) ? 1 : 0;
    shared += in > 1 ? 1 : 0;
    lit += *light.begin() != 0xFF1A1A1Au ? 1 : 0;  // brighter than the ambient alone
  }
  // A seam across 20 cells has 21 grid points, and the two seams cross in one of them: 21 + 21 - 1
  // = 41 shared positions, just above the limit.
  EXPECT_GT(shared, 40);
  EXPECT_GT(lit, 0);
}

// Cached data is taken patch by patch; a file that does not fit its patch
// is refused with a log entry, the others are used.
TEST_F(ExtraDataTest, CachedDataThatDoesNotFitItsPatchIsRefused) {
  const std::string folder = Folder("lighting");
  ASSERT_TRUE(CourseCompiler::GenerateLightingData(course.c_str(), folder.c_str(), "", true));
  // The course loses its lighting again while the folder keeps the files, so the next run depends
  // on the cache alone.
  WriteBytes(course, written);
  std::vector<uint8_t> wrong = ReadBytes(File(folder, "lt_p", 1));
  // The count is lowered by one and one 4-byte value is cut off, so the file still agrees with
  // itself. Only a comparison with the patch's vertex count can refuse it.
  Put32(wrong, 0, Get32(wrong, 0) - 1);
  wrong.resize(wrong.size() - 4);
  WriteBytes(File(folder, "lt_p", 1), wrong);
  log.Clear();
  // The call still succeeds, because three of the four patches get their data.
  ASSERT_TRUE(CourseCompiler::GenerateLightingData(course.c_str(), folder.c_str(), "", false));
  const std::vector<uint8_t> after = ReadBytes(course);
  EXPECT_TRUE(SectionData(after, qzk::kLighting, 1).empty());
  EXPECT_FALSE(SectionData(after, qzk::kLighting, 0).empty());
  EXPECT_NE(log.Text().find("The cached lighting data " + File(folder, "lt_p", 1) + " does not fit patch 1 of " + course),
            std::string::npos)
      << log.Text();
  EXPECT_NE(log.Text().find("The cached lighting data of 3 patches was taken from"), std::string::npos) << log.Text();
}

// Choice 1 without cached data adds nothing and says so; it never reports
// data as generated.
TEST_F(ExtraDataTest, NoCachedDataAddsNothingAndSaysSo) {
  const std::string empty = Folder("empty");
  // The lambdas capture nothing and so convert to plain function pointers. They give the three
  // generators one shape, although the lighting one takes an extra argument.
  struct Case {
    const char* what;
    bool (*generate)(const char*, const char*);
    const char* message;
  } cases[] = {
      {"reflection", [](const char* c, const char* f) { return CourseCompiler::GenerateReflectionData(c, f, false); },
       "No cached reflection data in "},
      {"lighting", [](const char* c, const char* f) { return CourseCompiler::GenerateLightingData(c, f, "", false); },
       "No cached lighting data in "},
      {"coastline", [](const char* c, const char* f) { return CourseCompiler::GenerateCoastlineData(c, f, false); },
       "No cached coastline data in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    EXPECT_FALSE(c.generate(course.c_str(), empty.c_str()));
    // An unchanged course is also what lets the next case start from the same bytes.
    EXPECT_EQ(ReadBytes(course), written);
    const std::string text = log.Text();
    EXPECT_NE(text.find(std::string(c.message) + empty + " for " + course + ": the course has none."), std::string::npos)
        << text;
    // The search covers the whole log text, including the folder and course paths, so neither path
    // may contain this word.
    EXPECT_EQ(text.find("generated"), std::string::npos) << text;
    log.Clear();
    // An empty folder name is a case of its own, with a different message from a folder that holds
    // no files.
    EXPECT_FALSE(c.generate(course.c_str(), ""));
    EXPECT_NE(log.Text().find(std::string("No ") + c.what + " data folder is set: " + course + " gets no " + c.what +
                              " data."),
              std::string::npos);
  }
}

// Recalculating a course without reflective water adds nothing, and takes
// the files of an earlier course out of the folder.
TEST_F(ExtraDataTest, NothingToReflectAddsNothingAndClearsTheCache) {
  const std::string folder = Folder("reflections");
  // A leftover under a reflection name and a file with an unrelated name: the first has to go, the
  // second has to stay.
  WriteText(File(folder, "rf_p", 2), "from an earlier course");
  WriteText(folder + "/notes.txt", "kept");
  // None of the textures has water flags now. The course has to be compiled again over this
  // library, which also renews written for the comparison below.
  library = WriteRegisteredLibrary(dir.file("lib.QZB"), {0, 0, 0});
  Write(grid);
  EXPECT_FALSE(CourseCompiler::GenerateReflectionData(course.c_str(), folder.c_str(), true));
  EXPECT_EQ(ReadBytes(course), written);
  // The leftover goes even though nothing replaces it; otherwise a later cached run could find
  // another course's file under this patch's name.
  EXPECT_FALSE(tpath::Exists(File(folder, "rf_p", 2)));
  EXPECT_TRUE(tpath::Exists(folder + "/notes.txt"));
  EXPECT_NE(log.Text().find(course + " has nothing for reflection data: none was generated."), std::string::npos);
}

// The course's coastline section holds the folder's files byte for byte; a
// file with wrong counts is refused.
TEST_F(ExtraDataTest, TheCoastlineSectionHoldsTheFoldersFiles) {
  const std::string folder = Folder("coast");
  // Builds a count of vectors, then for each a 44-byte header with its segment count at +32 and 40
  // bytes per segment. Two vectors of three segments take 4 + 2 * (44 + 120) = 332 bytes. The fill
  // byte v + 1 differs between vectors, so a mix-up would show.
  auto coastFile = [](uint32_t vectors, uint32_t segments) {
    std::vector<uint8_t> b(4, 0);
    Put32(b, 0, vectors);
    for (uint32_t v = 0; v < vectors; ++v) {
      std::vector<uint8_t> header(44, 0);
      Put32(header, 32, segments);
      b.insert(b.end(), header.begin(), header.end());
      b.insert(b.end(), 40 * static_cast<size_t>(segments), static_cast<uint8_t>(v + 1));
    }
    return b;
  };
  WriteBytes(File(folder, "cl_p", 0), coastFile(2, 3));
  // 128 segments in a vector are accepted and 129 are refused, so these two files stand on either
  // side of the limit.
  WriteBytes(File(folder, "cl_p", 3), coastFile(1, 128));
  WriteBytes(File(folder, "cl_p", 2), coastFile(1, 129));
  WriteBytes(File(folder, "cl_p", 9), coastFile(1, 1));  // no such patch
  ASSERT_TRUE(CourseCompiler::GenerateCoastlineData(course.c_str(), folder.c_str(), false)) << log.Text();
  const std::vector<uint8_t> after = ReadBytes(course);
  EXPECT_EQ(Lines(FullCheck(after)), "");
  EXPECT_EQ(SectionData(after, qzk::kCoastline, 0), coastFile(2, 3));
  // Patch 1 has no file and patch 2's file was refused; both end up with no data in a section that
  // exists.
  EXPECT_TRUE(SectionData(after, qzk::kCoastline, 1).empty());
  EXPECT_TRUE(SectionData(after, qzk::kCoastline, 2).empty());
  EXPECT_EQ(SectionData(after, qzk::kCoastline, 3), coastFile(1, 128));
  EXPECT_NE(log.Text().find("The cached coastline data " + File(folder, "cl_p", 2) + " does not fit patch 2"),
            std::string::npos);
  // Asked to recalculate, the compiler still takes the files: the builder makes them.
  WriteBytes(course, written);
  log.Clear();
  ASSERT_TRUE(CourseCompiler::GenerateCoastlineData(course.c_str(), folder.c_str(), true));
  // Recalculation gives the same bytes as the cached run.
  EXPECT_EQ(ReadBytes(course), after);
  EXPECT_NE(log.Text().find("is made by the course builder"), std::string::npos);
}

// All three sections together pass the full check; the lighting descriptor
// is where Lighting::SeekToDesc finds it.
TEST_F(ExtraDataTest, AllThreeSectionsTogetherAndTheLightingDescriptor) {
  const std::string folder = Folder("data");
  // 4 + 44 = 48 bytes: one vector whose header is all zero, and so with no segments.
  WriteBytes(File(folder, "cl_p", 1), std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0});
  // The three calls work on the same file one after another, so each has to keep the sections
  // added before it. The prefixes keep their files apart in the shared folder.
  ASSERT_TRUE(CourseCompiler::GenerateCoastlineData(course.c_str(), folder.c_str(), false));
  ASSERT_TRUE(CourseCompiler::GenerateLightingData(course.c_str(), folder.c_str(), "", true));
  ASSERT_TRUE(CourseCompiler::GenerateReflectionData(course.c_str(), folder.c_str(), true));
  const std::vector<uint8_t> after = ReadBytes(course);
  EXPECT_EQ(Lines(FullCheck(after)), "");
  for (int s : {qzk::kReflection, qzk::kLighting, qzk::kCoastline}) EXPECT_TRUE(HasSection(after, s)) << s;

  CFile file;
  ASSERT_TRUE(file.Open(course.c_str(), CFile::modeRead));
  tagCourse header;
  // The header is read first because SeekToDesc needs it to place the file at the lighting
  // descriptor, which the next read takes from there.
  ASSERT_EQ(file.Read(&header, sizeof header), sizeof header);
  Lighting lighting;
  lighting.SeekToDesc(file, header);
  tagDescriptor descriptor;
  ASSERT_EQ(file.Read(&descriptor, sizeof descriptor), sizeof descriptor);
  // m_location3 is counted from the start of the file. The tag has no terminating zero, hence the
  // explicit length 4 in the comparison.
  file.Seek(descriptor.m_location3, CFile::begin);
  char tag[4];
  ASSERT_EQ(file.Read(tag, 4), 4u);
  EXPECT_EQ(std::string(tag, 4), "LITD");
}

// qzkcheck's checks of the two records.
TEST_F(ExtraDataTest, TheCheckerRefusesDataThatDoesNotFitItsPatch) {
  const std::string folder = Folder("data");
  ASSERT_TRUE(CourseCompiler::GenerateLightingData(course.c_str(), folder.c_str(), "", true));
  ASSERT_TRUE(CourseCompiler::GenerateReflectionData(course.c_str(), folder.c_str(), true));
  const std::vector<uint8_t> good = ReadBytes(course);
  // Gives the file offset of a patch's data, so that a case can name its field by the position
  // within that data.
  auto dataAt = [&](int section, int patch) {
    const uint32_t at = Get32(good, 0x324 + 19u * static_cast<size_t>(section) + 8);
    return at + Get32(good, at + 16 + 8u * static_cast<uint32_t>(patch));
  };
  // Each case overwrites one little-endian 32-bit word. At +4 the low half is the texture and the
  // high half the group: 0x00C80000 is texture 0 with group 200, and 0x00000099 is texture 153
  // with group 0.
  struct Case {
    const char* what;
    int section;
    size_t field;
    uint32_t value;
    const char* message;
  } cases[] = {
      {"a light count", qzk::kLighting, 0, 3, "section 6 (lighting): patch 0's data: 3 light values for the patch's"},
      {"a surface count", qzk::kReflection, 0, 0, "section 5 (reflection): patch 0's data: 0 water surfaces"},
      {"a group", qzk::kReflection, 4, 0x00C80000, "section 5 (reflection): patch 0's data: surface 0 names group 200"},
      {"a texture", qzk::kReflection, 4, 0x00000099, "section 5 (reflection): patch 0's data: surface 0 names texture 153"},
      {"water flags", qzk::kReflection, 8, 0x1, "section 5 (reflection): patch 0's data: surface 0 has the water flags 0x1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that its message comes from its own change and not from an
    // earlier one.
    std::vector<uint8_t> bad = good;
    Put32(bad, dataAt(c.section, 0) + c.field, c.value);
    EXPECT_NE(Lines(FullCheck(bad)).find(c.message), std::string::npos) << Lines(FullCheck(bad));
  }
}

// The tool itself on a course with the three sections, whole and damaged.
TEST_F(ExtraDataTest, QzkcheckAcceptsTheSectionsAndReportsDamage) {
  const std::string folder = Folder("data");
  ASSERT_TRUE(CourseCompiler::GenerateLightingData(course.c_str(), folder.c_str(), "", true));
  ASSERT_TRUE(CourseCompiler::GenerateReflectionData(course.c_str(), folder.c_str(), true));
  const ToolRun good = RunTool("qzkcheck", {course}, dir.path());
  EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
  std::vector<uint8_t> bad = ReadBytes(course);
  const uint32_t section = Get32(bad, 0x324 + 19u * qzk::kLighting + 8);
  // Patch 0's entry is the first in the table, at section + 16, so this sets its light count to 1
  // and leaves the values in place.
  Put32(bad, section + Get32(bad, section + 16), 1);
  const std::string damaged = dir.file("damaged.QZK");
  WriteBytes(damaged, bad);
  const ToolRun run = RunTool("qzkcheck", {damaged}, dir.path());
  // A refused course shows both in the exit code and as a line on standard output that starts with
  // the file's path.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find(damaged + ": section 6 (lighting): patch 0's data: 1 light values for the patch's"),
            std::string::npos)
      << run.out;
}
