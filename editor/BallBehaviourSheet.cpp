/*
 * Builds a tabbed dialog for editing how a ball behaves on a texture, with one page per lie. The
 * surface type selects a table of pages, and each page works directly on one lie inside the
 * texture, so the texture must outlive the sheet. Data moves through UpdateData: TRUE stores the
 * controls in the lie, FALSE shows the lie in the controls. The sheet saves the active page before
 * another takes its place, and a refused value keeps the user on that page. Pages are filled on
 * their first activation, not when they are constructed.
 */
#include "editor/BallBehaviourSheet.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/BitmapDialog.h"
#include "editor/PainterDC.h"
#include "editor/QtText.h"
#include "editor/SoundDialogs.h"
#include "library/FileKinds.h"
#include "library/items/BallPresets.h"
#include "library/items/LibTexture.h"
#include "resources/StringTable.h"
#include "shared/TextureFlags.h"

namespace {
// The coefficient edits in the order they are exchanged, with their ranges.
// Index 5 has no control: it follows index 4.
struct CoefField {
  int id;
  // Position in the lie's m_Coefs, which is independent of the row's place in the table.
  int index;
  float minimum;
  float maximum;
  const char* label;
  QRect units;  // the edit; its label from its group's left edge to the edit
};
// The two columns of groups: where their labels start and their edits stand.
constexpr int kLeftLabel = 18, kLeftEdit = 84, kRightLabel = 143, kRightEdit = 221;
// The row order matters: it decides which values are already stored when a later one is refused,
// and kKineticIndex below counts on it.
constexpr CoefField kCoefFields[] = {
    {1065, LieCoefsC::kSurfaceFriction, 0, 2, "Surface Friction", {kRightEdit, 86, 36, 12}},
    {1064, LieCoefsC::kTerrainDeformation, 0, 1000, "Terrain Deformation", {kRightEdit, 72, 36, 12}},
    {1063, LieCoefsC::kRolling, 0, 10, "Rolling", {kRightEdit, 124, 36, 12}},
    {1062, LieCoefsC::kPrecession, 0, 1, "Precession", {kRightEdit, 110, 36, 12}},
    {1060, LieCoefsC::kKinetic, 0, 1, "Kinetic (putting)", {kLeftEdit, 110, 40, 12}},
    {1059, LieCoefsC::kSpinGrip, 0, 1, "Spin Grip", {kRightEdit, 58, 36, 12}},
    {1058, LieCoefsC::kRestitution, -1, 1, "Restitution", {kRightEdit, 44, 36, 12}},
    {1057, LieCoefsC::kClubSpin, 0, 1, "Spin", {kLeftEdit, 58, 40, 12}},
    {1056, LieCoefsC::kClubVelocity, 0, 1, "Velocity", {kLeftEdit, 44, 40, 12}},
};
// Must be changed along with the table if a row is added or removed ahead of Kinetic.
constexpr int kKineticIndex = 4;  // kCoefFields[4]: index 5 follows it

// Pages of a surface type: caption and lie index, in tab order.
struct PageDef {
  UINT caption;
  int lie;
};
// Tab order differs from lie order: the first tab, light, edits lie 1 and the second, medium,
// edits lie 0. A page index must therefore not be used as a lie index.
constexpr PageDef kRoughPages[] = {{ids::kLightRough, 1}, {ids::kMediumRough, 0}, {ids::kDeepRough, 2}};
constexpr PageDef kWeedroughPages[] = {
    {ids::kLightWeedrough, 1}, {ids::kMediumWeedrough, 0}, {ids::kDeepWeedrough, 2}};
constexpr PageDef kSandPages[] = {
    {ids::kLightSand, 1}, {ids::kMediumSand, 0}, {ids::kDeepSand, 2}, {ids::kBuriedSand, 3}};
constexpr PageDef kNormalPages[] = {{ids::kNormalLie, 0}};

// The first matching flag wins, so a type with both rough and sand set gets the rough pages. The
// span points at constant tables and stays valid.
std::span<const PageDef> PagesOf(uint32_t type) {
  if (type & TextureTypeFlags::kRough) return kRoughPages;
  if (type & TextureTypeFlags::kWeedrough) return kWeedroughPages;
  if (type & TextureTypeFlags::kSand) return kSandPages;
  return kNormalPages;
}
}  // namespace

