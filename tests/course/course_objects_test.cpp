// The placed objects of a course build: the numbered-file walks, structures
// and tournament objects as polygons, and trees at their locators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "course/CourseBuilder.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursedata/CourseCheck.h"
#include "platform/mfc/CFile.h"
#include "platform/util/Guid.h"
#include "platform/util/Random.h"
#include "platform/win/LowIo.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/CourseFiles.h"
#include "shared/PolyObject.h"
#include "tests/course/CourseWorld.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/support/LibraryFileBuilder.h"

using namespace testing_support;

namespace {

constexpr float kFullTurn = 6.2831855f;

// One triangle per file, each of its own size, so the files read can be told
// apart by their triangles.
std::string TriangleObj(const char* texture, float x) {
  return FormatC("v %g 5 0\nv %g 5 1\nv %g 6 0\nusemtl %s\nf 1 2 3\n", x, x, x + 1, texture);
}

// A stored poly object of one triangle with the extents (-1, 0, -1) to
// (1, 4, 1), named as the library writer names a tree's.
std::vector<uint8_t> StoredTree(const std::string& name, const std::string& scratch) {
  tagPolyObject* tree = CreateEmptyPolyObject(1);
  tree->CreateGroup(0, 1, 3, 0, nullptr, 0);
  tree->PointsOf(0)[0] = TerrainVertex{-1, 0, -1, 0xFFFFFFFFu, 0, 0, 0, 0};
  tree->PointsOf(0)[1] = TerrainVertex{-1, 4, 1, 0xFFFFFFFFu, 0, 0, 0, 0};
  tree->PointsOf(0)[2] = TerrainVertex{1, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0};
  tree->PolysOf(0)[0] = tagPolyTriangle{{0, 1, 2}};
  tree->SetExtents(-1, 0, -1);
  tree->UpdateExtents(1, 4, 1);
  tree->SetName(name.c_str());
  {
    TFile file;
    file.Open(scratch.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, 0644);
    tree->Write(file);
  }
  DeletePolyObject(tree);
  return ReadBytes(scratch);
}

// A document over the small terrain whose finished library holds the trees
// oak.x and pine_2.x (in that order, as the document lists them), registered
// under the document's library id.
class PlacedObjectsTest : public SmallTerrainWorld {
protected:
  void SetUp() override {
    SmallTerrainWorld::SetUp();
    SetBuildFiles();
    library = dir.file("lib.QZB");
    libraryGuid = WriteLibrary(library, {"oak.x", "pine_2.x"}, 0x41);
    doc.m_Settings.WriteStr("Misc", "Library Id", CGUIDUtils::ToString(libraryGuid).c_str());
    SetPath("Bitmaps 16", library);
    doc.m_Trees.Add(TestItem::Named("oak.x"));
    doc.m_Trees.Add(TestItem::Named("pine_2.x"));
  }

  // A registered library of the three terrain textures and the named trees.
  GUID WriteLibrary(const std::string& path, const std::vector<std::string>& trees, uint8_t last) {
    LibraryFileBuilder b;
    b.guid[15] = last;
    for (const char* name : {"grass.tga", "rock.tga", "sand.tga"}) {
      TestTexture t;
      t.fileName = name;
      b.AddTexture(t);
    }
    for (const std::string& name : trees) {
      const std::vector<uint8_t> named = StoredTree(name, dir.file("tree.bin"));
      b.AddTree(named, named, StoredTree("", dir.file("low.bin")), {}, {}, {});
    }
    WriteBytes(path, b.Build());
    GUID guid;
    std::memcpy(&guid, b.guid, sizeof guid);
    RegisterLibraryFile(guid, path);
    return guid;
  }

  // A builder whose compiler holds the terrain, ready for the object steps.
  void LoadTerrain(CCourseBuilder& builder) {
    ASSERT_TRUE(builder.UpdateDatFromDgn(dat.c_str(), true));
    ASSERT_TRUE(builder.LoadTerrainDat(dat.c_str()));
  }

