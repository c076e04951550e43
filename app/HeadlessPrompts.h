// Prompts of a headless run on a machine with a display: Qt dialogs without
// a main window. Qt starts when the screen is measured or the first prompt
// comes, never when the run has no display.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Prompt.h"

class QApplication;
class QtPrompts;

class LazyQtPrompts : public PromptService {
public:
  LazyQtPrompts(int& argc, char** argv);
  ~LazyQtPrompts() override;
  LazyQtPrompts(const LazyQtPrompts&) = delete;
  LazyQtPrompts& operator=(const LazyQtPrompts&) = delete;

  int MessageBox(const MessageRequest& request) override;
  FileDialogResult FileDialog(const FileDialogRequest& request) override;

  // The primary screen's size, starting Qt to measure it; none when Qt finds
  // no screen.
  std::optional<SIZE> ScreenSize();


private:
  QtPrompts& Prompts();

  int& m_argc;
  char** m_argv;
  std::unique_ptr<QApplication> m_app;
  std::unique_ptr<QtPrompts> m_prompts;
};
