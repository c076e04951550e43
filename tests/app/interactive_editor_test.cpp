/*
 * Runs the whole editor inside the test process and drives it from within. Each test builds a
 * CTallowmereApp, installs a hook with SetInteractiveStartHook and calls Run, which comes back
 * with the exit code after the main window has closed. The hook gets the main frame while the
 * editor is running, does the work there and copies what it sees into locals of the test. It has
 * to end with frame.close(), or Run would keep waiting for the window. The expectations come after
 * Run, when only the copied results are looked at.
 */
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QAction>
#include <QScreen>
#include <vector>

#include "app/DocManager.h"
#include "app/EditView.h"
#include "app/InteractiveStart.h"
#include "app/LogDoc.h"
#include "app/MainFrame.h"
#include "app/TallowmereApp.h"
#include "library/ProgramSwitches.h"
#include "library/items/LibTexture.h"
#include "library/writer/TextureConversion.h"
#include "platform/assettools/Log.h"
#include "platform/d3d/Display.h"
#include "platform/win/Path.h"
#include "shared/TextureFlags.h"
#include "tests/editor/QtTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

class InteractiveEditorTest : public ::testing::Test {
protected:
  // Run asks QGuiApplication for the primary screen, which needs an application object, so it is
  // obtained before any test body.
  void SetUp() override { ui_testing::App(); }
  // The hooks capture locals of their test by reference; one left installed would reach into a
  // finished stack frame at the next start.
  void TearDown() override { SetInteractiveStartHook(nullptr); }

  // Starts the editor with two arguments; the closing null of argv is not part of that count. The
  // script has to outlive the call, since prompts come up while the editor runs.
  int Run(CTallowmereApp& app) {
    char name[] = "tallowmere";
    char code[] = "2418860";
    char* argv[] = {name, code, nullptr};
    PromptScript script;
    QSize size = QGuiApplication::primaryScreen()->size();
    // One side below its minimum is enough for the question to come. On a large enough screen no
    // answer is queued, so none is left over.
    if (size.width() < kMinDisplayWidth || size.height() < kMinDisplayHeight)
      script->Answer(PromptKind::DisplaySize, IDYES);
    return RunInteractiveEditor(app, 2, argv);
  }

  TempDir dir;
  // Needs dir, so it is declared after it; destruction runs in reverse, which releases the
  // variable before the directory.
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  ScopedEnv noPerson{"TALLOWMERE_NONINTERACTIVE", "1"};
};

}  // namespace

TEST_F(InteractiveEditorTest, TheApplicationsDisplayHasItsReferenceDeviceOnceStarted) {
  CTallowmereApp app;
  ASSERT_NE(GetDisplay(), nullptr);
  // The display exists as soon as the application object does, but its device only comes with the
  // start; this is the "before" half of the comparison.
  EXPECT_EQ(GetDisplay()->Get3DDevice8(), nullptr);
  bool device = false;
  SetInteractiveStartHook([&](CMainFrame& frame) {
    // Reduced to a bool here because the device is only looked at while the editor runs, not after
    // Run.
    device = GetDisplay() && GetDisplay()->Get3DDevice8();
    frame.close();
  });
  EXPECT_EQ(Run(app), 0);
  EXPECT_TRUE(device);
}

TEST_F(InteractiveEditorTest, LibraryDocumentsOfTheEditorAreTheActiveDocument) {
  CTallowmereApp app;
  struct Seen {
    bool libraryClass = false;
    bool batchEnabled = false;
    // A non-null marker that nothing dereferences: the null expected below can then only come from
    // the hook's own call, not from a hook that never ran.
    CTallowmereDoc* beforeAny = reinterpret_cast<CTallowmereDoc*>(1);
    CDocument* created = nullptr;
    CTallowmereDoc* active = nullptr;
    CTallowmereDoc* getDoc = nullptr;
  } seen;
  SetInteractiveStartHook([&](CMainFrame& frame) {
    CInteractiveEditor* editor = CInteractiveEditor::Current();
    // Compares the class objects themselves, so a template for a derived class would not pass.
    seen.libraryClass = editor->LibraryTemplate()->GetDocClass() == RUNTIME_CLASS(CTallowmereDoc);
    QAction* batch = frame.CommandAction(appcmd::kBatchCreate);
    seen.batchEnabled = batch && batch->isEnabled();
    // Has to be asked before OpenNewDocument, which makes the new document the active one.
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
  // The pointers are only compared, not followed: the editor that held the document has ended by
  // now.
  EXPECT_EQ(seen.active, seen.created);
  EXPECT_EQ(seen.getDoc, seen.created);
  EXPECT_EQ(app.GetActiveDocument(), nullptr);  // the editor's views are gone with it
}

TEST_F(InteractiveEditorTest, ShowLogFileOpensTheLogAsALogDocument) {
  LogCapture log(dir.file("lib.log"));
  // Logged after the capture is in place and before the editor starts, so the log has an entry
  // when it is shown.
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
    // Asked inside the hook while the document is alive. A null result from ShowLogFile leaves
    // isLog false instead of crashing.
    seen.isLog = seen.log && seen.log->IsKindOf(RUNTIME_CLASS(CLogDoc));
    seen.windows = frame.MDIClient()->subWindowList().size();
    seen.active = app.GetActiveDocument();
    frame.close();
  });
  EXPECT_EQ(Run(app), 0);
  EXPECT_TRUE(seen.isLog);
  EXPECT_EQ(seen.windows, 1);
  EXPECT_EQ(seen.active, nullptr);  // a log document is no library
}

