/*
 * Checks how two sets of coefficients compare and how they lie in memory. The comparison tests
 * start from the fairway preset, shift one position at a time and expect == and != to agree in
 * both directions.
 */
#include "library/items/LieCoefs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "library/items/BallPresets.h"

TEST(LieCoefs, EqualWithinOneTenThousandth) {
  LieCoefsC base;
  GetBallPreset(base, BallPresetTable::kFairway);
  struct Case {
    int index;
    float delta;
    bool equal;
  };
  // The deltas lie on both sides of the 0.0001 limit, with either sign, so a comparison without an
  // absolute value would fail.
  const Case cases[] = {
      {0, 0.00005f, true}, {0, 0.0002f, false}, {0, -0.00005f, true},
      {0, -0.0002f, false}, {5, 0.00005f, true}, {9, 0.0002f, false},
  };
  for (const Case& c : cases) {
    LieCoefsC other = base;
    other[c.index] += c.delta;
    EXPECT_EQ(base == other, c.equal) << "index " << c.index << " delta " << c.delta;
    EXPECT_EQ(other == base, c.equal) << "index " << c.index << " delta " << c.delta;
    EXPECT_EQ(base != other, !c.equal);
  }
}

TEST(LieCoefs, EveryPositionTakesPart) {
  LieCoefsC base;
  GetBallPreset(base, BallPresetTable::kFairway);
  for (int i = 0; i < LieCoefsC::kCount; ++i) {
    LieCoefsC other = base;
    other[i] += 1.0f;
    EXPECT_FALSE(base == other) << "position " << i;
  }
  EXPECT_TRUE(base == base);
}

TEST(LieCoefs, StoredAsTenFloatsInOrder) {
  LieCoefsC coefs(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  float raw[10];
  // Needs the ten floats to be the object's first 40 bytes, without gaps.
  std::memcpy(raw, &coefs, sizeof raw);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(raw[i], static_cast<float>(i + 1));
  EXPECT_EQ(coefs[LieCoefsC::kClubVelocity], 1.0f);
  EXPECT_EQ(coefs[LieCoefsC::kKinetic], 5.0f);
  EXPECT_EQ(coefs[LieCoefsC::kKineticCopy], 6.0f);
  EXPECT_EQ(coefs[LieCoefsC::kSurfaceFriction], 10.0f);
}

// A difference with NaN is NaN and compares false with everything, so equality must require a
// small difference rather than rule out a large one.
TEST(LieCoefs, NotANumberNeverEquals) {
  LieCoefsC a, b;
  a[3] = __builtin_nanf("");
  b[3] = __builtin_nanf("");
  EXPECT_FALSE(a == b);
}
