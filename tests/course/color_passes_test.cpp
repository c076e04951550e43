// The colour passes over a written course: the averaging of coincident
// vertex colours, the skirts coloured from the terrain beneath, their
// arithmetic, and that a pass changes nothing but vertex colours and the
// checksum and leaves the course sound.
#include "course/ColorPasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "course/CourseBuilder.h"
#include "course/TerrainMesh.h"
#include "platform/coursecompiler/Light.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/util/FileMapper.h"
#include "platform/win/Path.h"
#include "shared/CompiledCourse.h"
#include "tests/course/CourseWorld.h"
#include "tests/course/TerrainCourses.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"

using namespace testing_support;

namespace {

constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr const char* kNoPassesId = "{F81AC867-02E1-4BB1-A756-64024CE9D063}";

// The compiler keeps the vertex colours it is given while it lives.
class ColorsAsGiven {
public:
  ColorsAsGiven() : m_previous(BaseLightC::IsVertexColorOnly()) { BaseLightC::VertexColorOnly(true); }
  ~ColorsAsGiven() { BaseLightC::VertexColorOnly(m_previous); }

private:
  bool m_previous;
};

// A vertex of a course file, found by the literal offsets of
// docs/qzk-format.md (the poly object at 0x081 of the patch record, its groups from 0x3D with the vertices' offset at 0x0C and their
// count at 0x10, the colour at 0x0C of a vertex).
struct FileVertex {
  size_t colorAt;
  float x, y, z;
  uint32_t color;
};

std::vector<FileVertex> FileVertices(const std::vector<uint8_t>& b) {
  std::vector<FileVertex> out;
  for (size_t record : PatchRecords(b)) {
    const size_t object = record + static_cast<size_t>(Get32s(b, record + 0x81));
    for (int g = 0; g < Get32s(b, object + 0x18); ++g) {
      const size_t group = object + 0x3D + 44 * static_cast<size_t>(g);
      const size_t first = object + static_cast<size_t>(Get32s(b, group + 0x0C));
      for (int v = 0; v < Get32s(b, group + 0x10); ++v) {
        const size_t at = first + 32 * static_cast<size_t>(v);
        out.push_back(FileVertex{at + 0x0C, GetFloat(b, at), GetFloat(b, at + 4), GetFloat(b, at + 8),
                                 static_cast<uint32_t>(Get32s(b, at + 0x0C))});
      }
    }
  }
  return out;
}

// The colours of the file's vertices at exactly (x, z), in file order.
std::vector<uint32_t> ColorsAt(const std::vector<uint8_t>& b, float x, float z) {
  std::vector<uint32_t> colors;
  for (const FileVertex& v : FileVertices(b))
    if (v.x == x && v.z == z) colors.push_back(v.color);
  return colors;
}

// Runs the pass over the course and checks what it may change: the bytes
// differ only in vertex colours and the checksum, and the course is sound.
// Returns the course afterwards.
std::vector<uint8_t> RunPass(void (*pass)(const char*), const std::string& path) {
  const std::vector<uint8_t> before = ReadBytes(path);
  pass(path.c_str());
  const std::vector<uint8_t> after = ReadBytes(path);
  EXPECT_EQ(after.size(), before.size());
  if (after.size() != before.size()) return after;
  std::vector<bool> mayChange(before.size(), false);
  for (size_t i = 0x12; i < 0x16; ++i) mayChange[i] = true;
  for (const FileVertex& v : FileVertices(before))
    for (size_t i = 0; i < 4; ++i) mayChange[v.colorAt + i] = true;
  size_t strays = 0;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && !mayChange[i]) ++strays;
  EXPECT_EQ(strays, 0u) << "bytes other than vertex colours and the checksum changed";
  EXPECT_EQ(CourseProblems(after), "");
  return after;
}

CourseTriangle Triangle(float x0, float z0, uint32_t c0, float x1, float z1, uint32_t c1, float x2, float z2,
                        uint32_t c2, int texture) {
  return CourseTriangle{{Corner(x0, 0, z0, c0), Corner(x1, 0, z1, c1), Corner(x2, 0, z2, c2)}, texture};
}

class ColorPassTest : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::vector<CourseTriangle>& triangles, const CourseOptions& spec) {
    return WriteTriangleCourse(env.dir, name, triangles, spec);
  }

  TerrainTestEnv env;
};

