// The sound choice of lies and collision rectangles (a table of the game's
// built-in sounds followed by the library's own sounds) and the dialog that
// edits a library sound's description and thumbnail.
#pragma once

#include <QComboBox>

#include "editor/Dialog.h"

class CLibSound;
class SoundRefC;

// A drop-down list without sorting whose entries each carry a pointer to a
// sound reference: a table entry or the reference inside a document's sound
// item. The pointers stay valid while the dialog that shows the list lives.
class CSoundCombo : public QComboBox {
  Q_OBJECT
public:
  explicit CSoundCombo(QWidget* parent = nullptr) : QComboBox(parent) {}

  // The object table (or the terrain table), then the document's sounds;
  // selects the entry equal to the current reference, else entry 0 ("None").
  void Fill(const SoundRefC& current, bool objectTable);
  // Appends the sounds of the application's active document; none without one.
  void AddDocumentSounds();
  // The index of the last entry whose reference equals the given one (the
  // entry's reference deciding the rule), -1 when none does.
  int Find(const SoundRefC& ref) const;
  // The selected entry's reference; null when nothing is selected.
  const SoundRefC* GetCurrent() const;
  // The reference of an entry, null for none.
  const SoundRefC* RefAt(int index) const;

private:
  void AddRef(const SoundRefC& ref);
};

// Dialog 231: a library sound's description and thumbnail.
class CSoundPropsDlg : public CDialog {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 231;
  static constexpr int kDescriptionId = 1043;
  static constexpr int kChangeId = 1074;
  static constexpr int kThumbFrameId = 1075;

  // The description starts as the name of the sound's reference.
  CSoundPropsDlg(CLibSound* sound, QWidget* parent);

  // Change: the sound takes the chosen picture as its thumbnail at once.
  void OnChangeThumb();

  CString m_strDescription;

protected:
  // The description both ways; the sound's description becomes the dialog's.
  void DoDataExchange(CDataExchange* pDX) override;
  void paintEvent(QPaintEvent* event) override;

private:
  CLibSound* m_pSound;
};
