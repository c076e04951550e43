/*
 * Checks the coastline generator from two sides: whole runs that compile a small course, generate
 * its coastline files and parse them back, and single steps fed with hand-made segments. The whole
 * runs share a fixture whose device, registered library and output folder have to exist before a
 * course is compiled and processed. Results are compared with a shore worked out independently
 * from the same grid, and the indexed search with the literal one byte for byte. The output folder
 * carries state between runs, because files already stored there are read back instead of written
 * again.
 */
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
#include "shared/CourseExtraData.h"
#include "shared/TextureFlags.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/platform/coursecompiler/IslandCourse.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// A coastline file read by the literal offsets of its layout.
struct FileSegment {
  // Ten floats without gaps, so a segment takes 40 bytes in the file.
  float start[3], end[3], direction[3], length;
};
// The first eleven fields are the 44-byte header in file order, which puts numSegments at 32 and
// totalLength at 36; the segments follow directly. A link of -1 means that the line ends there.
struct FileVector {
  int32_t patch, vector, prevPatch, prevVector, reserved16, nextPatch, nextVector, reserved28;
  uint32_t numSegments;
  float totalLength;
  int32_t reserved40;
  std::vector<FileSegment> segments;
};

// Walks the file with one running offset: 4 bytes of vector count, then for each vector a 44-byte
// header and 40 bytes per segment. One vector of two segments therefore takes 4 + 44 + 80 = 128
// bytes. The counts are taken as they stand, so this is meant for files the generator wrote, not
// for the damaged ones some tests store.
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
  // The offset has to land exactly on the end of the file; bytes left over would mean that a count
  // is too small or that something unknown was appended.
  EXPECT_EQ(at, b.size()) << "the file holds more than its vectors";
  return vectors;
}

// Pads the patch number to eight digits, so patch 5 gives cl_p00000005.dat. The fixed width also
// makes the order of the names the order of the patches.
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
    // A patch without a shore has no file and gets no entry, so tests can ask count() whether a
    // file was written.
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

