/*
 * Drives the main window as a user would and checks its menus, shortcuts, toolbar, status bar,
 * titles and recent files. Commands are known by their numeric ids, which are also the object
 * names of the actions, so a test can trigger an action or pass the id to OnCommand. Modal dialogs
 * block the command that opens them; a ModalDriver or PromptScript must therefore be set up first
 * and stay in scope until the command returns. Windows that were closed are counted out only after
 * the deferred deletes are flushed.
 */
#include "app/MainFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QToolBar>
#include <set>

#include "app/AboutDlg.h"
#include "app/EditView.h"
#include "app/LogDoc.h"
#include "editor/QtText.h"
#include "platform/mfc/FrameworkProfile.h"
#include "platform/ui/WaitCursor.h"
#include "resources/MainMenu.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/PromptScript.h"

// Stands outside the unnamed namespace because the macro defines members of a class declared in a
// header, and members must be defined in a namespace that encloses their class.
IMPLEMENT_DYNCREATE(TestLibraryDoc, CDocument)

namespace {

using testing_support::PromptScript;
using testing_support::ReadText;
using ui_testing::ModalDriver;

class MainFrameTest : public ShellTest {
protected:
  QAction* Action(UINT id) { return frame->CommandAction(id); }
  // Refreshes the command states first, since an action otherwise keeps the state of the last
  // update. A missing action counts as disabled, so a false result alone does not prove that the
  // action exists.
  bool Enabled(UINT id) {
    frame->UpdateCommandUI();
    QAction* a = Action(id);
    return a && a->isEnabled();
  }
  // Goes straight to the library template and so skips the chooser that File New shows.
  CDocument* NewLibrary() { return docs->OpenNewDocument(m_editor->LibraryTemplate()); }
};

// A widget that counts its paints.
class PaintCounter : public QWidget {
public:
  int paints = 0;

protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// One row of the expected menu: the popup, then its items; id 0 is a separator.
struct Row {
  UINT id;
  const char* text;
};

TEST_F(MainFrameTest, MenuHasTheItemsIdsTextsAndSeparatorsInOrder) {
  // The order of rows is part of the check, as items are compared by position. Text after a tab is
  // the key shown beside the item; it is compared as plain text here and need not mean that the
  // key works.
  const std::pair<const char*, std::vector<Row>> expected[] = {
      {"&File",
       {{57600, "&New\tCtrl+N"},
        {57601, "&Open...\tCtrl+O"},
        {57603, "&Save\tCtrl+S"},
        {57604, "Save &As..."},
        {0, ""},
        {32779, "Save texture render props to ini"},
        {32780, "Restore texture render props from ini"},
        {0, ""},
        {32771, "Create Library..."},
        {32777, "Create Course"},
        {32781, "Copy Tree Rotations"},
        {0, ""},
        {32776, "Open from Ini"},
        {32774, "Create .&Ini File...\tCtrl+I"},
        {32775, "&Add Textures From .obj"},
        {32778, "Sort Textures by Alpha"},
        {32782, "Generate Low LOD Bitmaps"},
        {0, ""},
        {32783, "Batch Create"},
        {0, ""},
        {57616, "Recent File"},
        {0, ""},
        {57665, "E&xit"}}},
      {"&View", {{59392, "&Toolbar"}, {59393, "&Status Bar"}}},
      {"&Help", {{32772, "Contents"}, {57664, "&About Tallowmere..."}}},
  };
  QList<QAction*> popups = frame->menuBar()->actions();
  ASSERT_EQ(popups.size(), 3);
  for (int p = 0; p < 3; ++p) {
    const auto& [title, rows] = expected[p];
    EXPECT_EQ(popups[p]->text(), title);
    QList<QAction*> items = popups[p]->menu()->actions();
    // Stops on a different count, because the loop below indexes both lists with the same number.
    ASSERT_EQ(items.size(), static_cast<qsizetype>(rows.size())) << title;
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(testing::Message() << title << " item " << i);
      QAction* item = items[static_cast<qsizetype>(i)];
      if (rows[i].id == 0) {
        EXPECT_TRUE(item->isSeparator());
        continue;
      }
      EXPECT_FALSE(item->isSeparator());
      EXPECT_EQ(item->objectName(), QString::number(rows[i].id));
      EXPECT_EQ(item->text(), rows[i].text);
    }
  }
}

TEST_F(MainFrameTest, AcceleratorsAreExactlyTheTableAndCtrlIHasNone) {
  // Pairs of key and id, because one command may have several keys: 57643 has both Ctrl+Z and
  // Alt+Backspace. Comparing whole sets catches an extra key as well as a missing one.
  const std::set<std::pair<std::string, UINT>> expected = {
      {"Ctrl+N", 57600},    {"Ctrl+O", 57601},        {"Ctrl+S", 57603},    {"Ctrl+Z", 57643},
      {"Alt+Backspace", 57643}, {"Ctrl+X", 57635},    {"Shift+Del", 57635}, {"Ctrl+C", 57634},
      {"Ctrl+Ins", 57634},  {"Ctrl+V", 57637},        {"Shift+Ins", 57637}, {"F6", 57680},
      {"Shift+F6", 57681},
  };
  std::set<std::pair<std::string, UINT>> found;
  // The search goes through all descendants of the frame, so it also finds actions that are in no
  // menu.
  for (QAction* action : frame->findChildren<QAction*>()) {
    for (const QKeySequence& keys : action->shortcuts())
      found.insert({keys.toString(QKeySequence::PortableText).toStdString(), action->objectName().toUInt()});
  }
  EXPECT_EQ(found, expected);
  for (const auto& [keys, id] : found) EXPECT_NE(keys, "Ctrl+I");
  // The menu text of 32774 names Ctrl+I, yet the action must have no shortcut of its own.
  EXPECT_TRUE(Action(32774)->shortcuts().isEmpty());
}

TEST_F(MainFrameTest, AcceleratorsReachTheWindowFromOutsideTheMenu) {
  // Keys of commands that no menu shows must still belong to the frame.
  for (UINT id : {57643u, 57635u, 57634u, 57637u, 57680u, 57681u}) {
    QAction* action = Action(id);
    ASSERT_NE(action, nullptr) << id;
    // Qt delivers a window shortcut only when the action belongs to a widget of that window. With
    // no menu holding these actions, the frame itself has to.
    EXPECT_TRUE(frame->actions().contains(action)) << id;
    EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut);
  }
}

