#include "course/CoastlineGenerator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "course/CourseBuilder.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/d3d/Display.h"
#include "platform/win/Path.h"
#include "shared/CoastlineData.h"
#include "shared/TextureFlags.h"
#include "tests/support/CourseFixtures.h"
#include "tests/support/IslandCourse.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// A coastline file read by the literal offsets of its layout.
struct FileSegment {
  float start[3], end[3], direction[3], length;
};
struct FileVector {
  int32_t patch, vector, prevPatch, prevVector, reserved16, nextPatch, nextVector, reserved28;
  uint32_t numSegments;
  float totalLength;
  int32_t reserved40;
  std::vector<FileSegment> segments;
};

std::vector<FileVector> ParseCoastFile(const std::vector<uint8_t>& b) {
  std::vector<FileVector> vectors;
  const uint32_t count = static_cast<uint32_t>(Get32s(b, 0));
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    FileVector v;
    int32_t* fields[] = {&v.patch, &v.vector, &v.prevPatch, &v.prevVector, &v.reserved16, &v.nextPatch, &v.nextVector, &v.reserved28};
    for (size_t f = 0; f < 8; ++f) *fields[f] = Get32s(b, at + 4 * f);
    v.numSegments = static_cast<uint32_t>(Get32s(b, at + 32));
    v.totalLength = GetFloat(b, at + 36);
    v.reserved40 = Get32s(b, at + 40);
    at += 44;
    for (uint32_t s = 0; s < v.numSegments; ++s) {
      FileSegment seg;
      float* values[] = {&seg.start[0], &seg.start[1], &seg.start[2], &seg.end[0], &seg.end[1],
                         &seg.end[2], &seg.direction[0], &seg.direction[1], &seg.direction[2], &seg.length};
      for (size_t f = 0; f < 10; ++f) *values[f] = GetFloat(b, at + 4 * f);
      v.segments.push_back(seg);
      at += 40;
    }
    vectors.push_back(v);
  }
  EXPECT_EQ(at, b.size()) << "the file holds more than its vectors";
  return vectors;
}

std::string FileName(int patch) {
  char name[32];
  std::snprintf(name, sizeof name, "cl_p%08i.dat", patch);
  return name;
}

// The coastline files of a folder by patch.
std::map<int, std::vector<FileVector>> ReadCoast(const std::string& folder, int patches) {
  std::map<int, std::vector<FileVector>> all;
  for (int p = 0; p < patches; ++p) {
    const std::string path = folder + "/" + FileName(p);
    if (tpath::Exists(path)) all[p] = ParseCoastFile(ReadBytes(path));
  }
  return all;
}

// Every file of the folder by name with its bytes.
std::map<std::string, std::vector<uint8_t>> FolderBytes(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const std::string& name : tpath::FindFiles(folder, "*")) files[name] = ReadBytes(folder + "/" + name);
  return files;
}

bool Near(const float* a, const float* b, float tolerance) {
  return std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[2] - b[2]) <= tolerance;
}

