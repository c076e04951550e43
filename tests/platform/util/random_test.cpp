/*
 * Checks that seeding rn() restarts a repeatable sequence of floats from 0 up to, but not
 * including, 1. The generator keeps its state between calls, so each test seeds it before drawing.
 */
#include "platform/util/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<float> Draw(unsigned seed, int count) {
  seedrn(seed);
  std::vector<float> v;
  for (int i = 0; i < count; ++i) v.push_back(rn());
  return v;
}
}  // namespace

TEST(RandomTest, SameSeedSameSequence) {
  std::vector<float> a = Draw(1, 100);
  std::vector<float> b = Draw(1, 100);
  EXPECT_EQ(a, b);
  EXPECT_NE(Draw(2, 100), a);
  EXPECT_NE(Draw(0, 100), a);
}

TEST(RandomTest, SequenceIsFixedAcrossBuilds) {
  // Tree rotations of compiled courses depend on these; they must never change.
  std::vector<float> golden = Draw(1, 4);
  const float expected[] = {0.56656152f, 0.74578172f, 0.971002698f, 0.444359183f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(golden[static_cast<size_t>(i)], expected[i]) << i;
}

TEST(RandomTest, NumbersSpreadEvenlyOverZeroToOne) {
  seedrn(12345);
  int bins[10] = {};
  constexpr int kDraws = 100000;
  for (int i = 0; i < kDraws; ++i) {
    float r = rn();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    ++bins[static_cast<int>(r * 10)];
  }
  for (int b : bins) {
    // Each tenth should get about 10000 of the draws; the limits work out at 9500 and 10500.
    EXPECT_GT(b, kDraws / 10 * 95 / 100);
    EXPECT_LT(b, kDraws / 10 * 105 / 100);
  }
}
