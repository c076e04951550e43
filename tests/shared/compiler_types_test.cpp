/*
 * Pins down the behaviour of the compiler's basic types: file handles, packed records, points,
 * point tables, faces and course objects. The handle tests open real files in a temporary
 * directory and ask the system whether the descriptor outlives its object. The record tests set
 * values through the methods and read them back through getters or raw bytes, so a change of
 * packing, masking or rounding shows up. Point and face equality means the same object here, not
 * the same contents.
 */
#include "shared/CompilerTypes.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/assettools/Log.h"
#include "platform/win/LowIo.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// F_GETFD only reads the descriptor's flags, so the probe has no effect on an open file; it fails
// with -1 once the number is closed.
bool HandleIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Collects the log entries written while it lives.
}  // namespace

TEST(TFileHandle, NewHandleIsClosedAndOwned) {
  TFile f;
  EXPECT_EQ(+f.m_hFile, -1);
  EXPECT_EQ(+f.m_bOwnsHandle, 1);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(offsetof(TFile, m_hFile), 0u);
  EXPECT_EQ(offsetof(TFile, m_bOwnsHandle), 4u);
}

TEST(TFileHandle, OpensThroughThePathLayerAndClosesWhenOwned) {
  TempDir dir;
  // Maps drive D to the temporary directory, so D:\out.bin ends up as out.bin there. It has to be
  // in place before Open looks the path up.
  ScopedEnv drives("TALLOWMERE_DRIVES", ("D=" + dir.path()).c_str());
  int fd;
  {
    TFile f;
    ASSERT_TRUE(f.Open("D:\\out.bin", _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    fd = f.m_hFile;
    EXPECT_EQ(_write(fd, "\r\n\x1A", 3), 3);  // binary: no translation
    EXPECT_TRUE(HandleIsOpen(fd));
  }
  // Checked before ReadBytes opens a file, because the system hands out the lowest free descriptor
  // and could reuse this number.
  EXPECT_FALSE(HandleIsOpen(fd));
  EXPECT_EQ(Hex(ReadBytes(dir.file("out.bin"))), "0D 0A 1A");
}

TEST(TFileHandle, OpenFailsWithoutSideEffects) {
  TempDir dir;
  WriteText(dir.file("a.bin"), "a");
  WriteText(dir.file("b.bin"), "b");
  TFile f;
  ASSERT_TRUE(f.Open(dir.file("a.bin").c_str(), _O_RDONLY, 0));
  const int first = f.m_hFile;
  // A second open while a file is open changes nothing.
  EXPECT_FALSE(f.Open(dir.file("b.bin").c_str(), _O_RDWR | _O_TRUNC, 0));
  EXPECT_EQ(+f.m_hFile, first);
  // The refused call asked for _O_TRUNC, so the surviving "b" shows that it was turned down before
  // the file was touched. The read below then shows that the handle still belongs to a.bin.
  EXPECT_EQ(ReadText(dir.file("b.bin")), "b");
  char c = 0;
  EXPECT_EQ(_read(f.m_hFile, &c, 1), 1);
  EXPECT_EQ(c, 'a');

  TFile missing;
  // The directory "none" does not exist, so the open fails and the handle must keep its closed
  // value of -1.
  EXPECT_FALSE(missing.Open(dir.file("none/x.bin").c_str(), _O_RDONLY, 0));
  EXPECT_EQ(+missing.m_hFile, -1);
}

TEST(TFileHandle, AHandleNotOwnedStaysOpen) {
  TempDir dir;
  int fd;
  {
    TFile f;
    f.m_bOwnsHandle = 0;
    ASSERT_TRUE(f.Open(dir.file("kept.bin").c_str(), _O_WRONLY | _O_CREAT, _S_IREAD | _S_IWRITE));
    fd = f.m_hFile;
    EXPECT_EQ(+f.m_bOwnsHandle, 0);  // Open leaves ownership alone
  }
  EXPECT_TRUE(HandleIsOpen(fd));
  // Nobody else closes this descriptor: with m_bOwnsHandle at 0 the TFile destructor leaves it to
  // the caller.
  _close(fd);
}

TEST(TFileHandle, CourseFileClosesItsHandleAndDeletesItsHeader) {
  TempDir dir;
  int fd;
  {
    CourseFileC course;
    EXPECT_EQ(+course.m_hFile, -1);
    // Unlike a plain TFile, a course file starts with the ownership flag at 0, yet its handle is
    // closed at the end of the scope.
    EXPECT_EQ(+course.m_bOwnsHandle, 0);
    EXPECT_EQ(course.GetCourse(), nullptr);
    ASSERT_TRUE(course.Open(dir.file("c.qzk").c_str(), _O_RDWR | _O_CREAT, _S_IREAD | _S_IWRITE));
    fd = course.m_hFile;
    // The course file takes ownership of this header, so it must come from new and must not be
    // deleted here.
    course.m_pCourse = new tagCourse();
    course.m_pCourse->m_version = 3;
    EXPECT_EQ(course.GetCourse()->GetVersion(), 3);
  }
  EXPECT_FALSE(HandleIsOpen(fd));  // the leak checker sees the header go
}

TEST(CompilerRecords, PackedSizesAndOffsets) {
  EXPECT_EQ(sizeof(Vertex_s), 13u);
  EXPECT_EQ(offsetof(Vertex_s, m_x), 1u);
  EXPECT_EQ(sizeof(FaceClass), 58u);
  // The records are packed, so fields may stand at unaligned offsets. In FaceClass the nine shadow
  // points of 4 bytes run from 20 to 55, leaving two bytes up to the size of 58.
  EXPECT_EQ(offsetof(FaceClass, m_patch), 2u);
  EXPECT_EQ(offsetof(FaceClass, m_flags), 16u);
  EXPECT_EQ(offsetof(FaceClass, m_shadowId), 17u);
  EXPECT_EQ(offsetof(FaceClass, m_shadow), 20u);
  EXPECT_EQ(sizeof(CourseObject_c), 25u);
  EXPECT_EQ(offsetof(CourseObject_c, m_id), 2u);
  EXPECT_EQ(offsetof(CourseObject_c, m_widthNum), 8u);
  EXPECT_EQ(offsetof(CourseObject_c, m_widthDen), 10u);
  EXPECT_EQ(offsetof(CourseObject_c, m_x), 12u);
  EXPECT_EQ(offsetof(CourseObject_c, m_z), 20u);
  EXPECT_EQ(offsetof(CourseObject_c, m_structure), 24u);
  EXPECT_EQ(sizeof(BitmapInfoC), 8u);
  EXPECT_EQ(sizeof(Object3DInfoC), 20u);
}

TEST(CompilerRecords, VertexSetsAndCopies) {
  Vertex_s v(1, 2, 3, 7);
  EXPECT_EQ(+v.m_flag, 7);
  v.SetFlag(9);
  Vertex_s w;
  w = v;
  EXPECT_EQ(+w.m_flag, 9);
  // The plus makes a temporary value. EXPECT_EQ takes its arguments by reference, and a reference
  // cannot bind to an unaligned packed member.
  EXPECT_EQ(+w.m_z, 3);
}

TEST(CompilerPoint, UidSplitsIntoPatchAndPatchId) {
  Point3DClass p;
  // The patch goes into the upper 16 bits and the patch id into the lower 16. Both halves read
  // back unsigned, so 0xFFFF0001 gives patch 65535 and not -1.
  p.SetUID((2 << 16) | 5);
  EXPECT_EQ(p.GetPatch(), 2);
  EXPECT_EQ(p.GetPatchId(), 5);
  EXPECT_EQ(p.UID1(), (2 << 16) | 5);
  p.SetUID(static_cast<int>(0xFFFF0001u));
  EXPECT_EQ(p.GetPatch(), 0xFFFF);
  EXPECT_EQ(p.GetPatchId(), 1);
  EXPECT_EQ(static_cast<uint32_t>(p.UID1()), 0xFFFF0001u);
  p.SetPatch(7);
  p.SetPatchId(8);
  EXPECT_EQ(p.UID1(), (7 << 16) | 8);
}

// Values outside the int range are clamped to its ends and NaN becomes 0. A bare cast from float
// is undefined for those inputs, so the conversion has to handle them itself.
TEST(CompilerPoint, CoordinatesTruncateTowardZero) {
  struct Case {
    float value;
    int expected;
  } cases[] = {
      {-2.7f, -2}, {2.7f, 2}, {-0.5f, 0}, {100.0f, 100}, {3e9f, 2147483647}, {-3e9f, -2147483647 - 1},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    Point3DClass p;
    p.SetCoordXYZ(c.value, c.value, c.value);
    EXPECT_EQ(p.CoordX(), c.expected) << c.value;
    int x, y, z;
    p.CoordXYZ(x, y, z);
    EXPECT_EQ(z, c.expected) << c.value;
  }
}

TEST(CompilerPoint, BuiltFromAVertexAndReadBackIntoOne) {
  const D3DVERTEX in{1.5f, -2, 3, 0, 1, 0, 0.25f, 0.75f};
  Point3DClass p(in);
  EXPECT_TRUE(p.HasTexturePt());
  EXPECT_TRUE(p.IsTextPtEqual(0.25f, 0.75f));
  p.SetColor(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(+p.m_blue, 0.3f);
  D3DVERTEX out{};
  p.Get(out);
  // The colour set above is kept apart from the vertex, so the round trip still returns the input
  // byte for byte.
  EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0);
  p.AddPolyNorm(1, 1, 1);
  p.OffsetTexturePts(0.5f, -0.5f);
  float u, v;
  p.GetTexturePt(u, v);
  EXPECT_EQ(u, 0.75f);
  EXPECT_EQ(v, 0.25f);
  p.Get(out);
  // The normal is summed, not replaced or normalised: ny was 1 and AddPolyNorm added 1. Callers
  // that need a unit normal must scale it themselves.
  EXPECT_EQ(+out.ny, 2);
  Point3DClass q(p);
  EXPECT_FALSE(q == p);  // another object
  EXPECT_TRUE(p == p);
  EXPECT_EQ(q.FloatX(), 1.5f);
  EXPECT_FALSE(Point3DClass().HasTexturePt());
}

TEST(CompilerPoint, FlagsTakeTheLowEightBitsOfTheMask) {
  Point3DClass p;
  p.SetFlag(0x104);
  EXPECT_EQ(+p.m_flags, 0x04);
  // The mask is cut to eight bits before the test, so 0x100 becomes 0 and can never match.
  EXPECT_EQ(p.IsFlagSet(0x100), 0);
  EXPECT_EQ(p.IsFlagSet(0x04), 0x04);
  EXPECT_FALSE(p.isRef());
}

TEST(CompilerPoint, ReferenceForwardsReadsAndRefusesChanges) {
  LogCapture log;
  Point3DClass target(D3DVERTEX{4, 5, 6, 0, 0, 1, 0.5f, 0.5f});
  Point3DRef ref(&target);
  EXPECT_TRUE(ref.isRef());
  EXPECT_EQ(ref.GetRef(), &target);
  float x, y, z;
  ref.FloatXYZ(x, y, z);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(ref.CoordZ(), 6);
  EXPECT_TRUE(ref == target);
  // The comparison sets the address of the target against the address of the right-hand side. The
  // reference itself is another object than its target, so it is not even equal to itself.
  EXPECT_FALSE(ref == ref);
  // The id is the target's address cut to 32 bits, so on a 64-bit build it is not a full pointer.
  EXPECT_EQ(ref.UID(), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&target)));
  ref.SetTexturePt(0.125f, 0.375f);  // forwarded
  EXPECT_TRUE(target.IsTextPtEqual(0.125f, 0.375f));
  EXPECT_TRUE(ref.IsTextPtEqual(0.125f, 0.375f));

  // Calling through the base type makes sure that virtual dispatch reaches the versions of
  // Point3DRef, as it would for code that only knows Point3DClass.
  Point3DClass& asBase = ref;
  asBase.SetCoordXYZ(9, 9, 9);
  asBase.AddPolyNorm(1, 1, 1);
  asBase.OffsetTexturePts(1, 1);
  ref.SetPatchCoords(3, 4);
  EXPECT_EQ(target.FloatX(), 4);
  EXPECT_EQ(+target.m_nz, 1);
  float u, v;
  target.GetTexturePt(u, v);
  EXPECT_EQ(u, 0.125f);
  // Four changing calls follow the forwarded SetTexturePt, but the log holds three lines, so at
  // least one of them writes nothing. The target's position, normal and texture point stay as they
  // were.
  EXPECT_EQ(log.Text(), "Virtual Func\r\nVirtual Func\r\nVirtual Func\r\n");
}

