/*
 * Builds the two settings pages and moves their contents to and from the document's settings. A
 * path page keeps no members for its texts: a table of rows drives both directions, straight
 * between edit controls and settings. The Misc page goes through members, loading the settings
 * before the controls are filled and saving them after the controls are read. Edit controls and
 * buttons carry their id as object name, by which they are found again. Edits made by AddEdit
 * report changes, and UpdateData silences them while it fills the controls.
 */
#include "editor/CoursePages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/Dialog.h"
#include "editor/DialogUnits.h"
#include "editor/LightSheet.h"
#include "editor/QtText.h"
#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "platform/ui/Prompt.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace {
constexpr int kEditWidthUnits = 246;

// Where a row of "Input/Output Files" stands: its label and its group box.
struct PathRowLayout {
  const char* label;
  // Index into kInOutGroups.
  int group;
};
constexpr const char* kInOutGroups[] = {"Output", "Terrain", "Objects", "Structures", "Misc"};
// Runs parallel to kInOutFilesRows: entry i labels and places table row i, so a row added, removed
// or moved there needs the same change here. Rows of one group need not be neighbours: entry 11,
// "Tournament", goes to group 3, "Structures", though entries 9, 10 and 12 go to "Misc".
constexpr PathRowLayout kInOutLayout[22] = {
    {"Library", 0},           {"Course (crs)", 0},           {"Intermediate (dat)", 0},
    {"Terrain Files", 1},     {"Object Placement", 2},       {"HI LOD Trees", 2},
    {"Med LOD Trees", 2},     {"Low LOD Trees", 2},          {"Structures Files", 3},
    {"Position File (ini)", 4}, {"Situation File (stn)", 4}, {"Tournament", 3},
    {"Lie Indicator Bitmaps", 4}, {"Gallery Files", 4},      {"Reflection Files", 4},
    {"Lighting Files", 4},    {"Coastline Files", 4},        {"Terrain Textures", 1},
    {"Object Textures", 2},   {"Structure Textures", 3},     {"Tournament Textures", 3},
    {"Sound Files", 4},
};

// The settings of the Misc page, section "Misc".
constexpr const char* kCourseIdKey = "Course Id";
constexpr const char* kCourseWidthKey = "course width";
constexpr const char* kCourseNameKey = "Course Name";
constexpr const char* kLibraryNameKey = "Library Name";
constexpr const char* kCourseHeightKey = "course height";
constexpr const char* kPatchWidthKey = "patch width";
// In the order left, top, right, bottom, which the member arrays in LoadSettings and SaveSettings
// repeat; the loops there pair key and member by index.
constexpr const char* kDgnKeys[4] = {"dgnleft", "dgntop", "dgnright", "dgnbottom"};
constexpr const char* kTreeNamePrefixKey = "Tree name prefix";
constexpr const char* kScaleKey = "scale";
constexpr const char* kTreeShadowDiffuseKey = "Tree shadow diffuse";

// Misc page controls.
enum MiscControl : int {
  // These ids all lie between kFirstEditId and kLastEditId, so AddEdit connects each of them to
  // OnEditChange. The four Dgn ids must stay consecutive, because the constructor counts up from
  // kDgnLeftEdit.
  kCourseNameEdit = 1056,
  kDgnLeftEdit = 1057,
  kDgnTopEdit = 1058,
  kDgnRightEdit = 1059,
  kDgnBottomEdit = 1060,
  kCourseIdEdit = 1061,
  kLibraryIdEdit = 1062,
  kPatchWidthEdit = 1063,
  kCourseWidthEdit = 1064,
  kCourseHeightEdit = 1065,
  kScaleEdit = 1076,
  kTreeShadowDiffuseEdit = 1077,
  kTreeNamePrefixEdit = 1088,
  kLibraryNameEdit = 1123,
};

// The lower bound is above zero, so a scale of 0 or a negative one is refused when the page is
// saved.
constexpr float kMinScale = 0.00001f;
constexpr float kMaxScale = 10000.0f;

QPushButton* AddButton(QWidget* page, const char* text, int id) {
  auto* button = new QPushButton(QString::fromLatin1(text), page);
  button->setObjectName(QString::number(id));
  return button;
}

QLabel* Label(const char* text, QWidget* parent) { return new QLabel(QString::fromLatin1(text), parent); }
}  // namespace

