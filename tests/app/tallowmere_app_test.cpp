/*
 * Drives the application object from command line to exit status, and checks which document counts
 * as the active one, how a headless run builds from an ini and how a batch starts its children.
 * The tests within this process replace views, openers and documents with small fakes and queue
 * the answers to prompts before the call that raises them. The Program tests start built
 * executables instead and judge them by exit status, output and the files left behind. The
 * application object, the environment and the registry folder are state shared across the process,
 * so each test sets them for its own scope and puts them back.
 */
#include "app/TallowmereApp.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <QScreen>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/Lights.h"
#include "platform/assettools/Log.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/FrameworkProfile.h"
#include "platform/ui/WaitCursor.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"
#include "tests/editor/QtTestSupport.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

// POSIX leaves the declaration of this variable to the program that uses it; RunProgram copies the
// child's environment from it.
extern char** environ;

using namespace testing_support;

namespace {

// Builds the null-terminated pointer array that a C entry point or posix_spawn expects. The
// pointers lead into the strings of args, so args must outlive the result and must not be changed
// or grown afterwards. The closing null is not part of the argument count.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Puts a program name in front because joining leaves out the first argument. The count passed is
// that of the strings, without the closing null of Argv.
StartKind Classify(std::vector<std::string> args, int launchCode = 2418860) {
  args.insert(args.begin(), "tallowmere");
  std::vector<char*> argv = Argv(args);
  return ClassifyCommandLine(JoinCommandLine(static_cast<int>(args.size()), argv.data()), launchCode);
}

// The active view as the main frame would report it.
class FakeViews : public ActiveViewSource {
public:
  CView* GetActiveView() override { return view; }
  // Null stands for a main frame without an active view.
  CView* view = nullptr;
};

// A document that is not a library; it plays the log document and the one an opener hands back.
class OtherDocument : public CDocument {};

// What the headless run's document saw.
struct Probe {
  // Chooses what ProbeDoc does when the run asks it for a new document. It must be set before
  // RunHeadless.
  enum class Start { Succeed, Fail, Throw, WriteLibrary };
  Start start = Start::Succeed;
  // The document is gone once the run returns, so afterwards this address may be compared but not
  // followed.
  CTallowmereDoc* self = nullptr;
  CTallowmereDoc* activeDuring = nullptr;
  CTallowmereDoc* getDocDuring = nullptr;
  bool destroyed = false;
  // Both flags start true, so a false one proves that the destructor copied it from the document.
  // Where a test expects true, it also checks destroyed, since the starting value alone would
  // pass.
  bool interactiveAtEnd = true;
  bool settingsModeAtEnd = true;
};

// Reports into a Probe held outside itself, because the run destroys the document before the test
// can look at it.
class ProbeDoc : public CTallowmereDoc {
public:
  explicit ProbeDoc(Probe& probe) : m_probe(probe) { m_probe.self = this; }
  // The last moment at which the flags can be read: the base part is still whole while this body
  // runs.
  ~ProbeDoc() override {
    m_probe.destroyed = true;
    m_probe.interactiveAtEnd = m_bInteractive;
    m_probe.settingsModeAtEnd = m_bSettingsMode;
  }
  BOOL OnNewDocument() override {
    // Both lookups are noted before the switch, so they are recorded even when the start then
    // fails or throws.
    m_probe.activeDuring = CTallowmereApp::Get()->GetActiveDocument();
    m_probe.getDocDuring = GetDoc();
    switch (m_probe.start) {
      case Probe::Start::Fail: return FALSE;
      // Needs no break, as the call leaves by an exception.
      case Probe::Start::Throw: AfxThrowUserException();
      // Sets the flag ahead of the build, so a test can show that a value left from before does
      // not turn the exit status into success.
      case Probe::Start::WriteLibrary: m_bLibraryWritten = true; break;
      case Probe::Start::Succeed: break;
    }
    return CTallowmereDoc::OnNewDocument();
  }

private:
  Probe& m_probe;
};

class ProbeApp : public CTallowmereApp {
public:
  // Belongs to the app and not to the document, so it can be set before the run and read after it.
  Probe probe;

protected:
  // The run takes its document from here and also destroys it; the tests never delete it.
  CTallowmereDoc* CreateCommandLineDocument() override { return new ProbeDoc(probe); }
};

}  // namespace

