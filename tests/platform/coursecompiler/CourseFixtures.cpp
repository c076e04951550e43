/*
 * Builds small synthetic courses for tests and reads the compiled bytes back. A height function of
 * x and z supplies terrain, which goes to the compiler one texture at a time and ends up in a
 * course file; a second builder makes flat ground with trees. Both write and register a texture
 * library first, because its GUID goes along with the terrain. The readers decode patch records
 * from literal offsets, so tests can compare stored triangles with the heights and textures the
 * field gives for the same point.
 */
#include "tests/platform/coursecompiler/CourseFixtures.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursedata/CourseCheck.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"
#include "shared/PolyObject.h"
#include "platform/util/Guid.h"
#include "platform/util/Registry.h"
#include "platform/win/LowIo.h"
#include "tests/support/TestSupport.h"
#include "tests/support/LibraryFileBuilder.h"

namespace testing_support {

float HeightField::Height(float x, float z) const {
  return 20.0f * std::sin(x / 170.0f) + 12.0f * std::cos(z / 90.0f) + 0.01f * x;
}

// Textures form blocks of 37 by 53 cells. With 3 textures, cell (40, 60) gives (1 + 2 * 1) % 3 =
// 0. The modulo needs textures to be non-zero.
int HeightField::TextureOf(int cellX, int cellZ) const { return (cellX / 37 + 2 * (cellZ / 53)) % textures; }

namespace {
// The order is x, z, y, so the height comes last; callers must pick members by name when they
// build x, y, z points.
struct Corner {
  double x, z, y;
};
// The cell and the triangle of (x, z): A is (x0,z0), (x0,z1), (x1,z0); B is
// (x1,z0), (x0,z1), (x1,z1).
void CellTriangle(const HeightField& f, double x, double z, Corner c[3], int& cellX, int& cellZ) {
  // The clamp puts a point on the far edge into the last cell. With 100 cells of 10 units, x =
  // 1000 floors to 100 and becomes 99, which leaves fx at 1.
  cellX = std::min(f.cells - 1, std::max(0, static_cast<int>(std::floor(x / f.spacing))));
  cellZ = std::min(f.cells - 1, std::max(0, static_cast<int>(std::floor(z / f.spacing))));
  const float x0 = static_cast<float>(cellX) * f.spacing, x1 = static_cast<float>(cellX + 1) * f.spacing;
  const float z0 = static_cast<float>(cellZ) * f.spacing, z1 = static_cast<float>(cellZ + 1) * f.spacing;
  auto at = [&](float cx, float cz) { return Corner{cx, cz, f.Height(cx, cz)}; };
  const double fx = (x - x0) / f.spacing, fz = (z - z0) / f.spacing;
  // The diagonal from (x0,z1) to (x1,z0) is where fx + fz is 1. Both triangles contain it, so the
  // tie going to A doesn't change the height.
  if (fx + fz <= 1.0) {
    c[0] = at(x0, z0);
    c[1] = at(x0, z1);
    c[2] = at(x1, z0);
  } else {
    c[0] = at(x1, z0);
    c[1] = at(x0, z1);
    c[2] = at(x1, z1);
  }
}

// Each point is x, y, z. The triangle must cover some area seen from above, otherwise b is 0 and
// the division fails. For (0,0,0), (0,0,1), (1,1,0) the normal is (-1, 1, 0) and d is 0, so the
// height at x = 0.5 is 0.5.
double PlaneHeight(const double p[3][3], double x, double z) {
  // (q - p) x (r - p) = (a, b, c); height = -(a x + c z + d) / b.
  const double ax = p[1][0] - p[0][0], ay = p[1][1] - p[0][1], az = p[1][2] - p[0][2];
  const double bx = p[2][0] - p[0][0], by = p[2][1] - p[0][1], bz = p[2][2] - p[0][2];
  const double a = ay * bz - az * by, b = az * bx - ax * bz, c = ax * by - ay * bx;
  const double d = -(a * p[0][0] + b * p[0][1] + c * p[0][2]);
  return -(a * x + c * z + d) / b;
}
}  // namespace

double HeightField::Interpolated(double x, double z) const {
  Corner c[3];
  int cx, cz;
  CellTriangle(*this, x, z, c, cx, cz);
  const double p[3][3] = {{c[0].x, c[0].y, c[0].z}, {c[1].x, c[1].y, c[1].z}, {c[2].x, c[2].y, c[2].z}};
  return PlaneHeight(p, x, z);
}

// The cell alone decides, since both triangles of a cell share its texture. A point on an inner
// cell border counts for the cell with the higher index, because of the floor.
int HeightField::TextureAt(double x, double z) const {
  Corner c[3];
  int cx, cz;
  CellTriangle(*this, x, z, c, cx, cz);
  return TextureOf(cx, cz);
}

// Makes one AddTerrainPolys call per texture, even for a texture that no cell uses, and puts the
// caller's index size back at the end.
bool FeedHeightField(CourseCompiler& compiler, const HeightField& f, GUID* library) {
  const int previous = compiler.GetPolyIndexSize();
  bool ok = true;
  for (int texture = 0; texture < f.textures; ++texture) {
    std::vector<TerrainVertex> vertices;
    // Maps each grid point to its vertex number within this texture, -1 meaning not yet emitted.
    // The table starts afresh per texture, so points on a texture border are emitted once for each
    // texture that touches them.
    std::vector<int> index((static_cast<size_t>(f.cells) + 1) * (static_cast<size_t>(f.cells) + 1), -1);
    auto vertex = [&](int gx, int gz) {
      int& slot = index[static_cast<size_t>(gz) * (static_cast<size_t>(f.cells) + 1) + static_cast<size_t>(gx)];
      if (slot < 0) {
        const float x = static_cast<float>(gx) * f.spacing, z = static_cast<float>(gz) * f.spacing;
        // The colour depends on the grid position, so a vertex can be recognised after compiling.
        // Point (10, 4) gives 70 + 12 = 82, or 0x52, and the colour 0xFF520052.
        const uint32_t shade = static_cast<uint32_t>((gx * 7 + gz * 3) % 256);
        vertices.push_back(TerrainVertex{x, f.Height(x, z), z, 0xFF000000u | shade << 16 | shade, x / 64.0f,
                                         z / 64.0f, 0.0f, 0.0f});
        slot = static_cast<int>(vertices.size()) - 1;
      }
      return static_cast<uint32_t>(slot);
    };
    std::vector<uint32_t> triangles;
    for (int cz = 0; cz < f.cells; ++cz)
      for (int cx = 0; cx < f.cells; ++cx) {
        if (f.TextureOf(cx, cz) != texture) continue;
        // The same split and corner order as in CellTriangle; Interpolated matches the fed surface
        // only while the two agree.
        const uint32_t corners[6] = {vertex(cx, cz), vertex(cx, cz + 1), vertex(cx + 1, cz),
                                     vertex(cx + 1, cz), vertex(cx, cz + 1), vertex(cx + 1, cz + 1)};
        triangles.insert(triangles.end(), corners, corners + 6);
      }
    const int numTriangles = static_cast<int>(triangles.size() / 3);
    // 2-byte indices reach 65535 vertices only.
    if (texture % 2 == 0 || vertices.size() > 0xFFFF) {
      compiler.SetPolyIndexSize(4);
      // The call stands before "&& ok" so that an earlier failure doesn't stop later textures from
      // being added.
      ok = compiler.AddTerrainPolys(texture, library, static_cast<int>(vertices.size()), vertices.data(), numTriangles,
                                    triangles.data()) && ok;
    } else {
      // Narrowing loses nothing here, as this branch has at most 65535 vertices. The index size
      // must be set to 2 before the call to match the array.
      std::vector<uint16_t> narrow(triangles.begin(), triangles.end());
      compiler.SetPolyIndexSize(2);
      ok = compiler.AddTerrainPolys(texture, library, static_cast<int>(vertices.size()), vertices.data(), numTriangles,
                                    narrow.data()) && ok;
    }
  }
  compiler.SetPolyIndexSize(previous);
  return ok;
}

std::string WriteHeightFieldCourse(const TempDir& dir, const std::string& name, const HeightField& field,
                                   const std::vector<uint32_t>& renderFlags, int patchWidth) {
  GUID library = WriteRegisteredLibrary(dir.file(name + ".QZB"), renderFlags);
  // The course id varies only with the length of the name, so names of equal length share an id.
  GUID id = TestGuid(static_cast<uint8_t>(name.size()));
  GameCompiler compiler(&id, 0.0f, 0.0f, field.Size(), field.Size(), name.c_str(), patchWidth);
  EXPECT_TRUE(FeedHeightField(compiler, field, &library));
  const std::string path = dir.file(name + ".QZK");
  EXPECT_TRUE(compiler.Write(path.c_str()));
  return path;
}

// Reads the same two bytes as signed: 0xFFFF becomes -1.
int16_t Get16s(const std::vector<uint8_t>& bytes, size_t at) { return static_cast<int16_t>(Get16(bytes, at)); }
int32_t Get32s(const std::vector<uint8_t>& bytes, size_t at) { return static_cast<int32_t>(Get32(bytes, at)); }
float GetFloat(const std::vector<uint8_t>& bytes, size_t at) {
  float f;
  const uint32_t u = Get32(bytes, at);
  std::memcpy(&f, &u, sizeof(f));
  return f;
}

// Returns absolute file offsets. The count is at 0x46, the table start at 0x104, and records are
// 310 bytes apart: with a table at 0x200, the third record is at 512 + 620 = 1132.
std::vector<size_t> PatchRecords(const std::vector<uint8_t>& course) {
  std::vector<size_t> records;
  for (int i = 0; i < Get16s(course, 0x46); ++i) records.push_back(Get32(course, 0x104) + 310u * static_cast<size_t>(i));
  return records;
}

std::vector<size_t> TreeRotationOffsets(const std::vector<uint8_t>& course) {
  std::vector<size_t> out;
  for (size_t record : PatchRecords(course)) {
    // The stored tree offset is relative to the patch record, not to the file. Entries are 52
    // bytes long with the rotation 0x10 into each.
    const size_t trees = record + static_cast<size_t>(Get32s(course, record + 0x8D));
    for (int t = 0; t < Get16s(course, record + 0x2F); ++t) out.push_back(trees + 52 * static_cast<size_t>(t) + 0x10);
  }
  return out;
}

namespace {
// A patch record's literal fields.
struct PatchView {
  size_t record;
  int32_t x0, z0;
  uint16_t width, depth;
  size_t triangles, vertices, groupTextures, groupFirst, cells;
  int numGroups;
};

PatchView Patch(const std::vector<uint8_t>& c, int i) {
  PatchView p{};
  p.record = Get32(c, 0x104) + 310u * static_cast<size_t>(i);
  p.x0 = Get32s(c, p.record + 0x13);
  p.z0 = Get32s(c, p.record + 0x17);
  p.width = Get16(c, p.record + 0x1B);
  p.depth = Get16(c, p.record + 0x1D);
  // Stored offsets are signed, so the sum is made in 64 bits and may point to data before the
  // record.
  auto at = [&](size_t field) { return static_cast<size_t>(static_cast<int64_t>(p.record) + Get32s(c, p.record + field)); };
  p.triangles = at(0x45);
  p.vertices = at(0x59);
  p.groupTextures = at(0x71);
  p.groupFirst = at(0x75);
  p.cells = at(0x91);
  p.numGroups = Get32s(c, at(0x81) + 0x18);
  return p;
}

// Here t counts triangles over the whole patch, not within the group, and must belong to the given
// group, or the wrong first vertex is added.
WalkedTriangle Triangle(const std::vector<uint8_t>& c, const PatchView& p, int patch, int group, int t) {
  WalkedTriangle w;
  w.patch = patch;
  w.group = group;
  w.texture = c[p.groupTextures + 4u * static_cast<size_t>(group)];
  const int32_t first = Get32s(c, p.groupFirst + 4u * static_cast<size_t>(group));
  for (int k = 0; k < 3; ++k) {
    // Stored indices are 16-bit and relative to the group's first vertex. With first = 100, a
    // stored 5 means vertex 105, which lies 105 * 32 = 3360 bytes into the vertex array.
    const int index = Get16(c, p.triangles + 6u * static_cast<size_t>(t) + 2u * static_cast<size_t>(k)) + first;
    const size_t v = p.vertices + 32u * static_cast<size_t>(index);
    w.x[k] = GetFloat(c, v);
    w.y[k] = GetFloat(c, v + 4);
    w.z[k] = GetFloat(c, v + 8);
    w.color[k] = Get32(c, v + 12);
  }
  return w;
}

int PatchCount(const std::vector<uint8_t>& c) { return Get16s(c, 0x46); }
}  // namespace

void ForEachCourseTriangle(const std::vector<uint8_t>& c, const std::function<void(const WalkedTriangle&)>& visit) {
  for (int i = 0; i < PatchCount(c); ++i) {
    const PatchView p = Patch(c, i);
    const size_t object = static_cast<size_t>(static_cast<int64_t>(p.record) + Get32s(c, p.record + 0x81));
    // Runs on across groups because triangles lie group after group: if group 0 has 10, group 1
    // starts at t = 10.
    int t = 0;
    for (int g = 0; g < p.numGroups; ++g) {
      const int polys = Get32s(c, object + 0x3D + 44u * static_cast<size_t>(g) + 0x08);
      for (int k = 0; k < polys; ++k, ++t) visit(Triangle(c, p, i, g, t));
    }
  }
}

// Searches through the patch's 16 cell lists rather than all triangles, so it also tests those
// lists. The first hit wins; with no hit, found and height keep their old values.
bool FindCourseTriangle(const std::vector<uint8_t>& c, double x, double z, WalkedTriangle& found, double& height) {
  for (int i = 0; i < PatchCount(c); ++i) {
    const PatchView p = Patch(c, i);
    // Borders are inclusive, so a point on a shared edge may match several patches; a patch
    // without a hit passes the search on to the next.
    if (x < p.x0 || x > p.x0 + p.width || z < p.z0 || z > p.z0 + p.depth) continue;
    const double px = x - p.x0, pz = z - p.z0;
    int first = 0;
    for (int k = 0; k < 16; ++k) {
      const int count = Get16s(c, p.record + 0x96 + 2u * static_cast<size_t>(k));
      const int minX = Get16s(c, p.record + 0xB6 + 2u * static_cast<size_t>(k));
      const int maxZ = Get16s(c, p.record + 0xD6 + 2u * static_cast<size_t>(k));
      const int maxX = Get16s(c, p.record + 0xF6 + 2u * static_cast<size_t>(k));
      const int minZ = Get16s(c, p.record + 0x116 + 2u * static_cast<size_t>(k));
      // Cell bounds are relative to the patch origin, hence px and pz, while the triangle test
      // below uses x and z directly.
      if (px >= minX && px <= maxX && pz >= minZ && pz <= maxZ) {
        for (int e = first; e < first + count; ++e) {
          // An entry takes 3 bytes: a 16-bit triangle number within the patch, then the group in
          // one byte.
          const size_t entry = p.cells + 3u * static_cast<size_t>(e);
          const int t = Get16(c, entry);
          const int g = c[entry + 2];
          const WalkedTriangle w = Triangle(c, p, i, g, t);
          // Inside, edges included, for a clockwise triangle (x right, z up).
          bool inside = true;
          for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3;
            // Positive when the point is on the inner side of edge a-b. For (0,0), (0,1), (1,0)
            // and the point (0.25, 0.25), the first edge gives 0.25. The small negative limit
            // absorbs rounding on edges.
            const double e2 = (w.x[b] - w.x[a]) * (w.z[a] - z) + (w.x[a] - x) * (w.z[a] - w.z[b]);
            inside = inside && e2 >= -1e-9;
          }
          if (!inside) continue;
          const double pts[3][3] = {{w.x[0], w.y[0], w.z[0]}, {w.x[1], w.y[1], w.z[1]}, {w.x[2], w.y[2], w.z[2]}};
          height = PlaneHeight(pts, x, z);
          found = w;
          return true;
        }
      }
      // Must advance for cells that were skipped too, because their entries sit back to back in
      // one array.
      first += count;
    }
  }
  return false;
}