TEST_F(MainFrameTest, ToolbarHasNewOpenSaveThenAbout) {
  QToolBar* bar = frame->findChild<QToolBar*>("59392");
  ASSERT_NE(bar, nullptr);
  QStringList ids;
  // Separators have no id to compare, so they are written as "-" to keep their place in the order.
  for (QAction* a : bar->actions()) ids << (a->isSeparator() ? QString("-") : a->objectName());
  EXPECT_EQ(ids, QStringList({"57600", "57601", "57603", "-", "57664"}));
  EXPECT_EQ(bar->iconSize(), QSize(16, 15));
}

TEST_F(MainFrameTest, StatusBarShowsTheLockIndicatorsAfterTheMessagePane) {
  QStatusBar* bar = frame->findChild<QStatusBar*>("59393");
  ASSERT_NE(bar, nullptr);
  QStringList texts;
  for (const char* id : {"59137", "59138", "59139"}) {
    QLabel* pane = bar->findChild<QLabel*>(id);
    ASSERT_NE(pane, nullptr) << id;
    texts << pane->text();
  }
  EXPECT_EQ(texts, QStringList({"CAP", "NUM", "SCRL"}));
  // The panes get their final positions when the window is laid out, so it has to be shown before
  // their geometry is compared.
  frame->show();
  QLabel* caps = bar->findChild<QLabel*>("59137");
  QLabel* scroll = bar->findChild<QLabel*>("59139");
  EXPECT_LT(caps->geometry().left(), scroll->geometry().left());
  EXPECT_EQ(Action(57600)->statusTip(), "Create a new document");
  EXPECT_EQ(Action(32771)->statusTip(), "Creates a .clb file");
}