// The arguments are joined with single blanks before they are judged. An empty argument followed
// by 2418860 joins to a blank and the number, and the blank is dropped, so it matches. With the
// empty argument last, the blank stays at the end and the match fails.
TEST(CommandLine, ArgumentsAreJoinedAndClassified) {
  struct Case {
    std::vector<std::string> args;
    StartKind kind;
  } const kCases[] = {
      {{}, StartKind::Exit},
      {{""}, StartKind::Exit},
      {{"2418860"}, StartKind::Interactive},
      {{"", "2418860"}, StartKind::Interactive},  // leading blanks are removed
      {{"  2418860"}, StartKind::Interactive},
      {{"2418860 "}, StartKind::Exit},            // a trailing blank stays
      {{"2418860", ""}, StartKind::Exit},
      {{"2418861"}, StartKind::Exit},
      {{"/x/LIB.INI"}, StartKind::Headless},
      {{"/x/lib.ini"}, StartKind::Headless},
      {{"lib.Ini"}, StartKind::Headless},
      {{"C:\\Libs\\my", "library.ini"}, StartKind::Headless},
      {{"/a.ini/b.txt"}, StartKind::Exit},
      {{"\"/x/lib.ini\""}, StartKind::Exit},      // the extension ends in the quote
      {{"/x/lib.ini "}, StartKind::Exit},
      {{".ini"}, StartKind::Headless},            // _splitpath takes it as an extension
      {{"/x/lib.inix"}, StartKind::Exit},
  };
  for (const Case& c : kCases) {
    std::string shown;
    // The angle brackets make empty arguments and outer blanks visible in a failure message.
    for (const std::string& a : c.args) shown += "<" + a + ">";
    EXPECT_EQ(Classify(c.args), c.kind) << shown;
  }
  // The launch code is a parameter and not a fixed number: with 1234567 in force, the usual
  // 2418860 starts nothing.
  EXPECT_EQ(Classify({"1234567"}, 1234567), StartKind::Interactive);
  EXPECT_EQ(Classify({"2418860"}, 1234567), StartKind::Exit);
}

TEST(CommandLine, JoinKeepsInnerBlanksAndQuotes) {
  // The quotes are characters of the argument itself, not added by the join. The lone blank and
  // the separator after it lead the line and are dropped, while the blank after d is kept.
  std::vector<std::string> args = {"tallowmere", " ", "a", "\"b c\"", "d "};
  std::vector<char*> argv = Argv(args);
  // Five counts the program name but not the closing null.
  EXPECT_EQ(JoinCommandLine(5, argv.data()), "a \"b c\" d ");
}

TEST(ActiveDocument, FollowsTheActiveViewWhenItShowsALibrary) {
  CTallowmereApp app;
  EXPECT_EQ(CTallowmereApp::Get(), &app);
  CTallowmereDoc library;
  OtherDocument log;
  CTallowmereDoc last;  // constructed last: GetDoc's fallback
  EXPECT_EQ(app.GetActiveDocument(), nullptr);  // no main frame

  FakeViews views;
  app.SetActiveViewSource(&views);
  EXPECT_EQ(app.GetActiveDocument(), nullptr);  // no view
  CView view;
  views.view = &view;
  EXPECT_EQ(app.GetActiveDocument(), nullptr);  // a view without a document
  // Attaching the view is what gives it a document; until here the app had a view but nothing to
  // report.
  library.AddView(&view);
  EXPECT_EQ(app.GetActiveDocument(), &library);
  EXPECT_EQ(GetDoc(), &library);
  // The same view now shows the other document. The active document becomes null, and GetDoc falls
  // back to the library constructed last, not to the one shown a moment ago.
  log.AddView(&view);
  EXPECT_EQ(app.GetActiveDocument(), nullptr);  // a log document gives none
  EXPECT_EQ(GetDoc(), &last);
  log.RemoveView(&view);
  // The fake was declared after the app and is destroyed before it, so the app must let go of its
  // pointer first.
  app.SetActiveViewSource(nullptr);
}

// While a document is being constructed, GetDoc still answers the active one. Lights that read
// their settings through it would take over another library's values.
TEST(ActiveDocument, ADocumentUnderConstructionReadsItsOwnLights) {
  CTallowmereApp app;
  CTallowmereDoc active;
  // Marks the active document with values that would show up in the new one: enabled 1 and a red
  // part of 1, where the new document must have 0 and 25.
  active.m_Settings.WriteNum("Light141", "enabled", 1);
  active.m_Settings.WriteStr("Light141", "ambient", "1,2,3");
  FakeViews views;
  CView view;
  active.AddView(&view);
  views.view = &view;
  app.SetActiveViewSource(&views);
  ASSERT_EQ(GetDoc(), &active);

  CTallowmereDoc fresh;
  EXPECT_EQ(fresh.m_pCourseLights[2]->m_bEnabled, 0);
  EXPECT_EQ(fresh.m_pCourseLights[2]->AmbientRed(), 25);
  EXPECT_EQ(GetDoc(), &active);
  app.SetActiveViewSource(nullptr);
}

