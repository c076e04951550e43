// Child frames of the main frame: one per open document, around its view.
// CMDIChildWnd is the framework's plain MDI child (log documents); CChildFrame
// the library document's frame, which keeps the size its view gives it.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>

#include "editor/TallowmereView.h"

class CDocument;
class CView;

class CMDIChildWnd : public QMdiSubWindow {
  Q_OBJECT
public:
  // A frame for the document, which it owns from now on: closing the frame
  // closes and destroys the document. The frame deletes itself when closed.
  explicit CMDIChildWnd(CDocument* document, QWidget* parent = nullptr);
  ~CMDIChildWnd() override;

  // Puts the view into the frame; widget and view are the same object.
  void SetView(QWidget* widget, CView* view);
  CView* GetActiveView() const { return m_view; }
  CDocument* GetActiveDocument() const { return m_document; }

  // The caption carries the document's title.
  void OnUpdateFrameTitle();

  // Closes the frame and its document without asking to save it (the caller
  // asked already).
  void CloseWithoutAsking();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void DestroyDocument();

  CDocument* m_document;
  QPointer<QWidget> m_viewWidget;
  CView* m_view = nullptr;
  bool m_askOnClose = true;
};

class CChildFrame : public CMDIChildWnd, public CFittingFrame {
  Q_OBJECT
public:
  // A child window with a caption carrying the document title and a system
  // menu; no sizing border, no minimise or maximise box.
  explicit CChildFrame(CDocument* document, QWidget* parent = nullptr);

  // Makes the frame exactly as large as it must be to show the view at its
  // size hint, and keeps it so.
  void FitToView() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void HideSizeCommand();
  void ApplyFit();

  bool m_fitted = false;
};
