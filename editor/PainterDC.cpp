/*
 * Draws part of a device-independent bitmap through a Qt painter by copying the source rectangle
 * pixel by pixel into a QImage, then scaling that to the destination.
 */
#include "editor/PainterDC.h"

#include <QImage>
#include <QPainter>

#include "platform/util/Dib.h"

void PainterDC::StretchDib(const RECT& dest, const CDib& image, const RECT& source) {
  const int width = static_cast<int>(source.right - source.left);
  const int height = static_cast<int>(source.bottom - source.top);
  if (width <= 0 || height <= 0 || image.Width() <= 0 || image.Height() <= 0) return;
  QImage part(width, height, QImage::Format_RGB32);
  // Pixels that GetPixelRGBA refuses stay black.
  part.fill(Qt::black);
  const int imageHeight = image.Height();
  for (int y = 0; y < height; ++y) {
    // Source rows count from the picture's top; stored rows follow the row order.
    const int pictureRow = static_cast<int>(source.top) + y;
    // In a bottom-up image of height 10, picture row 2 is stored row 10 - 1 - 2 = 7.
    const int storedRow = image.TopDown() ? pictureRow : imageHeight - 1 - pictureRow;
    auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
    for (int x = 0; x < width; ++x) {
      uint8_t rgba[4];
      if (image.GetPixelRGBA(static_cast<int>(source.left) + x, storedRow, rgba))
        line[x] = qRgb(rgba[0], rgba[1], rgba[2]);
    }
  }
  m_painter.save();
  m_painter.setRenderHint(QPainter::SmoothPixmapTransform, GetStretchBltMode() == HALFTONE);
  // A QRect built from two points includes the second, whereas RECT excludes right and bottom: 10
  // to 20 becomes 10 to 19, still 10 wide.
  m_painter.drawImage(QRect(QPoint(static_cast<int>(dest.left), static_cast<int>(dest.top)),
                            QPoint(static_cast<int>(dest.right) - 1, static_cast<int>(dest.bottom) - 1)),
                      part);
  m_painter.restore();
}
