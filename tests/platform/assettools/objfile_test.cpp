/*
 * Tests the OBJ reader and writer against each other and against fixed text. An OBJFile reads its
 * whole input when it is constructed and sorts the faces into entities, each with its own points,
 * texture coordinates and normals and one polygroup per material; FaceToD3DVert then turns a
 * stored face into three vertices. OBJFileWrite goes the other way: AddTexture hands out the
 * number that AddFace needs, and Write puts everything out as text. Many tests compare the
 * complete log, so an unexpected message fails them too.
 */
#include "platform/assettools/ObjFile.h"

#include <gtest/gtest.h>

#include <span>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/assettools/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Captures the log of one test in a file of its own.
class ObjTest : public ::testing::Test {
protected:
  std::string Log() { return m_log.Text(); }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir.file(name);
    WriteText(path, text);
    return path;
  }
  TempDir dir;
  LogCapture m_log;
};

// Gathers entities until NextEntity answers false; the empty entity that comes with that answer is
// left out. The walk uses up the reader's position, so a test calls this once per reader and keeps
// the pointers, which belong to the reader.
std::vector<CObjFileEntity*> AllEntities(OBJFile& f) {
  std::vector<CObjFileEntity*> out;
  CObjFileEntity* e = nullptr;
  while (f.NextEntity(e, 0)) out.push_back(e);
  return out;
}

// Lists the material names in the order the file first names them, each once, whether or not faces
// use them.
std::vector<CString> AllTextures(OBJFile& f) {
  std::vector<CString> out;
  CString name;
  while (f.NextTexture(name)) out.push_back(name);
  return out;
}

struct Tri {
  D3DVERTEX v[3];
  OBJColor c[3];
};

// The faces of a polygroup as the reader's callers see them.
std::vector<Tri> Triangles(OBJFile& f, CObjFileEntity* e, int group) {
  std::vector<Tri> out;
  OBJPolyGroup& g = e->m_polyGroups[group];
  for (int i = 0; i < g.m_faces.GetSize(); ++i) {
    Tri t;
    // EXPECT, since ASSERT needs a function that returns void. A refused face is still pushed, as
    // zeroed vertices, so the count returned equals the number of stored faces.
    EXPECT_TRUE(f.FaceToD3DVert(e, g.m_faces[i], t.v[0], t.v[1], t.v[2], &t.c[0], &t.c[1], &t.c[2]));
    out.push_back(t);
  }
  return out;
}

