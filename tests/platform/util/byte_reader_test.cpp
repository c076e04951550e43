/*
 * Checks the little-endian loads from raw pointers and the bounds-checked reader that walks a
 * block of bytes. One shared table of values is read first at fixed offsets and then in sequence,
 * so both ways must agree on the same bytes. The other cases pin what happens at and past the end.
 */
#include "platform/util/ByteReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// 0x1234, 0xDEADBEEF, -2, 1.5f, 0.25: little-endian, without gaps.
const std::vector<uint8_t> kValues = {0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                      0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F};

TEST(ByteReader, LoadsAreLittleEndian) {
  const uint8_t* p = kValues.data();
  EXPECT_EQ(bytes::LoadU16(p), 0x1234u);
  EXPECT_EQ(bytes::LoadU32(p + 2), 0xDEADBEEFu);
  EXPECT_EQ(bytes::LoadS32(p + 6), -2);
  EXPECT_EQ(bytes::LoadF32(p + 10), 1.5f);
  EXPECT_EQ(bytes::LoadF64(p + 14), 0.25);
}

TEST(ByteReader, ReadsInOrderAndKnowsWhereItIs) {
  ByteReader in(kValues);
  EXPECT_EQ(in.U16(), 0x1234u);
  EXPECT_EQ(in.U32(), 0xDEADBEEFu);
  EXPECT_EQ(in.S32(), -2);
  EXPECT_EQ(in.F32(), 1.5f);
  // The four reads took 2 + 4 + 4 + 4 = 14 of the 22 bytes, which leaves 8 for the double.
  EXPECT_EQ(in.Offset(), 14u);
  EXPECT_EQ(in.Remaining(), 8u);
  EXPECT_EQ(in.F64(), 0.25);
  EXPECT_TRUE(in.AtEnd());
  in.Seek(2);
  EXPECT_EQ(in.U8(), 0xEFu);
  EXPECT_EQ(in.At(0, 2)[1], 0x12u);
  EXPECT_EQ(in.Offset(), 3u);  // At does not move
}

// Every read that would pass the end throws and leaves the position alone.
TEST(ByteReader, ReadsPastTheEndThrowTruncated) {
  const std::vector<uint8_t> three = {1, 2, 3};
  ByteReader in(three);
  in.Skip(1);
  EXPECT_THROW(in.U32(), ByteReader::Truncated);
  EXPECT_EQ(in.Offset(), 1u);
  EXPECT_THROW(in.Take(3), ByteReader::Truncated);
  // Added to the offset 1, this count would wrap round to 0, so the bounds check has to hold for
  // sums that overflow.
  EXPECT_THROW(in.Take(SIZE_MAX), ByteReader::Truncated);
  EXPECT_THROW(in.Seek(4), ByteReader::Truncated);
  EXPECT_THROW(in.At(2, 2), ByteReader::Truncated);
  EXPECT_THROW(in.At(SIZE_MAX, 1), ByteReader::Truncated);
  // The offset is still 1, so the bytes 2 and 3 are read, low byte first.
  EXPECT_EQ(in.U16(), 0x0302u);
  in.Seek(3);  // the end itself is a place to be
  EXPECT_TRUE(in.At(3, 0).empty());
  try {
    in.U8();
    FAIL() << "no exception";
  } catch (const ByteReader::Truncated& e) {
    EXPECT_STREQ(e.what(), "truncated at byte 3");
  }
}

TEST(ByteReader, AnEmptySpanHasNothingToRead) {
  ByteReader in(nullptr, 0);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(in.Take(0), nullptr);
  EXPECT_THROW(in.U8(), ByteReader::Truncated);
}

}  // namespace
