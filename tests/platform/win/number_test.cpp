/*
 * Checks that numbers are written and read with a decimal point even under a German locale, where
 * the C library uses a comma, and that reading takes the leading number and stops at the first
 * character that does not fit. The German tests share a fixture that switches the locale of the
 * whole process and puts it back afterwards.
 */
#include "platform/win/Number.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

namespace {
class GermanLocale : public ::testing::Test {
protected:
  void SetUp() override {
    const char* had = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the text it returned.
    m_previous = had ? had : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed (the set-up installs it)";
  }
  // Runs after a skipped SetUp as well, when it sets the locale that is still in force.
  void TearDown() override { std::setlocale(LC_ALL, m_previous.c_str()); }
  std::string m_previous;
};
}  // namespace

TEST_F(GermanLocale, FormatWritesPoint) {
  EXPECT_EQ(FormatC("%f", 12.0), "12.000000");
  char buf[32];
  SprintfC(buf, sizeof buf, "%f", -0.25);
  EXPECT_STREQ(buf, "-0.250000");
}

TEST_F(GermanLocale, ParsingReadsPoint) {
  EXPECT_DOUBLE_EQ(AtofC("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(AtofC("12,5"), 12.0);  // a comma ends the number
  float f = 0;
  ASSERT_EQ(SscanfC("3.25", "%f", &f), 1);
  EXPECT_FLOAT_EQ(f, 3.25f);
}

TEST(Number, AtoiAndAtofTakeTheLeadingNumber) {
  struct Case { const char* text; int i; double d; } cases[] = {
      {"42", 42, 42.0}, {"  -7xyz", -7, -7.0}, {"+3", 3, 3.0}, {"abc", 0, 0.0},
      {"", 0, 0.0}, {"1e3", 1, 1000.0}, {"0.5", 0, 0.5}, {"\t12 34", 12, 12.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AtoiC(c.text), c.i) << c.text;
    EXPECT_DOUBLE_EQ(AtofC(c.text), c.d) << c.text;
  }
  EXPECT_EQ(AtoiC(nullptr), 0);
}

// The runtime's atoi saturates at the int range rather than wrapping.
TEST(Number, AtoiSaturatesOutsideTheIntRange) {
  // Keeping only the low 32 bits would turn 4294967295 into -1 and 2147483648 into INT_MIN. The
  // last row does not fit 64 bits either.
  struct Case { const char* text; int i; } cases[] = {
      {"2147483647", INT_MAX},  {"2147483648", INT_MAX},   {"4294967295", INT_MAX},
      {"99999999999", INT_MAX}, {"-2147483648", INT_MIN},  {"-2147483649", INT_MIN},
      {"-99999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(AtoiC(c.text), c.i) << c.text;
}