CBaseCoursePage::CBaseCoursePage(CTallowmereDoc* document, UINT templateId, QSize templateUnits,
                                 const CString& caption)
    : CPropertyPage(templateId, templateUnits, caption), m_pDocument(document) {}

BOOL CBaseCoursePage::UpdateData(BOOL bSaveAndValidate) {
  // Values put into the controls are no edits.
  bool previous = m_loading;
  // QLineEdit emits textChanged for setText too, so without this flag merely loading the page
  // would mark the document modified.
  m_loading = !bSaveAndValidate;
  BOOL result = CPropertyPage::UpdateData(bSaveAndValidate);
  // Restores the earlier value instead of plain false, so that a saving call nested in a load does
  // not end the silence of the outer one.
  m_loading = previous;
  return result;
}

// Suits pages whose SaveSettings and LoadSettings work on the controls themselves. A page with
// member fields has to override this and add its DDX calls, as the Misc page does.
void CBaseCoursePage::DoDataExchange(CDataExchange* pDX) {
  if (pDX->m_bSaveAndValidate)
    SaveSettings();
  else
    LoadSettings();
}

// Marks the application's active document, which is looked up at each change, and not m_pDocument;
// with no active document nothing happens.
void CBaseCoursePage::OnEditChange(int) {
  if (CTallowmereDoc* doc = GetAppActiveDocument()) doc->SetModifiedFlag(TRUE);
}

// The edit starts as a child of the page; the page constructors then move it into a group box,
// which keeps both its object name and its connection. An id outside the range gets an edit that
// reports nothing.
QLineEdit* CBaseCoursePage::AddEdit(int id) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::number(id));
  if (id >= kFirstEditId && id <= kLastEditId)
    connect(edit, &QLineEdit::textChanged, this, [this, id] {
      // Tested when the signal arrives, not when it is connected, so one connection serves both
      // loading and typing.
      if (!m_loading) OnEditChange(id);
    });
  return edit;
}

CBasePathPage::CBasePathPage(CTallowmereDoc* document, UINT templateId, QSize templateUnits,
                             const CString& caption, const PathRowC* rows)
    : CBaseCoursePage(document, templateId, templateUnits, caption), m_pRows(rows) {}

void CBasePathPage::SaveSettings() {
  if (m_pDocument) {
    // The table has no stored length: it must end with a row that IsPathTableEnd accepts, or this
    // and the other loops over m_pRows run past it.
    for (const PathRowC* row = m_pRows; !IsPathTableEnd(*row); ++row) {
      auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(row->editId));
      // A row whose edit control cannot be found is written as an empty text, not skipped.
      CString text = edit ? FromQString(edit->text()) : CString();
      WritePathRow(*m_pDocument, *row, text);
    }
  }
  // Reached without a document as well, so the page then counts as unmodified though nothing was
  // stored.
  SetModified(FALSE);
}

void CBasePathPage::LoadSettings() {
  if (!m_pDocument) return;
  for (const PathRowC* row = m_pRows; !IsPathTableEnd(*row); ++row) {
    CString text = ReadPathRow(*m_pDocument, *row);
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(row->editId))) edit->setText(ToQString(text));
  }
}

BOOL CBasePathPage::OnInitDialog() {
  CBaseCoursePage::OnInitDialog();
  return TRUE;
}

// Notify code 0 is a button click. The Browse buttons' clicked handlers call this directly with
// that code, and FindEntry decides whether the id belongs to a row.
bool CBasePathPage::OnCommand(int id, int notifyCode) {
  if (notifyCode != 0 || FindEntry(id) < 0) return false;
  OnBrowse(id);
  return true;
}

void CBasePathPage::OnBrowse(int buttonId) {
  // An unknown button id becomes index -1 and then edit id -1; when no control has that id, the
  // call ends at the next line.
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(GetEditId(FindEntry(buttonId))));
  if (!edit) return;
  CString path = FromQString(edit->text());
  // The new text counts as an edit, since m_loading is not set here. It reaches the settings only
  // when the page is next saved.
  if (ChooseFolder(path, GetEntryExtension(buttonId))) edit->setText(ToQString(path));
}

int CBasePathPage::FindEntry(int buttonId) const {
  for (int i = 0; !IsPathTableEnd(m_pRows[i]); ++i)
    if (m_pRows[i].buttonId == buttonId) return i;
  return -1;
}

int CBasePathPage::GetEditId(int index) const { return index < 0 ? -1 : m_pRows[index].editId; }

