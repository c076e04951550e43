/*
 * Converts dialog units to pixels, measuring the font anew on each call and rounding to the
 * nearest pixel.
 */
#include "editor/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

namespace {

struct BaseUnits {
  int x;
  int y;
};

// The average width is taken over the 52 letters, rounded, as dialog
// managers do.
BaseUnits BaseUnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halves round up: 390 pixels for all the letters give 390 / 26 = 15, and (15 + 1) / 2 = 8.
  return {(width / 26 + 1) / 2, metrics.height()};
}

int Scale(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

}  // namespace

QSize DialogUnitsToPixels(QSize units, const QFont& font) {
  BaseUnits base = BaseUnitsOf(font);
  return {Scale(units.width(), base.x, 4), Scale(units.height(), base.y, 8)};
}

QSize DialogUnitsToPixels(QSize units) { return DialogUnitsToPixels(units, QApplication::font()); }

QRect DialogUnitsToPixels(QRect units, const QFont& font) {
  BaseUnits base = BaseUnitsOf(font);
  // Position and size are rounded apart: with base.x 6, x 1 and width 1 become 2 pixels each and
  // end at 4, while a width of 2 units is 3 pixels.
  return QRect(Scale(units.x(), base.x, 4), Scale(units.y(), base.y, 8), Scale(units.width(), base.x, 4),
               Scale(units.height(), base.y, 8));
}
