/*
 * Fills a combo box with sound references and runs the dialog for one library sound. The combo's
 * entries hold addresses rather than copies, so a selection leads straight back to the table entry
 * or the document's sound. The dialog works directly on its CLibSound: the exchange sets the
 * description and the Change button loads the thumbnail, which paintEvent then draws.
 */
#include "editor/SoundDialogs.h"

#include <QPainter>
#include <QPushButton>

#include "editor/BitmapDialog.h"
#include "editor/PainterDC.h"
#include "editor/QtText.h"
#include "library/FileKinds.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibSound.h"
#include "library/items/SoundTables.h"

namespace {
// An index without an entry, such as -1, yields an invalid QVariant and so null.
const SoundRefC* RefOf(const QVariant& data) {
  return data.isValid() ? reinterpret_cast<const SoundRefC*>(data.value<quintptr>()) : nullptr;
}
}  // namespace

void CSoundCombo::AddRef(const SoundRefC& ref) {
  addItem(ToQString(ref.GetName()), QVariant::fromValue(reinterpret_cast<quintptr>(&ref)));
}

void CSoundCombo::Fill(const SoundRefC& current, bool objectTable) {
  for (const SoundRefC& entry : GetSoundTable(objectTable)) AddRef(entry);
  AddDocumentSounds();
  const int found = Find(current);
  // Find gives -1 for an unknown reference, which selects entry 0.
  setCurrentIndex(found < 0 || found >= count() ? 0 : found);
}

void CSoundCombo::AddDocumentSounds() {
  CTallowmereDoc* doc = GetAppActiveDocument();
  if (!doc) return;
  for (int i = 0; i < doc->m_Sounds.GetSize(); ++i)
    if (auto* sound = dynamic_cast<CLibSound*>(doc->m_Sounds.GetAt(i))) AddRef(sound->m_Sound);
}

int CSoundCombo::Find(const SoundRefC& ref) const {
  // Searching backwards lets a document sound win over an equal table entry, since Fill appends
  // the document's sounds last.
  for (int i = count() - 1; i >= 0; --i) {
    const SoundRefC* entry = RefAt(i);
    if (entry && *entry == ref) return i;
  }
  return -1;
}

const SoundRefC* CSoundCombo::RefAt(int index) const { return RefOf(itemData(index)); }

const SoundRefC* CSoundCombo::GetCurrent() const { return RefOf(currentData()); }

CSoundPropsDlg::CSoundPropsDlg(CLibSound* sound, QWidget* parent)
    : CDialog(kTemplateId, {168, 117}, "Sound Props ( Plenwright Only )", parent),
      m_strDescription(sound->m_Sound.GetName()),
      m_pSound(sound) {
  m_builder.Label("Description", {7, 7, 60, 8});
  m_builder.Edit(kDescriptionId, {7, 17, 154, 14});
  m_builder.Group("Thumbnail", {7, 36, 102, 74});
  m_builder.Frame(kThumbFrameId, {14, 47, 56, 56});
  QPushButton* change = m_builder.Button(kChangeId, "Change", {73, 68, 32, 14});
  connect(change, &QPushButton::clicked, this, [this] { OnChangeThumb(); });
  AddOkCancel({114, 76, 47, 14}, {114, 96, 47, 14});
}

void CSoundPropsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, kDescriptionId, m_strDescription);
  m_pSound->SetDescription(m_strDescription);
}

void CSoundPropsDlg::OnChangeThumb() {
  CBitmapDialog dialog(kFileLieIndicator, TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, nullptr,
                       this);
  if (dialog.DoModal() != IDOK) return;
  m_pSound->LoadThumb(dialog.GetPathName());
  // Schedules a repaint, in which paintEvent draws the new thumbnail.
  update();
}

void CSoundPropsDlg::paintEvent(QPaintEvent* event) {
  CDialog::paintEvent(event);
  QPainter painter(this);
  PainterDC dc(painter);
  m_pSound->DrawInRect(&dc, ToRECT(ControlRect(kThumbFrameId)));
}