CBallBehaviorPage::CBallBehaviorPage(CLieIndicator* lie, UINT captionId)
    : CPropertyPage(kTemplateId, {275, 227}, LoadStringId(captionId)),
      m_pSound(new CSoundCombo(this)),
      m_pLie(lie) {
  m_strLieText = lie->m_strLieText;
  TemplateBuilder builder(this);
  builder.Group("Ball Behavior Coefficients", {7, 7, 261, 134});
  m_pPresets = builder.DropList(kPresetId, {14, 18, 150, 120});
  // Qt emits activated for a choice by the user and not for setCurrentIndex, so OnKillFocusCoef
  // can select a preset without loading it back into the lie.
  connect(m_pPresets, &QComboBox::activated, this, [this] { OnSelChangePreset(); });
  builder.Group("Impact with club", {12, 34, 120, 40});
  builder.Group("Transition from bounce to roll", {12, 100, 120, 26});
  builder.Group("Ground collision", {137, 34, 126, 66});
  builder.Group("Pure Rolling", {137, 100, 126, 38});
  for (const CoefField& field : kCoefFields) {
    // The edit's x tells the column. A left edit at 84 gets a label from 18 that is 84 - 3 - 18 =
    // 63 wide; a right one at 221 gets 75 from 143.
    const int labelLeft = field.units.x() == kLeftEdit ? kLeftLabel : kRightLabel;
    builder.Label(field.label, {labelLeft, field.units.y() + 2, field.units.x() - 3 - labelLeft, 8});
    QLineEdit* edit = builder.Edit(field.id, field.units);
    // Just the coefficient edits are watched, so leaving the lie text or a list does not start a
    // preset search.
    edit->installEventFilter(this);
    m_coefEdits.push_back(edit);
  }
  builder.Group("Misc", {7, 146, 170, 74});
  builder.Label("Game Lie Text", {14, 160, 60, 8});
  builder.Edit(kLieTextId, {76, 158, 94, 12});
  builder.Label("Sound", {14, 180, 60, 8});
  builder.DropList(kSoundId, {76, 178, 94, 100}, m_pSound);
  builder.Group("Lie Indicator", {182, 146, 86, 74});
  builder.Frame(kIndicatorFrameId, {205, 157, 40, 40});
  QPushButton* change = builder.Button(kChangeIndicatorId, "Change", {205, 200, 40, 14});
  connect(change, &QPushButton::clicked, this, [this] { OnChangeIndicator(); });
}

BOOL CBallBehaviorPage::UpdateData(BOOL bSaveAndValidate) {
  return RunDataExchange(this, bSaveAndValidate, [this](CDataExchange* pDX) { DoDataExchange(pDX); });
}

// Serves both directions. The lie text passes through the page's own m_strLieText, while the
// coefficients are exchanged with the lie itself.
void CBallBehaviorPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, kLieTextId, m_strLieText);
  int n = 0;
  for (const CoefField& field : kCoefFields) {
    // Straight into the lie: an out-of-range value is stored before it is refused.
    float& coef = m_pLie->m_Coefs[field.index];
    DDX_Text(pDX, field.id, coef);
    DDV_MinMaxFloat(pDX, coef, field.minimum, field.maximum);
    // Runs when loading as well as saving, so merely showing a page already makes the copy equal
    // to the kinetic coefficient.
    if (n++ == kKineticIndex) m_pLie->m_Coefs[LieCoefsC::kKineticCopy] = m_pLie->m_Coefs[LieCoefsC::kKinetic];
  }
  m_pLie->m_strLieText = m_strLieText;
  // Saving only: OnInitDialog loads the page before it fills the sound list, and reading the list
  // then would replace the lie's sound with a selection nobody made.
  if (pDX->m_bSaveAndValidate) m_pLie->SetSoundRef(m_pSound->GetCurrent());
}

BOOL CBallBehaviorPage::OnInitDialog() {
  if (m_initialised) return TRUE;
  m_initialised = true;
  UpdateData(FALSE);
  m_pSound->Fill(m_pLie->m_Sound, false);
  // Names are added in preset order, so a list position is also the preset's index;
  // OnSelChangePreset depends on this.
  for (int i = 0; i < BallPresetTable::kCount; ++i)
    m_pPresets->addItem(ToQString(LoadStringId(BallPresetTable::NameId(i))));
  const int preset = FindPreset(m_pLie->m_Coefs);
  m_pPresets->setCurrentIndex(preset < 0 ? BallPresetTable::kUserDefined : preset);
  return TRUE;
}

int CBallBehaviorPage::FindPreset(const LieCoefsC& coefs) { return BallPresetTable::Find(coefs); }

void CBallBehaviorPage::OnKillFocusCoef() {
  // A refused value leaves what was stored before it; the preset follows that.
  UpdateData(TRUE);
  const int preset = FindPreset(m_pLie->m_Coefs);
  if (preset < 0) {
    m_pPresets->setCurrentIndex(BallPresetTable::kUserDefined);
    // The coefficients match no named preset, so the user-defined entry takes them over and the
    // selected entry agrees with the lie.
    BallPresetTable::SetUserDefined(m_pLie->m_Coefs);
  } else {
    m_pPresets->setCurrentIndex(preset);
  }
}

