/*
 * Checks the 3D object record in both of its forms. An object built in memory keeps its polygon,
 * vertex and extended arrays apart from the packed bytes and is reached through PolysOf, PointsOf
 * and ExtendedInfoOf. The stored form holds offsets from the object's start, which GetPolys,
 * GetPoints and GetExtendedInfo turn into addresses. Write leads from the first form to the
 * second, and CheckStoredPolyObject has to accept stored bytes before their offsets are followed.
 * The tests go through layout, building, writing, reading back and refusal.
 */
#include "shared/PolyObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// Objects from CreateEmptyPolyObject have to go back through DeletePolyObject, which also frees
// their arrays, so the smart pointer calls it in place of a plain delete.
struct ObjectDeleter {
  void operator()(tagPolyObject* p) const { DeletePolyObject(p); }
};
using ObjectPtr = std::unique_ptr<tagPolyObject, ObjectDeleter>;

// Writes the object to a temporary file and returns what the file then holds. The result of Write
// goes to ok when the caller passes one; an object that Write refuses gives an empty vector.
std::vector<uint8_t> WriteToBytes(const tagPolyObject& object, bool* ok = nullptr) {
  TempDir dir;
  const std::string path = dir.file("object.bin");
  std::vector<uint8_t> bytes;
  {
    // The block ends the life of the file object before the path is read back.
    TFile file;
    // This must be EXPECT and not ASSERT, because a fatal assertion returns without a value and
    // does not compile in a function that returns one.
    EXPECT_TRUE(file.Open(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    const bool written = object.Write(file);
    if (ok) *ok = written;
  }
  return ReadBytes(path);
}

// Copies the value out because stored fields can stand at odd addresses, where a cast pointer
// would be misaligned. The offset is not checked: offset + sizeof(T) must lie within the bytes.
template <class T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}
}  // namespace

TEST(PolyObjectRecord, FieldsStandAtTheirOffsets) {
  EXPECT_EQ(offsetof(tagPolyObject, m_minX), 0x00u);
  EXPECT_EQ(offsetof(tagPolyObject, m_minY), 0x04u);
  EXPECT_EQ(offsetof(tagPolyObject, m_minZ), 0x08u);
  EXPECT_EQ(offsetof(tagPolyObject, m_maxX), 0x0Cu);
  EXPECT_EQ(offsetof(tagPolyObject, m_maxY), 0x10u);
  EXPECT_EQ(offsetof(tagPolyObject, m_maxZ), 0x14u);
  EXPECT_EQ(offsetof(tagPolyObject, m_numGroups), 0x18u);
  EXPECT_EQ(offsetof(tagPolyObject, m_lib1C), 0x1Cu);
  EXPECT_EQ(offsetof(tagPolyObject, m_lib20), 0x20u);
  EXPECT_EQ(offsetof(tagPolyObject, m_name), 0x24u);
  EXPECT_EQ(offsetof(tagPolyObject, m_nameEnd), 0x3Cu);
  // The groups follow the name's terminator directly, at the odd offset 61. The head is thus 61
  // bytes long, and with one group of 44 the record has 105.
  EXPECT_EQ(offsetof(tagPolyObject, m_groups), 0x3Du);
  EXPECT_EQ(offsetof(tagPolyGroup, m_lib00), 0x00u);
  EXPECT_EQ(offsetof(tagPolyGroup, m_polys), 0x04u);
  EXPECT_EQ(offsetof(tagPolyGroup, m_numPolys), 0x08u);
  EXPECT_EQ(offsetof(tagPolyGroup, m_points), 0x0Cu);
  EXPECT_EQ(offsetof(tagPolyGroup, m_numPoints), 0x10u);
  EXPECT_EQ(offsetof(tagPolyGroup, m_texture), 0x14u);
  EXPECT_EQ(offsetof(tagPolyGroup, m_extInfo), 0x18u);
  EXPECT_EQ(offsetof(tagPolyGroup, m_lib1C), 0x1Cu);
  EXPECT_EQ(sizeof(tagPolyObject), 105u);
  EXPECT_EQ(sizeof(tagPolyGroup), 44u);
}

