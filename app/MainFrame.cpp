/*
 * Turns menu items, toolbar buttons and shortcut keys into command ids and sends each to the
 * active document, a registered handler, the active edit view or the frame's own handlers. The
 * menu, the toolbar and the keys share one action per id, kept in a map, so enabling or checking
 * it once shows in all its places. The menu has to be built first, since the later steps look
 * their actions up in that map. Once a command has run, the recent files, command states and
 * titles are brought up to date.
 */
#include "app/MainFrame.h"

#include <QCloseEvent>
#include <algorithm>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "app/AboutDlg.h"
#include "app/ChildFrame.h"
#include "app/DocManager.h"
#include "app/EditView.h"
#include "app/TallowmereApp.h"
#include "editor/QtText.h"
#include "platform/mfc/Document.h"
#include "platform/mfc/RecentFileList.h"
#include "platform/ui/Prompt.h"
#include "resources/MainMenu.h"
#include "resources/StringTable.h"

namespace {

// The commands of the library document's message map, in menu order.
const std::vector<UINT> kDocumentCommandIds = {
    cmd::kSaveTextureProps, cmd::kRestoreTextureProps, cmd::kCreateLibrary,
    cmd::kCreateCourse,     cmd::kCopyTreeRotations,   cmd::kOpenFromIni,
    cmd::kAddTexturesFromObj, cmd::kSortTexturesByAlpha, cmd::kGenerateLowLodBitmaps,
};

// Names of the commands that only the accelerators reach.
struct AcceleratorName {
  UINT id;
  const char* text;
};
constexpr AcceleratorName kAcceleratorNames[] = {
    {cmd::kEditUndo, "Undo"},       {cmd::kEditCut, "Cut"},         {cmd::kEditCopy, "Copy"},
    {cmd::kEditPaste, "Paste"},     {cmd::kNextPane, "Next Pane"},  {cmd::kPrevPane, "Previous Pane"},
};

// An id that is not in the table gets an empty text: its action still answers to its keys but has
// no name to show.
const char* AcceleratorText(UINT id) {
  for (const AcceleratorName& n : kAcceleratorNames)
    if (n.id == id) return n.text;
  return "";
}

// The toolbar's text of a menu text: no shortcut, mnemonic or ellipsis.
QString ButtonText(const QString& menuText) {
  // What follows the tab is the shortcut. "&Open...\tCtrl+O" becomes "&Open..." here, "Open..."
  // after the loop and "Open" once the dots are cut.
  QString text = menuText.section('\t', 0, 0);
  QString result;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // A doubled ampersand stands for one real ampersand, so "A && B" gives "A & B", while a
      // single one is dropped. The extra step passes over the second of the pair, which must not
      // be read as a mark again.
      if (i + 1 < text.size() && text[i + 1] == '&') result += '&', ++i;
      continue;
    }
    result += text[i];
  }
  if (result.endsWith("...")) result.chop(3);
  return result;
}

// An id other than New, Open and Save gets the question mark, so a new toolbar button needs a case
// here to have its own picture.
QStyle::StandardPixmap ToolbarIcon(UINT id) {
  switch (id) {
    case cmd::kFileNew: return QStyle::SP_FileIcon;
    case cmd::kFileOpen: return QStyle::SP_DirOpenIcon;
    case cmd::kFileSave: return QStyle::SP_DialogSaveButton;
    default: return QStyle::SP_MessageBoxQuestion;
  }
}

bool IsEditCommand(UINT id) {
  return id == cmd::kEditUndo || id == cmd::kEditCut || id == cmd::kEditCopy || id == cmd::kEditPaste;
}

// The recent-file ids are consecutive numbers from kFileMru1, the end excluded. OnCommand
// subtracts the same base to get the list index: kFileMru1 + 2 is index 2, the third entry.
bool IsRecentFileCommand(UINT id) { return id >= cmd::kFileMru1 && id < cmd::kFileMru1 + kRecentFileCount; }