// While the app lives, the document of the active view wins over the one constructed later. The
// inner block ends the app, after which GetDoc must no longer ask it and falls back to the last
// document.
TEST(ActiveDocument, AppInstallsAndRemovesItselfAsTheSource) {
  CTallowmereDoc shown;
  CTallowmereDoc last;
  CView view;
  shown.AddView(&view);
  FakeViews views;
  views.view = &view;
  {
    CTallowmereApp app;
    app.SetActiveViewSource(&views);
    EXPECT_EQ(GetDoc(), &shown);
  }
  EXPECT_EQ(CTallowmereApp::Get(), nullptr);
  EXPECT_EQ(GetDoc(), &last);
}

TEST(HeadlessRun, BuildsIntoATemporaryDocumentThatIsTheActiveOne) {
  LogCapture log;
  ProbeApp app;
  PromptScript script;
  // The ini is empty, so it names no library.
  TempDir dir;
  const std::string ini = dir.file("lib.ini");
  WriteText(ini, "");
  // The answer is queued first, since the run raises the message while it works and does not
  // return in between.
  script->Answer(PromptKind::Message, IDOK, "gives no library \"Name\" in section \"misc\"", "Error");
  EXPECT_EQ(app.RunHeadless(ini.c_str()), 1);  // nothing written
  EXPECT_NE(app.probe.self, nullptr);
  // During the run the temporary document is the active one although no view shows it, so code
  // that calls GetDoc while building reaches the right library.
  EXPECT_EQ(app.probe.activeDuring, app.probe.self);
  EXPECT_EQ(app.probe.getDocDuring, app.probe.self);
  EXPECT_TRUE(app.probe.destroyed);
  EXPECT_FALSE(app.probe.interactiveAtEnd);  // Create Library without settings mode ran
  EXPECT_FALSE(app.probe.settingsModeAtEnd);
  // The app must drop its pointer along with the document, or later lookups would reach a
  // destroyed object.
  EXPECT_EQ(app.GetCommandLineDocument(), nullptr);
  EXPECT_EQ(app.GetActiveDocument(), nullptr);
  EXPECT_NE(log.Text().find(ini), std::string::npos);  // the import was given the path
}

// The document is created and destroyed even here, but its flags keep their initial values because
// the run stops at the ini. The same text goes to the prompt and to the log.
TEST(HeadlessRun, AnIniThatCannotBeOpenedIsToldAsSuchAndNothingElseRuns) {
  LogCapture log;
  ProbeApp app;
  PromptScript script;
  script->Answer(PromptKind::Message, IDOK,
                 "Unable to open the library ini /libs/lib.ini (No such file or directory).  The library wasn't created.",
                 "Error");
  EXPECT_EQ(app.RunHeadless("/libs/lib.ini"), 1);
  EXPECT_TRUE(app.probe.interactiveAtEnd);  // neither import nor build ran
  EXPECT_TRUE(app.probe.destroyed);
  EXPECT_EQ(log.Text(), "Unable to open the library ini /libs/lib.ini (No such file or directory).  The library "
                        "wasn't created.\r\n");
}

TEST(HeadlessRun, ExitStatusFollowsWhetherTheLibraryWasWritten) {
  // A library actually written is shown end to end (Program tests); here
  // the build is refused, never starts or is abandoned.
  struct Case {
    Probe::Start start;
    int status;
    const char* message;
    const char* caption;
  } const kCases[] = {
      {Probe::Start::WriteLibrary, 1, "gives no library \"Name\"", "Error"},  // Create Library starts afresh
      {Probe::Start::Succeed, 1, "gives no library \"Name\"", "Error"},
      {Probe::Start::Fail, 1, "Cannot initialize the Tallowmere", "Tallowmere"},
      {Probe::Start::Throw, 1, nullptr, nullptr},
  };
  TempDir dir;
  const std::string ini = dir.file("lib.ini");
  WriteText(ini, "");
  for (const Case& c : kCases) {
    LogCapture log;
    // A fresh app for each case brings a fresh Probe, so no result carries over. The ini is only
    // read and can be shared.
    ProbeApp app;
    app.probe.start = c.start;
    PromptScript script;
    // The throwing case queues no answer, so a message raised there would fail the test: the
    // exception ends the run silently, with status 1.
    if (c.message) script->Answer(PromptKind::Message, IDOK, c.message, c.caption);
    EXPECT_EQ(app.RunHeadless(ini.c_str()), c.status) << static_cast<int>(c.start);
    EXPECT_TRUE(app.probe.destroyed);
    EXPECT_EQ(app.GetCommandLineDocument(), nullptr);
    if (c.start == Probe::Start::Fail || c.start == Probe::Start::Throw) {
      EXPECT_TRUE(app.probe.interactiveAtEnd);  // neither import nor build ran
      EXPECT_EQ(log.Text(), "");
    }
  }
}