TEST_F(MainFrameTest, ViewMenuHidesAndShowsTheBars) {
  frame->show();
  QToolBar* toolbar = frame->ToolBar();
  QStatusBar* status = frame->statusBar();
  EXPECT_TRUE(Action(59392)->isChecked());
  EXPECT_TRUE(Action(59393)->isChecked());
  Action(59392)->trigger();
  // isHidden tells whether the bar itself was hidden, whatever the state of its parent, so the
  // check does not depend on the frame being on screen.
  EXPECT_TRUE(toolbar->isHidden());
  EXPECT_FALSE(Action(59392)->isChecked());
  Action(59393)->trigger();
  EXPECT_TRUE(status->isHidden());
  EXPECT_FALSE(Action(59393)->isChecked());
  // The second trigger of each action must bring its bar back and set the check mark again, which
  // shows that the mark follows the bar in both directions.
  Action(59392)->trigger();
  Action(59393)->trigger();
  EXPECT_FALSE(toolbar->isHidden());
  EXPECT_FALSE(status->isHidden());
  EXPECT_TRUE(Action(59392)->isChecked());
  EXPECT_TRUE(Action(59393)->isChecked());
}

TEST_F(MainFrameTest, DocumentCommandsNeedALibraryDocumentsView) {
  // The same list is checked in four states in turn: no document, a log active, a library active,
  // and the log active again while the library stays open. The last state shows that the active
  // window decides and not the mere presence of a library.
  std::vector<UINT> documentCommands = CMainFrame::DocumentCommandIds();
  EXPECT_EQ(documentCommands.size(), 9u);

  // No document.
  for (UINT id : documentCommands) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_FALSE(Enabled(57603));
  EXPECT_FALSE(Enabled(57604));
  // This command stays disabled in each state tested here, even with a library active, so it is
  // checked apart from the list.
  EXPECT_FALSE(Enabled(32774));
  EXPECT_TRUE(Enabled(57600));
  EXPECT_TRUE(Enabled(57601));
  EXPECT_TRUE(Enabled(57665));

  // Only a log document, active.
  CDocument* log = m_editor->OpenDocumentFile(File("only.log", "x").c_str());
  ASSERT_NE(log, nullptr);
  for (UINT id : documentCommands) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(57603));
  EXPECT_TRUE(Enabled(57643));
  EXPECT_FALSE(Enabled(32774));

  // A library document, active.
  CDocument* library = NewLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(frame->GetActiveDocument(), library);
  for (UINT id : documentCommands) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_FALSE(Enabled(32774));
  // Undo belongs to the edit view of a log, so making a library active turns it off again.
  EXPECT_FALSE(Enabled(57643));

  // Back to the log.
  frame->MDIClient()->setActiveSubWindow(docs->FrameOf(log));
  for (UINT id : documentCommands) EXPECT_FALSE(Enabled(id)) << id;
  // The disabled command does not run.
  EXPECT_FALSE(frame->OnCommand(32771));
  EXPECT_FALSE(frame->OnCommand(32774));
}

