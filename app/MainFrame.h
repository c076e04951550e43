// The main frame: an MDI frame with the menu, accelerators, toolbar and status
// bar of resource 126, in which every open document has a child frame.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class CDocManager;
class CDocument;
class CMDIChildWnd;
class CRecentFileList;
class CView;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

class CMainFrame : public QMainWindow {
  Q_OBJECT
public:
  // The commands that the active document handles: whether a document
  // handles them (the document commands are enabled only then), which of
  // them it offers (empty: all; the others stay disabled) and how one of
  // them runs on it.
  struct DocumentCommands {
    std::function<bool(CDocument* document)> handles;
    std::function<void(CDocument* document, UINT id)> run;
    std::function<bool(UINT id)> available;
  };

  // A frame over the documents of docManager, showing recentFiles (may be
  // null) in the File menu. The frame is hidden until shown.
  CMainFrame(CDocManager& docManager, CRecentFileList* recentFiles, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Builds the frame of the resource id: its title, menu, accelerators,
  // toolbar and status bar. False when the resource is not the main frame's.
  bool LoadFrame(UINT nIDResource);

  QMdiArea* MDIClient() const { return m_mdiArea; }
  // The current child frame, its view and the view's document; null when
  // no document is open.
  CMDIChildWnd* MDIGetActive() const;
  CView* GetActiveView() const;
  CDocument* GetActiveDocument() const;

  // The action of a command id (menu item, toolbar button or accelerator);
  // null when the frame has none.
  QAction* CommandAction(UINT id) const;
  QToolBar* ToolBar() const { return m_toolBar; }

  // Enables, disables and checks every command as the active document and
  // the bars' visibility say; runs whenever these may have changed.
  void UpdateCommandUI();
  // Rebuilds the recent-file entries of the File menu.
  void UpdateRecentFileMenu();
  // "Tallowmere - <active document's title>", or the title alone; the child
  // frames' captions follow their documents' titles.
  void OnUpdateFrameTitle();

  void SetDocumentCommands(DocumentCommands commands) { m_documentCommands = std::move(commands); }
  // The handler of an application command (Batch Create, Contents, About);
  // replaces the frame's own.
  void SetApplicationCommand(UINT id, std::function<void()> handler);

  // Runs the command as its menu item would; false when it is disabled or
  // unknown.
  bool OnCommand(UINT id);

  // The framework's handlers.
  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  void OnFileMruFile(int index);
  void OnAppExit();
  void OnHelpContents();
  void OnAppAbout();

  // The ids of the document commands, in menu order.
  static const std::vector<UINT>& DocumentCommandIds();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  QAction* MakeAction(UINT id, const char* text);
  void BuildMenu();
  void BuildAccelerators();
  bool BuildToolBar();
  bool BuildStatusBar();
  void RunEditCommand(UINT id);
  bool ActiveDocumentHandlesCommands() const;

  CDocManager& m_docManager;
  CRecentFileList* m_recentFiles;
  QMdiArea* m_mdiArea;
  QToolBar* m_toolBar = nullptr;
  QMenu* m_fileMenu = nullptr;
  QAction* m_mruPlaceholder = nullptr;
  std::vector<QAction*> m_mruActions;
  std::map<UINT, QAction*> m_actions;
  std::map<UINT, std::function<void()>> m_appCommands;
  DocumentCommands m_documentCommands;
  CString m_title;
};
