#include <gtest/gtest.h>

#include <QMdiArea>
#include <QScreen>

#include "app/DocManager.h"
#include "app/InteractiveStart.h"
#include "app/LogDoc.h"
#include "app/MainFrame.h"
#include "app/TallowmereApp.h"
#include "platform/assettools/Log.h"
#include "tests/app/QtTestSupport.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

class InteractiveEditorTest : public ::testing::Test {
protected:
  void SetUp() override { ui_testing::App(); }
  void TearDown() override { SetInteractiveStartHook(nullptr); }

  int Run(CTallowmereApp& app) {
    char name[] = "tallowmere";
    char code[] = "2418860";
    char* argv[] = {name, code, nullptr};
    PromptScript script;
    QSize size = QGuiApplication::primaryScreen()->size();
    if (size.width() < kMinDisplayWidth || size.height() < kMinDisplayHeight)
      script->Answer(PromptKind::DisplaySize, IDYES);
    return RunInteractiveEditor(app, 2, argv);
  }

  TempDir dir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  ScopedEnv noPerson{"TALLOWMERE_NONINTERACTIVE", "1"};
};

}  // namespace

TEST_F(InteractiveEditorTest, LibraryDocumentsOfTheEditorAreTheActiveDocument) {
  CTallowmereApp app;
  struct Seen {
    bool libraryClass = false;
    bool batchEnabled = false;
    CTallowmereDoc* beforeAny = reinterpret_cast<CTallowmereDoc*>(1);
    CDocument* created = nullptr;
    CTallowmereDoc* active = nullptr;
    CTallowmereDoc* getDoc = nullptr;
  } seen;
  SetInteractiveStartHook([&](CMainFrame& frame) {
    CInteractiveEditor* editor = CInteractiveEditor::Current();
    seen.libraryClass = editor->LibraryTemplate()->GetDocClass() == RUNTIME_CLASS(CTallowmereDoc);
    QAction* batch = frame.CommandAction(appcmd::kBatchCreate);
    seen.batchEnabled = batch && batch->isEnabled();
    seen.beforeAny = app.GetActiveDocument();
    seen.created = editor->DocManager().OpenNewDocument(editor->LibraryTemplate());
    seen.active = app.GetActiveDocument();
    seen.getDoc = GetDoc();
    frame.close();
  });
  EXPECT_EQ(Run(app), 0);
  EXPECT_TRUE(seen.libraryClass);
  EXPECT_TRUE(seen.batchEnabled);
  EXPECT_EQ(seen.beforeAny, nullptr);
  ASSERT_NE(seen.created, nullptr);
  EXPECT_EQ(seen.active, seen.created);
  EXPECT_EQ(seen.getDoc, seen.created);
  EXPECT_EQ(app.GetActiveDocument(), nullptr);  // the editor's views are gone with it
}

TEST_F(InteractiveEditorTest, ShowLogFileOpensTheLogAsALogDocument) {
  ShowErrors(false);
  SetLogFile(CString(dir.file("lib.log")));
  Error("a logged problem");
  CTallowmereApp app;
  struct Seen {
    CDocument* log = nullptr;
    bool isLog = false;
    qsizetype windows = 0;
    CTallowmereDoc* active = reinterpret_cast<CTallowmereDoc*>(1);
  } seen;
  SetInteractiveStartHook([&](CMainFrame& frame) {
    seen.log = app.ShowLogFile();
    seen.isLog = seen.log && seen.log->IsKindOf(RUNTIME_CLASS(CLogDoc));
    seen.windows = frame.MDIClient()->subWindowList().size();
    seen.active = app.GetActiveDocument();
    frame.close();
  });
  EXPECT_EQ(Run(app), 0);
  SetLogFile(CString());
  ShowErrors(true);
  EXPECT_TRUE(seen.isLog);
  EXPECT_EQ(seen.windows, 1);
  EXPECT_EQ(seen.active, nullptr);  // a log document is no library
}
