/*
 * Fixes the byte layout of the course file records and the way their offsets are resolved. Layout
 * tests compare offsetof and sizeof with literal numbers, since these structs are laid straight
 * over file data and a moved field would misread existing courses. The behaviour tests place a
 * header or patch at the front of a byte buffer, store offsets in it and check that the getters
 * return addresses inside that buffer. Others cover the descriptor's location flags, the checksum
 * and whole-record copies.
 */
#include "shared/CourseData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "shared/CompiledCourse.h"
#include "shared/CompilerTypes.h"

namespace {
// Pairs a field's real offset with the one the file format requires. The name is kept so that a
// failure says which field moved.
struct Offset {
  const char* field;
  size_t actual;
  size_t expected;
};

// Uses EXPECT and not ASSERT, so one run reports all moved fields. After an insertion the first
// name in the output is the place to look.
void ExpectOffsets(const Offset* begin, const Offset* end) {
  for (const Offset* o = begin; o != end; ++o) EXPECT_EQ(o->actual, o->expected) << o->field;
}
// The #field operator turns the member name into the text shown on failure, so the label cannot
// drift from the member being measured.
#define OFF(type, field, at) Offset{#field, offsetof(type, field), at}
}  // namespace

// The one-byte m_flags at 0x12 closes the record at 19 bytes. Tables of descriptors are stepped
// through in units of that odd size, so padding would shift each entry after the first.
TEST(CourseRecords, DescriptorFieldsStandAtTheirOffsets) {
  const Offset offsets[] = {
      OFF(tagDescriptor, m_cdLocation, 0x00), OFF(tagDescriptor, m_hdLocation, 0x04),
      OFF(tagDescriptor, m_location3, 0x08),  OFF(tagDescriptor, m_size, 0x0C),
      OFF(tagDescriptor, m_reserved, 0x10),   OFF(tagDescriptor, m_flags, 0x12),
  };
  ExpectOffsets(std::begin(offsets), std::end(offsets));
}

// The last field, m_minZ, starts at 0x320 and takes 4 bytes, so the header ends at 0x324, or 804,
// where the descriptors begin.
TEST(CourseRecords, CourseHeaderFieldsStandAtTheirOffsets) {
  const Offset offsets[] = {
      OFF(tagCourse, m_version, 0x000),         OFF(tagCourse, m_guid, 0x002),
      OFF(tagCourse, m_checksum, 0x012),        OFF(tagCourse, m_name, 0x016),
      OFF(tagCourse, m_headerSize, 0x03E),      OFF(tagCourse, m_dataSize, 0x042),
      OFF(tagCourse, m_numPatches, 0x046),      OFF(tagCourse, m_num3DObjects, 0x048),
      OFF(tagCourse, m_numLastDescItems, 0x04C), OFF(tagCourse, m_numTextures, 0x050),
      OFF(tagCourse, m_numStructures, 0x052),   OFF(tagCourse, m_numTextureEntries, 0x054),
      OFF(tagCourse, m_numLieBitmaps, 0x058),   OFF(tagCourse, m_numSounds, 0x062),
      OFF(tagCourse, m_numSkyDomes, 0x068),     OFF(tagCourse, m_firstDesc, 0x06C),
      OFF(tagCourse, m_treeLowDesc, 0x070),     OFF(tagCourse, m_treeMediumDesc, 0x074),
      OFF(tagCourse, m_treeAnimDesc, 0x078),    OFF(tagCourse, m_textureNameDesc, 0x07C),
      OFF(tagCourse, m_textureImageDesc, 0x080), OFF(tagCourse, m_skyDomeDesc, 0x084),
      OFF(tagCourse, m_treeMeshDesc, 0x088),    OFF(tagCourse, m_lightingDesc, 0x090),
      OFF(tagCourse, m_textureThumbDesc, 0x094), OFF(tagCourse, m_treeThumbDesc, 0x098),
      OFF(tagCourse, m_structThumbDesc, 0x09C), OFF(tagCourse, m_lieBitmapDesc, 0x0B8),
      OFF(tagCourse, m_structureDesc, 0x0BC),   OFF(tagCourse, m_soundDesc, 0x0C0),
      OFF(tagCourse, m_lastDesc, 0x0CC),        OFF(tagCourse, m_positionInfo, 0x0E0),
      OFF(tagCourse, m_descEnd, 0x0E4),         OFF(tagCourse, m_maxX, 0x0E8),
      OFF(tagCourse, m_maxY, 0x0EC),            OFF(tagCourse, m_maxZ, 0x0F0),
      OFF(tagCourse, m_patchTable, 0x104),      OFF(tagCourse, m_minX, 0x318),
      OFF(tagCourse, m_minY, 0x31C),            OFF(tagCourse, m_minZ, 0x320),
  };
  ExpectOffsets(std::begin(offsets), std::end(offsets));
}

