/*
 * Builds modal dialogs whose controls are laid out in dialog units and whose values move between
 * the controls and the dialog's members. A dialog makes its controls through m_builder, which
 * scales them with the dialog's font and names those that have an id. DoModal then loads the
 * values, widens the dialog where texts need it and runs the event loop. OK stores the values and
 * closes only when the exchange accepts them; Cancel closes without storing.
 */
#include "editor/Dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include "editor/DialogUnits.h"
#include "editor/QtText.h"
#include "editor/TemplateFit.h"
#include "platform/mfc/DataExchange.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

void MakeReadOnly(QLineEdit* edit) {
  edit->setReadOnly(true);
  QPalette palette = edit->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
  edit->setPalette(palette);
}

// Id 0 leaves the control unnamed, as for labels and group boxes. The scale comes from the
// parent's font, which the dialog's own size is computed from too, so controls and dialog stay in
// proportion.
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

// The height in units gives way to the combo's size hint. A combo passed in moves to the builder's
// parent, which then owns it.
QComboBox* TemplateBuilder::DropList(int id, QRect units, QComboBox* combo) {
  if (!combo) combo = new QComboBox(m_parent);
  combo->setParent(m_parent);
  Place(combo, id, units);
  combo->resize(combo->width(), combo->sizeHint().height());
  return combo;
}

QPushButton* TemplateBuilder::Button(int id, const char* text, QRect units) {
  auto* button = new QPushButton(QString::fromUtf8(text), m_parent);
  // Qt makes push buttons in a dialog auto-default, so a focused one would take Enter from the
  // default button.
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

// Loading comes first, so that whatever an override of OnInitDialog adds or changes is in place
// when the texts are measured.
int CDialog::DoModal() {
  OnInitDialog();
  FitToTexts();
  return exec();
}

void CDialog::FitToTexts() {
  // exec() shows the dialog and so comes here again through showEvent; the flag keeps the dialog
  // from being widened twice.
  if (m_fitted) return;
  m_fitted = true;
  if (const int grown = FitTemplateToTexts(*this); grown > 0) setFixedSize(width() + grown, height());
}

void CDialog::showEvent(QShowEvent* event) {
  FitToTexts();
  QDialog::showEvent(event);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// A refused value leaves the dialog open. EndDialog calls done() directly, because accept() is
// overridden to call OnOK and closing through it would recurse.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  return RunDataExchange(this, bSaveAndValidate, [this](CDataExchange* pDX) { DoDataExchange(pDX); });
}

void CDialog::DoDataExchange(CDataExchange*) {}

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