// The boundary between ocean and land as the grid defines it: every edge
// shared by one ocean and one land triangle, with the ocean's third corner
// on the side where (e.z - s.z)(t.x - s.x) - (t.z - s.z)(e.x - s.x) <= 0,
// cut where it crosses a patch border.
struct Piece {
  float start[3], end[3];
};
std::vector<Piece> ExpectedCoast(const IslandGrid& grid, int patchWidth) {
  struct Side {
    int texture;
    std::array<float, 3> a, b, third;
  };
  std::map<std::array<float, 4>, std::vector<Side>> edges;
  ForEachIslandTriangle(grid, [&](const float (&c)[3][3], int texture) {
    for (int k = 0; k < 3; ++k) {
      const float* a = c[k];
      const float* b = c[(k + 1) % 3];
      const float* t = c[(k + 2) % 3];
      std::array<float, 4> key = {a[0], a[2], b[0], b[2]};
      if (std::make_pair(b[0], b[2]) < std::make_pair(a[0], a[2])) key = {b[0], b[2], a[0], a[2]};
      edges[key].push_back(Side{texture, {a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {t[0], t[1], t[2]}});
    }
  });
  std::vector<Piece> pieces;
  for (const auto& [key, sides] : edges) {
    if (sides.size() != 2) continue;
    const Side* ocean = sides[0].texture == kIslandOcean ? &sides[0] : &sides[1];
    const Side* land = ocean == &sides[0] ? &sides[1] : &sides[0];
    if (ocean->texture != kIslandOcean || land->texture != kIslandLand) continue;
    std::array<float, 3> s = ocean->a, e = ocean->b;
    const std::array<float, 3>& t = ocean->third;
    if ((e[2] - s[2]) * (t[0] - s[0]) - (t[2] - s[2]) * (e[0] - s[0]) > 0) std::swap(s, e);
    std::vector<double> cuts = {0.0, 1.0};
    for (int axis : {0, 2}) {
      const double lo = std::min(s[axis], e[axis]), hi = std::max(s[axis], e[axis]);
      for (double line = std::ceil(lo / patchWidth) * patchWidth; line <= hi; line += patchWidth) {
        const double f = (line - s[axis]) / (double{e[axis]} - s[axis]);
        if (f > 1e-9 && f < 1 - 1e-9) cuts.push_back(f);
      }
    }
    std::sort(cuts.begin(), cuts.end());
    auto at = [&](double f, float* out) {
      for (int a = 0; a < 3; ++a) out[a] = static_cast<float>(s[a] + f * (double{e[a]} - s[a]));
    };
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      Piece p;
      at(cuts[i], p.start);
      at(cuts[i + 1], p.end);
      pieces.push_back(p);
    }
  }
  return pieces;
}

class CoastlineTest : public ::testing::Test {
protected:
  void SetUp() override {
    display.CreateREF();
    library = WriteRegisteredLibrary(dir.file("lib.QZB"), IslandLibraryFlags());
    tpath::MakeDirs(dir.file("coast"));
  }

  // Compiles the grid into dir/name with square patches of the given width.
  std::string WriteCourse(const IslandGrid& grid, int patchWidth, const std::string& name = "island.QZK") {
    GUID course = TestGuid(9);
    GameCompiler compiler(&course, 0.0f, 0.0f, grid.Size(), grid.Size(), "Island", patchWidth);
    EXPECT_TRUE(FeedIslandGrid(compiler, grid, &library));
    const std::string path = dir.file(name);
    EXPECT_TRUE(compiler.Write(path.c_str())) << log.Text();
    return path;
  }

  int PatchCount(const std::string& course) { return Get16s(ReadBytes(course), 0x46); }

  // Generates the coastline with both searches into two fresh folders and
  // expects the same files byte for byte; leaves the indexed one in dir/coast.
  void ExpectIndexedEqualsLiteral(const std::string& course) {
    const std::string literal = dir.file("literal");
    tpath::MakeDirs(literal);
    ASSERT_TRUE(GenerateCoastlineVectors(course, dir.file("coast"))) << log.Text();
    ASSERT_TRUE(GenerateCoastlineVectors(course, literal, CoastlineSearch::kLiteral)) << log.Text();
    const auto indexed = FolderBytes(dir.file("coast"));
    EXPECT_FALSE(indexed.empty());
    EXPECT_TRUE(indexed == FolderBytes(literal)) << "the indexed and the literal search differ";
  }

  TempDir dir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  LogCapture log;
  CDisplay display;
  GUID library{};
};

IslandGrid OneIsland() {
  IslandGrid grid;
  grid.islands = {{240.0, 240.0, 150.0}};
  return grid;
}

}  // namespace