CourseOptions Textures(std::vector<uint32_t> flags, float size = 100.0f, int patchWidth = 1000) {
  CourseOptions spec;
  spec.renderFlags = std::move(flags);
  spec.size = size;
  spec.patchWidth = patchWidth;
  return spec;
}

}  // namespace

TEST(ColorPassArithmetic, ChannelsConvertWithTheSinglePrecisionStep) {
  EXPECT_EQ(ChannelToFloat(0), 0.0f);
  EXPECT_EQ(ChannelToFloat(255), 255.0f * 0.003921569f);
  EXPECT_EQ(ChannelToFloat(128), 128.0f * 0.003921569f);
  struct Case {
    float c;
    uint32_t byte;
  } const kCases[] = {{1.0f, 255}, {1.5f, 255}, {0.0f, 0}, {-0.2f, 0}, {NAN, 0},
                      {0.5f, 128}, {0.25f, 64}, {0.998f, 254}, {0.0019f, 0}, {0.002f, 1}};
  for (const Case& c : kCases) EXPECT_EQ(ChannelToByte(c.c), c.byte) << c.c;
  // A byte comes back as itself.
  for (uint32_t b = 0; b < 256; ++b) EXPECT_EQ(ChannelToByte(ChannelToFloat(b)), b);
}

TEST(ColorPassArithmetic, TheSortTakesXWithin001AsEqualAndThenOrdersByZ) {
  struct Case {
    float ax, az, bx, bz;
    int order;
  } const kCases[] = {
      {1.0f, 9.0f, 2.0f, 0.0f, -1},     // x decides
      {2.0f, 0.0f, 1.0f, 9.0f, 1},
      {1.0f, 9.0f, 1.005f, 0.0f, 1},    // x within 0.01: z decides
      {1.005f, 0.0f, 1.0f, 9.0f, -1},
      {1.0f, 5.0f, 1.009f, 5.005f, 0},  // both within 0.01
      {0.0f, 0.0f, 0.01f, 5.0f, -1},    // exactly 0.01 apart in x: x decides
      {0.0f, 5.0f, 0.0f, 5.01f, -1},    // exactly 0.01 apart in z
  };
  for (const Case& c : kCases) {
    const SeamVertex a{c.ax, c.az, nullptr}, b{c.bx, c.bz, nullptr};
    EXPECT_EQ(CompareVertexXZ(&a, &b), c.order) << c.ax << "," << c.az << " : " << c.bx << "," << c.bz;
  }
}

TEST(ColorPassArithmetic, EdgeParameterMeasuresByZThenByX) {
  struct Case {
    D3DXVECTOR3 a, b, p;
    bool allowX;
    float t;
  } const kCases[] = {
      {{0, 0, 0}, {10, 0, 10}, {0, 0, 2.5f}, false, 0.25f},
      {{0, 0, 10}, {10, 0, 0}, {99, 0, 2.5f}, false, 0.75f},  // x plays no part
      {{0, 0, 5}, {10, 0, 5.00005f}, {2, 0, 5}, false, -1.0f}, // along x: no crossing
      {{0, 0, 5}, {10, 0, 5.00005f}, {2, 0, 5}, true, 0.2f},   // along x, measured by x
      {{3, 0, 5}, {3.00005f, 0, 5}, {7, 0, 5}, true, 1.0f},    // one point
      {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, false, 2.0f},        // beyond the segment
  };
  for (const Case& c : kCases) EXPECT_FLOAT_EQ(EdgeParameter(c.a, c.b, c.p, c.allowX), c.t);
}