TEST(AppCommands, ContentsShowsTheHelpText) {
  CTallowmereApp app;
  PromptScript script;
  script->Answer(PromptKind::Message, IDOK, "Please refer to the Appendix section in the Plenwright help file.",
                 "Tallowmere");
  app.OnHelpContents();
}

// Both measures must reach the minimum. 1024 by 768 passes without a question, 1023 by 768 is one
// pixel too narrow, and 1280 by 600 is wide enough but too low. When asked, the user's answer
// becomes the result.
TEST(AppCommands, DisplaySizeIsAskedOnlyOfASmallScreen) {
  CTallowmereApp app;
  PromptScript script;
  // No answer is queued yet, so this and the next check also fail if a question appears.
  EXPECT_TRUE(app.ConfirmDisplay());  // no screen to measure
  app.SetScreenSize(SIZE{1024, 768});
  EXPECT_TRUE(app.ConfirmDisplay());
  app.SetScreenSize(SIZE{1023, 768});
  script->Answer(PromptKind::DisplaySize, IDYES, "at least 1024X768");
  EXPECT_TRUE(app.ConfirmDisplay());
  app.SetScreenSize(SIZE{1280, 600});
  script->Answer(PromptKind::DisplaySize, IDNO);
  EXPECT_FALSE(app.ConfirmDisplay());
}

namespace {
// Runs the program's entry in this process with the arguments after its name.
int RunInProcess(std::vector<std::string> args) {
  args.insert(args.begin(), "tallowmere");
  std::vector<char*> argv = Argv(args);
  return RunTallowmere(static_cast<int>(args.size()), argv.data());
}

// Applies the program's own limits to the screen Qt reports. A Qt application object must exist
// before the call, as there is no primary screen without one.
bool OffscreenScreenIsSmall() {
  QSize size = QGuiApplication::primaryScreen()->size();
  return size.width() < kMinDisplayWidth || size.height() < kMinDisplayHeight;
}
}  // namespace

// The answer No gives status 1 even for an empty line or hello, which would otherwise end with 0.
// This shows that the question is settled before the arguments are looked at.
TEST(Startup, WithADisplayTheDisplaySizeQuestionComesBeforeTheCommandLine) {
  ui_testing::App();
  if (!OffscreenScreenIsSmall()) GTEST_SKIP() << "the screen is large enough: nothing is asked";
  TempDir registryDir;
  // An empty registry folder keeps a launch code stored on this machine out of the test.
  ScopedEnv registry("TALLOWMERE_REGISTRY", registryDir.path().c_str());
  ScopedEnv display("DISPLAY", ":0");
  ScopedEnv person("TALLOWMERE_NONINTERACTIVE", nullptr);
  struct Case {
    std::vector<std::string> args;
    int answer;
    const char* buildMessage;  // the headless build's message after Yes
    int status;
  } const kCases[] = {
      {{}, IDYES, nullptr, 0},
      {{}, IDNO, nullptr, 1},
      {{"hello"}, IDYES, nullptr, 0},
      {{"2418860 "}, IDNO, nullptr, 1},
      {{"/libs/lib.ini"}, IDNO, nullptr, 1},  // No: the library is not built
      {{"/libs/lib.ini"}, IDYES, "Unable to open the library ini /libs/lib.ini", 1},
  };
  for (const Case& c : kCases) {
    std::string shown = c.args.empty() ? "(empty)" : c.args.front();
    LogCapture log;
    PromptScript script;
    script->Answer(PromptKind::DisplaySize, c.answer, "at least 1024X768", "Tallowmere");
    // Queued behind the size question, so it also fixes the order: the build may speak only after
    // Yes.
    if (c.buildMessage) script->Answer(PromptKind::Message, IDOK, c.buildMessage, "Error");
    EXPECT_EQ(RunInProcess(c.args), c.status) << shown << " " << c.answer;
    // Needed beside the status: an empty line answered Yes ends with 0, which it would also do if
    // nothing had been asked.
    EXPECT_TRUE(script->AllConsumed()) << shown;
  }
}