// The patch begins with its 19-byte descriptor, which is why m_x stands at 0x13 and the fields
// behind it are unaligned. The five cell arrays take 0x20 bytes each from 0x096 on, and the last
// one ends at 0x136, the record size of 310.
TEST(CourseRecords, PatchAndTreeFieldsStandAtTheirOffsets) {
  const Offset offsets[] = {
      OFF(tagPatch, m_desc, 0x000),           OFF(tagPatch, m_x, 0x013),
      OFF(tagPatch, m_z, 0x017),              OFF(tagPatch, m_width, 0x01B),
      OFF(tagPatch, m_depth, 0x01D),          OFF(tagPatch, m_numTrees, 0x02F),
      OFF(tagPatch, m_numPoints, 0x033),      OFF(tagPatch, m_triangles, 0x045),
      OFF(tagPatch, m_vertices, 0x059),       OFF(tagPatch, m_groupTextures, 0x071),
      OFF(tagPatch, m_groupFirstVertex, 0x075), OFF(tagPatch, m_polyObject, 0x081),
      OFF(tagPatch, m_trees, 0x08D),          OFF(tagPatch, m_cellTriangles, 0x091),
      OFF(tagPatch, m_flags, 0x095),          OFF(tagPatch, m_cellTriangleCount, 0x096),
      OFF(tagPatch, m_cellMinX, 0x0B6),       OFF(tagPatch, m_cellMaxZ, 0x0D6),
      OFF(tagPatch, m_cellMaxX, 0x0F6),       OFF(tagPatch, m_cellMinZ, 0x116),
      OFF(TreeRecord, m_rotation, 0x10),      OFF(TreeRecord, m_compareId, 0x14),
      OFF(TreeRecord, m_minX, 0x1C),          OFF(TreeRecord, m_minY, 0x20),
      OFF(TreeRecord, m_minZ, 0x24),          OFF(TreeRecord, m_maxX, 0x28),
      OFF(TreeRecord, m_maxY, 0x2C),          OFF(TreeRecord, m_maxZ, 0x30),
      OFF(TerrainVertex, x, 0x00),            OFF(TerrainVertex, y, 0x04),
      OFF(TerrainVertex, z, 0x08),            OFF(TerrainVertex, color, 0x0C),
      OFF(TerrainVertex, u, 0x10),            OFF(TerrainVertex, v, 0x14),
      OFF(TerrainVertex, u2, 0x18),           OFF(TerrainVertex, v2, 0x1C),
      OFF(tagPanorama, m_a, 0),               OFF(tagPanorama, m_b, 2),
      OFF(tagPanorama, m_c, 4),
  };
  ExpectOffsets(std::begin(offsets), std::end(offsets));
  EXPECT_EQ(sizeof(TreeRecord), 52u);
  EXPECT_EQ(sizeof(tagPatch), 310u);
  EXPECT_EQ(sizeof(CourseInfoHeader2), 114u);
}

TEST(Descriptor, NewRecordIsZeroAndSettersTouchTheirField) {
  tagDescriptor d;
  const std::vector<uint8_t> zero(19, 0);
  EXPECT_EQ(std::memcmp(&d, zero.data(), 19), 0);
  EXPECT_TRUE(d.IsNull());
  // Bit 0 of the flags means on HD, so a zeroed record counts as being on CD.
  EXPECT_TRUE(d.IsOnCD());
  d.SetLocations(77);
  EXPECT_EQ(+d.m_cdLocation, 77);
  EXPECT_EQ(+d.m_hdLocation, 77);
  EXPECT_EQ(+d.m_location3, 77);
  EXPECT_FALSE(d.IsNull());
  d.SetHDLocation(5);
  d.SetCDLocation(6);
  d.SetSize(9);
  EXPECT_EQ(+d.m_hdLocation, 5);
  EXPECT_EQ(d.GetCDLocation(), 6);
  EXPECT_EQ(+d.m_size, 9);
  d.SetCacheId(12);
  // The cache id shares the field of the CD location, so setting it overwrites the 6 stored above.
  // The two cannot be kept at the same time.
  EXPECT_EQ(d.GetCDLocation(), 12);
  d.SetLocToHD();
  d.SetLocToRam();
  // Bit 0 stands for HD and bit 1 for RAM. They are independent, so a record can be on HD and in
  // RAM at once, giving 3.
  EXPECT_EQ(+d.m_flags, 3);
  EXPECT_TRUE(d.IsOnHD());
  EXPECT_TRUE(d.IsInRam());
  d.RemoveFromRam();
  d.SetLocToCD();
  EXPECT_EQ(+d.m_flags, 0);
  tagDescriptor copy;
  copy = d;
  EXPECT_EQ(std::memcmp(&copy, &d, 19), 0);
}

