/*
 * Writes short ini texts into a temporary folder, has WritePanoramaMesh turn them into "pan.obj",
 * and checks the outcome against circle geometry worked out here in doubles. Build joins these
 * steps and reads the mesh back with OBJFile as a list of faces per texture; WallSector then puts
 * two triangles together again as one piece of wall. Where number format and corner order matter,
 * the text of the file itself is compared. The last tests give input that makes no mesh: the call
 * returns false and a "pan.obj" already there keeps its content.
 */
#include "library/PanoramaMesh.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/assettools/ObjFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 28800.0;
// Positions are floats of about 28800: a few thousandths is their rounding.
constexpr double kPosTolerance = 0.02;
// Wide enough for expected values typed with five digits, such as 0.33667 for 0.336667, and for
// float rounding of floor coordinates up to 100.
constexpr double kUvTolerance = 1e-4;

// The corners stand in the order of the file's "f" line. WallSector and the floor test rely on
// that order to tell which corner is which.
struct Face {
  D3DVERTEX v[3];
};

// The mesh as the OBJ reader gives it back: texture names in order and the
// faces of each.
struct Mesh {
  // Runs parallel to faces: index i of both is the same group. The writer's order is the wall
  // textures first, then the floor, then the dummy texture if there is one, so with 4 wall
  // textures the floor is at index 4.
  std::vector<std::string> textures;
  std::vector<std::vector<Face>> faces;

  size_t FaceCount() const {
    size_t n = 0;
    for (const auto& f : faces) n += f.size();
    return n;
  }
};

// Walks the groups in file order and expands the indices of each face into full vertices, so
// shared corners come back as copies that can be compared one by one. The result does not depend
// on the file afterwards, so a test may build another mesh over it.
Mesh Load(const std::string& path) {
  Mesh mesh;
  OBJFile file(path.c_str(), 0, 1.0f);
  CObjFileEntity* entity = nullptr;
  int entities = 0;
  while (file.NextEntity(entity, 0)) {
    ++entities;
    for (int g = 0; g < entity->m_polyGroups.GetSize(); ++g) {
      const OBJPolyGroup& group = entity->m_polyGroups[g];
      mesh.textures.push_back(group.m_name.str());
      std::vector<Face> faces;
      for (int i = 0; i < group.m_faces.GetSize(); ++i) {
        Face f;
        EXPECT_TRUE(
            file.FaceToD3DVert(entity, group.m_faces[i], f.v[0], f.v[1], f.v[2], nullptr, nullptr, nullptr));
        faces.push_back(f);
      }
      mesh.faces.push_back(faces);
    }
  }
  // The writer puts the whole panorama under a single "o" line. With a second entity the group
  // indices the tests use would no longer match the textures.
  EXPECT_EQ(entities, 1);
  return mesh;
}

double Rad(double degrees) { return degrees * kPi / 180.0; }
// The bearing runs from -z towards +x: 0 degrees is (0, -28800), 90 is (28800, 0) and 180 is (0,
// 28800) in x and z.
double RimX(double degrees) { return kRadius * std::sin(Rad(degrees)); }
double RimZ(double degrees) { return -kRadius * std::cos(Rad(degrees)); }

void ExpectAt(const D3DVERTEX& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, kPosTolerance);
  EXPECT_NEAR(v.y, y, kPosTolerance);
  EXPECT_NEAR(v.z, z, kPosTolerance);
}

void ExpectUv(const D3DVERTEX& v, double u, double w) {
  EXPECT_NEAR(v.tu, u, kUvTolerance);
  EXPECT_NEAR(v.tv, w, kUvTolerance);
}

void ExpectNoNormal(const D3DVERTEX& v) {
  EXPECT_EQ(v.nx, 0.0f);
  EXPECT_EQ(v.ny, 0.0f);
  EXPECT_EQ(v.nz, 0.0f);
}

// The corners of wall sector h out of its two faces (V0, V2, V1), (V2, V3, V0).
struct Sector {
  // v0 and v1 are the top edge, v3 and v2 the foot below them; v0 and v3 lie at the sector's
  // starting angle, v1 and v2 at its end.
  D3DVERTEX v0, v1, v2, v3;
};