// 155-unit patches cut the 10-unit cells, so the coast crosses patch
// borders in the middle of edges; an alpha-ocean band takes a part of the
// island's shore, which gives no coastline.
TEST_F(CoastlineTest, TheSegmentsAreTheOceanLandBoundaryCutAtPatchBorders) {
  IslandGrid grid = OneIsland();
  grid.alphaFrom = 60.0;
  grid.alphaTo = 130.0;
  const std::string course = WriteCourse(grid, 155);
  ExpectIndexedEqualsLiteral(course);
  const auto coast = ReadCoast(dir.file("coast"), PatchCount(course));
  EXPECT_GE(coast.size(), 6u);

  std::vector<Piece> expected = ExpectedCoast(grid, 155);
  ASSERT_GT(expected.size(), 100u);
  std::vector<bool> found(expected.size(), false);
  size_t written = 0;
  for (const auto& [patch, vectors] : coast) {
    const int column = patch % 4, row = patch / 4;
    for (const FileVector& v : vectors) {
      EXPECT_EQ(v.patch, patch);
      float total = 0;
      for (const FileSegment& s : v.segments) {
        ++written;
        total += s.length;
        // Inside the patch's closed square.
        for (const float* p : {s.start, s.end}) {
          EXPECT_GE(p[0], column * 155.0f - 1e-3f);
          EXPECT_LE(p[0], (column + 1) * 155.0f + 1e-3f);
          EXPECT_GE(p[2], row * 155.0f - 1e-3f);
          EXPECT_LE(p[2], (row + 1) * 155.0f + 1e-3f);
        }
        const float d[3] = {s.end[0] - s.start[0], s.end[1] - s.start[1], s.end[2] - s.start[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_NEAR(s.length, length, 1e-4f);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(s.direction[a], d[a] / length, 1e-5f);
        bool matched = false;
        for (size_t i = 0; i < expected.size() && !matched; ++i) {
          if (found[i] || !Near(s.start, expected[i].start, 0.01f) || !Near(s.end, expected[i].end, 0.01f)) continue;
          EXPECT_NEAR(s.start[1], expected[i].start[1], 0.01f);
          EXPECT_NEAR(s.end[1], expected[i].end[1], 0.01f);
          found[i] = matched = true;
        }
        EXPECT_TRUE(matched) << "patch " << patch << ": (" << s.start[0] << ", " << s.start[2] << ") to (" << s.end[0]
                             << ", " << s.end[2] << ") is not on the coast";
      }
      EXPECT_NEAR(v.totalLength, total, 1e-3f);
      EXPECT_EQ(v.reserved16, 0);
      EXPECT_EQ(v.reserved28, 0);
      EXPECT_EQ(v.reserved40, 0);
      // The segments of a vector follow each other.
      for (size_t i = 1; i < v.segments.size(); ++i)
        EXPECT_TRUE(Near(v.segments[i - 1].end, v.segments[i].start, 0.1f)) << "patch " << patch << " vector " << v.vector;
    }
  }
  EXPECT_EQ(written, expected.size());
  EXPECT_EQ(std::count(found.begin(), found.end(), false), 0);
}

// Every link names a vector that links back; following the links from each
// head visits every vector once, and the ends of linked vectors meet.
TEST_F(CoastlineTest, PreviousAndNextLinksAgreeBetweenFiles) {
  const std::string course = WriteCourse(OneIsland(), 155);
  ASSERT_TRUE(GenerateCoastlineVectors(course, dir.file("coast"))) << log.Text();
  auto coast = ReadCoast(dir.file("coast"), PatchCount(course));
  auto find = [&](int patch, int vector) -> FileVector* {
    auto it = coast.find(patch);
    if (it == coast.end() || vector < 0 || static_cast<size_t>(vector) >= it->second.size()) return nullptr;
    return &it->second[static_cast<size_t>(vector)];
  };
  size_t total = 0, visited = 0, heads = 0;
  for (auto& [patch, vectors] : coast) {
    for (FileVector& v : vectors) {
      ++total;
      if (v.nextPatch != -1) {
        FileVector* next = find(v.nextPatch, v.nextVector);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->prevPatch, v.patch);
        EXPECT_EQ(next->prevVector, v.vector);
        // Ends of vectors of neighbouring patches meet exactly at the border.
        EXPECT_TRUE(Near(v.segments.back().end, next->segments.front().start, 0.001f));
      } else {
        EXPECT_EQ(v.nextVector, -1);
      }
      if (v.prevPatch != -1) {
        FileVector* prev = find(v.prevPatch, v.prevVector);
        ASSERT_NE(prev, nullptr);
        EXPECT_EQ(prev->nextPatch, v.patch);
        EXPECT_EQ(prev->nextVector, v.vector);
      } else {
        EXPECT_EQ(v.prevVector, -1);
      }
    }
  }
  for (auto& [patch, vectors] : coast)
    for (FileVector& v : vectors) {
      if (v.prevPatch != -1) continue;
      ++heads;
      for (FileVector* at = &v; at; at = find(at->nextPatch, at->nextVector)) {
        ++visited;
        ASSERT_LE(visited, total) << "the links run in a circle";
      }
    }
  EXPECT_EQ(visited, total);
  // The island's shore is one closed line.
  EXPECT_EQ(heads, 1u);
  EXPECT_GT(total, 4u);
}

TEST_F(CoastlineTest, AClosedShoreInsideOnePatchIsOneVectorWhoseEndMeetsItsStart) {
  IslandGrid grid;
  grid.cells = 20;
  grid.islands = {{100.0, 100.0, 40.0}};
  const std::string course = WriteCourse(grid, 2000);
  ASSERT_EQ(PatchCount(course), 1);
  ExpectIndexedEqualsLiteral(course);
  const auto coast = ReadCoast(dir.file("coast"), 1);
  ASSERT_EQ(coast.count(0), 1u);
  const std::vector<FileVector>& vectors = coast.at(0);
  ASSERT_EQ(vectors.size(), 1u);
  const FileVector& v = vectors[0];
  EXPECT_GT(v.numSegments, 10u);
  EXPECT_LT(v.numSegments, 128u);
  EXPECT_EQ(v.vector, 0);
  EXPECT_TRUE(Near(v.segments.back().end, v.segments.front().start, 0.1f));
  EXPECT_EQ(v.prevPatch, -1);
  EXPECT_EQ(v.prevVector, -1);
  EXPECT_EQ(v.nextPatch, -1);
  EXPECT_EQ(v.nextVector, -1);
  EXPECT_EQ(v.numSegments, ExpectedCoast(grid, 2000).size());
}

// A straight shore of 130 cell edges: the first vector closes at 128.
TEST_F(CoastlineTest, AShoreOf130SegmentsGivesVectorsOf128And2) {
  IslandGrid grid;
  grid.cells = 130;
  grid.texture = [](double, double z) { return z > 20.0 ? kIslandLand : kIslandOcean; };
  const std::string course = WriteCourse(grid, 2000);
  ASSERT_EQ(ExpectedCoast(grid, 2000).size(), 130u);
  ExpectIndexedEqualsLiteral(course);
  const auto coast = ReadCoast(dir.file("coast"), 1);
  ASSERT_EQ(coast.count(0), 1u);
  const std::vector<FileVector>& vectors = coast.at(0);
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(vectors[0].numSegments, 128u);
  EXPECT_EQ(vectors[1].numSegments, 2u);
  EXPECT_EQ(vectors[1].vector, 1);
  // The two are one super vector.
  EXPECT_EQ(vectors[0].nextPatch == 0 && vectors[0].nextVector == 1, vectors[1].prevPatch == 0 && vectors[1].prevVector == 0);
  EXPECT_TRUE((vectors[0].nextVector == 1) != (vectors[0].prevVector == 1));
}

// Several islands over 51,200 triangles in 333-unit patches.
TEST_F(CoastlineTest, TheIndexedSearchWritesTheLiteralOnesBytesOnALargeCourse) {
  IslandGrid grid;
  grid.cells = 160;
  grid.islands = {{300.0, 300.0, 180.0}, {1100.0, 420.0, 260.0}, {640.0, 1200.0, 200.0}, {1400.0, 1350.0, 90.0}};
  grid.alphaFrom = 900.0;
  grid.alphaTo = 1000.0;
  const std::string course = WriteCourse(grid, 333);
  EXPECT_GE(Get32s(ReadBytes(course), 0x128), 50000);
  ExpectIndexedEqualsLiteral(course);
  EXPECT_GE(FolderBytes(dir.file("coast")).size(), 12u);
}

TEST_F(CoastlineTest, WithoutAnOceanTextureNothingIsWrittenAndTheLogSaysSo) {
  // Alpha ocean alone is not the ocean texture.
  library = WriteRegisteredLibrary(dir.file("lib.QZB"), {0, 0, TextureRenderFlags::kOcean | TextureRenderFlags::kAlpha});
  const std::string course = WriteCourse(OneIsland(), 155);
  EXPECT_FALSE(GenerateCoastlineVectors(course, dir.file("coast")));
  EXPECT_TRUE(FolderBytes(dir.file("coast")).empty());
  EXPECT_NE(log.Text().find("No ocean textures found on " + course), std::string::npos) << log.Text();
}

// 1280 patches (40 x 32 of width 10) are too many; 1279 (in a row) are not.
TEST_F(CoastlineTest, A1280PatchCourseIsNotProcessedA1279PatchOneIs) {
  IslandGrid island;
  island.cells = 4;
  island.spacing = 2.5f;
  island.islands = {{5.0, 5.0, 3.0}};
  struct Case {
    float width, depth;
    int patches;
    bool generated;
  } cases[] = {{395.0f, 315.0f, 1280, false}, {12785.0f, 5.0f, 1279, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patches);
    log.Clear();
    GUID id = TestGuid(3);
    GameCompiler compiler(&id, 0.0f, 0.0f, c.width, c.depth, "Many", 10);
    ASSERT_TRUE(FeedIslandGrid(compiler, island, &library));
    const std::string course = dir.file(std::to_string(c.patches) + ".QZK");
    ASSERT_TRUE(compiler.Write(course.c_str()));
    ASSERT_EQ(PatchCount(course), c.patches);
    const std::string folder = dir.file("coast" + std::to_string(c.patches));
    tpath::MakeDirs(folder);
    EXPECT_EQ(GenerateCoastlineVectors(course, folder), c.generated);
    EXPECT_EQ(FolderBytes(folder).count(FileName(0)), c.generated ? 1u : 0u);
    const std::string message = "--> Need to adjust CV_MAX_PATCHES_PER_COURSE (1280) to process " + course + " (1280 patches)";
    EXPECT_EQ(log.Text().find(message) != std::string::npos, !c.generated) << log.Text();
  }
}

// A stored file survives: it is read back, its vectors are linked with the
// new ones, and it is not rewritten.
TEST_F(CoastlineTest, AStoredFileIsReadBackAndNotRewritten) {
  const std::string course = WriteCourse(OneIsland(), 155);
  ASSERT_TRUE(GenerateCoastlineVectors(course, dir.file("coast")));
  const auto first = FolderBytes(dir.file("coast"));
  ASSERT_GE(first.size(), 3u);
  auto it = first.begin();
  const std::string kept = it->first;
  const std::string regenerated = (++it)->first;
  std::vector<uint8_t> edited = first.at(kept);
  // Links as the file holds them, not as they would be computed.
  edited[4 + 8] = 77;
  edited[4 + 12] = 7;
  WriteBytes(dir.file("coast/" + kept), edited);
  tpath::Remove(dir.file("coast/" + regenerated));

  ASSERT_TRUE(GenerateCoastlineVectors(course, dir.file("coast")));
  const auto second = FolderBytes(dir.file("coast"));
  EXPECT_EQ(second.at(kept), edited);
  EXPECT_EQ(second.at(regenerated), first.at(regenerated));
  EXPECT_EQ(second.size(), first.size());
}

// Stored files that claim more than they hold or more than the tables take
// are refused and left as they are; the other patches are still generated.
TEST_F(CoastlineTest, StoredFilesWithWrongCountsAreRefusedAndKept) {
  const std::string course = WriteCourse(OneIsland(), 155);
  ASSERT_TRUE(GenerateCoastlineVectors(course, dir.file("coast")));
  const auto good = FolderBytes(dir.file("coast"));
  const std::string name = good.begin()->first;
  const std::vector<uint8_t>& bytes = good.begin()->second;
  auto withWord = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = bytes;
    std::memcpy(b.data() + at, &value, sizeof value);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"17 vectors", withWord(0, 17)},
      {"129 segments", withWord(4 + 32, 129)},
      {"a huge segment count", withWord(4 + 32, 0xFFFFFFF0u)},
      {"one byte short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
      {"three bytes", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [n, b] : good)
      if (n != name) tpath::Remove(dir.file("coast/" + n));
    WriteBytes(dir.file("coast/" + name), c.file);
    log.Clear();
    EXPECT_TRUE(GenerateCoastlineVectors(course, dir.file("coast")));
    const auto now = FolderBytes(dir.file("coast"));
    EXPECT_EQ(now.at(name), c.file);
    EXPECT_EQ(now.size(), good.size());
    const int patch = std::stoi(name.substr(4, 8));
    char message[160];
    std::snprintf(message, sizeof message, "--> Problem reading patch #%03i's coastline info from file [%s]", patch,
                  dir.file("coast/" + name).c_str());
    EXPECT_NE(log.Text().find(message), std::string::npos) << log.Text();
  }
}

