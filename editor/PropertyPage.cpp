#include "editor/PropertyPage.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "app/QtText.h"
#include "editor/DialogUnits.h"
#include "platform/mfc/DataExchange.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

namespace {
// Thrown by CDataExchange::Fail, caught by UpdateData.
struct DataExchangeFailed {};

void Refuse(CDataExchange* pDX, const CString& message) {
  AppMessageBox(message, ids::kAppTitle, MB_OK | MB_ICONEXCLAMATION);
  pDX->Fail();
}

QLineEdit* Edit(CDataExchange* pDX, int id) { return qobject_cast<QLineEdit*>(pDX->PrepareCtrl(id)); }
}  // namespace

QWidget* CDataExchange::PrepareCtrl(int id) {
  QWidget* control = m_pDlgWnd->GetDlgItem(id);
  if (control) m_pLastControl = control;
  return control;
}

void CDataExchange::Fail() {
  if (m_pLastControl) m_pLastControl->setFocus();
  throw DataExchangeFailed{};
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  QLineEdit* edit = Edit(pDX, id);
  if (!edit) return;
  if (pDX->m_bSaveAndValidate)
    value = FromQString(edit->text());
  else
    edit->setText(ToQString(value));
}

void DDX_Text(CDataExchange* pDX, int id, int32_t& value) {
  QLineEdit* edit = Edit(pDX, id);
  if (!edit) return;
  if (!pDX->m_bSaveAndValidate) {
    edit->setText(ToQString(ddx::FormatInt(value)));
    return;
  }
  int parsed = 0;
  if (!ddx::ParseInt(FromQString(edit->text()), parsed)) Refuse(pDX, ddx::kIntegerMessage);
  value = parsed;
}

void DDX_Text(CDataExchange* pDX, int id, float& value) {
  QLineEdit* edit = Edit(pDX, id);
  if (!edit) return;
  if (!pDX->m_bSaveAndValidate) {
    edit->setText(ToQString(ddx::FormatFloat(value)));
    return;
  }
  float parsed = 0;
  if (!ddx::ParseFloat(FromQString(edit->text()), parsed)) Refuse(pDX, ddx::kNumberMessage);
  value = parsed;
}

void DDX_Check(CDataExchange* pDX, int id, int32_t& value) {
  auto* box = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(id));
  if (!box) return;
  if (pDX->m_bSaveAndValidate)
    value = box->isChecked() ? 1 : 0;
  else
    box->setChecked(value != 0);
}

void DDX_Radio(CDataExchange* pDX, const UINT* ids, int count, int32_t& value) {
  if (pDX->m_bSaveAndValidate) value = -1;
  for (int i = 0; i < count; ++i) {
    auto* radio = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(static_cast<int>(ids[i])));
    if (!radio) continue;
    if (pDX->m_bSaveAndValidate) {
      if (radio->isChecked()) value = i;
    } else {
      radio->setChecked(value == i);
    }
  }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum) {
  if (pDX->m_bSaveAndValidate && (value < minimum || value > maximum))
    Refuse(pDX, ddx::IntRangeMessage(minimum, maximum));
}

void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minimum, float maximum) {
  if (pDX->m_bSaveAndValidate && (value < minimum || value > maximum))
    Refuse(pDX, ddx::FloatRangeMessage(minimum, maximum));
}

CPropertyPage::CPropertyPage(UINT templateId, QSize templateUnits, const CString& caption, QWidget* parent)
    : QWidget(parent), m_templateId(templateId), m_templateUnits(templateUnits), m_caption(caption) {}

QSize CPropertyPage::sizeHint() const { return DialogUnitsToPixels(m_templateUnits, font()); }

QWidget* CPropertyPage::GetDlgItem(int id) const {
  // Only the page's own controls: a dialog the page owns has ids of its own.
  for (QWidget* control : findChildren<QWidget*>(QString::number(id)))
    if (control->window() == window()) return control;
  return nullptr;
}

BOOL CPropertyPage::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const DataExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CPropertyPage::DoDataExchange(CDataExchange*) {}

BOOL CPropertyPage::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnSetActive() {
  if (m_firstSetActive)
    m_firstSetActive = false;
  else
    UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

void CPropertyPage::CreatePageWindow() {
  if (m_shown) return;
  m_shown = true;
  OnInitDialog();
}

void CPropertyPage::showEvent(QShowEvent* event) {
  // In a sheet the sheet makes the window when the page becomes active.
  if (!m_inSheet) CreatePageWindow();
  QWidget::showEvent(event);
}

CPropertySheet::CPropertySheet(QWidget* parent) : QTabWidget(parent) {
  connect(this, &QTabWidget::currentChanged, this, &CPropertySheet::OnCurrentChanged);
}

void CPropertySheet::AddPage(CPropertyPage* page) { addTab(page, ToQString(page->GetCaption())); }

CPropertyPage* CPropertySheet::GetPage(int index) const { return qobject_cast<CPropertyPage*>(widget(index)); }

bool CPropertySheet::SetActivePage(int index) {
  setCurrentIndex(index);
  return currentIndex() == index;
}

bool CPropertySheet::PressOK() {
  if (m_active && !m_active->OnKillActive()) return false;
  for (int i = 0; i < count(); ++i)
    if (CPropertyPage* page = GetPage(i); page && page->HasWindow()) page->OnOK();
  return true;
}

void CPropertySheet::tabInserted(int index) {
  if (CPropertyPage* page = GetPage(index)) page->m_inSheet = true;
  QTabWidget::tabInserted(index);
}

void CPropertySheet::showEvent(QShowEvent* event) {
  QTabWidget::showEvent(event);
  if (!m_active) Activate(GetPage(currentIndex()));
}

void CPropertySheet::OnCurrentChanged(int index) {
  if (m_reverting) return;
  CPropertyPage* next = GetPage(index);
  if (next == m_active) return;
  if (m_active && indexOf(m_active) >= 0 && !m_active->OnKillActive()) {
    // The page keeps the sheet; the one shown for the moment gets no window.
    m_reverting = true;
    setCurrentWidget(m_active);
    m_reverting = false;
    return;
  }
  Activate(next);
}

void CPropertySheet::Activate(CPropertyPage* page) {
  m_active = page;
  if (!page) return;
  page->CreatePageWindow();
  page->OnSetActive();
}
