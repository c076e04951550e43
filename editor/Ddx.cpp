/*
 * Carries values between controls and members and stops at the first one that is refused.
 * RunDataExchange creates the exchange object and calls the caller's function, which makes the DDX
 * and DDV calls in turn. A refusal shows its message, moves the focus and throws; RunDataExchange
 * turns that into FALSE. Members transferred before the refusal keep their new values, so callers
 * should store results only after the whole run.
 */
#include "editor/Ddx.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QWidget>

#include "editor/QtText.h"
#include "platform/mfc/DataExchange.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

namespace {
// Thrown by CDataExchange::Fail, caught by RunDataExchange.
struct DataExchangeFailed {};

QLineEdit* Edit(CDataExchange* pDX, int id) { return qobject_cast<QLineEdit*>(pDX->PrepareCtrl(id)); }
}  // namespace

QWidget* FindDlgItem(const QWidget* window, int id) {
  // The search is recursive, so it finds controls inside group boxes but also those of child
  // dialogs; comparing the top-level windows drops the latter.
  for (QWidget* control : window->findChildren<QWidget*>(QString::number(id)))
    if (control->window() == window->window()) return control;
  return nullptr;
}

QWidget* CDataExchange::PrepareCtrl(int id) {
  QWidget* control = FindDlgItem(m_pDlgWnd, id);
  // A missing control does not replace the remembered one.
  if (control) m_pLastControl = control;
  return control;
}

void CDataExchange::Refuse(const CString& message) {
  AppMessageBox(message, ids::kAppTitle, MB_OK | MB_ICONEXCLAMATION);
  Fail();
}

// Must run inside RunDataExchange, the one place that catches the exception.
void CDataExchange::Fail() {
  if (m_pLastControl) m_pLastControl->setFocus();
  throw DataExchangeFailed{};
}

BOOL RunDataExchange(QWidget* window, BOOL bSaveAndValidate, const std::function<void(CDataExchange*)>& exchange) {
  CDataExchange dx(window, bSaveAndValidate);
  try {
    exchange(&dx);
  } catch (const DataExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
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
  // Parsed into a local: Refuse does not return, so a bad text leaves the member untouched.
  int parsed = 0;
  if (!ddx::ParseInt(FromQString(edit->text()), parsed)) pDX->Refuse(ddx::kIntegerMessage);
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
  if (!ddx::ParseFloat(FromQString(edit->text()), parsed)) pDX->Refuse(ddx::kNumberMessage);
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

void DDX_Radio(CDataExchange* pDX, std::span<const UINT> ids, int32_t& value) {
  // Stays -1 when no radio turns out to be checked.
  if (pDX->m_bSaveAndValidate) value = -1;
  int i = 0;
  for (UINT id : ids) {
    auto* radio = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(static_cast<int>(id)));
    if (radio && pDX->m_bSaveAndValidate) {
      if (radio->isChecked()) value = i;
    } else if (radio) {
      // An exclusive group refuses to uncheck its checked button; -1 must clear it.
      QButtonGroup* group = radio->group();
      const bool exclusive = group ? group->exclusive() : radio->autoExclusive();
      if (group)
        group->setExclusive(false);
      else
        radio->setAutoExclusive(false);
      radio->setChecked(value == i);
      if (group)
        group->setExclusive(exclusive);
      else
        radio->setAutoExclusive(exclusive);
    }
    // Counts missing radios too, so the value remains the position in ids.
    ++i;
  }
}

// Has to follow its DDX call directly, because a refusal focuses the control prepared last. When
// loading, nothing is checked.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum) {
  if (pDX->m_bSaveAndValidate && (value < minimum || value > maximum))
    pDX->Refuse(ddx::IntRangeMessage(minimum, maximum));
}

void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minimum, float maximum) {
  if (pDX->m_bSaveAndValidate && (value < minimum || value > maximum))
    pDX->Refuse(ddx::FloatRangeMessage(minimum, maximum));
}
