/*
 * Checks the scripted prompt service that the other tests rely on for their dialogs. Expectations
 * are queued first, and each prompt is then matched against the next one by kind, text and
 * caption; a match is answered and added to the history. A mismatch, or an answer the dialog could
 * not give, is recorded as a failure and thrown as UnexpectedPrompt. The last tests check that the
 * PromptScript helper turns such failures and unused expectations into test failures.
 */
#include "platform/ui/ScriptedPrompts.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/FileDialog.h"
#include "tests/support/PromptScript.h"

using namespace testing_support;

namespace {
MessageRequest Box(PromptKind kind, const char* caption, const char* text, UINT type) {
  MessageRequest r;
  r.kind = kind;
  r.caption = caption;
  r.text = text;
  r.type = type;
  return r;
}

// Every kind except SaveFile counts as an open dialog, the folder chooser included. The default
// flags allow a single file only.
FileDialogRequest Dialog(PromptKind kind, const char* fileName, DWORD flags = 0) {
  FileDialogRequest r;
  r.kind = kind;
  r.open = kind != PromptKind::SaveFile;
  r.fileName = fileName;
  r.flags = flags;
  return r;
}
}  // namespace

TEST(ScriptedPrompts, ConsumedInOrderWithAnswersUnchanged) {
  ScriptedPrompts script;
  // The optional text and caption are fragments that must occur in the prompt. An empty one
  // matches anything, as in the fourth entry, which checks only the caption "Warn".
  script.Answer(PromptKind::Question, IDYES, "256 textures")
      .Answer(PromptKind::MissingFile, IDNO)
      .Choose(PromptKind::SaveFile, {"/out/lib.QZB"})
      .Answer(PromptKind::Question, IDCANCEL, "", "Warn")
      .Choose(PromptKind::OpenFile, {"/a/1.x", "/a/2.x", "/a/3.x"}, "obj")
      .Cancel(PromptKind::OpenFile);
  EXPECT_EQ(script.Remaining().size(), 6u);

  EXPECT_EQ(script.MessageBox(Box(PromptKind::Question, "Warning", "This library has 256 textures", MB_YESNO)), IDYES);
  EXPECT_EQ(script.MessageBox(Box(PromptKind::MissingFile, "Tallowmere", "Unable to find a.tga", MB_YESNOCANCEL)),
            IDNO);
  FileDialogResult saved = script.FileDialog(Dialog(PromptKind::SaveFile, ""));
  EXPECT_TRUE(saved.ok);
  ASSERT_EQ(saved.paths.size(), 1u);
  EXPECT_EQ(saved.paths[0], "/out/lib.QZB");
  EXPECT_EQ(script.MessageBox(Box(PromptKind::Question, "Warning", "Sure?", MB_YESNOCANCEL)), IDCANCEL);
  // The fragment "obj" queued for this dialog is found in its file name, and the flag lets it take
  // three paths.
  FileDialogResult many = script.FileDialog(Dialog(PromptKind::OpenFile, "tree.obj", OFN_ALLOWMULTISELECT));
  ASSERT_EQ(many.paths.size(), 3u);
  EXPECT_EQ(many.paths[2], "/a/3.x");
  EXPECT_FALSE(script.FileDialog(Dialog(PromptKind::OpenFile, "")).ok);

  EXPECT_TRUE(script.AllConsumed());
  EXPECT_TRUE(script.Failures().empty());
  ASSERT_EQ(script.History().size(), 6u);
  EXPECT_EQ(script.History()[0].message.text, "This library has 256 textures");
  EXPECT_EQ(script.History()[0].answer, IDYES);
  EXPECT_EQ(script.History()[2].kind, PromptKind::SaveFile);
  EXPECT_EQ(script.History()[4].file.fileName, "tree.obj");
  // A cancelled dialog is answered too, so it takes its place in the history.
  EXPECT_EQ(script.History()[5].files.ok, false);
}

