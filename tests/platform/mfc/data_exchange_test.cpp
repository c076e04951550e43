/*
 * Checks the conversion between dialog text and numbers, and the wording of the range messages.
 * Parsing reports success or failure through its result and gives the number through a reference.
 */
#include "platform/mfc/DataExchange.h"

#include <gtest/gtest.h>

namespace {

TEST(DataExchangeTest, IntegersConvertOnlyWhenTheWholeTextIsOne) {
  // Blanks around the number are allowed, but blanks alone are not a number. 2147483647 is the
  // largest 32-bit int; one more must fail rather than wrap.
  struct Case {
    const char* text;
    bool ok;
    int value;
  } const cases[] = {
      {"42", true, 42},          {"  -7 ", true, -7},    {"+3", true, 3},
      {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"12.5", false, 0},
      {"", false, 0},            {"  ", false, 0},       {"1x", false, 0},
  };
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(ddx::ParseInt(c.text, value), c.ok) << c.text;
    // The value is compared only on success, so the tests do not fix what a failed parse leaves in
    // it.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(DataExchangeTest, FloatsConvertOnlyWhenTheWholeTextIsOneThatFits) {
  // 1e40 fails because a float ends near 3.4e38, although a double could hold it.
  struct Case {
    const char* text;
    bool ok;
    float value;
  } const cases[] = {
      {"12", true, 12.0f}, {" 0.5 ", true, 0.5f}, {"1e-05", true, 1e-05f}, {"1e40", false, 0},
      {"abc", false, 0},   {"", false, 0},        {"1.5.2", false, 0},
  };
  for (const Case& c : cases) {
    float value = 0;
    EXPECT_EQ(ddx::ParseFloat(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(DataExchangeTest, NumbersShowInTheirShortForm) {
  EXPECT_EQ(ddx::FormatFloat(12.0f), "12");
  EXPECT_EQ(ddx::FormatFloat(1.0f), "1");
  // Six significant digits are kept, so 0.7071068 is rounded to 0.707107.
  EXPECT_EQ(ddx::FormatFloat(-0.7071068f), "-0.707107");
  EXPECT_EQ(ddx::FormatInt(-255), "-255");
  EXPECT_EQ(ddx::IntRangeMessage(0, 255), "Please enter an integer between 0 and 255.");
  EXPECT_EQ(ddx::FloatRangeMessage(0.00001f, 10000), "Please enter a number between 1e-05 and 10000.");
}

}  // namespace
