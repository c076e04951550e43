#include "course/CourseBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/coursecompiler/CourseCompiler.h"
#include "shared/CourseData.h"
#include "platform/util/Guid.h"
#include "platform/util/Random.h"
#include "platform/win/Path.h"
#include "course/TerrainDatFormat.h"
#include "tests/course/CourseWorld.h"

using namespace testing_support;

namespace {

class CourseBuilderTest : public SmallTerrainWorld {
protected:
  void SetUp() override {
    SmallTerrainWorld::SetUp();
    SetBuildFiles();
  }
};

}  // namespace

TEST_F(CourseBuilderTest, ReadsItsIdentitiesAndPatchWidthAndSeedsTheRandomNumbers) {
  struct Case {
    const char* setting;  // null: absent
    int width;
  } const kCases[] = {{nullptr, 2000}, {"0", 2000}, {"-5", 2000}, {"", 2000}, {"1500", 1500}};
  for (const Case& c : kCases) {
    if (c.setting) doc.m_Settings.WriteStr("Misc", "patch width", c.setting);
    CCourseBuilder builder(&doc, &doc.m_Textures);
    EXPECT_EQ(builder.m_patchWidth, c.width) << (c.setting ? c.setting : "absent");
  }

  seedrn(1);
  const float first = rn();
  rn();
  CCourseBuilder builder(&doc, &doc.m_Textures);
  EXPECT_EQ(rn(), first);
  EXPECT_EQ(builder.m_pCompiler, nullptr);
  EXPECT_EQ(builder.m_pDoc, &doc);
  EXPECT_EQ(builder.m_pSettings, &doc.m_Settings);
  EXPECT_EQ(builder.m_pTerrainTextures, &doc.m_Textures);

  // The identities were created and stored; a second builder reads the same.
  GUID stored = GUID_NULL;
  const CString text = doc.m_Settings.ReadString("Misc", "Course Id", 80);
  ASSERT_EQ(CGUIDUtils::GUIDFromString(text.c_str(), &stored), S_OK);
  EXPECT_TRUE(CGUIDUtils::IsEqualGuid(&stored, &builder.m_courseId));
  CCourseBuilder again(&doc, &doc.m_Textures);
  EXPECT_TRUE(CGUIDUtils::IsEqualGuid(&again.m_courseId, &builder.m_courseId));
  EXPECT_TRUE(CGUIDUtils::IsEqualGuid(&again.m_libraryId, &builder.m_libraryId));
}

TEST_F(CourseBuilderTest, IntermediateFilesAreMadeAbsoluteAndTheCourseNameIsRequired) {
  SetPath("Position File", "positions\\");
  SetPath("Gallery Dir", "");
  CCourseBuilder builder(&doc, &doc.m_Textures);
  EXPECT_EQ(builder.GetIntermediateFile("Position File").str(), "positions");
  EXPECT_EQ(builder.GetIntermediateFile("Gallery Dir").str(), "");
  EXPECT_EQ(builder.GetIntermediateFile("Structure Objects").str(), "");

  CString name;
  EXPECT_TRUE(builder.GetFinalCourseName(name));
  EXPECT_EQ(name.str(), dir.file("course.QZK"));
  SetPath("Max Detail", "");
  EXPECT_FALSE(builder.GetFinalCourseName(name));
  EXPECT_EQ(LogCount("Unable to find the final course name"), 1);
}

TEST_F(CourseBuilderTest, CourseScaleFromTheSettings) {
  struct Case {
    const char* setting;  // null: absent
    bool taken;
    float scale;
  } const kCases[] = {
      {nullptr, true, 12.0f}, {"", true, 12.0f},    {"0", true, 12.0f},    {"0.5", true, 0.5f},
      {"-2", false, 12.0f},   {"nan", false, 12.0f}, {"inf", false, 12.0f}, {"-0", true, 12.0f},
  };
  for (const Case& c : kCases) {
    CTallowmereDoc fresh;
    if (c.setting) fresh.m_Settings.WriteStr("Misc", "scale", c.setting);
    EXPECT_EQ(TakeCourseScale(fresh), c.taken) << (c.setting ? c.setting : "absent");
    EXPECT_EQ(fresh.m_fScale, c.scale) << (c.setting ? c.setting : "absent");
  }
  EXPECT_EQ(LogCount("is not a scale above 0; the course was not built"), 3);
}