// Two faces make a sector and perTexture sectors make a group. With 3 per texture, sector 7 is in
// group 2 and takes faces 2 and 3 there.
Sector WallSector(const Mesh& mesh, int perTexture, int h) {
  const std::vector<Face>& faces = mesh.faces[size_t(h / perTexture)];
  const Face& a = faces[size_t(2 * (h % perTexture))];
  const Face& b = faces[size_t(2 * (h % perTexture) + 1)];
  // The two triangles meet along the diagonal V0 to V2. Comparing the bytes demands the same
  // position, normal and texture coordinates on both sides, with no tolerance.
  EXPECT_EQ(std::memcmp(&a.v[1], &b.v[0], sizeof(D3DVERTEX)), 0) << "V2 of sector " << h;
  EXPECT_EQ(std::memcmp(&a.v[0], &b.v[2], sizeof(D3DVERTEX)), 0) << "V0 of sector " << h;
  return Sector{a.v[0], a.v[2], a.v[1], b.v[1]};
}

struct PanoramaTest : ::testing::Test {
  TempDir dir;
  std::string Ini(const std::string& text) {
    WriteText(dir.file("lib.ini"), text);
    return dir.file("lib.ini");
  }
  std::string Folder() const { return dir.path() + "/"; }
  Mesh Build(const std::string& text) {
    CString objPath;
    // An EXPECT, since gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns a Mesh. After a failure here the load still runs.
    EXPECT_TRUE(WritePanoramaMesh(Ini(text).c_str(), &objPath));
    EXPECT_EQ(objPath, dir.file("pan.obj"));
    return Load(dir.file("pan.obj"));
  }
  bool HasMesh() const { return ::access(dir.file("pan.obj").c_str(), F_OK) == 0; }
};

// The extra keys follow the others directly, so they belong to the [panorama] section too; each
// needs its own line end.
std::string Section(int n, const std::string& extra = std::string()) {
  std::string text = "[panorama]\r\nNumTextures=" + std::to_string(n) + "\r\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i) + "=sky" + std::to_string(i) + ".tga\r\n";
  return text + "BowlTexture=floor.tga\r\n" + extra;
}

}  // namespace

