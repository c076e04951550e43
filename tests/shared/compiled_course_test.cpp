/*
 * Exercises the compiled-course helpers and the compiler's larger record classes on small
 * in-memory values. The helper tests build a header, a byte vector or a name field, call one
 * helper, then look at raw bytes, because the layout is what must hold. The class tests fill an
 * object, copy it, and compare or alter one side to show that the copy owns its data.
 */
#include "shared/CompiledCourse.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/mfc/CFile.h"
#include "platform/mfc/CString.h"
#include "shared/CompilerTypes.h"

// The info block lies inside tagCourse from byte 0x108, so a field's place is 0x108 plus its own
// offset: m_patchWidth at 0x08 lands at 0x110 and m_numVertices at 0x24 lands at 0x12C. Numbers
// are little-endian, which is why 0x01020304 shows 04 first and 01 at 0x12F.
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
  // The checksum field takes bytes 0x12 to 0x15. Counting them as zero lets the sum be stored in
  // the data it covers.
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
  // Seven characters and the terminator fill the eight bytes. The shorter copy afterwards must
  // also zero the tail, or the old letters would stay in the record.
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
  // The addresses must differ, since two owners of one header would both delete it.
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
  // These indexes pick the last byte of the last 76-byte record in the last block of the second
  // half, so a copy that stops short is noticed.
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
  // Six 19-byte descriptors precede this one: 0x324 + 6 * 19 = 0x396. The write left the position
  // at 0x400, so the seek has to move it.
  EXPECT_EQ(file.GetPosition(), 0x396u);
}
