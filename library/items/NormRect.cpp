#include "library/items/NormRect.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {
// Rounded half away from zero, then truncated toward zero. Values from a file
// may be anything; out-of-range ones are held at the ends of LONG (NaN gives 0).
LONG RoundAway(float value) {
  float rounded = value >= 0.0f ? value + 0.5f : value - 0.5f;
  if (std::isnan(rounded)) return 0;
  constexpr float kLimit = 2147483648.0f;  // 2^31, exact in a float
  if (rounded >= kLimit) return std::numeric_limits<LONG>::max();
  if (rounded <= -kLimit) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(rounded);
}

LONG Scale(float fraction, LONG first, LONG end) {
  // 64-bit, so sizes read from a file cannot overflow the span.
  int64_t span = static_cast<int64_t>(end) - first - 1;
  return RoundAway(static_cast<float>(span) * fraction + static_cast<float>(first));
}
}  // namespace

POINT NormPointC::ToPixels(const RECT& reference) const {
  return POINT{Scale(x, reference.left, reference.right), Scale(y, reference.top, reference.bottom)};
}

RECT NormRectC::ToPixels(const RECT& reference) const {
  POINT a = topLeft.ToPixels(reference);
  POINT b = bottomRight.ToPixels(reference);
  return RECT{a.x, a.y, b.x, b.y};
}