TEST_F(CourseBuilderTest, LoadTerrainDatSetsTheCourseExtentsAndCreatesTheCompiler) {
  CCourseBuilder builder(&doc, &doc.m_Textures);
  ASSERT_TRUE(builder.UpdateDatFromDgn(dat.c_str(), true));
  ASSERT_TRUE(builder.LoadTerrainDat(dat.c_str()));
  // Scale 12: x -20..10, y 5..8, z 0..30.
  const float expected[6] = {-240, 60, 0, 120, 96, 360};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(doc.m_fCourseExtents[i], expected[i]) << i;
  ASSERT_NE(builder.m_pCompiler, nullptr);
  EXPECT_EQ(builder.m_pCompiler->GetMinX(), -240.0f);
  EXPECT_EQ(builder.m_pCompiler->GetMinZ(), 0.0f);
  EXPECT_EQ(builder.m_pCompiler->GetPositionScale(), 12.0f);
  EXPECT_EQ(builder.m_pCompiler->GetPolyIndexSize(), 4);
  EXPECT_EQ(builder.m_pCompiler->NumVertices(), 6);
  // The grass chunk is named after moss, which the library lacks: one
  // warning when it is read; the chunks without vertices look nothing up.
  EXPECT_EQ(LogCount("Unable to find the texture moss.tga in the library.  Texture 0 will be used."), 1);
  EXPECT_EQ(LogCount("Unable to find the texture unknown"), 1);
}

// A bad terrain file is rebuilt from the OBJ once; when that gives no valid
// file the build stops before any compiler exists.
TEST_F(CourseBuilderTest, AnInvalidTerrainFileIsRebuiltOnce) {
  const std::vector<uint8_t> golden = SmallTerrainDat();
  std::vector<uint8_t> truncated = golden;
  truncated.resize(truncated.size() - 5);
  struct Case {
    const char* what;
    std::vector<uint8_t> datBytes;
    const char* objText;
    bool loaded;
    const char* datAfter;  // "golden", "same" or "gone"
  } const kCases[] = {
      {"truncated, good OBJ", truncated, kSmallTerrain, true, "golden"},
      {"header only, good OBJ", std::vector<uint8_t>(golden.begin(), golden.begin() + 40),
       kSmallTerrain, true, "golden"},
      {"truncated, OBJ without faces", truncated, "v 0 0 0\nv 1 0 0\nv 0 0 1\n", false, "gone"},
      {"another kind of file", std::vector<uint8_t>{'P', 'N', 'G', 0, 1, 2}, kSmallTerrain, false, "same"},
  };
  for (const Case& c : kCases) {
    WriteBytes(dat, c.datBytes);
    WriteText(obj, c.objText);
    CCourseBuilder builder(&doc, &doc.m_Textures);
    EXPECT_EQ(builder.LoadTerrainDat(dat.c_str()), c.loaded) << c.what;
    EXPECT_EQ(builder.m_pCompiler != nullptr, c.loaded) << c.what;
    EXPECT_EQ(LogCount("The terrain file " + dat + " is not valid"), 1) << c.what << "\n" << Log();
    const std::string after = c.datAfter;
    if (after == "golden") {
      EXPECT_EQ(ReadBytes(dat), SmallTerrainDat()) << c.what;
    } else if (after == "same") {
      EXPECT_EQ(ReadBytes(dat), c.datBytes) << c.what;
    } else {
      EXPECT_FALSE(tpath::Exists(dat)) << c.what;
    }
    EXPECT_EQ(ReadText(obj), c.objText) << c.what;
    ClearLog();
  }
}

