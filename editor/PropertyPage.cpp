#include "editor/PropertyPage.h"

#include "editor/DialogUnits.h"

CPropertyPage::CPropertyPage(UINT templateId, QSize templateUnits, const CString& caption, QWidget* parent)
    : QWidget(parent), m_templateId(templateId), m_templateUnits(templateUnits), m_caption(caption) {}

QSize CPropertyPage::sizeHint() const { return DialogUnitsToPixels(m_templateUnits, font()); }

BOOL CPropertyPage::UpdateData(BOOL) { return TRUE; }

void CPropertyPage::showEvent(QShowEvent* event) {
  m_shown = true;
  QWidget::showEvent(event);
}