TEST(CompilerPointTable, ConstructorSizesTheArray) {
  struct Case {
    int n, capacity, step;
  } cases[] = {{1, 2, 1}, {9, 10, 4}, {0, 1, 1}, {2, 3, 1}, {100, 101, 50}};
  for (const Case& c : cases) {
    PointTable t(c.n);
    EXPECT_EQ(t.Capacity(), c.capacity) << c.n;
    EXPECT_EQ(t.GrowthStep(), c.step) << c.n;
    EXPECT_EQ(t.GetItemsInContainer(), 0);
    EXPECT_EQ(t.ReadingPosition(), 0);
    EXPECT_EQ(+t.m_lowerBound, 0);
    EXPECT_GT(t.MinX(), t.MaxX());  // extents reset
  }
}

// The table holds plain pointers, here to points on the stack, so neither a copy nor a destructor
// may delete them. Starting to read sets the position to the number of points, 2, and copies carry
// that position along.
TEST(CompilerPointTable, CopiesShareThePointsAndReadingStartsAtTheEnd) {
  Point3DClass a, b;
  PointTable t(4);
  t.m_points = {&a, &b};
  t.m_minX = -1;
  t.m_rangeZ = 7;
  t.BeginReadingStructs();
  EXPECT_EQ(t.ReadingPosition(), 2);
  PointTable copy(t);
  EXPECT_EQ(+copy.m_points[1], &b);
  EXPECT_EQ(copy.MinX(), -1);
  EXPECT_EQ(copy.RangeZ(), 7);
  EXPECT_EQ(copy.ReadingPosition(), 2);
  PointTable other(1);
  other = t;
  EXPECT_EQ(other.Capacity(), 5);
  EXPECT_EQ(+other.m_points[0], &a);
}