// What another build puts into a shared terrain file after this one made it
// does not reach this build's course: it reads the terrain it converted.
TEST_F(CourseBuilderTest, ABuildReadsTheTerrainItConvertedNotWhatTheFileHoldsLater) {
  CCourseBuilder builder(&doc, &doc.m_Textures);
  ASSERT_TRUE(builder.ConvertDgnToDat(obj.c_str(), dat.c_str()));
  std::vector<uint8_t> other = SmallTerrainDat();
  other.push_back(0);
  WriteBytes(dat, other);
  ASSERT_TRUE(builder.LoadTerrainDat(dat.c_str())) << Log();
  ASSERT_NE(builder.m_pCompiler, nullptr);
  // The small terrain's 6 points: grass's 4 and the collapsed rock face's 2.
  EXPECT_EQ(builder.m_pCompiler->NumVertices(), 6);
  EXPECT_EQ(LogCount("is not valid"), 0);
  EXPECT_EQ(ReadBytes(dat), other);
}

TEST_F(CourseBuilderTest, BuildStopsBeforeAnyCompilerWithoutUsableInput) {
  struct Case {
    const char* what;
    const char* key;
    bool toObj;  // the setting names the terrain OBJ, else it is emptied
    const char* logged;
  } const kCases[] = {
      {"no course name", "Max Detail", false, "Unable to find the final course name"},
      {"dat file is the OBJ", "Dat File", true, "is the terrain OBJ itself"},
      {"no terrain OBJ", "DGN File", false, "No terrain OBJ is set"},
  };
  for (const Case& c : kCases) {
    SetPath("DGN File", obj);
    SetPath("Dat File", dat);
    SetPath("Max Detail", dir.file("course.QZK"));
    SetPath(c.key, c.toObj ? obj : "");
    CCourseBuilder builder(&doc, &doc.m_Textures);
    builder.Build(0, 0, 0);
    EXPECT_EQ(builder.m_pCompiler, nullptr) << c.what;
    EXPECT_FALSE(builder.CourseWritten()) << c.what;
    EXPECT_EQ(LogCount(c.logged), 1) << c.what << "\n" << Log();
    EXPECT_EQ(ReadText(obj), kSmallTerrain) << c.what;
    EXPECT_FALSE(tpath::Exists(dir.file("course.QZK"))) << c.what;
    ClearLog();
  }
}

TEST_F(CourseBuilderTest, WithoutADatFileATemporaryOneIsMadeAndRemoved) {
  // No "Dat File" gives no dat folder: the temporary file goes into the
  // system's temporary folder.
  const std::string temp = dir.file("tmp");
  ASSERT_TRUE(tpath::MakeDir(temp));
  ScopedEnv tmpdir("TMPDIR", temp.c_str());
  SetPath("Dat File", "");
  CCourseBuilder builder(&doc, &doc.m_Textures);
  builder.Build(0, 0, 0);
  ASSERT_NE(builder.m_pCompiler, nullptr) << Log();
  EXPECT_EQ(builder.m_pCompiler->NumVertices(), 6);
  EXPECT_TRUE(std::filesystem::is_empty(temp));
  EXPECT_FALSE(tpath::Exists(dat));
}

namespace {

tagCourse Header(const std::vector<uint8_t>& file) {
  tagCourse header;
  std::memcpy(static_cast<void*>(&header), file.data(), sizeof header);
  return header;
}

// The terrain vertices of every patch of a written course, walked by the
// course file's layout.
std::vector<TerrainVertex> CourseVertices(const std::vector<uint8_t>& file) {
  const tagCourse header = Header(file);
  std::vector<TerrainVertex> vertices;
  for (int p = 0; p < header.m_numPatches; ++p) {
    const size_t record = header.m_patchTable + size_t(p) * sizeof(tagPatch);
    tagPatch patch;
    std::memcpy(static_cast<void*>(&patch), file.data() + record, sizeof patch);
    for (uint32_t i = 0; i < patch.m_numVertices; ++i) {
      TerrainVertex v;
      std::memcpy(&v, file.data() + record + size_t(patch.m_vertices) + i * sizeof v, sizeof v);
      vertices.push_back(v);
    }
  }
  return vertices;
}

}  // namespace