// SetToCD drops the RAM bit in any case, and drops the HD bit when hd + offset is not below
// offset. The sum is a 32-bit one that wraps: 0x7FFFFFFF + 1 becomes the lowest int, which is
// below 1, so the HD bit stays. Shortening the test to hd >= 0 would change that row.
TEST(Descriptor, SetToCDFollowsTheWrappingSum) {
  struct Case {
    uint8_t flags;
    int hd;
    int offset;
    uint8_t expected;
  } cases[] = {
      {0x03, 100, 50, 0x00},          // on HD, sum above: back to CD
      {0x03, 0, 50, 0x00},            // sum equal to the offset
      {0x03, -1, 50, 0x01},           // sum below: stays on HD
      {0x03, 0x7FFFFFFF, 1, 0x01},    // the sum wraps negative
      {0x02, 100, 50, 0x00},          // on CD already: only RAM goes
      {0x01, -100, -50, 0x01},        // -150 < -50
      {0x81, 10, -50, 0x80},          // other bits untouched
  };
  for (const Case& c : cases) {
    tagDescriptor d;
    d.m_flags = c.flags;
    d.m_hdLocation = c.hd;
    // In the last row 10 + -50 is -40, which is not below -50, so bit 0 goes and 0x81 becomes
    // 0x80.
    d.SetToCD(c.offset);
    EXPECT_EQ(+d.m_flags, c.expected) << c.hd << " + " << c.offset;
  }
}

TEST(CourseHeader, NewHeaderIsZeroAndVersionIsLow15Bits) {
  tagCourse h;
  const std::vector<uint8_t> zero(804, 0);
  EXPECT_EQ(std::memcmp(&h, zero.data(), 804), 0);
  h.m_version = 0x8005;
  // The top bit of the version word is masked off: 0x8005 & 0x7FFF is 5. Code that compares
  // m_version directly would see the extra bit.
  EXPECT_EQ(h.GetVersion(), 5);
  h.m_minX = 1, h.m_minY = 2, h.m_minZ = 3, h.m_maxX = 4, h.m_maxY = 5, h.m_maxZ = 6;
  EXPECT_EQ(h.MinX(), 1);
  EXPECT_EQ(h.MinY(), 2);
  EXPECT_EQ(h.MinZ(), 3);
  EXPECT_EQ(h.MaxX(), 4);
  EXPECT_EQ(h.MaxY(), 5);
  EXPECT_EQ(h.MaxZ(), 6);
}

TEST(CourseHeader, DescriptorsResolveAgainstTheHeaderStart) {
  // An image: header, then four descriptors.
  std::vector<uint8_t> image(804 + 4 * 19, 0);
  // Constructed in place, because the getters add stored offsets to the header's own address. A
  // header copied out of its image would resolve them into unrelated memory. The vector owns the
  // bytes, so there is no delete.
  tagCourse* h = new (image.data()) tagCourse();
  h->m_firstDesc = 804;
  h->m_lastDesc = 804 + 3 * 19;
  tagDescriptor* first = h->GetFirstDesc();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(first), image.data() + 804);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(h->GetLastDesc()), image.data() + 804 + 57);
  EXPECT_EQ(h->GetDescNum(first), 0);
  // The number is the byte distance from the first descriptor divided by 19, so the next record
  // gives 19 / 19 = 1.
  EXPECT_EQ(h->GetDescNum(first + 1), 1);
  EXPECT_EQ(h->GetDescNum(h->GetLastDesc()), 3);
  // Byte distances that are not whole records truncate toward zero.
  auto at = [&](int delta) { return reinterpret_cast<tagDescriptor*>(image.data() + 804 + delta); };
  EXPECT_EQ(h->GetDescNum(at(20)), 1);
  EXPECT_EQ(h->GetDescNum(at(-19)), -1);
  // Here -10 / 19 truncates to 0, so a pointer slightly before the table gets the same number as
  // the first record. A result of 0 does not prove that the pointer is valid.
  EXPECT_EQ(h->GetDescNum(at(-10)), 0);
  EXPECT_EQ(h->GetDescNum(at(-38)), -2);
}