TEST_F(MainFrameTest, FileNewOffersTheTwoKinds) {
  QStringList offered;
  {
    // The driver has to exist before OnCommand, which does not return until the chooser is closed.
    // The lambda then runs inside the dialog's own loop.
    ModalDriver driver([&](QWidget* w) {
      auto* chooser = qobject_cast<CNewTypeDlg*>(w);
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(chooser->windowTitle(), "New");
      QListWidget* list = chooser->findChild<QListWidget*>("100");
      for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
      // Rows count from 0, so row 1 is "LOG Document", the second kind offered.
      list->setCurrentRow(1);
      chooser->findChild<QPushButton*>("1")->click();
    });
    frame->OnCommand(57600);
  }
  EXPECT_EQ(offered, QStringList({"Library", "LOG Document"}));
  CDocument* doc = frame->GetActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsKindOf(RUNTIME_CLASS(CLogDoc)));
  // Each kind has its own base name and its own count: the first log is Untitled1, and the library
  // made after it is Library1 rather than Library2.
  EXPECT_EQ(doc->GetTitle(), "Untitled1");
  EXPECT_EQ(frame->windowTitle(), "Tallowmere - Untitled1");

  {
    ModalDriver driver([&](QWidget* w) {
      auto* chooser = qobject_cast<CNewTypeDlg*>(w);
      chooser->findChild<QPushButton*>("1")->click();  // the first kind is chosen at the start
    });
    frame->OnCommand(57600);
  }
  doc = frame->GetActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsKindOf(RUNTIME_CLASS(TestLibraryDoc)));
  EXPECT_EQ(doc->GetTitle(), "Library1");

  {
    // The button named "2" leaves the chooser without making a document, so the two windows made
    // before stay the only ones.
    ModalDriver driver([&](QWidget* w) { qobject_cast<CNewTypeDlg*>(w)->findChild<QPushButton*>("2")->click(); });
    frame->OnCommand(57600);
  }
  EXPECT_EQ(WindowCount(), 2);
}

TEST_F(MainFrameTest, FileOpenAsksWithEveryKindsFilterAndPicksTheTemplateByExtension) {
  // The capital extension checks that matching a file to its template ignores case.
  std::string log = File("build.LOG", "log");
  std::string library = File("course.tlb", "");
  {
    PromptScript script;
    // The two answers are used up in order, one for each OnCommand below: the log first, then the
    // library, which therefore ends as the active document.
    script->Choose(PromptKind::OpenFile, {CString(log.c_str())});
    script->Choose(PromptKind::OpenFile, {CString(library.c_str())});
    frame->OnCommand(57601);
    frame->OnCommand(57601);
    ASSERT_EQ(script->History().size(), 2u);
    // The reference points into the script's history, so the request is checked before the script
    // goes out of scope.
    const FileDialogRequest& request = script->History()[0].file;
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.filter,
              "Temporary Library Files (*.tlb)|*.tlb|Log Files (*.log)|*.log|All Files (*.*)|*.*||");
    EXPECT_TRUE(request.FileMustExist());
  }
  std::vector<CDocument*> open = docs->Documents();
  ASSERT_EQ(open.size(), 2u);
  EXPECT_TRUE(docs->FindOpenDocument(log.c_str())->IsKindOf(RUNTIME_CLASS(CLogDoc)));
  EXPECT_TRUE(docs->FindOpenDocument(library.c_str())->IsKindOf(RUNTIME_CLASS(TestLibraryDoc)));
  EXPECT_TRUE(frame->GetActiveDocument()->IsKindOf(RUNTIME_CLASS(TestLibraryDoc)));

  {
    PromptScript script;
    // A cancelled dialog must open nothing, so the window count stays at 2.
    script->Cancel(PromptKind::OpenFile);
    frame->OnCommand(57601);
  }
  EXPECT_EQ(WindowCount(), 2);
}

