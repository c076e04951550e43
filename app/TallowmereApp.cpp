/*
 * Sorts a process by its command line and carries out the work that needs no window. ClassifyStart
 * comes first; RunStart then puts the display question, readies the display and, for a library
 * ini, calls RunHeadless. That build publishes its temporary document through m_pCmdLineDoc, so
 * GetActiveDocument answers with it ahead of the view's document while the build runs. Batch
 * Create closes the circle: each value of the chosen ini becomes the command line of a child
 * process, which is run to its end before the next one.
 */
#include "app/TallowmereApp.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "library/LibraryIniImport.h"
#include "library/writer/ConversionPass.h"

#include "platform/assettools/Log.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/FrameworkProfile.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "platform/util/Profile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "resources/StringTable.h"

namespace {
CTallowmereApp* g_pApp = nullptr;

constexpr const char* kIniExtension = ".ini";
constexpr const char* kBatchFilter = "Ini files (*.ini)|*.ini|";
constexpr const char* kBatchDefaultExt = "ini";
constexpr const char* kProfileName = "Tallowmere";

// Clears the command-line document and destroys it on every way out.
class CommandLineDocument {
public:
  CommandLineDocument(CTallowmereDoc*& slot, CTallowmereDoc* doc) : m_slot(slot), m_doc(doc) { m_slot = doc; }
  ~CommandLineDocument() {
    // The slot is emptied before the delete, so GetActiveDocument cannot hand out the document
    // while its destructor runs.
    m_slot = nullptr;
    delete m_doc;
  }
  CommandLineDocument(const CommandLineDocument&) = delete;
  CommandLineDocument& operator=(const CommandLineDocument&) = delete;

private:
  CTallowmereDoc*& m_slot;
  CTallowmereDoc* m_doc;
};
}  // namespace

CString JoinCommandLine(int argc, char** argv) {
  CString line;
  // Joining undoes the shell's splitting: the arguments "my" and "course.ini" give "my
  // course.ini", so a path with single blanks works without quotes.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  line.TrimLeft(" \t");
  return line;
}

