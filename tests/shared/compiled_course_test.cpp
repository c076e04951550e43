#include "shared/CompiledCourse.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/mfc/CFile.h"
#include "platform/mfc/CString.h"
#include "shared/CompilerTypes.h"

namespace {
struct Offset {
  const char* field;
  size_t actual;
  size_t expected;
};
#define OFF(type, field, at) Offset{#type "::" #field, offsetof(type, field), at}
}  // namespace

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
  for (const Offset& o : offsets) EXPECT_EQ(o.actual, o.expected) << o.field;
  // The course's own header fields, from header offset 0x108.
  const Offset info[] = {
      OFF(CourseFileInfo, m_fileSize, 0x04),     OFF(CourseFileInfo, m_patchWidth, 0x08),
      OFF(CourseFileInfo, m_columns, 0x0C),      OFF(CourseFileInfo, m_rows, 0x0E),
      OFF(CourseFileInfo, m_gridX, 0x10),        OFF(CourseFileInfo, m_gridZ, 0x14),
      OFF(CourseFileInfo, m_positionScale, 0x18), OFF(CourseFileInfo, m_numLibraries, 0x1C),
      OFF(CourseFileInfo, m_numTriangles, 0x20), OFF(CourseFileInfo, m_numVertices, 0x24),
  };
  for (const Offset& o : info) EXPECT_EQ(o.actual, o.expected) << o.field;
  EXPECT_EQ(qzk::kFileInfoOffset, 0x108u);
  EXPECT_EQ(qzk::DescriptorOffset(0), 0x324u);
  EXPECT_EQ(qzk::DescriptorOffset(qzk::kLighting), 0x396u);
  EXPECT_EQ(qzk::DescriptorOffset(qzk::kSectionCount - 1), 0x3A9u);
  EXPECT_EQ(qzk::kPatchTableOffset, 0x3BCu);
  // The lighting record: two halves of four blocks of 1024 + 1024 records.
  EXPECT_EQ(sizeof(LightingHalf), 28u + 4u * (4u + 1024u * 22u + 1024u * 76u));
}

TEST(CompiledCourseRecords, FileInfoGoesToItsHeaderBytes) {
  tagCourse header;
  CourseFileInfo info{};
  info.m_tag = qzk::kTag;
  info.m_patchWidth = 1500;
  info.m_numVertices = 0x01020304u;
  SetCourseFileInfo(header, info);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&header);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 0x108), 4), "TQZK");
  EXPECT_EQ(bytes[0x110] | bytes[0x111] << 8, 1500);
  EXPECT_EQ(bytes[0x12C], 0x04);
  EXPECT_EQ(bytes[0x12F], 0x01);
  EXPECT_EQ(GetCourseFileInfo(header).m_patchWidth, 1500);
}

TEST(CompiledCourseRecords, TheChecksumIsTheCrcWithItsOwnFieldZero) {
  std::vector<uint8_t> file(2000);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
  std::vector<uint8_t> zeroed = file;
  std::memset(zeroed.data() + 0x12, 0, 4);
  const uLong expected = crc32(0, zeroed.data(), static_cast<uInt>(zeroed.size()));
  EXPECT_EQ(CourseFileChecksum(file), expected);
  // Whatever the field holds.
  file[0x13] ^= 0x5A;
  EXPECT_EQ(CourseFileChecksum(file), expected);
  file[0x200] ^= 1;
  EXPECT_NE(CourseFileChecksum(file), expected);
}

TEST(CompiledCourseRecords, ANameFieldIsCutAndTerminated) {
  char field[8];
  std::memset(field, 'x', sizeof(field));
  CopyNameField(field, "abcdefghijk");
  EXPECT_EQ(std::string(field), "abcdefg");
  CopyNameField(field, "ab");
  EXPECT_EQ(std::memcmp(field, "ab\0\0\0\0\0\0", 8), 0);
}

TEST(CompilerRecords, ALibraryManagerCopyOwnsItsHeadersAndNoHandle) {
  LibraryManagerC a;
  a.m_count = 2;
  a.GetCourseFile(1).m_pCourse = new tagCourse;
  a.GetCourseFile(1).m_pCourse->m_numPatches = 12;
  a.GetCourseFile(1).m_hFile = -1;
  LibraryManagerC b(a);
  EXPECT_EQ(b.Count(), 2);
  ASSERT_NE(b.GetCourseFile(1).GetCourse(), nullptr);
  EXPECT_NE(b.GetCourseFile(1).GetCourse(), a.GetCourseFile(1).GetCourse());
  EXPECT_EQ(b.GetCourseFile(1).GetCourse()->m_numPatches, 12);
  EXPECT_EQ(b.GetCourseFile(0).GetCourse(), nullptr);
  EXPECT_EQ(b.GetCourseFile(1).m_hFile, -1);
  LibraryManagerC& same = b;
  b = same;  // no change, no double delete
  EXPECT_EQ(b.GetCourseFile(1).GetCourse()->m_numPatches, 12);
}

TEST(CompilerRecords, BmpListCountsItsArraysAndCopiesThemWhole) {
  BmpListC list;
  list.m_terrain.m_items = {BitmapInfoC(1, 2), BitmapInfoC(3, 4)};
  list.m_objects.m_items.push_back(Object3DInfoC(5, 6));
  list.m_surfStructures.m_items.resize(3);
  list.GetSounds().m_sounds.push_back(SoundInfoS{7, 0});
  BmpListC copy(list);
  EXPECT_EQ(copy.TerrainCount(), 2);
  EXPECT_EQ(copy.ObjectCount(), 1);
  EXPECT_EQ(copy.TournamentObjectCount(), 0);
  EXPECT_EQ(copy.NumSurfStructures(), 3);
  EXPECT_EQ(copy.GetSounds().Count(), 1);
  EXPECT_EQ(copy.m_terrain.m_items[1] == BitmapInfoC(3, 4), 1);
}

TEST(CompilerRecords, PostDataOwnsItsStringsAndGeneratesNothing) {
  PostData a;
  a.AllocStrings(2);
  a.String(1) = "lighting";
  PostData b(a);
  a.String(1) = "changed";
  EXPECT_EQ(b.NumStrings(), 2);
  EXPECT_STREQ(b.String(1), "lighting");
  CString course, folder, extra;
  EXPECT_FALSE(b.GenerateData(course, folder, extra));
  EXPECT_STREQ(b.GetFilePrefix(), "");
}

TEST(CompilerRecords, LightingCopiesBothHalvesAndSeeksToItsDescriptor) {
  Lighting a;
  a.Half(1).m_blocks[3].m_b[1023].m_bytes[75] = 0xAB;
  Lighting b(a);
  EXPECT_EQ(b.Half(1).m_blocks[3].m_b[1023].m_bytes[75], 0xAB);
  a.Half(1).m_blocks[3].m_b[1023].m_bytes[75] = 0;
  EXPECT_EQ(b.Half(1).m_blocks[3].m_b[1023].m_bytes[75], 0xAB);

  CMemFile file;
  std::vector<uint8_t> bytes(0x400, 0);
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  tagCourse header;
  header.m_lightingDesc = qzk::DescriptorOffset(qzk::kLighting);
  b.SeekToDesc(file, header);
  EXPECT_EQ(file.GetPosition(), 0x396u);
}