TEST(PolyObjectRecord, ConstructorZeroesWhatItOwns) {
  alignas(8) uint8_t buffer[105];
  // The filler exposes bytes the constructor does not set. The loops below leave out the four
  // bytes at 0x1C and the first 0x1C bytes of the group, so nothing is required of those.
  std::memset(buffer, 0xCD, sizeof(buffer));
  ::new (buffer) tagPolyObject();
  for (int i = 0; i < 0x1C; ++i) EXPECT_EQ(buffer[i], 0) << i;
  for (int i = 0x20; i <= 0x3C; ++i) EXPECT_EQ(buffer[i], 0) << i;
  for (int i = 0x3D + 0x1C; i < 0x3D + 0x2C; ++i) EXPECT_EQ(buffer[i], 0) << i;
}

TEST(PolyObjectRecord, ExtentsGrowOneSideAtATime) {
  tagPolyObject o;
  // Setting the extents collapses the box to a single point; later points widen it.
  o.SetExtents(1, 2, 3);
  EXPECT_EQ(+o.m_minX, 1);
  EXPECT_EQ(+o.m_maxX, 1);
  // On x, -1 lies below the minimum and moves it; on y, 5 lies above the maximum and moves that;
  // on z, 3 equals both and moves neither.
  o.UpdateExtents(-1, 5, 3);
  EXPECT_EQ(+o.m_minX, -1);
  EXPECT_EQ(+o.m_maxX, 1);
  EXPECT_EQ(+o.m_minY, 2);
  EXPECT_EQ(+o.m_maxY, 5);
  EXPECT_EQ(+o.m_minZ, 3);
  EXPECT_EQ(+o.m_maxZ, 3);
  // The sizes are maximum minus minimum: 1 - (-1) = 2, 5 - 2 = 3 and 3 - 3 = 0.
  EXPECT_EQ(o.Width(), 2);
  EXPECT_EQ(o.Height(), 3);
  EXPECT_EQ(o.Depth(), 0);
  // From a collapsed box a value below moves only the minimum: the maximum
  // of an axis is never moved in the same call.
  tagPolyObject c;
  c.m_minX = 5, c.m_maxX = 0;  // inverted on purpose
  // 7 is not below the minimum of 5, so it is compared with the maximum of 0 and replaces it.
  c.UpdateExtents(7, 0, 0);
  EXPECT_EQ(+c.m_minX, 5);
  EXPECT_EQ(+c.m_maxX, 7);
  c.UpdateExtents(-3, 0, 0);
  EXPECT_EQ(+c.m_minX, -3);
  EXPECT_EQ(+c.m_maxX, 7);
}

TEST(PolyObjectRecord, NameKeepsAtMost24CharactersAndIsTerminated) {
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
      {"exactly-twenty-four-char", "exactly-twenty-four-char"},
      {"oak", "oak"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    tagPolyObject o;
    // The old contents are filled with letters so that a short name has to clear the rest of the
    // field, not just end itself with one zero. A name of 24 characters fills the array completely
    // and relies on m_nameEnd as its terminator. Null counts as an empty name.
    std::memset(o.m_name, 'Q', sizeof(o.m_name));
    o.m_nameEnd = 'Q';
    o.SetName(c.name);
    EXPECT_EQ(std::string(o.Name()), c.expected);
    EXPECT_EQ(+o.m_nameEnd, 0);
    for (size_t i = c.expected.size(); i < 24; ++i) EXPECT_EQ(o.m_name[i], 0) << i;
  }
}

TEST(PolyObjectRecord, AssignmentCopiesHeadAndFirstGroup) {
  alignas(8) uint8_t a[105], b[105];
  // The source bytes run from 1 to 105, all different and none zero, so a byte that is skipped or
  // moved cannot match.
  for (int i = 0; i < 105; ++i) a[i] = static_cast<uint8_t>(i + 1);
  std::memset(b, 0, sizeof(b));
  *reinterpret_cast<tagPolyObject*>(b) = *reinterpret_cast<tagPolyObject*>(a);
  EXPECT_EQ(std::memcmp(a, b, 105), 0);
}

TEST(PolyObjectRecord, StoredAccessorsAddTheObjectStart) {
  std::vector<uint8_t> bytes(200, 0);
  // The object starts at an odd address on purpose, since stored objects may lie anywhere in a
  // block of bytes.
  tagPolyObject* o = reinterpret_cast<tagPolyObject*>(bytes.data() + 1);
  // The three offsets of group 0 are planted low byte first: 0x80 for the polygons, 0x90 for the
  // vertices and 0xA0 for the extended information.
  std::memcpy(bytes.data() + 1 + 0x3D + 0x04, "\x80\0\0\0", 4);
  std::memcpy(bytes.data() + 1 + 0x3D + 0x0C, "\x90\0\0\0", 4);
  std::memcpy(bytes.data() + 1 + 0x3D + 0x18, "\xA0\0\0\0", 4);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(o->GetPolys(0)), bytes.data() + 1 + 0x80);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(o->GetPoints(0)), bytes.data() + 1 + 0x90);
  EXPECT_EQ(o->GetExtendedInfo(0), bytes.data() + 1 + 0xA0);
  EXPECT_FALSE(o->IsBuiltInMemory());
  // Raw bytes have no separate arrays, so the in-memory accessor answers null even though the
  // group holds an offset.
  EXPECT_EQ(o->PolysOf(0), nullptr);
}