// A path as a menu text: an ampersand in it is no mnemonic.
QString MenuSafe(const CString& path) { return ToDisplayPath(path).replace('&', QStringLiteral("&&")); }

}  // namespace

const std::vector<UINT>& CMainFrame::DocumentCommandIds() { return kDocumentCommandIds; }

CMainFrame::CMainFrame(CDocManager& docManager, CRecentFileList* recentFiles, QWidget* parent)
    : QMainWindow(parent), m_docManager(docManager), m_recentFiles(recentFiles), m_mdiArea(new QMdiArea(this)) {
  setObjectName(QString::number(ids::kMainFrame));
  m_mdiArea->setObjectName(QString::number(wid::kMdiClient));
  setCentralWidget(m_mdiArea);
  // A library frame keeps its view's size, which can be taller than the
  // window on a small display: the MDI area scrolls to reach all of it.
  m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The document manager is handed plain pointers to the MDI area and to this frame; the
  // destructor takes both back.
  m_docManager.SetMDIClient(m_mdiArea);
  m_docManager.SetDialogOwner(this);
  // Qt also sends this signal when the last child window is deactivated, so the commands and the
  // title fall back to the state without a document.
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
    UpdateCommandUI();
    OnUpdateFrameTitle();
  });
}

// The document manager must still exist at this point. The MDI area is a Qt child of the frame and
// is deleted after this body has run, so the manager no longer points to it by then.
CMainFrame::~CMainFrame() {
  // The child frames, and with them the documents, go with the MDI area.
  m_docManager.SetMDIClient(nullptr);
  m_docManager.SetDialogOwner(nullptr);
}

// The order matters: the accelerators reuse the actions of the menu, the toolbar only looks
// actions up, and the three updates need the finished menu. A second call would append all the
// menus again.
bool CMainFrame::LoadFrame(UINT nIDResource) {
  if (nIDResource != ids::kMainFrame) return false;
  m_title = LoadStringId(nIDResource);
  BuildMenu();
  BuildAccelerators();
  if (!BuildToolBar() || !BuildStatusBar()) return false;
  UpdateRecentFileMenu();
  UpdateCommandUI();
  OnUpdateFrameTitle();
  return true;
}

// Creates the action and enters it in m_actions. A click, a toolbar button and a key all trigger
// this one action and so end in OnCommand. A second action for the same id would take the first
// one's place in the map, and the first would then miss the updates of UpdateCommandUI.
QAction* CMainFrame::MakeAction(UINT id, const char* text) {
  auto* action = new QAction(ToQString(CString(text)), this);
  action->setObjectName(QString::number(id));
  action->setIconText(ButtonText(action->text()));
  action->setToolTip(ButtonText(action->text()));
  if (const char* prompt = FindStringText(id)) action->setStatusTip(ToQString(CString(prompt)));
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  m_actions[id] = action;
  return action;
}

void CMainFrame::BuildMenu() {
  for (const MenuPopup& popup : MainMenu()) {
    QMenu* menu = menuBar()->addMenu(ToQString(CString(popup.text)));
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    // The first popup is taken as the File menu. It has to be the one that holds the kFileMru1
    // item, because the recent files are inserted there in front of the placeholder.
    if (!m_fileMenu) m_fileMenu = menu;
    for (const MenuItem& item : popup.items) {
      if (item.IsSeparator()) {
        menu->addSeparator();
        continue;
      }
      if (item.id == cmd::kFileMru1) {
        // Stands where the recent files go; it carries their first id only
        // while the list is empty.
        m_mruPlaceholder = new QAction(ToQString(CString(item.text)), this);
        // The placeholder stays out of m_actions and has no triggered handler: it only marks a
        // position and shows a disabled line.
        menu->addAction(m_mruPlaceholder);
        continue;
      }
      QAction* action = MakeAction(item.id, item.text);
      // Qt flips the check mark on a click by itself; UpdateCommandUI then sets it from the state
      // of the bar.
      if (item.id == cmd::kViewToolbar || item.id == cmd::kViewStatusBar) action->setCheckable(true);
      menu->addAction(action);
    }
  }
}

