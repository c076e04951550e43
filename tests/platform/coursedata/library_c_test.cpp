/*
 * Builds library files in memory with LibraryFileBuilder, hands them to LibraryC through Attach,
 * Open or Init, and checks either what the reader gives back or the error text it leaves. One
 * library of two textures serves most tests: it is read in full, then spoiled one field at a time
 * or cut short, and the reader has to refuse it. Trees are checked apart, with stored poly objects
 * whose vertex numbers decide whether a level of detail is served.
 */
#include "platform/coursedata/LibraryC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;
using namespace libfile;

namespace {
// The terminating zero is left out: "GREEN" gives 5 bytes.
std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

std::string Text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Sand carries distinct values that the first test reads back from the texture table. Green leaves
// most fields at the builder's defaults, which come back as one lie and a grass effect of -1. No
// structure is added, so the structure sections have no records.
LibraryFileBuilder TwoTextureLibrary() {
  LibraryFileBuilder b;
  b.name = "Heathland";
  TestTexture sand;
  sand.type = 0x8;
  sand.grass = 0;
  sand.renderFlags = 0x1234;
  sand.treeRadius = 1.25f;
  sand.rectKind = 2;
  sand.restitution = 0.5f;
  sand.slip = 0.125f;
  sand.rectSound = 9;
  sand.fileName = "sand.tga";
  sand.image = Bytes("SANDIMAGE");
  // Lie k shows its number in the first coefficient, the text and the sound, so lie 3 must read
  // back as 3.0, "Lie 3" and 13.
  for (int k = 0; k < 4; ++k) {
    TestLie lie;
    lie.coefs[0] = static_cast<float>(k);
    lie.text = "Lie " + std::to_string(k);
    lie.sound = static_cast<int16_t>(10 + k);
    lie.bitmap = 0;
    sand.lies.push_back(lie);
  }
  TestTexture green;
  green.type = 0x4;
  green.fileName = "green.tga";
  green.image = Bytes("GREEN");
  b.AddTexture(sand);
  b.AddTexture(green);
  b.AddLieBitmap(Bytes("LIEBMP"));
  b.AddTree(Bytes("HI"), Bytes("MED"), Bytes("LOW"), Bytes("ANIM"), Bytes("MESH"), Bytes("TTHUMB"));
  b.AddSound(Bytes("WAVE1"));
  b.AddSound(Bytes("WAVE2"));
  b.AddGrassTexture(Bytes("GRASS"));
  b.AddSkyDome(Bytes("DOME"));
  return b;
}
}  // namespace

