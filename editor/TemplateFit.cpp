#include "editor/TemplateFit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "editor/DialogUnits.h"

namespace {

// Buttons of one row closer than this move together.
constexpr int kButtonRowGapUnits = 8;
// Tops of one row of buttons may differ by this much.
constexpr int kSameRowPixels = 2;
// A window is fitted a control at a time; this many is far more than any template holds.
constexpr int kMaxRounds = 200;

int Left(const QWidget* w) { return w->x(); }
int Right(const QWidget* w) { return w->x() + w->width(); }  // exclusive

void MoveRight(QWidget* w, int by) { w->move(w->x() + by, w->y()); }
void Widen(QWidget* w, int by) { w->resize(w->width() + by, w->height()); }

// The push buttons that move with those spanning the opened place: their
// neighbours in the same row, so a row such as OK and Cancel keeps its gaps.
std::vector<QWidget*> ButtonRows(std::vector<QWidget*> moving, const std::vector<QWidget*>& controls, int place,
                                 int gap) {
  for (size_t i = 0; i < moving.size(); ++i) {
    const QWidget* b = moving[i];
    for (QWidget* o : controls) {
      if (!qobject_cast<QPushButton*>(o) || Left(o) >= place) continue;
      if (std::find(moving.begin(), moving.end(), o) != moving.end()) continue;
      if (std::abs(o->y() - b->y()) > kSameRowPixels) continue;
      const bool beside = (Right(o) <= Left(b) && Left(b) - Right(o) <= gap) ||
                          (Right(b) <= Left(o) && Left(o) - Right(b) <= gap);
      if (beside) moving.push_back(o);
    }
  }
  return moving;
}

// Opens the window's arrangement by `by` pixels at the right edge of the
// control: what lies right of it moves over, what spans it widens (a push
// button and its row move instead), and the control itself widens.
void OpenAt(QWidget* control, int by, const std::vector<QWidget*>& controls, int buttonGap) {
  const int place = Right(control);
  std::vector<QWidget*> spanningButtons;
  for (QWidget* o : controls) {
    if (o == control) continue;
    if (Left(o) >= place)
      MoveRight(o, by);
    else if (Right(o) > place && qobject_cast<QPushButton*>(o))
      spanningButtons.push_back(o);
    else if (Right(o) > place)
      Widen(o, by);
  }
  for (QWidget* button : ButtonRows(spanningButtons, controls, place, buttonGap)) MoveRight(button, by);
  Widen(control, by);
}

}  // namespace

int TextWidthNeeded(const QWidget& control) {
  if (auto* push = qobject_cast<const QPushButton*>(&control)) {
    QString text = push->text();
    if (text.isEmpty()) return 0;
    text.remove('&');
    const QStyle* style = push->style();
    return push->fontMetrics().horizontalAdvance(text) + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
  }
  if (auto* check = qobject_cast<const QCheckBox*>(&control)) return check->text().isEmpty() ? 0 : check->sizeHint().width();
  if (auto* radio = qobject_cast<const QRadioButton*>(&control)) return radio->text().isEmpty() ? 0 : radio->sizeHint().width();
  if (auto* label = qobject_cast<const QLabel*>(&control))
    return label->text().isEmpty() || label->wordWrap() ? 0 : label->sizeHint().width();
  if (auto* group = qobject_cast<const QGroupBox*>(&control))
    return group->title().isEmpty() ? 0 : group->minimumSizeHint().width();
  return 0;
}

int FitTemplateToTexts(QWidget& window) {
  // A window whose layout places its controls sizes itself to them.
  if (window.layout()) return 0;
  const QList<QWidget*> children = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  const std::vector<QWidget*> controls(children.begin(), children.end());
  const int buttonGap = DialogUnitsToPixels(QSize(kButtonRowGapUnits, 0), window.font()).width();
  int grown = 0;
  for (int round = 0; round < kMaxRounds; ++round) {
    // Left to right, so that each place is opened where the control stands now.
    QWidget* tightest = nullptr;
    int missing = 0;
    for (QWidget* c : controls) {
      if (c->isHidden()) continue;
      const int lack = TextWidthNeeded(*c) - c->width();
      if (lack > 0 && (!tightest || Left(c) < Left(tightest))) {
        tightest = c;
        missing = lack;
      }
    }
    if (!tightest) break;
    OpenAt(tightest, missing, controls, buttonGap);
    grown += missing;
  }
  return grown;
}