GUID TestGuid(uint8_t last) { return GUID{0x1234ABCDu, 0x5678, 0x9ABC, {0xDE, 0xF0, 1, 2, 3, 4, 5, last}}; }

// The single triangle touches all six sides of the box, so its own bounds equal the extents set
// below. The scratch file is overwritten.
std::vector<uint8_t> StoredBoxObject(const float lo[3], const float hi[3], const std::string& scratchFile) {
  tagPolyObject* object = CreateEmptyPolyObject(1);
  EXPECT_NE(object->CreateGroup(0, 1, 3, 0, nullptr, 0), nullptr);
  TerrainVertex* v = object->PointsOf(0);
  v[0] = TerrainVertex{lo[0], lo[1], lo[2], 0, 0, 0, 0, 0};
  v[1] = TerrainVertex{lo[0], hi[1], hi[2], 0, 0, 0, 0, 0};
  v[2] = TerrainVertex{hi[0], lo[1], lo[2], 0, 0, 0, 0, 0};
  object->PolysOf(0)[0] = tagPolyTriangle{{0, 1, 2}};
  object->SetExtents(lo[0], lo[1], lo[2]);
  object->UpdateExtents(hi[0], hi[1], hi[2]);
  {
    TFile file;
    EXPECT_TRUE(file.Open(scratchFile.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, 0644));
    EXPECT_TRUE(object->Write(file));
  }
  DeletePolyObject(object);
  return ReadBytes(scratchFile);
}

