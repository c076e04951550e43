/*
 * Checks the route of a prompt from the helper functions and file dialogs, through the current
 * prompt service, to an answer. Some tests use the automatic service and compare its log and
 * stderr text exactly; others install a recording or scripted service and look at the request that
 * reached it. The last tests cover how the service is chosen from the environment and how scoped
 * services nest. The service, the log file and the environment are shared by the whole program, so
 * changes to them are mostly tied to a scope.
 */
#include "platform/ui/Prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/assettools/Log.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ScriptedPrompts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// Captures what the automatic service writes to stderr and to a log file.
class AutomaticOutput {
public:
  // The log capture is a member and so is ready before stderr is captured. Googletest allows one
  // stderr capture at a time, so two of these objects must not overlap.
  explicit AutomaticOutput(bool showErrors = true) {
    ShowErrors(showErrors);
    testing::internal::CaptureStderr();
  }
  ~AutomaticOutput() {
    // When a test leaves before Finish, the capture still has to end here, or the next
    // CaptureStderr would abort the program.
    if (!m_done) testing::internal::GetCapturedStderr();
  }
  // Ends the capture; stderr and the log's bytes.
  void Finish() {
    m_stderr = testing::internal::GetCapturedStderr();
    m_done = true;
    m_logText = m_log.Text();
  }
  const std::string& Stderr() const { return m_stderr; }
  const std::string& Log() const { return m_logText; }

private:
  LogCapture m_log;
  std::string m_stderr, m_logText;
  bool m_done = false;
};

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// A service that records the last requests and answers as told.
class RecordingPrompts : public PromptService {
public:
  // Keeps a copy of the request, so a test can inspect it after the call has returned.
  int MessageBox(const MessageRequest& request) override {
    lastMessage = request;
    ++messages;
    return answer;
  }
  FileDialogResult FileDialog(const FileDialogRequest& request) override {
    lastFile = request;
    ++files;
    return fileAnswer;
  }
  MessageRequest lastMessage;
  FileDialogRequest lastFile;
  int messages = 0, files = 0;
  int answer = IDOK;
  FileDialogResult fileAnswer;
};
}  // namespace