TEST(Startup, WithoutADisplayNothingIsAsked) {
  ui_testing::App();
  TempDir registryDir;
  ScopedEnv registry("TALLOWMERE_REGISTRY", registryDir.path().c_str());
  // Two ways to have nobody to ask: no display at all, or a display with the non-interactive
  // setting on.
  const std::pair<const char*, const char*> kEnvironments[] = {{nullptr, nullptr}, {":0", "1"}};
  for (const auto& [displayValue, automatic] : kEnvironments) {
    ScopedEnv display("DISPLAY", displayValue);
    // Cleared as well, so that a Wayland session on the machine running the tests does not count
    // as a display.
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv person("TALLOWMERE_NONINTERACTIVE", automatic);
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"hello"}}) {
      PromptScript script;  // any prompt fails
      EXPECT_EQ(RunInProcess(args), 0);
      EXPECT_TRUE(script->History().empty());
    }
  }
}

namespace {
// Stands in for the part of the program that opens documents. It keeps each path it is given and
// answers the address of its own document, so a test can tell that the result was passed on
// unchanged.
class RecordingOpener : public DocumentOpener {
public:
  CDocument* OpenDocumentFile(const char* path) override {
    opened.push_back(path);
    return &document;
  }
  std::vector<std::string> opened;
  OtherDocument document;
};
}  // namespace

TEST(AppCommands, ShowLogFileOpensTheClosedLog) {
  LogCapture log;
  // Gives the log its one entry, so there is a file to show.
  Error("first entry");
  CTallowmereApp app;
  EXPECT_EQ(app.ShowLogFile(), nullptr);  // no opener
  RecordingOpener opener;
  app.SetDocumentOpener(&opener);
  EXPECT_EQ(app.ShowLogFile(), &opener.document);
  // Comparing the whole list shows both the path and that it was opened exactly once; the earlier
  // call without an opener left no trace.
  EXPECT_EQ(opener.opened, std::vector<std::string>{log.Path()});
  EXPECT_EQ(log.Text(), "first entry\r\n");
}

// A run that logged nothing has no log file: nothing is opened, so no
// "not found" message follows a clean run.
TEST(AppCommands, ShowLogFileWithoutEntriesOpensNothing) {
  LogCapture log;
  CTallowmereApp app;
  RecordingOpener opener;
  app.SetDocumentOpener(&opener);
  EXPECT_EQ(app.ShowLogFile(), nullptr);
  EXPECT_TRUE(opener.opened.empty());
  // Asking for the log must not create it either.
  EXPECT_FALSE(tpath::Exists(log.Path()));
}

namespace {
// The child program appends to the file named in the environment variable, which it inherits from
// this process. The folder is declared before the variable because the variable's value is made
// from it.
class BatchTest : public ::testing::Test {
protected:
  std::string Child() const { return BinDir() + "/child_append_run"; }
  TempDir dir;
  ScopedEnv append{"TALLOWMERE_TEST_APPEND", dir.file("runs.txt").c_str()};
};
}  // namespace

// The order follows the key numbers and not the lines of the file: 0, 2, then 999. Key 1 is absent
// from this section and leaves a gap that does not end the batch; 1000 is out of range, and x is
// no number.
TEST_F(BatchTest, RunsKeys0To999InOrderOneAfterAnother) {
  WriteText(dir.file("batch.ini"),
            "[Processes]\r\n"
            "999=last.ini\r\n"
            "1000=never.ini\r\n"
            "0=C:\\Libs\\first lib.ini\r\n"
            "x=not a key\r\n"
            "2=a \"quoted part\" b \r\n"
            "[Other]\r\n"
            "1=elsewhere.ini\r\n");
  CTallowmereApp app;
  // Three children ran. Each end line precedes the next begin line, so one child is waited for
  // before another starts. The values arrive whole with their inner blanks and quotes, but without
  // the blank at the end.
  EXPECT_EQ(app.BatchCreate(Child().c_str(), dir.file("batch.ini").c_str()), 3);
  EXPECT_EQ(ReadText(dir.file("runs.txt")),
            "begin 1 [C:\\Libs\\first lib.ini]\n"
            "end 1 [C:\\Libs\\first lib.ini]\n"
            "begin 1 [a \"quoted part\" b]\n"
            "end 1 [a \"quoted part\" b]\n"
            "begin 1 [last.ini]\n"
            "end 1 [last.ini]\n");
}

