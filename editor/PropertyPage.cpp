/*
 * Recreates MFC property pages and sheets on Qt widgets and a tab widget. A page's controls are
 * filled when it is first opened, read and checked when it is left, and filled again when it is
 * revisited. The sheet tracks the active page in m_active and puts the old tab back if that page
 * refuses to be left.
 */
#include "editor/PropertyPage.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "editor/DialogUnits.h"
#include "editor/QtText.h"
#include "editor/TemplateFit.h"
#include "platform/mfc/DataExchange.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

CPropertyPage::CPropertyPage(UINT templateId, QSize templateUnits, const CString& caption, QWidget* parent)
    : QWidget(parent), m_templateId(templateId), m_templateUnits(templateUnits), m_caption(caption) {}

QSize CPropertyPage::sizeHint() const {
  FitToTexts();
  return DialogUnitsToPixels(m_templateUnits, font()) + QSize(m_fitWidth, 0);
}

void CPropertyPage::FitToTexts() const {
  if (m_fitted) return;
  // Set before the fitting starts, so a sizeHint call made during it returns here instead of
  // starting another.
  m_fitted = true;
  m_fitWidth = FitTemplateToTexts(const_cast<CPropertyPage&>(*this));
}

QWidget* CPropertyPage::GetDlgItem(int id) const { return FindDlgItem(this, id); }

BOOL CPropertyPage::UpdateData(BOOL bSaveAndValidate) {
  return RunDataExchange(this, bSaveAndValidate, [this](CDataExchange* pDX) { DoDataExchange(pDX); });
}

void CPropertyPage::DoDataExchange(CDataExchange*) {}

BOOL CPropertyPage::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnSetActive() {
  // The first activation follows OnInitDialog, which has just filled the controls, so loading is
  // skipped once.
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
  FitToTexts();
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
  // A refusing page is put back while setCurrentIndex is still running, so comparing the index
  // afterwards shows whether the switch held.
  return currentIndex() == index;
}

bool CPropertySheet::PressOK() {
  // The active page is checked before any page's OnOK runs, so a refusal here saves nothing. Pages
  // without a window are then passed over.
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
  // Covers a sheet that is shown before any tab change has made a page active.
  if (!m_active) Activate(GetPage(currentIndex()));
}

void CPropertySheet::OnCurrentChanged(int index) {
  if (m_reverting) return;
  CPropertyPage* next = GetPage(index);
  if (next == m_active) return;
  if (m_active && indexOf(m_active) >= 0 && !m_active->OnKillActive()) {
    // The page keeps the sheet; the one shown for the moment gets no window.
    m_reverting = true;
    // Going back emits currentChanged again, and m_reverting keeps that nested call from treating
    // it as a new switch.
    setCurrentWidget(m_active);
    m_reverting = false;
    return;
  }
  Activate(next);
}

void CPropertySheet::Activate(CPropertyPage* page) {
  m_active = page;
  if (!page) return;
  // The window must come first: OnSetActive skips its first load on the understanding that
  // OnInitDialog has already done it.
  page->CreatePageWindow();
  page->OnSetActive();
}