TEST(LibraryReader, GivesHeaderSectionsPayloadsAndTextureTable) {
  const LibraryFileBuilder builder = TwoTextureLibrary();
  const std::vector<uint8_t> file = builder.Build();
  LibraryC lib;
  ASSERT_TRUE(lib.Attach(file)) << lib.GetError();
  EXPECT_TRUE(lib.IsOpen());
  EXPECT_EQ(lib.GetError(), "");
  EXPECT_EQ(lib.Name(), "Heathland");
  // Unary plus yields a copy of the field, so EXPECT_EQ binds its reference parameters to a
  // temporary and not to a member of a file record that may be unaligned.
  EXPECT_EQ(+lib.Header().m_guid.Data1, 0xF81AC867u);
  EXPECT_EQ(lib.HeaderPartSize(), builder.HeaderPartSize());

  // The payloads listed are compared one by one, the count separately, so the texture thumbnails
  // have just their count of 2 checked. The texture names are given with explicit lengths because
  // the stored name includes its zero: "sand.tga" is 8 characters, 9 bytes.
  struct Expect {
    Section section;
    int count;
    std::vector<std::string> payloads;
  } expected[] = {
      {kTextureImages, 2, {"SANDIMAGE", "GREEN"}},
      {kTextureNames, 2, {std::string("sand.tga\0", 9), std::string("green.tga\0", 10)}},
      {kLieBitmaps, 1, {"LIEBMP"}},
      {kTreesHigh, 1, {"HI"}},
      {kTreesMedium, 1, {"MED"}},
      {kTreesLow, 1, {"LOW"}},
      {kTreesAnimation, 1, {"ANIM"}},
      {kTreesMediumMesh, 1, {"MESH"}},
      {kStructures, 0, {}},
      {kSounds, 2, {"WAVE1", "WAVE2"}},
      {kGrassTextures, 1, {"GRASS"}},
      {kStructureThumbs, 0, {}},
      {kTreeThumbs, 1, {"TTHUMB"}},
      {kTextureThumbs, 2, {}},
      {kSkyDomes, 1, {"DOME"}},
  };
  for (const Expect& e : expected) {
    ASSERT_EQ(lib.RecordCount(e.section), e.count) << kSections[e.section].name;
    for (size_t i = 0; i < e.payloads.size(); ++i)
      EXPECT_EQ(Text(lib.Payload(e.section, static_cast<int>(i))), e.payloads[i]) << kSections[e.section].name;
  }
  EXPECT_EQ(lib.SectionOffset(kSounds), builder.RecordOffset(kTsSounds, 0));
  EXPECT_EQ(+lib.Record(kSounds, 1).m_size, 5);
  EXPECT_EQ(lib.DirectoryRecordCount(), builder.RecordCount());
  // Payload data starts where the header part ends, so the first directory record points exactly
  // there.
  EXPECT_EQ(+lib.DirectoryRecord(0).m_cdLocation, static_cast<int32_t>(builder.HeaderPartSize()));

  // One entry more than the two textures added: the last, index 2, is the out-of-bounds entry
  // whose lie is read below.
  ASSERT_EQ(lib.TextureEntryCount(), 3);
  EXPECT_EQ(lib.TextureTableOffset(), builder.TextureTableOffset());
  const LibTextureRecord sand = lib.TextureRecord(0);
  EXPECT_EQ(+sand.m_renderProps.m_grassEffect, 0);
  EXPECT_EQ(+sand.m_renderProps.m_flags, 0x1234u);
  EXPECT_EQ(+sand.m_renderProps.m_treeRadius, 1.25f);
  EXPECT_EQ(+sand.m_rect.kind, 2);
  EXPECT_EQ(+sand.m_rect.restitution, 0.5f);
  EXPECT_EQ(+sand.m_rect.slip, 0.125f);
  EXPECT_EQ(+sand.m_rect.sound, 9);
  EXPECT_EQ(+sand.m_numLies, 4);
  // The lies follow the table directly: three entries of 83 bytes put sand's first lie 249 bytes
  // after the table's start.
  EXPECT_EQ(+sand.m_lieArea, builder.TextureTableOffset() + 3 * 83);
  const LibLieRecord lie3 = lib.LieRecord(0, 3);
  EXPECT_EQ(+lie3.m_coefs[0], 3.0f);
  // The type word has a single bit set: 0x8 is bit 3, the number GetTextureType gives for sand,
  // and the 0x80 of the last entry is bit 7, out of bounds.
  EXPECT_EQ(+lie3.m_typeWord, 0x8u);
  EXPECT_EQ(+lie3.m_sound, 13);
  // The cap of 19 characters keeps the comparison from depending on a terminating zero.
  EXPECT_EQ(std::string(lie3.m_text, strnlen(lie3.m_text, 19)), "Lie 3");
  EXPECT_EQ(+lie3.m_bitmap, 0);
  EXPECT_EQ(+lib.TextureRecord(1).m_numLies, 1);
  EXPECT_EQ(+lib.TextureRecord(1).m_renderProps.m_grassEffect, -1);
  const LibLieRecord oob = lib.LieRecord(2, 0);
  EXPECT_EQ(+oob.m_typeWord, 0x80u);
  EXPECT_EQ(+oob.m_coefs[2], 0.008f);
  EXPECT_EQ(std::string(oob.m_text), "Out of bounds");
  EXPECT_EQ(+oob.m_bitmap, -1);

  EXPECT_TRUE(lib.ChecksumMatches());
  EXPECT_EQ(lib.ComputeChecksum(), Get32(file, 18));
}

TEST(LibraryReader, ChecksumMismatchIsSeenButDoesNotStopReading) {
  std::vector<uint8_t> file = TwoTextureLibrary().Build();
  const uint32_t stored = Get32(file, 18);
  // Flipping one bit makes the field differ from the true sum whatever that is. Attach still
  // succeeds, so a caller that cares about the sum has to ask ChecksumMatches itself.
  Put32(file, 18, stored ^ 0x10);
  LibraryC lib;
  ASSERT_TRUE(lib.Attach(file));
  EXPECT_FALSE(lib.ChecksumMatches());
  EXPECT_EQ(lib.ComputeChecksum(), stored);  // the field itself counts as zero
}