TEST(CourseHeader, FixupLeavesBytesAndChecksumIsZlibCrc) {
  std::vector<uint8_t> image(804, 0);
  tagCourse* h = new (image.data()) tagCourse();
  h->m_firstDesc = 804;
  h->m_patchTable = 1000;
  const std::vector<uint8_t> before = image;
  // The three calls must leave the image untouched. The getters work from stored offsets each
  // time, so rewriting them as addresses would break the lookup and alter the bytes that are
  // summed or saved.
  h->FixupOffsets();
  h->Fixup(reinterpret_cast<intptr_t>(image.data()));
  h->UnFixupOffsets();
  EXPECT_EQ(image, before);
  const char* check = "123456789";
  // 0xCBF43926 is the well-known CRC-32 result for the digits 1 to 9, so this holds the algorithm
  // to a fixed value and not just to the linked zlib.
  EXPECT_EQ(tagCourse::ComputeCRC(check, 9), 0xCBF43926u);
  EXPECT_EQ(tagCourse::ComputeCRC(image.data(), image.size()), crc32(0L, image.data(), static_cast<uInt>(image.size())));
  // Null with length 0 is accepted and gives 0, the CRC of no data.
  EXPECT_EQ(tagCourse::ComputeCRC(nullptr, 0), 0u);
}

TEST(CourseHeader, CopiesAreWhole) {
  tagCourse a;
  // A new header is all zero, so filling the source with 0x5A exposes any byte that the assignment
  // leaves out.
  std::memset(static_cast<void*>(&a), 0x5A, sizeof(a));
  tagCourse b;
  b = a;
  EXPECT_EQ(std::memcmp(&a, &b, 804), 0);
  CourseInfoHeader2 p, q;
  // A different value in each byte also reveals bytes that are copied to the wrong place, which a
  // constant fill would hide.
  for (int i = 0; i < 114; ++i) reinterpret_cast<uint8_t*>(&p)[i] = static_cast<uint8_t>(i);
  q = p;
  EXPECT_EQ(std::memcmp(&p, &q, 114), 0);
  p.FixupOffsets();
  p.UnFixupOffsets();
  EXPECT_EQ(std::memcmp(&p, &q, 114), 0);
  tagPanorama pan(1, -2, 3);
  uint8_t bytes[6];
  std::memcpy(bytes, &pan, 6);
  // The three values are stored as little-endian 16-bit words, so -2 appears as FE FF.
  const uint8_t expected[6] = {1, 0, 0xFE, 0xFF, 3, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);
}

TEST(PatchRecord, ConstructorZeroesTheDescriptor) {
  alignas(8) uint8_t buffer[310];
  // Dirty memory is needed here, since a fresh buffer might happen to hold zeros. Only the 19
  // descriptor bytes are checked, so this gives no promise about the rest of the patch.
  std::memset(buffer, 0xAB, sizeof(buffer));
  new (buffer) tagPatch();
  for (int i = 0; i < 19; ++i) EXPECT_EQ(buffer[i], 0) << i;
}

TEST(PatchRecord, PointCountsCompareUnsignedAndViewFlagIsBit0) {
  tagPatch p;
  const uint16_t counts[4] = {5, 0xFFFF, 2, 7};
  // Copied as bytes because the count array sits at the odd offset 0x33 of a packed record.
  std::memcpy(p.m_numPoints, counts, sizeof(counts));
  // The result is the largest of the four counts, compared as unsigned. With a signed comparison
  // 0xFFFF would be -1 and 7 would win.
  EXPECT_EQ(p.GetNumPoints(), 65535);
  const uint16_t later[4] = {1, 2, 3, 9};
  std::memcpy(p.m_numPoints, later, sizeof(later));
  EXPECT_EQ(p.GetNumPoints(), 9);
  p.m_flags = 0x1C;  // detail level 7
  p.MakeInView(true);
  EXPECT_TRUE(p.IsInView());
  // Only bit 0 may change: 0x1C becomes 0x1D and goes back to 0x1C, so the other flag bits survive
  // being switched in and out of view.
  EXPECT_EQ(+p.m_flags, 0x1D);
  p.MakeInView(false);
  EXPECT_FALSE(p.IsInView());
  EXPECT_EQ(+p.m_flags, 0x1C);
}

