/*
 * Drives the library view through a real document and checks its sheet: tab order and page
 * classes, templates, size, when pages are created, and which document list the item pages show.
 * The fixture's tests get their view from OpenView; the last test builds its own editor over a
 * scratch registry, so that it can compare the pages with the document's own lists. The unit
 * conversion test needs only the application, for its font. Page numbers double as tab positions
 * throughout, so moving a tab upsets several tests at once.
 */
#include "editor/TallowmereView.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include "editor/CoursePages.h"
#include "editor/DialogUnits.h"
#include "editor/ItemPages.h"
#include "editor/QtText.h"
#include "library/TallowmereDoc.h"
#include "tests/app/ShellFixture.h"

namespace {

class TallowmereViewTest : public ShellTest {
protected:
  // The result is null both when no document opens and when its first view is of another class, so
  // callers assert it before use.
  CTallowmereView* OpenView() {
    CDocument* doc = docs->OpenNewDocument(m_editor->LibraryTemplate());
    return doc ? dynamic_cast<CTallowmereView*>(doc->GetFirstView()) : nullptr;
  }
};

TEST_F(TallowmereViewTest, SheetHasTheNinePagesInTabOrder) {
  CTallowmereView* view = OpenView();
  ASSERT_NE(view, nullptr);
  const std::pair<const char*, const char*> expected[] = {
      {"TexturePageC", "Terrain Textures"},
      {"OtherTexturePageC", "Object Textures"},
      {"GrassTexturePageC", "Grass Effect Textures"},
      {"CSoundPage", "Sound"},
      {"ObjectEditBmpPageC", "3D-Objects"},
      {"SkydomePageC", "Panorama"},
      {"Object3DPageC", "Surface Structures"},
      {"CInOutFilesPage", "Input/Output Files"},
      {"CMiscOptionsPage", "Misc"},
  };
  QTabWidget* sheet = view->findChild<QTabWidget*>(QString::number(CTallowmereView::kSheetId));
  ASSERT_EQ(sheet, view->Sheet());
  ASSERT_EQ(sheet->count(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(sheet->tabText(i), expected[i].second);
    // The class name comes from Qt's meta-object, so a page class without Q_OBJECT would report
    // its nearest base that has one.
    EXPECT_STREQ(sheet->widget(i)->metaObject()->className(), expected[i].first);
    EXPECT_EQ(sheet->widget(i), view->Pages()[static_cast<size_t>(i)]);
  }
}

TEST_F(TallowmereViewTest, OnlyThe3DObjectsPageShowsOneItem) {
  CTallowmereView* view = OpenView();
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 7; ++i) {
    auto* page = dynamic_cast<LibBitmapsPageC*>(view->Pages()[static_cast<size_t>(i)]);
    ASSERT_NE(page, nullptr) << i;
    // Index 4 is the 3D-Objects tab; the other six item pages must answer false.
    EXPECT_EQ(page->SingleItemMode(), i == 4) << i;
    EXPECT_EQ(page->TemplateId(), 133u);
  }
  EXPECT_EQ(view->Pages()[7]->TemplateId(), 142u);
  EXPECT_EQ(view->Pages()[8]->TemplateId(), 144u);
}

TEST_F(TallowmereViewTest, SheetIsLargeEnoughForTheLargestTemplate) {
  frame->show();
  CTallowmereView* view = OpenView();
  ASSERT_NE(view, nullptr);
  // Pending show and layout events must run first, or the sizes below would be measured before the
  // layout settles.
  QApplication::processEvents();
  // 133 is the widest template (498 units) and 142 the tallest (428 units).
  QSize largest = DialogUnitsToPixels(QSize(498, 428), view->Pages()[0]->font());
  QWidget* pageArea = view->Sheet()->currentWidget();
  EXPECT_GE(pageArea->width(), largest.width());
  EXPECT_GE(pageArea->height(), largest.height());
  EXPECT_EQ(view->minimumSize(), view->maximumSize());
  // Every tab is in sight.
  QTabBar* tabs = view->Sheet()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_LE(tabs->mapTo(view, tabs->tabRect(8).bottomRight()).x(), view->width());
}

TEST_F(TallowmereViewTest, PagesCountAsCreatedOnlyOnceShown) {
  CTallowmereView* view = OpenView();
  ASSERT_NE(view, nullptr);
  frame->show();
  EXPECT_TRUE(view->Pages()[0]->HasWindow());
  EXPECT_FALSE(view->Pages()[8]->HasWindow());
  // Jumping from tab 0 straight to 8 shows that creation follows selection: page 7, passed over,
  // still has no window.
  view->Sheet()->setCurrentIndex(8);
  EXPECT_TRUE(view->Pages()[8]->HasWindow());
  EXPECT_FALSE(view->Pages()[7]->HasWindow());
}

struct UnitCase {
  QSize units;
};

TEST(DialogUnitsTest, UnitsScaleWithTheFontsAverageWidthAndHeight) {
  ui_testing::App();
  QFont font = QApplication::font();
  QFontMetrics metrics(font);
  // The 52 letters' width over 26 is twice the average; adding 1 before halving rounds to nearest.
  // A width of 390 gives 15, then 8, where the true average is 7.5.
  int average = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
  EXPECT_EQ(DialogUnitsToPixels(QSize(4, 8), font), QSize(average, metrics.height()));
  EXPECT_EQ(DialogUnitsToPixels(QSize(0, 0), font), QSize(0, 0));
  QSize big = DialogUnitsToPixels(QSize(400, 800), font);
  EXPECT_EQ(big, QSize(100 * average, 100 * metrics.height()));
  QRect r = DialogUnitsToPixels(QRect(4, 8, 8, 16), font);
  EXPECT_EQ(r, QRect(average, metrics.height(), 2 * average, 2 * metrics.height()));
}

TEST(TallowmereViewListsTest, ItemPagesShowTheirDocumentLists) {
  ui_testing::App();
  testing_support::TempDir registryDir;
  testing_support::ScopedEnv registry{"TALLOWMERE_REGISTRY", registryDir.path().c_str()};
  testing_support::ScopedEnv automatic{"TALLOWMERE_NONINTERACTIVE", "1"};
  {
    // The inner block ends the editor before the flush below it, while the scratch registry and
    // both environment settings still stand.
    CInteractiveEditor editor(RUNTIME_CLASS(CTallowmereDoc));
    ASSERT_TRUE(editor.InitInstance());
    auto* doc = dynamic_cast<CTallowmereDoc*>(editor.DocManager().OpenNewDocument(editor.LibraryTemplate()));
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CTallowmereView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    // The first two pages share one texture list, so the same address is expected twice.
    CDrawableBmpArray* const expected[] = {&doc->m_Textures, &doc->m_Textures, &doc->m_GrassTextures,
                                           &doc->m_Sounds,   &doc->m_Trees,    &doc->m_SkyDomes,
                                           &doc->m_Structures};
    for (size_t i = 0; i < 7; ++i) {
      auto* page = dynamic_cast<LibBitmapsPageC*>(view->Pages()[i]);
      ASSERT_NE(page, nullptr) << i;
      EXPECT_EQ(page->Items(), expected[i]) << i;
    }
    // The first page's grid spans the page as the sheet shows it: its scroll
    // bar on the page's right edge, as many columns as fit.
    editor.MainFrame()->show();
    QApplication::processEvents();
    auto* terrain = dynamic_cast<LibBitmapsPageC*>(view->Pages()[0]);
    ASSERT_TRUE(terrain->Initialised());
    ASSERT_NE(terrain->ScrollBar(), nullptr);
    EXPECT_EQ(terrain->ScrollBar()->geometry().right(), terrain->rect().right());
    EXPECT_EQ(terrain->ScrollBar()->height(), terrain->height());
    // The scroll bar's width is not taken off before dividing: a page 1000 pixels wide has 6
    // columns.
    EXPECT_EQ(terrain->Columns(), terrain->width() / 150);
  }
  ui_testing::FlushDeferredDeletes();
}

}  // namespace