TEST(LibraryReader, OpensAFileThroughThePathLayer) {
  TempDir dir;
  WriteBytes(dir.file("Heath.QZB"), TwoTextureLibrary().Build());
  // Maps drive L: to the temporary directory. The file is written as Heath.QZB and opened as
  // heath.qzb, so the lookup must ignore case even where the file system does not.
  ScopedEnv drives("TALLOWMERE_DRIVES", ("L=" + dir.path()).c_str());
  LibraryC lib;
  ASSERT_TRUE(lib.Open("L:\\heath.qzb")) << lib.GetError();
  EXPECT_EQ(Text(lib.Payload(kSkyDomes, 0)), "DOME");
  lib.Close();
  EXPECT_FALSE(lib.IsOpen());

  EXPECT_FALSE(lib.Open("L:\\missing.qzb"));
  // The message names the path as the caller gave it, not the mapped one.
  EXPECT_EQ(lib.GetError(), "Unable to open the library L:\\missing.qzb");
  WriteBytes(dir.file("empty.qzb"), {});
  EXPECT_FALSE(lib.Open(dir.file("empty.qzb").c_str()));
  EXPECT_EQ(lib.GetError(), "truncated: the file holds 0 bytes, less than the 804-byte header");
  // A hundred zero bytes also hold a header-part size of 0, which has an error of its own. That
  // the length is reported instead shows that it is tested first.
  WriteBytes(dir.file("short.qzb"), std::vector<uint8_t>(100, 0));
  EXPECT_FALSE(lib.Open(dir.file("short.qzb").c_str()));
  EXPECT_EQ(lib.GetError(), "truncated: the file holds 100 bytes, less than the 804-byte header");
  EXPECT_FALSE(lib.IsOpen());
}

TEST(LibraryReader, RefusesLayoutsItCannotWalkSafely) {
  const std::vector<uint8_t> good = TwoTextureLibrary().Build();
  // Each case overwrites one field of a good file. Counts are signed 16-bit values, so 0xFFFE
  // reads as -2, while the version is unsigned and 0x8000 reads as 32768. A table at 804 + 20
  // leaves a directory of 20 bytes, one more than a 19-byte record. Two records at 4294967280
  // would end at 22 if the sum wrapped at 32 bits, so the range check must not wrap.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width;
    // A part of the message: some texts go on with sizes that depend on the built file.
    const char* expected;
  } cases[] = {
      {"version", 0, 0x8000, 2, "unsupported version 32768: a library file has version 0"},
      {"header part beyond the file", 62, 0x00FFFFFF, 4, "truncated: the header part ends at 16777215, the file at"},
      {"header part inside the header", 62, 803, 4, "the header-part size 803 is smaller than the 804-byte header"},
      {"table in the header", 228, 0, 4, "the texture table offset 0 lies inside the 804-byte header"},
      {"directory of a partial record", 228, 804 + 20, 4,
       "the directory from 804 to the texture table at 824 is not a whole number of 19-byte records"},
      {"entries beyond the file", 84, 1000, 2, "truncated: the texture table of 1000 entries at"},
      {"negative entries", 84, 0x8001, 2, "the texture-table entry count -32767 is negative"},
      {"negative count", 72, 0xFFFE, 2, "section 4 (trees, high level of detail): the record count -2 is negative"},
      {"count beyond the directory", 88, 400, 2, "section 3 (lie-indicator bitmaps): 400 records at"},
      {"section offset before the directory", 128, 0, 4, "section 1 (terrain texture images): 2 records at 0 lie outside the directory"},
      {"section offset near 4 GiB", 192, 0xFFFFFFF0u, 4, "section 10 (sounds): 2 records at 4294967280 lie outside"},
      {"payload beyond the end", 804, 0xFFFFFFFFu, 4,
       "section 1 (terrain texture images), record 0: the payload of 9 bytes at 4294967295 lies outside the file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.width == 2)
      Put16(bad, c.at, static_cast<uint16_t>(c.value));
    else
      Put32(bad, c.at, c.value);
    LibraryC lib;
    EXPECT_FALSE(lib.Attach(bad)) << c.what;
    EXPECT_FALSE(lib.IsOpen()) << c.what;
    EXPECT_NE(lib.GetError().find(c.expected), std::string::npos) << c.what << ": " << lib.GetError();
  }
}