TEST(ColorPassArithmetic, TheSkirtVertexTakesTheScanLineColourAndKeepsItsAlpha) {
  auto info = [](TerrainHeightInfo::Vertex k0, TerrainHeightInfo::Vertex k1, TerrainHeightInfo::Vertex k2) {
    TerrainHeightInfo i;
    std::memset(&i, 0, sizeof(i));
    i.vertex[0] = k0;
    i.vertex[1] = k1;
    i.vertex[2] = k2;
    return i;
  };
  // Corners (0,0) black, (0,40) green, (40,0) red: the edge from the third
  // corner back to the first runs along x.
  const TerrainHeightInfo flat = info({0, 0, 0, kBlack, 0, 0}, {0, 0, 40, kGreen, 0, 0}, {40, 0, 0, kRed, 0, 0});
  // K1 (40,20) between the z of K0 (0,40) and K2 (0,0).
  const TerrainHeightInfo middle = info({0, 0, 40, kBlack, 0, 0}, {40, 0, 20, kGreen, 0, 0}, {0, 0, 0, kRed, 0, 0});
  struct Case {
    const char* what;
    const TerrainHeightInfo* info;
    float x, z;
    uint32_t color, expected;
  } const kCases[] = {
      // On the x-parallel edge, a quarter of the way from K0 to K2.
      {"along the edge at z 0", &flat, 10, 0, 0x80123456u, 0x80400000u},
      // Halfway up: crossings (0,20) half green, (20,20) half green half red.
      {"inside", &flat, 10, 20, 0xFF000000u, 0xFF408000u},
      {"at K1's z", &middle, 20, 20, 0x40FFFFFFu, 0x4000FF00u},
      {"at K1's z outside the triangle", &middle, 90, 20, 0x40FFFFFFu, 0x4000FF00u},
      // The scan line misses the triangle: black with the vertex's alpha.
      {"above the triangle", &flat, 10, 50, 0x7F123456u, 0x7F000000u},
      // Two crossings, but the vertex beyond them.
      {"beside the triangle", &flat, 60, 20, 0x7F123456u, 0x7F000000u},
  };
  for (const Case& c : kCases) {
    TerrainVertex p = Corner(c.x, 3, c.z, c.color);
    InterpolateTerrainColor(p, *c.info);
    EXPECT_EQ(p.color, c.expected) << c.what;
  }
}

TEST_F(ColorPassTest, TwoCloseVerticesOfDifferentPatchesTakeTheirMeanColour) {
  // Patch 0 holds x 0 to 10, patch 1 x 10 to 20: the black corner (10, 5)
  // and the blue one (10.015, 5.01) are of different patches.
  const std::string path =
      Write("seam", {Triangle(10, 5, kBlack, 2, 2, kGrey, 2, 8, kGrey, 0),
                     Triangle(10.015f, 5.01f, kBlue, 18, 8, kGrey, 18, 2, kGrey, 0)},
            Textures({TextureRenderFlags::kWrap}, 20, 10));
  const std::vector<uint8_t> after = RunPass(&AverageSeamVertexColors, path);
  EXPECT_EQ(ColorsAt(after, 10, 5), std::vector<uint32_t>{0xFF000080u});
  EXPECT_EQ(ColorsAt(after, 10.015f, 5.01f), std::vector<uint32_t>{0xFF000080u});
  for (const FileVertex& v : FileVertices(after))
    if (v.x == 2 || v.x == 18) {
      EXPECT_EQ(v.color, kGrey) << v.x << "," << v.z;
    }
}

TEST_F(ColorPassTest, RunsChainFromVertexToVertexAndEndAtAGapOf002) {
  const std::string path = Write(
      "runs",
      {// A chain at x 30, 30.015, 30.03: one run, although its ends are 0.03 apart.
       Triangle(30, 20, kBlack, 35, 25, kGrey, 35, 15, kGrey, 0),
       Triangle(30.015f, 20, kBlue, 40, 25, kGrey, 40, 15, kGrey, 1),
       Triangle(30.03f, 20, kGreen, 45, 25, kGrey, 45, 15, kGrey, 2),
       // Exactly 0.02 apart: two runs, each keeps its colour.
       Triangle(0, 60, 0xFF112233u, 5, 65, kGrey, 5, 55, kGrey, 0),
       Triangle(0.02f, 60, 0xFF445566u, 10, 65, kGrey, 10, 55, kGrey, 1),
       // The greatest x: the last run of the sorted list.
       Triangle(90, 50, kBlack, 85, 55, kGrey, 85, 45, kGrey, 0),
       Triangle(90, 50, kBlue, 80, 55, kGrey, 80, 45, kGrey, 1)},
      Textures({TextureRenderFlags::kWrap, TextureRenderFlags::kWrap, TextureRenderFlags::kWrap}));
  const std::vector<uint8_t> after = RunPass(&AverageSeamVertexColors, path);
  // Blue and green of three: 1/3 of 255 each.
  for (float x : {30.0f, 30.015f, 30.03f}) EXPECT_EQ(ColorsAt(after, x, 20), std::vector<uint32_t>{0xFF005555u}) << x;
  EXPECT_EQ(ColorsAt(after, 0, 60), std::vector<uint32_t>{0xFF112233u});
  EXPECT_EQ(ColorsAt(after, 0.02f, 60), std::vector<uint32_t>{0xFF445566u});
  EXPECT_EQ(ColorsAt(after, 90, 50), (std::vector<uint32_t>{0xFF000080u, 0xFF000080u}));
  for (const FileVertex& v : FileVertices(after))
    if (v.z != 20 && v.z != 60 && v.z != 50) {
      EXPECT_EQ(v.color, kGrey) << v.x << "," << v.z;
    }
}

