#include "library/items/BallPresets.h"

#include <cassert>

namespace BallPresetTable {
namespace {
// Single-precision values of the decimal constants, in coefficient order.
constexpr LieCoefsC kFixed[kUserDefined] = {
    {0.95f, 0.95f, 0.09f, 0.25f, 0.7f, 0.7f, 0.375f, 0.3f, 60.0f, 0.2f},       // Fairway
    {1.0f, 1.0f, 0.07f, 0.25f, 0.7f, 0.7f, 0.375f, 0.25f, 36.0f, 0.2f},        // Tee Box
    {0.95f, 0.95f, 0.07f, 0.25f, 0.7f, 0.7f, 0.375f, 0.25f, 48.0f, 0.2f},      // Fringe
    {0.975f, 0.975f, 0.07f, 0.25f, 0.7f, 0.7f, 0.375f, 0.2f, 36.0f, 0.2f},     // Green
    {0.3f, 0.3f, 0.001f, 0.01f, 0.7f, 0.7f, 0.375f, 10.0f, 0.01f, 0.2f},       // Water
    {0.5f, 0.9f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5.0f, 0.3f},         // Bunker Sand - Medium
    {0.6f, 0.93f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5.0f, 0.3f},        // Bunker Sand - Light
    {0.4f, 0.6f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5.0f, 0.3f},         // Bunker Sand -Deep
    {0.3f, 0.5f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5.0f, 0.3f},         // Bunker Sand - Plugged
    {0.8f, 0.7f, 0.06f, 0.15f, 0.725f, 0.725f, 0.375f, 0.9f, 40.0f, 0.3f},     // Rough - Medium
    {0.9f, 0.7f, 0.06f, 0.15f, 0.725f, 0.725f, 0.375f, 0.9f, 40.0f, 0.3f},     // Rough - Light
    {0.7f, 0.7f, 0.06f, 0.15f, 0.725f, 0.725f, 0.375f, 0.9f, 40.0f, 0.3f},     // Rough - Deep
    {0.7f, 0.6f, 0.03f, 0.1f, 0.75f, 0.75f, 0.375f, 2.5f, 26.0f, 0.4f},        // Weed Rough - Medium
    {0.8f, 0.6f, 0.03f, 0.1f, 0.75f, 0.75f, 0.375f, 2.5f, 26.0f, 0.4f},        // Weed Rough - Light
    {0.6f, 0.6f, 0.03f, 0.1f, 0.75f, 0.75f, 0.375f, 2.5f, 26.0f, 0.4f},        // Weed Rough - Deep
    {0.9f, 0.9f, 0.1f, 0.35f, 0.7f, 0.7f, 0.375f, 0.1f, 100.0f, 0.2f},         // Wood
    {1.0f, 1.0f, 0.69f, 0.8f, 0.9f, 0.9f, 0.375f, 0.07f, 600.0f, 0.0f},        // Cement
    {0.55f, 0.55f, 0.04f, 0.35f, 0.75f, 0.75f, 0.375f, 1.3f, 23.0f, 0.3f},     // Flowers
    {0.75f, 0.75f, 0.69f, 0.65f, 0.65f, 0.65f, 0.375f, 0.1f, 100.0f, 0.0f},    // Rock
    {0.65f, 0.65f, 0.04f, 0.35f, 0.75f, 0.75f, 0.375f, 1.3f, 23.0f, 0.3f},     // Woodchips
    {1.0f, 1.0f, 0.25f, 0.7f, 0.65f, 0.65f, 0.375f, 0.07f, 600.0f, 0.1f},      // Metal
    {0.85f, 1.0f, 0.19f, 0.35f, 0.65f, 0.65f, 0.375f, 0.05f, 150.0f, 0.2f},    // Glass
    {1.0f, 1.0f, 0.2f, 0.65f, 0.7f, 0.7f, 0.375f, 0.15f, 350.0f, 0.1f},        // Stucco
    {1.0f, 1.0f, 0.2f, 0.75f, 0.8f, 0.8f, 0.375f, 0.15f, 80.0f, 0.2f},         // Dirt
};

LieCoefsC& UserDefined() {
  static LieCoefsC user = kFixed[kFairway];
  return user;
}
}  // namespace

const LieCoefsC& Entry(int index) {
  assert(index >= 0 && index < kCount);
  return index == kUserDefined ? UserDefined() : kFixed[index];
}

void SetUserDefined(const LieCoefsC& coefs) { UserDefined() = coefs; }

int Find(const LieCoefsC& coefs) {
  for (int i = 0; i < kCount; ++i)
    if (Entry(i) == coefs) return i;
  return -1;
}
}  // namespace BallPresetTable

void GetBallPreset(LieCoefsC& dest, int index) { dest = BallPresetTable::Entry(index); }
