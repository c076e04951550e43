/*
 * Tests Patch_s, which holds a patch's coordinates and turns loose textured triangles into a
 * tagPolyObject. Points go in through AddStructurePoly, Build runs the conversion, and the tests
 * then read the groups, triangle indices and vertices of the result. The thresholds for merging
 * near points are static and so shared by all patches, which is why tests set them through a guard
 * that puts zeros back. The last test follows an object through writing to disk and the check of
 * its stored form.
 */
#include "platform/coursecompiler/Patch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win/LowIo.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// Built objects are released through DeletePolyObject, not plain delete. unique_ptr skips the
// deleter for null, so an empty build result needs no special care.
struct ObjectDeleter {
  void operator()(tagPolyObject* p) const { DeletePolyObject(p); }
};
using ObjectPtr = std::unique_ptr<tagPolyObject, ObjectDeleter>;

// Tests never delete these points: AddStructurePoly takes them over, even when it refuses the
// triangle. One point may serve several triangles.
Point3DClass* NewPoint(float x, float y, float z, float u = 0, float v = 0) {
  return new Point3DClass(D3DVERTEX{x, y, z, 0, 1, 0, u, v});
}

ObjectPtr Build(Patch_s& patch) {
  // Starting from a non-null pointer makes a null result meaningful: the call must have set it.
  // The value is never dereferenced here.
  tagPolyObject* object = reinterpret_cast<tagPolyObject*>(&patch);  // anything but null
  patch.PolyObjFromStructPolys(object, 666);
  return ObjectPtr(object);
}

// Restores the thresholds every test starts from.
struct Thresholds {
  // As a scoped object it also resets the thresholds when a failed ASSERT leaves the test early,
  // so later tests are not affected.
  Thresholds(float x, float y, float z) { Patch_s::SetDuplicatePointThresholds(x, y, z); }
  ~Thresholds() { Patch_s::SetDuplicatePointThresholds(0, 0, 0); }
};
}  // namespace

TEST(PatchCoords, WidthAndDepthTruncateTowardZero) {
  Patch_s p;
  p.SetCoords(1.5f, -2.5f, 2.9f, -2.9f);
  // The unary plus yields a plain value, so EXPECT_EQ binds its reference to a temporary and not
  // to the field. Rounding down would give -3 for the depth of -2.9; truncation gives -2.
  EXPECT_EQ(+p.m_width, 2);
  EXPECT_EQ(+p.m_depth, -2);
  float x, z, w, d;
  p.GetCoords(x, z, w, d);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(z, -2.5f);
  EXPECT_EQ(w, 2.0f);
  EXPECT_EQ(d, -2.0f);
  p.SetWD(7.99f, 0.5f);
  p.GetWD(w, d);
  EXPECT_EQ(w, 7.0f);
  EXPECT_EQ(d, 0.0f);
  p.SetXZ(3, 4, -5, 6);
  p.GetXZ(x, z);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(z, 4);
  EXPECT_EQ(+p.m_width, -5);
  EXPECT_EQ(+p.m_depth, 6);
  p.SetFileOffset(1234);
  EXPECT_EQ(+p.m_fileOffset, 1234);
  Patch_s q;
  EXPECT_TRUE(p == p);
  EXPECT_FALSE(p == q);
}

TEST(PatchBuild, NoTrianglesGiveNoObject) {
  Patch_s patch;
  ObjectPtr o = Build(patch);
  EXPECT_EQ(o, nullptr);
  Point3DClass* a = NewPoint(0, 0, 0);
  EXPECT_EQ(patch.AddStructurePoly(a, nullptr, a, 1), 0);  // refused, the point still taken
  EXPECT_EQ(Build(patch), nullptr);
}