TEST_F(BatchTest, AChildThatCannotStartIsLoggedAndTheRestRun) {
  WriteText(dir.file("batch.ini"), "[Processes]\r\n0=one\r\n1=two\r\n");
  LogCapture log;
  CTallowmereApp app;
  // The result counts the children that started, so a program that does not exist gives 0 for two
  // keys. The failure is logged and no prompt is raised.
  EXPECT_EQ(app.BatchCreate(dir.file("no-such-program").c_str(), dir.file("batch.ini").c_str()), 0);
  EXPECT_EQ(app.BatchCreate(Child().c_str(), dir.file("batch.ini").c_str()), 2);
  std::string text = log.Text();
  EXPECT_NE(text.find("Unable to launch " + dir.file("no-such-program") + ".  The library wasn't created."),
            std::string::npos);
  EXPECT_EQ(ReadText(dir.file("runs.txt")), "begin 1 [one]\nend 1 [one]\nbegin 1 [two]\nend 1 [two]\n");
}

TEST_F(BatchTest, TheWaitCursorIsOnWhileTheChildrenRun) {
  WriteText(dir.file("batch.ini"), "[Processes]\r\n0=one\r\n1=two\r\n");
  std::vector<std::string> seen;  // the cursor's changes, with the runs done by then
  // Each change of the cursor is stored with the contents of the runs file at that moment, which
  // ties the cursor to the progress of the children.
  auto previous = SetWaitCursorHandler([&](bool on) {
    seen.push_back(std::string(on ? "on " : "off ") + ReadText(dir.file("runs.txt")));
  });
  CTallowmereApp app;
  EXPECT_EQ(app.BatchCreate(Child().c_str(), dir.file("batch.ini").c_str()), 2);
  // The handler refers to local variables of this test, so the previous one must be back before
  // they go out of scope.
  SetWaitCursorHandler(previous);
  // One on and one off for the whole batch: on while nothing has run yet, off after the second
  // child has ended.
  EXPECT_EQ(seen, (std::vector<std::string>{"on ", "off begin 1 [one]\nend 1 [one]\nbegin 1 [two]\nend 1 [two]\n"}));
}

TEST_F(BatchTest, CancelledDialogRunsNothing) {
  int cursorChanges = 0;
  auto previous = SetWaitCursorHandler([&](bool) { ++cursorChanges; });
  CTallowmereApp app;
  PromptScript script;
  script->Cancel(PromptKind::OpenFile);
  app.OnBatchCreate();
  SetWaitCursorHandler(previous);
  // The wait cursor may come on only after a file was chosen, not while the dialog is open.
  EXPECT_EQ(cursorChanges, 0);
  const FileDialogRequest& request = script->History().at(0).file;
  EXPECT_TRUE(request.open);
  EXPECT_EQ(request.filter, "Ini files (*.ini)|*.ini|");
  EXPECT_EQ(request.defaultExt, "ini");
  EXPECT_EQ(request.fileName, "");
  EXPECT_TRUE(request.HideReadOnly());
  EXPECT_FALSE(tpath::Exists(dir.file("runs.txt")));
}

namespace {
// The initial values mean that the program did not start or did not end by itself. The status of
// -1 keeps such a run from passing as a success.
struct RunResult {
  bool exited = false;
  int status = -1;
  std::string out, err;
};

// Runs the program with the arguments and an environment without a display,
// capturing its output.
RunResult RunProgram(const TempDir& dir, std::vector<std::string> args, const std::string& registry,
                     const std::vector<std::string>& extraEnv = {}, const std::string& programName = "tallowmere") {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // Display and platform settings of the machine running the tests are dropped, so a child has a
    // display only if the caller passes one in.
    for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "TALLOWMERE_REGISTRY=", "QT_QPA_PLATFORM="})
      if (entry.rfind(drop, 0) == 0) entry.clear();
    // Compares up to and including the equals sign: for LC_ALL=de_DE.UTF-8 the prefix is LC_ALL=.
    // Without this the child would get two entries of one name and might read the inherited one.
    for (const std::string& extra : extraEnv)
      if (entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0) entry.clear();
    if (!entry.empty()) env.push_back(entry);
  }
  env.push_back("TALLOWMERE_REGISTRY=" + registry);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // From here on env must stay unchanged, since the array points into its strings.
  std::vector<char*> envp = Argv(env);
  std::string program = BinDir() + "/" + programName;
  args.insert(args.begin(), program);
  std::vector<char*> argv = Argv(args);

  std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output goes to files and not to pipes, so a talkative child cannot block on a full pipe while
  // this process waits. Each run empties the files, which lets one folder serve several runs.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  RunResult result;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly. Without a child there is nothing to wait for,
  // and the initial result tells of the failure.
  if (rc != 0) return result;
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so it is taken up again; otherwise
  // the status would be read too early.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status);
  // A child killed by a signal has no exit code and gives -1.
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  // Read only after the wait, when the child has written everything.
  result.out = ReadText(out);
  result.err = ReadText(err);
  return result;
}
}  // namespace