  WrittenCourse Build() {
    CCourseBuilder builder(&doc, &doc.m_Textures);
    builder.Build(0, 0, 0);
    EXPECT_TRUE(builder.CourseWritten()) << Log();
    WrittenCourse written(ReadBytes(course));
    CourseCheckOptions options;
    for (const std::string& problem : ValidateCourseFile(written.bytes, options)) ADD_FAILURE() << problem;
    return written;
  }

  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  std::string library;
  GUID libraryGuid{};
};

}  // namespace

// Each structure file holds one triangle; the compiler's triangle count tells
// how many files were read. The index size and the normals setting are back
// after every way the walk ends.
TEST_F(PlacedObjectsTest, StructureFilesAreWalkedAndTheCompilerSettingsComeBack) {
  for (int i : {1, 2, 4}) WriteText(dir.file(FormatC("s%d.obj", i)), TriangleObj("rock.tga", float(i)));
  for (int i = 1; i <= 101; ++i) WriteText(dir.file(FormatC("h%d.obj", i)), TriangleObj("rock.tga", float(i)));
  WriteText(dir.file("bridge.obj"), TriangleObj("rock.tga", 0));
  WriteText(dir.file("bridge1.obj"), TriangleObj("rock.tga", 1));
  struct Case {
    const char* first;  // "" for an absent setting
    int triangles;
  } const kCases[] = {{"s1.obj", 3}, {"h1.obj", 100}, {"bridge.obj", 1}, {"", 0}, {"missing1.obj", 0}};
  for (const Case& c : kCases) {
    for (bool normals : {true, false}) {
      CCourseBuilder builder(&doc, &doc.m_Textures);
      LoadTerrain(builder);
      builder.m_pCompiler->ComputeNormals(normals);
      const int before = builder.m_pCompiler->NumTriangles();
      builder.AddStructureObjects(*c.first ? CString(dir.file(c.first)) : CString());
      EXPECT_EQ(builder.m_pCompiler->NumTriangles() - before, c.triangles) << c.first;
      EXPECT_EQ(builder.m_pCompiler->GetPolyIndexSize(), 4) << c.first;
      EXPECT_EQ(builder.m_pCompiler->ShouldComputeNormals(), normals) << c.first;
    }
  }
  EXPECT_EQ(LogCount("Unable to find the texture rock.tga."), 0);
}

// A structure of two textures reaches the course in course space (scale 12,
// the terrain's minimum x -20 and z 0), with its own textures; so does a
// tournament object, and a texture the library lacks becomes texture 0.
TEST_F(PlacedObjectsTest, StructuresAndTournamentObjectsBecomeCoursePolygons) {
  WriteText(dir.file("st1.obj"),
            "v 0 10 0\nv 1 10 0\nv 1 11 1\nv 0 12 1\n"
            "usemtl rock.tga\nf 1 2 3\nusemtl sand.tga\nf 1 3 4\n");
  WriteText(dir.file("tn1.obj"), "v 5 20 5\nv 6 20 5\nv 6 21 6\nusemtl banner.tga\nf 1 2 3\n");
  SetPath("Structure Objects", dir.file("st1.obj"));
  SetPath("Tournament Objects", dir.file("tn1.obj"));
  const WrittenCourse written = Build();
  // The terrain lies below y 120, the structure from 120 to 144, the
  // tournament object from 240.
  std::vector<int> structure, tournament;
  ForEachCourseTriangle(written.bytes, [&](const WalkedTriangle& t) {
    if (t.y[0] >= 240.0f) tournament.push_back(t.texture);
    else if (t.y[0] >= 120.0f) structure.push_back(t.texture);
  });
  std::sort(structure.begin(), structure.end());
  EXPECT_EQ(structure, (std::vector<int>{1, 2}));  // rock and sand
  EXPECT_EQ(tournament, (std::vector<int>{0}));    // banner is no library texture
  float minX = 1e9f, maxX = -1e9f;
  ForEachCourseTriangle(written.bytes, [&](const WalkedTriangle& t) {
    if (t.y[0] < 120.0f || t.y[0] >= 240.0f) return;
    for (float x : t.x) minX = std::min(minX, x), maxX = std::max(maxX, x);
  });
  EXPECT_EQ(minX, 240.0f);  // x 0 at scale 12, moved by 240
  EXPECT_EQ(maxX, 252.0f);
  EXPECT_EQ(LogCount("Unable to find the texture banner.tga.  The first texture in the library will be used instead."), 1);
}

