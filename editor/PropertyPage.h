// A page of a property sheet: a widget on a dialog template with a caption
// and data exchange.
#pragma once

#include <QSize>
#include <QWidget>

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

  // The template's size in pixels.
  QSize sizeHint() const override;

  // True once the page has been shown: only then do its controls hold
  // values worth exchanging.
  bool HasWindow() const { return m_shown; }

  // Data exchange: saving moves the controls' values into the page's members
  // and the document, loading the other way; FALSE when a value fails its
  // validation. The base page has nothing to exchange.
  virtual BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

protected:
  void showEvent(QShowEvent* event) override;

private:
  UINT m_templateId;
  QSize m_templateUnits;
  CString m_caption;
  bool m_shown = false;
};