TEST_F(MainFrameTest, RecentFilesReplaceThePlaceholderMostRecentFirst) {
  QMenu* file = frame->menuBar()->actions()[0]->menu();
  QAction* placeholder = Action(57616);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->text(), "Recent File");
  EXPECT_FALSE(placeholder->isEnabled());

  std::vector<std::string> paths;
  // The "&" in the names matters because Qt takes a single one in a menu text as the mark of an
  // access key. To be shown it must be doubled, which the expected text below does.
  for (int i = 1; i <= 5; ++i) paths.push_back(File("log" + std::to_string(i) + " & more.log", "x"));
  // Five files are opened for a list of four, so the oldest, log1, has to drop out.
  for (const std::string& p : paths) ASSERT_NE(m_editor->OpenDocumentFile(p.c_str()), nullptr);

  QStringList shown;
  // The prefix picks out ids 57616 to 57619, the four recent entries, and skips the other File
  // commands. Hidden entries are left out.
  for (QAction* a : file->actions())
    if (a->isVisible() && a->objectName().startsWith("5761")) shown << a->objectName() + " " + a->text();
  QStringList expected;
  // The newest file comes first: at i = 0, id 57616 shows "&1" with paths[4], and at i = 3, id
  // 57619 shows "&4" with paths[1].
  for (int i = 0; i < 4; ++i)
    expected << QString("%1 &%2 %3").arg(57616 + i).arg(i + 1).arg(QString::fromStdString(paths[static_cast<size_t>(4 - i)]).replace("&", "&&"));
  EXPECT_EQ(shown, expected);

  // The entries sit where the placeholder was, between the same separators.
  QList<QAction*> items = file->actions();
  qsizetype first = items.indexOf(Action(57616));
  // Must be above 0, not just found, because the item before it is read next.
  ASSERT_GT(first, 0);
  EXPECT_TRUE(items[first - 1]->isSeparator());
  EXPECT_TRUE(items[first + 4]->isSeparator() || !items[first + 4]->isVisible());

  // Choosing an entry that is open activates it.
  frame->MDIClient()->setActiveSubWindow(docs->FrameOf(docs->FindOpenDocument(paths[4].c_str())));
  Action(57619)->trigger();
  EXPECT_EQ(frame->GetActiveDocument(), docs->FindOpenDocument(paths[1].c_str()));
  EXPECT_EQ(WindowCount(), 5);
}

TEST_F(MainFrameTest, RecentFilesAndTitlesShowPathsWithSlashes) {
  // Only the shown text gets forward slashes. The stored entry keeps its backslashes, so the two
  // must not be compared with each other.
  m_editor->AddToRecentFileList("C:\\courses\\links.tlb");
  EXPECT_EQ(Action(57616)->text(), "&1 C:/courses/links.tlb");
  EXPECT_EQ(m_editor->RecentFiles().Entries()[0], "C:\\courses\\links.tlb");  // kept as it came
  CDocument* doc = docs->OpenNewDocument(m_editor->LibraryTemplate());
  ASSERT_NE(doc, nullptr);
  doc->SetTitle("lib\\links");
  // The titles are refreshed by hand after SetTitle, so that both windows are checked against the
  // new name.
  frame->OnUpdateFrameTitle();
  EXPECT_EQ(docs->FrameOf(doc)->windowTitle(), "lib/links");
  EXPECT_EQ(frame->windowTitle(), "Tallowmere - lib/links");
}

TEST_F(MainFrameTest, RecentFileThatCannotBeOpenedLeavesTheList) {
  std::string gone = File("gone.log", "x");
  std::string kept = File("kept.log", "y");
  // The file added last takes the first place, so kept.log gets 57616 and gone.log gets 57617. The
  // file is removed only after that, which leaves an entry that points to nothing.
  m_editor->AddToRecentFileList(gone.c_str());
  m_editor->AddToRecentFileList(kept.c_str());
  std::remove(gone.c_str());
  {
    PromptScript script;
    script->Answer(PromptKind::Message, IDOK, "gone.log");
    Action(57617)->trigger();
  }
  ASSERT_EQ(m_editor->RecentFiles().Entries().size(), 1u);
  EXPECT_EQ(m_editor->RecentFiles().Entries()[0], kept.c_str());
  // With one entry left, the second action must be gone altogether and not just disabled or
  // hidden.
  EXPECT_EQ(Action(57617), nullptr);
}

