#include "app/InteractiveStart.h"
#include "app/MainFrame.h"
#include "app/TallowmereApp.h"

namespace {
// The application's view of the editor: the main frame's active view and
// its way of opening documents.
class EditorViews : public ActiveViewSource {
public:
  CView* GetActiveView() override {
    CInteractiveEditor* editor = CInteractiveEditor::Current();
    return editor && editor->MainFrame() ? editor->MainFrame()->GetActiveView() : nullptr;
  }
};

class EditorOpener : public DocumentOpener {
public:
  CDocument* OpenDocumentFile(const char* path) override {
    CInteractiveEditor* editor = CInteractiveEditor::Current();
    return editor ? editor->OpenDocumentFile(path) : nullptr;
  }
};
}  // namespace

int RunInteractiveEditor(CTallowmereApp& app, int argc, char** argv) {
  EditorViews views;
  EditorOpener opener;
  app.SetActiveViewSource(&views);
  app.SetDocumentOpener(&opener);
  int result = RunInteractiveEditor(argc, argv, RUNTIME_CLASS(CTallowmereDoc), [&app](CInteractiveEditor& editor) {
    editor.MainFrame()->SetApplicationCommand(appcmd::kBatchCreate, [&app] { app.OnBatchCreate(); });
  });
  app.SetActiveViewSource(nullptr);
  app.SetDocumentOpener(nullptr);
  return result;
}