StartKind ClassifyCommandLine(const CString& commandLine, int launchCode) {
  if (!commandLine.IsEmpty()) {
    std::string ext;
    tpath::SplitPath(commandLine.view(), nullptr, nullptr, nullptr, &ext);
    if (CString(ext).CompareNoCase(kIniExtension) == 0) return StartKind::Headless;
  }
  // Compared as text, not as a number: with launch code 12 the line "12" matches, while "012" and
  // "12 x" fall through to Exit.
  if (commandLine == FormatC("%d", launchCode).c_str()) return StartKind::Interactive;
  return StartKind::Exit;
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink writes no terminating zero, hence the explicit length below. A path of 255 characters
  // passes, one of 256 is refused.
  if (n <= 0 || n >= CTallowmereApp::kModuleNameSize) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

CTallowmereApp::CTallowmereApp() : m_pDisplay(std::make_unique<CDisplay>()) {
  g_pApp = this;
  // The source replaced here is put back by the destructor, so application objects that overlap
  // must be destroyed in reverse order of their making.
  m_pPreviousSource = SetActiveDocumentSource(this);
}

CTallowmereApp::~CTallowmereApp() {
  SetActiveDocumentSource(m_pPreviousSource);
  // Cleared only while it still names this object, so destroying an older application leaves Get()
  // on a newer one.
  if (g_pApp == this) g_pApp = nullptr;
}

CTallowmereApp* CTallowmereApp::Get() { return g_pApp; }

CTallowmereDoc* CTallowmereApp::GetActiveDocument() {
  if (m_pCmdLineDoc) return m_pCmdLineDoc;
  if (!m_pViewSource) return nullptr;
  CView* view = m_pViewSource->GetActiveView();
  if (!view) return nullptr;
  return dynamic_cast<CTallowmereDoc*>(view->GetDocument());
}

bool CTallowmereApp::ConfirmDisplay() {
  if (!m_screenSize) return true;  // nothing to measure: no question
  return ConfirmDisplaySize(m_screenSize->cx, m_screenSize->cy);
}

CTallowmereDoc* CTallowmereApp::CreateCommandLineDocument() { return new CTallowmereDoc; }

int CTallowmereApp::RunHeadless(const CString& iniPath) {
  m_pCmdLineDoc = nullptr;
  CTallowmereDoc* doc = CreateCommandLineDocument();
  // From here the scope owns the document: every way out of this function, an exception not caught
  // below included, empties m_pCmdLineDoc and deletes it.
  CommandLineDocument scope(m_pCmdLineDoc, doc);
  try {
    const CString unreadable = LibraryIniProblem(iniPath);
    if (!unreadable.IsEmpty()) {
      ReportAndLog(unreadable, ids::kErrorCaption);
    } else if (doc->OnNewDocument()) {
      // The build logs beside its library from the first entry on.
      const CString log = HeadlessLogPath(iniPath);
      if (!log.IsEmpty()) SetLogFile(log);
      // The textures' thumbnails are made beside the build's conversions.
      DeferredThumbnails thumbnails;
      doc->ImportIni(iniPath);
      doc->CreateLibrary(false);
    } else {
      AppMessageBox(kCannotInitializeText, ids::kAppTitle, MB_OK);
    }
  } catch (CException& e) {
    // The build is abandoned; the user exception means the user has been
    // told already, anything else is put in the log.
    CString text = e.GetErrorMessage();
    if (!text.IsEmpty()) Error(text);
  }
  // The flag is read before the scope's destructor deletes the document, because a return value is
  // computed ahead of the destructors. It alone decides the status, whichever branch ran.
  return doc->m_bLibraryWritten ? 0 : 1;
}

int CTallowmereApp::BatchCreate(const char* programPath, const char* batchIni) {
  CWaitCursor wait;
  ProfileC batch(batchIni);
  int started = 0;
  for (int i = 0; i <= kBatchLastKey; ++i) {
    CString value;
    // A gap does not end the list: with only the keys "0" and "7" present, both values run, in
    // that order.
    if (!batch.GetString(kBatchSection, FormatC("%d", i).c_str(), value)) continue;
    // One argument: the child's command line is the value exactly.
    if (RunAndWait(programPath, std::vector<std::string>{value.str()})) ++started;
  }
  return started;
}

void CTallowmereApp::OnBatchCreate() {
  std::string program = ProgramPath();
  if (program.empty()) {
    Error("Unable to get exe name");
    return;
  }
  CFileDialog dialog(TRUE, kBatchDefaultExt, nullptr, OFN_HIDEREADONLY, kBatchFilter);
  if (dialog.DoModal() != IDOK) return;
  // The temporary string of GetPathName lives until this call returns, so the pointer stays valid
  // through all the children.
  BatchCreate(program.c_str(), dialog.GetPathName());
}

void CTallowmereApp::OnHelpContents() { AppMessageBox(kHelpContentsText, ids::kAppTitle, MB_OK); }

CDocument* CTallowmereApp::ShowLogFile() {
  CloseLogFile();
  CString path = GetLogFile();
  // The log file is made by its first entry; a run that logged nothing has none.
  if (!tpath::Exists(path.view())) return nullptr;
  return m_pOpener ? m_pOpener->OpenLogFile(path) : nullptr;
}

StartKind ClassifyStart(const CString& commandLine) {
  const int launchCode = CFrameworkProfile(CFrameworkProfile::kRegistryKey, kProfileName).GetLaunchCode();
  return ClassifyCommandLine(commandLine, launchCode);
}

bool StartNeedsQt(StartKind kind) { return kind == StartKind::Interactive || !PromptsAreHeadless(); }

int RunStart(CTallowmereApp& app, StartKind kind, const CString& commandLine) {
  if (!app.ConfirmDisplay()) return 1;
  if (CDisplay* display = GetDisplay()) display->CreateREF();
  // Only a library ini has work left at this point; Interactive gets 0 just as Exit does, since
  // the editor is run by RunInteractiveEditor.
  return kind == StartKind::Headless ? app.RunHeadless(commandLine) : 0;
}
