// Prompts answered from a script, for tests: a queue of expected prompts with
// their answers. A prompt that the script does not expect (none left, or the
// next one does not match) is recorded, reported to the failure hook and
// abandons the code under test by throwing UnexpectedPrompt, since a real
// modal box would wait for ever.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/Prompt.h"

class UnexpectedPrompt : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ScriptedPrompts : public PromptService {
public:
  // One expected prompt. Empty patterns match anything; a pattern matches when
  // it occurs in the text (message boxes: the text; file dialogs: the initial
  // file name) or in the caption (message boxes: the caption; file dialogs:
  // the title).
  struct Expectation {
    std::optional<PromptKind> kind;
    std::string text;
    std::string caption;
    int answer = IDOK;         // for message boxes
    FileDialogResult files;    // for file dialogs and the folder chooser
  };

  // A prompt as it was shown, with the answer given.
  struct Shown {
    PromptKind kind;
    MessageRequest message;   // message boxes
    FileDialogRequest file;   // file dialogs
    int answer = 0;           // message boxes
    FileDialogResult files;   // file dialogs
  };

  // Queues a message box or question of the kind, answered with the button id.
  ScriptedPrompts& Answer(PromptKind kind, int answer, std::string text = {}, std::string caption = {});
  // Queues a file dialog of the kind, answered with the paths (OK) ...
  ScriptedPrompts& Choose(PromptKind kind, std::vector<CString> paths, std::string fileName = {});
  // ... or cancelled.
  ScriptedPrompts& Cancel(PromptKind kind, std::string fileName = {});
  ScriptedPrompts& Expect(Expectation expectation);

  int MessageBox(const MessageRequest& request) override;
  FileDialogResult FileDialog(const FileDialogRequest& request) override;

  // Called with the description of each unexpected prompt before the throw
  // (tests install one that fails the running test).
  void SetFailureHook(std::function<void(const std::string&)> hook) { m_hook = std::move(hook); }

  bool AllConsumed() const { return m_queue.empty(); }
  // Descriptions of the expectations not yet consumed, in queue order.
  std::vector<std::string> Remaining() const;
  // Descriptions of the unexpected prompts, in order.
  const std::vector<std::string>& Failures() const { return m_failures; }
  // Every prompt answered so far, in order.
  const std::vector<Shown>& History() const { return m_history; }

private:
  [[noreturn]] void Fail(const std::string& what);
  const Expectation& Next(PromptKind kind, const std::string& text, const std::string& caption,
                          const std::string& described);

  std::deque<Expectation> m_queue;
  std::vector<std::string> m_failures;
  std::vector<Shown> m_history;
  std::function<void(const std::string&)> m_hook;
};

// "open-file \"name\"" style description of an expectation or request, for
// failure messages.
std::string DescribeExpectation(const ScriptedPrompts::Expectation& e);
std::string DescribePrompt(const MessageRequest& request);
std::string DescribePrompt(const FileDialogRequest& request);
