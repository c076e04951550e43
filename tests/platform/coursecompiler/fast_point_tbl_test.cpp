/*
 * Tests FastPointTbl, which stores each distinct point once and numbers the points by first use.
 * Add either stores a new point or answers the one already held, and CreatePointTbl lists the
 * stored points with their extents. The tests go through the field layout, what counts as equal,
 * numbering while the table grows, the list and copying.
 */
#include "platform/coursecompiler/FastPointTbl.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// The normal is fixed at (0, 1, 0), so test points differ in position and texture coordinates
// only.
Point3DClass Point(float x, float y, float z, float u = 0, float v = 0) {
  return Point3DClass(D3DVERTEX{x, y, z, 0, 1, 0, u, v});
}

// The bounds go in as min x, max z, max x, min z, not as pairs per axis.
FastPointTbl Table() { return FastPointTbl(-100.0, 100.0, 100.0, -100.0, 0); }

TEST(FastPointTbl, TenFieldsWithTheItemCountSixth) {
  EXPECT_EQ(offsetof(FastPointTbl, m_fMinX), 0u);
  EXPECT_EQ(offsetof(FastPointTbl, m_fMaxZ), 4u);
  EXPECT_EQ(offsetof(FastPointTbl, m_fMaxX), 8u);
  EXPECT_EQ(offsetof(FastPointTbl, m_fMinZ), 12u);
  EXPECT_EQ(offsetof(FastPointTbl, m_nPointCount), 16u);
  EXPECT_EQ(offsetof(FastPointTbl, m_nItems), 20u);
  EXPECT_EQ(offsetof(FastPointTbl, m_pStore), 40u);

  // Five different values show up any two swapped arguments. The 77 is kept apart from the item
  // count, which starts at 0.
  FastPointTbl t(1.0, 4.0, 3.0, 2.0, 77);
  EXPECT_EQ(t.m_fMinX, 1.0f);
  EXPECT_EQ(t.m_fMaxZ, 4.0f);
  EXPECT_EQ(t.m_fMaxX, 3.0f);
  EXPECT_EQ(t.m_fMinZ, 2.0f);
  EXPECT_EQ(t.m_nPointCount, 77);
  EXPECT_EQ(t.GetItemsInContainer(), 0);
}

TEST(FastPointTbl, EqualPointsMergeAndKeepTheFirstColour) {
  FastPointTbl t = Table();
  Point3DClass a = Point(1, 2, 3, 0.5f, 0.25f);
  a.SetColor(1, 0, 0, 1);
  Point3DClass b = a;
  b.SetColor(0, 1, 0, 0.5f);

  Point3DClass* first = t.Add(a, 0, false);
  Point3DClass* again = t.Add(b, 0, false);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first->UID1(), 0);
  EXPECT_EQ(first->m_red, 1.0f);
  EXPECT_EQ(first->m_green, 0.0f);
  EXPECT_EQ(t.GetItemsInContainer(), 1);
}

TEST(FastPointTbl, PointsDifferingInOneValueAreKeptApart) {
  FastPointTbl t = Table();
  // Each later point differs from the first in a single value, by as little as 0.0001, so merging
  // with a tolerance of that size would fail here.
  const Point3DClass kPoints[] = {
      Point(1, 2, 3, 0, 0), Point(1.0001f, 2, 3, 0, 0), Point(1, 2.0001f, 3, 0, 0),
      Point(1, 2, 3.0001f, 0, 0), Point(1, 2, 3, 0.5f, 0), Point(1, 2, 3, 0, 0.5f),
  };
  int next = 0;
  for (const Point3DClass& p : kPoints) EXPECT_EQ(t.Add(p, 0, false)->UID1(), next++);
  EXPECT_EQ(t.GetItemsInContainer(), 6);
  // Added again, each finds its own point.
  for (int i = 5; i >= 0; --i) EXPECT_EQ(t.Add(kPoints[i], 0, false)->UID1(), i);
  EXPECT_EQ(t.GetItemsInContainer(), 6);
}

