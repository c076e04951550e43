/*
 * Covers the two ways of reading coefficients from text and the format that writes them.
 * ReadLieCoefs gives ten values or falls back to the whole fairway preset, while ApplyLieCoefsText
 * overwrites just the leading positions it finds and returns their number. ExpectExactly compares
 * float by float, because == on the coefficients allows a small difference.
 */
#include "library/items/LieCoefsText.h"

#include <gtest/gtest.h>

#include "library/items/BallPresets.h"

namespace {
LieCoefsC Fairway() {
  LieCoefsC c;
  GetBallPreset(c, BallPresetTable::kFairway);
  return c;
}

void ExpectExactly(const LieCoefsC& got, const float (&want)[10], const char* what) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << what << " coefficient " << i;
}

void ExpectExactly(const LieCoefsC& got, const LieCoefsC& want, const char* what) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << what << " coefficient " << i;
}
}  // namespace

TEST(ReadLieCoefs, TenOrMoreValuesGiveTheFirstTen) {
  const float ten[10] = {0.5f, 0.9f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5, 0.3f};
  ExpectExactly(ReadLieCoefs("0.5,0.9,0.008,0.05,0.6,0.6,0.375,1.8,5,0.3"), ten, "ten");
  ExpectExactly(ReadLieCoefs("0.5,0.9,0.008,0.05,0.6,0.6,0.375,1.8,5,0.3,"), ten, "trailing comma");
  ExpectExactly(ReadLieCoefs("0.5,0.9,0.008,0.05,0.6,0.6,0.375,1.8,5,0.3,7,8"), ten, "twelve");
  ExpectExactly(ReadLieCoefs("0.5, 0.9, 0.008, 0.05, 0.6, 0.6, 0.375, 1.8, 5, 0.3"), ten, "blanks");
}

TEST(ReadLieCoefs, FewerValuesGiveFairwayForAllTen) {
  // Nine values are still too few, and the values that were read are dropped, not mixed with the
  // preset. Ten bare commas don't count as ten values.
  for (const char* text : {"0.1,0.2,0.3", "", "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9", ",,,,,,,,,,"}) {
    ExpectExactly(ReadLieCoefs(text), Fairway(), text);
  }
  ExpectExactly(ReadLieCoefs(nullptr), Fairway(), "null");
}

TEST(ApplyLieCoefsText, ReplacesOnlyThePositionsGiven) {
  LieCoefsC coefs = Fairway();
  EXPECT_EQ(ApplyLieCoefsText(coefs, "0.1,0.2,0.3"), 3);
  // The first three come from the text, the other seven from the fairway preset.
  const float want[10] = {0.1f, 0.2f, 0.3f, 0.25f, 0.7f, 0.7f, 0.375f, 0.3f, 60, 0.2f};
  ExpectExactly(coefs, want, "three values");

  LieCoefsC all = Fairway();
  EXPECT_EQ(ApplyLieCoefsText(all, "1,2,3,4,5,6,7,8,9,10,11,12"), 10);
  const float ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ExpectExactly(all, ten, "more than ten");

  LieCoefsC none = Fairway();
  EXPECT_EQ(ApplyLieCoefsText(none, ""), 0);
  ExpectExactly(none, Fairway(), "empty");
}

TEST(FormatLieCoefs, WritesEachWithACommaAfterIt) {
  EXPECT_EQ(FormatLieCoefs(Fairway()),
            "0.950000,0.950000,0.090000,0.250000,0.700000,0.700000,0.375000,0.300000,60.000000,0.200000,");
}

TEST(FormatLieCoefs, ReadsBackThroughBothRules) {
  LieCoefsC coefs;
  GetBallPreset(coefs, 16);  // Cement
  // Six decimals lose at most 0.0000005, well inside the tolerance of ==. The comma at the end
  // must not add a value.
  CString text = FormatLieCoefs(coefs);
  EXPECT_EQ(ReadLieCoefs(text), coefs);
  LieCoefsC back = Fairway();
  EXPECT_EQ(ApplyLieCoefsText(back, text), 10);
  EXPECT_EQ(back, coefs);
}