TEST(InMemoryPolyObject, CreatedEmptyWithGroupCountAndNoArrays) {
  ObjectPtr o(CreateEmptyPolyObject(3));
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->IsBuiltInMemory());
  EXPECT_EQ(+o->m_numGroups, 3);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(o.get());
  // Bytes 0x18 to 0x1B are left out because they hold the group count of 3.
  for (size_t i = 0; i < tagPolyObject::HeadAndGroupsSize(3); ++i)
    if (i < 0x18 || i >= 0x1C) {
      EXPECT_EQ(bytes[i], 0) << i;
    }
  for (int g = 0; g < 3; ++g) EXPECT_EQ(o->PolysOf(g), nullptr);  // no group created yet
  // A negative count gives no object, while zero groups are allowed and leave just the 61-byte
  // head.
  EXPECT_EQ(CreateEmptyPolyObject(-1), nullptr);
  ObjectPtr none(CreateEmptyPolyObject(0));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->StoredSize(), 61u);
}

TEST(InMemoryPolyObject, CreateGroupRefusesWhatItCannotFill) {
  ObjectPtr o(CreateEmptyPolyObject(2));
  const uint8_t ext[3] = {1, 2, 3};
  struct Case {
    const char* what;
    int group, polys, points, extSize;
    const void* ext;
  } cases[] = {
      {"group past the end", 2, 1, 3, 0, nullptr},
      {"negative group", -1, 1, 3, 0, nullptr},
      {"negative polygons", 0, -1, 3, 0, nullptr},
      {"negative vertices", 0, 1, -3, 0, nullptr},
      {"negative extended size", 0, 1, 3, -1, ext},
      {"size without information", 0, 1, 3, 3, nullptr},
  };
  // A refused call returns null and must not leave a half-made group, which the check of group 0
  // after the loop confirms.
  for (const Case& c : cases) EXPECT_EQ(o->CreateGroup(c.group, c.polys, c.points, 7, c.ext, c.extSize), nullptr) << c.what;
  EXPECT_EQ(o->PolysOf(0), nullptr);
  tagPolyObject onStack;
  // The group number and counts would be valid here; the call is refused because the object did
  // not come from CreateEmptyPolyObject.
  onStack.m_numGroups = 1;
  EXPECT_EQ(onStack.CreateGroup(0, 1, 3, 0, nullptr, 0), nullptr);  // not built in memory
}

TEST(InMemoryPolyObject, CreateGroupFillsCountsAndOwnsZeroedArrays) {
  ObjectPtr o(CreateEmptyPolyObject(1));
  const uint8_t ext[3] = {9, 8, 7};
  tagPolyGroup* g = o->CreateGroup(0, 2, 4, 0x12345, ext, 3);
  ASSERT_EQ(g, o->Group(0));
  EXPECT_EQ(+g->m_numPolys, 2);
  EXPECT_EQ(+g->m_numPoints, 4);
  EXPECT_EQ(+g->m_texture, 0x12345);
  // No address reaches the packed bytes.
  EXPECT_EQ(+g->m_polys, 0);
  EXPECT_EQ(+g->m_points, 0);
  EXPECT_EQ(+g->m_extInfo, 0);
  ASSERT_NE(o->PolysOf(0), nullptr);
  ASSERT_NE(o->PointsOf(0), nullptr);
  // The last index of the last polygon and the colour of the last vertex are read, so the arrays
  // have to be zeroed to their ends.
  EXPECT_EQ(+o->PolysOf(0)[1].v[2], 0);
  EXPECT_EQ(+o->PointsOf(0)[3].color, 0u);
  EXPECT_EQ(o->ExtendedInfoSizeOf(0), 3);
  EXPECT_EQ(std::memcmp(o->ExtendedInfoOf(0), ext, 3), 0);
  // Two triangles take 6 bytes each and four vertices 32 each; with the head, one group and three
  // bytes of extended information that makes 248.
  EXPECT_EQ(o->StoredSize(), 61u + 44u + 12u + 128u + 3u);
}