// Three locators: oak, pine_2 (with a prefix the setting removes) and birch,
// which the document has no tree of. The trees stand at the centres of their
// locators, turned by the rn() sequence from seed 1 in file order; the birch
// is logged and draws no number.
TEST_F(PlacedObjectsTest, TreesArePlantedAtTheirLocatorsTurnedByTheRandomSequence) {
  doc.m_Settings.WriteStr("Misc", "Tree name prefix", "T_,X_");
  WriteText(dir.file("loc1.obj"),
            "o first\nv 0 5 0\nv 1 5 0\nv 0 6 1\nusemtl oak\nf 1 2 3\n"
            "o second\nv 10 7 20\nv 11 7 20\nv 10 8 21\nusemtl birch\nf 4 5 6\n");
  WriteText(dir.file("loc2.obj"), "o third\nv 5 6 10\nv 6 6 10\nv 5 7 11\nusemtl T_pine_2\nf 1 2 3\n");
  SetPath("DXF Objects", dir.file("loc1.obj"));
  seedrn(1);
  const float first = rn() * kFullTurn, second = rn() * kFullTurn;

  const WrittenCourse written = Build();
  const std::vector<TreeRecord> trees = written.Trees();
  ASSERT_EQ(trees.size(), 2u) << Log();
  EXPECT_EQ(written.Header().m_num3DObjects, 2);
  const TreeRecord& oak = trees[0].m_compareId == 0 ? trees[0] : trees[1];
  const TreeRecord& pine = trees[0].m_compareId == 0 ? trees[1] : trees[0];
  EXPECT_EQ(oak.m_compareId, 0);
  EXPECT_EQ(pine.m_compareId, 1);
  float angle;
  std::memcpy(&angle, oak.m_rotation, 4);
  EXPECT_EQ(angle, first);
  std::memcpy(&angle, pine.m_rotation, 4);
  EXPECT_EQ(angle, second);
  // oak: x 0 to 1, y 5 to 6, z 0 to 1 at scale 12, x moved by 240.
  EXPECT_EQ(oak.m_x, 246.0f);
  EXPECT_EQ(oak.m_y, 60.0f);
  EXPECT_EQ(oak.m_z, 6.0f);
  EXPECT_EQ(pine.m_x, 306.0f);
  EXPECT_EQ(pine.m_z, 126.0f);
  EXPECT_EQ(LogCount("Unable to add a tree for the locator: birch.x"), 1);
  EXPECT_EQ(LogCount("Unable to add a tree for the locator"), 1);
  for (const char* name : {"oak", "pine", "birch"}) EXPECT_EQ(LogCount(std::string("Unable to find the texture ") + name), 0);
}

TEST_F(PlacedObjectsTest, TreesComeOnlyFromTheDocumentsOwnLibrary) {
  WriteText(dir.file("loc1.obj"), "o a\nv 0 5 0\nv 1 5 0\nv 0 6 1\nusemtl oak\nf 1 2 3\n"
                                  "o b\nv 5 6 10\nv 6 6 10\nv 5 7 11\nusemtl pine_2\nf 4 5 6\n");
  SetPath("DXF Objects", dir.file("loc1.obj"));
  struct Case {
    const char* what;
    std::vector<std::string> trees;  // of the library file at "Bitmaps 16"
    bool sameGuid;
    size_t planted;
    std::vector<const char*> logged;
  } const kCases[] = {
      {"another library", {"oak.x", "pine_2.x"}, false, 0,
       {"not the document's library", "locator: oak.x", "locator: pine_2.x"}},
      {"another tree at index 1", {"oak.x", "fir.x"}, true, 1, {"locator: pine_2.x"}},
      {"too few trees", {"oak.x"}, true, 1, {"locator: pine_2.x"}},
      {"no names", {"", ""}, true, 0, {"locator: oak.x", "locator: pine_2.x"}},
  };
  for (const Case& c : kCases) {
    const std::string other = dir.file("other.QZB");
    const GUID guid = WriteLibrary(other, c.trees, c.sameGuid ? 0x41 : 0x42);
    EXPECT_EQ(CGUIDUtils::IsEqualGuid(&guid, &libraryGuid), c.sameGuid) << c.what;
    SetPath("Bitmaps 16", other);
    const WrittenCourse written = Build();
    EXPECT_EQ(written.Trees().size(), c.planted) << c.what;
    for (const char* text : c.logged) EXPECT_EQ(LogCount(text), 1) << c.what << ": " << text << "\n" << Log();
    ClearLog();
  }

  for (const char* setting : {"", "@missing.QZB", "@loc1.obj"}) {
    SetPath("Bitmaps 16", *setting == '@' ? dir.file(setting + 1) : std::string(setting));
    const WrittenCourse written = Build();
    EXPECT_EQ(written.Trees().size(), 0u) << setting;
    EXPECT_EQ(LogCount("Unable to open the library\r\n"), 1) << setting << "\n" << Log();
    EXPECT_EQ(LogCount("Unable to add a tree"), 0) << setting;
    ClearLog();
  }
}

