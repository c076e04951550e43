// A page of a property sheet: a widget on a dialog template with a caption
// and data exchange; and the sheet that runs the exchange when its pages are
// shown and left.
#pragma once

#include <QSize>
#include <QTabWidget>
#include <QWidget>
#include <cstdint>

#include "editor/Ddx.h"
#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class CPropertyPage : public QWidget {
  Q_OBJECT
public:
  // A page on the dialog template templateId, whose size is templateUnits in
  // dialog units, with the caption shown on its tab.
  CPropertyPage(UINT templateId, QSize templateUnits, const CString& caption, QWidget* parent = nullptr);

  UINT TemplateId() const { return m_templateId; }
  const CString& GetCaption() const { return m_caption; }

  // The template's size in pixels, opened up (once, when first asked) where
  // a control is too narrow for its text.
  QSize sizeHint() const override;

  // True once the page has been shown: only then do its controls hold
  // values worth exchanging.
  bool HasWindow() const { return m_shown; }

  // Data exchange: saving moves the controls' values into the page's members
  // and the document, loading the other way; FALSE when a value fails its
  // validation (the user has been told). Runs DoDataExchange.
  virtual BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // The page's window is made: loads the controls. TRUE.
  virtual BOOL OnInitDialog();
  // The page becomes the sheet's active page: every time but the first
  // (OnInitDialog has just loaded it) the controls are loaded again. TRUE.
  virtual BOOL OnSetActive();
  // The page is about to be left: the saving exchange; FALSE keeps the page.
  virtual BOOL OnKillActive();
  // The OK of a sheet that has buttons, for each page with a window.
  virtual void OnOK() {}

  // The page's own modified state (it would enable a sheet's Apply).
  void SetModified(BOOL bChanged = TRUE) { m_modified = bChanged != FALSE; }
  bool IsModified() const { return m_modified; }

  // Whether a sheet holds the page (and calls its activation hooks).
  bool InSheet() const { return m_inSheet; }

  // The control of that id on the page, null when there is none.
  QWidget* GetDlgItem(int id) const;

protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  void showEvent(QShowEvent* event) override;

private:
  friend class CPropertySheet;
  // Makes the page's window, once.
  void CreatePageWindow();

  // Widens what is too narrow for its text, once; the page's own controls
  // are all made by then.
  void FitToTexts() const;

  UINT m_templateId;
  QSize m_templateUnits;
  CString m_caption;
  mutable bool m_fitted = false;
  mutable int m_fitWidth = 0;
  bool m_shown = false;
  bool m_firstSetActive = true;
  bool m_inSheet = false;
  bool m_modified = false;
};

// Tabs of property pages. A page's window is made when it first becomes the
// active page; leaving a page runs its saving exchange, and a page that
// refuses keeps the sheet on it; a page that becomes active again is loaded
// again.
class CPropertySheet : public QTabWidget {
  Q_OBJECT
public:
  explicit CPropertySheet(QWidget* parent = nullptr);

  // Adds the page as a tab with its caption.
  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return count(); }
  CPropertyPage* GetPage(int index) const;
  CPropertyPage* GetActivePage() const { return m_active; }
  // Makes the page at the index active; false when the active page refused
  // to be left.
  bool SetActivePage(int index);
  // The OK of the sheet: the active page is left, then every page with a
  // window gets OnOK. False (nothing done) when the active page refused.
  bool PressOK();

protected:
  void tabInserted(int index) override;
  void showEvent(QShowEvent* event) override;

private:
  void OnCurrentChanged(int index);
  void Activate(CPropertyPage* page);

  CPropertyPage* m_active = nullptr;
  bool m_reverting = false;
};
