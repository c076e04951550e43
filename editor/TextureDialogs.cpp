/*
 * Implements the modal dialogs that edit a CLibTexture's surface type, render flags and collision
 * settings. Tables pair check boxes with a flag bit and a dialog member, so loops can build the
 * controls and translate flag words. CTexturePropsDlg and COtherTexturePropsDlg write to the
 * texture inside DoDataExchange, whereas CRenderPropsDlg edits a copy of the render properties and
 * assigns it in OnOK. OnTerrainCollisions and OnCollisionProps save the controls before opening
 * another editor, because what opens depends on the current choice.
 */
#include "editor/TextureDialogs.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "editor/BallBehaviourSheet.h"
#include "editor/BitmapDialog.h"
#include "editor/ObjectDialogs.h"
#include "editor/PainterDC.h"
#include "library/FileKinds.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibTexture.h"
#include "platform/ui/Prompt.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"
#include "shared/TextureFlags.h"

namespace {
// The property boxes of dialog 138 and their bits.
struct PropertyBox {
  int id;
  const char* text;
  uint32_t bit;
  // Pointer to member: this->*box.state reaches the dialog's own flag, so one loop serves every
  // box.
  int32_t CTexturePropsDlg::*state;
};
// Row order is also screen order: the constructor places the boxes from y 18 in steps of 13, so
// the sixth lands at 83.
constexpr PropertyBox kPropertyBoxes[] = {
    {1034, "Unplayable", TextureTypeFlags::kUnplayable, &CTexturePropsDlg::m_bUnplayable},
    {1035, "Out of Bounds", TextureTypeFlags::kOutOfBounds, &CTexturePropsDlg::m_bOutOfBounds},
    {1036, "Hazard", TextureTypeFlags::kHazard, &CTexturePropsDlg::m_bHazard},
    {1037, "Dropable", TextureTypeFlags::kDropable, &CTexturePropsDlg::m_bDropable},
    {1038, "Free Drop", TextureTypeFlags::kFreeDrop, &CTexturePropsDlg::m_bFreeDrop},
    {1039, "Ball Disapears", TextureTypeFlags::kBallDisappears, &CTexturePropsDlg::m_bBallDisappears},
};
// Parallel to kTypeRadioIds and kTypeValues: index i means the same type in all three, and m_nType
// holds that index. Reordering one list alone would store a type other than the one shown.
constexpr const char* kTypeTexts[11] = {"Other (non terrain)", "Rough", "Weedrough", "Other Terrain Texture",
                                        "Water",               "Tee Box", "Green",  "Sand",
                                        "Path",                "Fringe",  "Fairway"};

// The check boxes of dialog 263 and their render flags.
struct RenderBox {
  int id;
  const char* text;
  uint32_t bit;
  int32_t CRenderPropsDlg::*state;
};
// The constructor decodes the flags and creates the boxes from this table, and DoDataExchange
// rebuilds the flags from it. The DDX_Check calls, however, name each id and member themselves, so
// a row added here needs its own call there or its box would not be exchanged.
constexpr RenderBox kRenderBoxes[] = {
    {1085, "Alpha", TextureRenderFlags::kAlpha, &CRenderPropsDlg::m_bAlpha},
    {1105, "Double Sided", TextureRenderFlags::kDoubleSided, &CRenderPropsDlg::m_bDoubleSided},
    {1108, "Tournament only", TextureRenderFlags::kTournamentOnly, &CRenderPropsDlg::m_bTournament},
    {1107, "Allow Gallery to stand", TextureRenderFlags::kAllowGallery, &CRenderPropsDlg::m_bAllowGallery},
    {1077, "Non Reflective", TextureRenderFlags::kNonReflective, &CRenderPropsDlg::m_bNonReflective},
    {1110, "Splashable (beach waves)", TextureRenderFlags::kSplashable, &CRenderPropsDlg::m_bSplashable},
    {1111, "Structure", TextureRenderFlags::kStructure, &CRenderPropsDlg::m_bStructure},
    {1112, "First Cut Skirt", TextureRenderFlags::kFirstCutSkirt, &CRenderPropsDlg::m_bFirstCutSkirt},
};
// Parallel to kAddressRadioIds and kAddressBits, indexed by m_nAddress.
constexpr const char* kAddressTexts[6] = {"Wrap (most everything)", "Mirror", "Clamp (for 3D tree leaves)",
                                          "Border", "Mirror Once", "Clamp U (for skirts)"};
// Parallel to kKindRadioIds and kKindBits, indexed by m_nKind.
constexpr const char* kKindTexts[6] = {"None", "Pond", "Stream", "Ocean", "Inner skydome", "Outer skydome"};

// The index of the last listed bit that the word holds, else `none`.
int32_t LastSetBit(uint32_t word, const uint32_t* bits, int first, int count, int32_t none) {
  int32_t index = none;
  // There is no break, so the highest matching index wins: with bits[2] and bits[4] both set the
  // result is 4. Entries before `first` are not tested.
  for (int i = first; i < count; ++i)
    if (word & bits[i]) index = i;
  return index;
}

void ShowBallSheet(CLibTexture* texture, QWidget* parent) {
  CBallBaviorSheet sheet(texture, ids::kBallPropertiesCaption, parent, 0);
  sheet.DoModal();
}
}  // namespace

