/*
 * Checks reading of DXT1 and DXT3 textures from DDS files, from the header layout and size
 * arithmetic to decoded pixels. The helpers assemble files in memory: a header from MakeDdsHeader
 * behind the magic, then compressed blocks given as hex text. ChainFile is the valid file that the
 * level, header and truncation tests share; they parse it as it is, change its header or cut it
 * short. Parse or Load has to succeed before level data or decoded pixels are available, and after
 * a failure there are no levels.
 */
#include "platform/util/Dds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using namespace testing_support;
using Status = DdsFile::Status;

namespace {

// The magic takes 4 bytes and the header 124, so block data appended to the result starts at
// offset 128. The header is copied as it lies in memory, which makes its field offsets part of the
// file format.
std::vector<uint8_t> HeaderBytes(const DdsHeader& h) {
  std::vector<uint8_t> v(4 + sizeof h);
  std::memcpy(v.data(), "DDS ", 4);
  std::memcpy(v.data() + 4, &h, sizeof h);
  return v;
}

void Append(std::vector<uint8_t>& v, const std::string& hex) {
  std::vector<uint8_t> bytes = FromHex(hex);
  v.insert(v.end(), bytes.begin(), bytes.end());
}

// DXT1, four-colour mode: red and blue end points, each row indexing 0, 1, 2, 3.
constexpr const char* kRedBlueBlock = "00 F8 1F 00 E4 E4 E4 E4";
// DXT1, three-colour mode (first end point not above the second): black,
// white, their mean and transparent black.
constexpr const char* kBlackWhiteBlock = "00 00 FF FF E4 E4 E4 E4";

// An 8x8 DXT1 texture with its full chain: four blocks, then 4x4, 2x2, 1x1.
std::vector<uint8_t> ChainFile() {
  std::vector<uint8_t> v = HeaderBytes(MakeDdsHeader(DdsFormat::Dxt1, 8, 8, true));
  // The top level needs 2 by 2 blocks of 8 bytes and each smaller level one block, so the data is
  // 32 + 8 + 8 + 8 = 56 bytes and the file 184.
  for (int i = 0; i < 4; ++i) Append(v, kRedBlueBlock);
  Append(v, kBlackWhiteBlock);
  Append(v, kRedBlueBlock);
  Append(v, kBlackWhiteBlock);
  return v;
}

DdsHeader HeaderOf(const std::vector<uint8_t>& file) {
  DdsHeader h;
  std::memcpy(&h, file.data() + 4, sizeof h);
  return h;
}

// The spaces on both sides let the zeros be joined to other hex text without running two bytes
// together.
std::string Zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " 00 ";
  return s;
}

void SetHeader(std::vector<uint8_t>& file, const DdsHeader& h) { std::memcpy(file.data() + 4, &h, sizeof h); }

}  // namespace

// Since headers are copied to and from file bytes whole, padding or a moved field would shift
// everything behind it. The reserved words from 28 on fill 44 bytes up to 72, and the pixel
// format's 32 bytes reach 104.
TEST(DdsRecords, FieldsStandAtTheirOffsets) {
  EXPECT_EQ(offsetof(DdsPixelFormat, dwSize), 0u);
  EXPECT_EQ(offsetof(DdsPixelFormat, dwFlags), 4u);
  EXPECT_EQ(offsetof(DdsPixelFormat, dwFourCC), 8u);
  EXPECT_EQ(offsetof(DdsPixelFormat, dwRGBBitCount), 12u);
  EXPECT_EQ(offsetof(DdsPixelFormat, dwRBitMask), 16u);
  EXPECT_EQ(offsetof(DdsPixelFormat, dwABitMask), 28u);
  EXPECT_EQ(offsetof(DdsHeader, dwSize), 0u);
  EXPECT_EQ(offsetof(DdsHeader, dwFlags), 4u);
  EXPECT_EQ(offsetof(DdsHeader, dwHeight), 8u);
  EXPECT_EQ(offsetof(DdsHeader, dwWidth), 12u);
  EXPECT_EQ(offsetof(DdsHeader, dwPitchOrLinearSize), 16u);
  EXPECT_EQ(offsetof(DdsHeader, dwDepth), 20u);
  EXPECT_EQ(offsetof(DdsHeader, dwMipMapCount), 24u);
  EXPECT_EQ(offsetof(DdsHeader, dwReserved1), 28u);
  EXPECT_EQ(offsetof(DdsHeader, ddspf), 72u);
  EXPECT_EQ(offsetof(DdsHeader, dwCaps), 104u);
  EXPECT_EQ(offsetof(DdsHeader, dwCaps2), 108u);
  EXPECT_EQ(offsetof(DdsHeader, dwCaps4), 116u);
  EXPECT_EQ(offsetof(DdsHeader, dwReserved2), 120u);
}

