#include "editor/Dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/QtText.h"
#include "editor/DialogUnits.h"
#include "platform/mfc/DataExchange.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

namespace {
// Thrown by DialogExchange::Refuse, caught by RunExchange.
struct ExchangeRefused {};

QLineEdit* Edit(DialogExchange& dx, int id) { return qobject_cast<QLineEdit*>(dx.PrepareCtrl(id)); }
}  // namespace

QWidget* FindDlgItem(const QWidget* window, int id) {
  for (QWidget* control : window->findChildren<QWidget*>(QString::number(id)))
    if (control->window() == window->window()) return control;
  return nullptr;
}

QWidget* DialogExchange::PrepareCtrl(int id) {
  QWidget* control = FindDlgItem(m_window, id);
  if (control) m_lastControl = control;
  return control;
}

void DialogExchange::Refuse(const CString& message) {
  AppMessageBox(message, ids::kAppTitle, MB_OK | MB_ICONEXCLAMATION);
  if (m_lastControl) m_lastControl->setFocus();
  throw ExchangeRefused{};
}

bool RunExchange(QWidget* window, bool save, const std::function<void(DialogExchange&)>& exchange) {
  DialogExchange dx(window, save);
  try {
    exchange(dx);
  } catch (const ExchangeRefused&) {
    return false;
  }
  return true;
}

void ExchangeText(DialogExchange& dx, int id, CString& value) {
  QLineEdit* edit = Edit(dx, id);
  if (!edit) return;
  if (dx.Saving())
    value = FromQString(edit->text());
  else
    edit->setText(ToQString(value));
}

void ExchangeInt(DialogExchange& dx, int id, int32_t& value) {
  QLineEdit* edit = Edit(dx, id);
  if (!edit) return;
  if (!dx.Saving()) {
    edit->setText(ToQString(ddx::FormatInt(value)));
    return;
  }
  int parsed = 0;
  if (!ddx::ParseInt(FromQString(edit->text()), parsed)) dx.Refuse(ddx::kIntegerMessage);
  value = parsed;
}

void ExchangeFloat(DialogExchange& dx, int id, float& value) {
  QLineEdit* edit = Edit(dx, id);
  if (!edit) return;
  if (!dx.Saving()) {
    edit->setText(ToQString(ddx::FormatFloat(value)));
    return;
  }
  float parsed = 0;
  if (!ddx::ParseFloat(FromQString(edit->text()), parsed)) dx.Refuse(ddx::kNumberMessage);
  value = parsed;
}

void ExchangeCheck(DialogExchange& dx, int id, int32_t& value) {
  auto* box = qobject_cast<QAbstractButton*>(dx.PrepareCtrl(id));
  if (!box) return;
  if (dx.Saving())
    value = box->isChecked() ? 1 : 0;
  else
    box->setChecked(value != 0);
}

void ExchangeRadio(DialogExchange& dx, std::span<const UINT> ids, int32_t& value) {
  if (dx.Saving()) value = -1;
  int i = 0;
  for (UINT id : ids) {
    auto* radio = qobject_cast<QAbstractButton*>(dx.PrepareCtrl(static_cast<int>(id)));
    if (radio && dx.Saving()) {
      if (radio->isChecked()) value = i;
    } else if (radio) {
      // An exclusive group refuses to uncheck its checked button; -1 must clear it.
      QButtonGroup* group = radio->group();
      const bool exclusive = group ? group->exclusive() : radio->autoExclusive();
      if (group) group->setExclusive(false); else radio->setAutoExclusive(false);
      radio->setChecked(value == i);
      if (group) group->setExclusive(exclusive); else radio->setAutoExclusive(exclusive);
    }
    ++i;
  }
}

void ValidateRange(DialogExchange& dx, int value, int minimum, int maximum) {
  if (dx.Saving() && (value < minimum || value > maximum)) dx.Refuse(ddx::IntRangeMessage(minimum, maximum));
}

void ValidateRange(DialogExchange& dx, float value, float minimum, float maximum) {
  if (dx.Saving() && (value < minimum || value > maximum)) dx.Refuse(ddx::FloatRangeMessage(minimum, maximum));
}

QWidget* TemplateBuilder::Place(QWidget* control, int id, QRect units) {
  if (id != 0) control->setObjectName(QString::number(id));
  control->setGeometry(DialogUnitsToPixels(units, m_parent->font()));
  return control;
}

QLabel* TemplateBuilder::Label(const char* text, QRect units) {
  auto* label = new QLabel(QString::fromUtf8(text), m_parent);
  Place(label, 0, units);
  return label;
}

QWidget* TemplateBuilder::Group(const char* text, QRect units) {
  auto* group = new QGroupBox(QString::fromUtf8(text), m_parent);
  Place(group, 0, units);
  group->lower();  // behind the controls placed over it
  return group;
}

QFrame* TemplateBuilder::Frame(int id, QRect units) {
  auto* frame = new QFrame(m_parent);
  frame->setFrameShape(QFrame::Box);
  Place(frame, id, units);
  return frame;
}

QLineEdit* TemplateBuilder::Edit(int id, QRect units) {
  auto* edit = new QLineEdit(m_parent);
  Place(edit, id, units);
  return edit;
}

QComboBox* TemplateBuilder::DropList(int id, QRect units, QComboBox* combo) {
  if (!combo) combo = new QComboBox(m_parent);
  combo->setParent(m_parent);
  Place(combo, id, units);
  combo->resize(combo->width(), combo->sizeHint().height());
  return combo;
}

QPushButton* TemplateBuilder::Button(int id, const char* text, QRect units) {
  auto* button = new QPushButton(QString::fromUtf8(text), m_parent);
  button->setAutoDefault(false);
  Place(button, id, units);
  return button;
}

QCheckBox* TemplateBuilder::Check(int id, const char* text, QRect units) {
  auto* box = new QCheckBox(QString::fromUtf8(text), m_parent);
  Place(box, id, units);
  return box;
}

QRadioButton* TemplateBuilder::Radio(int id, const char* text, QRect units, QButtonGroup* group) {
  auto* radio = new QRadioButton(QString::fromUtf8(text), m_parent);
  Place(radio, id, units);
  if (group) group->addButton(radio);
  return radio;
}

CDialog::CDialog(UINT templateId, QSize templateUnits, const char* caption, QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {
  setWindowTitle(QString::fromUtf8(caption));
  setFixedSize(DialogUnitsToPixels(templateUnits, font()));
}

int CDialog::DoModal() {
  OnInitDialog();
  return exec();
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  return RunExchange(this, bSaveAndValidate != FALSE, [this](DialogExchange& dx) { DoDataExchange(dx); }) ? TRUE
                                                                                                         : FALSE;
}

void CDialog::DoDataExchange(DialogExchange&) {}

QRect CDialog::ControlRect(int id) const {
  QWidget* control = GetDlgItem(id);
  return control ? control->geometry() : QRect();
}

void CDialog::AddOkCancel(QRect okUnits, QRect cancelUnits) {
  QPushButton* ok = m_builder.Button(IDOK, "OK", okUnits);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  QPushButton* cancel = m_builder.Button(IDCANCEL, "Cancel", cancelUnits);
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}