// Scale 12 over a terrain from x -20 to 10, y 5 to 8 (what faces use), z 0
// to 30: the minimum corner becomes the origin, so the course runs from 0 to
// 360 in x and z, and the grass vertices (0,5,0) (10,6,0) (10,7,10) (0,8,10)
// reach it at (240,60,0) (360,72,0) (360,84,120) (240,96,120).
TEST_F(CourseBuilderTest, TheTerrainReachesTheCourseInCourseSpace) {
  CCourseBuilder builder(&doc, &doc.m_Textures);
  builder.Build(0, 0, 0);
  ASSERT_TRUE(builder.CourseWritten()) << Log();
  const std::vector<uint8_t> file = ReadBytes(dir.file("course.QZK"));
  ASSERT_GE(file.size(), sizeof(tagCourse));
  const tagCourse header = Header(file);
  EXPECT_EQ(header.m_minX, 0.0f);
  EXPECT_EQ(header.m_maxX, 360.0f);
  EXPECT_EQ(header.m_minY, 60.0f);
  EXPECT_EQ(header.m_maxY, 96.0f);
  EXPECT_EQ(header.m_minZ, 0.0f);
  EXPECT_EQ(header.m_maxZ, 360.0f);

  std::vector<std::array<float, 3>> positions;
  for (const TerrainVertex& v : CourseVertices(file)) positions.push_back({v.x, v.y, v.z});
  std::sort(positions.begin(), positions.end());
  const std::vector<std::array<float, 3>> expected = {
      {240, 60, 0}, {240, 96, 120}, {360, 72, 0}, {360, 84, 120}};
  EXPECT_EQ(positions, expected);
  EXPECT_EQ(LogCount("Unable to find the texture moss.tga in the library."), 1);
}

TEST_F(CourseBuilderTest, TwoBuildsFromTheSameInputsWriteTheSameBytes) {
  std::vector<std::vector<uint8_t>> courses;
  // From scratch, with the terrain file kept from the first, and again
  // without "Dat File" (a temporary terrain file).
  for (const char* datFile : {"keep", "keep", ""}) {
    if (std::string(datFile).empty()) SetPath("Dat File", "");
    CCourseBuilder builder(&doc, &doc.m_Textures);
    builder.Build(0, 0, 0);
    ASSERT_TRUE(builder.CourseWritten()) << Log();
    courses.push_back(ReadBytes(dir.file("course.QZK")));
  }
  EXPECT_EQ(courses[0], courses[1]);
  EXPECT_EQ(courses[0], courses[2]);
}

// With light 2's vertex colours the file keeps the OBJ's alpha; what reaches
// the compiler is opaque, in course space: scale 2, the terrain's x from 100
// to 300, so x = 150 becomes 100.
TEST_F(CourseBuilderTest, ChunkVerticesReachTheCompilerOpaqueInCourseSpace) {
  SetVertexColorOnly(true);
  doc.m_fScale = 2.0f;
  WriteText(obj, "v 100 1 10 1 0.5 0 0.5\nv 300 2 10 0 0 1 0\nv 150 3 40 1 1 1 1\nusemtl grass.tga\nf 1 2 3\n");
  CCourseBuilder builder(&doc, &doc.m_Textures);
  ASSERT_TRUE(builder.ConvertDgnToDat(obj.c_str(), dat.c_str()));
  const std::vector<uint8_t> bytes = ReadBytes(dat);
  TerrainDat parsed;
  std::string problem;
  ASSERT_TRUE(ParseTerrainDat(bytes, parsed, problem)) << problem;
  EXPECT_EQ(parsed.chunks[0].Vertex(0).color, 0x7FFF7F00u);
  EXPECT_EQ(parsed.chunks[0].Vertex(1).color, 0x000000FFu);

  ASSERT_TRUE(builder.LoadTerrainDat(dat.c_str()));
  EXPECT_EQ(doc.m_fCourseExtents[0], 200.0f);
  EXPECT_EQ(doc.m_fCourseExtents[3], 600.0f);
  const std::vector<TerrainVertex> vertices = builder.CourseVertices(parsed.chunks[0]);
  ASSERT_EQ(vertices.size(), 3u);
  const float expected[3][3] = {{0, 2, 0}, {400, 4, 0}, {100, 6, 60}};
  const uint32_t colours[3] = {0xFFFF7F00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(vertices[i].x, expected[i][0]) << i;
    EXPECT_EQ(vertices[i].y, expected[i][1]) << i;
    EXPECT_EQ(vertices[i].z, expected[i][2]) << i;
    EXPECT_EQ(vertices[i].color, colours[i]) << i;
  }
  EXPECT_EQ(builder.m_pCompiler->NumVertices(), 3);
}
