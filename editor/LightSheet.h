// The light sheet of the Misc page: a modal dialog with one page for each of
// seven of the current document's lights. The pages exchange their data with
// the document's light settings (CLightPage); OK saves them into the
// document's settings store.
#pragma once

#include <QDialog>

#include "editor/PropertyPage.h"

class CLightPage;

// The page of one light, on dialog 213, captioned with the light's string.
class CLightPageWnd : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr QSize kTemplateUnits{260, 200};

  explicit CLightPageWnd(CLightPage& light);

  // The page's OK, then the light's settings into the store.
  void OnOK() override;
  // Every other control follows the Enabled check box.
  void OnEnabled();

  CLightPage& Light() const { return m_light; }

protected:
  void DoDataExchange(CDataExchange* pDX) override;

private:
  CLightPage& m_light;
};

class CLightSheet : public QDialog {
  Q_OBJECT
public:
  // The pages of the current document's lights (GetDoc) in sheet order, the
  // first page given selected.
  CLightSheet(const CString& caption, QWidget* parent, int firstPage);

  CPropertySheet* Sheet() const { return m_sheet; }

  // OK runs the sheet's OK; a page that refuses keeps the dialog open.
  void accept() override;

private:
  CPropertySheet* m_sheet;
};
