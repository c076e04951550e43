// The start of the program with Qt: the editor, or a run whose questions are
// shown as dialogs.
#include <memory>

#include "app/HeadlessPrompts.h"
#include "app/TallowmereApp.h"
#include "platform/ui/Prompt.h"

int RunTallowmere(int argc, char** argv) {
  CString line = JoinCommandLine(argc, argv);
  CTallowmereApp app;
  StartKind kind = ClassifyStart(line);
  // The editor measures its screen and asks the display question itself,
  // before anything else of its start.
  if (kind == StartKind::Interactive) return RunInteractiveEditor(app, argc, argv);

  // Every other start asks it too, before the command line is acted on. With
  // a display the run's questions are real dialogs and the display is
  // measured; without one, or when asked not to, questions are answered
  // automatically and there is no screen to measure.
  std::unique_ptr<LazyQtPrompts> dialogs;
  struct Uninstall {
    ~Uninstall() { SetInteractivePromptService(nullptr); }
  } uninstall;  // before the dialogs go, on every way out
  if (!PromptsAreHeadless()) {
    dialogs = std::make_unique<LazyQtPrompts>(argc, argv);
    SetInteractivePromptService(dialogs.get());
    app.SetScreenSize(dialogs->ScreenSize());
  }
  return RunStart(app, kind, line);
}
