/*
 * Three modal dialogs edit parts of library items, and they differ in when an edit takes effect.
 * The collision dialog holds percentages and writes to its rectangle only on a valid OK. The
 * description dialog merely holds a text for its caller. The texture dialog changes the object's
 * texture map as soon as a file is chosen or the map is reset, then refills its list, and calls
 * GenerateLowLodBitmap on Done if the map was changed. Its list rows stand for map indexes, so the
 * list must be refilled in map order.
 */
#include "editor/ObjectDialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "editor/BitmapDialog.h"
#include "editor/PainterDC.h"
#include "editor/QtText.h"
#include "editor/SoundDialogs.h"
#include "editor/TextureDialogs.h"
#include "library/FileKinds.h"
#include "library/LowLodBitmap.h"
#include "library/TallowmereDoc.h"
#include "library/items/Lib3DObject.h"
#include "library/items/LibObjRect.h"
#include "library/items/LibTexture.h"

namespace {
// Rounded as the dialog always did: half added, the fraction cut off.
int32_t Percent(float fraction) { return static_cast<int32_t>(fraction * 100 + 0.5); }
}  // namespace

// The rectangle stores fractions while the edits show whole percentages: 0.256 becomes 25.6, plus
// 0.5 is 26.1, cut to 26. The hidden kind list still takes part, since OnOK reads its current row.
CObjectRectPropsDlg::CObjectRectPropsDlg(CLibObjRect* rect, QWidget* parent)
    : CDialog(kTemplateId, {260, 118}, "Ball Collision Properties", parent),
      m_nRestitution(Percent(rect->m_restitution)),
      m_nSlip(Percent(rect->m_slip)),
      m_pSound(new CSoundCombo(this)),
      m_pKind(nullptr),
      m_pRect(rect) {
  m_builder.Label("Sound", {7, 9, 60, 8});
  m_builder.DropList(kSoundId, {70, 7, 120, 100}, m_pSound);
  m_builder.Label("Restitution (energy loss)", {7, 30, 90, 8});
  m_builder.Edit(kRestitutionId, {100, 28, 30, 14});
  m_builder.Label("Asphalt = 30, Green = 7", {136, 30, 117, 8});
  m_builder.Label("Slip", {7, 50, 90, 8});
  m_builder.Edit(kSlipId, {100, 48, 30, 14});
  m_builder.Label("Asphalt = 10, Sand = 90,  Pass Through = 100", {136, 46, 117, 18})->setWordWrap(true);
  m_builder.Label("Collision Type", {7, 70, 60, 8})->hide();
  m_pKind = m_builder.DropList(kKindId, {70, 68, 120, 100});
  m_pKind->hide();
  AddOkCancel({149, 97, 50, 14}, {203, 97, 50, 14});
}

void CObjectRectPropsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, kRestitutionId, m_nRestitution);
  DDV_MinMaxInt(pDX, m_nRestitution, 0, 100);
  DDX_Text(pDX, kSlipId, m_nSlip);
  DDV_MinMaxInt(pDX, m_nSlip, 0, 100);
}

BOOL CObjectRectPropsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pKind->clear();
  // Names are added in kind order, so a row's index is the kind's number. OnOK stores currentIndex
  // as the kind, so sorting or filtering this list would change what is saved.
  for (int32_t kind = 0; kind < CLibObjRect::kKindCount; ++kind) m_pKind->addItem(ToQString(GetObjRectKindName(kind)));
  m_pKind->setCurrentIndex(m_pKind->findText(ToQString(m_pRect->GetKindName()), Qt::MatchStartsWith));
  m_pSound->Fill(m_pRect->m_sound, true);
  return TRUE;
}

void CObjectRectPropsDlg::OnOK() {
  // Both percentages are checked to be 0 to 100 before the rectangle is touched, so a refused
  // value leaves it unchanged. An entry of 30 is then stored as about 0.3.
  if (!UpdateData(TRUE)) return;
  m_pRect->SetSlip(static_cast<float>(m_nSlip) * 0.01f);
  m_pRect->SetRestitution(static_cast<float>(m_nRestitution) * 0.01f);
  m_pRect->m_kind = m_pKind->currentIndex();
  // With no current sound the rectangle keeps the one it had.
  if (const SoundRefC* sound = m_pSound->GetCurrent()) m_pRect->m_sound = *sound;
  EndDialog(IDOK);
}

bool EditObjectCollisions(CLibTexture& texture) {
  // The dialog keeps a pointer to this copy, so the copy is declared first and outlives it. Cancel
  // simply drops the copy.
  CLibObjRect copy = texture.m_ObjRect;
  CObjectRectPropsDlg dialog(&copy, nullptr);
  if (dialog.DoModal() != IDOK) return false;
  texture.m_ObjRect = copy;
  return true;
}