void CMainFrame::BuildAccelerators() {
  // The keys are gathered by id first because setShortcuts replaces the whole list: set one at a
  // time, a command with two keys would keep only the last.
  std::map<UINT, QList<QKeySequence>> keys;
  for (const Accelerator& a : MainAccelerators())
    keys[a.id].append(QKeySequence(QString::fromLatin1(a.keys), QKeySequence::PortableText));
  for (const auto& [id, sequences] : keys) {
    QAction* action = CommandAction(id);
    if (!action) {
      action = MakeAction(id, AcceleratorText(id));
      addAction(action);  // not on a menu: the frame itself keeps its keys alive
    }
    action->setShortcuts(sequences);
    action->setShortcutContext(Qt::WindowShortcut);
  }
}

bool CMainFrame::BuildToolBar() {
  m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
  m_toolBar->setObjectName(QString::number(wid::kToolbar));
  m_toolBar->setIconSize(QSize(16, 15));
  m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
  addToolBar(Qt::TopToolBarArea, m_toolBar);
  for (UINT id : MainToolbar()) {
    if (id == 0) {
      m_toolBar->addSeparator();
      continue;
    }
    QAction* action = CommandAction(id);
    // A toolbar id for which neither the menu nor the accelerators made an action fails the whole
    // LoadFrame.
    if (!action) return false;
    action->setIcon(style()->standardIcon(ToolbarIcon(id)));
    m_toolBar->addAction(action);
  }
  return true;
}

bool CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QString::number(wid::kStatusBar));
  // The lock keys' state is not known here; the panes show their names.
  for (UINT id : MainIndicators()) {
    auto* pane = new QLabel(ToQString(LoadStringId(id)), bar);
    pane->setObjectName(QString::number(id));
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::StyledPanel);
    pane->setFrameShadow(QFrame::Sunken);
    // Permanent widgets are not covered by temporary messages, such as the status tips of the
    // commands.
    bar->addPermanentWidget(pane);
  }
  return true;
}

// Replaces an earlier handler of the same id. The handler must be callable, as OnCommand runs it
// without a check. The update makes Batch Create available at once, since it is enabled only while
// it has a handler.
void CMainFrame::SetApplicationCommand(UINT id, std::function<void()> handler) {
  m_appCommands[id] = std::move(handler);
  UpdateCommandUI();
}

QAction* CMainFrame::CommandAction(UINT id) const {
  auto it = m_actions.find(id);
  if (it != m_actions.end()) return it->second;
  // The recent-file actions are replaced at each rebuild and are not in m_actions; their object
  // names hold their ids as decimal text.
  for (QAction* action : m_mruActions)
    if (action->objectName() == QString::number(id)) return action;
  if (m_mruPlaceholder && id == cmd::kFileMru1 && m_mruActions.empty()) return m_mruPlaceholder;
  return nullptr;
}

// The current sub window stays set while the application is inactive, when Qt reports no active
// one, so the commands keep their document.
CMDIChildWnd* CMainFrame::MDIGetActive() const { return qobject_cast<CMDIChildWnd*>(m_mdiArea->currentSubWindow()); }

CView* CMainFrame::GetActiveView() const {
  CMDIChildWnd* frame = MDIGetActive();
  return frame ? frame->GetActiveView() : nullptr;
}