// Meant to be called from a paintEvent, where Qt allows a QPainter on a widget. The control
// supplies only the rectangle; the picture is painted on the dialog itself.
void DrawTextureInto(CDialog& dialog, CLibTexture& texture, int controlId) {
  QPainter painter(&dialog);
  PainterDC dc(painter);
  texture.DrawCentred(&dc, ToRECT(dialog.ControlRect(controlId)));
}

// Texture properties.

CTexturePropsDlg::CTexturePropsDlg(CLibTexture* texture, QWidget* parent)
    : CDialog(kTemplateId, {329, 245}, "Texture Properties", parent),
      m_strDescription(texture->m_strDescription),
      m_nRed(texture->m_nRippleTint[0]),
      m_nGreen(texture->m_nRippleTint[1]),
      m_nBlue(texture->m_nRippleTint[2]),
      m_pTexture(texture) {
  m_builder.Group("Types", {7, 7, 110, 160});
  auto* types = new QButtonGroup(this);
  for (int i = 0; i < 11; ++i) {
    QRadioButton* radio = m_builder.Radio(static_cast<int>(kTypeRadioIds[i]), kTypeTexts[i], {14, 18 + 13 * i, 100, 10}, types);
    // clicked fires for the user's clicks but not for setChecked, so loading the radios does not
    // run these handlers; OnInitDialog sets the first state of the tint fields instead.
    if (kTypeRadioIds[i] == kOtherTerrainId)
      connect(radio, &QRadioButton::clicked, this, [this] { OnOtherTerrain(); });
    else
      connect(radio, &QRadioButton::clicked, this, [this] { OnTypeRadio(); });
  }
  m_builder.Group("Properties", {124, 7, 100, 96});
  int y = 18;
  for (const PropertyBox& box : kPropertyBoxes) {
    m_builder.Check(box.id, box.text, {131, y, 90, 10});
    y += 13;
  }
  m_builder.Label("Description (Plenwright Only)", {7, 172, 150, 8});
  m_builder.Edit(kDescriptionId, {7, 182, 217, 14});
  // The tint controls are created although hidden, because DoDataExchange still exchanges and
  // range-checks the three edits by id.
  m_builder.Label("Ripple Tint Color (RGB)", {124, 108, 100, 8})->hide();
  m_builder.Edit(kRedId, {124, 119, 30, 14})->hide();
  m_builder.Edit(kGreenId, {158, 119, 30, 14})->hide();
  m_builder.Edit(kBlueId, {192, 119, 30, 14})->hide();
  // Hidden as well, but its rectangle tells paintEvent where to draw the texture.
  m_builder.Frame(kPictureId, {231, 7, 91, 91})->hide();
  const struct {
    int id;
    const char* text;
    void (CTexturePropsDlg::*handler)();
  } kButtons[] = {
      {kTerrainCollisionsId, "Terrain Collisions", &CTexturePropsDlg::OnTerrainCollisions},
      {kRenderPropsId, "Render Props", &CTexturePropsDlg::OnRenderProps},
      {kObjectCollisionsId, "Object Collisions", &CTexturePropsDlg::OnObjectCollisions},
  };
  y = 105;
  for (const auto& button : kButtons) {
    QPushButton* made = m_builder.Button(button.id, button.text, {231, y, 91, 14});
    // The handler is captured by value: kButtons is local to the constructor and gone by the time
    // a click arrives.
    connect(made, &QPushButton::clicked, this, [this, handler = button.handler] { (this->*handler)(); });
    y += 20;
  }
  AddOkCancel({218, 224, 50, 14}, {272, 224, 50, 14});
}

