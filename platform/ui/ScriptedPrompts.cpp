/*
 * Plays a prepared script of answers to the prompts a test causes, strictly in the order they were
 * queued. Next compares each prompt with the front expectation; a match whose answer fits the
 * prompt is removed, recorded in the history and answered. An empty queue, a mismatch or an
 * impossible answer goes to Fail, which throws and leaves the queue as it was. Remaining describes
 * what is still queued, so a test can detect prompts that never came.
 */
#include "platform/ui/ScriptedPrompts.h"

namespace {
bool Contains(const std::string& haystack, const std::string& pattern) {
  // An empty pattern matches everything, which lets an expectation leave its text or caption open.
  return pattern.empty() || haystack.find(pattern) != std::string::npos;
}

// Whether a box of the button set can return the answer; a script that
// answers with a button the box lacks tests a path no user can take.
bool Offers(UINT buttons, int answer) {
  switch (buttons) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    // Button sets not listed above are not checked.
    default: return true;
  }
}
}  // namespace

std::string DescribeExpectation(const ScriptedPrompts::Expectation& e) {
  std::string s = e.kind ? PromptKindName(*e.kind) : "any prompt";
  if (!e.caption.empty()) s += " caption containing \"" + e.caption + "\"";
  if (!e.text.empty()) s += " text containing \"" + e.text + "\"";
  return s;
}

std::string DescribePrompt(const MessageRequest& request) {
  return std::string(PromptKindName(request.kind)) + " \"" + request.caption.str() + "\": \"" +
         request.text.str() + "\"";
}

std::string DescribePrompt(const FileDialogRequest& request) {
  return std::string(PromptKindName(request.kind)) + " \"" + request.title.str() + "\" file name \"" +
         request.fileName.str() + "\" filter \"" + request.filter.str() + "\"";
}

ScriptedPrompts& ScriptedPrompts::Answer(PromptKind kind, int answer, std::string text, std::string caption) {
  Expectation e;
  e.kind = kind;
  e.answer = answer;
  e.text = std::move(text);
  e.caption = std::move(caption);
  return Expect(std::move(e));
}

ScriptedPrompts& ScriptedPrompts::Choose(PromptKind kind, std::vector<CString> paths, std::string fileName) {
  Expectation e;
  e.kind = kind;
  e.files = FileDialogResult::Chosen(std::move(paths));
  // For a file dialog the text pattern is matched against the initial file name, because
  // FileDialog hands that to Next as the text.
  e.text = std::move(fileName);
  return Expect(std::move(e));
}

ScriptedPrompts& ScriptedPrompts::Cancel(PromptKind kind, std::string fileName) {
  Expectation e;
  e.kind = kind;
  // Both the button and the file result are set, so the same expectation can cancel a message box
  // or a file dialog.
  e.answer = IDCANCEL;
  e.files = FileDialogResult::Cancelled();
  e.text = std::move(fileName);
  return Expect(std::move(e));
}

ScriptedPrompts& ScriptedPrompts::Expect(Expectation expectation) {
  m_queue.push_back(std::move(expectation));
  return *this;
}

std::vector<std::string> ScriptedPrompts::Remaining() const {
  std::vector<std::string> out;
  for (const Expectation& e : m_queue) out.push_back(DescribeExpectation(e));
  return out;
}

void ScriptedPrompts::Fail(const std::string& what) {
  // Recorded and passed to the hook before the throw, so the failure remains known even if the
  // code under test catches the exception. Callers rely on this method not returning.
  m_failures.push_back(what);
  if (m_hook) m_hook(what);
  throw UnexpectedPrompt(what);
}

const ScriptedPrompts::Expectation& ScriptedPrompts::Next(PromptKind kind, const std::string& text,
                                                          const std::string& caption,
                                                          const std::string& described) {
  if (m_queue.empty()) Fail("unexpected prompt: " + described + " (no prompt expected)");
  // Reached only with a non-empty queue, since Fail has thrown otherwise. The returned reference
  // points into the queue and is valid only until the front is popped.
  const Expectation& e = m_queue.front();
  bool matches = (!e.kind || *e.kind == kind) && Contains(text, e.text) && Contains(caption, e.caption);
  if (!matches) Fail("unexpected prompt: " + described + " (expected " + DescribeExpectation(e) + ")");
  return e;
}

int ScriptedPrompts::MessageBox(const MessageRequest& request) {
  std::string described = DescribePrompt(request);
  const Expectation& e = Next(request.kind, request.text.str(), request.caption.str(), described);
  if (!Offers(request.Buttons(), e.answer))
    Fail("scripted answer " + std::to_string(e.answer) + " is not a button of " + described);
  // Copied before the pop, which destroys the expectation that e refers to.
  int answer = e.answer;
  m_queue.pop_front();
  Shown shown;
  shown.kind = request.kind;
  shown.message = request;
  shown.answer = answer;
  m_history.push_back(std::move(shown));
  return answer;
}

FileDialogResult ScriptedPrompts::FileDialog(const FileDialogRequest& request) {
  std::string described = DescribePrompt(request);
  const Expectation& e = Next(request.kind, request.fileName.str(), request.title.str(), described);
  // A scripted choice must be one the dialog could give: at least one path, and two or more only
  // when the request allows multi-selection. Both tests come before the pop, so a rejected script
  // entry stays in the queue.
  if (e.files.ok && e.files.paths.empty()) Fail("scripted file choice without a path for " + described);
  if (e.files.ok && e.files.paths.size() > 1 && !request.MultiSelect())
    Fail("scripted multi-selection for a single-choice " + described);
  // Copied while e is still valid; one copy goes into the history and one to the caller.
  FileDialogResult files = e.files;
  m_queue.pop_front();
  Shown shown;
  shown.kind = request.kind;
  shown.file = request;
  shown.files = files;
  m_history.push_back(std::move(shown));
  return files;
}
