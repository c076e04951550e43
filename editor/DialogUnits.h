// Dialog units: the measure of the dialog templates, a quarter of the
// dialog font's average character width across and an eighth of its height
// down.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Pixels of a size or rectangle in dialog units, for the font (the
// application's font when none is given).
QSize DialogUnitsToPixels(QSize units, const QFont& font);
QSize DialogUnitsToPixels(QSize units);
QRect DialogUnitsToPixels(QRect units, const QFont& font);