TEST_F(MainFrameTest, RecentFilesAreKeptInTheProfile) {
  std::string a = File("a.log", "a");
  std::string b = File("b.log", "b");
  ASSERT_NE(m_editor->OpenDocumentFile(a.c_str()), nullptr);
  ASSERT_NE(m_editor->OpenDocumentFile(b.c_str()), nullptr);
  // The list is read back through a separate profile object after ExitInstance, which shows that
  // it was really stored and not only held by the editor.
  m_editor->ExitInstance();
  CFrameworkProfile profile(CFrameworkProfile::kRegistryKey, "Tallowmere");
  std::vector<CString> stored = profile.LoadRecentFileList(4);
  // Loading answers all four places asked for, with empty strings in those not used: b.log, a.log,
  // then blanks.
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0], b.c_str());
  EXPECT_EQ(stored[1], a.c_str());
  EXPECT_EQ(stored[2], "");

  // The next start shows them.
  m_editor.reset();
  m_editor = std::make_unique<CInteractiveEditor>(RUNTIME_CLASS(TestLibraryDoc));
  ASSERT_TRUE(m_editor->InitInstance());
  // The fixture's pointer still refers to the destroyed window, and Action reads through it, so it
  // must be set again before the checks.
  frame = m_editor->MainFrame();
  ASSERT_NE(Action(57617), nullptr);
  EXPECT_EQ(Action(57617)->text(), QString("&2 ") + QString::fromStdString(a));
}

TEST_F(MainFrameTest, SaveAndSaveAsWorkOnTheActiveDocument) {
  std::string path = File("s.log", "s\r\n");
  CDocument* doc = m_editor->OpenDocumentFile(path.c_str());
  ASSERT_NE(doc, nullptr);
  QTextCursor(dynamic_cast<CEditView*>(doc->GetFirstView())->document()).insertText("X");
  frame->OnCommand(57603);
  EXPECT_EQ(ReadText(path), "Xs\r\n");
  EXPECT_FALSE(doc->IsModified());

  std::string other = dir.file("renamed.log");
  {
    PromptScript script;
    script->Choose(PromptKind::SaveFile, {CString(other.c_str())});
    frame->OnCommand(57604);
  }
  EXPECT_EQ(ReadText(other), "Xs\r\n");
  // After Save As the document goes by its new file name, and the child window and the main window
  // have to follow.
  EXPECT_EQ(doc->GetTitle(), "renamed.log");
  EXPECT_EQ(docs->FrameOf(doc)->windowTitle(), "renamed.log");
  EXPECT_EQ(frame->windowTitle(), "Tallowmere - renamed.log");
}

TEST_F(MainFrameTest, ExitAsksToSaveModifiedDocuments) {
  frame->show();
  std::string path = File("exit.log", "e\r\n");
  CDocument* doc = m_editor->OpenDocumentFile(path.c_str());
  ASSERT_NE(doc, nullptr);
  QTextCursor(dynamic_cast<CEditView*>(doc->GetFirstView())->document()).insertText("X");
  {
    PromptScript script;
    // Cancel comes first and must stop the exit as a whole, with the frame still visible and the
    // document still open and modified. That is why the same question can be asked again below and
    // answered with Yes.
    script->Answer(PromptKind::Question, IDCANCEL, "Save changes to exit.log?");
    frame->OnCommand(57665);
  }
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(WindowCount(), 1);
  {
    PromptScript script;
    script->Answer(PromptKind::Question, IDYES, "Save changes to exit.log?");
    frame->OnCommand(57665);
  }
  // Windows closed by the exit may still wait for deletion, so the flush comes before they are
  // counted.
  ui_testing::FlushDeferredDeletes();
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_TRUE(docs->Documents().empty());
  EXPECT_EQ(ReadText(path), "Xe\r\n");
}

