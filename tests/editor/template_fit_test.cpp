#include "editor/TemplateFit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "tests/editor/QtTestSupport.h"

namespace {

class TemplateFitTest : public ::testing::Test {
protected:
  void SetUp() override { ui_testing::App(); }
};

template <class W>
W* Placed(QWidget& parent, const char* text, QRect geometry) {
  auto* w = new W(QString::fromLatin1(text), &parent);
  w->setGeometry(geometry);
  return w;
}

// A template as tight as the ones a designer met: a check box in a group too
// narrow for its text, a field right of the group, a long field below both,
// and OK and Cancel at the bottom, Cancel under the place that opens.
TEST_F(TemplateFitTest, ATooNarrowControlOpensTheTemplateAtItsRightEdge) {
  QWidget window;
  window.resize(400, 200);
  QGroupBox* group = Placed<QGroupBox>(window, "Misc", {160, 10, 120, 60});
  QCheckBox* tight = Placed<QCheckBox>(window, "Splashable (beach waves)", {170, 30, 90, 20});
  QCheckBox* roomy = Placed<QCheckBox>(window, "Alpha", {170, 50, 90, 20});
  QLabel* right = Placed<QLabel>(window, "Radius", {290, 30, 60, 20});
  auto* edit = new QLineEdit(&window);
  edit->setGeometry(10, 100, 300, 20);
  QPushButton* ok = Placed<QPushButton>(window, "OK", {150, 160, 70, 24});
  QPushButton* cancel = Placed<QPushButton>(window, "Cancel", {226, 160, 70, 24});
  QPushButton* alone = Placed<QPushButton>(window, "Help", {10, 160, 70, 24});
  const int lack = TextWidthNeeded(*tight) - 90;
  ASSERT_GT(lack, 0);
  ASSERT_LE(TextWidthNeeded(*roomy), 90);

  EXPECT_EQ(FitTemplateToTexts(window), lack);

  EXPECT_EQ(tight->geometry(), QRect(170, 30, 90 + lack, 20));
  EXPECT_EQ(group->geometry(), QRect(160, 10, 120 + lack, 60));  // still holds it
  EXPECT_EQ(right->geometry(), QRect(290 + lack, 30, 60, 20));   // moved over
  EXPECT_EQ(edit->geometry(), QRect(10, 100, 300 + lack, 20));   // spans the place: wider
  EXPECT_EQ(roomy->geometry(), QRect(170, 50, 90, 20));          // ends at the place: as it was
  // Cancel spans the place: it moves with OK beside it, both as large as before.
  EXPECT_EQ(ok->geometry(), QRect(150 + lack, 160, 70, 24));
  EXPECT_EQ(cancel->geometry(), QRect(226 + lack, 160, 70, 24));
  EXPECT_EQ(alone->geometry(), QRect(10, 160, 70, 24));
}

TEST_F(TemplateFitTest, WhatFitsStaysWhereItIsAndHiddenControlsAskForNothing) {
  QWidget window;
  window.resize(400, 200);
  QLabel* label = Placed<QLabel>(window, "Sound", {10, 10, 200, 20});
  QCheckBox* hidden = Placed<QCheckBox>(window, "A hidden box with a long text", {10, 40, 20, 20});
  hidden->hide();
  EXPECT_EQ(FitTemplateToTexts(window), 0);
  EXPECT_EQ(label->geometry(), QRect(10, 10, 200, 20));
  EXPECT_EQ(hidden->geometry(), QRect(10, 40, 20, 20));
}

TEST_F(TemplateFitTest, AWindowWithALayoutIsLeftToIt) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* box = new QCheckBox(QStringLiteral("A check box with a long text"), &window);
  layout->addWidget(box);
  box->setGeometry(0, 0, 10, 10);
  EXPECT_EQ(FitTemplateToTexts(window), 0);
  EXPECT_EQ(box->width(), 10);
}

TEST_F(TemplateFitTest, TheWidthNeededIsTheTextAndWhatTheStyleDrawsAroundIt) {
  QWidget window;
  QLabel* label = Placed<QLabel>(window, "Terrain Deformation", {0, 0, 10, 10});
  QCheckBox* box = Placed<QCheckBox>(window, "Terrain Deformation", {0, 0, 10, 10});
  QPushButton* button = Placed<QPushButton>(window, "&Change", {0, 0, 10, 10});
  const int text = label->fontMetrics().horizontalAdvance(QStringLiteral("Terrain Deformation"));
  EXPECT_GE(TextWidthNeeded(*label), text);
  EXPECT_GT(TextWidthNeeded(*box), text);  // and the indicator
  EXPECT_GT(TextWidthNeeded(*button), button->fontMetrics().horizontalAdvance(QStringLiteral("Change")));
  // Less than the least width the style likes a push button to have.
  EXPECT_LT(TextWidthNeeded(*button), button->sizeHint().width());
  EXPECT_EQ(TextWidthNeeded(*Placed<QPushButton>(window, "", {0, 0, 10, 10})), 0);
  auto* edit = new QLineEdit(QStringLiteral("typed text"), &window);
  EXPECT_EQ(TextWidthNeeded(*edit), 0);
}

}  // namespace