TEST(DdsSizes, LevelsAndBlocks) {
  struct Case {
    int w, h, levels;
    size_t dxt1Bytes, dxt3Bytes;
  } cases[] = {
      {1, 1, 1, 8, 16},      {4, 4, 1 + 2, 8, 16},      {5, 4, 3, 16, 32},        {30, 18, 5, 320, 640},
      {64, 64, 7, 2048, 4096}, {256, 8, 9, 1024, 2048}, {1, 1024, 11, 2048, 4096}, {32768, 1, 16, 65536, 131072},
  };
  // Sides round up to whole blocks of 4 pixels: 30x18 takes 8 by 5 blocks, so 40 * 8 = 320 bytes
  // in DXT1 and 640 in DXT3. The longer side sets the level count: 30, 15, 7, 3, 1 makes five.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(DdsFullMipCount(c.w, c.h), c.levels);
    EXPECT_EQ(DdsLevelBytes(DdsFormat::Dxt1, c.w, c.h), c.dxt1Bytes);
    EXPECT_EQ(DdsLevelBytes(DdsFormat::Dxt3, c.w, c.h), c.dxt3Bytes);
  }
  EXPECT_EQ(DdsLevelSide(30, 0), 30);
  EXPECT_EQ(DdsLevelSide(30, 1), 15);
  EXPECT_EQ(DdsLevelSide(30, 2), 7);
  EXPECT_EQ(DdsLevelSide(30, 5), 1);
  // A plain shift of a 32-bit int by 40 is undefined, so this pins that level numbers far past the
  // chain still give 1.
  EXPECT_EQ(DdsLevelSide(30, 40), 1);
}

TEST(DdsHeaderBytes, ChainAndTopLevelOnly) {
  // The size field covers the top level alone: 64 by 32 blocks of 16 bytes are 0x8000. The level
  // count is 9, from 256 down to 1.
  std::vector<uint8_t> chain = HeaderBytes(MakeDdsHeader(DdsFormat::Dxt3, 256, 128, true));
  const std::string expected =
      "44 44 53 20 7C 00 00 00 07 10 0A 00 80 00 00 00 00 01 00 00 00 80 00 00 00 00 00 00 09 00 00 00" +
      Zeros(44) + "20 00 00 00 04 00 00 00 44 58 54 33" + Zeros(20) + "08 10 40 00" + Zeros(16);
  // Passing the expected text through FromHex and Hex evens out its spacing, so only the byte
  // values are compared.
  EXPECT_EQ(Hex(chain), Hex(FromHex(expected)));
  DdsHeader top = MakeDdsHeader(DdsFormat::Dxt1, 30, 18, false);
  // Without a chain the flag 0x20000 and the caps bits 0x400008 are missing, and the level count
  // is stored as 0, not 1.
  EXPECT_EQ(top.dwFlags, 0x81007u);
  EXPECT_EQ(top.dwMipMapCount, 0u);
  EXPECT_EQ(top.dwPitchOrLinearSize, 320u);
  EXPECT_EQ(top.ddspf.dwFourCC, 0x31545844u);
  EXPECT_EQ(top.dwCaps, 0x1000u);
}

TEST(DdsFileRead, LevelsOfAChain) {
  std::vector<uint8_t> file = ChainFile();
  file.push_back(0x77);  // bytes past the last level are left alone
  DdsFile dds;
  ASSERT_EQ(dds.Parse(file), Status::Ok);
  EXPECT_EQ(dds.Format(), DdsFormat::Dxt1);
  EXPECT_EQ(dds.Width(), 8);
  EXPECT_EQ(dds.Height(), 8);
  ASSERT_EQ(dds.LevelCount(), 4);
  const size_t sizes[] = {32, 8, 8, 8};
  const size_t offsets[] = {128, 160, 168, 176};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dds.LevelSize(i), sizes[i]);
    // Pointers are measured from level 0, which stands at 128 in the file; each level begins where
    // the one before ends, so level 1 is at 128 + 32 = 160.
    EXPECT_EQ(size_t(dds.LevelData(i) - dds.LevelData(0)) + 128, offsets[i]);
  }
  EXPECT_EQ(dds.LevelWidth(3), 1);
  EXPECT_EQ(dds.UsedBytes(), 184u);
  EXPECT_EQ(dds.LevelData(4), nullptr);
  EXPECT_EQ(dds.LevelData(-1), nullptr);
  std::vector<uint8_t> rgba;
  EXPECT_FALSE(dds.DecodeLevel(4, rgba));
}