// Even a file short of just its last byte must be refused. A wrong checksum does not stop Attach,
// so the refusal has to come from the range checks, which must reach the very end of the file.
TEST(LibraryReader, EveryPrefixIsRefusedCleanly) {
  const std::vector<uint8_t> good = TwoTextureLibrary().Build();
  for (size_t n = 0; n < good.size(); ++n) {
    const std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<long>(n));
    LibraryC lib;
    EXPECT_FALSE(lib.Attach(prefix)) << n;
    EXPECT_FALSE(lib.GetError().empty()) << n;
  }
}

namespace {
// A stored poly object of one group of `polys` triangles over three vertices,
// written byte by byte: head, group, vertices, triangles.
std::vector<uint8_t> StoredObject(int polys, uint16_t corner) {
  // The head takes 0x3D = 61 bytes, the group 44, a vertex 32 and a triangle 6. With two triangles
  // the vertices start at 105, the triangles at 201, and the object is 213 bytes long. Both
  // offsets stored in the group count from the start of the object.
  std::vector<uint8_t> b(0x3D + 44 + 3 * 32 + 6 * static_cast<size_t>(polys), 0);
  Put32(b, 0x18, 1);                                  // one group
  Put32(b, 0x3D + 0x04, 0x3D + 44 + 3 * 32);         // triangles
  Put32(b, 0x3D + 0x08, static_cast<uint32_t>(polys));
  Put32(b, 0x3D + 0x0C, 0x3D + 44);                   // vertices
  Put32(b, 0x3D + 0x10, 3);
  // Each triangle is (0, 1, corner). Corner 2 is the last of the three vertices; 7 points past
  // them.
  for (int t = 0; t < polys; ++t)
    for (int k = 0; k < 3; ++k)
      Put16(b, 0x3D + 44 + 3 * 32 + 6 * static_cast<size_t>(t) + 2 * static_cast<size_t>(k),
            static_cast<uint16_t>(k == 2 ? corner : k));
  return b;
}
}  // namespace

TEST(LibraryReader, TreesAreServedByTheirLevelOfDetailWhenTheirObjectChecksOut) {
  LibraryFileBuilder b;
  // The triangle counts 1, 2 and 3 mark the high, medium and low levels, so the checks below can
  // tell which one was served.
  b.AddTree(StoredObject(1, 2), StoredObject(2, 2), StoredObject(3, 2), {}, {}, {});
  b.AddTree(StoredObject(1, 2), StoredObject(1, 2), StoredObject(1, 7), {}, {}, {});  // low LOD: vertex 7 of 3
  TempDir dir;
  const std::string path = dir.file("trees.QZB");
  WriteBytes(path, b.Build());
  LibraryC lib;
  EXPECT_FALSE(lib.Init(""));
  EXPECT_FALSE(lib.IsOpen());
  ASSERT_TRUE(lib.Init(path.c_str()));
  // A second Init with no name keeps what the first opened.
  EXPECT_FALSE(lib.Init("", nullptr));
  ASSERT_TRUE(lib.IsOpen());
  const tagPolyObject* low = lib.GetSmallObject(0);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(+low->Group(0)->m_numPolys, 3);
  EXPECT_EQ(+lib.Get3DObjectBySize(0, kMediumObject)->Group(0)->m_numPolys, 2);
  EXPECT_EQ(+lib.Get3DObjectBySize(0, kLargeObject)->Group(0)->m_numPolys, 1);
  // The object check works per level: tree 1 gives null for its bad low level, yet its high level
  // is still served.
  EXPECT_EQ(lib.GetSmallObject(1), nullptr);
  EXPECT_NE(lib.Get3DObjectBySize(1, kLargeObject), nullptr);
  // With two trees, index 2 is the first past the end. It and a negative index give null.
  EXPECT_EQ(lib.GetSmallObject(2), nullptr);
  EXPECT_EQ(lib.GetSmallObject(-1), nullptr);
}