TEST_F(ColorPassTest, ARunOfMoreThanAHundredVerticesIsAveragedWhole) {
  // 150 triangles with a corner at (50, 50), half of them blue 100 there
  // and half blue 154: the mean is 127. Their texture coordinates there
  // differ, so that each corner is a vertex of its own; their other corners
  // lie apart on two circles.
  std::vector<CourseTriangle> triangles;
  for (int i = 0; i < 150; ++i) {
    const uint32_t blue = i % 2 ? 154u : 100u;
    const float a = static_cast<float>(i) * 0.0419f, b = a + 0.02f;
    CourseTriangle t = Triangle(50, 50, 0xFF000000u | blue, 50 + 20 * std::cos(a), 50 + 20 * std::sin(a), kGrey,
                                50 + 30 * std::cos(b), 50 + 30 * std::sin(b), kGrey, 0);
    t.corner[0].u = static_cast<float>(i) / 256.0f;
    triangles.push_back(t);
  }
  const std::string path = Write("crowd", triangles, Textures({TextureRenderFlags::kWrap}));
  const std::vector<uint8_t> after = RunPass(&AverageSeamVertexColors, path);
  EXPECT_EQ(ColorsAt(after, 50, 50), std::vector<uint32_t>(150, 0xFF00007Fu));
}

TEST_F(ColorPassTest, VerticesBeyondTheSavedPointCountTakePartToo) {
  // 24000 small triangles apart from each other and, last, a black and a
  // blue corner at (99, 99): one patch of 72006 vertices in two groups,
  // more than the point count at 0x033 can say.
  std::vector<CourseTriangle> triangles;
  for (int i = 0; i < 24000; ++i) {
    const float x = static_cast<float>(i % 160) * 0.6f, z = static_cast<float>(i / 160) * 0.6f;
    triangles.push_back(Triangle(x, z, kGrey, x, z + 0.3f, kGrey, x + 0.3f, z, kGrey, 0));
  }
  triangles.push_back(Triangle(99, 99, kBlack, 98, 98, kGrey, 98, 99.5f, kGrey, 0));
  triangles.push_back(Triangle(99, 99, kBlue, 99.5f, 98, kGrey, 97, 97, kGrey, 0));
  const std::string path = Write("many", triangles, Textures({TextureRenderFlags::kWrap}));
  const std::vector<uint8_t> before = ReadBytes(path);
  const size_t record = PatchRecords(before).front();
  ASSERT_EQ(Get32s(before, record + 0x29), 72006);
  ASSERT_EQ(static_cast<uint16_t>(Get16s(before, record + 0x33)), 65535);
  const std::vector<uint8_t> after = RunPass(&AverageSeamVertexColors, path);
  EXPECT_EQ(ColorsAt(after, 99, 99), (std::vector<uint32_t>{0xFF000080u, 0xFF000080u}));
}

TEST_F(ColorPassTest, SkirtsTakeNoPartInTheAveraging) {
  const std::vector<CourseTriangle> pair = {Triangle(10, 10, kBlack, 20, 20, kGrey, 20, 0, kGrey, 0),
                                            Triangle(10, 10, kBlue, 0, 20, kGrey, 0, 0, kGrey, 1)};
  struct Case {
    const char* what;
    std::vector<uint32_t> flags;
  } const kCases[] = {
      {"skirts only", {TextureRenderFlags::kClampU, TextureRenderFlags::kClampU | TextureRenderFlags::kWrap}},
      {"a skirt on the terrain", {TextureRenderFlags::kWrap, TextureRenderFlags::kClampU}},
  };
  for (const Case& c : kCases) {
    const std::string path = Write("skirts", pair, Textures(c.flags));
    const std::vector<uint8_t> before = ReadBytes(path);
    AverageSeamVertexColors(path.c_str());
    EXPECT_EQ(ReadBytes(path), before) << c.what;
  }
}