CString CBasePathPage::GetEntryExtension(int buttonId) const {
  int index = FindEntry(buttonId);
  return index < 0 ? CString() : PathRowExtension(m_pRows[index].kindWord);
}

CInOutFilesPage::CInOutFilesPage(CTallowmereDoc* document)
    : CBasePathPage(document, kTemplateId, kTemplateUnits, "Input/Output Files", kInOutFilesRows) {
  // 22 rows in five groups fill the template: the spacing is tight.
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(2);
  int labelWidth = 0;
  // The widest label of all groups sets the first column of every grid. The five grids are laid
  // out independently, and this common minimum lines their edit controls up with one another.
  for (const PathRowLayout& row : kInOutLayout)
    labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(QString::fromLatin1(row.label)));
  QGridLayout* grids[std::size(kInOutGroups)];
  for (size_t g = 0; g < std::size(kInOutGroups); ++g) {
    auto* box = new QGroupBox(QString::fromLatin1(kInOutGroups[g]), this);
    grids[g] = new QGridLayout(box);
    grids[g]->setVerticalSpacing(1);
    grids[g]->setContentsMargins(6, 2, 6, 2);
    grids[g]->setColumnMinimumWidth(0, labelWidth);
    layout->addWidget(box);
  }
  // Takes up spare height, so the groups stay together at the top when the page is taller than
  // they need.
  layout->addStretch(1);
  // The width is given in dialog units and depends on the page's font, so it is converted here
  // rather than stored in pixels.
  int editWidth = DialogUnitsToPixels(QSize(kEditWidthUnits, 0), font()).width();
  for (int i = 0; !IsPathTableEnd(m_pRows[i]); ++i) {
    const PathRowC& row = m_pRows[i];
    QGridLayout* grid = grids[kInOutLayout[i].group];
    QWidget* box = grid->parentWidget();
    // rowCount lies past the rows in use, so each table row is appended to its own group's grid,
    // even when rows of other groups came in between.
    int line = grid->rowCount();
    grid->addWidget(Label(kInOutLayout[i].label, box), line, 0);
    QLineEdit* edit = AddEdit(row.editId);
    edit->setParent(box);
    edit->setMinimumWidth(editWidth);
    grid->addWidget(edit, line, 1);
    QPushButton* browse = AddButton(box, "Browse", row.buttonId);
    // The id is captured by value, because row is a reference local to this loop pass and the
    // click comes long after.
    connect(browse, &QPushButton::clicked, this, [this, id = row.buttonId] { OnCommand(id, 0); });
    grid->addWidget(browse, line, 2);
  }
}