TEST(PatchBuild, OneGroupPerTextureInFirstUseOrderWithSharedCorners) {
  Patch_s patch;
  Point3DClass* a = NewPoint(0, 0, 0, 0, 0);
  Point3DClass* b = NewPoint(1, 0, 0, 1, 0);
  Point3DClass* c = NewPoint(0, 0, 1, 0, 1);
  Point3DClass* d = NewPoint(1, 2, 1, 1, 1);
  Point3DClass* e = NewPoint(-3, 0, 5, 0.5f, 0.5f);
  EXPECT_EQ(patch.AddStructurePoly(a, b, c, 5), 1);
  EXPECT_EQ(patch.AddStructurePoly(c, b, e, 2), 1);
  EXPECT_EQ(patch.AddStructurePoly(b, d, c, 5), 1);
  a->SetColor(1, 0, 0, 1);
  b->SetColor(0, 1, 0, 0.5f);  // a colour set after adding counts
  ObjectPtr o = Build(patch);
  ASSERT_TRUE(o);
  ASSERT_TRUE(o->IsBuiltInMemory());
  ASSERT_EQ(+o->m_numGroups, 2);
  EXPECT_EQ(std::string(o->Name()), "");

  // Texture 5 first: vertices a b c d, triangles (0 1 2) (1 3 2).
  const tagPolyGroup* g0 = o->Group(0);
  EXPECT_EQ(+g0->m_texture, 5);
  EXPECT_EQ(+g0->m_numPolys, 2);
  EXPECT_EQ(+g0->m_numPoints, 4);
  const tagPolyTriangle* t0 = o->PolysOf(0);
  EXPECT_EQ(+t0[0].v[0], 0);
  EXPECT_EQ(+t0[0].v[1], 1);
  EXPECT_EQ(+t0[0].v[2], 2);
  EXPECT_EQ(+t0[1].v[0], 1);
  EXPECT_EQ(+t0[1].v[1], 3);
  EXPECT_EQ(+t0[1].v[2], 2);
  const TerrainVertex* v0 = o->PointsOf(0);
  EXPECT_EQ(+v0[3].y, 2);
  EXPECT_EQ(+v0[3].u, 1);
  EXPECT_EQ(+v0[3].v2, 1);
  // Colours are packed as alpha, red, green, blue. An alpha of 0.5 is 127.5 of 255 and becomes
  // 0x80; `c`, which never had a colour set, comes out opaque white.
  EXPECT_EQ(+v0[0].color, 0xFFFF0000u);
  EXPECT_EQ(+v0[1].color, 0x8000FF00u);
  EXPECT_EQ(+v0[2].color, 0xFFFFFFFFu);

  // Texture 2: its own numbering c b e.
  EXPECT_EQ(+o->Group(1)->m_texture, 2);
  EXPECT_EQ(+o->Group(1)->m_numPoints, 3);
  EXPECT_EQ(+o->PolysOf(1)[0].v[2], 2);
  EXPECT_EQ(+o->PointsOf(1)[2].x, -3);

  // The bounds span both groups: -3 and 5 come from `e` in the texture 2 group, the greatest y
  // from `d` in the texture 5 group.
  EXPECT_EQ(+o->m_minX, -3);
  EXPECT_EQ(+o->m_maxX, 1);
  EXPECT_EQ(+o->m_maxY, 2);
  EXPECT_EQ(+o->m_maxZ, 5);
  EXPECT_EQ(+o->m_minZ, 0);
}

// The two corners at (1, 0, 0) have equal values yet still count twice, giving 6 vertices: without
// thresholds, only the same point object is shared between triangles.
TEST(PatchBuild, DistinctPointsAtOnePlaceStaySeparateWithoutThresholds) {
  Patch_s patch;
  patch.AddStructurePoly(NewPoint(0, 0, 0, 0.25f, 0), NewPoint(1, 0, 0), NewPoint(0, 0, 1), 0);
  patch.AddStructurePoly(NewPoint(0, 0, 0, 0.75f, 0), NewPoint(1, 0, 0), NewPoint(0, 1, 0), 0);
  ObjectPtr o = Build(patch);
  ASSERT_TRUE(o);
  EXPECT_EQ(+o->Group(0)->m_numPoints, 6);
}

TEST(PatchBuild, ThresholdsMergeNearPointsOnAllThreeAxes) {
  struct Case {
    float tx, ty, tz;
    int expectedPoints;
  } cases[] = {
      {0.01f, 0.01f, 0.01f, 4},  // 0.005 apart: merged
      {0.001f, 0.01f, 0.01f, 5}, // the first pair differs in x by more than its threshold
      {0.01f, 0.01f, 0, 6},      // 0 on an axis: identical points only
      {0.005f, 0.01f, 0.01f, 5}, // 0.005 apart is not closer than 0.005
  };
  for (const Case& c : cases) {
    Thresholds t(c.tx, c.ty, c.tz);
    float x, y, z;
    Patch_s::GetDuplicatePointThresholds(x, y, z);
    EXPECT_EQ(x, c.tx);
    EXPECT_EQ(z, c.tz);
    Patch_s patch;
    // Two pairs can merge: the first corners, 0.005 apart in x, and the second corners, 0.004
    // apart in y. Both merging leaves 6 - 2 = 4 vertices, one leaves 5. The first pair differs in
    // u as well, which doesn't prevent merging.
    patch.AddStructurePoly(NewPoint(0, 0, 0, 0, 0), NewPoint(1, 0, 0), NewPoint(0, 0, 1), 0);
    patch.AddStructurePoly(NewPoint(0.005f, 0, 0, 0.5f, 0), NewPoint(1, 0.004f, 0), NewPoint(3, 3, 3), 0);
    ObjectPtr o = Build(patch);
    ASSERT_TRUE(o);
    EXPECT_EQ(+o->Group(0)->m_numPoints, c.expectedPoints) << c.tx << " " << c.ty << " " << c.tz;
    if (c.expectedPoints == 4) {
      // The merged corners use the first point's vertex.
      EXPECT_EQ(+o->PolysOf(0)[1].v[0], 0);
      EXPECT_EQ(+o->PolysOf(0)[1].v[1], 1);
      // The third corner is new and follows vertices 0 to 2 of the first triangle.
      EXPECT_EQ(+o->PolysOf(0)[1].v[2], 3);
      EXPECT_EQ(+o->PointsOf(0)[0].u, 0);
    }
  }
}