TEST(Program, CommandLinesThatAskForNothingEndAtOnceWithoutOutput) {
  TempDir dir;
  const std::vector<std::string> kLines[] = {{}, {"2418860 "}, {"hello"}, {"/a.ini/b.txt"}, {"\"/x/lib.ini\""}};
  for (const std::vector<std::string>& args : kLines) {
    RunResult r = RunProgram(dir, args, dir.file("registry"));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(tpath::Exists(dir.file("registry")));  // the profile was only read
}

// With 1234567 stored, the number 2418860 is an ordinary argument and the program ends quietly
// with 0. Were the stored code ignored, the run would try to start the editor and fail for want of
// a display, as the next test shows.
TEST(Program, LaunchCodeComesFromTheProfile) {
  TempDir dir;
  {
    // This setting serves the write in this process; the child gets the same folder through
    // RunProgram.
    ScopedEnv registry("TALLOWMERE_REGISTRY", dir.file("registry").c_str());
    ASSERT_TRUE(CFrameworkProfile(CFrameworkProfile::kRegistryKey, "Tallowmere").WriteProfileInt("", "Launch Code", 1234567));
  }
  RunResult r = RunProgram(dir, {"2418860"}, dir.file("registry"));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
}

TEST(Program, LaunchCodeWithoutADisplayFailsWithAMessage) {
  TempDir dir;
  RunResult r = RunProgram(dir, {"2418860"}, dir.file("registry"));
  EXPECT_TRUE(r.exited);  // ended, not waiting for a display
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

TEST(Program, NumbersInFilesKeepTheirDecimalPointsUnderAGermanLocale) {
  {
    // Only tries whether the locale is installed. The block restores the old one before the child
    // starts, as the child takes its locale from its own environment.
    ScopedLocale german(kGermanLocale);
    if (!german.ok()) GTEST_SKIP() << kGermanLocale << " is not installed (the set-up installs it)";
  }
  TempDir dir;
  // Qt sets the locale from the environment when the application object is made.
  RunResult r = RunProgram(dir, {dir.path()}, dir.file("registry"),
                           {"QT_QPA_PLATFORM=offscreen", "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8",
                            "TALLOWMERE_NONINTERACTIVE=1", "XDG_DATA_HOME=" + dir.file("data")},
                           "child_qt_numbers");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  // A German number format would write 1,000000 here, and since commas also separate the values,
  // the lists could no longer be read back.
  EXPECT_EQ(r.out,
            "numeric=C\n"
            "written=1.000000,1.000000,1.000000,1.000000\n"
            "read=0.25 0.5 0.75\n"
            "coefs=0.000000,0.125000,0.250000,0.375000,0.500000,0.625000,0.750000,0.875000,1.000000,1.125000,\n"
            "same=1\n");
}

TEST(Program, IniPathRunsHeadlessWithoutADisplay) {
  TempDir dir;
  RunResult r = RunProgram(dir, {dir.file("missing/LIB.INI")}, dir.file("registry"));
  EXPECT_TRUE(r.exited);  // no crash for want of a display
  EXPECT_EQ(r.status, 1);  // no library was written
  EXPECT_EQ(r.out, "");
  // Said once, and as what it is: the ini cannot be opened.
  EXPECT_EQ(r.err, "Unable to open the library ini " + dir.file("missing/LIB.INI") +
                       " (No such file or directory).  The library wasn't created.\n");
}

namespace {
// A small library ini of every kind the import reads, its output folder
// "<dir>/out"; its textures, sounds and panorama pictures beside it.
std::string WriteLibraryIni(const TempDir& dir, const std::string& name) {
  // The folders come first because the sound is written into one of them and the ini names both.
  tpath::MakeDir(dir.file("out"));
  tpath::MakeDir(dir.file("sounds"));
  WriteTga(dir.file("grass.tga"), 16, 16, 24);
  WriteTga(dir.file("leaves.tga"), 16, 16, 32);
  WriteBmp(dir.file("stone.bmp"), 16, 16);
  for (const char* pan : {"pan0.tga", "pan1.tga", "pan2.tga", "pan3.tga", "bowl.tga"}) WriteTga(dir.file(pan), 16, 8, 24);
  // The length is given because the text holds zero bytes: 4 for RIFF, 4 for the number, 4 for
  // WAVE and 4 for the last word make 16. Without it the string would end after the fifth byte.
  WriteText(dir.file("sounds/bird.wav"), std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  const std::string coefs = "0.5,0.9,0.008,0.05,0.6,0.6,0.375,1.8,5.0,0.3";
  // Each texture has a section named after its file, so the names in the list and the section
  // headings must agree. Pictures are named relative to the ini, while the output and sound
  // folders are full paths. The library name goes in unchecked, which lets a test pass an unusual
  // one.
  WriteText(dir.file("library.ini"),
            "[misc]\r\nGUID={2B8C3D4E-5F60-4718-9A2B-3C4D5E6F7081}\r\nName=" + name + "\r\nTemp=" + dir.file("out") +
                "\r\n[Terrain Textures]\r\n0=grass.tga,fairway\r\n1=leaves.tga,rough\r\n2=stone.bmp,sand\r\n"
                "[paths 16bit]\r\nSounds=" + dir.file("sounds") + "\r\n[Sound0]\r\nName=bird.wav\r\n"
                "[panorama]\r\nNumTextures=4\r\n0=pan0.tga\r\n1=pan1.tga\r\n2=pan2.tga\r\n3=pan3.tga\r\nBowlTexture=bowl.tga\r\n"
                "[grass.tga]\r\ninfo=1\r\ncoefs=" + coefs + "\r\n"
                "[leaves.tga]\r\ninfo=2\r\ncoefs[0]=" + coefs + "\r\ncoefs[1]=" + coefs + "\r\ncoefs[2]=" + coefs + "\r\n"
                "[stone.bmp]\r\ninfo=8\r\ncoefs[0]=" + coefs + "\r\ncoefs[1]=" + coefs + "\r\ncoefs[2]=" + coefs +
                "\r\ncoefs[3]=" + coefs + "\r\n");
  return dir.file("library.ini");
}
}  // namespace

TEST(Program, ALibraryIniIsBuiltHeadlessIntoItsTempFolder) {
  TempDir dir;
  const std::string ini = WriteLibraryIni(dir, "End To End");
  // The data folder also lies in the temporary folder, so the build neither reads nor changes that
  // of the user.
  const std::vector<std::string> env = {"TALLOWMERE_NONINTERACTIVE=1", "XDG_DATA_HOME=" + dir.file("data")};
  RunResult r = RunProgram(dir, {ini}, dir.file("registry"), env);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;

  // The file name is the Name entry of the ini and the folder its Temp entry.
  const std::string library = dir.file("out/End To End.QZB");
  ASSERT_TRUE(tpath::Exists(library));
  // The log is beside the library from the import's first entry on.
  EXPECT_NE(ReadText(dir.file("out/End To End.log")).find("Unable to locate the install directory"), std::string::npos);
  {
    ScopedEnv registry("TALLOWMERE_REGISTRY", dir.file("registry").c_str());
    // The key ends in the GUID written to the ini, so finding the entry shows that the build
    // registered this very library.
    RegEntry entry(HKEY_LOCAL_MACHINE, "Software\\Velkaro\\Tarnholt\\Libraries\\{2B8C3D4E-5F60-4718-9A2B-3C4D5E6F7081}");
    char value[600] = {};
    EXPECT_GT(entry.GetValue("Filename", value, sizeof value), 0);
    EXPECT_EQ(std::string(value), library);
    EXPECT_GT(entry.GetValue("Name", value, sizeof value), 0);
    EXPECT_EQ(std::string(value), "End To End");
  }
  // A separate program reads the library back, so the check does not rest on the process that
  // wrote it. The dome's five are the four panorama pictures and the bowl.
  RunResult check = RunProgram(dir, {library}, dir.file("registry"), {}, "qzbcheck");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("8 terrain textures"), std::string::npos) << check.out;  // three, the dome's five
}

TEST(Program, AHeadlessBuildThatWritesNothingExitsNonZero) {
  TempDir dir;
  // Joined to the output folder, this name would lead one level up, into the test folder itself.
  // That is why the library and the log are looked for there, and neither may exist.
  const std::string ini = WriteLibraryIni(dir, "../Escaped");
  RunResult r = RunProgram(dir, {ini}, dir.file("registry"), {"TALLOWMERE_NONINTERACTIVE=1", "XDG_DATA_HOME=" + dir.file("data")});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("holds a path separator or \"..\""), std::string::npos) << r.err;
  EXPECT_FALSE(tpath::Exists(dir.file("Escaped.QZB")));
  EXPECT_FALSE(tpath::Exists(dir.file("Escaped.log")));
}
