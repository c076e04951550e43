// The ten ball-behaviour coefficients of a lie, stored in documents and in
// the library file as ten little-endian floats (40 raw bytes).
#pragma once

#include <type_traits>

#include "platform/win/Types.h"

class LieCoefsC {
public:
  // Positions of the coefficients.
  enum Index : int {
    kClubVelocity = 0,        // club impact: velocity
    kClubSpin = 1,            // club impact: spin
    kRestitution = 2,         // ground collision: restitution
    kSpinGrip = 3,            // ground collision: spin grip
    kKinetic = 4,             // transition from bounce to roll (putting)
    kKineticCopy = 5,         // always kept equal to kKinetic by the editor
    kPrecession = 6,          // pure rolling: precession
    kRolling = 7,             // pure rolling: rolling
    kTerrainDeformation = 8,  // ground collision: terrain deformation
    kSurfaceFriction = 9,     // ground collision: surface friction
  };
  static constexpr int kCount = 10;
  // Two coefficients are the same when they differ by less than this.
  static constexpr double kTolerance = 0.0001;

  // All ten zero; items start from a preset instead (GetBallPreset).
  constexpr LieCoefsC() = default;
  constexpr LieCoefsC(float c0, float c1, float c2, float c3, float c4, float c5, float c6, float c7, float c8,
                      float c9)
      : m_coef{c0, c1, c2, c3, c4, c5, c6, c7, c8, c9} {}

  // The coefficient at a position 0 to 9 (asserted).
  float& operator[](int index);
  float operator[](int index) const;

  // True when each of the ten pairs differs by less than 0.0001.
  bool operator==(const LieCoefsC& other) const;
  bool operator!=(const LieCoefsC& other) const { return !(*this == other); }

private:
  float m_coef[kCount] = {};
};

static_assert(sizeof(LieCoefsC) == 40, "the coefficients are stored as 40 raw bytes");
static_assert(std::is_trivially_copyable_v<LieCoefsC>, "the coefficients are copied as raw bytes");