// Translates between the texture's m_nType word and the dialog's members without touching the
// controls. Saving composes the word anew: type index 3 with Hazard checked gives kTypeValues[3] |
// kHazard, and bits outside the two tables are not kept.
void CTexturePropsDlg::ExchangeTypeFlags(bool save) {
  uint32_t& word = m_pTexture->m_nType;
  if (save) {
    // No radio checked cannot happen through the dialog; it stands for "Other".
    uint32_t type = m_nType >= 0 && m_nType < 11 ? kTypeValues[m_nType] : 0;
    for (const PropertyBox& box : kPropertyBoxes)
      if (this->*box.state) type |= box.bit;
    word = type;
    return;
  }
  // Index 0 stands when no type value matches. When several match, the break keeps the lowest
  // index, the opposite of LastSetBit.
  m_nType = 0;
  for (int i = 0; i < 11; ++i)
    if (word & kTypeValues[i]) {
      m_nType = i;
      break;
    }
  for (const PropertyBox& box : kPropertyBoxes)
    if (word & box.bit) this->*box.state = 1;
}

void CTexturePropsDlg::DoDataExchange(CDataExchange* pDX) {
  // The members must hold the texture's word before the DDX calls copy them into the controls.
  if (!pDX->m_bSaveAndValidate) ExchangeTypeFlags(false);
  for (const PropertyBox& box : kPropertyBoxes) DDX_Check(pDX, box.id, this->*box.state);
  DDX_Radio(pDX, kTypeRadioIds, m_nType);
  DDX_Text(pDX, kDescriptionId, m_strDescription);
  DDX_Text(pDX, kRedId, m_nRed);
  // By MFC convention a DDV call directly follows the DDX call of its field, since a failed check
  // refers to the control exchanged last.
  DDV_MinMaxInt(pDX, m_nRed, 0, 255);
  DDX_Text(pDX, kGreenId, m_nGreen);
  DDV_MinMaxInt(pDX, m_nGreen, 0, 255);
  DDX_Text(pDX, kBlueId, m_nBlue);
  DDV_MinMaxInt(pDX, m_nBlue, 0, 255);
  // Only now do the members hold what the user chose; packing them earlier would store the
  // previous state.
  if (pDX->m_bSaveAndValidate) ExchangeTypeFlags(true);
  // Reached in both directions; on the first load it writes back the description the constructor
  // read.
  m_pTexture->m_strDescription = m_strDescription;
  m_pTexture->SetRippleTint(m_nRed, m_nGreen, m_nBlue);
}

void CTexturePropsDlg::EnableTint(bool on) {
  for (int id : {kRedId, kGreenId, kBlueId})
    if (QWidget* edit = GetDlgItem(id)) edit->setEnabled(on);
}

BOOL CTexturePropsDlg::OnInitDialog() {
  // As in MFC, the base call loads the controls, so the radio's checked state can be read only
  // after it.
  CDialog::OnInitDialog();
  auto* other = qobject_cast<QRadioButton*>(GetDlgItem(kOtherTerrainId));
  EnableTint(other && other->isChecked());
  return TRUE;
}

void CTexturePropsDlg::OnOtherTerrain() { EnableTint(true); }

void CTexturePropsDlg::OnTypeRadio() { EnableTint(false); }

void CTexturePropsDlg::paintEvent(QPaintEvent* event) {
  CDialog::paintEvent(event);
  DrawTextureInto(*this, *m_pTexture, kPictureId);
}

void CTexturePropsDlg::OnTerrainCollisions() {
  // The sheet's pages follow the surface type just chosen.
  UpdateData(TRUE);
  ShowBallSheet(m_pTexture, this);
}

void CTexturePropsDlg::OnRenderProps() {
  CRenderPropsDlg dialog(m_pTexture, this);
  dialog.DoModal();
}

void CTexturePropsDlg::OnObjectCollisions() { EditObjectCollisions(*m_pTexture); }

// Render properties.

