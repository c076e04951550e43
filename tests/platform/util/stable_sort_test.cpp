#include "platform/util/StableSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Item {
  float key;
  int order;  // the input position
};

std::vector<Item> RandomItems(size_t n, unsigned seed, float range) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> key(0.0f, range);
  std::vector<Item> items;
  for (size_t i = 0; i < n; ++i) items.push_back(Item{key(random), static_cast<int>(i)});
  return items;
}

}  // namespace

TEST(StableMergeSort, SortsAsTheStandardStableSortDoes) {
  // Lengths around the insertion runs and the merge widths; keys with many
  // ties, so that the order among equals shows.
  for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 1000u, 4097u}) {
    std::vector<Item> items = RandomItems(n, static_cast<unsigned>(n), 20.0f);
    for (Item& item : items) item.key = std::floor(item.key);
    std::vector<Item> expected = items;
    auto less = [](const Item& a, const Item& b) { return a.key < b.key; };
    std::stable_sort(expected.begin(), expected.end(), less);
    StableMergeSort(std::span<Item>(items), less);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(items[i].key, expected[i].key) << n << " at " << i;
      EXPECT_EQ(items[i].order, expected[i].order) << n << " at " << i;
    }
  }
}

TEST(StableMergeSort, AToleranceComparisonGivesTheSamePermutationEveryRun) {
  // Keys closer than the tolerance count as equal: not a strict weak order
  // (a ~ b and b ~ c while a < c). The result is a permutation of the input,
  // the same on every run, and no element is taken from outside the range
  // (the sanitizer build would catch a read past it).
  auto tolerant = [](const Item& a, const Item& b) { return std::fabs(a.key - b.key) >= 0.5f && a.key < b.key; };
  for (unsigned seed = 0; seed < 20; ++seed) {
    const std::vector<Item> input = RandomItems(3000, seed, 40.0f);
    std::vector<Item> first = input, second = input;
    StableMergeSort(std::span<Item>(first), tolerant);
    StableMergeSort(std::span<Item>(second), tolerant);
    std::vector<int> seen;
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(first[i].order, second[i].order);
      seen.push_back(first[i].order);
    }
    std::sort(seen.begin(), seen.end());
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<int>(i)) << seed;
  }
}

TEST(StableMergeSort, AnyAnswerOfTheComparisonStaysInTheRange) {
  // A comparison that answers at random, and one that always says "before".
  std::mt19937 random(7);
  for (int round = 0; round < 2; ++round) {
    std::vector<Item> items = RandomItems(777, 3, 1.0f);
    if (round == 0)
      StableMergeSort(std::span<Item>(items), [&](const Item&, const Item&) { return (random() & 1) != 0; });
    else
      StableMergeSort(std::span<Item>(items), [](const Item&, const Item&) { return true; });
    std::vector<int> seen;
    for (const Item& item : items) seen.push_back(item.order);
    std::sort(seen.begin(), seen.end());
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<int>(i)) << round;
  }
}
