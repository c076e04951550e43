#include "app/ChildFrame.h"

#include <QCloseEvent>
#include <QMenu>
#include <QStyle>

#include "editor/QtText.h"
#include "platform/mfc/Document.h"

CMDIChildWnd::CMDIChildWnd(CDocument* document, QWidget* parent) : QMdiSubWindow(parent), m_document(document) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(style()->standardIcon(QStyle::SP_FileIcon));
}

CMDIChildWnd::~CMDIChildWnd() { DestroyDocument(); }

void CMDIChildWnd::SetView(QWidget* widget, CView* view) {
  setWidget(widget);
  m_viewWidget = widget;
  m_view = view;
  if (m_document && view) m_document->AddView(view);
  OnUpdateFrameTitle();
}

void CMDIChildWnd::OnUpdateFrameTitle() {
  if (m_document) setWindowTitle(ToDisplayPath(m_document->GetTitle()));
}

void CMDIChildWnd::CloseWithoutAsking() {
  m_askOnClose = false;
  close();
}

void CMDIChildWnd::closeEvent(QCloseEvent* event) {
  if (m_askOnClose && m_document && !m_document->SaveModified()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
  if (event->isAccepted()) DestroyDocument();
}

void CMDIChildWnd::DestroyDocument() {
  CDocument* document = m_document;
  if (!document) return;
  m_document = nullptr;
  // The view goes first, so that nothing it shows outlives the document.
  if (QWidget* widget = m_viewWidget.data()) {
    setWidget(nullptr);
    delete widget;
  }
  m_view = nullptr;
  document->OnCloseDocument();
  delete document;
}

CChildFrame::CChildFrame(CDocument* document, QWidget* parent) : CMDIChildWnd(document, parent) {
  setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Without a sizing border the system menu offers no Size either; the
  // window shows that entry again whenever its state changes, so it is hidden
  // each time the menu opens.
  HideSizeCommand();
  if (QMenu* menu = systemMenu()) connect(menu, &QMenu::aboutToShow, this, &CChildFrame::HideSizeCommand);
}

void CChildFrame::HideSizeCommand() {
  QMenu* menu = systemMenu();
  if (!menu) return;
  for (QAction* action : menu->actions())
    if (action->text() == QMdiSubWindow::tr("&Size")) action->setVisible(false);
}

void CChildFrame::FitToView() {
  m_fitted = true;
  if (isVisible()) ApplyFit();
}

// The frame's size hint holds the caption and the borders only once the frame
// is polished inside the MDI area, and showing a sub-window forgets its
// minimum size; so the fit is applied each time the frame is shown.
void CChildFrame::ApplyFit() { setFixedSize(sizeHint()); }

void CChildFrame::showEvent(QShowEvent* event) {
  CMDIChildWnd::showEvent(event);
  if (m_fitted) ApplyFit();
}