// 0.0f and -0.0f compare equal but have different bits, so hashing or comparing raw bytes would
// store two points.
TEST(FastPointTbl, NegativeZeroIsZero) {
  FastPointTbl t = Table();
  EXPECT_EQ(t.Add(Point(0, 0, 0, 0, 0), 0, false)->UID1(), 0);
  EXPECT_EQ(t.Add(Point(-0.0f, 0, -0.0f, -0.0f, 0), 0, false)->UID1(), 0);
  EXPECT_EQ(t.GetItemsInContainer(), 1);
}

// Many points with repeats, against a map from the values to the number
// they first got; the answered points stay valid while more are added.
TEST(FastPointTbl, NumbersPointsInTheOrderOfFirstUseAcrossGrowth) {
  FastPointTbl t = Table();
  std::map<std::tuple<float, float, float, float>, int> first;
  std::vector<Point3DClass*> answered;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 24);  // 256 values, so many repeats
  };
  for (int i = 0; i < 200000; ++i) {
    const float x = next(), z = next(), y = static_cast<float>(i % 3), u = static_cast<float>(i % 2);
    // The size is read before the insertion, so a new key gets the number of keys before it: 0, 1,
    // 2 and so on. A repeated key keeps its first number.
    auto [it, isNew] = first.emplace(std::make_tuple(x, y, z, u), static_cast<int>(first.size()));
    Point3DClass* p = t.Add(Point(x, y, z, u, 0), 0, false);
    ASSERT_EQ(p->UID1(), it->second) << i;
    if (isNew) answered.push_back(p);
  }
  ASSERT_EQ(t.GetItemsInContainer(), static_cast<int>(first.size()));
  ASSERT_GT(t.GetItemsInContainer(), 65536);  // UIDs past the low 16 bits
  // These pointers were collected while the table grew, so growth must not move stored points.
  for (size_t i = 0; i < answered.size(); ++i) ASSERT_EQ(answered[i]->UID1(), static_cast<int>(i));
}

TEST(FastPointTbl, PointTableListsThePointsInUidOrderWithTheirExtents) {
  FastPointTbl t = Table();
  t.Add(Point(5, -1, 2), 0, false);
  t.Add(Point(-3, 4, 8), 0, false);
  t.Add(Point(5, -1, 2), 0, false);
  t.Add(Point(0, 0, -6), 0, false);
  // The caller owns the returned list and deletes it.
  std::unique_ptr<PointTable> list(t.CreatePointTbl());
  ASSERT_EQ(list->GetItemsInContainer(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->m_points[static_cast<size_t>(i)]->UID1(), i);
  EXPECT_EQ(list->m_points[1]->FloatX(), -3.0f);
  EXPECT_EQ(list->MinX(), -3.0f);
  EXPECT_EQ(list->MaxX(), 5.0f);
  EXPECT_EQ(list->MinY(), -1.0f);
  EXPECT_EQ(list->MaxY(), 4.0f);
  EXPECT_EQ(list->MinZ(), -6.0f);
  EXPECT_EQ(list->MaxZ(), 8.0f);
  EXPECT_EQ(list->Capacity(), 4);

  std::unique_ptr<PointTable> empty(Table().CreatePointTbl());
  EXPECT_EQ(empty->GetItemsInContainer(), 0);
}

TEST(FastPointTbl, ACopySharesThePoints) {
  FastPointTbl t = Table();
  Point3DClass* p = t.Add(Point(1, 1, 1), 0, false);
  FastPointTbl copy;
  copy = t;
  EXPECT_EQ(copy.GetItemsInContainer(), 1);
  EXPECT_EQ(copy.m_fMaxX, 100.0f);
  // The copy answers with the pointer that `t` gave out, so assignment must not clone the points.
  EXPECT_EQ(copy.Add(Point(1, 1, 1), 0, false), p);
}

}  // namespace
