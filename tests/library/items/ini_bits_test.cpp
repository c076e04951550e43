/*
 * Checks that floats and flag words pass through signed 32-bit integers and back without losing a
 * bit.
 */
#include "library/items/IniBits.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(IniBits, FloatsAreTheirBitPatterns) {
  EXPECT_EQ(FloatToIniBits(0.1f), 1036831949);
  EXPECT_EQ(FloatToIniBits(0.3f), 1050253722);
  EXPECT_EQ(FloatToIniBits(0.0f), 0);
  EXPECT_EQ(FloatToIniBits(-2.0f), static_cast<int32_t>(0xC0000000u));
  EXPECT_EQ(IniBitsToFloat(1036831949), 0.1f);
  EXPECT_EQ(IniBitsToFloat(0), 0.0f);

  float odd = 1.2345678e-30f;
  float back = IniBitsToFloat(FloatToIniBits(odd));
  EXPECT_EQ(std::memcmp(&odd, &back, sizeof odd), 0);
}

TEST(IniBits, FlagWordsRoundTripThroughSignedIntegers) {
  EXPECT_EQ(FlagsToIniInt(0x8009u), 32777);
  // The top bit makes the integer negative. The value is written as a subtraction because
  // 2147483648 does not fit an int.
  EXPECT_EQ(FlagsToIniInt(0x80000000u), -2147483647 - 1);
  EXPECT_EQ(IniIntToFlags(-2147483647 - 1), 0x80000000u);
  EXPECT_EQ(IniIntToFlags(FlagsToIniInt(0x8002305fu)), 0x8002305fu);
}