// The log shown a second time is the log as it is then, its end in view: a
// second Create Course shows its own entries, not those of the first.
TEST_F(InteractiveEditorTest, ShowLogFileShowsTheNewestEntriesOfALogShownBefore) {
  LogCapture log(dir.file("lib.log"));
  Error("the first build's problem");
  CTallowmereApp app;
  struct Seen {
    CDocument* first = nullptr;
    CDocument* second = nullptr;
    QString text, edited;
    bool atEnd = false;
  } seen;
  SetInteractiveStartHook([&](CMainFrame& frame) {
    seen.first = app.ShowLogFile();
    // Logged between the two calls, so its text can only reach the view if the second ShowLogFile
    // reads the log again.
    Error("the second build's problem");
    seen.second = app.ShowLogFile();
    // Without a document or with another kind of view the block is skipped; text and edited stay
    // empty and atEnd false, so the expectations fail rather than the hook.
    if (auto* view = seen.second ? dynamic_cast<CEditView*>(seen.second->GetFirstView()) : nullptr) {
      seen.text = view->toPlainText();
      seen.atEnd = view->textCursor().atEnd();
      // A log the person has edited is not read over their edits.
      view->setPlainText("my notes");
      Error("a third problem");
      app.ShowLogFile();
      seen.edited = view->toPlainText();
      view->document()->setModified(false);  // closes without a question
      seen.second->SetModifiedFlag(FALSE);
    }
    frame.close();
  });
  EXPECT_EQ(Run(app), 0);
  ASSERT_NE(seen.first, nullptr);
  // Showing the log again reuses the open document instead of opening another.
  EXPECT_EQ(seen.second, seen.first);
  EXPECT_TRUE(seen.text.contains("the first build's problem")) << seen.text.toStdString();
  EXPECT_TRUE(seen.text.contains("the second build's problem")) << seen.text.toStdString();
  EXPECT_TRUE(seen.atEnd);
  EXPECT_EQ(seen.edited, "my notes");
}

