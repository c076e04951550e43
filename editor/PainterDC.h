// The device context that items draw themselves on, over a Qt painter; and
// the conversion of widget rectangles to the items' RECT.
#pragma once

#include <QRect>

#include "platform/win/Gdi.h"

class QPainter;

class PainterDC : public CDC {
public:
  explicit PainterDC(QPainter& painter) : m_painter(painter) {}

  void StretchDib(const RECT& dest, const CDib& image, const RECT& source) override;

private:
  QPainter& m_painter;
};

// Right and bottom exclusive, as the items take them.
inline RECT ToRECT(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