// No structure is passed in: the caller sets m_strDescription before the dialog runs and reads it
// afterwards.
StructureProps::StructureProps(QWidget* parent)
    : CDialog(kTemplateId, {144, 81}, "Structure Description", parent) {
  m_builder.Label("Description (Plenwright Only):", {7, 7, 130, 8});
  m_builder.Edit(kDescriptionId, {7, 18, 130, 14});
  AddOkCancel({20, 60, 50, 14}, {74, 60, 50, 14});
}

void StructureProps::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, kDescriptionId, m_strDescription); }

C3DObjectTextureDlg::C3DObjectTextureDlg(CLib3DObject* object, QWidget* parent)
    : CDialog(kTemplateId, {315, 229}, "Change Textures", parent), m_pObject(object) {
  m_pList = m_builder.DropList(kTextureListId, {7, 7, 220, 120});
  connect(m_pList, &QComboBox::currentIndexChanged, this, [this] { update(); });
  // The frame stays hidden and serves only as a place holder: paintEvent asks for its rectangle
  // and draws the texture there.
  m_builder.Frame(kPictureId, {7, 26, 220, 196})->hide();
  const struct {
    int id;
    const char* text;
    void (C3DObjectTextureDlg::*handler)();
  } kButtons[] = {
      {kChangeId, "Change", &C3DObjectTextureDlg::OnChange},
      {kResetAllId, "Reset All", &C3DObjectTextureDlg::OnResetAll},
      {kEditPropertiesId, "Edit Properties", &C3DObjectTextureDlg::OnEditProperties},
      {kDoneId, "Done", &C3DObjectTextureDlg::OnDone},
  };
  int y = 7;
  for (const auto& button : kButtons) {
    QPushButton* made = m_builder.Button(button.id, button.text, {236, y, 72, 14});
    // The handler is copied into the lambda because kButtons and the loop's reference are gone by
    // the time a button is clicked.
    connect(made, &QPushButton::clicked, this, [this, handler = button.handler] { (this->*handler)(); });
    y += 20;
  }
}

BOOL C3DObjectTextureDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillTextureList();
  m_pList->setCurrentIndex(m_pList->count() > 0 ? 0 : -1);
  return TRUE;
}

void C3DObjectTextureDlg::FillTextureList() {
  m_pList->clear();
  CString name;
  // The map is walked until GetTextureMapping reports no entry at i, which makes row i stand for
  // map entry i.
  for (int i = 0; m_pObject->GetTextureMapping(i, name); ++i) m_pList->addItem(ToQString(name));
  m_pList->setCurrentIndex(m_pList->count() > 0 ? 0 : -1);
  update();
}

CLibTexture* C3DObjectTextureDlg::FindTexture(const CString& name) const {
  CTallowmereDoc* doc = GetDoc();
  if (!doc) return nullptr;
  const int index = doc->m_Textures.FindItemByFileName(name, false);
  if (index < 0 || index >= doc->m_Textures.GetSize()) return nullptr;
  // The cast yields null if the item found is not a CLibTexture, so callers test a single result
  // for no document, no match and wrong type.
  return dynamic_cast<CLibTexture*>(doc->m_Textures.GetAt(index));
}

void C3DObjectTextureDlg::paintEvent(QPaintEvent* event) {
  // The base class paints first so that the texture ends up on top.
  CDialog::paintEvent(event);
  if (m_pList->currentIndex() < 0) return;
  CDrawableBmp* texture = FindTexture(FromQString(m_pList->currentText()));
  if (!texture) return;
  QPainter painter(this);
  PainterDC dc(painter);
  texture->DrawCentred(&dc, ToRECT(ControlRect(kPictureId)));
}

void C3DObjectTextureDlg::OnChange() {
  CBitmapDialog dialog(kFileTextures, TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr,
                       nullptr);
  if (dialog.DoModal() != IDOK) return;
  // The row is remembered because FillTextureList goes back to row 0: with row 3 selected, the
  // refill selects 0 and the last call restores 3. With no row selected the chosen file is
  // dropped.
  const int selected = m_pList->currentIndex();
  if (selected < 0) return;
  m_pObject->SetTextureMapping(selected, dialog.GetPathName());
  FillTextureList();
  m_pList->setCurrentIndex(selected);
  m_bChanged = true;
}

void C3DObjectTextureDlg::OnResetAll() {
  m_pObject->ResetTextureMapping();
  FillTextureList();
  m_bChanged = true;
}

void C3DObjectTextureDlg::OnEditProperties() {
  CString name;
  if (!m_pObject->GetTextureMapping(m_pList->currentIndex(), name)) return;
  if (CLibTexture* texture = FindTexture(name)) {
    // This edits the library texture, not the object's map, so m_bChanged is left alone.
    COtherTexturePropsDlg dialog(texture, this);
    dialog.DoModal();
  }
}

void C3DObjectTextureDlg::OnDone() {
  // One call on closing covers any number of changes made before it.
  if (m_bChanged) GenerateLowLodBitmap(m_pObject);
  EndDialog(IDOK);
}