TEST(InMemoryPolyObject, WriteStoresTheDocumentedFormAndReadsBack) {
  ObjectPtr o(CreateEmptyPolyObject(2));
  o->SetName("bench");
  o->SetExtents(-1, 0, 2);
  o->UpdateExtents(3, 4, 5);
  const uint8_t ext[2] = {0xEE, 0xFF};
  ASSERT_TRUE(o->CreateGroup(0, 1, 3, 4, nullptr, 0));
  ASSERT_TRUE(o->CreateGroup(1, 2, 4, 9, ext, 2));
  o->PolysOf(0)[0] = tagPolyTriangle{{0, 1, 2}};
  // The loop index goes into both x and the colour, so a wrong vertex order or stride shows when
  // the stored vertices are read below.
  for (int i = 0; i < 3; ++i)
    o->PointsOf(0)[i] = TerrainVertex{float(i), 1, 2, 0xFF000000u + static_cast<uint32_t>(i), 0.5f, 0.25f, 0.5f, 0.25f};
  o->PolysOf(1)[0] = tagPolyTriangle{{0, 1, 2}};
  o->PolysOf(1)[1] = tagPolyTriangle{{3, 2, 1}};
  for (int i = 0; i < 4; ++i) o->PointsOf(1)[i] = TerrainVertex{10, float(i), 0, 0xFFFFFFFFu, 1, 0, 1, 0};

  bool ok = false;
  const std::vector<uint8_t> bytes = WriteToBytes(*o, &ok);
  ASSERT_TRUE(ok);
  // head 61, two groups 88, then group 0: 6 + 96, group 1: 12 + 128 + 2.
  ASSERT_EQ(bytes.size(), 61u + 88u + 6u + 96u + 12u + 128u + 2u);
  EXPECT_EQ(bytes.size(), o->StoredSize());
  EXPECT_EQ(std::memcmp(bytes.data(), o.get(), 61), 0);  // the head as it stands
  EXPECT_EQ(At<int32_t>(bytes, 0x18), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 0x24)), "bench");
  // Group records stand side by side after the head, 44 bytes each, and the data of the groups
  // comes after the last of them.
  const size_t g0 = 61, g1 = 61 + 44;
  // 61 + 88 = 149, counted from the start of the object and not from the group.
  EXPECT_EQ(At<int32_t>(bytes, g0 + 0x04), 149);         // triangles right after the groups
  EXPECT_EQ(At<int32_t>(bytes, g0 + 0x0C), 149 + 6);     // then its vertices
  // Zero stands for "none" here, which cannot clash with real data because offset 0 is the head
  // itself.
  EXPECT_EQ(At<int32_t>(bytes, g0 + 0x18), 0);           // no extended information
  EXPECT_EQ(At<int32_t>(bytes, g0 + 0x14), 4);
  // Group 0 ends at 149 + 6 + 96 = 251. The vertices of group 1 follow its 12 bytes of triangles
  // at 263, and its extended information follows 128 bytes of vertices at 391.
  EXPECT_EQ(At<int32_t>(bytes, g1 + 0x04), 251);
  EXPECT_EQ(At<int32_t>(bytes, g1 + 0x0C), 263);
  EXPECT_EQ(At<int32_t>(bytes, g1 + 0x18), 391);
  EXPECT_EQ(At<int32_t>(bytes, g1 + 0x14), 9);
  // Vertex indices are stored as 16-bit numbers, low byte first.
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin() + 149, bytes.begin() + 155)), "00 00 01 00 02 00");
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin() + 251, bytes.begin() + 263)), "00 00 01 00 02 00 03 00 02 00 01 00");
  EXPECT_EQ(bytes[391], 0xEE);
  EXPECT_EQ(bytes[392], 0xFF);

  // Walk the stored bytes through the stored-form accessors, at an odd address.
  std::string problem;
  // The stored-form accessors follow whatever offsets the bytes hold, so the check has to pass
  // before they are used.
  ASSERT_TRUE(CheckStoredPolyObject(bytes.data(), bytes.size(), &problem)) << problem;
  std::vector<uint8_t> shifted(bytes.size() + 1);
  std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
  tagPolyObject* stored = reinterpret_cast<tagPolyObject*>(shifted.data() + 1);
  EXPECT_EQ(+stored->m_numGroups, 2);
  EXPECT_EQ(+stored->GetPolys(1)[1].v[0], 3);
  EXPECT_EQ(+stored->GetPoints(0)[2].x, 2.0f);
  EXPECT_EQ(+stored->GetPoints(0)[2].color, 0xFF000002u);
  EXPECT_EQ(+stored->GetPoints(1)[3].y, 3.0f);
  EXPECT_EQ(stored->GetExtendedInfo(1)[1], 0xFF);
  EXPECT_EQ(+stored->m_minX, -1);
  EXPECT_EQ(+stored->m_maxZ, 5);
}