TEST(AutomaticPrompts, AnswersEachKindOfMessage) {
  // A message is answered OK, the display size question Yes and a missing file Cancel. Other
  // questions get Cancel where the box has that button and No where it does not.
  struct Case {
    PromptKind kind;
    UINT type;
    int answer;
    const char* answerName;
  } cases[] = {
      {PromptKind::Message, MB_OK, IDOK, "OK"},
      {PromptKind::Message, MB_OK | MB_ICONERROR, IDOK, "OK"},
      {PromptKind::DisplaySize, MB_YESNO, IDYES, "Yes"},
      {PromptKind::MissingFile, MB_YESNOCANCEL, IDCANCEL, "Cancel"},
      {PromptKind::Question, MB_YESNO, IDNO, "No"},
      {PromptKind::Question, MB_YESNO | MB_ICONWARNING, IDNO, "No"},
      {PromptKind::Question, MB_YESNOCANCEL, IDCANCEL, "Cancel"},
      {PromptKind::Question, MB_OKCANCEL, IDCANCEL, "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PromptKindName(c.kind));
    MessageRequest request;
    request.kind = c.kind;
    request.caption = "Caption Here";
    // The line break comes out as two spaces, so each prompt stays on one line of the log.
    request.text = "The text\r\nsecond line";
    request.type = c.type;
    AutomaticPrompts prompts;
    AutomaticOutput out;
    EXPECT_EQ(prompts.MessageBox(request), c.answer);
    // The capture has to end before the checks, because the text is only available from then on.
    out.Finish();
    std::string line = std::string("Caption Here: The text  second line [") + PromptKindName(c.kind) +
                       ", answered " + c.answerName + "]";
    // The same line ends with CR LF in the log file and with LF alone on stderr.
    EXPECT_EQ(out.Log(), line + "\r\n");
    EXPECT_EQ(out.Stderr(), line + "\n");  // once, not once from the log and once from the prompt
  }
}

TEST(AutomaticPrompts, StillWritesStderrWhenTheLogIsQuiet) {
  AutomaticPrompts prompts;
  // With errors switched off the log no longer echoes to stderr, so the prompt must write there
  // itself, still exactly once.
  AutomaticOutput out(/*showErrors=*/false);
  MessageRequest request;
  request.caption = "Error";
  request.text = "quiet log";
  EXPECT_EQ(prompts.MessageBox(request), IDOK);
  out.Finish();
  EXPECT_EQ(Count(out.Stderr(), "Error: quiet log [message, answered OK]"), 1u);
  EXPECT_EQ(out.Log(), "Error: quiet log [message, answered OK]\r\n");
}

TEST(AutomaticPrompts, WithoutALogFileWritesStderrOnce) {
  AutomaticPrompts prompts;
  // An empty name leaves the program without a log file. AutomaticOutput is not used here, because
  // it would bring a log of its own.
  SetLogFile(CString());
  testing::internal::CaptureStderr();
  MessageRequest request;
  request.caption = "Tallowmere";
  request.text = "no log yet";
  EXPECT_EQ(prompts.MessageBox(request), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tallowmere: no log yet [message, answered OK]\n");
}

TEST(AutomaticPrompts, CancelsFileDialogsAndTheFolderChooser) {
  // An empty title is shown as "Open" or "Save As" depending on the open flag, which is why the
  // folder chooser counts as "Open"; a title of the caller's own is kept.
  struct Case {
    PromptKind kind;
    bool open;
    const char* title;
    const char* shownTitle;
  } cases[] = {
      {PromptKind::OpenFile, true, "", "Open"},
      {PromptKind::SaveFile, false, "", "Save As"},
      {PromptKind::ChooseFolder, true, "", "Open"},
      {PromptKind::OpenFile, true, "Pick one", "Pick one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PromptKindName(c.kind));
    FileDialogRequest request;
    request.kind = c.kind;
    request.open = c.open;
    request.title = c.title;
    request.fileName = "grass.tga";
    request.startFolder = "/data/textures";
    request.filter = "TGA Files (*.tga)|*.tga||";
    AutomaticPrompts prompts;
    AutomaticOutput out;
    FileDialogResult result = prompts.FileDialog(request);
    // Cancel means both: ok is false and no path is returned.
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.paths.empty());
    out.Finish();
    std::string line = std::string(c.shownTitle) +
                       ": file name \"grass.tga\", folder \"/data/textures\", filter \"TGA Files (*.tga)|*.tga||\" [" +
                       PromptKindName(c.kind) + ", answered Cancel]";
    EXPECT_EQ(out.Log(), line + "\r\n");
    EXPECT_EQ(out.Stderr(), line + "\n");
  }
}

TEST(PromptHelpers, AppMessageBoxLoadsCaptionAndReturnsTheAnswerUnchanged) {
  // The kind follows from the buttons: MB_OK alone, with or without an icon, is a Message, and the
  // boxes with a choice are Questions.
  struct Case {
    UINT caption;
    const char* captionText;
    UINT type;
    PromptKind kind;
    int answer;
  } cases[] = {
      {57344, "Tallowmere", MB_OK, PromptKind::Message, IDOK},
      {61342, "Error", MB_OK | MB_ICONERROR, PromptKind::Message, IDOK},
      {61343, "Warning", MB_YESNO, PromptKind::Question, IDYES},
      {61343, "Warning", MB_YESNO, PromptKind::Question, IDNO},
      {57344, "Tallowmere", MB_YESNOCANCEL, PromptKind::Question, IDCANCEL},
      {12345, "", MB_OK, PromptKind::Message, IDOK},  // missing caption: empty, still shown
  };
  for (const Case& c : cases) {
    RecordingPrompts rec;
    rec.answer = c.answer;
    // Sends the prompts of this round to rec. It is declared after rec, so it is gone before rec
    // is destroyed.
    ScopedPromptService scope(rec);
    EXPECT_EQ(AppMessageBox("Some text", c.caption, c.type), c.answer);
    EXPECT_EQ(rec.messages, 1);
    EXPECT_EQ(rec.lastMessage.caption, c.captionText);
    EXPECT_EQ(rec.lastMessage.text, "Some text");
    // The type arrives whole, icon bits included.
    EXPECT_EQ(rec.lastMessage.type, c.type);
    EXPECT_EQ(rec.lastMessage.kind, c.kind);
  }
}

TEST(PromptHelpers, AppMessageBoxIdLoadsTheText) {
  PromptScript script;
  // Answers are used in the order they are queued, so the question must come first, as in the
  // calls below.
  script->Answer(PromptKind::Question, IDNO);
  script->Answer(PromptKind::Message, IDOK);
  EXPECT_EQ(AppMessageBoxId(61345, 61343, MB_YESNO), IDNO);
  EXPECT_EQ(AppMessageBoxId(4, 61342, MB_OK), IDOK);  // missing text id: empty text
  ASSERT_EQ(script->History().size(), 2u);
  EXPECT_EQ(script->History()[0].message.text, "Are you sure you want to delete all the objects?");
  EXPECT_EQ(script->History()[0].message.caption, "Warning");
  EXPECT_EQ(script->History()[1].message.text, "");
  EXPECT_EQ(script->History()[1].message.caption, "Error");
}

TEST(PromptHelpers, ReportBitmapErrorByKind) {
  PromptScript script;
  // Two answers are queued for four calls, so a prompt for kind 2 or -1 would be unexpected and
  // fail the test.
  script->Answer(PromptKind::Message, IDOK).Answer(PromptKind::Message, IDOK);
  // Kind 0 takes a file name and places it in a fixed sentence, while kind 1 shows the given text
  // as it is.
  ReportBitmapError(0, "c:\\art\\tree.bmp");
  ReportBitmapError(1, "Lie indicators can't be larger than 64x64.  The bitmap a.tga is 65x64");
  ReportBitmapError(2, "nothing");   // other kinds show nothing
  ReportBitmapError(-1, "nothing");
  ASSERT_EQ(script->History().size(), 2u);
  EXPECT_EQ(script->History()[0].message.text,
            "The bitmap c:\\art\\tree.bmp is an invalid format.  All bitmaps must be 8-bit .bmp files, except for "
            "panorama bitmaps which need to be 24-bit.");
  EXPECT_EQ(script->History()[1].message.text,
            "Lie indicators can't be larger than 64x64.  The bitmap a.tga is 65x64");
  for (const auto& shown : script->History()) {
    EXPECT_EQ(shown.message.caption, "Error");
    EXPECT_EQ(shown.message.Buttons(), MB_OK);
  }
}

TEST(PromptHelpers, ReportBitmapErrorKeepsPercentSignsOfTheName) {
  PromptScript script;
  script->Answer(PromptKind::Message, IDOK);
  // The name must be inserted as plain text; used as a format string, its "%s" would read an
  // argument that does not exist.
  ReportBitmapError(0, "100%s.bmp");
  ASSERT_EQ(script->History().size(), 1u);
  // The first 28 characters reach just past the name: 11 for "The bitmap ", 9 for the name and 8
  // for " is an i".
  EXPECT_EQ(script->History()[0].message.text.Left(28), "The bitmap 100%s.bmp is an i");
}

TEST(PromptHelpers, DisplaySizeIsAskedOnlyBelowTheMinimum) {
  // The limits are inclusive and each side counts alone: 1024x768 passes unasked, while 1023x768
  // and 1024x767 are both asked about. When nothing is asked, the result is true.
  struct Case {
    int width, height;
    bool asked;
    int answer;
    bool goOn;
  } cases[] = {
      {1024, 768, false, 0, true},   {1920, 1080, false, 0, true}, {1023, 768, true, IDYES, true},
      {1024, 767, true, IDNO, false}, {800, 600, true, IDNO, false}, {0, 0, true, IDYES, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    PromptScript script;
    // Without a queued answer, a prompt fails the test, so the unasked sizes are covered as well.
    if (c.asked) script->Answer(PromptKind::DisplaySize, c.answer);
    EXPECT_EQ(ConfirmDisplaySize(c.width, c.height), c.goOn);
    EXPECT_EQ(script->History().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      const MessageRequest& m = script->History()[0].message;
      EXPECT_EQ(m.text,
                "The display resolution should be at least 1024X768 to run the Tallowmere.  Would you like to "
                "continue?");
      EXPECT_EQ(m.caption, "Tallowmere");
      EXPECT_EQ(m.Buttons(), MB_YESNO);
    }
  }
}

TEST(PromptHelpers, MissingFileQuestionNamesKindAndPath) {
  // Each of the three buttons must come back unchanged, since the caller tells "no" from "stop all
  // searches" by it.
  for (int answer : {IDYES, IDNO, IDCANCEL}) {
    PromptScript script;
    // The third argument must occur in the text shown, here the path of the missing file.
    script->Answer(PromptKind::MissingFile, answer, "c:\\snd\\birds.wav");
    EXPECT_EQ(AskMissingFile("Sounds", "c:\\snd\\birds.wav"), answer);
    ASSERT_EQ(script->History().size(), 1u);
    const MessageRequest& m = script->History()[0].message;
    EXPECT_EQ(m.text,
              "Current object = Sounds. Unable to find c:\\snd\\birds.wav.  Would you like to search for it?  "
              "Press 'cancel' to stop all searches");
    EXPECT_EQ(m.caption, "Tallowmere");
    EXPECT_EQ(m.Buttons(), MB_YESNOCANCEL);
  }
}

TEST(PromptHelpers, AutomaticAnswersThroughTheHelpers) {
  // The value "1" selects the automatic service even where a display exists. No script is
  // installed, so the helpers reach that service.
  ScopedEnv headless("TALLOWMERE_NONINTERACTIVE", "1");
  AutomaticOutput out;
  EXPECT_EQ(AskMissingFile("Textures", "grass.tga"), IDCANCEL);
  EXPECT_TRUE(ConfirmDisplaySize(640, 480));
  EXPECT_EQ(AppMessageBox("Done", 57344, MB_OK), IDOK);
  EXPECT_EQ(AppMessageBox("This will save chages to x. Continue?", 61343, MB_YESNO), IDNO);
  CString path = "/data/out";
  // Null stands for no extension, so the dialog gets the folder marker and the "Paths Only" filter
  // seen in the last expected line.
  EXPECT_FALSE(ChooseFolder(path, nullptr));
  out.Finish();
  // One line for each call above, in the same order, because the complete output is compared.
  const char* lines[] = {
      "Tallowmere: Current object = Textures. Unable to find grass.tga.  Would you like to search for it?  Press "
      "'cancel' to stop all searches [missing-file, answered Cancel]",
      "Tallowmere: The display resolution should be at least 1024X768 to run the Tallowmere.  Would you like to "
      "continue? [display-size, answered Yes]",
      "Tallowmere: Done [message, answered OK]",
      "Warning: This will save chages to x. Continue? [question, answered No]",
      "Open: file name \"/data/out\\CHOOSE A FOLDER, NOT A FILE\", folder \"\", filter \"Paths Only |*.pth|\" "
      "[choose-folder, answered Cancel]",
  };
  std::string log, err;
  // Builds both expected texts from the same lines; only the line ends differ.
  for (const char* l : lines) {
    log += std::string(l) + "\r\n";
    err += std::string(l) + "\n";
  }
  EXPECT_EQ(out.Log(), log);
  EXPECT_EQ(out.Stderr(), err);
}

TEST(ChooseFolder, BuildsTheDialogFromPathAndExtension) {
  // An extension builds the filter and the default extension and keeps the path as file name.
  // Without one, a folder path gets the marker appended, since the dialog can only return files,
  // and an empty extension works like null. The path "/data/pos.ini" is passed on as it is, with
  // an empty filter.
  struct Case {
    const char* path;
    const char* ext;
    const char* fileName;
    const char* filter;
    const char* defaultExt;
  } cases[] = {
      {"c:\\out\\lib.QZB", "QZB", "c:\\out\\lib.QZB", "QZB files (*.QZB)|*.QZB|", "QZB"},
      {"/data/inputs", nullptr, "/data/inputs\\CHOOSE A FOLDER, NOT A FILE", "Paths Only |*.pth|", ""},
      {"", "", "\\CHOOSE A FOLDER, NOT A FILE", "Paths Only |*.pth|", ""},
      {"/data/pos.ini", nullptr, "/data/pos.ini", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PromptScript script;
    script->Cancel(PromptKind::ChooseFolder);
    CString path = c.path;
    EXPECT_FALSE(ChooseFolder(path, c.ext));
    EXPECT_EQ(path, c.fileName);  // Cancel keeps the path, marker included
    ASSERT_EQ(script->History().size(), 1u);
    const FileDialogRequest& r = script->History()[0].file;
    // The folder chooser is an open dialog whose choice is later cut back to the folder.
    EXPECT_TRUE(r.open);
    EXPECT_EQ(r.fileName, c.fileName);
    EXPECT_EQ(r.filter, c.filter);
    EXPECT_EQ(r.defaultExt, c.defaultExt);
    EXPECT_TRUE(r.HideReadOnly());
    EXPECT_TRUE(r.OverwritePrompt());
    EXPECT_FALSE(r.MultiSelect());
  }
}

TEST(ChooseFolder, OkCutsTheChoiceAtTheMarker) {
  // The marker goes together with the separator before it, a slash or a backslash: "/data/other/"
  // plus the marker gives "/data/other". A choice without the marker is returned whole.
  struct Case {
    const char* chosen;
    const char* result;
  } cases[] = {
      {"/data/inputs\\CHOOSE A FOLDER, NOT A FILE", "/data/inputs"},
      {"/data/other/CHOOSE A FOLDER, NOT A FILE", "/data/other"},
      {"C:\\Game\\Inputs\\CHOOSE A FOLDER, NOT A FILE", "C:\\Game\\Inputs"},
      {"/data/inputs/positions.ini", "/data/inputs/positions.ini"},
      {"/odd/xCHOOSE A FOLDER, NOT A FILE", "/odd/xCHOOSE A FOLDER, NOT A FILE"},  // not after a separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    PromptScript script;
    script->Choose(PromptKind::ChooseFolder, {c.chosen});
    // The starting path is both input and output; after OK it holds the cut choice.
    CString path = "/data";
    EXPECT_TRUE(ChooseFolder(path, nullptr));
    EXPECT_EQ(path, c.result);
  }
}

TEST(FileDialog, CarriesTheCallersSettingsAndReturnsTheChoice) {
  PromptScript script;
  // The three results are used in the order of the DoModal calls below, and each kind must match
  // its dialog.
  script->Choose(PromptKind::OpenFile, {"/a/one.tga", "/a/two.tga"});
  script->Cancel(PromptKind::SaveFile);
  script->Choose(PromptKind::OpenFile, {"/b/batch.ini"});

  // OFN_ALLOWMULTISELECT is required here, because the script refuses to return two paths to a
  // dialog for a single file.
  CFileDialog multi(TRUE, "*.tga", "x.tga", OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY,
                    "TGA Files (*.tga)|*.tga||");
  multi.SetInitialFolder("/a");
  EXPECT_EQ(multi.DoModal(), IDOK);
  // With several files chosen, GetPathName gives the first one and GetPathNames gives them all.
  EXPECT_EQ(multi.GetPathName(), "/a/one.tga");
  ASSERT_EQ(multi.GetPathNames().size(), 2u);
  EXPECT_EQ(multi.GetPathNames()[1], "/a/two.tga");

  CFileDialog save(FALSE, "*.QZB", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                   "Library Files (*.QZB)|*.QZB|All Files (*.*)|*.*||");
  EXPECT_EQ(save.DoModal(), IDCANCEL);
  // After Cancel there is no path to use; it stays empty.
  EXPECT_EQ(save.GetPathName(), "");

  CFileDialog batch(TRUE, "ini", nullptr, OFN_HIDEREADONLY, "Ini files (*.ini)|*.ini|");
  EXPECT_EQ(batch.DoModal(), IDOK);
  EXPECT_EQ(batch.GetPathName(), "/b/batch.ini");

  ASSERT_EQ(script->History().size(), 3u);
  const FileDialogRequest& r0 = script->History()[0].file;
  EXPECT_EQ(r0.kind, PromptKind::OpenFile);
  EXPECT_TRUE(r0.open);
  // The default extension travels as the caller wrote it, with the leading "*." kept.
  EXPECT_EQ(r0.defaultExt, "*.tga");
  EXPECT_EQ(r0.fileName, "x.tga");
  EXPECT_EQ(r0.startFolder, "/a");
  EXPECT_EQ(r0.filter, "TGA Files (*.tga)|*.tga||");
  EXPECT_TRUE(r0.MultiSelect());
  EXPECT_TRUE(r0.FileMustExist());
  const FileDialogRequest& r1 = script->History()[1].file;
  EXPECT_EQ(r1.kind, PromptKind::SaveFile);
  EXPECT_FALSE(r1.open);
  // The null file name of the save dialog arrives as an empty string.
  EXPECT_EQ(r1.fileName, "");
  EXPECT_TRUE(r1.OverwritePrompt());
  EXPECT_FALSE(r1.MultiSelect());
}

TEST(FileFilter, SplitsWindowsFilters) {
  // A filter is a run of description and pattern pairs split by "|", and an empty description ends
  // it. So "A|*.a||B|*.b||" yields only A, "||" yields nothing, and "Lonely" gets an empty
  // pattern. Spaces are kept, as in "Paths Only ".
  struct Case {
    const char* filter;
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"OBJ Files (*.obj)|*.obj|All Files (*.*)|*.*||", {{"OBJ Files (*.obj)", "*.obj"}, {"All Files (*.*)", "*.*"}}},
      {"TGA Files (*.tga)|*.tga|BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||",
       {{"TGA Files (*.tga)", "*.tga"}, {"BMP Files (*.bmp)", "*.bmp"}, {"All Files (*.*)", "*.*"}}},
      {"QZB files (*.QZB)|*.QZB|", {{"QZB files (*.QZB)", "*.QZB"}}},
      {"Paths Only |*.pth|", {{"Paths Only ", "*.pth"}}},
      {"Images|*.tga;*.bmp", {{"Images", "*.tga;*.bmp"}}},
      {"Lonely", {{"Lonely", ""}}},
      {"", {}},
      {"||", {}},
      {"A|*.a||B|*.b||", {{"A", "*.a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::vector<FileFilterEntry> got = ParseFileFilter(c.filter);
    // The sizes must agree before the loop, which indexes both lists by the same number.
    ASSERT_EQ(got.size(), c.entries.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].description.str(), c.entries[i].first);
      EXPECT_EQ(got[i].pattern.str(), c.entries[i].second);
    }
  }
}

TEST(DefaultPrompts, HeadlessWithoutDisplayOrWhenAsked) {
  // One non-empty display variable is enough for interactive use; an empty one counts like a
  // missing one. Only "1" forces headless mode, since "0" and "yes" leave the display to decide.
  struct Case {
    const char* display;
    const char* wayland;
    const char* nonInteractive;
    bool headless;
  } cases[] = {
      {nullptr, nullptr, nullptr, true}, {"", "", nullptr, true},   {":0", nullptr, nullptr, false},
      {nullptr, "wayland-0", nullptr, false}, {":0", nullptr, "1", true}, {":0", "wayland-0", "0", false},
      {":0", nullptr, "yes", false},
  };
  RecordingPrompts interactive;
  // An interactive service has to be installed first, or the cases with a display would get the
  // automatic one too.
  SetInteractivePromptService(&interactive);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "-") + " " + (c.wayland ? c.wayland : "-") + " " +
                 (c.nonInteractive ? c.nonInteractive : "-"));
    ScopedEnv d("DISPLAY", c.display), w("WAYLAND_DISPLAY", c.wayland), n("TALLOWMERE_NONINTERACTIVE", c.nonInteractive);
    EXPECT_EQ(PromptsAreHeadless(), c.headless);
    // Compares addresses, so it checks that this very object is chosen, and only when not
    // headless.
    EXPECT_EQ(&DefaultPromptService() == &interactive, !c.headless);
    EXPECT_EQ(dynamic_cast<AutomaticPrompts*>(&DefaultPromptService()) != nullptr, c.headless);
  }
  // The registered object is a local variable, so the pointer must be cleared before the function
  // returns.
  SetInteractivePromptService(nullptr);
  ScopedEnv d("DISPLAY", ":0"), n("TALLOWMERE_NONINTERACTIVE", nullptr);
  // A display but nothing installed: still answered automatically.
  EXPECT_NE(dynamic_cast<AutomaticPrompts*>(&DefaultPromptService()), nullptr);
}

TEST(DefaultPrompts, ScopedServiceOverridesAndRestores) {
  RecordingPrompts outer, inner;
  EXPECT_NE(dynamic_cast<AutomaticPrompts*>(&CurrentPromptService()), nullptr);  // tests run non-interactive
  {
    ScopedPromptService a(outer);
    EXPECT_EQ(&CurrentPromptService(), &outer);
    {
      // Services nest: the innermost one gets the prompt, and leaving the block brings back the
      // one that was active before.
      ScopedPromptService b(inner);
      AppMessageBox("to inner", 57344, MB_OK);
    }
    EXPECT_EQ(&CurrentPromptService(), &outer);
    AppMessageBox("to outer", 57344, MB_OK);
  }
  EXPECT_NE(dynamic_cast<AutomaticPrompts*>(&CurrentPromptService()), nullptr);
  // One message each shows that a prompt goes to the current service alone and is not passed on to
  // the outer one.
  EXPECT_EQ(inner.messages, 1);
  EXPECT_EQ(inner.lastMessage.text, "to inner");
  EXPECT_EQ(outer.messages, 1);
  EXPECT_EQ(outer.lastMessage.text, "to outer");
}