void CBallBehaviorPage::OnSelChangePreset() {
  const int selected = m_pPresets->currentIndex();
  // The list answers -1 when nothing is selected.
  if (selected < 0 || selected >= BallPresetTable::kCount) return;
  GetBallPreset(m_pLie->m_Coefs, selected);
  // Shows the new coefficients, and the exchange also brings the kinetic copy into line.
  UpdateData(FALSE);
}

void CBallBehaviorPage::OnChangeIndicator() {
  CBitmapDialog dialog(kFileLieIndicator, TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, nullptr,
                       this);
  // Cancelling leaves the present indicator untouched.
  if (dialog.DoModal() != IDOK) return;
  m_pLie->LoadIndicatorBitmap(dialog.GetPathName());
  // Asks for a repaint; paintEvent then draws the new bitmap.
  update();
}

bool CBallBehaviorPage::eventFilter(QObject* watched, QEvent* event) {
  // The message of a refused value takes the focus too: no second round.
  if (event->type() == QEvent::FocusOut && !m_inKillFocus) {
    m_inKillFocus = true;
    OnKillFocusCoef();
    m_inKillFocus = false;
  }
  // The event is passed on in every case, so the edit still does its own focus handling.
  return CPropertyPage::eventFilter(watched, event);
}

void CBallBehaviorPage::paintEvent(QPaintEvent* event) {
  // The base class paints first, so the indicator is drawn on top of the page's background.
  CPropertyPage::paintEvent(event);
  QWidget* frame = FindDlgItem(this, kIndicatorFrameId);
  if (!frame) return;
  QPainter painter(this);
  PainterDC dc(painter);
  m_pLie->DrawCentred(&dc, ToRECT(frame->geometry()));
}

CBallBaviorSheet::CBallBaviorSheet(CLibTexture* texture, UINT captionId, QWidget* parent, int firstPage)
    : QDialog(parent), m_pTexture(texture), m_tabs(new QTabWidget(this)), m_firstPage(firstPage) {
  setWindowTitle(ToQString(LoadStringId(captionId)));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QString::number(IDOK));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QString::number(IDCANCEL));
  // Keeps Cancel from becoming the default button when it has the focus, so Enter does not trigger
  // it.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Pages are added before the signal is connected: the first tab becomes current at once, and
  // that must not activate a page yet. DoModal does so through SetActivePage.
  AddPages();
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    // Going back to the refused page emits this signal again, and m_reverting keeps that from
    // saving or loading anything. The index is -1 when no tab is left.
    if (m_reverting || index < 0) return;
    CBallBehaviorPage* previous = m_active;
    if (previous && previous != GetPage(index) && !previous->UpdateData(TRUE)) {
      // The page left refused its data: the sheet stays on it.
      m_reverting = true;
      m_tabs->setCurrentWidget(previous);
      m_reverting = false;
      return;
    }
    Activate(GetPage(index));
  });
}

CBallBaviorSheet::~CBallBaviorSheet() {
  // Removing a page changes the current tab: nothing may be exchanged now.
  disconnect(m_tabs, nullptr, this, nullptr);
  m_active = nullptr;
  // The pages go while m_tabs still exists, so each one detaches itself from the tab widget and is
  // not deleted a second time with it.
  for (auto page = m_pages.rbegin(); page != m_pages.rend(); ++page) delete *page;
}

void CBallBaviorSheet::AddPages() {
  for (const PageDef& def : PagesOf(m_pTexture->m_nType)) {
    auto* page = new CBallBehaviorPage(&m_pTexture->m_Lies[def.lie], def.caption);
    // m_pages and the tabs grow together, so one index fits both; GetPage relies on that when
    // given a tab index.
    m_pages.push_back(page);
    m_tabs->addTab(page, ToQString(page->GetCaption()));
  }
}

void CBallBaviorSheet::Activate(CBallBehaviorPage* page) {
  // Replaces the active page without saving the former one; that has to happen before the call.
  m_active = page;
  // The first activation initialises the page; a later one loads it again.
  if (!page->Initialised())
    page->OnInitDialog();
  else
    page->UpdateData(FALSE);
}

bool CBallBaviorSheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return false;
  // Selecting the tab that is already current emits no signal, so the page is activated here. This
  // is how the first page gets its data when the sheet opens.
  if (m_tabs->currentIndex() == index) {
    if (m_active != GetPage(index)) Activate(GetPage(index));
    return true;
  }
  m_tabs->setCurrentIndex(index);
  // The signal handler has run by now. If the former page refused its data, m_active is still that
  // page and the answer is false.
  return m_active == GetPage(index);
}

int CBallBaviorSheet::DoModal() {
  // An index past the last page falls back to the first: a normal surface has one page, so a
  // request for page 2 opens page 0.
  SetActivePage(m_firstPage < GetPageCount() ? m_firstPage : 0);
  return exec();
}

void CBallBaviorSheet::OnOK() {
  // Only the active page can hold unsaved input, as the others were saved when they were left.
  if (m_active && !m_active->UpdateData(TRUE)) return;
  done(IDOK);
}