TEST(CoastlineDataSize, EveryShorterPrefixOfAFileIsRefused) {
  std::vector<uint8_t> file(4, 0);
  file[0] = 2;
  for (uint32_t segments : {3u, 1u}) {
    std::vector<uint8_t> header(44, 0);
    std::memcpy(header.data() + 32, &segments, 4);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), 40 * segments, 0x41);
  }
  EXPECT_EQ(CoastlineDataSize(file), file.size());
  for (size_t n = 0; n < file.size(); ++n) {
    std::string why;
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_EQ(CoastlineDataSize(prefix, &why), 0u) << n;
    EXPECT_NE(why.find("truncated"), std::string::npos) << n << ": " << why;
  }
  // Bytes after the data are not part of it.
  file.push_back(0);
  EXPECT_EQ(CoastlineDataSize(file), file.size() - 1);
  const std::vector<uint8_t> none = {0, 0, 0, 0};
  EXPECT_EQ(CoastlineDataSize(none), 4u);
}

TEST_F(CoastlineTest, RefreshDeletesTheFoldersCoastlineFilesOnlyAndMovesNothing) {
  const std::string course = WriteCourse(OneIsland(), 155);
  const std::string folder = dir.file("coast");
  WriteText(folder + "/cl_p00000099.dat", "stale");
  WriteText(folder + "/CL_P00000098.DAT", "stale");
  WriteText(folder + "/cl_notes.txt", "keep");
  WriteText(folder + "/other.dat", "keep");
  WriteText(dir.file(FileName(5)), "beside the course");
  CCourseBuilder::RefreshCoastlineFiles(course, folder);
  const auto files = FolderBytes(folder);
  EXPECT_EQ(files.count("cl_p00000099.dat"), 0u);
  EXPECT_EQ(files.count("CL_P00000098.DAT"), 0u);
  EXPECT_EQ(files.count("cl_notes.txt"), 1u);
  EXPECT_EQ(files.count("other.dat"), 1u);
  EXPECT_GE(files.size(), 6u);
  EXPECT_EQ(ReadText(dir.file(FileName(5))), "beside the course");
  if (files.count(FileName(5))) {
    EXPECT_NE(ReadText(folder + "/" + FileName(5)), "beside the course");
  }
}