TEST(CompilerFace, FlagsShadowsAndIds) {
  FaceClass f;
  f.m_flags = 0;
  f.SetFlag(0x101);
  EXPECT_EQ(+f.m_flags, 0x01);
  EXPECT_EQ(f.IsFlagSet(0x100), 0);
  EXPECT_EQ(f.IsFlagSet(0x01), 1);
  f.SetFlag(0x06);
  // ClearFlag cuts its mask as well: 0x102 becomes 0x02, and 0x07 without it leaves 0x05.
  f.ClearFlag(0x102);
  EXPECT_EQ(+f.m_flags, 0x05);
  f.SetId(-3);
  f.SetPatch(12);
  EXPECT_EQ(f.GetId(), -3);
  EXPECT_EQ(f.GetPatch(), 12);
  EXPECT_EQ(f.NumPoints(), 3);
  EXPECT_FALSE(f.isRef());
  EXPECT_EQ(f.GetFaceRef(), nullptr);
  f.SetShadowId(2, 0xAB);
  EXPECT_EQ(f.GetShadowId(2), 0xAB);
  f.SetShadowPoint(2, 1, -5, 6);
  const tagShadowCoord1 s = f.GetShadowPoint(2, 1);
  EXPECT_EQ(+s.a, -5);
  EXPECT_EQ(+s.b, 6);
  int16_t stored[2];
  std::memcpy(stored, reinterpret_cast<uint8_t*>(&f) + 20 + 4 * 7, 4);  // point 3 x 2 + 1
  EXPECT_EQ(stored[0], -5);
  FaceClass g;
  g = f;
  EXPECT_EQ(std::memcmp(&f, &g, sizeof(f)), 0);
  // All bytes agree, yet the faces differ, because equality compares identity.
  EXPECT_FALSE(g == f);
}