TEST(InMemoryPolyObject, WriteRefusesObjectsItCannotStoreFaithfully) {
  LogCapture log;
  ObjectPtr o(CreateEmptyPolyObject(1));
  o->SetName("gazebo");
  ASSERT_TRUE(o->CreateGroup(0, 1, 3, 0, nullptr, 0));
  // Write compares the counts in the packed group with the sizes of the arrays held for it.
  // Trusting this 5 would make it read past the single polygon.
  o->Group(0)->m_numPolys = 5;  // no longer matches its array
  // Starts as true so that the later false can come only from Write.
  bool ok = true;
  // The refusal comes before the first byte is written, so the file is left empty and not cut
  // short.
  EXPECT_TRUE(WriteToBytes(*o, &ok).empty());
  EXPECT_FALSE(ok);
  tagPolyObject stackCopy;
  // Assignment copies the packed bytes, and with them the name that the message shows, but the
  // copy does not count as built in memory.
  stackCopy = *o;
  EXPECT_TRUE(WriteToBytes(stackCopy, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(log.Text(),
            "Unable to write the 3D object gazebo: group 0 counts 5 polygons and 3 vertices but holds 1 and 3\r\n"
            "Unable to write the 3D object gazebo: it was not built in memory\r\n");
}

TEST(StoredPolyObject, CheckRefusesBytesThatDoNotHoldAWholeObject) {
  ObjectPtr o(CreateEmptyPolyObject(1));
  ASSERT_TRUE(o->CreateGroup(0, 1, 3, 0, nullptr, 0));
  o->PolysOf(0)[0] = tagPolyTriangle{{0, 1, 2}};
  // One triangle and three vertices give 61 + 44 + 6 + 96 = 207 bytes, with the polygons at 105
  // and the vertices at 111.
  const std::vector<uint8_t> good = WriteToBytes(*o);
  ASSERT_TRUE(CheckStoredPolyObject(good.data(), good.size()));
  // Each case overwrites one 32-bit field of a good object. Five groups would need 61 + 5 * 44 =
  // 281 bytes; four vertices would end at 111 + 128 = 239, past 207. Two vertices do fit, but the
  // triangle still uses index 2, so the indices have to be checked as well as the ranges.
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    const char* expected;
  } cases[] = {
      {"negative group count", 0x18, -1, "negative group count"},
      {"too many groups", 0x18, 5, "5 groups do not fit in 207 bytes"},
      {"polygons outside", 61 + 0x04, 1000, "polygons at offset 1000"},
      {"negative offset", 61 + 0x04, -4, "polygons at offset -4"},
      {"vertices outside", 61 + 0x10, 4, "4 vertices"},
      {"vertex index too large", 61 + 0x10, 2, "polygon 0 uses vertex 2 of 2"},
      {"negative count", 61 + 0x08, -1, "negative count"},
      {"extended info outside", 61 + 0x18, 100000, "extended information"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.at, &c.value, 4);
    std::string problem;
    EXPECT_FALSE(CheckStoredPolyObject(bad.data(), bad.size(), &problem)) << c.what;
    EXPECT_NE(problem.find(c.expected), std::string::npos) << c.what << ": " << problem;
  }
  // The last vertex ends exactly at the last byte, so cutting off even one byte has to be noticed.
  // The empty input is tried too.
  for (size_t n = 0; n < good.size(); ++n) {
    const std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(CheckStoredPolyObject(prefix.data(), prefix.size())) << n;
  }
}

TEST(InMemoryPolyObject, DeleteFreesArraysAndForgetsTheObject) {
  tagPolyObject* o = CreateEmptyPolyObject(1);
  ASSERT_TRUE(o->CreateGroup(0, 100, 300, 0, nullptr, 0));
  DeletePolyObject(o);  // the leak checker would see arrays left behind
  // Null is accepted, so callers need no check of their own.
  DeletePolyObject(nullptr);
}