TEST_F(PanoramaTest, SectorCountFollowsTheTextureCount) {
  struct Case {
    // The counts 6 and 7, and 10 and 11, lie on either side of a change in the sectors per
    // texture. One texture still gets three sectors, 120 degrees each.
    int n, perTexture;
  } const kCases[] = {{1, 3}, {4, 3}, {6, 3}, {7, 2}, {8, 2}, {10, 2}, {11, 1}, {12, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(panorama::SectorsPerTexture(c.n), c.perTexture);
    const Mesh mesh = Build(Section(c.n, "DummyTexture=dummy.tga\r\n"));
    const int sectors = c.n * c.perTexture;
    ASSERT_EQ(mesh.textures.size(), size_t(c.n + 2));
    for (int i = 0; i < c.n; ++i) {
      EXPECT_EQ(mesh.textures[size_t(i)], Folder() + "sky" + std::to_string(i) + ".tga");
      EXPECT_EQ(mesh.faces[size_t(i)].size(), size_t(2 * c.perTexture));
    }
    EXPECT_EQ(mesh.textures[size_t(c.n)], Folder() + "floor.tga");
    EXPECT_EQ(mesh.faces[size_t(c.n)].size(), size_t(sectors));
    EXPECT_EQ(mesh.textures[size_t(c.n + 1)], Folder() + "dummy.tga");
    EXPECT_EQ(mesh.faces[size_t(c.n + 1)].size(), 2u);
    // Two triangles for a wall sector, one floor triangle below it, and two dummy faces: 7
    // textures give 14 sectors and 28 + 14 + 2 = 44 faces.
    EXPECT_EQ(mesh.FaceCount(), size_t(2 * sectors + sectors + 2));

    // Sector k spans 360/b degrees from k * 360/b.
    const double width = 360.0 / sectors;
    for (int h = 0; h < sectors; ++h) {
      SCOPED_TRACE(h);
      const Sector s = WallSector(mesh, c.perTexture, h);
      ExpectAt(s.v3, RimX(h * width), 0, RimZ(h * width));
      ExpectAt(s.v2, RimX((h + 1) * width), 0, RimZ((h + 1) * width));
    }
  }
}

TEST_F(PanoramaTest, FourTexturesCoverThreeSectorsEach) {
  const Mesh mesh = Build(Section(4));
  ASSERT_EQ(mesh.faces.size(), 5u);
  // The picture is inset by 0.01 at both sides and the 0.98 between is split in three: 0.01 + 0.98
  // / 3 = 0.33667.
  const double u[] = {0.01, 0.33667, 0.66333, 0.99};
  for (int h = 0; h < 12; ++h) {
    SCOPED_TRACE(h);
    const Sector s = WallSector(mesh, 3, h);
    const double a0 = h * 30.0, a1 = (h + 1) * 30.0;
    // The position within the texture starts again at 0 every third sector, so sector 3 begins at
    // u 0.01 of the next picture.
    const int j = h % 3;
    // Default Height 100, no YShift.
    ExpectAt(s.v0, RimX(a0), 100, RimZ(a0));
    ExpectAt(s.v1, RimX(a1), 100, RimZ(a1));
    ExpectAt(s.v2, RimX(a1), 0, RimZ(a1));
    ExpectAt(s.v3, RimX(a0), 0, RimZ(a0));
    ExpectUv(s.v0, u[j], 0.99);
    ExpectUv(s.v1, u[j + 1], 0.99);
    ExpectUv(s.v2, u[j + 1], 0.01);
    ExpectUv(s.v3, u[j], 0.01);
    for (const D3DVERTEX* v : {&s.v0, &s.v1, &s.v2, &s.v3}) ExpectNoNormal(*v);
  }
}

TEST_F(PanoramaTest, BearingZeroStartsAtMinusZ) {
  const Mesh mesh = Build(Section(4));
  const Sector s = WallSector(mesh, 3, 0);
  // Exact comparison works here because the sine of 0 is 0 and its cosine 1, so nothing is
  // rounded.
  EXPECT_EQ(s.v3.x, 0.0f);
  EXPECT_EQ(s.v3.z, -28800.0f);
  EXPECT_EQ(s.v0.x, 0.0f);
  EXPECT_EQ(s.v0.z, -28800.0f);
  // The first text lines of the file: the first corner and its coordinates.
  const std::string text = ReadText(dir.file("pan.obj"));
  EXPECT_EQ(text.substr(0, 17), "o\nv 0 100 -28800\n") << text.substr(0, 200);
  EXPECT_NE(text.find("\nvt 0.01 0.99\n"), std::string::npos);
  EXPECT_NE(text.find("\nvn 0 0 0\n"), std::string::npos);
  EXPECT_NE(text.find("\nusemtl " + Folder() + "sky0.tga\n"), std::string::npos);
}

TEST_F(PanoramaTest, BearingTurnsEverySectorBack) {
  struct Case {
    const char* bearing;
    double degrees;
  } const kCases[] = {{"90", 90}, {"90.0", 90}, {"-45.5", -45.5}, {"180", 180}, {"not a number", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bearing);
    const Mesh mesh = Build(Section(4, std::string("Bearing=") + c.bearing + "\r\n"));
    for (int h = 0; h < 12; ++h) {
      SCOPED_TRACE(h);
      const Sector s = WallSector(mesh, 3, h);
      // The bearing is taken off both edges, so the sector stays 30 degrees wide: with -45.5 the
      // first one runs from 45.5 to 75.5 degrees.
      const double a0 = h * 30.0 - c.degrees, a1 = (h + 1) * 30.0 - c.degrees;
      ExpectAt(s.v0, RimX(a0), 100, RimZ(a0));
      ExpectAt(s.v2, RimX(a1), 0, RimZ(a1));
    }
  }
  // Bearing 90: the first sector starts at (-28800, 0).
  const Sector first = WallSector(Build(Section(4, "Bearing=90\r\n")), 3, 0);
  ExpectAt(first.v3, -28800, 0, 0);
}

TEST_F(PanoramaTest, WallHeightFromAspectRatioOrHeight) {
  // The chord of a 30-degree sector.
  const double chord = 2 * kRadius * std::sin(Rad(15));
  struct Case {
    const char* keys;
    double height;
  } const kCases[] = {
      {"", 100},
      {"Height=250\r\n", 250},
      {"AspectRatio=0.5\r\n", chord / 2},
      {"AspectRatio=0.5\r\nHeight=5000\r\n", chord / 2},
      {"AspectRatio=2\r\nHeight=5000\r\n", chord * 2},
      {"AspectRatio=0\r\nHeight=5000\r\n", 5000},
      {"AspectRatio=-3\r\nHeight=5000\r\n", 5000},
      {"AspectRatio=wide\r\nHeight=5000\r\n", 5000},
      {"Height=tall\r\n", 100},
      {"Height=\"75.5\"\r\n", 75.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    const Mesh mesh = Build(Section(12, c.keys));
    for (int h = 0; h < 12; ++h) {
      const Sector s = WallSector(mesh, 1, h);
      // Float rounding of the chord, doubled with the ratio.
      EXPECT_NEAR(s.v0.y, c.height, 0.05);
      EXPECT_NEAR(s.v1.y, c.height, 0.05);
      EXPECT_EQ(s.v2.y, 0.0f);
      EXPECT_EQ(s.v3.y, 0.0f);
    }
  }
}

TEST_F(PanoramaTest, YShiftMovesWallAndFloor) {
  const Mesh mesh = Build(Section(8, "Height=300\r\nYShift=-40.5\r\n"));
  for (int h = 0; h < 16; ++h) {
    const Sector s = WallSector(mesh, 2, h);
    // The shift moves the top as well as the foot, 300 - 40.5 = 259.5, so the wall keeps its
    // height.
    EXPECT_NEAR(s.v0.y, 259.5, 1e-3);
    EXPECT_NEAR(s.v1.y, 259.5, 1e-3);
    EXPECT_EQ(s.v2.y, -40.5f);
    EXPECT_EQ(s.v3.y, -40.5f);
  }
  // Group 8 is the floor, right after the eight wall textures. It must sit at the foot's height or
  // a gap would show; -40.5 is exact as a float.
  for (const Face& f : mesh.faces[8])
    for (const D3DVERTEX& v : f.v) EXPECT_EQ(v.y, -40.5f);
}

TEST_F(PanoramaTest, BowlMapsTheFloorTexture) {
  const Mesh mesh = Build(Section(4, "YShift=7\r\n"));
  const std::vector<Face>& bowl = mesh.faces[4];
  ASSERT_EQ(bowl.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    const Face& f = bowl[size_t(k)];
    ExpectAt(f.v[0], 0, 7, 0);  // the centre, at u = v = 28800/576
    ExpectUv(f.v[0], 50, 50);
    ExpectAt(f.v[1], RimX(k * 30.0), 7, RimZ(k * 30.0));
    ExpectAt(f.v[2], RimX((k + 1) * 30.0), 7, RimZ((k + 1) * 30.0));
    for (const D3DVERTEX& v : f.v) {
      // The texture is laid flat over x and z, one repeat per 576 units, so u and v run from 0 to
      // 100 across the circle whatever the YShift.
      EXPECT_NEAR(v.tu, (v.x + kRadius) / 576.0, 1e-3);
      EXPECT_NEAR(v.tv, (v.z + kRadius) / 576.0, 1e-3);
      ExpectNoNormal(v);
    }
  }
  // Rim points at 0 and 90 degrees: (0, -28800) and (28800, 0).
  ExpectUv(bowl[0].v[1], 50, 0);
  ExpectUv(bowl[3].v[1], 100, 50);
}

TEST_F(PanoramaTest, DummyTextureAddsTwoTinyFaces) {
  const Mesh mesh = Build(Section(2, "DummyTexture=sub/dummy.tga\r\n"));
  ASSERT_EQ(mesh.textures.size(), 4u);
  EXPECT_EQ(mesh.textures[3], Folder() + "sub/dummy.tga");
  ASSERT_EQ(mesh.faces[3].size(), 2u);
  // Each number serves as x, y and z of one corner. The three corners thus lie on one line and the
  // face has no area, yet the texture is named in the mesh.
  const double corners[2][3] = {{-10, -11, -12}, {-12, -10, -13}};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) {
      const D3DVERTEX& v = mesh.faces[3][size_t(i)].v[k];
      const double c = corners[i][k];
      EXPECT_EQ(v.x, float(c));
      EXPECT_EQ(v.y, float(c));
      EXPECT_EQ(v.z, float(c));
      ExpectNoNormal(v);
    }
}

TEST_F(PanoramaTest, NoDummyTextureNoDummyFaces) {
  // An empty value counts the same as a missing key.
  for (const char* keys : {"", "DummyTexture=\r\n"}) {
    SCOPED_TRACE(keys);
    const Mesh mesh = Build(Section(4, keys));
    ASSERT_EQ(mesh.textures.size(), 5u);
    EXPECT_EQ(mesh.textures.back(), Folder() + "floor.tga");
    EXPECT_EQ(mesh.FaceCount(), size_t(24 + 12));
  }
}

TEST_F(PanoramaTest, EmptyBowlNameAddsTheFolderItself) {
  // Section and key names are matched without regard to case. With no BowlTexture the floor is
  // still made, its texture name being the folder with nothing after it.
  const Mesh mesh = Build("[Panorama]\r\nnumtextures=1\r\n0=sky.tga\r\n");
  ASSERT_EQ(mesh.textures.size(), 2u);
  EXPECT_EQ(mesh.textures[0], Folder() + "sky.tga");
  EXPECT_EQ(mesh.textures[1], Folder());
  EXPECT_EQ(mesh.faces[1].size(), 3u);
}

TEST_F(PanoramaTest, StoredWindowsPathsKeepTheirForm) {
  // Maps drive P to the temporary folder. The ini is found although its name is given in capitals,
  // and the returned path and the texture names keep the drive and backslash, not the real folder.
  ScopedEnv drives("TALLOWMERE_DRIVES", ("P=" + dir.path()).c_str());
  WriteText(dir.file("lib.ini"), Section(1));
  CString objPath;
  ASSERT_TRUE(WritePanoramaMesh("P:\\LIB.INI", &objPath));
  EXPECT_EQ(objPath, "P:\\pan.obj");
  const Mesh mesh = Load(dir.file("pan.obj"));
  ASSERT_EQ(mesh.textures.size(), 2u);
  EXPECT_EQ(mesh.textures[0], "P:\\sky0.tga");
  EXPECT_EQ(mesh.textures[1], "P:\\floor.tga");
}

TEST_F(PanoramaTest, WritesTheMeshExactly) {
  // One texture: three sectors of 120 degrees. Corners are shared where they
  // are bit for bit equal; the seam at 360 degrees is not quite 0, so the
  // last sector ends on corners of its own. The floor's rim shares the wall's foot.
  ASSERT_TRUE(WritePanoramaMesh(Ini(Section(1, "Height=50\r\n")).c_str(), nullptr));
  const std::string f = Folder();
  // Positions and texture coordinates are numbered separately, in order of first use. The floor
  // takes wall foot corners 4, 2, 5 and 7 but has coordinates 9 to 13 of its own. A change in the
  // order of corners or in number formatting shows up here first.
  EXPECT_EQ(ReadText(dir.file("pan.obj")),
            "o\n"
            "v 0 50 -28800\n"
            "v 24941.531 0 14400.002\n"
            "v 24941.531 50 14400.002\n"
            "v 0 0 -28800\n"
            "v -24941.533 0 14399.997\n"
            "v -24941.533 50 14399.997\n"
            "v 0.0050355517 0 -28800\n"
            "v 0.0050355517 50 -28800\n"
            "v 0 0 0\n"
            "vt 0.01 0.99\n"
            "vt 0.33666667 0.01\n"
            "vt 0.33666667 0.99\n"
            "vt 0.01 0.01\n"
            "vt 0.66333336 0.01\n"
            "vt 0.66333336 0.99\n"
            "vt 0.99 0.01\n"
            "vt 0.99 0.99\n"
            "vt 50 50\n"
            "vt 50 0\n"
            "vt 93.30127 75\n"
            "vt 6.698727 74.99999\n"
            "vt 50.00001 0\n"
            "vn 0 0 0\n"
            "usemtl " + f + "sky0.tga\n"
            "f 1/1/1 2/2/1 3/3/1\n"
            "f 2/2/1 4/4/1 1/1/1\n"
            "f 3/3/1 5/5/1 6/6/1\n"
            "f 5/5/1 2/2/1 3/3/1\n"
            "f 6/6/1 7/7/1 8/8/1\n"
            "f 7/7/1 5/5/1 6/6/1\n"
            "usemtl " + f + "floor.tga\n"
            "f 9/9/1 4/10/1 2/11/1\n"
            "f 9/9/1 2/11/1 5/12/1\n"
            "f 9/9/1 5/12/1 7/13/1\n");
}

TEST_F(PanoramaTest, NoPanoramaWritesNothing) {
  struct Case {
    const char* what;
    std::string text;
  } const kCases[] = {
      {"no section", "[misc]\r\nName=Links\r\n"},
      {"no count", "[panorama]\r\n0=sky0.tga\r\nBowlTexture=floor.tga\r\n"},
      {"count 0", "[panorama]\r\nNumTextures=0\r\n0=sky0.tga\r\n"},
      {"count not a number", "[panorama]\r\nNumTextures=many\r\n0=sky0.tga\r\n"},
      {"empty file", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The preset text shows that the output path is not written, not even cleared, when there is
    // no mesh.
    CString objPath = "untouched";
    EXPECT_FALSE(WritePanoramaMesh(Ini(c.text).c_str(), &objPath));
    EXPECT_EQ(objPath, "untouched");
    EXPECT_FALSE(HasMesh());
  }
  EXPECT_FALSE(WritePanoramaMesh(dir.file("missing.ini").c_str(), nullptr));
  EXPECT_FALSE(HasMesh());
}

TEST_F(PanoramaTest, NoPanoramaLeavesAnOldMesh) {
  WriteText(dir.file("pan.obj"), "old mesh");
  EXPECT_FALSE(WritePanoramaMesh(Ini("[panorama]\r\nNumTextures=0\r\n").c_str(), nullptr));
  EXPECT_EQ(ReadText(dir.file("pan.obj")), "old mesh");
}

TEST_F(PanoramaTest, ImpossibleCountsAreRefusedAndLogged) {
  LogCapture capture;
  // 65536 is the first count above the limit and 2147483647 the largest 32-bit int. Unlike a count
  // of 0, which means there is no panorama, these are reported in the log.
  for (const char* count : {"-4", "65536", "2147483647"}) {
    SCOPED_TRACE(count);
    EXPECT_FALSE(WritePanoramaMesh(Ini(std::string("[panorama]\r\nNumTextures=") + count + "\r\n").c_str(), nullptr));
    EXPECT_FALSE(HasMesh());
  }
  const std::string log = capture.Text();
  EXPECT_NE(log.find("panorama NumTextures -4 is not a count of 1 to 65535"), std::string::npos) << log;
  EXPECT_NE(log.find("panorama NumTextures 2147483647 is not a count"), std::string::npos) << log;
}

TEST_F(PanoramaTest, ANonFiniteValueWritesNoMesh) {
  LogCapture log;
  WriteText(dir.file("pan.obj"), "old mesh");
  // "inf" is read as a number, so it does not fall back to 100 as "tall" does. The refusal has to
  // come before "pan.obj" is replaced, or the old mesh would be lost.
  EXPECT_FALSE(WritePanoramaMesh(Ini(Section(4, "Height=inf\r\n")).c_str(), nullptr));
  EXPECT_EQ(ReadText(dir.file("pan.obj")), "old mesh");
  EXPECT_NE(log.Text().find("not a finite number"), std::string::npos);
}