CDocument* CMainFrame::GetActiveDocument() const {
  CView* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

// Both callbacks must be set, as well as a document that they accept. OnCommand relies on this: a
// document command is enabled only when run can be called.
bool CMainFrame::ActiveDocumentHandlesCommands() const {
  CDocument* document = GetActiveDocument();
  return document && m_documentCommands.handles && m_documentCommands.run && m_documentCommands.handles(document);
}

// An id without an action is skipped, so this can run before LoadFrame, as it does when a handler
// is registered early.
void CMainFrame::UpdateCommandUI() {
  auto enable = [this](UINT id, bool on) {
    if (QAction* action = CommandAction(id)) action->setEnabled(on);
  };
  bool library = ActiveDocumentHandlesCommands();
  for (UINT id : kDocumentCommandIds)
    enable(id, library && (!m_documentCommands.available || m_documentCommands.available(id)));
  enable(cmd::kCreateIniFile, false);  // no handler anywhere

  bool document = GetActiveDocument() != nullptr;
  enable(cmd::kFileSave, document);
  enable(cmd::kFileSaveAs, document);

  bool editView = dynamic_cast<CEditView*>(GetActiveView()) != nullptr;
  for (UINT id : {cmd::kEditUndo, cmd::kEditCut, cmd::kEditCopy, cmd::kEditPaste}) enable(id, editView);
  // The views are never split, so there is no other pane to go to.
  enable(cmd::kNextPane, false);
  enable(cmd::kPrevPane, false);

  enable(cmd::kBatchCreate, m_appCommands.count(cmd::kBatchCreate) != 0);

  // isHidden asks about the bar alone; isVisible would also be false while the frame itself is not
  // shown.
  if (QAction* a = CommandAction(cmd::kViewToolbar)) a->setChecked(m_toolBar && !m_toolBar->isHidden());
  if (QAction* a = CommandAction(cmd::kViewStatusBar)) a->setChecked(!statusBar()->isHidden());
}

void CMainFrame::UpdateRecentFileMenu() {
  if (!m_fileMenu || !m_mruPlaceholder) return;
  for (QAction* action : m_mruActions) {
    m_fileMenu->removeAction(action);
    // Deleted later, not here: a rebuild can run inside the triggered signal of one of these very
    // actions.
    action->deleteLater();
  }
  m_mruActions.clear();
  const std::vector<CString> none;
  const std::vector<CString>& entries = m_recentFiles ? m_recentFiles->Entries() : none;
  // An empty list shows the placeholder, disabled, in its place.
  m_mruPlaceholder->setVisible(entries.empty());
  m_mruPlaceholder->setEnabled(false);
  // The first id passes between the placeholder and the first entry, so a search by object name
  // never finds two.
  m_mruPlaceholder->setObjectName(entries.empty() ? QString::number(cmd::kFileMru1) : QString());
  for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(kRecentFileCount); ++i) {
    UINT id = cmd::kFileMru1 + static_cast<UINT>(i);
    // The path is filled in last, so a percent sign in it is not taken for a place marker. The
    // first entry starts with "&1", which makes 1 its key.
    auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(MenuSafe(entries[i])), this);
    action->setObjectName(QString::number(id));
    action->setStatusTip(ToQString(LoadStringId(cmd::kFileMru1)));
    int index = static_cast<int>(i);
    // The click carries a list position, not a path, so the entries have to be rebuilt whenever
    // the list changes.
    connect(action, &QAction::triggered, this, [this, index] { OnFileMruFile(index); });
    // Each entry goes directly in front of the placeholder and thus after the one before it, which
    // keeps the list's order.
    m_fileMenu->insertAction(m_mruPlaceholder, action);
    m_mruActions.push_back(action);
  }
}

void CMainFrame::OnUpdateFrameTitle() {
  QString title = ToQString(m_title);
  if (CDocument* document = GetActiveDocument()) title += " - " + ToDisplayPath(document->GetTitle());
  setWindowTitle(title);
  for (QMdiSubWindow* window : m_mdiArea->subWindowList())
    if (auto* frame = qobject_cast<CMDIChildWnd*>(window)) frame->OnUpdateFrameTitle();
}

