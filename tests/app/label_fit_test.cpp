// Every dialog and page of the editor shows the whole text of each of its
// controls: no label, check box, radio button, push button or group box
// title is cut, no control reaches out of its window, and no two controls
// lie over each other.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/DocManager.h"
#include "editor/BallBehaviourSheet.h"
#include "editor/CompileDlg.h"
#include "editor/CoursePages.h"
#include "editor/ItemPages.h"
#include "editor/LightSheet.h"
#include "editor/ObjectDialogs.h"
#include "editor/PropertyPage.h"
#include "editor/SoundDialogs.h"
#include "editor/TallowmereView.h"
#include "editor/TextureDialogs.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibObjRect.h"
#include "library/items/LibSound.h"
#include "shared/TextureFlags.h"
#include "tests/editor/DialogTestSupport.h"

using namespace testing_support;

namespace {

QString Described(const QWidget* w) {
  QString text;
  if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(w)) text = group->title();
  if (auto* tabs = qobject_cast<const QTabBar*>(w); tabs && tabs->count()) text = tabs->tabText(0) + "...";
  return QStringLiteral("%1 \"%2\" (id %3)").arg(w->metaObject()->className(), text, w->objectName());
}

// The width a control needs to show all of its text; 0 for a control
// without text. A push button needs its text and its bevel, not the least
// width the style likes buttons to have.
int NeededWidth(const QWidget* w) {
  if (auto* push = qobject_cast<const QPushButton*>(w)) {
    if (push->text().isEmpty()) return 0;
    QString text = push->text();
    text.remove('&');
    const QStyle* style = push->style();
    return push->fontMetrics().horizontalAdvance(text) + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
  }
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text().isEmpty() ? 0 : button->sizeHint().width();
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty() || label->wordWrap()) return 0;
    return label->sizeHint().width();
  }
  if (auto* group = qobject_cast<const QGroupBox*>(w)) return group->title().isEmpty() ? 0 : group->minimumSizeHint().width();
  // A sheet's tabs, side by side with all their texts.
  if (auto* tabs = qobject_cast<const QTabBar*>(w)) return tabs->count() ? tabs->sizeHint().width() : 0;
  return 0;
}

int NeededHeight(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w); label && label->wordWrap() && !label->text().isEmpty())
    return label->heightForWidth(label->width());
  if (qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
    return NeededWidth(w) > 0 ? w->fontMetrics().height() : 0;
  return 0;
}

// Controls that hold others or only mark a place: they may lie under others.
bool IsBackground(const QWidget* w) {
  if (qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w)) return true;
  return QString::fromLatin1(w->metaObject()->className()) == QLatin1String("QFrame");
}

// What is wrong with the window as it is shown; empty when every text fits.
std::vector<std::string> Problems(QWidget& window, const std::string& name) {
  std::vector<std::string> found;
  auto report = [&](const QWidget* w, const QString& what) {
    found.push_back(name + ": " + Described(w).toStdString() + " " + what.toStdString());
  };
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window) || w->window() != window.window()) continue;
    // The controls of a file dialog or a combo box's list are Qt's own.
    if (qobject_cast<QComboBox*>(w->parentWidget()) || w->inherits("QAbstractScrollArea")) continue;
    if (int need = NeededWidth(w); need > w->width())
      report(w, QStringLiteral("is %1 wide, its text needs %2").arg(w->width()).arg(need));
    if (int need = NeededHeight(w); need > w->height())
      report(w, QStringLiteral("is %1 high, its text needs %2").arg(w->height()).arg(need));
    if (QWidget* parent = w->parentWidget(); parent && !parent->rect().contains(w->geometry()))
      report(w, QStringLiteral("reaches out of %1").arg(Described(parent)));
  }
  // Siblings that lie over each other hide each other's text.
  const QList<QWidget*> all = window.findChildren<QWidget*>();
  auto isControl = [&](const QWidget* w) {
    return w->isVisibleTo(&window) && !IsBackground(w) && (w->objectName().toInt() != 0 || NeededWidth(w) > 0);
  };
  for (qsizetype i = 0; i < all.size(); ++i)
    for (qsizetype j = i + 1; j < all.size(); ++j) {
      QWidget *a = all[i], *b = all[j];
      if (a->parentWidget() != b->parentWidget() || !isControl(a) || !isControl(b)) continue;
      if (a->geometry().intersects(b->geometry())) report(a, "lies over " + Described(b));
    }
  return found;
}

