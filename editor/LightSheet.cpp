/*
 * Builds a modal dialog with one tab for each light of the current document and moves the settings
 * between the controls and the CLightPage objects. A page holds its light by reference, so the
 * light must outlive the page. DoDataExchange runs in both directions, filling the controls when a
 * page opens and reading them back when it is left or OK is pressed. On OK, CLightSheet::accept
 * asks the property sheet, which runs OnOK on the opened pages, and there each light is written to
 * the settings store. Controls carry their numeric id as object name, which is how OnEnabled
 * recognises them.
 */
#include "editor/LightSheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/QtText.h"
#include "library/Lights.h"
#include "library/TallowmereDoc.h"
#include "resources/StringTable.h"

namespace {
// Both arms of the conditional are compiled for each W, so W needs a constructor taking a text and
// a parent as well as one taking the parent alone.
template <class W>
W* Control(QWidget* parent, UINT id, const char* text = nullptr) {
  auto* w = text ? new W(QString::fromLatin1(text), parent) : new W(parent);
  w->setObjectName(QString::number(id));
  return w;
}

// A group box of three number edits.
QGroupBox* Triple(QWidget* page, const char* title, const char* const labels[3], const UINT ids[3]) {
  auto* box = new QGroupBox(QString::fromLatin1(title), page);
  auto* grid = new QGridLayout(box);
  for (int i = 0; i < 3; ++i) {
    // Label and edit alternate along row 0: for i = 2 the label lands in column 4 and its edit in
    // column 5. The labels get no object name, so OnEnabled passes them over.
    grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), box), 0, 2 * i);
    grid->addWidget(Control<QLineEdit>(box, ids[i]), 0, 2 * i + 1);
  }
  return box;
}

constexpr const char* kRgb[3] = {"Red", "Green", "Blue"};
constexpr const char* kXyz[3] = {"X", "Y", "Z"};
}  // namespace

// The light's number doubles as the string id of the tab caption.
CLightPageWnd::CLightPageWnd(CLightPage& light)
    : CPropertyPage(CLightPage::kDialogId, kTemplateUnits, LoadStringId(static_cast<UINT>(light.m_nLightNumber))),
      m_light(light) {
  auto* layout = new QVBoxLayout(this);
  auto* enabled = Control<QCheckBox>(this, CLightPage::kEnabledCheck, "Enabled");
  connect(enabled, &QCheckBox::clicked, this, [this] { OnEnabled(); });
  layout->addWidget(enabled);

  const UINT color[3] = {CLightPage::kColorRed, CLightPage::kColorGreen, CLightPage::kColorBlue};
  layout->addWidget(Triple(this, "Color", kRgb, color));
  const UINT direction[3] = {CLightPage::kDirectionX, CLightPage::kDirectionY, CLightPage::kDirectionZ};
  layout->addWidget(Triple(this, "Direction", kXyz, direction));
  const UINT ambient[3] = {CLightPage::kAmbientRed, CLightPage::kAmbientGreen, CLightPage::kAmbientBlue};
  layout->addWidget(Triple(this, "Ambient", kRgb, ambient));

  auto* contrast = new QGroupBox(this);
  auto* contrastLayout = new QVBoxLayout(contrast);
  const char* contrastTexts[3] = {"None", "Hermite function", "Hermite spread spread to clamp range"};
  // Radio buttons under one parent exclude each other, so this group and the lambert group below
  // need separate boxes to keep their choices independent. The texts must stay in the order of
  // kContrastRadios, the array that DDX_Radio also works over.
  for (int i = 0; i < 3; ++i) contrastLayout->addWidget(Control<QRadioButton>(contrast, kContrastRadios[i], contrastTexts[i]));
  layout->addWidget(contrast);

  layout->addWidget(Control<QCheckBox>(this, CLightPage::kVertexColorOnlyCheck,
                                       "Use vertex color only (Check in Light 1 for Structures, Light 2 for Terrain)"));

  auto* lambert = new QGroupBox(this);
  auto* lambertLayout = new QVBoxLayout(lambert);
  const char* lambertTexts[2] = {"Dot Product", "(1 + Dot) / 2"};
  for (int i = 0; i < 2; ++i) lambertLayout->addWidget(Control<QRadioButton>(lambert, kLambertRadios[i], lambertTexts[i]));
  layout->addWidget(lambert);

  auto* clamp = new QGroupBox(QStringLiteral("Values used by all lights (if you set it here, you set it for all)"), this);
  auto* clampGrid = new QGridLayout(clamp);
  clampGrid->addWidget(new QLabel(QStringLiteral("Max"), clamp), 0, 0);
  clampGrid->addWidget(Control<QLineEdit>(clamp, CLightPage::kClampMaxControl), 0, 1);
  clampGrid->addWidget(new QLabel(QStringLiteral("Min"), clamp), 0, 2);
  clampGrid->addWidget(Control<QLineEdit>(clamp, CLightPage::kClampMinControl), 0, 3);
  layout->addWidget(clamp);
  layout->addStretch(1);
}