TEST_F(InteractiveEditorTest, BuiltDocumentCommandsRunOnTheActiveLibraryAndTheOthersAreDisabled) {
  CTallowmereApp app;
  struct Seen {
    std::vector<UINT> enabled, disabled;
    bool sortRan = false;
    bool importAsked = false;
    bool noSkyDomeTold = false;
    bool userExceptionEnded = false;
    bool copyTreeRotationsRan = false;
  } seen;
  SetInteractiveStartHook([&](CMainFrame& frame) {
    CInteractiveEditor* editor = CInteractiveEditor::Current();
    auto* doc = dynamic_cast<CTallowmereDoc*>(editor->DocManager().OpenNewDocument(editor->LibraryTemplate()));
    // The frame is closed on this path too, so that Run returns and the expectations report the
    // failure.
    if (!doc) {
      frame.close();
      return;
    }
    // Brings the actions up to date with the document just opened before their enabled state is
    // read.
    frame.UpdateCommandUI();
    // A command without an action counts as disabled. The ids keep the order of
    // DocumentCommandIds, so the expected list below checks that order as well.
    for (UINT id : CMainFrame::DocumentCommandIds()) {
      QAction* action = frame.CommandAction(id);
      (action && action->isEnabled() ? seen.enabled : seen.disabled).push_back(id);
    }

    // Sort Textures by Alpha on the active document: the Alpha texture goes last.
    auto* alpha = new CLibTexture;
    alpha->m_RenderProps.m_flags = TextureRenderFlags::kAlpha;
    auto* plain = new CLibTexture;
    plain->m_RenderProps.m_flags = TextureRenderFlags::kWrap;
    // Added in the wrong order on purpose: {alpha, plain} has to become {plain, alpha}, so finding
    // plain at index 0 shows that the sort moved something.
    doc->m_Textures.Add(alpha);
    doc->m_Textures.Add(plain);
    seen.sortRan = frame.OnCommand(doccmd::kSortTexturesByAlpha) && doc->m_Textures[0] == plain;

    {
      // Each command gets a script in its own block, so the history of one prompt counted here
      // belongs to this command alone.
      PromptScript script;
      script->Cancel(PromptKind::OpenFile);
      frame.OnCommand(doccmd::kOpenFromIni);
      seen.importAsked = script->History().size() == 1 && script->History()[0].file.defaultExt == "*.ini";
    }

    // Add Textures From .obj on a document without settings or sky dome.
    {
      PromptScript script;
      script->Answer(PromptKind::Question, IDNO, "Would you like to add 3D Objects?", "Warning");
      script->Answer(PromptKind::Message, IDOK, "No sky dome exists", "Error");
      // The command has to be handled and both prompts have to come up; AllConsumed turns false if
      // either is left unasked.
      seen.noSkyDomeTold = frame.OnCommand(doccmd::kAddTexturesFromObj) && script->AllConsumed();
    }

    // Copy Tree Rotations reaches the course builder, which finds no course
    // name in a new document and shows no dialog.
    {
      PromptScript script;
      LogCapture log;
      seen.copyTreeRotationsRan = frame.OnCommand(doccmd::kCopyTreeRotations) &&
                                  log.Text().find("Can't open the course file") != std::string::npos;
    }

    // A command that ends with the framework's user exception ends quietly:
    // the user was told already.
    doc->m_Textures.DeleteAllItems();
    doc->WritePath("indicator", (dir.path() + "/").c_str());
    doc->WritePath("Bitmaps 16", dir.file("lib.QZB").c_str());
    doc->WritePath("Dat File", dir.file("lib.dat").c_str());
    auto* texture = new CLibTexture;
    WriteText(dir.file("grass.bmp"), "not really a picture");
    texture->Load(dir.file("grass.bmp").c_str());
    doc->m_Textures.Add(texture);
    SwitchesScope switches;
    SetConvertToDDS(true);
    // This folder is never created, so the conversion switched on above finds no tool and the
    // command stops with the message scripted below.
    SetTextureToolFolder(dir.file("no-tools").c_str());
    {
      PromptScript script;
      script->Cancel(PromptKind::SaveFile);  // the document has no file yet
      script->Answer(PromptKind::Message, IDOK, kTextureToolMissing, "Tallowmere");
      // An exception that leaves OnCommand counts as a failure here and does not travel on through
      // the running editor.
      try {
        seen.userExceptionEnded = frame.OnCommand(doccmd::kCreateLibrary) && script->AllConsumed();
      } catch (...) {
        seen.userExceptionEnded = false;
      }
    }
    // Cleared so that closing the frame does not ask about saving the changes made above.
    doc->SetModifiedFlag(FALSE);
    frame.close();
  });
  EXPECT_EQ(Run(app), 0);
  EXPECT_EQ(seen.enabled, (std::vector<UINT>{doccmd::kSaveTextureProps, doccmd::kRestoreTextureProps,
                                             doccmd::kCreateLibrary, doccmd::kCreateCourse, doccmd::kCopyTreeRotations,
                                             doccmd::kOpenFromIni, doccmd::kAddTexturesFromObj,
                                             doccmd::kSortTexturesByAlpha, doccmd::kGenerateLowLodBitmaps}));
  EXPECT_TRUE(seen.disabled.empty());
  EXPECT_TRUE(seen.copyTreeRotationsRan);
  EXPECT_TRUE(seen.sortRan);
  EXPECT_TRUE(seen.importAsked);
  EXPECT_TRUE(seen.noSkyDomeTold);
  EXPECT_TRUE(seen.userExceptionEnded);
  // The command that was broken off must leave no library file behind at the path set above.
  EXPECT_FALSE(tpath::Exists(dir.file("lib.QZB")));
}
