/*
 * Runs the interactive editor from the display check to the end of the event loop.
 * RunInteractiveEditor makes QApplication if there is none, builds the editor, confirms the screen
 * size, initialises it, lets the caller configure it, shows the window and enters the loop. The
 * constructor installs process-wide hooks for prompts, recent files, the wait cursor and
 * child-process waits, and the destructor removes them; the recent-file hook finds the editor
 * through g_editor, so only one editor should live at a time. While a command blocks the thread,
 * events are pumped with user input dropped.
 */
#include "app/InteractiveStart.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/ChildFrame.h"
#include "app/DocManager.h"
#include "app/EditView.h"
#include "app/LogDoc.h"
#include "editor/QtApplication.h"
#include "app/MainFrame.h"
#include "app/QtPrompts.h"
#include "editor/TallowmereView.h"
#include "platform/d3d/Display.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "platform/win/Process.h"
#include "resources/MainMenu.h"
#include "resources/StringTable.h"

namespace {

CInteractiveEditor* g_editor = nullptr;
std::function<void(CMainFrame&)> g_startHook;

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to empty text counts as not set.
  return value && *value;
}

void OnRecentFile(const CString& path) {
  if (g_editor) g_editor->AddToRecentFileList(path);
}

// What the user does: pointer, wheel, keys, touch, and the window manager's
// request to close a window.
bool IsUserInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    // Only a close request from the window system counts as input; the program's own close() calls
    // still pass.
    case QEvent::Close: return event.spontaneous();
    default: return false;
  }
}

// Drops the user's input while it lives, everywhere in the program.
class InputBlocker : public QObject {
public:
  // A filter on the application object sees the events of every object in the main thread, so one
  // blocker covers all windows.
  InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (!IsUserInput(*event)) return false;
    event->ignore();  // a close request dropped keeps the window open
    return true;
  }
};

// A command runs to its end on the user-interface thread and takes no input,
// but while it waits for a child process the windows repaint what was
// covered or changed, so the program does not look hung.
void RepaintWhileBlocked() {
  if (!QCoreApplication::instance()) return;
  // In place before events are pumped: otherwise a click could start a second command inside the
  // running one. Input dropped here is lost, not delivered later.
  InputBlocker blocker;
  QCoreApplication::processEvents();
}

// A long command starts: the wait cursor goes up, and the windows are
// painted now, so that a dialog that has just closed (Compile Options) does
// not stay on the screen until the command ends.
void ShowWaitCursor() {
  // Override cursors stack, so each switch on needs its own switch off: two on and one off still
  // leave the wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RepaintWhileBlocked();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) window->repaint();
}

CMDIChildWnd* MakeLibraryFrame(CDocument* document) {
  auto* frame = new CChildFrame(document);
  auto* view = new CTallowmereView;
  // The view is passed once as widget and once as CView. SetView comes before Create, so the view
  // is already in its frame and attached to the document.
  frame->SetView(view, view);
  view->Create();
  return frame;
}

CMDIChildWnd* MakeLogFrame(CDocument* document) {
  auto* frame = new CMDIChildWnd(document);
  auto* view = new CEditView;
  frame->SetView(view, view);
  frame->resize(640, 400);
  return frame;
}

}  // namespace

// Looks only at the variables and tries no connection; a platform such as offscreen needs no
// DISPLAY.
bool DisplayAvailable() { return EnvSet("QT_QPA_PLATFORM") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY"); }

void SetInteractiveStartHook(std::function<void(CMainFrame&)> hook) { g_startHook = std::move(hook); }

CInteractiveEditor::CInteractiveEditor(CRuntimeClass* libraryDocClass)
    : m_libraryDocClass(libraryDocClass),
      m_prompts(std::make_unique<QtPrompts>()),
      m_recentFiles(kRecentFileCount),
      m_docManager(std::make_unique<CDocManager>()) {
  g_editor = this;
  SetInteractivePromptService(m_prompts.get());
  CDocument::SetRecentFileHook(&OnRecentFile);
  SetWaitCursorHandler([](bool on) {
    if (on)
      ShowWaitCursor();
    else
      QApplication::restoreOverrideCursor();
  });
  SetChildWaitHandler(&RepaintWhileBlocked);
}

CInteractiveEditor::~CInteractiveEditor() {
  // The frames and their documents go before the templates they belong to.
  if (m_mainFrame) m_docManager->CloseAllDocuments();
  // The main frame was given the document manager by reference, so it goes before it.
  m_mainFrame.reset();
  m_docManager.reset();
  CDocument::SetRecentFileHook(nullptr);
  SetWaitCursorHandler({});
  SetChildWaitHandler({});
  SetInteractivePromptService(nullptr);
  if (g_editor == this) g_editor = nullptr;
}

CInteractiveEditor* CInteractiveEditor::Current() { return g_editor; }

bool CInteractiveEditor::ConfirmScreenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen there is nothing to measure, and the start goes on.
  if (!screen) return true;
  QSize size = screen->size();
  return ConfirmDisplaySize(size.width(), size.height());
}

