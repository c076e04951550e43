/*
 * Checks vector arithmetic, rotation about the y axis and the turning of three angles in degrees
 * into a unit direction, against results worked out by hand. Most cases sit in tables that a loop
 * feeds to the function under test. Results are compared component by component with one small
 * absolute tolerance, and the text passed along says which check failed.
 */
#include "platform/util/Vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTolerance = 1e-6f;

// The tolerance does not scale with the values. Floats near 5 lie about 4.8e-7 apart, so 1e-6
// allows roughly two steps there; much larger components would need a wider one.
void ExpectNear(const VectorC& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, kTolerance) << what;
  EXPECT_NEAR(v.y, y, kTolerance) << what;
  EXPECT_NEAR(v.z, z, kTolerance) << what;
}

}  // namespace

TEST(VectorTest, RotateYTurnsForwardTowardsRight) {
  struct Case {
    VectorC from;
    float degrees;
    VectorC to;
  } cases[] = {
      {{0, 0, 1}, 90, {1, 0, 0}},   {{0, 0, 1}, -90, {-1, 0, 0}}, {{0, 0, 1}, 180, {0, 0, -1}},
      {{1, 0, 0}, 90, {0, 0, -1}},  {{0, 5, 1}, 90, {1, 5, 0}},   {{2, -3, 0}, 0, {2, -3, 0}},
      {{0, 0, 1}, 45, {0.70710678f, 0, 0.70710678f}},
  };
  for (const Case& c : cases) {
    VectorC v = c.from;
    // RotateY takes radians and changes the vector in place, hence the copy. The rows fit x' = x
    // cos + z sin and z' = z cos - x sin: {1, 0, 0} by 90 degrees gives z' = -1, and y stays.
    v.RotateY(c.degrees * kPi / 180.0f);
    ExpectNear(v, c.to.x, c.to.y, c.to.z, "rotation");
  }
  VectorC v(0.3f, 0.7f, -2.0f);
  for (int i = 0; i < 8; ++i) v.RotateY(6.2831855f / 8);  // eight views of 45 degrees go round
  ExpectNear(v, 0.3f, 0.7f, -2.0f, "full turn");
}

TEST(VectorTest, ArithmeticHelpers) {
  VectorC a(1, 2, 3), b(-4, 0.5f, 2);
  ExpectNear(a + b, -3, 2.5f, 5, "sum");
  ExpectNear(a - b, 5, 1.5f, 1, "difference");
  ExpectNear(-a, -1, -2, -3, "negation");
  ExpectNear(a * 2.0f, 2, 4, 6, "scaled");
  ExpectNear(0.5f * a, 0.5f, 1, 1.5f, "scaled from the left");
  EXPECT_FLOAT_EQ(Dot(a, b), -4 + 1 + 6);
  ExpectNear(Cross(VectorC(1, 0, 0), VectorC(0, 1, 0)), 0, 0, 1, "x cross y");
  ExpectNear(Cross(VectorC(0, 1, 0), VectorC(1, 0, 0)), 0, 0, -1, "y cross x");
  // The terms come to 2.5, -14 and 8.5. Their dot product with a is 2.5 - 28 + 25.5 = 0, which the
  // next check relies on.
  ExpectNear(Cross(a, b), 2 * 2 - 3 * 0.5f, 3 * -4 - 1 * 2, 1 * 0.5f - 2 * -4, "cross");
  EXPECT_FLOAT_EQ(Dot(Cross(a, b), a), 0);
  EXPECT_FLOAT_EQ(Length(VectorC(3, 4, 12)), 13);
  ExpectNear(Normalize(VectorC(0, 3, -4)), 0, 0.6f, -0.8f, "normalised");
  ExpectNear(Normalize(VectorC(0, 0, 0)), 0, 0, 0, "zero stays zero");
}

TEST(VectorTest, MayaAnglesGiveTheDirectionTowardsTheLight) {
  struct Case {
    float ax, ay, az;
    float x, y, z;
  } cases[] = {
      {0, 0, 0, 0, 0, -1},
      {-90, 0, 0, 0, 1, 0},  // a light aimed straight down sits overhead
      {-45, 0, 0, 0, 0.70710678f, -0.70710678f},
      {0, 90, 0, 1, 0, 0},
      {0, 0, 90, 0, 0, -1},     // turning about its own axis changes nothing
      {90, 90, 0, 0, -1, 0},    // x first, then y
      {90, 0, 90, 1, 0, 0},     // then z
      {360, -360, 720, 0, 0, -1},
  };
  for (const Case& c : cases) {
    // The row {90, 0, 90} pins the order: the x turn brings the direction to (0, -1, 0) and the z
    // turn carries that to (1, 0, 0). With z first, the z turn would change nothing and the result
    // would stay (0, -1, 0).
    VectorC v = MayaAnglesToGameVector(c.ax, c.ay, c.az);
    EXPECT_NEAR(v.x, c.x, kTolerance) << c.ax << "," << c.ay << "," << c.az;
    EXPECT_NEAR(v.y, c.y, kTolerance) << c.ax << "," << c.ay << "," << c.az;
    EXPECT_NEAR(v.z, c.z, kTolerance) << c.ax << "," << c.ay << "," << c.az;
  }
  EXPECT_NEAR(Length(MayaAnglesToGameVector(37, -122, 250)), 1.0f, kTolerance);
}