CMiscOptionsPage::CMiscOptionsPage(CTallowmereDoc* document)
    : CBaseCoursePage(document, kTemplateId, kTemplateUnits, "Misc") {
  auto* layout = new QGridLayout(this);
  // Makes a titled box together with its grid; the box owns the grid, and the caller places the
  // box on the page.
  auto group = [this](const char* title) {
    auto* box = new QGroupBox(QString::fromLatin1(title), this);
    return std::pair{box, new QGridLayout(box)};
  };
  auto edit = [this](QWidget* box, int id) {
    QLineEdit* e = AddEdit(id);
    e->setParent(box);
    return e;
  };

  auto [guids, guidGrid] = group("GUID's");
  guidGrid->addWidget(Label("Course", guids), 0, 0);
  guidGrid->addWidget(edit(guids, kCourseIdEdit), 0, 1);
  guidGrid->addWidget(Label("Library", guids), 1, 0);
  guidGrid->addWidget(edit(guids, kLibraryIdEdit), 1, 1);
  layout->addWidget(guids, 0, 0, 1, 2);

  auto [courseName, courseNameGrid] = group("Couse Name");
  courseNameGrid->addWidget(edit(courseName, kCourseNameEdit), 0, 0);
  layout->addWidget(courseName, 1, 0);
  auto [libraryName, libraryNameGrid] = group("Library Name");
  libraryNameGrid->addWidget(edit(libraryName, kLibraryNameEdit), 0, 0);
  layout->addWidget(libraryName, 1, 1);

  auto [dims, dimsGrid] = group("Course Dimensions (in inches)");
  dimsGrid->addWidget(Label("Width", dims), 0, 0);
  dimsGrid->addWidget(edit(dims, kCourseWidthEdit), 0, 1);
  dimsGrid->addWidget(Label("Height", dims), 1, 0);
  dimsGrid->addWidget(edit(dims, kCourseHeightEdit), 1, 1);
  dimsGrid->addWidget(Label("Patch Size (inches)", dims), 2, 0);
  dimsGrid->addWidget(edit(dims, kPatchWidthEdit), 2, 1);
  layout->addWidget(dims, 2, 0);

  auto [dgn, dgnGrid] = group("Dgn Dimensions");
  const char* dgnLabels[4] = {"Left", "Top", "Right", "Bottom"};
  for (int i = 0; i < 4; ++i) {
    dgnGrid->addWidget(Label(dgnLabels[i], dgn), i, 0);
    // Counts from 1057 to 1060, matching the labels Left, Top, Right and Bottom.
    QLineEdit* e = edit(dgn, kDgnLeftEdit + i);
    // The user cannot type here: these texts come from the settings, and the Reset button is the
    // page's way to empty them.
    MakeReadOnly(e);
    dgnGrid->addWidget(e, i, 1);
  }
  QPushButton* reset = AddButton(dgn, "Reset", kResetButton);
  connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
  dgnGrid->addWidget(reset, 4, 1);
  layout->addWidget(dgn, 2, 1);

  auto [general, generalGrid] = group("General Options");
  generalGrid->addWidget(Label("Text to remove from placement object name", general), 0, 0);
  generalGrid->addWidget(edit(general, kTreeNamePrefixEdit), 0, 1);
  generalGrid->addWidget(Label("Scale", general), 1, 0);
  generalGrid->addWidget(edit(general, kScaleEdit), 1, 1);
  QLabel* diffuseLabel = Label("Diffuse multiplier for trees in a shadow", general);
  QLineEdit* diffuse = edit(general, kTreeShadowDiffuseEdit);
  // The diffuse label and edit are hidden but still exist, so DoDataExchange goes on filling and
  // reading the edit and the setting survives a load and save.
  diffuseLabel->setVisible(false);
  diffuse->setVisible(false);
  generalGrid->addWidget(diffuseLabel, 2, 0);
  generalGrid->addWidget(diffuse, 2, 1);
  QPushButton* lights = AddButton(general, "Lights", kLightsButton);
  connect(lights, &QPushButton::clicked, this, [this] { OnLights(); });
  generalGrid->addWidget(lights, 3, 1);
  layout->addWidget(general, 3, 0, 1, 2);
  layout->setRowStretch(4, 1);
}

void CMiscOptionsPage::DoDataExchange(CDataExchange* pDX) {
  // Loading comes first, since the DDX calls below copy the members into the controls and would
  // otherwise show old values.
  if (!pDX->m_bSaveAndValidate) LoadSettings();
  DDX_Text(pDX, kCourseIdEdit, m_strCourseId);
  DDX_Text(pDX, kLibraryIdEdit, m_strLibraryId);
  DDX_Text(pDX, kCourseWidthEdit, m_nCourseWidth);
  DDX_Text(pDX, kCourseNameEdit, m_strCourseName);
  DDX_Text(pDX, kLibraryNameEdit, m_strLibraryName);
  DDX_Text(pDX, kCourseHeightEdit, m_nCourseHeight);
  DDX_Text(pDX, kPatchWidthEdit, m_nPatchWidth);
  // The upper bound is the largest int32_t, so in effect only negative sizes are refused. A patch
  // width of -1 stops the exchange here: the fields above have already taken their new texts,
  // while the settings stay as they were.
  DDV_MinMaxInt(pDX, m_nPatchWidth, 0, 2147483647);
  DDX_Text(pDX, kDgnLeftEdit, m_strDgnLeft);
  DDX_Text(pDX, kDgnTopEdit, m_strDgnTop);
  DDX_Text(pDX, kDgnRightEdit, m_strDgnRight);
  DDX_Text(pDX, kDgnBottomEdit, m_strDgnBottom);
  DDX_Text(pDX, kTreeNamePrefixEdit, m_strTreeNamePrefix);
  DDX_Text(pDX, kScaleEdit, m_fScale);
  DDV_MinMaxFloat(pDX, m_fScale, kMinScale, kMaxScale);
  DDX_Text(pDX, kTreeShadowDiffuseEdit, m_fTreeShadowDiffuse);
  // Last on purpose: a refused value leaves this method by an exception, so the settings are
  // written only after every field has converted and passed its range.
  if (pDX->m_bSaveAndValidate) SaveSettings();
}