TEST(CompilerCourseObject, WidthOrderAndStructureFlag) {
  struct Case {
    int16_t height, num, den;
    int expected;
  } cases[] = {{10, 3, 4, 7}, {-10, 3, 4, -7}, {10, -3, 4, -7}, {5, 2, 1, 10}, {10, 3, 0, 0}};
  for (const Case& c : cases) {
    CourseObject_c o;
    o.m_height = c.height;
    o.m_widthNum = c.num;
    o.m_widthDen = c.den;
    EXPECT_EQ(o.GetWidth(), c.expected) << c.height << " " << c.num << "/" << c.den;
  }
  CourseObject_c a, b;
  a.SetId(0xFFFF);  // -1 as int16
  b.SetId(2);
  EXPECT_EQ(a.GetId(), -1);
  // Objects are ordered by signed id. Compared as unsigned, 0xFFFF would sort after 2.
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  a.m_structure = 0;
  EXPECT_EQ(a.IsStructObject(), 0);
  a.MakeStructObject();
  EXPECT_EQ(a.IsStructObject(), 1);
  a.m_x = 11;
  a.m_z = -4;
  a.m_height = 3;
  EXPECT_EQ(a.GetX(), 11);
  EXPECT_EQ(a.GetZ(), -4);
  EXPECT_EQ(a.GetHeight(), 3);
}

TEST(CompilerBitmapInfo, EqualityAndConstruction) {
  BitmapInfoC a(1, 2), b(1, 2), c(1, 3);
  EXPECT_EQ(a == b, 1);
  EXPECT_EQ(a == c, 0);
  Object3DInfoC o(4, 5);
  EXPECT_EQ(+o.m_first, 4);
  EXPECT_EQ(+o.m_second, 5);
  Object3DInfoC p;
  p = o;
  EXPECT_EQ(p == o, 1);
}
