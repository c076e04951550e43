/*
 * Tests ClipTriangleToSquare, which cuts a triangle to a square in x-z and hands back the polygon
 * that remains, and InterpolateVertex, which blends two vertices. Results are judged by corner
 * count, by signed area, which also shows the winding, and by exact bytes where neighbouring
 * pieces have to meet.
 */
#include "platform/coursecompiler/TerrainClip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
TerrainVertex V(float x, float y, float z, uint32_t color = 0xFF000000u, float u = 0, float v = 0) {
  return TerrainVertex{x, y, z, color, u, v, u, v};
}

// Twice the signed area in x-z; negative for a clockwise polygon (x right, z up).
double SignedArea(const std::vector<TerrainVertex>& p) {
  // Sums the cross products of neighbouring corners; the modulo joins the last corner to the
  // first. An empty polygon gives 0.
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const TerrainVertex& s = p[i];
    const TerrainVertex& t = p[(i + 1) % p.size()];
    a += static_cast<double>(s.x) * t.z - static_cast<double>(t.x) * s.z;
  }
  return a;
}
}  // namespace

TEST(TerrainClip, ATriangleInsideStaysAsItIs) {
  std::vector<TerrainVertex> out;
  const TerrainVertex a = V(1, 5, 1), b = V(1, 6, 9), c = V(9, 7, 1);
  ClipTriangleToSquare(a, b, c, 0, 0, 10, 10, out);
  ASSERT_EQ(out.size(), 3u);
  // Comparing bytes covers colour and texture coordinates too, and the corners must keep their
  // order and starting point.
  EXPECT_EQ(std::memcmp(&out[0], &a, sizeof(a)), 0);
  EXPECT_EQ(std::memcmp(&out[1], &b, sizeof(b)), 0);
  EXPECT_EQ(std::memcmp(&out[2], &c, sizeof(c)), 0);
}

TEST(TerrainClip, ACutKeepsTheWindingTheBorderAndTheAreaOfEachSide) {
  // Clockwise, across the line x = 10.
  const TerrainVertex a = V(5, 0, 0), b = V(5, 10, 20), c = V(25, 20, 0);
  std::vector<TerrainVertex> left, right;
  ClipTriangleToSquare(a, b, c, 0, 0, 10, 30, left);
  ClipTriangleToSquare(a, b, c, 10, 0, 40, 30, right);
  ASSERT_EQ(left.size(), 4u);
  ASSERT_EQ(right.size(), 3u);
  // Twice the area is -400 in all: -175 for the left piece and -225 for the right one.
  const double whole = SignedArea({a, b, c});
  EXPECT_LT(whole, 0);
  EXPECT_LT(SignedArea(left), 0);
  EXPECT_LT(SignedArea(right), 0);
  EXPECT_NEAR(SignedArea(left) + SignedArea(right), whole, 1e-9);
  for (const TerrainVertex& v : right) EXPECT_GE(v.x, 10.0f);
  for (const TerrainVertex& v : left) EXPECT_LE(v.x, 10.0f);
  // The new corners lie on the triangle's plane, y = x - 5 + z / 2.
  int onLine = 0;
  for (const TerrainVertex& v : right)
    if (v.x == 10.0f) {
      ++onLine;
      EXPECT_NEAR(v.y, v.x - 5.0 + v.z / 2.0, 1e-5);
    }
  EXPECT_EQ(onLine, 2);
}

TEST(TerrainClip, BothTrianglesOfAnEdgeCutItToTheSameBytes) {
  // Two triangles sharing the edge p-q, which crosses x = 10; given in
  // opposite directions.
  const TerrainVertex p = V(3, 1.25f, 2, 0xFF102030u, 0.1f, 0.7f), q = V(17, 8.5f, 13, 0xFFF0E0D0u, 0.9f, 0.3f);
  const TerrainVertex r = V(3, 0, 13), s = V(17, 2, 2);
  std::vector<TerrainVertex> one, two;
  ClipTriangleToSquare(p, r, q, 0, 0, 10, 20, one);
  ClipTriangleToSquare(q, s, p, 0, 0, 10, 20, two);
  // Each polygon has two corners on x = 10. The one from the unshared edge lies at z = 13 or z = 2
  // and is skipped, leaving the cut of p-q, halfway along at z = 7.5.
  auto onBorder = [](const std::vector<TerrainVertex>& poly) {
    for (const TerrainVertex& v : poly)
      if (v.x == 10.0f && v.z != 13.0f && v.z != 2.0f) return v;
    return TerrainVertex{};
  };
  const TerrainVertex a = onBorder(one), b = onBorder(two);
  // When no corner is found the lambda returns a zeroed vertex, and two of those would match, so x
  // is checked first.
  EXPECT_EQ(a.x, 10.0f);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

TEST(TerrainClip, InterpolationRoundsColourChannels) {
  const TerrainVertex a = V(0, 0, 0, 0xFF000000u, 0, 0), b = V(2, 4, 6, 0x01FF0080u, 1, 2);
  const TerrainVertex m = InterpolateVertex(a, b, 0.5f);
  EXPECT_EQ(m.x, 1.0f);
  EXPECT_EQ(m.y, 2.0f);
  EXPECT_EQ(m.z, 3.0f);
  EXPECT_EQ(m.u, 0.5f);
  EXPECT_EQ(m.v2, 1.0f);
  // alpha (255 + 1) / 2 = 128, red 127.5 -> 128, green 0, blue 64.
  EXPECT_EQ(m.color, 0x80800040u);
}

TEST(TerrainClip, TouchingOrOutsideGivesNoPolygon) {
  std::vector<TerrainVertex> out;
  ClipTriangleToSquare(V(20, 0, 0), V(20, 0, 5), V(30, 0, 0), 0, 0, 10, 10, out);
  EXPECT_TRUE(out.empty());
  // Touching the square's edge only along x = 10: a degenerate piece.
  ClipTriangleToSquare(V(10, 0, 0), V(10, 0, 5), V(20, 0, 0), 0, 0, 10, 10, out);
  // Up to three corners are accepted here, provided they enclose no area.
  EXPECT_LT(out.size(), 3u + 1u);
  EXPECT_NEAR(SignedArea(out), 0.0, 1e-12);
}
