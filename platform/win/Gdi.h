// The device context through which items draw themselves. The core only
// describes what to draw; the user interface implements it (on a QPainter),
// and tests record the calls.
#pragma once

#include "platform/win/Types.h"

class CDib;

// Stretch modes (SetStretchBltMode).
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

class CDC {
public:
  virtual ~CDC() = default;

  // Sets how stretched images are resampled; returns the previous mode.
  int SetStretchBltMode(int mode) {
    int previous = m_nStretchMode;
    m_nStretchMode = mode;
    return previous;
  }
  int GetStretchBltMode() const { return m_nStretchMode; }

  // Draws the part `source` of the image, in picture rows counted from the
  // top whatever the image's row order, stretched into `dest` with the current
  // stretch mode (the whole image: {0, 0, width, height}). An image without
  // pixels draws nothing.
  virtual void StretchDib(const RECT& dest, const CDib& image, const RECT& source) = 0;

private:
  int m_nStretchMode = COLORONCOLOR;
};
