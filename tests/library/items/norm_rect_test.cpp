/*
 * Checks the conversion of fractions of a reference rectangle into pixels. A fraction is
 * multiplied by the side less one and added to the left or top edge, so 1 lands on the last pixel
 * inside, and the result is rounded with halves going away from zero.
 */
#include "library/items/NormRect.h"

#include <gtest/gtest.h>

#include <limits>

TEST(NormRect, PointToPixelsRoundsHalfAwayFromZero) {
  struct Case {
    float x, y;
    RECT ref;
    LONG px, py;
  };
  // For x 0.5 between 10 and 20 the sum is 10 + 0.5 * 9 = 14.5, giving 15. An empty reference has
  // a side of 0 - 1, hence -1.
  const Case cases[] = {
      {0, 0, {0, 0, 32, 32}, 0, 0},
      {1, 1, {0, 0, 32, 32}, 31, 31},
      {0.5f, 0.5f, {0, 0, 32, 32}, 16, 16},          // 15.5 rounds up
      {0.5f, 0.25f, {10, 20, 20, 40}, 15, 25},       // 14.5 -> 15, 24.75 -> 25
      {0.25f, 0.1f, {0, 0, 9, 11}, 2, 1},            // 2.0, 1.0
      {-0.5f, -0.25f, {0, 0, 4, 3}, -2, -1},         // -1.5 -> -2, -0.5 -> -1
      {-0.1f, 0, {0, 0, 4, 4}, 0, 0},                // -0.3 -> 0
      {2, 0, {0, 0, 32, 32}, 62, 0},                 // outside the reference
      {1, 1, {0, 0, 0, 0}, -1, -1},                  // empty reference
  };
  for (const Case& c : cases) {
    NormPointC p;
    p.Set(c.x, c.y);
    POINT got = p.ToPixels(c.ref);
    EXPECT_EQ(got.x, c.px) << c.x << "," << c.y;
    EXPECT_EQ(got.y, c.py) << c.x << "," << c.y;
  }
}

TEST(NormRect, RectToPixelsConvertsBothCorners) {
  NormRectC r;
  r.Set(0, 0, 1, 1);
  RECT px = r.ToPixels(RECT{0, 0, 32, 32});
  EXPECT_EQ(px.left, 0);
  EXPECT_EQ(px.top, 0);
  EXPECT_EQ(px.right, 31);
  EXPECT_EQ(px.bottom, 31);

  r.Set(0.25f, 0.5f, 0.75f, 1);
  // Sides of 65 and 17 give factors of 64 and 16, so nothing needs rounding.
  px = r.ToPixels(RECT{0, 0, 65, 17});
  EXPECT_EQ(px.left, 16);
  EXPECT_EQ(px.top, 8);
  EXPECT_EQ(px.right, 48);
  EXPECT_EQ(px.bottom, 16);

  r.Clear();
  EXPECT_EQ(r.topLeft.x, 0.0f);
  EXPECT_EQ(r.bottomRight.y, 0.0f);
}

// Results beyond LONG stop at its limits, and NaN gives 0. The width from the smallest to the
// largest LONG doesn't fit a LONG, so it must be computed in a wider type.
TEST(NormRect, ValuesFromAFileNeverOverflow) {
  NormPointC p;
  p.Set(1e30f, -1e30f);
  POINT got = p.ToPixels(RECT{0, 0, 32, 32});
  EXPECT_EQ(got.x, std::numeric_limits<LONG>::max());
  EXPECT_EQ(got.y, std::numeric_limits<LONG>::min());

  p.Set(std::numeric_limits<float>::quiet_NaN(), 1);
  got = p.ToPixels(RECT{std::numeric_limits<LONG>::min(), 0, std::numeric_limits<LONG>::max(), 2});
  EXPECT_EQ(got.x, 0);
  EXPECT_EQ(got.y, 1);
}