// Bytes are compared because == would take -0.0 for 0.0 and would reject equal NaNs.
bool SameBits(const D3DVERTEX& a, const D3DVERTEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

D3DVERTEX Vert(float x, float y, float z, float u, float v, float nx = 0, float ny = 0, float nz = 0) {
  return D3DVERTEX{x, y, z, nx, ny, nz, u, v};
}

// A reader that exposes the token functions.
class TokenReader : public OBJFile {
public:
  // The base constructor reads the file in full, with whatever log entries that brings. ReadFrom
  // then starts a second pass over the same bytes, and Next takes its tokens from that pass.
  explicit TokenReader(const std::string& path) : OBJFile(path.c_str(), 0, 1.0f) {
    m_bytes = ReadBytes(path);  // the constructor has read it and let its bytes go
    ReadFrom(m_bytes);
  }
  int Next() { return NextTag(); }
  const char* Token() const { return m_szToken; }
  bool Is(const char* text) const { return IsTag(text); }
  void SetToken(const char* text) { std::snprintf(m_szToken, sizeof m_szToken, "%s", text); }
  void SetFlags(uint32_t flags) { m_nFlags = flags; }

private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace

// Pins the field order that the brace lists in these tests rely on. With 4-byte fields a corner
// takes 12 bytes, in the order point, uv, normal, so the normal of the third corner lies at 2 * 12
// + 8 = 32.
TEST(ObjRecords, LayoutsAndOffsets) {
  EXPECT_EQ(offsetof(OBJPoint, z), 8u);
  EXPECT_EQ(offsetof(OBJPoint, r), 12u);
  EXPECT_EQ(offsetof(OBJPoint, a), 24u);
  EXPECT_EQ(offsetof(OBJuv, v), 4u);
  EXPECT_EQ(offsetof(OBJFaceCorner, uv), 4u);
  EXPECT_EQ(offsetof(OBJFaceCorner, normal), 8u);
  EXPECT_EQ(offsetof(OBJFace, corner[1].point), 12u);
  EXPECT_EQ(offsetof(OBJFace, corner[2].normal), 32u);
  EXPECT_EQ(offsetof(OBJColor, a), 12u);
}

TEST(ObjArray, PolyGroupStartsWithRoomFor1001FacesAndGrowsBy1000) {
  OBJPolyGroup g;
  EXPECT_EQ(g.m_faces.m_nLowerBound, 0);
  EXPECT_EQ(g.m_faces.GetSize(), 0);
  EXPECT_EQ(g.m_faces.GetCapacity(), 1001);
  EXPECT_EQ(g.m_faces.GetGrowBy(), 1000);
  EXPECT_TRUE(g.m_name.IsEmpty());
  OBJFace face{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  for (int i = 0; i < 1001; ++i) g.m_faces.Add(face);
  EXPECT_EQ(g.m_faces.GetCapacity(), 1001);
  // The first 1001 faces filled the starting room exactly; one more makes the array grow by its
  // step of 1000, to 2001. The new face is at index 1001.
  g.m_faces.Add(face);
  EXPECT_EQ(g.m_faces.GetCapacity(), 2001);
  EXPECT_EQ(g.m_faces.GetSize(), 1002);
  EXPECT_EQ(g.m_faces[1001].corner[2].normal, 9);
}

TEST(ObjArray, CopiesAreElementByElement) {
  OBJArray<OBJPolyGroup> groups;
  groups.AddNew().m_name = "a.tga";
  groups[0].m_faces.Add(OBJFace{{{0, -1, -1}, {1, -1, -1}, {2, -1, -1}}});
  groups.m_nLowerBound = 7;
  OBJArray<OBJPolyGroup> copy(groups);
  OBJArray<OBJPolyGroup> assigned;
  // Already holds one group: assignment has to replace it, which the size of 1 after it proves.
  assigned.AddNew();
  assigned = groups;
  for (OBJArray<OBJPolyGroup>* c : {&copy, &assigned}) {
    EXPECT_EQ(c->m_nLowerBound, 7);
    ASSERT_EQ(c->GetSize(), 1);
    EXPECT_EQ((*c)[0].m_name, "a.tga");
    EXPECT_NE((*c)[0].m_faces.GetData(), groups[0].m_faces.GetData());
    EXPECT_EQ((*c)[0].m_faces[0].corner[1].point, 1);
  }
  copy[0].m_faces[0].corner[1].point = 99;
  EXPECT_EQ(groups[0].m_faces[0].corner[1].point, 1);
}

TEST(ObjEntity, FlushEmptiesTheArraysAndReusesTheirStorage) {
  CObjFileEntity e;
  for (int i = 0; i < 50; ++i) {
    e.m_points.Add(OBJPoint{float(i), 0, 0, 1, 1, 1, 1});
    e.m_uvs.Add(OBJuv{0, float(i)});
    e.m_normals.Add(OBJNormal{0, 1, 0});
  }
  e.m_polyGroups.AddNew().m_name = "x";
  // The addresses are kept to prove that refilling after Flush uses the same memory. This holds
  // because 50 elements go in before and 50 after, so the second filling needs no more room than
  // the first.
  const OBJPoint* points = e.m_points.GetData();
  const OBJuv* uvs = e.m_uvs.GetData();
  const OBJNormal* normals = e.m_normals.GetData();
  const OBJPolyGroup* groups = e.m_polyGroups.GetData();
  const int pointCapacity = e.m_points.GetCapacity();
  e.Flush();
  EXPECT_EQ(e.m_points.GetSize(), 0);
  EXPECT_EQ(e.m_uvs.GetSize(), 0);
  EXPECT_EQ(e.m_normals.GetSize(), 0);
  EXPECT_EQ(e.m_polyGroups.GetSize(), 0);
  EXPECT_EQ(e.m_points.GetCapacity(), pointCapacity);
  for (int i = 0; i < 50; ++i) {
    e.m_points.Add(OBJPoint{1, 2, 3, 1, 1, 1, 1});
    e.m_uvs.Add(OBJuv{1, 2});
    e.m_normals.Add(OBJNormal{1, 0, 0});
  }
  e.m_polyGroups.AddNew();
  EXPECT_EQ(e.m_points.GetData(), points);
  EXPECT_EQ(e.m_uvs.GetData(), uvs);
  EXPECT_EQ(e.m_normals.GetData(), normals);
  EXPECT_EQ(e.m_polyGroups.GetData(), groups);
  EXPECT_EQ(e.m_points[49].z, 3.0f);
}

TEST(ObjEntity, CopyAndAssignmentAreDeep) {
  CObjFileEntity e;
  e.m_name = "tree";
  e.m_points.Add(OBJPoint{1, 2, 3, 0.5f, 0.5f, 0.5f, 1});
  e.m_uvs.Add(OBJuv{0.25f, 0.75f});
  e.m_normals.Add(OBJNormal{0, 0, 1});
  e.m_polyGroups.AddNew().m_name = "bark.tga";
  e.m_polyGroups[0].m_faces.Add(OBJFace{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
  e.m_points.m_nLowerBound = 3;
  CObjFileEntity copy(e);
  CObjFileEntity assigned;
  assigned.m_name = "old";
  assigned = e;
  for (CObjFileEntity* c : {&copy, &assigned}) {
    EXPECT_EQ(c->m_name, "tree");
    EXPECT_EQ(c->m_points.m_nLowerBound, 3);
    ASSERT_EQ(c->m_points.GetSize(), 1);
    EXPECT_NE(c->m_points.GetData(), e.m_points.GetData());
    EXPECT_EQ(c->m_points[0].r, 0.5f);
    EXPECT_EQ(c->m_uvs[0].v, 0.75f);
    EXPECT_EQ(c->m_normals[0].z, 1.0f);
    EXPECT_EQ(c->m_polyGroups[0].m_name, "bark.tga");
    EXPECT_EQ(c->m_polyGroups[0].m_faces.GetSize(), 1);
  }
  copy.m_points[0].x = 9;
  EXPECT_EQ(e.m_points[0].x, 1.0f);
}

TEST_F(ObjTest, CornerFormsNegativeIndicesAndFans) {
  std::string path = Write("a.obj",
                           "# a comment\n"
                           "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nv 0.5 2 0.5\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\n"
                           "vn 0 1 0\nvn 0 -1 0\n"
                           "usemtl grass.tga\n"
                           "f 1/1/1 2/2/1 3/3/1 4/1/2\n"   // a quad: two triangles
                           "f -5 -4 -1\n"                  // relative, positions only
                           "f 1//2 3//2 5//1\n"            // positions and normals
                           "f 2/3 3/2 5/1\n");             // positions and texture coordinates
  OBJFile f(path.c_str(), OBJFile::kReadVertexColours, 1.0f);
  std::vector<CObjFileEntity*> entities = AllEntities(f);
  ASSERT_EQ(entities.size(), 1u);
  CObjFileEntity* e = entities[0];
  ASSERT_EQ(e->m_polyGroups.GetSize(), 1);
  EXPECT_EQ(e->m_polyGroups[0].m_name, "grass.tga");
  // The quad gives two triangles and the other three faces one each. A negative index counts back
  // from the latest record: with five positions, -4 is 5 + 1 - 4 = 2.
  std::vector<Tri> t = Triangles(f, e, 0);
  ASSERT_EQ(t.size(), 5u);
  auto pos = [](const D3DVERTEX& v) { return std::vector<float>{v.x, v.y, v.z}; };
  // Fan of the quad: (1 2 3), (1 3 4).
  EXPECT_EQ(pos(t[0].v[0]), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(pos(t[0].v[2]), (std::vector<float>{1, 0, 1}));
  EXPECT_EQ(pos(t[1].v[1]), (std::vector<float>{1, 0, 1}));
  EXPECT_EQ(pos(t[1].v[2]), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(t[1].v[2].ny, -1.0f);
  EXPECT_EQ(t[0].v[1].tu, 1.0f);
  EXPECT_EQ(t[0].v[2].tv, 1.0f);
  // -5 -4 -1 are 1, 2, 5.
  EXPECT_EQ(pos(t[2].v[0]), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(pos(t[2].v[1]), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(pos(t[2].v[2]), (std::vector<float>{0.5f, 2, 0.5f}));
  EXPECT_EQ(t[2].v[2].tu, 0.0f);
  EXPECT_EQ(t[2].v[2].ny, 0.0f);
  EXPECT_EQ(t[3].v[0].ny, -1.0f);
  EXPECT_EQ(t[3].v[2].ny, 1.0f);
  EXPECT_EQ(t[3].v[0].tu, 0.0f);
  EXPECT_EQ(t[4].v[0].tu, 1.0f);
  EXPECT_EQ(t[4].v[0].tv, 1.0f);
  EXPECT_EQ(t[4].v[0].ny, 0.0f);
  // The face records: -1 for a corner without texture coordinates or normal.
  const OBJFace& rel = e->m_polyGroups[0].m_faces[2];
  EXPECT_EQ(rel.corner[0].uv, -1);
  EXPECT_EQ(rel.corner[0].normal, -1);
  EXPECT_EQ(e->m_points.GetSize(), 5);
  EXPECT_EQ(Log(), "");
}

TEST_F(ObjTest, PolygonsBecomeFansInCornerOrder) {
  std::string path = Write("p.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nf 1 2 3 4 5\n");
  OBJFile f(path.c_str(), 1, 1.0f);
  CObjFileEntity* e = AllEntities(f).at(0);
  std::vector<Tri> t = Triangles(f, e, 0);
  ASSERT_EQ(t.size(), 3u);
  // Each triangle starts at corner 0 and takes the next two neighbours, so n corners give n - 2
  // triangles: 5 give 3.
  const float want[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t[size_t(i)].v[k].x, want[i][k]) << i << "," << k;
}

TEST_F(ObjTest, KeywordsIgnoreCaseAndLineEndingsVary) {
  // The input starts with a byte order mark, ends in a stray 0x1A and has a tab before a keyword
  // and a comment after numbers. None of this may cost a record or cause a log entry. Keywords
  // match in either case, while the material name keeps its own.
  std::string path = Write("c.obj",
                           "\xEF\xBB\xBF"
                           "V 0 0 0\r\n\tv 1 0 0 # trailing comment\r\nv 0 1 0\r\n"
                           "USEMTL Rock.TGA\r\n"
                           "F 1 2 3\r\n\x1A");
  OBJFile f(path.c_str(), 1, 1.0f);
  EXPECT_EQ(AllTextures(f), (std::vector<CString>{"Rock.TGA"}));
  std::vector<CObjFileEntity*> entities = AllEntities(f);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0]->m_points.GetSize(), 3);
  EXPECT_EQ(entities[0]->m_points[1].x, 1.0f);
  EXPECT_EQ(Log(), "");
}

TEST_F(ObjTest, EntitiesHoldTheirOwnRecordsInOrderOfFirstUse) {
  // Maya's layout: records under "g default", faces under later groups.
  std::string path = Write("e.obj",
                           "g default\n"
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 0 0 1\n"
                           "g first\nusemtl a.tga\nf 3 1 2\n"
                           "g second\nf 5 3 1\n");
  OBJFile f(path.c_str(), 1, 1.0f);
  std::vector<CObjFileEntity*> entities = AllEntities(f);
  ASSERT_EQ(entities.size(), 2u);  // "default" has no faces
  EXPECT_EQ(entities[0]->m_name, "first");
  EXPECT_EQ(entities[1]->m_name, "second");
  // First use: 3, 1, 2 in the first entity; 5, 3, 1 in the second.
  ASSERT_EQ(entities[0]->m_points.GetSize(), 3);
  // Points are numbered anew in each entity, in the order faces use them. The face 3 1 2 makes
  // file position 3, which is (0, 1, 0), point 0 here.
  EXPECT_EQ(entities[0]->m_points[0].y, 1.0f);
  EXPECT_EQ(entities[0]->m_points[1].x, 0.0f);
  EXPECT_EQ(entities[0]->m_points[2].x, 1.0f);
  ASSERT_EQ(entities[1]->m_points.GetSize(), 3);
  EXPECT_EQ(entities[1]->m_points[0].z, 1.0f);
  // The face 5 3 1 is stored as 0 1 2. Positions 1 and 3 are thus copied into both entities, and
  // an index has a meaning only together with its entity.
  const OBJFace& face = entities[1]->m_polyGroups[0].m_faces[0];
  EXPECT_EQ(face.corner[0].point, 0);
  EXPECT_EQ(face.corner[1].point, 1);
  EXPECT_EQ(face.corner[2].point, 2);
  // The material goes on across the group line.
  EXPECT_EQ(entities[1]->m_polyGroups[0].m_name, "a.tga");
  float minX, maxZ, maxX, minZ;
  int count;
  // The arguments come as minX, maxZ, maxX, minZ, so the Z pair is split and its maximum comes
  // first. The position 5 5 5, which no face uses, sets both maxima.
  f.ComputeExtents(minX, maxZ, maxX, minZ, count);
  EXPECT_EQ(count, 5);  // every position of the file, used or not
  EXPECT_EQ(maxX, 5.0f);
  EXPECT_EQ(maxZ, 5.0f);
  EXPECT_EQ(minX, 0.0f);
  EXPECT_EQ(minZ, 0.0f);
}

TEST_F(ObjTest, OneMaterialIsOnePolyGroupPerEntity) {
  std::string path = Write("m.obj",
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                           "usemtl a.tga\nf 1 2 3\n"
                           "usemtl my texture.tga\nf 1 2 3\n"
                           "usemtl a.tga\nf 3 2 1\n"
                           "usemtl unused.tga\n");
  OBJFile f(path.c_str(), 1, 1.0f);
  // The list also has unused.tga, which no face follows and which gets no polygroup. The name of a
  // material is the rest of its line, so the blank in "my texture.tga" belongs to it.
  EXPECT_EQ(AllTextures(f), (std::vector<CString>{"a.tga", "my texture.tga", "unused.tga"}));
  CObjFileEntity* e = AllEntities(f).at(0);
  ASSERT_EQ(e->m_polyGroups.GetSize(), 2);
  EXPECT_EQ(e->m_polyGroups[0].m_name, "a.tga");
  // Returning to a.tga adds to the group made for it earlier, so its two faces end up together
  // although another material stands between them.
  EXPECT_EQ(e->m_polyGroups[0].m_faces.GetSize(), 2);
  EXPECT_EQ(e->m_polyGroups[1].m_name, "my texture.tga");
  EXPECT_EQ(e->m_polyGroups[1].m_faces.GetSize(), 1);
}

TEST_F(ObjTest, FacesWithoutMaterialOrEntityGoToUnnamedOnes) {
  std::string path = Write("n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  OBJFile f(path.c_str(), 1, 1.0f);
  EXPECT_TRUE(AllTextures(f).empty());
  std::vector<CObjFileEntity*> entities = AllEntities(f);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0]->m_name, "");
  EXPECT_EQ(entities[0]->m_polyGroups[0].m_name, "");
}

TEST_F(ObjTest, NextEntityEndsWithAnEmptyEntity) {
  std::string path = Write("x.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nf 1 2 3\ng b\nf 1 2 3\n");
  OBJFile f(path.c_str(), 1, 1.0f);
  // The course builder's walk processes the entity of the answer false too.
  std::vector<std::string> seen;
  CObjFileEntity* e = nullptr;
  bool more;
  // The body runs once more for the answer false, so NextEntity has to supply a valid entity there
  // too; the empty one contributes ":0" at the end.
  do {
    more = f.NextEntity(e, 0);
    ASSERT_NE(e, nullptr);
    seen.push_back(e->m_name.str() + ":" + std::to_string(e->m_polyGroups.GetSize()));
  } while (more);
  EXPECT_EQ(seen, (std::vector<std::string>{"a:1", "b:1", ":0"}));
  EXPECT_FALSE(f.NextEntity(e, 0));
  EXPECT_EQ(e->FaceCount(), 0);
}

TEST_F(ObjTest, EntityGroupsFollowObjectLines) {
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  text += "g loose1\nusemtl pine_2\nf 1 2 3\n";
  text += "g loose2\nf 1 2 3\n";
  text += "o house\nf 1 2 3\n";
  // "house" and its 150 parts form one object of 151 entities, more than the 100 that a call
  // delivers.
  for (int i = 0; i < 150; ++i) text += "g part" + std::to_string(i) + "\nf 1 2 3\n";
  text += "o shed\ng wall\nf 1 2 3\ng roof\nf 1 2 3\n";
  std::string path = Write("g.obj", text);
  OBJFile f(path.c_str(), 1, 1.0f);
  CObjFileEntity* group[OBJFile::kMaxGroupEntities];
  // The expected calls. Entities before the first o line come one at a time. The house is split
  // into 100 and 51; the first batch holds house and part0 to part98, so the second starts at
  // part99. The shed line itself has no faces and gives no entity, and more turns false with the
  // last batch, not on a call after it.
  struct Step { int count; bool more; const char* first; } steps[] = {
      {1, true, "loose1"}, {1, true, "loose2"}, {100, true, "house"}, {51, true, "part99"},
      {2, false, "wall"},  {0, false, nullptr},
  };
  for (const Step& s : steps) {
    int count = -1;
    bool more = !s.more;
    f.GetEntityGroup(group, count, more);
    EXPECT_EQ(count, s.count);
    EXPECT_EQ(more, s.more);
    if (s.first && count > 0) {
      EXPECT_EQ(group[0]->m_name, s.first);
    }
  }
  EXPECT_EQ(Log(), "");
}

TEST_F(ObjTest, VertexColoursNeedTheirFlag) {
  std::string path = Write("col.obj",
                           "v 0 0 0 1 0 0\nv 1 0 0 0 1 0 0.5\nv 0 1 0 2\n"
                           "f 1 2 3\n");
  // With the flag, three numbers after the position are a colour with alpha 1, and a fourth is the
  // alpha. Without it, all corners are white. The last vertex has one extra number, which is too
  // few for a colour, so it is white either way.
  struct Case { unsigned long flags; OBJColor want[3]; } cases[] = {
      {OBJFile::kReadVertexColours, {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {1, 1, 1, 1}}},
      {0, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
  };
  for (const Case& c : cases) {
    OBJFile f(path.c_str(), c.flags, 1.0f);
    CObjFileEntity* e = AllEntities(f).at(0);
    std::vector<Tri> t = Triangles(f, e, 0);
    ASSERT_EQ(t.size(), 1u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(std::memcmp(&t[0].c[k], &c.want[k], sizeof(OBJColor)), 0) << "corner " << k;
    }
    EXPECT_EQ(t[0].v[2].y, 1.0f);  // "v 0 1 0 2": the fourth number is w
  }
}

TEST_F(ObjTest, ScaleMultipliesPositionsAndZeroOrLessMeansOne) {
  std::string path = Write("s.obj", "v -1 2 3\nv 4 5 -6\nv 0 0 0\nf 1 2 3\n");
  // Scale and the factor that takes effect: 0 and -3 are replaced by 1. With 2, x runs from -2 to
  // 8 and z from -12 to 6.
  struct Case { float scale; float factor; } cases[] = {{2.0f, 2.0f}, {0.0f, 1.0f}, {-3.0f, 1.0f}, {0.5f, 0.5f}};
  for (const Case& c : cases) {
    OBJFile f(path.c_str(), 1, c.scale);
    float minX, maxZ, maxX, minZ;
    int count;
    f.ComputeExtents(minX, maxZ, maxX, minZ, count);
    EXPECT_EQ(minX, -1 * c.factor) << c.scale;
    EXPECT_EQ(maxX, 4 * c.factor) << c.scale;
    EXPECT_EQ(minZ, -6 * c.factor) << c.scale;
    EXPECT_EQ(maxZ, 3 * c.factor) << c.scale;
    EXPECT_EQ(count, 3);
    std::vector<Tri> t = Triangles(f, AllEntities(f).at(0), 0);
    EXPECT_EQ(t.at(0).v[1].y, 5 * c.factor);
  }
}

TEST_F(ObjTest, ForceAllBackfacingReversesTheWinding) {
  std::string path = Write("b.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 0 0 0 0 1\nf 1 2 3\n");
  OBJFile f(path.c_str(), 1, 1.0f);
  CObjFileEntity* e = AllEntities(f).at(0);
  const OBJFace& face = e->m_polyGroups[0].m_faces[0];
  D3DVERTEX v[3];
  ASSERT_TRUE(f.FaceToD3DVert(e, face, v[0], v[1], v[2], nullptr, nullptr, nullptr));
  EXPECT_EQ(v[1].x, 1.0f);
  EXPECT_EQ(v[2].x, 2.0f);
  // The setting acts when a face is converted, not on the stored record, so the same face gives 0
  // 2 1 while it is on and 0 1 2 again once it is off. The first corner stays in place and the
  // other two trade places, which turns the winding round.
  f.ForceAllBackfacing(true);
  ASSERT_TRUE(f.FaceToD3DVert(e, face, v[0], v[1], v[2], nullptr, nullptr, nullptr));
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_EQ(v[1].x, 2.0f);
  EXPECT_EQ(v[2].x, 1.0f);
  f.ForceAllBackfacing(false);
  ASSERT_TRUE(f.FaceToD3DVert(e, face, v[0], v[1], v[2], nullptr, nullptr, nullptr));
  EXPECT_EQ(v[1].x, 1.0f);
}

TEST_F(ObjTest, FaceToD3DVertRefusesIndicesOutsideTheEntity) {
  std::string path = Write("r.obj", "v 1 1 1\nv 2 2 2\nv 3 3 3\nf 1 2 3\n");
  OBJFile f(path.c_str(), 1, 1.0f);
  CObjFileEntity* e = AllEntities(f).at(0);
  OBJFace good = e->m_polyGroups[0].m_faces[0];
  OBJFace cases[] = {good, good, good, good, good};
  // Each case spoils one index of a good face. The three points have indices 0 to 2, so 3 is the
  // first one out of range.
  cases[0].corner[1].point = 3;
  // The value -1 means "none" for a texture coordinate or a normal; a corner cannot do without its
  // point.
  cases[1].corner[2].point = -1;
  cases[2].corner[0].uv = 0;      // the entity has no texture coordinates
  cases[3].corner[0].normal = -2;
  // Large enough that index times the 8 bytes of an OBJuv no longer fits in 32 bits, so the check
  // has to be on the index itself.
  cases[4].corner[2].uv = 1 << 30;
  for (const OBJFace& face : cases) {
    // Filled with 9 beforehand to show that a refusal writes zeros to all three vertices, also to
    // those whose corners were good.
    D3DVERTEX v[3] = {Vert(9, 9, 9, 9, 9), Vert(9, 9, 9, 9, 9), Vert(9, 9, 9, 9, 9)};
    OBJColor c{0, 0, 0, 0};
    EXPECT_FALSE(f.FaceToD3DVert(e, face, v[0], v[1], v[2], &c, nullptr, nullptr));
    for (const D3DVERTEX& x : v) EXPECT_TRUE(SameBits(x, D3DVERTEX{}));
  }
  D3DVERTEX v[3];
  EXPECT_FALSE(f.FaceToD3DVert(nullptr, good, v[0], v[1], v[2], nullptr, nullptr, nullptr));
}

TEST_F(ObjTest, BadFacesAreSkippedAndLoggedWithFileAndLine) {
  std::string path = Write("bad.obj",
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\n"  // lines 1-3
                           "vt 0 0\n"                     // 4
                           "vn 0 1 0\n"                   // 5
                           "f 1 2 3\n"                    // 6: good
                           "f 1 2 9\n"                    // 7
                           "f -4 1 2\n"                   // 8
                           "f 0 1 2\n"                    // 9
                           "f 1 2\n"                      // 10
                           "f 1/a 2 3\n"                  // 11
                           "f 1/1/1/1 2 3\n"              // 12
                           "f 1/2 2 3\n"                  // 13
                           "f 1//2 2 3\n"                 // 14
                           "f 99999999999999999999 1 2\n" // 15
                           "f\n"                          // 16
                           "f 3 2 1\n");                  // 17: good
  OBJFile f(path.c_str(), 1, 1.0f);
  CObjFileEntity* e = AllEntities(f).at(0);
  EXPECT_EQ(e->m_polyGroups[0].m_faces.GetSize(), 2);
  std::string p = path + ", line ";
  // The messages keep file order and tell two kinds of bad index apart. A number that points
  // outside the records is reported with their count, such as 9 of 3 or -4 of 3 (3 + 1 - 4 = 0).
  // Text that is no valid index is quoted; that includes 0, since numbering starts at 1, and a
  // number too large to hold.
  EXPECT_EQ(Log(), p + "7: face uses vertex 9 of 3; face skipped\r\n" +
                       p + "8: face uses vertex -4 of 3; face skipped\r\n" +
                       p + "9: bad vertex index \"0\"; face skipped\r\n" +
                       p + "10: a face with 2 corners; face skipped\r\n" +
                       p + "11: bad texture coordinate index \"a\"; face skipped\r\n" +
                       p + "12: bad face corner \"1/1/1/1\"; face skipped\r\n" +
                       p + "13: face uses texture coordinate 2 of 1; face skipped\r\n" +
                       p + "14: face uses normal 2 of 1; face skipped\r\n" +
                       p + "15: bad vertex index \"99999999999999999999\"; face skipped\r\n" +
                       p + "16: a face with 0 corners; face skipped\r\n");
}

TEST_F(ObjTest, BadRecordsKeepTheirPlaceInTheNumbering) {
  // A damaged record is kept with zeros in the missing places, since dropping it would shift all
  // later indices: the face could then not find position 3 at (7, 8, 9).
  std::string path = Write("rec.obj", "v 1 2\nv 1 x 3\nv 7 8 9\nvt\nvn 1\nf 1/1/1 2 3\n");
  OBJFile f(path.c_str(), 1, 1.0f);
  std::vector<Tri> t = Triangles(f, AllEntities(f).at(0), 0);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(SameBits(t[0].v[0], Vert(1, 2, 0, 0, 0, 1, 0, 0)));
  // Only the bad number becomes 0; the 3 after the x is still read into z.
  EXPECT_TRUE(SameBits(t[0].v[1], Vert(1, 0, 3, 0, 0)));
  EXPECT_TRUE(SameBits(t[0].v[2], Vert(7, 8, 9, 0, 0)));
  std::string p = path + ", line ";
  EXPECT_EQ(Log(), p + "1: a position needs three numbers; the missing or bad ones read as 0\r\n" +
                       p + "2: a position needs three numbers; the missing or bad ones read as 0\r\n" +
                       p + "4: texture coordinates need numbers; the missing or bad ones read as 0\r\n" +
                       p + "5: a normal needs three numbers; the missing or bad ones read as 0\r\n");
}

TEST_F(ObjTest, MissingFileYieldsNothing) {
  std::string path = dir.file("none.obj");
  OBJFile f(path.c_str(), 1, 1.0f);
  CObjFileEntity* e = nullptr;
  EXPECT_FALSE(f.NextEntity(e, 0));
  ASSERT_NE(e, nullptr);
  CString name;
  EXPECT_FALSE(f.NextTexture(name));
  float minX = 1, maxZ = 1, maxX = 1, minZ = 1;
  int count = 1;
  f.ComputeExtents(minX, maxZ, maxX, minZ, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(maxX - minX, 0.0f);
  EXPECT_EQ(Log(), "Unable to open the OBJ file " + path + "\r\n");
}

TEST_F(ObjTest, BinaryFileIsRefusedWhole) {
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a.tga\nf 1 2 3\n";
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end. The 14 bytes are 13 characters and the closing zero.
  text += std::string("\x00\x01\x02\xFF garbage\n", 14);
  std::string path = Write("bin.obj", text);
  OBJFile f(path.c_str(), 1, 1.0f);
  // The five lines before the binary one were good, but nothing of them is kept: the file is
  // refused as a whole.
  EXPECT_TRUE(AllEntities(f).empty());
  EXPECT_TRUE(AllTextures(f).empty());
  float minX, maxZ, maxX, minZ;
  int count;
  f.ComputeExtents(minX, maxZ, maxX, minZ, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Log(), path + ", line 6: binary data, not an OBJ file; nothing read\r\n");
}

TEST_F(ObjTest, LongTokensAreCutTo99CharactersAndLogged) {
  const std::string longWord(300, 'a');
  std::string path = Write("long.obj", longWord + " next\nv\n");
  TokenReader r(path);
  ASSERT_EQ(r.Next(), 1);
  EXPECT_EQ(std::string(r.Token()), std::string(99, 'a'));
  ASSERT_EQ(r.Next(), 1);
  // The rest of the long word is skipped; it must not come back as tokens of its own.
  EXPECT_STREQ(r.Token(), "next");
  ASSERT_EQ(r.Next(), 1);
  EXPECT_STREQ(r.Token(), "v");
  EXPECT_EQ(r.Next(), EOF);
  EXPECT_EQ(r.Next(), EOF);
  // The constructor's read logged the cut with its line; our own reading cut it again.
  std::string log = Log();
  std::string first = path + ", line 1: a token of 300 characters was cut to 99\r\n" + path +
                      ", line 2: a position needs three numbers; the missing or bad ones read as 0\r\n";
  // Only the start is compared exactly: it comes from the constructor's read. What the second pass
  // logs is merely searched for the cut, leaving open how that entry begins.
  EXPECT_EQ(log.substr(0, first.size()), first);
  EXPECT_NE(log.find("a token of 300 characters was cut to 99", first.size()), std::string::npos);
}

TEST_F(ObjTest, LongNumbersAndNamesInARead) {
  const std::string longName = "textures/" + std::string(300, 'n') + ".tga";
  // 300 characters in all. The 99 that are kept are "1." and 97 zeros, so the value is still 1 and
  // the cut shows in the log alone.
  std::string number = "1." + std::string(298, '0');
  std::string path = Write("ln.obj", "v " + number + " 2 3\nv 0 0 0\nv 0 1 0\nusemtl " + longName + "\nf 1 2 3\n");
  OBJFile f(path.c_str(), 1, 1.0f);
  // Names are the rest of their line, not tokens: they are kept whole.
  EXPECT_EQ(AllTextures(f), (std::vector<CString>{CString(longName)}));
  std::vector<Tri> t = Triangles(f, AllEntities(f).at(0), 0);
  EXPECT_EQ(t.at(0).v[0].x, 1.0f);
  EXPECT_EQ(Log(), path + ", line 1: a token of 300 characters was cut to 99\r\n");
}

TEST_F(ObjTest, IsTagIgnoresCaseAndIsFlagSetNeedsACommonBit) {
  std::string path = Write("t.obj", "");
  TokenReader r(path);
  // A tag has to match in full length: v is no match for vn, nor vn for v, and an empty token does
  // not match v.
  struct TagCase { const char* token; const char* tag; bool match; } tags[] = {
      {"v", "V", true},          {"V", "v", true},   {"vt", "VT", true}, {"UseMtl", "usemtl", true},
      {"v", "vn", false},        {"vn", "v", false}, {"", "v", false},   {"f", "f", true},
  };
  for (const TagCase& c : tags) {
    r.SetToken(c.token);
    EXPECT_EQ(r.Is(c.tag), c.match) << c.token << " / " << c.tag;
  }
  // One common bit is enough, so 6 matches mask 2 and not mask 1. Mask 0 has no bits to share and
  // gives false whatever the flags are.
  struct FlagCase { uint32_t flags; unsigned long mask; bool set; } flags[] = {
      {0, 0, false},         {1, 0, false}, {0xFFFFFFFF, 0, false}, {1, 1, true},
      {6, 1, false},         {6, 2, true},  {6, 0xFFFFFFFF, true},  {0, 0xFFFFFFFF, false},
  };
  for (const FlagCase& c : flags) {
    r.SetFlags(c.flags);
    EXPECT_EQ(r.IsFlagSet(c.mask), c.set) << c.flags << " & " << c.mask;
  }
}

// ---------------------------------------------------------------------------

TEST_F(ObjTest, WriterGoldenText) {
  OBJFileWrite w;
  EXPECT_EQ(w.AddTexture("grass.tga"), 0);
  ASSERT_TRUE(w.AddFace(0, Vert(0, 0, 0, 0, 0), Vert(1, 0, 0, 1, 0), Vert(0, 0.5f, 1, 0, 1), true));
  // Shares two corners with the first face, so true as the last argument makes it reuse records 2
  // and 1 and add just one position and one texture coordinate. All normals are zero and share a
  // single vn.
  ASSERT_TRUE(w.AddFace(0, Vert(1, 0, 0, 1, 0), Vert(0, 0, 0, 0, 0), Vert(-2.5f, 0, 1e-5f, 0.25f, 1), true));
  std::string path = dir.file("g.obj");
  ASSERT_TRUE(w.Write(CString(path)));
  // OBJ indices start at 1, so the stored points 0 to 3 appear as 1 to 4. The numbers are written
  // in a short form, such as 0.5 and 1e-05, and the unnamed entity is a bare o line.
  EXPECT_EQ(ReadText(path),
            "o\n"
            "v 0 0 0\nv 1 0 0\nv 0 0.5 1\nv -2.5 0 1e-05\n"
            "vt 0 0\nvt 1 0\nvt 0 1\nvt 0.25 1\n"
            "vn 0 0 0\n"
            "usemtl grass.tga\n"
            "f 1/1/1 2/2/1 3/3/1\n"
            "f 2/2/1 1/1/1 4/4/1\n");
}

// What the writer writes the reader reads back: the textures in order, every
// face's positions, normals and texture coordinates bit for bit.
TEST_F(ObjTest, WriterOutputReadsBackExactly) {
  // Values that lose their bits easily in text: the sign of zero, a third, the smallest denormal,
  // the largest float. 16777217 is 2^24 + 1, which a float rounds to 16777216.
  const float tricky[] = {0.1f,
                          -0.0f,
                          1.0f / 3.0f,
                          1e-30f,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(),
                          -28800.0f * std::sin(0.5235988f),
                          16777217.0f,
                          0.99f};
  // The empty name and the one with a blank must keep their places in the list; a reader that
  // dropped the empty one would shift dummy.tga.
  const CString textures[] = {"C:\\Sky\\pan 1.tga", "bowl.tga", "", "dummy.tga"};
  for (bool share : {true, false}) {
    SCOPED_TRACE(share ? "shared" : "separate");
    OBJFileWrite w;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w.AddTexture(textures[i]), i);
    std::vector<std::pair<int, Tri>> faces;
    const int n = int(std::size(tricky));
    for (int i = 0; i < 12; ++i) {
      Tri t{};
      for (int k = 0; k < 3; ++k) {
        // Corner k of face i starts at entry (3i + k) mod 9 and takes eight values in a row. The
        // starts repeat after 9 corners, so face 3 equals face 0 and the 36 corners hold 9
        // distinct vertices.
        auto at = [&](int j) { return tricky[(i * 3 + k + j) % n]; };
        t.v[k] = D3DVERTEX{at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
      }
      int texture = i % 2;  // texture 2 and 3 get no faces
      faces.push_back({texture, t});
      ASSERT_TRUE(w.AddFace(texture, t.v[0], t.v[1], t.v[2], share));
    }
    std::string path = dir.file("rt.obj");
    ASSERT_TRUE(w.Write(CString(path)));

    OBJFile f(path.c_str(), 1, 1.0f);
    EXPECT_EQ(AllTextures(f), std::vector<CString>(std::begin(textures), std::end(textures)));
    std::vector<CObjFileEntity*> entities = AllEntities(f);
    ASSERT_EQ(entities.size(), 1u);
    CObjFileEntity* e = entities[0];
    ASSERT_EQ(e->m_polyGroups.GetSize(), 2);
    for (int g = 0; g < 2; ++g) {
      EXPECT_EQ(e->m_polyGroups[g].m_name, textures[g]);
      std::vector<Tri> read = Triangles(f, e, g);
      std::vector<Tri> want;
      for (auto& [texture, t] : faces)
        if (texture == g) want.push_back(t);
      ASSERT_EQ(read.size(), want.size());
      for (size_t i = 0; i < read.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameBits(read[i].v[k], want[i].v[k])) << g << " " << i << " " << k;
    }
    // With sharing, the 36 corners come down to the 9 distinct positions and texture coordinates;
    // without it, each corner brings its own.
    EXPECT_EQ(e->m_points.GetSize(), share ? n : 36);
    EXPECT_EQ(e->m_uvs.GetSize(), share ? n : 36);
  }
  EXPECT_EQ(Log(), "");
}

TEST_F(ObjTest, WriterKeepsEntitiesApartAndTheirColours) {
  std::string src = Write("src.obj", "o trunk\nv 0 0 0 0.5 0.25 1 0.125\nv 1 0 0\nv 0 1 0\nusemtl bark.tga\nf 1 2 3\n");
  OBJFile in(src.c_str(), OBJFile::kReadVertexColours, 1.0f);
  CObjFileEntity* trunk = AllEntities(in).at(0);
  OBJFileWrite w;
  w.m_nOwnership = 0;  // the entity stays the reader's
  w.m_entities.push_back(trunk);
  w.m_entities.push_back(nullptr);
  w.AddTexture("leaf.tga");
  w.AddFace(0, Vert(5, 5, 5, 0, 0), Vert(6, 5, 5, 1, 0), Vert(5, 6, 5, 0, 1), true);
  std::string path = dir.file("two.obj");
  // Positions, texture coordinates and normals are counted on separately across entities. The
  // trunk has three positions and neither of the others, so the writer's own face starts at 4/1/1.
  // The null entry between them is passed over.
  ASSERT_TRUE(w.Write(CString(path)));
  OBJFile f(path.c_str(), OBJFile::kReadVertexColours, 1.0f);
  EXPECT_EQ(AllTextures(f), (std::vector<CString>{"bark.tga", "leaf.tga"}));
  std::vector<CObjFileEntity*> entities = AllEntities(f);
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(entities[0]->m_name, "trunk");
  std::vector<Tri> a = Triangles(f, entities[0], 0), b = Triangles(f, entities[1], 0);
  EXPECT_EQ(a.at(0).c[0].g, 0.25f);
  EXPECT_EQ(a.at(0).c[0].a, 0.125f);
  EXPECT_EQ(a.at(0).c[1].r, 1.0f);
  EXPECT_EQ(b.at(0).v[1].x, 6.0f);
  EXPECT_EQ(b.at(0).v[2].tv, 1.0f);
  // The second entity's indices count on from the first one's records.
  EXPECT_NE(ReadText(path).find("f 4/1/1 5/2/1 6/3/1"), std::string::npos);
  delete w.m_entities.back();  // a writer that owns nothing leaves its own entity to us too
}

TEST_F(ObjTest, WriterTexturesAreFoundByExactName) {
  OBJFileWrite w;
  EXPECT_EQ(w.AddTexture("a.tga"), 0);
  EXPECT_EQ(w.AddTexture("b.tga"), 1);
  EXPECT_EQ(w.AddTexture("a.tga"), 0);
  EXPECT_EQ(w.AddTexture("A.tga"), 2);
  // Three textures allow the numbers 0 to 2. A refused face must leave no points behind, which is
  // checked below.
  EXPECT_FALSE(w.AddFace(3, Vert(0, 0, 0, 0, 0), Vert(1, 0, 0, 0, 0), Vert(0, 1, 0, 0, 0), true));
  EXPECT_FALSE(w.AddFace(-1, Vert(0, 0, 0, 0, 0), Vert(1, 0, 0, 0, 0), Vert(0, 1, 0, 0, 0), true));
  ASSERT_EQ(w.m_entities.size(), 1u);
  EXPECT_EQ(w.m_entities[0]->m_points.GetSize(), 0);
  EXPECT_EQ(Log(), "OBJ writer: a face with texture 3 of 3 was not added\r\n"
                   "OBJ writer: a face with texture -1 of 3 was not added\r\n");
}

TEST_F(ObjTest, WriterRefusesWhatCannotBeReadBack) {
  std::string path = dir.file("keep.obj");
  WriteText(path, "previous");
  const float inf = std::numeric_limits<float>::infinity();
  // Each build prepares a writer with one thing wrong. The first shows what is at stake: written
  // as it is, the name would end at the line break and the rest would be read as a face.
  struct Case { const char* why; std::function<void(OBJFileWrite&)> build; } cases[] = {
      {"a texture name holds a line break",
       [](OBJFileWrite& w) { w.AddTexture("a.tga\nf 1 2 3"); }},
      {"an entity name holds a line break",
       [](OBJFileWrite& w) { w.AddTexture("a.tga"); w.m_entities[0]->m_name = "x\ry"; }},
      {"a position is not a finite number",
       [&](OBJFileWrite& w) { w.AddTexture("a"); w.AddFace(0, Vert(inf, 0, 0, 0, 0), Vert(1, 0, 0, 0, 0), Vert(0, 1, 0, 0, 0), true); }},
      {"a texture coordinate is not a finite number",
       [&](OBJFileWrite& w) { w.AddTexture("a"); w.AddFace(0, Vert(0, 0, 0, NAN, 0), Vert(1, 0, 0, 0, 0), Vert(0, 1, 0, 0, 0), true); }},
      {"a normal is not a finite number",
       [&](OBJFileWrite& w) { w.AddTexture("a"); w.AddFace(0, Vert(0, 0, 0, 0, 0, -inf), Vert(1, 0, 0, 0, 0), Vert(0, 1, 0, 0, 0), true); }},
      {"a face refers outside its entity",
       [](OBJFileWrite& w) {
         w.AddTexture("a");
         w.AddFace(0, Vert(0, 0, 0, 0, 0), Vert(1, 0, 0, 0, 0), Vert(0, 1, 0, 0, 0), true);
         w.m_entities[0]->m_polyGroups[0].m_faces[0].corner[1].point = 3;
       }},
  };
  std::string want;
  for (const Case& c : cases) {
    OBJFileWrite w;
    c.build(w);
    EXPECT_FALSE(w.Write(CString(path))) << c.why;
    want += "Unable to write the OBJ file " + path + ": " + c.why + "\r\n";
  }
  EXPECT_EQ(ReadText(path), "previous");
  OBJFileWrite w;
  w.AddTexture("a");
  std::string missing = dir.file("no/such/folder/x.obj");
  EXPECT_FALSE(w.Write(CString(missing)));
  want += "Unable to write the OBJ file " + missing + "\r\n";
  EXPECT_EQ(Log(), want);
  // Makes sure that the directory has entries, or the loop after it would check nothing. The loop
  // accepts only keep.obj and test.log, so a file left behind by a failed write is found.
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator(), false);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(entry.path().filename() == "keep.obj" || entry.path().filename() == "test.log") << entry.path();
}

TEST_F(ObjTest, AnEmptyWriterWritesAnEmptyFile) {
  // Without AddTexture or AddFace there is no entity, so not even an o line is written, and Write
  // still reports success.
  OBJFileWrite w;
  std::string path = dir.file("empty.obj");
  ASSERT_TRUE(w.Write(CString(path)));
  EXPECT_EQ(ReadText(path), "");
}

// Mode 2 deletes the entities (LeakSanitizer reports them otherwise), and a
// copy of such a writer owns copies, so nothing is deleted twice.
TEST_F(ObjTest, OwningWriterDeletesItsEntitiesAndCopiesOwnTheirOwn) {
  OBJFileWrite a;
  EXPECT_EQ(a.m_nOwnership, OBJFileWrite::kOwnsEntities);
  a.AddTexture("a.tga");
  a.AddFace(0, Vert(0, 0, 0, 0, 0), Vert(1, 0, 0, 0, 0), Vert(0, 1, 0, 0, 0), true);
  // In the owning mode, a new entity pushed into the list belongs to the writer from then on, so
  // the test does not delete it. A null entry has to come through copying as null.
  a.m_entities.push_back(new CObjFileEntity);
  a.m_entities.back()->m_name = "extra";
  a.m_entities.push_back(nullptr);
  {
    OBJFileWrite b(a);
    OBJFileWrite c;
    // Gives c something of its own, which the assignment has to delete when it takes over copies
    // of a's entities.
    c.AddTexture("other");
    c = a;
    for (OBJFileWrite* copy : {&b, &c}) {
      ASSERT_EQ(copy->m_entities.size(), 3u);
      EXPECT_NE(copy->m_entities[0], a.m_entities[0]);
      EXPECT_NE(copy->m_entities[1], a.m_entities[1]);
      EXPECT_EQ(copy->m_entities[2], nullptr);
      EXPECT_EQ(copy->m_entities[1]->m_name, "extra");
      EXPECT_EQ(copy->m_nOwnership, OBJFileWrite::kOwnsEntities);
      // The copy goes on filling its own copy of the writer's entity.
      ASSERT_TRUE(copy->AddFace(0, Vert(0, 0, 0, 0, 0), Vert(2, 0, 0, 0, 0), Vert(0, 2, 0, 0, 0), true));
      EXPECT_EQ(copy->m_entities[0]->FaceCount(), 2);
      // Three copied points plus two: the new face's (0, 0, 0) is already there and is shared.
      EXPECT_EQ(copy->m_entities[0]->m_points.GetSize(), 5);
    }
  }
  EXPECT_EQ(a.m_entities[0]->FaceCount(), 1);
}

TEST_F(ObjTest, NonOwningWriterLeavesTheEntitiesAlive) {
  CObjFileEntity* e = new CObjFileEntity;
  {
    OBJFileWrite w;
    w.m_nOwnership = 0;
    w.m_entities.push_back(e);
    // Copies of a non-owning writer take over the mode as well as the pointers; three writers then
    // hold e, and none of them may delete it.
    OBJFileWrite copy(w);
    EXPECT_EQ(copy.m_entities, w.m_entities);  // the pointers, not the entities
    EXPECT_EQ(copy.m_nOwnership, 0);
    OBJFileWrite assigned;
    assigned = w;
    EXPECT_EQ(assigned.m_entities[0], e);
  }
  e->m_name = "still alive";  // AddressSanitizer reports a use after free otherwise
  e->m_points.Add(OBJPoint{1, 2, 3, 1, 1, 1, 1});
  EXPECT_EQ(e->m_points.GetSize(), 1);
  delete e;
}

// Every prefix of a written file reads without a fault, and every face that
// comes back refers inside its entity.
TEST_F(ObjTest, EveryPrefixOfAFileReadsCleanly) {
  OBJFileWrite w;
  w.AddTexture("a.tga");
  w.AddTexture("b c.tga");
  for (int i = 0; i < 6; ++i)
    w.AddFace(i % 2, Vert(float(i), 0.5f, -1, 0.25f, 0.75f, 0, 1, 0), Vert(1, float(i), 0, 1, 0),
              Vert(0, 1, float(i) * 0.1f, 0, 1), i % 3 == 0);
  std::string full = dir.file("full.obj");
  ASSERT_TRUE(w.Write(CString(full)));
  std::string text = ReadText(full);
  // The lengths run from 0 to the whole text, so the cuts fall inside keywords, numbers, names and
  // indices. A cut may cost faces or change values; the check inside Triangles demands that each
  // face that is returned still converts.
  for (size_t n = 0; n <= text.size(); ++n) {
    const std::span<const uint8_t> prefix(reinterpret_cast<const uint8_t*>(text.data()), n);
    OBJFile f(prefix, 1, 1.0f, "prefix.obj");
    int faces = 0;
    for (CObjFileEntity* e : AllEntities(f))
      for (int g = 0; g < e->m_polyGroups.GetSize(); ++g) {
        std::vector<Tri> t = Triangles(f, e, g);
        faces += int(t.size());
      }
    // The number of faces is known for the complete text only; a shorter one may have lost some.
    if (n == text.size()) {
      EXPECT_EQ(faces, 6);
    }
  }
  // The file read from disk gives what its bytes give.
  OBJFile fromFile(full.c_str(), 1, 1.0f);
  OBJFile fromBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 1, 1.0f);
  std::vector<CObjFileEntity*> a = AllEntities(fromFile), b = AllEntities(fromBytes);
  ASSERT_EQ(a.size(), b.size());
  for (size_t e = 0; e < a.size(); ++e)
    for (int g = 0; g < a[e]->m_polyGroups.GetSize(); ++g) {
      std::vector<Tri> ta = Triangles(fromFile, a[e], g), tb = Triangles(fromBytes, b[e], g);
      ASSERT_EQ(ta.size(), tb.size());
      for (size_t i = 0; i < ta.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameBits(ta[i].v[k], tb[i].v[k]));
    }
}
