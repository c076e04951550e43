// Positions and rectangles in fractions of a reference rectangle: 0 at its
// left or top edge, 1 at its last pixel column or row.
#pragma once

#include "platform/win/Types.h"

struct NormPointC {
  float x = 0.0f;
  float y = 0.0f;

  void Clear() { x = y = 0.0f; }
  void Set(float px, float py) {
    x = px;
    y = py;
  }
  // The pixel position in the reference rectangle, rounded half away from zero.
  POINT ToPixels(const RECT& reference) const;
};

// The top-left corner first, the bottom-right corner second.
struct NormRectC {
  NormPointC topLeft;
  NormPointC bottomRight;

  void Clear() {
    topLeft.Clear();
    bottomRight.Clear();
  }
  void Set(float x0, float y0, float x1, float y1) {
    topLeft.Set(x0, y0);
    bottomRight.Set(x1, y1);
  }
  // Both corners in pixels; right and bottom are inclusive positions.
  RECT ToPixels(const RECT& reference) const;
};

static_assert(sizeof(NormRectC) == 16, "a rectangle is stored as four floats");