// Everything placed on the course, twice from the same inputs: the same bytes.
TEST_F(PlacedObjectsTest, TwoBuildsOfAPlacedCourseWriteTheSameBytes) {
  WriteText(dir.file("loc1.obj"), "o a\nv 0 5 0\nv 1 5 0\nv 0 6 1\nusemtl oak\nf 1 2 3\n"
                                  "o b\nv 5 6 10\nv 6 6 10\nv 5 7 11\nusemtl pine_2\nf 4 5 6\n");
  WriteText(dir.file("st1.obj"), TriangleObj("rock.tga", 2));
  WriteText(dir.file("galleries/g02.ini"), "[GalleryInfo]\r\nNumSections=1\r\n[Section000]\r\nStartPtX=1.5\r\n");
  WriteText(dir.file("positions.ini"), "[Hole1]\r\nTee=1,2\r\n");
  SetPath("DXF Objects", dir.file("loc1.obj"));
  SetPath("Structure Objects", dir.file("st1.obj"));
  SetPath("Gallery Dir", dir.file("galleries"));
  SetPath("Position File", dir.file("positions.ini"));
  const WrittenCourse once = Build();
  const WrittenCourse again = Build();
  EXPECT_EQ(once.Trees().size(), 2u);
  EXPECT_EQ(once.GallerySections(1), 1);
  EXPECT_EQ(once.bytes, again.bytes);
  EXPECT_EQ(LogCount("Unable to open the position file"), 0);
}

// The position file is copied into the course, or its absence logged with
// the Part's warning while the build goes on; the situation file comes from
// [paths 16bit] as stored; the panorama is the library's.
TEST_F(PlacedObjectsTest, PositionAndSituationFilesAndThePanoramaGoIntoTheCourse) {
  WriteText(dir.file("pos.ini"), "[Hole1]\r\nTee=1,2\r\n");
  WriteText(dir.file("sit.txt"), "situation");
  SetPath("Position File", dir.file("pos.ini"));
  doc.m_Settings.WriteStr("paths 16bit", "Situation File", dir.file("sit.txt").c_str());
  WrittenCourse written = Build();
  const uint32_t position = written.SectionAt(2);
  ASSERT_EQ(written.U32(position + 4), 18u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.bytes.data() + position + written.U32(position)), 18),
            "[Hole1]\r\nTee=1,2\r\n");
  ASSERT_EQ(written.U32(position + 12), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.bytes.data() + position + written.U32(position + 8)), 9),
            "situation");
  EXPECT_EQ(written.SectionSize(3), 6u);
  EXPECT_EQ(LogCount("Unable to open the position file"), 0);

  SetPath("Position File", dir.file("missing.ini"));
  doc.m_Settings.WriteStr("paths 16bit", "Situation File", "");
  written = Build();
  EXPECT_EQ(written.U32(written.SectionAt(2)), 0u);
  EXPECT_EQ(written.U32(written.SectionAt(2) + 8), 0u);
  EXPECT_EQ(LogCount("Unable to open the position file: " + dir.file("missing.ini") +
                     ". The course won't run in the game!"),
            1);
  EXPECT_EQ(LogCount("Unable to read the situation file"), 0);
}