CRenderPropsDlg::CRenderPropsDlg(CLibTexture* texture, QWidget* parent)
    : CDialog(kTemplateId, {302, 195}, "Texture Render Properties", parent),
      m_fTreeRadius(texture->m_RenderProps.m_treeRadius),
      m_pTexture(texture),
      m_Props(texture->m_RenderProps) {
  const uint32_t flags = m_Props.m_flags;
  // The two groups differ in their fallback: without an address bit the result is -1, no choice,
  // while the kind search starts at index 1 and falls back to 0, "None".
  m_nAddress = LastSetBit(flags, kAddressBits, 0, 6, -1);
  m_nKind = LastSetBit(flags, kKindBits, 1, 6, 0);
  for (const RenderBox& box : kRenderBoxes) this->*box.state = (flags & box.bit) ? 1 : 0;
  CTallowmereDoc* doc = GetDoc();
  const int grass = m_Props.m_grassEffect;
  // The effect is an index into the document's grass textures, so it is checked against both ends
  // of the list and for an empty slot; if a check fails the path stays blank.
  if (doc && grass >= 0 && grass < doc->m_GrassTextures.GetSize() && doc->m_GrassTextures.GetAt(grass))
    m_strGrassPath = tpath::ToSlashes(doc->m_GrassTextures.GetAt(grass)->GetPath().view());  // shown, never stored

  m_builder.Group("Texture Address", {7, 7, 110, 92});
  auto* addresses = new QButtonGroup(this);
  for (int i = 0; i < 6; ++i)
    m_builder.Radio(static_cast<int>(kAddressRadioIds[i]), kAddressTexts[i], {14, 18 + 13 * i, 100, 10}, addresses);
  m_builder.Group("Other Properties", {124, 7, 80, 92});
  auto* kinds = new QButtonGroup(this);
  for (int i = 0; i < 6; ++i)
    m_builder.Radio(static_cast<int>(kKindRadioIds[i]), kKindTexts[i], {131, 18 + 13 * i, 70, 10}, kinds);
  m_builder.Group("Misc", {211, 7, 84, 128});
  int y = 18;
  for (const RenderBox& box : kRenderBoxes) {
    m_builder.Check(box.id, box.text, {216, y, 78, 10});
    y += 13;
  }
  m_builder.Label("Tree Radius", {7, 106, 50, 8});
  m_builder.Edit(kTreeRadiusId, {60, 104, 40, 14});
  m_builder.Label("Unique ID", {7, 124, 50, 8})->hide();
  m_builder.Edit(kUniqueId, {60, 122, 40, 14})->hide();
  m_builder.Group("Grass Effect Texture", {7, 140, 288, 30});
  // Read-only because the path merely mirrors m_grassEffect; Change and Reset set the two
  // together.
  MakeReadOnly(m_builder.Edit(kGrassPathId, {14, 151, 200, 14}));
  QPushButton* change = m_builder.Button(kChangeGrassId, "Change", {218, 151, 36, 14});
  connect(change, &QPushButton::clicked, this, [this] { OnChangeGrass(); });
  QPushButton* reset = m_builder.Button(kResetGrassId, "Reset", {256, 151, 36, 14});
  connect(reset, &QPushButton::clicked, this, [this] { OnResetGrass(); });
  AddOkCancel({191, 174, 50, 14}, {245, 174, 50, 14});
}

void CRenderPropsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, kUniqueId, m_strUniqueId);
  DDX_Text(pDX, kTreeRadiusId, m_fTreeRadius);
  DDX_Radio(pDX, kAddressRadioIds, m_nAddress);
  DDX_Check(pDX, 1085, m_bAlpha);
  DDX_Check(pDX, 1105, m_bDoubleSided);
  DDX_Radio(pDX, kKindRadioIds, m_nKind);
  DDX_Check(pDX, 1108, m_bTournament);
  DDX_Check(pDX, 1107, m_bAllowGallery);
  DDX_Check(pDX, 1077, m_bNonReflective);
  DDX_Check(pDX, 1110, m_bSplashable);
  DDX_Check(pDX, 1111, m_bStructure);
  DDX_Text(pDX, kGrassPathId, m_strGrassPath);
  DDX_Check(pDX, 1112, m_bFirstCutSkirt);
  // Rebuilt from nothing: bits the dialog does not show are dropped.
  uint32_t flags = 0;
  // An index of -1 adds no bit, so a texture without an address mode keeps none.
  if (m_nAddress >= 0 && m_nAddress < 6) flags |= kAddressBits[m_nAddress];
  if (m_nKind >= 0 && m_nKind < 6) flags |= kKindBits[m_nKind];
  for (const RenderBox& box : kRenderBoxes)
    if (this->*box.state) flags |= box.bit;
  // Goes into the dialog's copy, on loading as well as saving; the texture itself waits for OnOK.
  m_Props.m_flags = flags;
  m_Props.m_treeRadius = m_fTreeRadius;
}