TEST(PatchRecord, TablesResolveAgainstTheRecordStart) {
  std::vector<uint8_t> image(310 + 64 + 52, 0);
  tagPatch* p = new (image.data() + 1) tagPatch();  // at an odd address, as in a packed table
  // Offsets count from the start of the patch, not of the buffer. The vertices follow the 310-byte
  // record directly, and the trees come after one 32-byte vertex, at 342. With the patch at buffer
  // byte 1, each address is one higher than its offset.
  p->m_vertices = 310;
  p->m_triangles = 300;
  p->m_trees = 310 + 32;
  TerrainVertex v{1.5f, 2.5f, 3.5f, 0xFF00FF00u, 0.25f, 0.5f, 0.25f, 0.5f};
  // The target address is odd, so the vertex is copied bytewise instead of being assigned through
  // a misaligned pointer.
  std::memcpy(image.data() + 1 + 310, &v, sizeof(v));
  EXPECT_EQ(+p->Vertices()->y, 2.5f);
  EXPECT_EQ(+p->Vertices()->color, 0xFF00FF00u);
  EXPECT_EQ(p->TriangleTable(), image.data() + 301);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(p->Trees()), image.data() + 1 + 342);
  EXPECT_EQ(p->PolyObject(), nullptr);  // offset 0: not loaded
}

// Covers the fields that the compiler writes in addition to those checked above, then the places
// of the file's sections. Offsets in CourseFileInfo are relative to the block, which itself starts
// at header byte 0x108.
TEST(CompiledCourseRecords, SizesAndOffsets) {
  const Offset offsets[] = {
      OFF(tagCourseTexture, m_renderProps, 0x00),  OFF(tagCourseTexture, m_library, 0x12),
      OFF(tagCourseTexture, m_libraryTexture, 0x14), OFF(tagCourseTexture, m_typeWord, 0x16),
      OFF(tagCourseTexture, m_name, 0x1A),         OFF(tagCourseLibrary, m_guid, 0x00),
      OFF(tagCourseLibrary, m_name, 0x10),         OFF(tagCourseLibrary, m_firstTexture, 0x38),
      OFF(tagCourseLibrary, m_numTextures, 0x3A),  OFF(tagCellTriangle, m_group, 2),
      OFF(tagGroupTexture, m_zero, 2),             OFF(tagExtraDataHeader, m_version, 0x04),
      OFF(tagExtraDataHeader, m_numPatches, 0x08), OFF(tagExtraDataHeader, m_entrySize, 0x0C),
      OFF(CourseInfoHeader2, m_positionSize, 0x04), OFF(CourseInfoHeader2, m_situationFile, 0x08),
      OFF(CourseInfoHeader2, m_situationSize, 0x0C), OFF(CourseInfoHeader2, m_zero, 0x10),
      OFF(tagPatch, m_column, 0x01F),              OFF(tagPatch, m_row, 0x021),
      OFF(tagPatch, m_numGroups, 0x023),           OFF(tagPatch, m_numTriangles, 0x025),
      OFF(tagPatch, m_numVertices, 0x029),         OFF(TreeRecord, m_x, 0x00),
      OFF(TreeRecord, m_y, 0x04),                  OFF(TreeRecord, m_z, 0x08),
      OFF(TreeRecord, m_library, 0x0C),            OFF(TreeRecord, m_zero0E, 0x0E),
  };
  ExpectOffsets(std::begin(offsets), std::end(offsets));
  // The course's own header fields, from header offset 0x108.
  const Offset info[] = {
      OFF(CourseFileInfo, m_fileSize, 0x04),     OFF(CourseFileInfo, m_patchWidth, 0x08),
      OFF(CourseFileInfo, m_columns, 0x0C),      OFF(CourseFileInfo, m_rows, 0x0E),
      OFF(CourseFileInfo, m_gridX, 0x10),        OFF(CourseFileInfo, m_gridZ, 0x14),
      OFF(CourseFileInfo, m_positionScale, 0x18), OFF(CourseFileInfo, m_numLibraries, 0x1C),
      OFF(CourseFileInfo, m_numTriangles, 0x20), OFF(CourseFileInfo, m_numVertices, 0x24),
  };
  ExpectOffsets(std::begin(info), std::end(info));
  EXPECT_EQ(qzk::kFileInfoOffset, 0x108u);
  EXPECT_EQ(qzk::DescriptorOffset(0), 0x324u);
  // A descriptor's place is 0x324 + index * 19, so lighting, at 0x396, has index 6.
  EXPECT_EQ(qzk::DescriptorOffset(qzk::kLighting), 0x396u);
  EXPECT_EQ(qzk::DescriptorOffset(qzk::kSectionCount - 1), 0x3A9u);
  // The patch table follows the last descriptor without a gap: 0x3A9 + 19 is 0x3BC. Adding a
  // section would move it.
  EXPECT_EQ(qzk::kPatchTableOffset, 0x3BCu);
  // The lighting record: two halves of four blocks of 1024 + 1024 records.
  EXPECT_EQ(sizeof(LightingHalf), 28u + 4u * (4u + 1024u * 22u + 1024u * 76u));
}
