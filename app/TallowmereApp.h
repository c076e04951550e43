// The application object's logic without a user interface: what the command
// line asks for, the headless library build, Batch Create, the active
// document and the log command. The Qt shell supplies the active view, the
// document opener and the screen through the interfaces below.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "library/TallowmereDoc.h"
#include "platform/d3d/Display.h"
#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class CDocument;
class CView;

// Application commands.
namespace appcmd {
constexpr UINT kFileNew = 57600;
constexpr UINT kFileOpen = 57601;
constexpr UINT kBatchCreate = 32783;
constexpr UINT kHelpContents = 32772;
constexpr UINT kAppAbout = 57664;
}  // namespace appcmd

// What one process does with its command line.
enum class StartKind {
  Exit,         // anything else, the empty line included: end at once
  Interactive,  // the launch code: the editor with no document
  Headless,     // a library ini: build it and end
};

// The command line: the arguments after the program joined by one blank,
// leading blanks removed.
CString JoinCommandLine(int argc, char** argv);
// Headless when the line is not empty and its extension (as _splitpath gives
// it) is ".ini" in any case; Interactive when it equals the launch code
// written in decimal; Exit otherwise.
StartKind ClassifyCommandLine(const CString& commandLine, int launchCode);

// The texts of the help command and the program's title.
constexpr const char* kHelpContentsText = "Please refer to the Appendix section in the Plenwright help file.";
constexpr const char* kCannotInitializeText = "Cannot initialize the Tallowmere";

// The view the user works in: the active view of the main window's active
// child frame. The Qt main frame implements it.
class ActiveViewSource {
public:
  virtual ~ActiveViewSource() = default;
  // Null when there is no main window, no child frame or no view.
  virtual CView* GetActiveView() = 0;
};

// Opens a file as a document of the template its extension names (the log
// as a log document). The Qt shell implements it.
class DocumentOpener {
public:
  virtual ~DocumentOpener() = default;
  // The opened (or already open) document; null when it cannot be opened.
  virtual CDocument* OpenDocumentFile(const char* path) = 0;
  // The same for the log file, whose document, when it was open already,
  // shows the file as it is now (the Qt shell's log document reads it again).
  virtual CDocument* OpenLogFile(const char* path) { return OpenDocumentFile(path); }
};

class CTallowmereApp : public ActiveDocumentSource {
public:
  // The section of a Batch Create ini and its highest key.
  static constexpr const char* kBatchSection = "Processes";
  static constexpr int kBatchLastKey = 999;
  static constexpr int kModuleNameSize = 256;

  // Becomes the source of GetDoc's active document.
  CTallowmereApp();
  ~CTallowmereApp() override;
  CTallowmereApp(const CTallowmereApp&) = delete;
  CTallowmereApp& operator=(const CTallowmereApp&) = delete;

  // The application object, null when none exists.
  static CTallowmereApp* Get();

  // The headless run's document while it builds; else the library document
  // of the active view (a view of another kind of document gives null).
  CTallowmereDoc* GetActiveDocument() override;
  CTallowmereDoc* GetCommandLineDocument() const { return m_pCmdLineDoc; }

  void SetActiveViewSource(ActiveViewSource* source) { m_pViewSource = source; }
  void SetDocumentOpener(DocumentOpener* opener) { m_pOpener = opener; }
  // The screen size, when there is a screen to measure.
  void SetScreenSize(std::optional<SIZE> size) { m_screenSize = size; }

  // The display-size check of the start: true when there is no screen or it
  // is large enough, else the user's answer (Yes goes on).
  bool ConfirmDisplay();

  // Builds the library of the ini into a temporary document (new document,
  // ini import, Create Library without settings mode) and destroys it. Any
  // framework exception ends the build. 0 when the library file was written,
  // 1 otherwise.
  int RunHeadless(const CString& iniPath);

  // Runs the program once per value of section "Processes" of the batch ini
  // (keys "0" to "999" in order, missing ones skipped), each value as the
  // child's whole command line, one child after the other, under the wait
  // cursor. Returns the number of children started.
  int BatchCreate(const char* programPath, const char* batchIni);
  // Menu "Batch Create": the program's own path, an ini chosen in an open
  // dialog, then BatchCreate. Nothing runs when the dialog is cancelled.
  void OnBatchCreate();
  // Menu "Contents".
  void OnHelpContents();

  // Closes the log file and opens it as a document; null when there is no
  // opener or it cannot open the file.
  CDocument* ShowLogFile() override;

protected:
  // The document of a headless run.
  virtual CTallowmereDoc* CreateCommandLineDocument();

private:
  CTallowmereDoc* m_pCmdLineDoc = nullptr;
  ActiveViewSource* m_pViewSource = nullptr;
  DocumentOpener* m_pOpener = nullptr;
  std::optional<SIZE> m_screenSize;
  ActiveDocumentSource* m_pPreviousSource = nullptr;
  std::unique_ptr<CDisplay> m_pDisplay;  // for the life of the application
};

// The program's own full path (at most 255 characters); "" when it cannot be had.
std::string ProgramPath();

// The interactive editor of the Qt shell with the library document, the
// application as its active-document source and Batch Create; the exit status.
int RunInteractiveEditor(CTallowmereApp& app, int argc, char** argv);

// What the command line asks for, with the launch code of the registry.
StartKind ClassifyStart(const CString& commandLine);
// Whether the start may need Qt: the editor, or a run whose questions are
// shown (PromptsAreHeadless false). Any other start runs without it.
bool StartNeedsQt(StartKind kind);
// The start after the prompts are in place: the display question when there
// is a screen (No ends it with 1), then the headless build of a library ini,
// or nothing for an Exit start.
int RunStart(CTallowmereApp& app, StartKind kind, const CString& commandLine);

// The entry of the program with Qt: classifies the command line and runs the
// matching start. Every start asks first whether to go on with a small
// display, when there is one to measure; No ends it with 1.
int RunTallowmere(int argc, char** argv);