TEST(DdsFileRead, DecodesDxt1Blocks) {
  DdsFile dds;
  ASSERT_EQ(dds.Parse(ChainFile()), Status::Ok);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(dds.DecodeLevel(0, rgba));
  ASSERT_EQ(rgba.size(), 8u * 8 * 4);
  // 0xF800 is above 0x001F, so the block has four colours: index 2 is two thirds red, 170 and 85,
  // and index 3 the reverse. The index byte E4 holds 0, 1, 2, 3 from its low bits up.
  const std::vector<uint8_t> redBlueRow = {255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255};
  for (int y = 0; y < 8; ++y)
    for (int half = 0; half < 2; ++half)
      EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + (y * 8 + half * 4) * 4, rgba.begin() + (y * 8 + half * 4 + 4) * 4),
                redBlueRow);
  // 4x4: black, white, their mean, transparent black in every row.
  ASSERT_TRUE(dds.DecodeLevel(1, rgba));
  // The mean of 0 and 255 is rounded down to 127. Index 3 has alpha 0 here, which DXT1 offers only
  // in this mode.
  const std::vector<uint8_t> blackWhiteRow = {0, 0, 0, 255, 255, 255, 255, 255, 127, 127, 127, 255, 0, 0, 0, 0};
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + y * 16, rgba.begin() + y * 16 + 16), blackWhiteRow);
  // 2x2: the top-left corner of the red and blue block.
  ASSERT_TRUE(dds.DecodeLevel(2, rgba));
  EXPECT_EQ(rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255}));
  ASSERT_TRUE(dds.DecodeLevel(3, rgba));
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST(DdsFileRead, DecodesDxt3AlphaAndPartialBlocks) {
  // 6x5: two by two blocks, of which only the top-left one is whole.
  std::vector<uint8_t> file = HeaderBytes(MakeDdsHeader(DdsFormat::Dxt3, 6, 5, false));
  for (int i = 0; i < 4; ++i) {
    // Alpha comes before colour in a DXT3 block, and the low half of each byte is the earlier
    // pixel: 0x10 gives 0, then 1.
    Append(file, "10 32 54 76 98 BA DC FE");  // alpha 0, 1, ... 15 in pixel order
    Append(file, kBlackWhiteBlock);
  }
  DdsFile dds;
  ASSERT_EQ(dds.Parse(file), Status::Ok);
  EXPECT_EQ(dds.Format(), DdsFormat::Dxt3);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(dds.DecodeLevel(0, rgba));
  ASSERT_EQ(rgba.size(), 6u * 5 * 4);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t* px = &rgba[(size_t(y) * 6 + size_t(x)) * 4];
      // Columns 4 and 5 and row 4 belong to the next blocks, which count their own pixels from 0
      // again.
      const int inBlock = (y % 4) * 4 + (x % 4);
      // Four alpha bits widen to eight by multiplying by 17, so 15 becomes 255.
      EXPECT_EQ(px[3], inBlock * 17) << x << "," << y;
      // DXT3 colour blocks always use four colours: index 3 is two thirds white.
      const uint8_t grey[] = {0, 255, 85, 170};
      EXPECT_EQ(px[0], grey[x % 4]) << x << "," << y;
    }
}