void CMiscOptionsPage::LoadSettings() {
  if (!m_pDocument) return;
  IniFileSubstitute& ini = m_pDocument->m_Settings;
  char text[kSettingBufferSize];
  // All reads share one buffer, so each value must be copied or converted before the next read
  // overwrites it.
  auto read = [&](const char* key) { return ini.ReadStr(settings::kMisc, key, text, sizeof text); };
  read(settings::kLibraryId);
  m_strLibraryId = text;
  read(kCourseIdKey);
  m_strCourseId = text;
  read(kCourseNameKey);
  m_strCourseName = text;
  read(kLibraryNameKey);
  m_strLibraryName = text;
  CString* dgn[4] = {&m_strDgnLeft, &m_strDgnTop, &m_strDgnRight, &m_strDgnBottom};
  for (int i = 0; i < 4; ++i) {
    read(kDgnKeys[i]);
    *dgn[i] = text;
  }
  read(kCourseWidthKey);
  m_nCourseWidth = AtoiC(text);
  read(kCourseHeightKey);
  m_nCourseHeight = AtoiC(text);
  read(kPatchWidthKey);
  m_nPatchWidth = AtoiC(text);
  read(kScaleKey);
  m_fScale = static_cast<float>(AtofC(text));
  // Written as a negated comparison so that NaN also falls back to the default.
  if (!(m_fScale > 0.0f)) m_fScale = CTallowmereDoc::kDefaultScale;
  read(kTreeNamePrefixKey);
  m_strTreeNamePrefix = text;
  if (read(kTreeShadowDiffuseKey)) m_fTreeShadowDiffuse = static_cast<float>(AtofC(text));
}

// Writes the members, not the controls. What the user has typed gets here only if an exchange in
// the saving direction has run before.
void CMiscOptionsPage::SaveSettings() {
  if (!m_pDocument) return;
  IniFileSubstitute& ini = m_pDocument->m_Settings;
  ini.WriteStr(settings::kMisc, kCourseNameKey, m_strCourseName);
  ini.WriteStr(settings::kMisc, kLibraryNameKey, m_strLibraryName);
  const CString* dgn[4] = {&m_strDgnLeft, &m_strDgnTop, &m_strDgnRight, &m_strDgnBottom};
  // An empty Dgn text leaves the stored value alone, so this method cannot clear one; OnReset
  // writes the empty texts itself.
  for (int i = 0; i < 4; ++i)
    if (!dgn[i]->IsEmpty()) ini.WriteStr(settings::kMisc, kDgnKeys[i], *dgn[i]);
  ini.WriteStr(settings::kMisc, settings::kLibraryId, m_strLibraryId);
  ini.WriteStr(settings::kMisc, kCourseIdKey, m_strCourseId);
  ini.WriteNum(settings::kMisc, kCourseWidthKey, m_nCourseWidth);
  ini.WriteNum(settings::kMisc, kCourseHeightKey, m_nCourseHeight);
  ini.WriteNum(settings::kMisc, kPatchWidthKey, m_nPatchWidth);
  ini.WriteFloat(settings::kMisc, kScaleKey, m_fScale);
  ini.WriteStr(settings::kMisc, kTreeNamePrefixKey, m_strTreeNamePrefix);
  ini.WriteFloat(settings::kMisc, kTreeShadowDiffuseKey, m_fTreeShadowDiffuse);
}

void CMiscOptionsPage::OnOK() {
  SaveSettings();
  CBaseCoursePage::OnOK();
}

// The order matters. The page is saved first so that the reload at the end brings back the other
// fields as typed. Saving after the Dgn keys were emptied would write the old texts back from the
// members.
void CMiscOptionsPage::OnReset() {
  UpdateData(TRUE);
  if (m_pDocument) {
    IniFileSubstitute& ini = m_pDocument->m_Settings;
    for (const char* key : kDgnKeys) ini.WriteStr(settings::kMisc, key, "");
    CString dat = ini.ReadString(settings::kIntermediateFiles, settings::kDatFile, CTallowmereDoc::kDatFileReadLength);
    // An empty setting, a path that does not exist and a directory are all passed over; only an
    // existing file is removed.
    if (!dat.IsEmpty() && tpath::Exists(dat.c_str()) && !tpath::IsDirectory(dat.c_str())) tpath::Remove(dat.c_str());
  }
  UpdateData(FALSE);
  // The reload ran with change reports silenced, so the page has to be marked explicitly.
  SetModified(TRUE);
}

void CMiscOptionsPage::OnLights() {
  CLightSheet sheet("Lights", this, 0);
  sheet.exec();
}
