// The view of a library document: a property sheet of nine pages, seven item
// pages and two settings pages, inside a child frame sized to fit the sheet.
#pragma once

#include <QWidget>
#include <array>

#include "platform/mfc/Document.h"

class CPropertyPage;
class LibBitmapsPageC;
class QTabWidget;

// The frame around a view that takes the view's size: the application's
// child frame of a library document.
class CFittingFrame {
public:
  virtual ~CFittingFrame() = default;
  // Makes the frame as large as it must be to show its view at the view's
  // size hint, and keeps it so.
  virtual void FitToView() = 0;
};

class CTallowmereView : public QWidget, public CView {
  Q_OBJECT
public:
  // The hint with which a document about to be written asks its views to put
  // their pages' values into it.
  static constexpr LPARAM kStoreHint = 0xC0C31;
  // The sheet's control id.
  static constexpr UINT kSheetId = 0x3020;
  static constexpr int kPageCount = 9;

  explicit CTallowmereView(QWidget* parent = nullptr);
  ~CTallowmereView() override;

  // Builds the sheet with its pages, in tab order, and fits the parent child
  // frame to it once. False when the view has no document.
  bool Create();

  // The store hint saves the pages; every other hint refreshes the item pages.
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  // Runs the saving data exchange of every page shown so far, last to first.
  void UpdateAllPages();

  QTabWidget* Sheet() const { return m_sheet; }
  // The pages in tab order.
  const std::array<CPropertyPage*, kPageCount>& Pages() const { return m_pages; }
  bool Fitted() const { return m_fitted; }

private:
  void FitParentFrame();

  QTabWidget* m_sheet = nullptr;
  std::array<CPropertyPage*, kPageCount> m_pages{};
  // The item pages in the order they are refreshed.
  std::array<LibBitmapsPageC*, 7> m_itemPages{};
  bool m_fitted = false;
};
