// The interactive start: the main window of the editor with no document
// open, in the application's message loop.
#pragma once

#include <functional>
#include <memory>

#include "platform/mfc/CString.h"
#include "platform/mfc/FrameworkProfile.h"
#include "platform/mfc/RecentFileList.h"

class CDocManager;
class CInteractiveEditor;
class CDocument;
class CMainFrame;
class CMultiDocTemplate;
struct CRuntimeClass;
class QtPrompts;

// Runs the interactive editor until its main window closes; the process's
// exit code. Fails at once, with a message on stderr, when there is no
// display to show it on; ends non-zero when the user declines to go on with
// a small display. libraryDocClass is the library template's document class;
// configure, when given, runs once the main frame is built, before it is shown.
int RunInteractiveEditor(int argc, char** argv, CRuntimeClass* libraryDocClass = nullptr,
                         const std::function<void(CInteractiveEditor&)>& configure = {});

// True when a window can be shown: QT_QPA_PLATFORM names a platform, or
// DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayAvailable();

// Called once the main window is shown and before the message loop runs;
// tests use it to look at the window and close it. Null removes it.
void SetInteractiveStartHook(std::function<void(CMainFrame& frame)> hook);

// The editor's application state: the prompt service, the framework
// profile with the recent files, the document templates and the main frame.
class CInteractiveEditor {
public:
  // Installs the Qt prompt service and the recent-file hook. libraryDocClass
  // is the document class of the library template.
  explicit CInteractiveEditor(CRuntimeClass* libraryDocClass);
  ~CInteractiveEditor();
  CInteractiveEditor(const CInteractiveEditor&) = delete;
  CInteractiveEditor& operator=(const CInteractiveEditor&) = delete;

  // The editor of this process while one exists, else null.
  static CInteractiveEditor* Current();

  // Asks whether to go on when the primary screen is smaller than
  // 1024 by 768; true without a screen to measure.
  bool ConfirmScreenSize();
  // The framework profile and recent files, the two templates (library
  // first, then log) and the hidden main frame. False when the main frame
  // cannot be built.
  bool InitInstance();
  // Shows the main frame maximised.
  void ShowMainWindow();
  // Writes the recent-file list back to the profile.
  void ExitInstance();

  // Opens a file as a document, or activates it when it is open already.
  CDocument* OpenDocumentFile(const char* path);
  void AddToRecentFileList(const CString& path);

  CMainFrame* MainFrame() const { return m_mainFrame.get(); }
  CDocManager& DocManager() const { return *m_docManager; }
  CRecentFileList& RecentFiles() { return m_recentFiles; }
  QtPrompts& Prompts() const { return *m_prompts; }
  CMultiDocTemplate* LibraryTemplate() const { return m_libraryTemplate; }
  CMultiDocTemplate* LogTemplate() const { return m_logTemplate; }

private:
  CRuntimeClass* m_libraryDocClass;
  std::unique_ptr<QtPrompts> m_prompts;
  std::unique_ptr<CFrameworkProfile> m_profile;
  CRecentFileList m_recentFiles;
  std::unique_ptr<CDocManager> m_docManager;
  std::unique_ptr<CMainFrame> m_mainFrame;
  CMultiDocTemplate* m_libraryTemplate = nullptr;
  CMultiDocTemplate* m_logTemplate = nullptr;
};