TEST_F(MainFrameTest, ExitWithoutSavingKeepsTheFile) {
  frame->show();
  std::string path = File("keep.log", "k");
  CDocument* doc = m_editor->OpenDocumentFile(path.c_str());
  ASSERT_NE(doc, nullptr);
  QTextCursor(dynamic_cast<CEditView*>(doc->GetFirstView())->document()).insertText("X");
  ASSERT_NE(NewLibrary(), nullptr);  // unmodified: not asked about
  {
    PromptScript script;
    // The only answer is for keep.log. No is expected to end the program and leave the file with
    // its first text, "k".
    script->Answer(PromptKind::Question, IDNO, "keep.log");
    frame->OnCommand(57665);
  }
  ui_testing::FlushDeferredDeletes();
  EXPECT_FALSE(frame->isVisible());
  EXPECT_TRUE(docs->Documents().empty());
  EXPECT_EQ(ReadText(path), "k");
}

TEST_F(MainFrameTest, ContentsShowsWhereTheHelpIs) {
  PromptScript script;
  script->Answer(PromptKind::Message, IDOK, "Please refer to the Appendix section in the Plenwright help file.",
                 "Tallowmere");
  EXPECT_TRUE(frame->OnCommand(32772));
}

TEST_F(MainFrameTest, AboutShowsTheAboutBox) {
  QString title;
  {
    ModalDriver driver([&](QWidget* w) {
      auto* about = qobject_cast<CAboutDlg*>(w);
      ASSERT_NE(about, nullptr);
      title = about->windowTitle();
      about->findChild<QPushButton*>("1")->click();
    });
    EXPECT_TRUE(frame->OnCommand(57664));
  }
  EXPECT_EQ(title, "About Tallowmere");
}

TEST_F(MainFrameTest, EditCommandsActOnTheLogView) {
  CDocument* doc = m_editor->OpenDocumentFile(File("edit.log", "abc").c_str());
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<CEditView*>(doc->GetFirstView());
  // Text inserted through a cursor goes onto the document's undo stack, so the undo command below
  // has something to take back.
  QTextCursor(view->document()).insertText("X");
  EXPECT_EQ(view->toPlainText(), "Xabc");
  EXPECT_TRUE(frame->OnCommand(57643));
  EXPECT_EQ(view->toPlainText(), "abc");
  view->selectAll();
  // Cut empties the view and puts "abc" on the clipboard, from where the paste command brings it
  // back. The order of these steps matters, since the paste relies on the cut.
  EXPECT_TRUE(frame->OnCommand(57635));
  EXPECT_EQ(view->toPlainText(), "");
  EXPECT_TRUE(frame->OnCommand(57637));
  EXPECT_EQ(view->toPlainText(), "abc");
  EXPECT_FALSE(frame->OnCommand(57680));  // no split views: nothing to go to
}

TEST_F(MainFrameTest, BatchCreateRunsTheApplicationsHandler) {
  // Until the application supplies a handler, the command stays disabled. Setting one is enough to
  // enable it, without any document open.
  EXPECT_FALSE(Enabled(32783));
  int runs = 0;
  // The counter is captured by reference and lives only as long as this test body, so the handler
  // must not run later than that.
  frame->SetApplicationCommand(32783, [&] { ++runs; });
  EXPECT_TRUE(Enabled(32783));
  EXPECT_TRUE(frame->OnCommand(32783));
  EXPECT_EQ(runs, 1);
}

}  // namespace

// A long command paints the windows as it starts, so that what a dialog
// closed just before covered does not stay on the screen while it runs.
TEST_F(MainFrameTest, TheWaitCursorPaintsTheWindowsAsACommandStarts) {
  PaintCounter window;
  window.resize(200, 100);
  window.show();
  // Lets the first paints caused by showing the window finish, so they are part of the count taken
  // next and cannot be mistaken for the wait cursor's.
  QCoreApplication::processEvents();
  const int before = window.paints;
  BeginAppWaitCursor();
  // No events are processed between the two counts, so a higher number means that the painting
  // happened inside BeginAppWaitCursor itself.
  EXPECT_GT(window.paints, before);
  // Stops the test on null because the next line reads the cursor's shape through this pointer.
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EndAppWaitCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
