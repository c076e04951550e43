/*
 * Pins the checksum to known CRC-32 results, shows that it depends on the last byte and on the
 * length, and checks that the value class holds and copies its number.
 */
#include "platform/util/Crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(CrcTest, MakeCrcIsZlibCrc32) {
  struct Case {
    const char* data;
    DWORD crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},  // the standard check value of CRC-32
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CrcC::MakeCRC(c.data, static_cast<unsigned long>(std::strlen(c.data))), c.crc) << c.data;
  EXPECT_EQ(CrcC::MakeCRC(nullptr, 0), 0u);
}

TEST(CrcTest, EveryByteCounts) {
  std::vector<unsigned char> block(1000, 0);
  DWORD zeros = CrcC::MakeCRC(block.data(), static_cast<unsigned long>(block.size()));
  EXPECT_NE(zeros, 0u);
  block[999] = 1;
  EXPECT_NE(CrcC::MakeCRC(block.data(), static_cast<unsigned long>(block.size())), zeros);
  // The first 999 bytes are still zero, so this differs from the first block in length alone.
  EXPECT_NE(CrcC::MakeCRC(block.data(), 999), zeros);
}

TEST(CrcTest, ValueIsKeptAndCopied) {
  CrcC none;
  EXPECT_EQ(none.GetVal(), 0u);
  CrcC a(0xDEADBEEFu);
  CrcC b;
  b = a;
  EXPECT_EQ(b.GetVal(), 0xDEADBEEFu);
}