bool CMainFrame::OnCommand(UINT id) {
  // Refreshed first, so that the enabled test below judges the document that is active now.
  UpdateCommandUI();
  if (IsRecentFileCommand(id)) {
    // These ids skip the enabled test. An index beyond the list is ignored by OnFileMruFile, and
    // the command still counts as run.
    OnFileMruFile(static_cast<int>(id - cmd::kFileMru1));
  } else {
    QAction* action = CommandAction(id);
    if (!action || !action->isEnabled()) return false;
    // The order sets the precedence: a registered handler replaces an edit or frame command of the
    // same id, but never a document command.
    if (std::find(kDocumentCommandIds.begin(), kDocumentCommandIds.end(), id) != kDocumentCommandIds.end()) {
      m_documentCommands.run(GetActiveDocument(), id);
    } else if (auto handler = m_appCommands.find(id); handler != m_appCommands.end()) {
      handler->second();
    } else if (IsEditCommand(id)) {
      RunEditCommand(id);
    } else {
      switch (id) {
        case cmd::kFileNew: OnFileNew(); break;
        case cmd::kFileOpen: OnFileOpen(); break;
        case cmd::kFileSave: OnFileSave(); break;
        case cmd::kFileSaveAs: OnFileSaveAs(); break;
        case cmd::kAppExit: OnAppExit(); break;
        case cmd::kHelpContents: OnHelpContents(); break;
        case cmd::kAppAbout: OnAppAbout(); break;
        case cmd::kViewToolbar: m_toolBar->setVisible(m_toolBar->isHidden()); break;
        case cmd::kViewStatusBar: statusBar()->setVisible(statusBar()->isHidden()); break;
        default: return false;
      }
    }
  }
  // A command may have opened, closed, renamed or saved documents.
  UpdateRecentFileMenu();
  UpdateCommandUI();
  OnUpdateFrameTitle();
  return true;
}

void CMainFrame::RunEditCommand(UINT id) {
  auto* view = dynamic_cast<CEditView*>(GetActiveView());
  if (!view) return;
  switch (id) {
    case cmd::kEditUndo: view->undo(); break;
    case cmd::kEditCut: view->cut(); break;
    case cmd::kEditCopy: view->copy(); break;
    case cmd::kEditPaste: view->paste(); break;
    default: break;
  }
}

void CMainFrame::OnFileNew() { m_docManager.OnFileNew(); }

void CMainFrame::OnFileOpen() { m_docManager.OnFileOpen(); }

void CMainFrame::OnFileSave() {
  if (CDocument* document = GetActiveDocument()) document->DoFileSave();
}

void CMainFrame::OnFileSaveAs() {
  if (CDocument* document = GetActiveDocument()) document->DoSave(nullptr);
}

void CMainFrame::OnFileMruFile(int index) {
  if (!m_recentFiles || index < 0 || index >= static_cast<int>(m_recentFiles->Entries().size())) return;
  // A copy, since opening a file may change the list. Removal by index after a failure counts on
  // the failed open having left the list as it was.
  CString path = m_recentFiles->Entries()[static_cast<size_t>(index)];
  // A file that cannot be opened any more leaves the list.
  if (!m_docManager.OpenDocumentFile(path)) m_recentFiles->Remove(index);
  // A click on an entry comes here directly, not through OnCommand, so the menu is rebuilt here as
  // well.
  UpdateRecentFileMenu();
}

// Closing the window goes through closeEvent, so leaving by the menu deals with modified documents
// just as the title bar's button does.
void CMainFrame::OnAppExit() { close(); }

void CMainFrame::OnHelpContents() {
  AppMessageBox(kHelpContentsText, ids::kAppTitle, MB_OK);
}

void CMainFrame::OnAppAbout() {
  CAboutDlg about(this);
  about.exec();
}

// When SaveAllModified returns false the event is ignored, and the window and its documents stay
// open. The documents are closed only after it succeeds; closing them first would leave nothing to
// save.
void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!m_docManager.SaveAllModified()) {
    event->ignore();
    return;
  }
  m_docManager.CloseAllDocuments();
  QMainWindow::closeEvent(event);
}
