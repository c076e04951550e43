#include "app/ChildFrame.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>

#include "app/EditView.h"
#include "editor/TallowmereView.h"
#include "tests/app/ShellFixture.h"

namespace {

class ChildFrameTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    frame->show();
  }
  CMDIChildWnd* OpenLibrary() {
    CDocument* doc = docs->OpenNewDocument(m_editor->LibraryTemplate());
    return doc ? docs->FrameOf(doc) : nullptr;
  }
  CMDIChildWnd* OpenLog() {
    CDocument* doc = m_editor->OpenDocumentFile(File("frame.log", "log").c_str());
    return doc ? docs->FrameOf(doc) : nullptr;
  }
};

TEST_F(ChildFrameTest, LibraryFrameHasCaptionSystemMenuAndCloseOnly) {
  CMDIChildWnd* child = OpenLibrary();
  ASSERT_NE(child, nullptr);
  ASSERT_NE(qobject_cast<CChildFrame*>(child), nullptr);
  Qt::WindowFlags flags = child->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(child->windowTitle(), "Library1");

  QMenu* menu = child->systemMenu();
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  QStringList offered;
  for (QAction* a : menu->actions())
    if (a->isVisible() && !a->isSeparator()) offered << a->text();
  EXPECT_FALSE(offered.contains("&Size"));
  EXPECT_FALSE(offered.contains("Mi&nimize"));
  EXPECT_FALSE(offered.contains("Ma&ximize"));
  EXPECT_TRUE(offered.contains("&Move"));
  EXPECT_TRUE(offered.contains("&Close"));
}

TEST_F(ChildFrameTest, LibraryFrameKeepsTheSizeItsViewGaveIt) {
  CMDIChildWnd* child = OpenLibrary();
  ASSERT_NE(child, nullptr);
  auto* view = dynamic_cast<CTallowmereView*>(child->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->Fitted());
  QSize fitted = child->size();
  EXPECT_EQ(child->minimumSize(), child->maximumSize());
  // The client area is exactly the sheet, which sits at the view's origin.
  EXPECT_EQ(view->Sheet()->pos(), QPoint(0, 0));
  EXPECT_EQ(view->size(), view->Sheet()->size());
  EXPECT_EQ(child->widget(), view);
  EXPECT_GE(child->contentsRect().width(), view->width());

  child->resize(fitted + QSize(200, 150));
  EXPECT_EQ(child->size(), fitted);
  child->resize(fitted - QSize(100, 100));
  EXPECT_EQ(child->size(), fitted);
  EXPECT_EQ(view->Sheet()->pos(), QPoint(0, 0));

  // Double-clicking the caption does not maximise it.
  QPointF caption(child->width() / 2.0, 8.0);
  QMouseEvent twice(QEvent::MouseButtonDblClick, caption, child->mapToGlobal(caption), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(child, &twice);
  EXPECT_FALSE(child->isMaximized());
  EXPECT_EQ(child->size(), fitted);
}

TEST_F(ChildFrameTest, ALibraryLargerThanTheWindowIsScrolledIntoSight) {
  // About what a maximised window keeps of the smallest display the program
  // runs on.
  frame->resize(1024, 600);
  CMDIChildWnd* child = OpenLibrary();
  ASSERT_NE(child, nullptr);
  child->move(0, 0);
  QApplication::processEvents();
  QMdiArea* area = frame->MDIClient();
  const QSize seen = area->viewport()->size();
  ASSERT_GT(child->height(), seen.height());

  struct Case {
    const char* what;
    QScrollBar* bar;
  } const cases[] = {{"vertical", area->verticalScrollBar()}, {"horizontal", area->horizontalScrollBar()}};
  frame->resize(child->width() / 2, 600);
  QApplication::processEvents();
  for (const Case& c : cases) {
    EXPECT_TRUE(c.bar->isVisible()) << c.what;
    c.bar->setValue(c.bar->maximum());
  }
  QApplication::processEvents();
  // The far corner of the frame is in sight, and the near one again after
  // scrolling back.
  const QSize now = area->viewport()->size();
  EXPECT_LE(child->geometry().right(), now.width());
  EXPECT_LE(child->geometry().bottom(), now.height());
  EXPECT_GT(child->geometry().bottom(), now.height() - 40);
  for (const Case& c : cases) c.bar->setValue(c.bar->minimum());
  QApplication::processEvents();
  EXPECT_EQ(child->geometry().topLeft(), QPoint(0, 0));
}

TEST_F(ChildFrameTest, LogFrameIsTheFrameworksPlainResizableChild) {
  CMDIChildWnd* child = OpenLog();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(qobject_cast<CChildFrame*>(child), nullptr);
  EXPECT_NE(dynamic_cast<CEditView*>(child->GetActiveView()), nullptr);
  EXPECT_EQ(child->windowTitle(), "frame.log");
  QSize before = child->size();
  child->resize(before + QSize(50, 40));
  EXPECT_EQ(child->size(), before + QSize(50, 40));
}

TEST_F(ChildFrameTest, ClosingAFrameClosesItsDocument) {
  CMDIChildWnd* library = OpenLibrary();
  CMDIChildWnd* log = OpenLog();
  ASSERT_NE(library, nullptr);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(docs->Documents().size(), 2u);
  library->close();
  ui_testing::FlushDeferredDeletes();
  ASSERT_EQ(docs->Documents().size(), 1u);
  EXPECT_EQ(WindowCount(), 1);
  EXPECT_EQ(frame->GetActiveDocument(), docs->Documents()[0]);
  log->close();
  ui_testing::FlushDeferredDeletes();
  EXPECT_TRUE(docs->Documents().empty());
  EXPECT_EQ(frame->GetActiveDocument(), nullptr);
  EXPECT_EQ(frame->windowTitle(), "Tallowmere");
}

}  // namespace