void CRenderPropsDlg::OnOK() {
  // The base call runs the saving exchange, as in MFC, which brings m_Props up to date; copying
  // first would store the state before the last edits.
  CDialog::OnOK();
  m_pTexture->m_RenderProps = m_Props;
}

void CRenderPropsDlg::OnChangeGrass() {
  CBitmapDialog dialog(kFileGrassEffectTextures, TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       nullptr, this);
  if (dialog.DoModal() != IDOK) return;
  m_strGrassPath = dialog.GetPathName();
  // The document takes the texture at once, while its index, narrowed to 16 bits, stays in m_Props
  // until OK.
  if (CTallowmereDoc* doc = GetDoc()) m_Props.m_grassEffect = static_cast<int16_t>(doc->AddEffectTexture(m_strGrassPath));
  update();
  // Loads the members into the controls, which puts the new path into the read-only edit.
  UpdateData(FALSE);
}

void CRenderPropsDlg::OnResetGrass() {
  if (AppMessageBox("Are you Sure?", ids::kWarningCaption, MB_YESNO) != IDYES) return;
  // The marker for no effect replaces the index in the copy only; the document's grass textures
  // are left as they are.
  m_Props.m_grassEffect = TexRenderPropsC::kNoGrassEffect;
  m_strGrassPath.Empty();
  update();
  UpdateData(FALSE);
}

// Textures of 3D objects.

COtherTexturePropsDlg::COtherTexturePropsDlg(CLibTexture* texture, QWidget* parent)
    : CDialog(kTemplateId, {238, 233}, "Texture Properties", parent),
      m_bLeaf((texture->m_RenderProps.m_flags & TextureRenderFlags::kClamp) ? 1 : 0),
      m_strDescription(texture->m_strDescription),
      m_pTexture(texture) {
  m_builder.Group("Properties", {7, 7, 110, 50});
  m_builder.Check(kLeafId, "Tree or Bush Leaf", {14, 19, 98, 10});
  QPushButton* collisions = m_builder.Button(kCollisionPropsId, "Collision Properties", {14, 35, 98, 14});
  connect(collisions, &QPushButton::clicked, this, [this] { OnCollisionProps(); });
  m_builder.Label("Description (Plenwright Only)", {7, 64, 150, 8});
  m_builder.Edit(kDescriptionId, {7, 74, 224, 14});
  m_builder.Frame(kPictureId, {7, 94, 224, 112})->hide();
  AddOkCancel({127, 212, 50, 14}, {181, 212, 50, 14});
}

void COtherTexturePropsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, kLeafId, m_bLeaf);
  DDX_Text(pDX, kDescriptionId, m_strDescription);
  m_pTexture->m_strDescription = m_strDescription;
  // Only the clamp bit changes here and the other render flags survive, unlike CRenderPropsDlg,
  // which rebuilds the whole word.
  if (m_bLeaf)
    m_pTexture->m_RenderProps.m_flags |= TextureRenderFlags::kClamp;
  else
    m_pTexture->m_RenderProps.m_flags &= ~TextureRenderFlags::kClamp;
}

void COtherTexturePropsDlg::paintEvent(QPaintEvent* event) {
  CDialog::paintEvent(event);
  DrawTextureInto(*this, *m_pTexture, kPictureId);
}

void COtherTexturePropsDlg::OnCollisionProps() {
  // Brings m_bLeaf in line with the check box before it decides which editor opens.
  UpdateData(TRUE);
  if (!m_bLeaf) {
    ShowBallSheet(m_pTexture, this);
    return;
  }
  // A leaf is edited through its object rectangle instead of the ball sheet. When that editor
  // reports success, the first lie is given the rectangle's sound, so both refer to the same
  // choice.
  if (EditObjectCollisions(*m_pTexture)) m_pTexture->m_Lies[0].SetSoundRef(&m_pTexture->m_ObjRect.m_sound);
}
