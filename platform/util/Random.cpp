#include "platform/util/Random.h"

#include <cstdint>

namespace {
uint64_t g_state = 1;

uint64_t Next() {
  uint64_t z = (g_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
}  // namespace

void seedrn(unsigned int seed) { g_state = seed; }

float rn() {
  // The top 24 bits fit a float's mantissa exactly, so the result stays below 1.
  return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f);
}
