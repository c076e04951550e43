#include "app/InteractiveStart.h"
#include "app/LogDoc.h"
#include "app/MainFrame.h"
#include "app/TallowmereApp.h"
#include "course/CourseCommands.h"
#include "editor/CompileDlg.h"
#include "platform/mfc/CException.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

namespace {
// Runs a command of the library document. A framework exception ends the
// command, as the framework's message loop ends it: the user exception
// after the user was told, any other with its text shown.
void RunDocumentCommand(CDocument* document, UINT id) {
  auto* doc = dynamic_cast<CTallowmereDoc*>(document);
  if (!doc) return;
  try {
    doc->OnCommand(id);
  } catch (CException& e) {
    CString text = e.GetErrorMessage();
    if (!text.IsEmpty()) AppMessageBox(text, ids::kAppTitle, MB_OK | MB_ICONEXCLAMATION);
  }
  // A command may have changed the item lists without telling the views (the
  // ini import and Add Textures From .obj do): every item page shows them as
  // they are now, also the one in sight.
  doc->UpdateAllViews(nullptr, 0, nullptr);
}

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
  CDocument* OpenLogFile(const char* path) override {
    CDocument* document = OpenDocumentFile(path);
    // A log shown before is shown as it is now, with this command's entries.
    if (auto* log = dynamic_cast<CLogDoc*>(document)) log->ShowNewest(path);
    return document;
  }
};
}  // namespace

int RunInteractiveEditor(CTallowmereApp& app, int argc, char** argv) {
  // The course commands live in layers above the document's.
  ScopedDocumentCommand createCourse(doccmd::kCreateCourse, &OnCreateCourse);
  ScopedDocumentCommand copyTreeRotations(doccmd::kCopyTreeRotations, &OnCopyTreeRotations);
  EditorViews views;
  EditorOpener opener;
  app.SetActiveViewSource(&views);
  app.SetDocumentOpener(&opener);
  int result = RunInteractiveEditor(argc, argv, RUNTIME_CLASS(CTallowmereDoc), [&app](CInteractiveEditor& editor) {
    editor.MainFrame()->SetApplicationCommand(appcmd::kBatchCreate, [&app] { app.OnBatchCreate(); });
    // Commands whose handlers are not built stay disabled.
    editor.MainFrame()->SetDocumentCommands(
        {[](CDocument* document) { return document->IsKindOf(RUNTIME_CLASS(CTallowmereDoc)); },
         &RunDocumentCommand, [](UINT id) { return CTallowmereDoc::HasCommand(id); }});
  });
  app.SetActiveViewSource(nullptr);
  app.SetDocumentOpener(nullptr);
  return result;
}