void CLightPageWnd::DoDataExchange(CDataExchange* pDX) {
  // The ranges come in exchange order; the Enabled box stands between the
  // direction and the ambient colour.
  constexpr int kBeforeEnabled = 8;
  // The control id decides the type: the integer fields are tried first, then the float fields,
  // and an id known to neither is skipped. The range check directly follows the exchange of the
  // same control, as MFC's DDV routines expect.
  auto exchange = [&](const LightControlRange& range) {
    int id = static_cast<int>(range.controlId);
    if (int32_t* field = m_light.IntField(range.controlId)) {
      DDX_Text(pDX, id, *field);
      DDV_MinMaxInt(pDX, *field, static_cast<int>(range.minimum), static_cast<int>(range.maximum));
    } else if (float* value = m_light.FloatField(range.controlId)) {
      DDX_Text(pDX, id, *value);
      DDV_MinMaxFloat(pDX, *value, static_cast<float>(range.minimum), static_cast<float>(range.maximum));
    }
  };
  for (int i = 0; i < kBeforeEnabled; ++i) exchange(kLightControlRanges[i]);
  DDX_Check(pDX, CLightPage::kEnabledCheck, m_light.m_bEnabled);
  // Resumes at index 8 and runs to the end of the table. A range appended there needs no change
  // here, but one inserted among the first eight also needs a new kBeforeEnabled.
  for (size_t i = kBeforeEnabled; i < std::size(kLightControlRanges); ++i) exchange(kLightControlRanges[i]);
  DDX_Radio(pDX, kContrastRadios, m_light.m_nContrastFunc);
  DDX_Check(pDX, CLightPage::kVertexColorOnlyCheck, m_light.m_bVertexColorOnly);
  DDX_Radio(pDX, kLambertRadios, m_light.m_nLambertType);
  // Needed after loading, because setting a check box from code does not emit clicked, so the
  // connected handler would not run.
  OnEnabled();
}

// The sheet calls this for pages that have a window, so a light whose tab was never opened is not
// saved.
void CLightPageWnd::OnOK() {
  CPropertyPage::OnOK();
  m_light.SaveToIni();
}

void CLightPageWnd::OnEnabled() {
  auto* check = qobject_cast<QCheckBox*>(GetDlgItem(CLightPage::kEnabledCheck));
  bool on = check && check->isChecked();
  // The search is recursive and so reaches the controls inside the group boxes. An object name
  // that is empty or not a number from 0 to 65534 leaves its widget as it is, and the check box
  // itself is excluded so that it can be ticked again.
  for (QWidget* control : findChildren<QWidget*>()) {
    bool isId = false;
    int id = control->objectName().toInt(&isId);
    if (isId && id >= 0 && id <= 65534 && control != check) control->setEnabled(on);
  }
}

CLightSheet::CLightSheet(const CString& caption, QWidget* parent, int firstPage) : QDialog(parent) {
  setWindowTitle(ToQString(caption));
  auto* layout = new QVBoxLayout(this);
  m_sheet = new CPropertySheet(this);
  // Every light's tab stays in sight: the sheet is as wide as its tabs.
  m_sheet->setUsesScrollButtons(false);
  if (CTallowmereDoc* doc = GetDoc())
    for (CLightPage* light : LightSheetPages(*doc)) m_sheet->AddPage(new CLightPageWnd(*light));
  // Page 0 is already current once added. An index past the end is ignored: with seven pages, 6
  // selects the last and 7 changes nothing.
  if (firstPage > 0 && firstPage < m_sheet->count()) m_sheet->setCurrentIndex(firstPage);
  layout->addWidget(m_sheet);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
  // The pointer names QDialog::accept, but the call is virtual and so arrives at
  // CLightSheet::accept.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void CLightSheet::accept() {
  if (m_sheet->PressOK()) QDialog::accept();
}