// Compares x and z only and leaves the height at index 1 out, so callers that care about heights
// check them separately. A difference equal to the tolerance still counts as near.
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
// Works out the shore without the generator's code: it collects the triangles on both sides of
// each edge, keeps the edges between ocean and land, orients them, and cuts them at the patch
// borders. The pieces come out in the order of the edge map, not along the shore, so a test has to
// search for its match.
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
      // Two neighbours can name the same edge in opposite directions, so the smaller end goes
      // first: (10, 0) to (0, 0) and (0, 0) to (10, 0) both get the key {0, 0, 10, 0}. The key
      // compares floats exactly, which needs both triangles to give identical coordinates for a
      // shared corner.
      if (std::make_pair(b[0], b[2]) < std::make_pair(a[0], a[2])) key = {b[0], b[2], a[0], a[2]};
      edges[key].push_back(Side{texture, {a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {t[0], t[1], t[2]}});
    }
  });
  std::vector<Piece> pieces;
  for (const auto& [key, sides] : edges) {
    // An edge on the rim of the grid has one triangle only and separates nothing.
    if (sides.size() != 2) continue;
    // When the first side is not ocean the second is only assumed to be. The check two lines on
    // then drops pairs of equal textures and pairs with alpha ocean.
    const Side* ocean = sides[0].texture == kIslandOcean ? &sides[0] : &sides[1];
    const Side* land = ocean == &sides[0] ? &sides[1] : &sides[0];
    if (ocean->texture != kIslandOcean || land->texture != kIslandLand) continue;
    std::array<float, 3> s = ocean->a, e = ocean->b;
    const std::array<float, 3>& t = ocean->third;
    // With s = (0, 0), e = (0, 10) and t = (10, 0) in x and z the expression is 10 * 10 - 0 * 0 =
    // 100, so the ends are swapped and the piece starts at (0, 10).
    if ((e[2] - s[2]) * (t[0] - s[0]) - (t[2] - s[2]) * (e[0] - s[0]) > 0) std::swap(s, e);
    // Cuts are fractions along the edge; 0 and 1 are put in first so that an edge crossing no
    // border still gives one piece.
    std::vector<double> cuts = {0.0, 1.0};
    for (size_t axis : {size_t{0}, size_t{2}}) {
      const double lo = std::min(s[axis], e[axis]), hi = std::max(s[axis], e[axis]);
      // Starts at the first multiple of the patch width not below lo. An edge from x = 150 to 160
      // with width 155 meets the line at 155, which gives f = 5 / 10 = 0.5 and so two pieces.
      for (double line = std::ceil(lo / patchWidth) * patchWidth; line <= hi; line += patchWidth) {
        const double f = (line - s[axis]) / (double{e[axis]} - s[axis]);
        // The margins drop borders that pass through an end of the edge, which would give a piece
        // of no length. An edge lying along a border divides 0 by 0, and the resulting NaN fails
        // the comparison, so it is not cut either.
        if (f > 1e-9 && f < 1 - 1e-9) cuts.push_back(f);
      }
    }
    // Cuts were collected axis by axis, so an edge that crosses a border in x and one in z needs
    // sorting before neighbours can be paired.
    std::sort(cuts.begin(), cuts.end());
    // Interpolates in double and rounds once at the end; the height is interpolated along with x
    // and z.
    auto at = [&](double f, float* out) {
      for (size_t a = 0; a < 3; ++a) out[a] = static_cast<float>(s[a] + f * (double{e[a]} - s[a]));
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

// Gives each test its own scratch folder, registry and log, plus a display whose device the patch
// meshes need. Some tests replace the library, and they must do so before they compile, because
// the course is built from the library's GUID.
class CoastlineTest : public ::testing::Test {
protected:
  // The library has to be registered after the registry variable is set, which the member
  // initialisers have done by now. The coast folder is created empty, so a first run finds no
  // stored files.
  void SetUp() override {
    display.CreateREF();
    library = WriteRegisteredLibrary(dir.file("lib.QZB"), IslandLibraryFlags());
    tpath::MakeDirs(dir.file("coast"));
  }

  // Compiles the grid into dir/name with square patches of the given width.
  std::string WriteCourse(const IslandGrid& grid, int patchWidth, const std::string& name = "island.QZK") {
    GUID course = TestGuid(9);
    GameCompiler compiler(&course, 0.0f, 0.0f, grid.Size(), grid.Size(), "Island", patchWidth);
    // Compiler failures are reported without ending the test, so a later failure to open the
    // course may be only a consequence of this one.
    EXPECT_TRUE(FeedIslandGrid(compiler, grid, &library));
    const std::string path = dir.file(name);
    EXPECT_TRUE(compiler.Write(path.c_str())) << log.Text();
    return path;
  }

  // Reads the count from the compiled file, as a 16-bit value at 0x46, so the tests use what the
  // compiler wrote rather than their own sum.
  int PatchCount(const std::string& course) { return Get16s(ReadBytes(course), 0x46); }

  // Generates the coastline with both searches into two fresh folders and
  // expects the same files byte for byte; leaves the indexed one in dir/coast.
  void ExpectIndexedEqualsLiteral(const std::string& course) {
    // Each search needs an empty folder, since a stored file would be read back and the two
    // searches would not be compared. The assertions below leave only this helper, so a caller
    // still runs on after one fails.
    const std::string literal = dir.file("literal");
    tpath::MakeDirs(literal);
    ASSERT_TRUE(GenerateCoastlineVectors(course, dir.file("coast"))) << log.Text();
    ASSERT_TRUE(GenerateCoastlineVectors(course, literal, CoastlineSearch::kLiteral)) << log.Text();
    const auto indexed = FolderBytes(dir.file("coast"));
    // Two empty folders would compare equal, so at least one file is required first.
    EXPECT_FALSE(indexed.empty());
    EXPECT_TRUE(indexed == FolderBytes(literal)) << "the indexed and the literal search differ";
  }

  // The order of the members matters: registry is initialised with a path inside dir, so dir has
  // to be constructed before it and outlives it.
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
  // Leaves the indexed result in dir/coast, which the rest of the test reads.
  ExpectIndexedEqualsLiteral(course);
  const auto coast = ReadCoast(dir.file("coast"), PatchCount(course));
  EXPECT_GE(coast.size(), 6u);

  std::vector<Piece> expected = ExpectedCoast(grid, 155);
  // Guards the comparison: with a broken reference that finds no shore, the matching below would
  // have little to check.
  ASSERT_GT(expected.size(), 100u);
  // Marks reference pieces that a written segment has claimed. A piece can be claimed once, so a
  // segment written twice finds no partner the second time.
  std::vector<bool> found(expected.size(), false);
  size_t written = 0;
  for (const auto& [patch, vectors] : coast) {
    // Patches are numbered along x first, four to a row. Patch 6 is column 2 of row 1 and covers x
    // from 310 to 465 and z from 155 to 310.
    const float column = static_cast<float>(patch % 4), row = static_cast<float>(patch / 4);
    for (const FileVector& v : vectors) {
      EXPECT_EQ(v.patch, patch);
      float total = 0;
      for (const FileSegment& s : v.segments) {
        ++written;
        total += s.length;
        // Inside the patch's closed square.
        for (const float* p : {s.start, s.end}) {
          // A cut end lies on the border of two patches, so both limits belong to the square, with
          // a small allowance for rounding.
          EXPECT_GE(p[0], column * 155.0f - 1e-3f);
          EXPECT_LE(p[0], (column + 1) * 155.0f + 1e-3f);
          EXPECT_GE(p[2], row * 155.0f - 1e-3f);
          EXPECT_LE(p[2], (row + 1) * 155.0f + 1e-3f);
        }
        const float d[3] = {s.end[0] - s.start[0], s.end[1] - s.start[1], s.end[2] - s.start[2]};
        // Length and direction are three-dimensional, so a rise in height counts although matching
        // and linking go by x and z.
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_NEAR(s.length, length, 1e-4f);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(s.direction[a], d[a] / length, 1e-5f);
        bool matched = false;
        for (size_t i = 0; i < expected.size() && !matched; ++i) {
          // The direction counts too: a segment on the right place but running backwards matches
          // nothing, which makes this a test of the orientation rule.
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
  // Each written segment claimed a piece of its own, so equal numbers and no unclaimed piece
  // together mean that nothing is missing and nothing is extra.
  EXPECT_EQ(written, expected.size());
  EXPECT_EQ(std::count(found.begin(), found.end(), false), 0);
}

// Every link names a vector that links back; following the links from each
// head visits every vector once, and the ends of linked vectors meet.
TEST_F(CoastlineTest, PreviousAndNextLinksAgreeBetweenFiles) {
  const std::string course = WriteCourse(OneIsland(), 155);
  ASSERT_TRUE(GenerateCoastlineVectors(course, dir.file("coast"))) << log.Text();
  auto coast = ReadCoast(dir.file("coast"), PatchCount(course));
  // Returns null for a link that names no stored vector. That includes -1, since the map has no
  // such patch, so the walk along the links ends here without a special case.
  auto find = [&](int patch, int vector) -> FileVector* {
    auto it = coast.find(patch);
    if (it == coast.end() || vector < 0 || static_cast<size_t>(vector) >= it->second.size()) return nullptr;
    return &it->second[static_cast<size_t>(vector)];
  };
  // The three counts together show the shape of the links: total is what the files hold, heads the
  // vectors without a predecessor, and visited what the walks from those heads reach.
  size_t total = 0, visited = 0, heads = 0;
  for (auto& [patch, vectors] : coast) {
    for (FileVector& v : vectors) {
      ++total;
      if (v.nextPatch != -1) {
        FileVector* next = find(v.nextPatch, v.nextVector);
        // Stops before the pointer is used; a link to a vector that does not exist would otherwise
        // crash the test instead of failing it.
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
        // A walk that enters a ring would never end, so it stops once it has taken more steps than
        // there are vectors.
        ASSERT_LE(visited, total) << "the links run in a circle";
      }
    }
  // A ring of links without a head is never entered by the walks, so its vectors would be missing
  // from visited and show up here.
  EXPECT_EQ(visited, total);
  // The island's shore is one closed line.
  EXPECT_EQ(heads, 1u);
  // With only a few vectors the links between patches would hardly be tested.
  EXPECT_GT(total, 4u);
}

// The patch is wider than the whole grid, so no border cuts the shore, and it stays below the 128
// segments at which a vector closes. The closed line shows only in its coordinates: the end meets
// the start, but the vector is not linked to itself and its links stay -1.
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
  // Land begins beyond z = 20, a line between cells, so the shore is straight and has one edge for
  // each of the 130 cells across.
  grid.texture = [](double, double z) { return z > 20.0 ? kIslandLand : kIslandOcean; };
  const std::string course = WriteCourse(grid, 2000);
  // Makes sure that the grid really gives 130 edges before the split into 128 and 2 is judged.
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
  // The second vector may continue the first at either end, depending on which way the chain grew.
  // Exactly one of the two must hold; both at once would make the pair a ring.
  EXPECT_TRUE((vectors[0].nextVector == 1) != (vectors[0].prevVector == 1));
}

// Several islands over 51,200 triangles in 333-unit patches.
TEST_F(CoastlineTest, TheIndexedSearchWritesTheLiteralOnesBytesOnALargeCourse) {
  // The grid is 1600 units wide, so patches of 333 give five to a side, 25 in all. The alpha-ocean
  // band and the several islands add interrupted shores and more than one line to the comparison.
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
  // A course without ocean makes the call fail, unlike a single patch that is skipped, after which
  // it still returns true.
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
  // The number of patches is rounded up on each axis: 395 / 10 gives 40 and 315 / 10 gives 32, so
  // 1280; 12785 / 10 gives 1279 and 5 / 10 gives 1. The two cases lie on either side of the limit,
  // which 1280 itself already reaches.
  struct Case {
    float width, depth;
    int patches;
    bool generated;
  } cases[] = {{395.0f, 315.0f, 1280, false}, {12785.0f, 5.0f, 1279, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patches);
    // Both cases write to the same captured log, so it is emptied to keep the search below to the
    // current case.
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
    // The small island lies at the origin, so its shore shows up as a file for patch 0. A course
    // that is refused must leave the folder without one.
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
  // The map is ordered by name, so these are the two lowest patches that have a coastline.
  auto it = first.begin();
  const std::string kept = it->first;
  const std::string regenerated = (++it)->first;
  // After the 4-byte count the first vector begins, so 4 + 8 and 4 + 12 are the lowest bytes of
  // its prevPatch and prevVector. The new values are wrong on purpose: a rewrite with computed
  // links would change them back.
  std::vector<uint8_t> edited = first.at(kept);
  // Links as the file holds them, not as they would be computed.
  edited[4 + 8] = 77;
  edited[4 + 12] = 7;
  WriteBytes(dir.file("coast/" + kept), edited);
  tpath::Remove(dir.file("coast/" + regenerated));

  ASSERT_TRUE(GenerateCoastlineVectors(course, dir.file("coast")));
  const auto second = FolderBytes(dir.file("coast"));
  EXPECT_EQ(second.at(kept), edited);
  // The deleted file comes back byte for byte, so the false links in the kept file did not leak
  // into the ones computed for the others.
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
  // Copies the good file and overwrites one 32-bit word. Position 0 is the number of vectors, and
  // 4 + 32 the number of segments of the first vector.
  auto withWord = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = bytes;
    std::memcpy(b.data() + at, &value, sizeof value);
    return b;
  };
  // 17 and 129 are each one above what the tables hold, 16 vectors to a patch and 128 segments to
  // a vector. The huge count times 40 does not fit in 32 bits, so it catches a size check that
  // wraps. The last two files end early, one in its data and one inside the count.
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
    // The other files left by the previous case are deleted, so that finding them again proves
    // they were generated in this one.
    for (const auto& [n, b] : good)
      if (n != name) tpath::Remove(dir.file("coast/" + n));
    WriteBytes(dir.file("coast/" + name), c.file);
    log.Clear();
    EXPECT_TRUE(GenerateCoastlineVectors(course, dir.file("coast")));
    const auto now = FolderBytes(dir.file("coast"));
    // The refused file must keep its bytes, and the number of files must be back to that of the
    // good run: one bad patch does not stop the others.
    EXPECT_EQ(now.at(name), c.file);
    EXPECT_EQ(now.size(), good.size());
    // The digits follow the four characters of cl_p, so cl_p00000005.dat gives 5. The log pads the
    // number to three digits, not eight.
    const int patch = std::stoi(name.substr(4, 8));
    char message[160];
    std::snprintf(message, sizeof message, "--> Problem reading patch #%03i's coastline info from file [%s]", patch,
                  dir.file("coast/" + name).c_str());
    EXPECT_NE(log.Text().find(message), std::string::npos) << log.Text();
  }
}

// Builds a file of two vectors with 3 and 1 segments: 4 + (44 + 120) + (44 + 40) = 252 bytes.
// Cutting it at each length from 0 to 251 covers breaks inside the count, a header and the
// segments.
TEST(CoastlineDataSize, EveryShorterPrefixOfAFileIsRefused) {
  std::vector<uint8_t> file(4, 0);
  file[0] = 2;
  for (uint32_t segments : {3u, 1u}) {
    std::vector<uint8_t> header(44, 0);
    std::memcpy(header.data() + 32, &segments, 4);
    file.insert(file.end(), header.begin(), header.end());
    // The content of the segments is filler, because the size follows from the counts alone.
    file.insert(file.end(), 40 * segments, 0x41);
  }
  EXPECT_EQ(CoastlineDataSize(file), file.size());
  for (size_t n = 0; n < file.size(); ++n) {
    std::string why;
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
    // A return of 0 means refused, and the reason is handed back through the optional string.
    EXPECT_EQ(CoastlineDataSize(prefix, &why), 0u) << n;
    EXPECT_NE(why.find("truncated"), std::string::npos) << n << ": " << why;
  }
  // Bytes after the data are not part of it.
  file.push_back(0);
  EXPECT_EQ(CoastlineDataSize(file), file.size() - 1);
  // A count of zero is a valid file of 4 bytes, so its size cannot be confused with the 0 of a
  // refusal.
  const std::vector<uint8_t> none = {0, 0, 0, 0};
  EXPECT_EQ(CoastlineDataSize(none), 4u);
}

// The numbers 98 and 99 lie beyond the 16 patches of this course, so the run that follows the
// deletion cannot bring those files back. The upper-case name shows that letter case is ignored,
// and the two kept files differ from the pattern in the number or in the prefix.
TEST_F(CoastlineTest, RefreshDeletesTheFoldersCoastlineFilesOnlyAndMovesNothing) {
  const std::string course = WriteCourse(OneIsland(), 155);
  const std::string folder = dir.file("coast");
  WriteText(folder + "/cl_p00000099.dat", "stale");
  WriteText(folder + "/CL_P00000098.DAT", "stale");
  WriteText(folder + "/cl_notes.txt", "keep");
  WriteText(folder + "/other.dat", "keep");
  // Bears the name of a coastline file but lies outside the folder, so it must neither be deleted
  // nor moved in.
  WriteText(dir.file(FileName(5)), "beside the course");
  CCourseBuilder::RefreshCoastlineFiles(course, folder);
  const auto files = FolderBytes(folder);
  EXPECT_EQ(files.count("cl_p00000099.dat"), 0u);
  EXPECT_EQ(files.count("CL_P00000098.DAT"), 0u);
  EXPECT_EQ(files.count("cl_notes.txt"), 1u);
  EXPECT_EQ(files.count("other.dat"), 1u);
  // Two of these are the kept files, so at least four coastline files were generated.
  EXPECT_GE(files.size(), 6u);
  EXPECT_EQ(ReadText(dir.file(FileName(5))), "beside the course");
  // Whether patch 5 has a shore is left open here; if it has, its file must hold generated data
  // and not the text from beside the course.
  if (files.count(FileName(5))) {
    EXPECT_NE(ReadText(folder + "/" + FileName(5)), "beside the course");
  }
}

// An empty folder name put in front of a file name could end up meaning the current folder. The
// test therefore makes a folder with a coastline file the current one and checks that the file
// survives and nothing is added.
TEST_F(CoastlineTest, RefreshWithoutAFolderDeletesNothingAndLogsIt) {
  const std::string course = WriteCourse(OneIsland(), 155);
  const std::string here = dir.file("here");
  tpath::MakeDirs(here);
  WriteText(here + "/" + FileName(0), "kept");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(here.c_str()), 0);
  CCourseBuilder::RefreshCoastlineFiles(course, "");
  // The current folder belongs to the whole process, so it is restored before the expectations and
  // before the scratch folder goes away.
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(ReadText(here + "/" + FileName(0)), "kept");
  EXPECT_EQ(FolderBytes(here).size(), 1u);
  EXPECT_NE(log.Text().find("No \"Coastline Dir\" is set: the coastline of " + course + " was not generated."),
            std::string::npos)
      << log.Text();
}

TEST_F(CoastlineTest, RefreshCreatesAMissingFolder) {
  const std::string course = WriteCourse(OneIsland(), 155);
  // Neither new nor new/coast exists, so more than one level has to be created.
  const std::string folder = dir.file("new/coast");
  CCourseBuilder::RefreshCoastlineFiles(course, folder);
  EXPECT_GE(FolderBytes(folder).size(), 6u);
}

// A checkerboard of ocean and land has more than 2048 raw segments in its
// one patch and more than 16 vectors' worth: both limits are logged, and the
// file holds 16 vectors of at most 128 segments.
TEST_F(CoastlineTest, TheScratchAndVectorLimitsHoldOnACheckerboard) {
  IslandGrid grid;
  grid.cells = 48;
  grid.texture = [](double x, double z) {
    // Cells alternate like a chessboard, so each edge between two cells is shore: 2 * 48 * 47 =
    // 4512 of them. That is above the 2048 raw segments, while 16 vectors of 128 take 2048 at
    // most.
    return (static_cast<int>(x / 10.0) + static_cast<int>(z / 10.0)) % 2 ? kIslandLand : kIslandOcean;
  };
  const std::string course = WriteCourse(grid, 2000);
  // Dropping segments at a limit depends on the order in which they are found, so equal files here
  // mean that both searches find them in the same order.
  ExpectIndexedEqualsLiteral(course);
  const auto coast = ReadCoast(dir.file("coast"), 1);
  ASSERT_EQ(coast.count(0), 1u);
  EXPECT_EQ(coast.at(0).size(), 16u);
  for (const FileVector& v : coast.at(0)) EXPECT_LE(v.numSegments, 128u);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Patch 0 has more than 2048 raw coastline segments: the rest are dropped."), std::string::npos)
      << text;
  EXPECT_NE(text.find("--> Patch 0 requires more vectors than the current maximum allowable of 16 "
                      "(CV_MAX_VECTORS_PER_PATCH)"),
            std::string::npos)
      << text;
}

// 256 textures, one triangle each in one patch: the patch mesh holds 255
// groups, so the patch is skipped with a log entry.
TEST_F(CoastlineTest, APatchOfMoreThan255GroupsIsSkippedAndLogged) {
  // Texture 0 has to be ocean, or the run would end early for want of an ocean texture and never
  // reach the group limit.
  std::vector<uint32_t> flags(256, 0);
  flags[0] = TextureRenderFlags::kOcean;
  library = WriteRegisteredLibrary(dir.file("lib.QZB"), flags);
  GUID id = TestGuid(4);
  GameCompiler compiler(&id, 0.0f, 0.0f, 1000.0f, 1000.0f, "Groups", 2000);
  for (int t = 0; t < 256; ++t) {
    // Sets the triangles out 16 by 16 at a distance of 60. The farthest corner is at 15 * 60 + 10
    // = 910, inside the course and its one patch.
    const float x = static_cast<float>(t % 16) * 60.0f, z = static_cast<float>(t / 16) * 60.0f;
    const TerrainVertex v[3] = {{x, 0, z, 0xFF000000u, 0, 0, 0, 0},
                                {x, 0, z + 10, 0xFF000000u, 0, 0, 0, 0},
                                {x + 10, 0, z, 0xFF000000u, 0, 0, 0, 0}};
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(compiler.AddTerrainPolys(t, &library, 3, v, 1, indices));
  }
  const std::string course = dir.file("groups.QZK");
  ASSERT_TRUE(compiler.Write(course.c_str())) << log.Text();
  // A skipped patch is not a failure of the run: the call returns true and only the log tells.
  EXPECT_TRUE(GenerateCoastlineVectors(course, dir.file("coast")));
  EXPECT_TRUE(FolderBytes(dir.file("coast")).empty());
  EXPECT_NE(log.Text().find("Patch 0 has 256 poly groups, more than the 255 the coastline generator holds: it gets no "
                            "coastline."),
            std::string::npos)
      << log.Text();
}

// 25,600 separate ocean triangles need 76,800 vertices, more than a mesh of
// 16-bit indices holds: the patch is skipped and logged, no crash.
TEST_F(CoastlineTest, APatchWhoseMeshCannotBeMadeIsSkippedAndLogged) {
  GUID id = TestGuid(5);
  GameCompiler compiler(&id, 0.0f, 0.0f, 1920.0f, 1920.0f, "Mesh", 2000);
  std::vector<TerrainVertex> vertices;
  std::vector<uint32_t> indices;
  // The triangles stand 12 apart with legs of 3, so no two share a corner and merging equal
  // vertices cannot bring the number below 65,536. The last one reaches 159 * 12 + 3 = 1911, still
  // within the course.
  for (int i = 0; i < 160 * 160; ++i) {
    const float x = static_cast<float>(i % 160) * 12.0f, z = static_cast<float>(i / 160) * 12.0f;
    static const float kOffsets[3][2] = {{0, 0}, {0, 3}, {3, 0}};
    for (const float* d : kOffsets) {
      indices.push_back(static_cast<uint32_t>(vertices.size()));
      vertices.push_back(TerrainVertex{x + d[0], 0, z + d[1], 0xFF000000u, 0, 0, 0, 0});
    }
  }
  ASSERT_TRUE(compiler.AddTerrainPolys(kIslandOcean, &library, static_cast<int>(vertices.size()), vertices.data(),
                                       static_cast<int>(indices.size() / 3), indices.data()));
  // Adds one land triangle, so the patch holds both textures a shore needs and the mesh is what
  // fails.
  const TerrainVertex land[3] = {{1, 0, 1, 0xFF000000u, 0, 0, 0, 0}, {1, 0, 2, 0xFF000000u, 0, 0, 0, 0}, {2, 0, 1, 0xFF000000u, 0, 0, 0, 0}};
  const uint32_t one[3] = {0, 1, 2};
  ASSERT_TRUE(compiler.AddTerrainPolys(kIslandLand, &library, 3, land, 1, one));
  const std::string course = dir.file("mesh.QZK");
  ASSERT_TRUE(compiler.Write(course.c_str())) << log.Text();
  EXPECT_TRUE(GenerateCoastlineVectors(course, dir.file("coast")));
  EXPECT_TRUE(FolderBytes(dir.file("coast")).empty());
  EXPECT_NE(log.Text().find("Can't generate mesh for patch 0 in GenerateCoastlineVectors()!"), std::string::npos)
      << log.Text();
}

// The fixture's display has a device, so a second one without a device takes its place while the
// generator runs. Each patch that needs a mesh is then skipped, and the call still returns true.
TEST_F(CoastlineTest, WithoutADeviceNoMeshIsMadeAndNothingIsWritten) {
  const std::string course = WriteCourse(OneIsland(), 155);
  {
    CDisplay bare;  // the process's display until it goes: no device
    EXPECT_TRUE(GenerateCoastlineVectors(course, dir.file("coast")));
  }
  EXPECT_TRUE(FolderBytes(dir.file("coast")).empty());
  EXPECT_NE(log.Text().find("Can't generate mesh for patch"), std::string::npos);
}

// --- the steps on their own

namespace {

// Builds a segment at height 0 with length and direction worked out in x and z. The two ends must
// differ, because the direction is divided by the length.
CoastlineSegment Segment(float x0, float z0, float x1, float z1) {
  CoastlineSegment s{};
  s.m_start[0] = x0;
  s.m_start[2] = z0;
  s.m_end[0] = x1;
  s.m_end[2] = z1;
  s.m_length = std::hypot(x1 - x0, z1 - z0);
  s.m_direction[0] = (x1 - x0) / s.m_length;
  s.m_direction[2] = (z1 - z0) / s.m_length;
  return s;
}

}  // namespace

// With a tolerance of 1.0 a difference of 0.999 is equal and one of exactly 1.0 is not, on either
// side. The height of 99 against 5 in the first case has no effect. The vertex version has to give
// the same answers as the one on plain floats.
TEST(CoastlineSteps, PointsAreEqualStrictlyWithinTheToleranceInXAndZ) {
  const float a[3] = {10.0f, 5.0f, 20.0f};
  struct Case {
    float x, y, z;
    bool equal;
  } cases[] = {{10.5f, 99.0f, 20.5f, true}, {11.0f, 5.0f, 20.0f, false}, {9.0f, 5.0f, 20.0f, false},
               {10.0f, 5.0f, 20.999f, true}, {10.0f, 5.0f, 19.0f, false}};
  for (const Case& c : cases) {
    const float b[3] = {c.x, c.y, c.z};
    EXPECT_EQ(CoastPointsEqualXZ(a, b, 1.0f), c.equal) << c.x << ", " << c.z;
    const TerrainVertex va{a[0], a[1], a[2], 0, 0, 0, 0, 0}, vb{b[0], b[1], b[2], 0, 0, 0, 0, 0};
    EXPECT_EQ(CoastVertsEqualXZ(&va, &vb, 1.0f), c.equal);
  }
}

// The shared edge of an ocean triangle and its neighbour, oriented by the
// ocean's third corner; three matches, one match or a too short edge give
// nothing.
TEST(CoastlineSteps, ASegmentComesFromExactlyTwoCornerMatches) {
  // The legs run along z (o0 to o1) and along x (o0 to o2), and the three heights differ. The
  // expected ends can thus show that coordinates come from the ocean triangle, not from the
  // neighbour, whose corners are slightly off or at height 9.
  const float o0[3] = {0, 1, 0}, o1[3] = {0, 2, 10}, o2[3] = {10, 3, 0};
  const float* ocean[3] = {o0, o1, o2};
  struct Case {
    const char* what;
    float other[3][3];
    bool segment, invalid;
    float start[3], end[3];
  } cases[] = {
      // Shares o0-o1; the third corner o2 lies at +x: start o1, end o0 after the swap.
      {"west edge", {{0.2f, 9, 0.3f}, {-10, 0, 5}, {0.1f, 9, 9.6f}}, true, false, {0, 2, 10}, {0, 1, 0}},
      // Shares o0-o2 (first match o0, second o2); t = o1 lies at +z: kept.
      {"south edge", {{10, 0, 0}, {0, 0, 0}, {5, 0, -10}}, true, false, {0, 1, 0}, {10, 3, 0}},
      {"one corner", {{0, 0, 0}, {-10, 0, 0}, {-5, 0, -10}}, false, false, {}, {}},
      {"three corners", {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}}, false, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float* other[3] = {c.other[0], c.other[1], c.other[2]};
    CoastlineSegment s{};
    bool invalid = false;
    ASSERT_EQ(CoastSegmentFromTriangles(ocean, other, s, invalid), c.segment);
    // One match is an ordinary miss and leaves the flag false; three matches mean the same
    // triangle twice and set it.
    EXPECT_EQ(invalid, c.invalid);
    if (!c.segment) continue;
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(s.m_start[a], c.start[a]);
      EXPECT_EQ(s.m_end[a], c.end[a]);
    }
    EXPECT_FLOAT_EQ(s.m_length, std::sqrt((c.end[0] - c.start[0]) * (c.end[0] - c.start[0]) +
                                          (c.end[1] - c.start[1]) * (c.end[1] - c.start[1]) +
                                          (c.end[2] - c.start[2]) * (c.end[2] - c.start[2])));
  }
  // Two ocean corners within 0.001 of each other in x and z make no segment.
  const float p1[3] = {0.0005f, 2, 0.0005f};
  // Here o0 and p1 both match the neighbour, which would make an edge. Their heights are 1 and 2,
  // so its length in space is about 1; it is rejected for its extent in x and z alone.
  const float* sliver[3] = {o0, p1, o2};
  const float q0[3] = {0, 0, 0}, q1[3] = {0, 0, 0.0002f}, q2[3] = {-9, 0, 9};
  const float* near[3] = {q0, q1, q2};
  CoastlineSegment s{};
  bool invalid = false;
  EXPECT_FALSE(CoastSegmentFromTriangles(sliver, near, s, invalid));
}

// Pieces given out of order and backwards chain into one line: appended at
// the end, reversed at the end, inserted in front, reversed in front.
TEST(CoastlineSteps, ChainingAppendsAndPrependsWithReversal) {
  CoastlineTables tables;
  tables.Reset();
  // The finished line must hold the second piece turned round to run from 30 to 40, the third and
  // fourth in front of the first, and the last at the end, which gives starts of 0, 10, 20, 30 and
  // 40.
  std::vector<CoastlineSegment> scratch = {Segment(20, 0, 30, 0), Segment(40, 0, 30, 0), Segment(10, 0, 20, 0),
                                           Segment(0, 0, 10, 0), Segment(40, 0, 50.05f, 0)};
  ChainCoastlineSegments(scratch, tables, 3);
  ASSERT_EQ(tables.Count(3), 1);
  const CoastlineVector& v = tables.Vector(3, 0);
  EXPECT_EQ(v.m_patch, 3);
  EXPECT_EQ(v.m_vector, 0);
  ASSERT_EQ(v.m_numSegments, 5u);
  const float starts[] = {0, 10, 20, 30, 40};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(v.m_segments[i].m_start[0], starts[i]) << i;
    EXPECT_EQ(v.m_segments[i].m_direction[0], 1.0f) << i;
  }
  // Chaining uses up its input: a length of 0 marks a segment that has been taken, so the scratch
  // list cannot be chained a second time.
  for (const CoastlineSegment& s : scratch) EXPECT_EQ(s.m_length, 0.0f);
}

TEST(CoastlineSteps, ChainingCloses130PiecesInVectorsOf128And2AndStopsAt16) {
  // Exactly 128 pieces give one full vector and no empty second one. 16 * 128 + 5 = 2053 pieces
  // fill the sixteen vectors of a patch, and the last five are dropped.
  struct Case {
    int pieces;
    std::vector<uint32_t> counts;
  } cases[] = {{130, {128, 2}}, {128, {128}}, {16 * 128 + 5, std::vector<uint32_t>(16, 128)}};
  for (const Case& c : cases) {
    CoastlineTables tables;
    tables.Reset();
    std::vector<CoastlineSegment> scratch;
    for (int i = 0; i < c.pieces; ++i)
      scratch.push_back(Segment(static_cast<float>(i) * 10, 0, static_cast<float>(i + 1) * 10, 0));
    ChainCoastlineSegments(scratch, tables, 0);
    ASSERT_EQ(tables.Count(0), static_cast<int>(c.counts.size())) << c.pieces;
    for (size_t v = 0; v < c.counts.size(); ++v) {
      EXPECT_EQ(tables.Vector(0, static_cast<int>(v)).m_numSegments, c.counts[v]);
      EXPECT_EQ(tables.Vector(0, static_cast<int>(v)).m_vector, static_cast<int>(v));
    }
  }
}

namespace {

// A vector of one segment from (x0, z0) to (x1, z1), unlinked.
void OneSegmentVector(CoastlineTables& tables, int patch, float x0, float z0, float x1, float z1) {
  // Count returns a reference, so this takes the next free vector and raises the count in one
  // step. The links keep the -2 that Reset puts there, which is why Reset must come first; linking
  // replaces it with a neighbour or -1.
  const int v = tables.Count(patch)++;
  CoastlineVector& vector = tables.Vector(patch, v);
  vector.m_patch = patch;
  vector.m_vector = v;
  vector.m_numSegments = 1;
  vector.m_segments[0] = Segment(x0, z0, x1, z1);
  vector.m_totalLength = vector.m_segments[0].m_length;
}

// The order is previous patch, previous vector, next patch, next vector, as the expected arrays
// below list them.
std::array<int32_t, 4> Links(const CoastlineTables& tables, int patch, int v) {
  const CoastlineVector& x = tables.Vector(patch, v);
  return {x.m_prevPatch, x.m_prevVector, x.m_nextPatch, x.m_nextVector};
}

}  // namespace

// Patch 0's vector ends at (100, 50). Patch 1 starts within 1.0 of it and
// patch 2 within 0.001: the nearer one is linked, although patch 1 comes
// first; patch 1 then fits no end within 256 and stands alone.
TEST(CoastlineSteps, ALinkWithin0001WinsOverOneWithin1) {
  CoastlineTables tables;
  tables.Reset();
  OneSegmentVector(tables, 0, 100, -400, 100, 50);
  OneSegmentVector(tables, 1, 100.5f, 50, 100.5f, 400);
  OneSegmentVector(tables, 2, 100.0004f, 50, -300, 50);
  // Once patch 2 is appended, the line runs from (100, -400) to (-300, 50). Patch 1 starts at
  // (100.5, 50), about 400 from the tail and 450 from the head, so it is too far from both.
  GeneratePatchCoastlineConnectivityInfo(tables, 3);
  EXPECT_EQ(Links(tables, 0, 0), (std::array<int32_t, 4>{-1, -1, 2, 0}));
  EXPECT_EQ(Links(tables, 2, 0), (std::array<int32_t, 4>{0, 0, -1, -1}));
  EXPECT_EQ(Links(tables, 1, 0), (std::array<int32_t, 4>{-1, -1, -1, -1}));
}

// The four ways a vector joins an open super vector: after its tail, after
// it reversed, before its head, before it reversed.
TEST(CoastlineSteps, LinkingAppendsPrependsAndReverses) {
  CoastlineTables tables;
  tables.Reset();
  OneSegmentVector(tables, 0, 0, 0, 10, 0);    // the head and tail at first
  OneSegmentVector(tables, 1, 20, 0, 10, 0);   // ends at the tail's end: reversed, appended
  OneSegmentVector(tables, 2, -10, 0, 0, 0);   // ends at the head's start: prepended
  OneSegmentVector(tables, 3, 20, 0, 30, 0);   // starts at the tail's end: appended
  OneSegmentVector(tables, 4, -10, 0, -20, 0); // starts at the head's start: reversed, prepended
  GeneratePatchCoastlineConnectivityInfo(tables, 5);
  // From head to tail the patches read 4, 2, 0, 1, 3, which covers x from -20 to 30 without a gap.
  // Both outer ends become -1, no longer the -2 of a fresh vector.
  EXPECT_EQ(Links(tables, 4, 0), (std::array<int32_t, 4>{-1, -1, 2, 0}));
  EXPECT_EQ(Links(tables, 2, 0), (std::array<int32_t, 4>{4, 0, 0, 0}));
  EXPECT_EQ(Links(tables, 0, 0), (std::array<int32_t, 4>{2, 0, 1, 0}));
  EXPECT_EQ(Links(tables, 1, 0), (std::array<int32_t, 4>{0, 0, 3, 0}));
  EXPECT_EQ(Links(tables, 3, 0), (std::array<int32_t, 4>{1, 0, -1, -1}));
  // A reversed vector is turned round in the tables themselves: patch 1 was given as 20 to 10 and
  // now starts at 10, and patch 4 now starts at -20.
  EXPECT_EQ(tables.Vector(1, 0).m_segments[0].m_start[0], 10.0f);
  EXPECT_EQ(tables.Vector(4, 0).m_segments[0].m_start[0], -20.0f);
}

TEST(CoastlineSteps, ReversingKeepsTheHeaderAndFlipsEverySegment) {
  CoastlineTables tables;
  tables.Reset();
  CoastlineVector& v = tables.Vector(0, 0);
  v.m_numSegments = 2;
  v.m_totalLength = 20;
  v.m_segments[0] = Segment(0, 0, 10, 0);
  v.m_segments[1] = Segment(10, 0, 10, 10);
  // The path (0, 0), (10, 0), (10, 10) becomes (10, 10), (10, 0), (0, 0). The segments change
  // places as well as their ends, or they would no longer follow each other.
  ReverseCoastlineVector(v);
  EXPECT_EQ(v.m_numSegments, 2u);
  EXPECT_EQ(v.m_totalLength, 20.0f);
  EXPECT_EQ(v.m_segments[0].m_start[2], 10.0f);
  EXPECT_EQ(v.m_segments[0].m_end[2], 0.0f);
  EXPECT_EQ(v.m_segments[0].m_direction[2], -1.0f);
  EXPECT_EQ(v.m_segments[1].m_start[0], 10.0f);
  EXPECT_EQ(v.m_segments[1].m_end[0], 0.0f);
  EXPECT_EQ(v.m_segments[1].m_direction[0], -1.0f);
  EXPECT_EQ(v.m_segments[1].m_length, 10.0f);
}

// The offsets of the segment and vector records are those of the coastline file, the same ones
// ParseCoastFile reads by number, so moving a field would change the format.
TEST(CoastlineSteps, RecordLayouts) {
  EXPECT_EQ(offsetof(CoastlineSegment, m_end), 12u);
  EXPECT_EQ(offsetof(CoastlineSegment, m_direction), 24u);
  EXPECT_EQ(offsetof(CoastlineSegment, m_length), 36u);
  EXPECT_EQ(offsetof(CoastlineVector, m_prevPatch), 8u);
  EXPECT_EQ(offsetof(CoastlineVector, m_reserved16), 16u);
  EXPECT_EQ(offsetof(CoastlineVector, m_nextPatch), 20u);
  EXPECT_EQ(offsetof(CoastlineVector, m_reserved28), 28u);
  EXPECT_EQ(offsetof(CoastlineVector, m_numSegments), 32u);
  EXPECT_EQ(offsetof(CoastlineVector, m_totalLength), 36u);
  EXPECT_EQ(offsetof(CoastlineVector, m_reserved40), 40u);
  EXPECT_EQ(offsetof(CoastlineVector, m_segments), 44u);
  EXPECT_EQ(offsetof(CoastPatchMesh, m_numGroups), sizeof(void*));
  // The 255 bytes before the ranges leave them unaligned, so these offsets hold only while the
  // record is packed. Each of the 255 ranges takes 20 bytes.
  EXPECT_EQ(offsetof(CoastPatchMesh, m_ranges), sizeof(void*) + 4 + 255);
  EXPECT_EQ(offsetof(CoastPatchMesh, m_pAdjacency), sizeof(void*) + 4 + 255 + 255 * 20);
  CoastlineTables tables;
  tables.Reset();
  // Vector 15 is the last of the 16 a patch holds, so this also shows that Reset reaches the end
  // of a patch's row. The -2 in the links sets a vector not yet linked apart from one found to
  // have no neighbour, which gets -1.
  const CoastlineVector& fresh = tables.Vector(7, 15);
  EXPECT_EQ(fresh.m_patch, -1);
  EXPECT_EQ(fresh.m_vector, -1);
  EXPECT_EQ(fresh.m_prevPatch, -2);
  EXPECT_EQ(fresh.m_nextVector, -2);
  EXPECT_EQ(fresh.m_numSegments, 0u);
}