class LabelFitTest : public DialogTest {
protected:
  // Shows the window as the program does, checks it and closes it.
  void Check(QWidget& window, const std::string& name) {
    window.show();
    QApplication::processEvents();
    for (const std::string& problem : Problems(window, name)) ADD_FAILURE() << problem;
    ++m_checked;
    window.hide();
  }
  // Every page of a sheet, each made active in turn, and the sheet's tabs
  // and buttons around them.
  void CheckPages(QWidget& window, QTabWidget& tabs, const std::string& name,
                  const std::function<void(int)>& activate) {
    window.show();
    for (int i = 0; i < tabs.count(); ++i) {
      activate(i);
      QApplication::processEvents();
      QWidget& shown = i == 0 ? window : *tabs.widget(i);
      for (const std::string& problem : Problems(shown, name + " / " + tabs.tabText(i).toStdString()))
        ADD_FAILURE() << problem;
      ++m_checked;
    }
    window.hide();
  }
  int m_checked = 0;
};

TEST_F(LabelFitTest, EveryTextOfTheDialogsFits) {
  CLibTexture* texture = AddTexture("grass.tga", TextureTypeFlags::kOtherTerrain);
  {
    CTexturePropsDlg dialog(texture, nullptr);
    dialog.OnInitDialog();
    Check(dialog, "Texture Properties");
  }
  {
    CRenderPropsDlg dialog(texture, nullptr);
    dialog.OnInitDialog();
    Check(dialog, "Texture Render Properties");
  }
  {
    COtherTexturePropsDlg dialog(texture, nullptr);
    dialog.OnInitDialog();
    Check(dialog, "Object Texture Properties");
  }
  {
    CLibObjRect rect;
    CObjectRectPropsDlg dialog(&rect, nullptr);
    dialog.OnInitDialog();
    Check(dialog, "Ball Collision Properties");
  }
  {
    StructureProps dialog(nullptr);
    dialog.OnInitDialog();
    Check(dialog, "Structure Description");
  }
  {
    CLib3DTree tree;
    C3DObjectTextureDlg dialog(&tree, nullptr);
    dialog.OnInitDialog();
    Check(dialog, "Change Textures");
  }
  {
    CLibSound sound;
    CSoundPropsDlg dialog(&sound, nullptr);
    dialog.OnInitDialog();
    Check(dialog, "Sound Props");
  }
  {
    CAboutDlg dialog;
    Check(dialog, "About");
  }
  {
    CNewTypeDlg dialog({}, nullptr);
    Check(dialog, "New");
  }
  {
    CCompileDlg dialog;
    dialog.OnInitDialog();
    Check(dialog, "Compile Options");
  }
  EXPECT_EQ(m_checked, 10);
}

TEST_F(LabelFitTest, EveryTextOfTheBallBehaviourPagesFits) {
  for (uint32_t type : {TextureTypeFlags::kRough, TextureTypeFlags::kWeedrough, TextureTypeFlags::kSand, 0u}) {
    CLibTexture* texture = AddTexture("lie.tga", type);
    CBallBaviorSheet sheet(texture, 61355, nullptr, 0);
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    CheckPages(sheet, *tabs, "Ball Properties", [&](int i) { sheet.SetActivePage(i); });
  }
  EXPECT_EQ(m_checked, 3 + 3 + 4 + 1);
}

TEST_F(LabelFitTest, EveryTextOfTheEditorViewsPagesFits) {
  CTallowmereView view;
  m_doc.AddView(&view);
  ASSERT_TRUE(view.Create());
  auto* sheet = dynamic_cast<CPropertySheet*>(view.Sheet());
  ASSERT_NE(sheet, nullptr);
  CheckPages(view, *sheet, "Library", [&](int i) { sheet->SetActivePage(i); });
  m_doc.RemoveView(&view);
  EXPECT_EQ(m_checked, 9);
}

TEST_F(LabelFitTest, EveryTextOfTheLightPagesFits) {
  CLightSheet sheet("Lights", nullptr, 0);
  CheckPages(sheet, *sheet.Sheet(), "Lights", [&](int i) { sheet.Sheet()->SetActivePage(i); });
  EXPECT_EQ(m_checked, 7);
}

}  // namespace