bool CInteractiveEditor::InitInstance() {
  m_profile = std::make_unique<CFrameworkProfile>(CFrameworkProfile::kRegistryKey, LoadStringId(ids::kAppTitle));
  m_recentFiles.ReadList(*m_profile);

  // Registered first, so this is the template for paths whose extension no template matches.
  m_libraryTemplate = m_docManager->AddDocTemplate(
      std::make_unique<CMultiDocTemplate>(ids::kLibraryTemplate, m_libraryDocClass, &MakeLibraryFrame));
  m_logTemplate = m_docManager->AddDocTemplate(
      std::make_unique<CMultiDocTemplate>(ids::kLogTemplate, RUNTIME_CLASS(CLogDoc), &MakeLogFrame));

  m_mainFrame = std::make_unique<CMainFrame>(*m_docManager, &m_recentFiles);
  if (!m_mainFrame->LoadFrame(ids::kMainFrame)) {
    m_mainFrame.reset();
    return false;
  }
  m_prompts->SetOwner(m_mainFrame.get());
  CRuntimeClass* libraryClass = m_libraryDocClass;
  // Until configure sets real commands, library documents are recognised but their commands do
  // nothing.
  m_mainFrame->SetDocumentCommands(
      {[libraryClass](CDocument* document) { return libraryClass && document->IsKindOf(libraryClass); },
       [](CDocument*, UINT) {}, {}});
  // The application object's display renders the low-LOD bitmaps.
  if (CDisplay* display = GetDisplay()) display->CreateREF();
  return true;
}

void CInteractiveEditor::ShowMainWindow() {
  if (!m_mainFrame) return;
  m_mainFrame->showMaximized();
}

// Reached only after the event loop ends, so an abandoned start leaves the stored list alone.
void CInteractiveEditor::ExitInstance() {
  if (m_profile) m_recentFiles.WriteList(*m_profile);
}

CDocument* CInteractiveEditor::OpenDocumentFile(const char* path) {
  CDocument* document = m_docManager->OpenDocumentFile(path);
  if (m_mainFrame) {
    m_mainFrame->UpdateRecentFileMenu();
    m_mainFrame->UpdateCommandUI();
    m_mainFrame->OnUpdateFrameTitle();
  }
  return document;
}

void CInteractiveEditor::AddToRecentFileList(const CString& path) {
  m_recentFiles.Add(path);
  if (m_mainFrame) m_mainFrame->UpdateRecentFileMenu();
}

int RunInteractiveEditor(int argc, char** argv, CRuntimeClass* libraryDocClass,
                         const std::function<void(CInteractiveEditor&)>& configure) {
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "tallowmere: no display to show the editor on (neither DISPLAY nor WAYLAND_DISPLAY is set; "
                 "set QT_QPA_PLATFORM to choose a platform)\n");
    return 1;
  }
  // Declared before the editor, so that it outlives it on every return; widgets must not outlast
  // QApplication.
  std::unique_ptr<QApplication> ownApp;
  if (!QApplication::instance()) ownApp = MakeQtApplication(argc, argv);

  int result = 1;
  {
    CInteractiveEditor editor(libraryDocClass);
    if (!editor.ConfirmScreenSize()) return 1;
    if (!editor.InitInstance()) return 1;
    if (configure) configure(editor);
    editor.ShowMainWindow();
    if (g_startHook) {
      CMainFrame* frame = editor.MainFrame();
      // A zero timer fires once the event loop runs, so the hook finds the window shown. With the
      // frame as context the call is dropped if the frame is gone, and the hook is tested again
      // because it may have been cleared meanwhile.
      QTimer::singleShot(0, frame, [frame] {
        if (g_startHook) g_startHook(*frame);
      });
    }
    result = QApplication::exec();
    editor.ExitInstance();
  }
  return result;
}