TEST(DdsFileRead, RefusesBadHeaders) {
  struct Case {
    const char* name;
    void (*change)(DdsHeader&);
    Status status;
    int levels;  // when Ok
  } cases[] = {
      {"header size", [](DdsHeader& h) { h.dwSize = 125; }, Status::Corrupt, 0},
      {"pixel format size", [](DdsHeader& h) { h.ddspf.dwSize = 0; }, Status::Corrupt, 0},
      {"uncompressed", [](DdsHeader& h) { h.ddspf.dwFlags = 0x40; }, Status::Unsupported, 0},
      {"DXT5", [](DdsHeader& h) { h.ddspf.dwFourCC = dds::MakeFourCC('D', 'X', 'T', '5'); }, Status::Unsupported, 0},
      {"DX10", [](DdsHeader& h) { h.ddspf.dwFourCC = dds::MakeFourCC('D', 'X', '1', '0'); }, Status::Unsupported, 0},
      {"cube map", [](DdsHeader& h) { h.dwCaps2 = 0xFE00; }, Status::Unsupported, 0},
      {"volume", [](DdsHeader& h) { h.dwFlags |= dds::kDepth; h.dwDepth = 4; }, Status::Unsupported, 0},
      {"zero width", [](DdsHeader& h) { h.dwWidth = 0; }, Status::Corrupt, 0},
      {"zero height", [](DdsHeader& h) { h.dwHeight = 0; }, Status::Corrupt, 0},
      {"huge width", [](DdsHeader& h) { h.dwWidth = 40000; }, Status::TooLarge, 0},
      {"negative height", [](DdsHeader& h) { h.dwHeight = 0xFFFFFFF8u; }, Status::TooLarge, 0},
      {"more levels than the chain", [](DdsHeader& h) { h.dwMipMapCount = 5; }, Status::Corrupt, 0},
      {"level count far too big", [](DdsHeader& h) { h.dwMipMapCount = 0xFFFFFFFFu; }, Status::Corrupt, 0},
      {"level count 0 means one", [](DdsHeader& h) { h.dwMipMapCount = 0; }, Status::Ok, 1},
      {"count without its flag", [](DdsHeader& h) { h.dwFlags &= ~dds::kMipMapCount; }, Status::Ok, 1},
      {"fewer levels", [](DdsHeader& h) { h.dwMipMapCount = 2; }, Status::Ok, 2},
      {"depth 1 is flat", [](DdsHeader& h) { h.dwFlags |= dds::kDepth; h.dwDepth = 1; }, Status::Ok, 4},
      {"bigger than the data", [](DdsHeader& h) { h.dwWidth = h.dwHeight = 16; }, Status::Truncated, 0},
  };
  // Each case starts from a fresh valid file, so the status comes from its change alone. The 16x16
  // case, for example, needs 128 bytes for its top level where only 56 follow the header.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = ChainFile();
    DdsHeader h = HeaderOf(file);
    c.change(h);
    SetHeader(file, h);
    DdsFile dds;
    EXPECT_EQ(dds.Parse(file), c.status);
    EXPECT_EQ(dds.LevelCount(), c.levels);
  }
  DdsFile dds;
  std::vector<uint8_t> file = ChainFile();
  file[3] = 'X';
  EXPECT_EQ(dds.Parse(file), Status::NotThisFormat);
  // Four bytes are enough to judge the magic, so this is another format and not a truncated file.
  EXPECT_EQ(dds.Parse(FromHex("42 4D 00 00")), Status::NotThisFormat);
}

// A cut exactly between two levels counts as truncated too, because the header promises four. One
// object is used throughout, so the last Parse also shows that earlier failures leave nothing
// behind.
TEST(DdsFileRead, EveryPrefixIsTruncated) {
  const std::vector<uint8_t> file = ChainFile();
  DdsFile dds;
  for (size_t n = 0; n < file.size(); ++n) {
    ASSERT_EQ(dds.Parse(std::vector<uint8_t>(file.begin(), file.begin() + long(n))), Status::Truncated) << n;
    EXPECT_EQ(dds.LevelCount(), 0);
    EXPECT_EQ(dds.LevelData(0), nullptr);
    std::vector<uint8_t> rgba;
    EXPECT_FALSE(dds.DecodeLevel(0, rgba));
  }
  EXPECT_EQ(dds.Parse(file), Status::Ok);
}

TEST(DdsFileRead, LoadsFromDisk) {
  TempDir dir;
  WriteBytes(dir.file("t.dds"), ChainFile());
  DdsFile dds;
  EXPECT_EQ(dds.Load(dir.file("t.dds")), Status::Ok);
  EXPECT_EQ(dds.LevelCount(), 4);
  EXPECT_EQ(dds.Load(dir.file("missing.dds")), Status::CannotOpen);
  // A failed load also drops the levels of the texture loaded before it.
  EXPECT_EQ(dds.LevelCount(), 0);
  // A folder is reported like a file that cannot be opened.
  EXPECT_EQ(dds.Load(dir.path()), Status::CannotOpen);
  EXPECT_STREQ(DdsFile::StatusText(Status::Truncated), "the file is truncated");
}