TEST_F(ColorPassTest, SkirtVerticesTakeTheColourOfTheTerrainBeneath) {
  constexpr uint32_t kSkirt = 0x80123456u;
  auto skirt = [](float x, float z) {
    // A vertical triangle: two corners above each other at (x, z).
    return CourseTriangle{{Corner(x, 0, z, kSkirt), Corner(x, -5, z, kSkirt), Corner(x + 0.5f, 0, z, kSkirt)}, 1};
  };
  const std::string path = Write(
      "skirt",
      {// Clockwise corners (10,10) black, (10,50) green, (50,10) red; the edge
       // back to the first runs along x.
       Triangle(10, 10, kBlack, 10, 50, kGreen, 50, 10, kRed, 0),
       // K1 (80,30) between the z of K0 (60,50) and K2 (60,10).
       Triangle(60, 50, kBlack, 80, 30, kGreen, 60, 10, kRed, 0),
       // A structure: no terrain for the skirts.
       Triangle(60, 60, kBlack, 60, 90, kGreen, 90, 60, kRed, 2),
       skirt(20, 10), skirt(70, 30), skirt(70, 70), skirt(95, 95)},
      Textures({TextureRenderFlags::kWrap, TextureRenderFlags::kClampU, TextureRenderFlags::kStructure}));
  const std::vector<uint8_t> after = RunPass(&ColorFlaggedPolysFromTerrain, path);
  // A quarter of the way along x from black to red; the skirt's alpha.
  EXPECT_EQ(ColorsAt(after, 20, 10), (std::vector<uint32_t>{0x80400000u, 0x80400000u}));
  EXPECT_EQ(ColorsAt(after, 20.5f, 10), std::vector<uint32_t>{0x80430000u});
  // At K1's z both crossings are K1: its colour.
  EXPECT_EQ(ColorsAt(after, 70, 30), (std::vector<uint32_t>{0x8000FF00u, 0x8000FF00u}));
  // Over the structure and over nothing: kept.
  EXPECT_EQ(ColorsAt(after, 70, 70), (std::vector<uint32_t>{kSkirt, kSkirt}));
  EXPECT_EQ(ColorsAt(after, 95, 95), (std::vector<uint32_t>{kSkirt, kSkirt}));
  // The terrain keeps its colours.
  EXPECT_EQ(ColorsAt(after, 10, 50), std::vector<uint32_t>{kGreen});
  EXPECT_EQ(ColorsAt(after, 60, 90), std::vector<uint32_t>{kGreen});
}

TEST_F(ColorPassTest, APassLeavesTheMapperModeAndTheCurrentCourseAsItFoundThem) {
  const std::string path = Write("state", {Triangle(10, 10, kBlack, 10, 50, kGreen, 50, 10, kRed, 0)},
                                 Textures({TextureRenderFlags::kWrap}));
  for (bool mode : {false, true}) {
    const FileMapperC::ScopedMode scope(mode);
    for (void (*pass)(const char*) : {&AverageSeamVertexColors, &ColorFlaggedPolysFromTerrain}) {
      pass(path.c_str());
      EXPECT_EQ(FileMapperC::MakeReadWrite(mode), mode);
      EXPECT_EQ(g_pCurrentCourse, nullptr);
    }
  }
}

TEST_F(ColorPassTest, ACourseThatCannotBeOpenedIsLeftAsItIs) {
  const std::string path = Write("good", {Triangle(10, 10, kBlack, 10, 50, kGreen, 50, 10, kRed, 0),
                                          Triangle(10, 10, kBlue, 50, 10, kGrey, 40, 0, kGrey, 1)},
                                 Textures({TextureRenderFlags::kWrap, TextureRenderFlags::kClampU}));
  const std::vector<uint8_t> good = ReadBytes(path);
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
  std::vector<uint8_t> badChecksum = good;
  badChecksum[0x12] ^= 0xFF;
  std::vector<uint8_t> badOffset = good;
  badOffset[static_cast<size_t>(Get32s(good, 0x104)) + 0x81] ^= 0x40;
  const DWORD checksum = CourseFileChecksum(badOffset);
  std::memcpy(badOffset.data() + 0x12, &checksum, sizeof(checksum));
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } kCases[] = {{"truncated", truncated}, {"a wrong checksum", badChecksum}, {"a poly object out of place", badOffset},
                {"not a course", std::vector<uint8_t>(2000, 0x5A)}};
  for (const Case& c : kCases) {
    const std::string bad = env.dir.file("bad.QZK");
    WriteBytes(bad, c.bytes);
    env.log.Clear();
    AverageSeamVertexColors(bad.c_str());
    ColorFlaggedPolysFromTerrain(bad.c_str());
    EXPECT_EQ(ReadBytes(bad), c.bytes) << c.what;
    EXPECT_NE(env.log.Text(), "") << c.what;
  }
  const std::string missing = env.dir.file("missing.QZK");
  AverageSeamVertexColors(missing.c_str());
  ColorFlaggedPolysFromTerrain(missing.c_str());
  EXPECT_FALSE(tpath::Exists(missing));
}