// Returns void because ASSERT_EQ needs that to leave the function early. Registering a GUID again
// replaces its file name.
void RegisterLibraryFile(const GUID& guid, const std::string& path) {
  char name[40] = {};
  CGUIDUtils::StringFromGUID(&guid, name);
  const std::string key = std::string(registry::kGameKey) + "\\Libraries\\" + name;
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(handle, "Filename", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>(path.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

GUID WriteRegisteredLibrary(const std::string& path, const std::vector<uint32_t>& renderFlags,
                            const std::vector<uint8_t>& tree) {
  LibraryFileBuilder b;
  b.name = "Course test library";
  for (size_t i = 0; i < renderFlags.size(); ++i) {
    TestTexture t;
    t.renderFlags = renderFlags[i];
    // Cycles through ten single-bit types: texture 12 gets 1 << 2 = 4.
    t.type = 1u << (i % 10);
    t.fileName = "tex" + std::to_string(i) + ".tga";
    b.AddTexture(t);
  }
  // One tree object fills all three object arguments; an empty one leaves the library without
  // trees.
  if (!tree.empty()) b.AddTree(tree, tree, tree, {}, {}, {});
  WriteBytes(path, b.Build());
  GUID guid;
  std::memcpy(&guid, b.guid, sizeof(guid));
  RegisterLibraryFile(guid, path);
  return guid;
}

// An empty result means the check reported nothing; otherwise there is one problem per line, ready
// for a test message.
std::string CourseProblems(const std::vector<uint8_t>& bytes) {
  CourseCheckOptions options;
  options.full = true;
  options.checksum = true;
  std::string text;
  for (const std::string& problem : ValidateCourseFile(bytes, options)) text += problem + "\n";
  return text;
}

std::string WriteTreeCourse(const TempDir& dir, const std::string& name, float width, float depth, int patchWidth,
                            const std::vector<TreeSpot>& trees) {
  const float least[3] = {-1, 0, -1}, greatest[3] = {1, 4, 1};
  GUID library =
      WriteRegisteredLibrary(dir.file(name + ".QZB"), {0}, StoredBoxObject(least, greatest, dir.file(name + ".tree")));

  GUID id = TestGuid(7);
  GameCompiler compiler(&id, 0.0f, 0.0f, width, depth, name.c_str(), patchWidth);
  const TerrainVertex ground[4] = {{0, 0, 0, 0xFF808080u, 0, 0, 0, 0},
                                   {0, 0, depth, 0xFF808080u, 0, 0, 0, 0},
                                   {width, 0, 0, 0xFF808080u, 0, 0, 0, 0},
                                   {width, 0, depth, 0xFF808080u, 0, 0, 0, 0}};
  // Splits the ground rectangle along the same diagonal as a height field cell, with corner 3 only
  // in the second triangle.
  const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
  compiler.SetPolyIndexSize(2);
  EXPECT_TRUE(compiler.AddTerrainPolys(0, &library, 4, ground, 2, triangles));
  for (const TreeSpot& spot : trees) {
    // The locator has no groups and conveys the position through its extents alone: a unit cube
    // centred on the spot in x and z, with its bottom at spot.y.
    tagPolyObject* locator = CreateEmptyPolyObject(0);
    locator->SetExtents(spot.x - 0.5f, spot.y, spot.z - 0.5f);
    locator->UpdateExtents(spot.x + 0.5f, spot.y + 1.0f, spot.z + 0.5f);
    EXPECT_TRUE(compiler.Add3DObject(locator, nullptr, spot.angle, 0, &library));
    DeletePolyObject(locator);
  }
  compiler.AssignTextureCoords();
  const std::string path = dir.file(name + ".QZK");
  EXPECT_TRUE(compiler.Write(path.c_str()));
  return path;
}

}  // namespace testing_support
