/*
 * Checks two planar tests against tables of cases: where two segments cross, and whether a segment
 * meets an axis-aligned square. Each table row runs a second time with the segments swapped or the
 * ends reversed, since the answer must not depend on that order. Touching counts as meeting in
 * both, but parallel and collinear segments give no crossing even when they overlap.
 */
#include "platform/util/Intersect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
}  // namespace

TEST(IntersectLineTest, CrossingTouchingParallelAndApart) {
  struct Case {
    const char* what;
    // Two segments, each as x1, y1, x2, y2: the slanted cross runs from (0,0) to (4,2) and from
    // (1,3) to (3,-1), and halfway along both lies (2,1).
    double s[8];
    bool cross;
    double x, y;
  } cases[] = {
      {"cross", {0, 0, 2, 2, 0, 2, 2, 0}, true, 1, 1},
      {"slanted cross", {0, 0, 4, 2, 1, 3, 3, -1}, true, 2, 1},
      {"end on the other", {0, 0, 2, 0, 1, 0, 1, 5}, true, 1, 0},
      {"other's end on this", {1, 0, 1, 5, 0, 0, 2, 0}, true, 1, 0},
      {"shared end point", {0, 0, 1, 1, 1, 1, 2, 0}, true, 1, 1},
      {"ends meet at the far ends", {2, 0, 0, 0, 5, 5, 2, 0}, true, 2, 0},
      {"apart", {0, 0, 1, 1, 3, 0, 3, 5}, false, 0, 0},
      {"lines cross beyond the end", {0, 0, 1, 0, 2, -1, 2, 1}, false, 0, 0},
      {"just short", {0, 0, 1, 0, 1 + 1e-12, -1, 1 + 1e-12, 1}, false, 0, 0},
      {"parallel", {0, 0, 2, 0, 0, 1, 2, 1}, false, 0, 0},
      {"collinear overlapping", {0, 0, 2, 0, 1, 0, 3, 0}, false, 0, 0},
      {"collinear touching", {0, 0, 1, 0, 1, 0, 2, 0}, false, 0, 0},
      {"zero length on the other", {1, 1, 1, 1, 0, 0, 2, 2}, false, 0, 0},
      {"not a number", {kNaN, 0, 2, 2, 0, 2, 2, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const double* s = c.s;
    for (bool swapped : {false, true}) {
      // No case crosses at -99, so a miss that writes to x or y shows up below.
      double x = -99, y = -99;
      IntersectFlag flag = swapped ? IntersectLine(s[4], s[5], s[6], s[7], s[0], s[1], s[2], s[3], x, y)
                                   : IntersectLine(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], x, y);
      EXPECT_EQ(flag != DONT_INTERSECT, c.cross) << c.what << (swapped ? " (swapped)" : "");
      if (c.cross) {
        EXPECT_EQ(flag, DO_INTERSECT);
        EXPECT_NEAR(x, c.x, 1e-12) << c.what;
        EXPECT_NEAR(y, c.y, 1e-12) << c.what;
      } else {
        EXPECT_EQ(x, -99) << c.what << ": left as it was";
        EXPECT_EQ(y, -99) << c.what;
      }
    }
  }
}

TEST(IntersectLineTest, EndPointCrossingIsExact) {
  double x = 0, y = 0;
  // An end point of one segment that lies on the other comes back bit for bit.
  ASSERT_EQ(IntersectLine(0.1, 0.7, 0.1 + 0.3 * 3, 0.7 + 0.3, 0.1 + 0.3 * 3, 0.7 + 0.3, 5, -3, x, y), DO_INTERSECT);
  // EXPECT_EQ allows no rounding error, and the expected value repeats the argument's expression
  // so that both round alike. A point interpolated along the segment could differ in the last bit.
  EXPECT_EQ(x, 0.1 + 0.3 * 3);
  EXPECT_EQ(y, 0.7 + 0.3);
}

TEST(LineIntersectsSquareTest, SegmentMeetsSquareEdgesIncluded) {
  struct Case {
    const char* what;
    float x1, z1, x2, z2;
    bool meets;
  } cases[] = {
      {"wholly inside", 2, 2, 3, 3, true},
      {"straight through", -5, 5, 15, 5, true},
      {"diagonal through", -1, -1, 11, 11, true},
      {"one end inside", 5, 5, 50, 50, true},
      {"touches a corner", 10, 10, 12, 12, true},
      {"passes through a corner", 11, 9, 9, 11, true},
      {"runs along an edge", -5, 10, 15, 10, true},
      {"point inside", 5, 5, 5, 5, true},
      {"point on an edge", 0, 5, 0, 5, true},
      {"outside", 11, 11, 20, 20, false},
      {"cuts past a corner", 11, 10, 10, 11, false},
      {"beside, vertical", 12, -5, 12, 15, false},
      {"stops short", -5, 5, -0.001f, 5, false},
      {"point outside", 20, 5, 20, 5, false},
  };
  // The square spans 0 to 10 on both axes. The segment from (11,10) to (10,11) has a bounding box
  // that touches the corner (10,10), yet x + z is 21 along it and 20 at the corner, so comparing
  // boxes alone would report a meeting.
  for (const Case& c : cases) {
    EXPECT_EQ(LineIntersectsSquare(c.x1, c.z1, c.x2, c.z2, 0, 0, 10, 10), c.meets) << c.what;
    EXPECT_EQ(LineIntersectsSquare(c.x2, c.z2, c.x1, c.z1, 0, 0, 10, 10), c.meets) << c.what << " (reversed)";
  }
}

TEST(LineIntersectsSquareTest, BadSquaresAndNumbersMeetNothing) {
  EXPECT_FALSE(LineIntersectsSquare(-5, 5, 15, 5, 10, 0, 0, 10));  // least x above greatest
  EXPECT_FALSE(LineIntersectsSquare(5, -5, 5, 15, 0, 10, 10, 0));
  EXPECT_FALSE(LineIntersectsSquare(std::nanf(""), 5, 15, 5, 0, 0, 10, 10));
  // The line z = 5 runs through the square, but infinite ends are refused all the same.
  EXPECT_FALSE(LineIntersectsSquare(-kInf, 5, kInf, 5, 0, 0, 10, 10));
  EXPECT_FALSE(LineIntersectsSquare(-5, 5, 15, 5, 0, 0, kInf, 10));
  EXPECT_TRUE(LineIntersectsSquare(-5, 5, 15, 5, 3, 0, 3, 10));  // a square of no width is a line
}