// Create Course ends with the two passes, unless the course id is the one
// that gets none or the course was not written.
class BuildColorPassTest : public CourseWorld {
protected:
  ColorsAsGiven asGiven;

  void SetUp() override {
    AddTextures({"grass.tga", "rock.tga"});
    SetVertexColorOnly(true);
    // The course lights keep the vertex colours as they are, so the seam
    // shows the passes alone.
    for (CLightPage* page : doc.m_pCourseLights)
      if (page) page->m_bVertexColorOnly = 1;
    // Grass black, rock blue; they meet along x = 10.
    WriteText(dir.file("terrain.obj"),
              "v 0 0 0 0 0 0\nv 0 0 10 0 0 0\nv 10 0 0 0 0 0\nv 10 0 10 0 0 0\n"
              "v 10 0 0 0 0 1\nv 10 0 10 0 0 1\nv 20 0 0 0 0 1\nv 20 0 10 0 0 1\n"
              "usemtl grass.tga\nf 1 2 3\nf 3 2 4\nusemtl rock.tga\nf 5 6 7\nf 7 6 8\n");
    SetPath("DGN File", dir.file("terrain.obj"));
    SetPath("Dat File", dir.file("terrain.dat"));
    SetPath("Max Detail", course);
  }

  // The colours of the course's vertices on the seam.
  std::vector<uint32_t> SeamColors() {
    std::vector<uint32_t> colors;
    const std::vector<uint8_t> b = ReadBytes(course);
    const std::vector<FileVertex> all = FileVertices(b);
    float seam = 0;
    for (const FileVertex& v : all) seam = std::max(seam, v.x);
    seam /= 2;  // the course runs from 0 to twice the seam's x
    for (const FileVertex& v : all)
      if (v.x == seam) colors.push_back(v.color);
    return colors;
  }

  std::string course = dir.file("course.QZK");
};

TEST_F(BuildColorPassTest, TheSeamIsAveragedUnlessTheCourseIdSaysNot) {
  {
    CCourseBuilder builder(&doc, &doc.m_Textures);
    builder.Build(0, 0, 0);
    ASSERT_TRUE(builder.CourseWritten()) << Log();
  }
  EXPECT_EQ(SeamColors(), std::vector<uint32_t>(4, 0xFF000080u));
  EXPECT_EQ(CourseProblems(ReadBytes(course)), "");

  doc.m_Settings.WriteStr("Misc", "Course Id", kNoPassesId);
  {
    CCourseBuilder builder(&doc, &doc.m_Textures);
    builder.Build(0, 0, 0);
    ASSERT_TRUE(builder.CourseWritten()) << Log();
  }
  EXPECT_EQ(SeamColors(), (std::vector<uint32_t>{kBlack, kBlack, kBlue, kBlue}));
  EXPECT_EQ(CourseProblems(ReadBytes(course)), "");
}

TEST_F(BuildColorPassTest, NoPassTouchesThePreviousCourseWhenTheWriteFailed) {
  doc.m_Settings.WriteStr("Misc", "Course Id", kNoPassesId);
  {
    CCourseBuilder builder(&doc, &doc.m_Textures);
    builder.Build(0, 0, 0);
    ASSERT_TRUE(builder.CourseWritten()) << Log();
  }
  const std::vector<uint8_t> previous = ReadBytes(course);
  // A patch width of 1 needs more patches than a course may have.
  doc.m_fScale = 20.0f;
  doc.m_Settings.WriteStr("Misc", "Course Id", "{00000000-0000-0000-0000-000000000001}");
  doc.m_Settings.WriteStr("Misc", "patch width", "1");
  CCourseBuilder builder(&doc, &doc.m_Textures);
  builder.Build(0, 0, 0);
  EXPECT_FALSE(builder.CourseWritten());
  EXPECT_EQ(ReadBytes(course), previous);
}