// Both triangles have identical corners, well within the thresholds, but each group needs vertices
// of its own.
TEST(PatchBuild, MergingNeverCrossesTextures) {
  Thresholds t(1, 1, 1);
  Patch_s patch;
  patch.AddStructurePoly(NewPoint(0, 0, 0), NewPoint(5, 0, 0), NewPoint(0, 0, 5), 1);
  patch.AddStructurePoly(NewPoint(0, 0, 0), NewPoint(5, 0, 0), NewPoint(0, 0, 5), 2);
  ObjectPtr o = Build(patch);
  ASSERT_TRUE(o);
  ASSERT_EQ(+o->m_numGroups, 2);
  EXPECT_EQ(+o->Group(0)->m_numPoints, 3);
  EXPECT_EQ(+o->Group(1)->m_numPoints, 3);
}

TEST(PatchBuild, ATextureNeedingMoreThan65535VerticesIsSplitNotTruncated) {
  // The first group takes 21845 whole triangles, 65535 vertices with a highest index of 65534. The
  // remaining triangle opens a second group of the same texture, placed before the group of
  // texture 4.
  constexpr int kTriangles = 21846;  // 65538 distinct corners
  Patch_s patch;
  for (int i = 0; i < kTriangles; ++i)
    patch.AddStructurePoly(NewPoint(float(i), 0, 0), NewPoint(float(i), 1, 0), NewPoint(float(i), 0, 1), 3);
  patch.AddStructurePoly(NewPoint(0, 9, 9), NewPoint(1, 9, 9), NewPoint(2, 9, 9), 4);
  ObjectPtr o = Build(patch);
  ASSERT_TRUE(o);
  ASSERT_EQ(+o->m_numGroups, 3);
  EXPECT_EQ(+o->Group(0)->m_texture, 3);
  EXPECT_EQ(+o->Group(0)->m_numPoints, 65535);
  EXPECT_EQ(+o->Group(0)->m_numPolys, 21845);
  EXPECT_EQ(+o->Group(1)->m_texture, 3);
  EXPECT_EQ(+o->Group(1)->m_numPoints, 3);
  EXPECT_EQ(+o->Group(1)->m_numPolys, 1);
  EXPECT_EQ(+o->Group(2)->m_texture, 4);
  const tagPolyTriangle last = o->PolysOf(0)[21844];
  EXPECT_EQ(+last.v[2], 65534);
  EXPECT_EQ(+o->PointsOf(1)[0].x, float(kTriangles - 1));
}

TEST(PatchBuild, TheBuiltObjectWritesAStoredObjectThatChecksOut) {
  Patch_s patch;
  Point3DClass* a = NewPoint(0, 0, 0);
  patch.AddStructurePoly(a, NewPoint(1, 0, 0), NewPoint(0, 1, 0), 7);
  patch.AddStructurePoly(a, NewPoint(0, 0, 2), NewPoint(1, 1, 1), 8);
  ObjectPtr o = Build(patch);
  ASSERT_TRUE(o);
  o->SetName("shed.obj");
  TempDir dir;
  {
    // The file object's scope ends before the bytes are read back.
    TFile file;
    ASSERT_TRUE(file.Open(dir.file("o.bin").c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    ASSERT_TRUE(o->Write(file));
  }
  const std::vector<uint8_t> bytes = ReadBytes(dir.file("o.bin"));
  std::string problem;
  ASSERT_TRUE(CheckStoredPolyObject(bytes.data(), bytes.size(), &problem)) << problem;
  // A 61-byte header, 44 bytes for each of two groups, then per group one triangle of 6 bytes and
  // three vertices of 32: 61 + 88 + 204 = 353. Point `a` is written in both groups.
  ASSERT_EQ(bytes.size(), 61u + 2 * 44 + 2 * (6 + 3 * 32));
  // The stored form is read in place, so `bytes` must outlive `stored`. Its vertices are reached
  // with GetPoints, where objects built in memory use PointsOf.
  tagPolyObject* stored = const_cast<tagPolyObject*>(reinterpret_cast<const tagPolyObject*>(bytes.data()));
  EXPECT_EQ(+stored->Group(1)->m_texture, 8);
  EXPECT_EQ(+stored->GetPoints(1)[2].z, 1.0f);
  EXPECT_EQ(std::string(stored->Name()), "shed.obj");
}