TEST(ScriptedPrompts, UnexpectedPromptIsRecordedReportedAndThrown) {
  // The first case queues nothing; the others queue one missing-file answer and differ from it in
  // kind, text or caption, and expectWords must name that difference.
  struct Case {
    const char* name;
    bool queueSomething;
    PromptKind kind;
    const char* text;
    const char* caption;
    const char* expectWords;
  } cases[] = {
      {"nothing queued", false, PromptKind::Message, "", "", "no prompt expected"},
      {"other kind", true, PromptKind::Message, "Unable to find x", "Tallowmere", "expected missing-file"},
      {"other text", true, PromptKind::MissingFile, "Something else", "Tallowmere", "text containing \"Unable"},
      {"other caption", true, PromptKind::MissingFile, "Unable to find x", "Error", "caption containing \"Tallow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPrompts script;
    std::vector<std::string> hooked;
    script.SetFailureHook([&](const std::string& what) { hooked.push_back(what); });
    if (c.queueSomething) script.Answer(PromptKind::MissingFile, IDYES, "Unable to find", "Tallow");
    EXPECT_THROW(script.MessageBox(Box(c.kind, c.caption, c.text, MB_YESNOCANCEL)), UnexpectedPrompt);
    ASSERT_EQ(script.Failures().size(), 1u);
    // The hook gets the same text that is stored, once for each failure.
    EXPECT_EQ(hooked, script.Failures());
    EXPECT_NE(script.Failures()[0].find(c.expectWords), std::string::npos) << script.Failures()[0];
    EXPECT_NE(script.Failures()[0].find(PromptKindName(c.kind)), std::string::npos);
    // The history holds answered prompts only, so a refused one leaves no entry.
    EXPECT_TRUE(script.History().empty());
    EXPECT_EQ(script.AllConsumed(), !c.queueSomething);  // a mismatch consumes nothing
  }
}

TEST(ScriptedPrompts, FileDialogWhereAMessageWasExpectedFails) {
  ScriptedPrompts script;
  script.Answer(PromptKind::Message, IDOK);
  EXPECT_THROW(script.FileDialog(Dialog(PromptKind::OpenFile, "a.tga")), UnexpectedPrompt);
  EXPECT_EQ(script.Failures().size(), 1u);
  // The expectation stays in the queue and is described by its kind alone, as it has no text or
  // caption to match.
  EXPECT_EQ(script.Remaining(), std::vector<std::string>{"message"});
}

TEST(ScriptedPrompts, AnswerThatTheBoxCannotGiveFails) {
  // An answer is valid only if the box has that button: MB_YESNO has no Cancel, so IDCANCEL fails
  // there but passes with MB_YESNOCANCEL.
  struct Case {
    UINT type;
    int answer;
    bool valid;
  } cases[] = {
      {MB_OK, IDOK, true},         {MB_OK, IDCANCEL, false},      {MB_YESNO, IDYES, true},
      {MB_YESNO, IDCANCEL, false}, {MB_YESNOCANCEL, IDCANCEL, true}, {MB_YESNOCANCEL, IDOK, false},
      {MB_OKCANCEL, IDCANCEL, true}, {MB_OKCANCEL, IDNO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.answer));
    ScriptedPrompts script;
    // Queueing a wrong answer is accepted; the check comes when the box is shown, because its
    // buttons are not known earlier.
    script.Answer(PromptKind::Question, c.answer);
    MessageRequest box = Box(PromptKind::Question, "Warning", "?", c.type);
    if (c.valid) {
      EXPECT_EQ(script.MessageBox(box), c.answer);
    } else {
      EXPECT_THROW(script.MessageBox(box), UnexpectedPrompt);
      EXPECT_EQ(script.Failures().size(), 1u);
    }
  }
}

TEST(ScriptedPrompts, MultiSelectionForASingleChoiceFails) {
  ScriptedPrompts script;
  // Two paths need a dialog with OFN_ALLOWMULTISELECT, which this one lacks. An empty choice is
  // refused as well; Cancel is the way to script no file.
  script.Choose(PromptKind::OpenFile, {"/a", "/b"});
  EXPECT_THROW(script.FileDialog(Dialog(PromptKind::OpenFile, "")), UnexpectedPrompt);
  ScriptedPrompts empty;
  empty.Choose(PromptKind::OpenFile, {});
  EXPECT_THROW(empty.FileDialog(Dialog(PromptKind::OpenFile, "")), UnexpectedPrompt);
}

TEST(ScriptedPrompts, AnyKindExpectationMatchesByText) {
  ScriptedPrompts script;
  // The kind is left unset, so the text alone decides the match.
  ScriptedPrompts::Expectation any;
  any.text = "Done";
  any.answer = IDOK;
  script.Expect(any);
  EXPECT_EQ(script.MessageBox(Box(PromptKind::Message, "Tallowmere", "Done", MB_OK)), IDOK);
  EXPECT_TRUE(script.AllConsumed());
}

TEST(ScriptedPrompts, ThrowLeavesTheCallerAtOnce) {
  // The code under test does not run past an unexpected prompt.
  ScriptedPrompts script;
  script.SetFailureHook([](const std::string&) {});
  ScopedPromptService scope(script);
  bool after = false;
  // The exception passes through DoModal, so the assignment after it must not run.
  auto command = [&] {
    CFileDialog dlg(TRUE);
    dlg.DoModal();
    after = true;
  };
  EXPECT_THROW(command(), UnexpectedPrompt);
  EXPECT_FALSE(after);
  EXPECT_EQ(script.Failures().size(), 1u);
}

namespace {
// The script is local, so the unused answer is reported when it is destroyed, before the function
// returns to the check that expects the failure.
void LeaveAPromptUnshown() {
  PromptScript script;
  script->Answer(PromptKind::Question, IDYES, "never asked");
}

void ShowAnUnscriptedPrompt() {
  PromptScript script;
  // The failure is already reported when the exception arrives; catching it keeps it from ending
  // the calling test.
  try {
    AppMessageBox("surprise", 61342, MB_OK);
  } catch (const UnexpectedPrompt&) {
  }
}
}  // namespace

TEST(PromptScriptHelper, ReportsLeftoversAndUnexpectedPromptsAsTestFailures) {
  // The macro demands exactly one non-fatal failure containing this text, so a second report of
  // the same problem would fail too.
  EXPECT_NONFATAL_FAILURE(LeaveAPromptUnshown(),
                          "scripted prompt never shown: question text containing \"never asked\"");
  EXPECT_NONFATAL_FAILURE(ShowAnUnscriptedPrompt(), "unexpected prompt: message \"Error\": \"surprise\"");
}
