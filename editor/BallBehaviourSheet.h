// The "Ball Properties" sheet: one page per lie of a terrain texture, the set
// of pages following the texture's surface type. Each page edits the lie's
// ten ball coefficients (or takes a named preset), its game lie text, its
// impact sound and its indicator bitmap, all straight into the lie.
#pragma once

#include <QDialog>
#include <vector>

#include "editor/Dialog.h"
#include "editor/PropertyPage.h"

class CLibTexture;
class CLieIndicator;
class CSoundCombo;
class LieCoefsC;
class QComboBox;
class QLineEdit;
class QTabWidget;

class CBallBehaviorPage : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 264;
  static constexpr int kPresetId = 1016;
  static constexpr int kSoundId = 1017;
  static constexpr int kLieTextId = 1044;
  static constexpr int kIndicatorFrameId = 1047;
  static constexpr int kChangeIndicatorId = 1046;

  // A page over the lie (not owned) with the caption of the string id.
  CBallBehaviorPage(CLieIndicator* lie, UINT captionId);

  // The exchange with the lie, in either direction; FALSE when a value was
  // refused (the values exchanged before it are stored all the same).
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE) override;
  // Once, when the page is first shown: the controls loaded, the sounds and
  // the presets listed, the lie's preset selected.
  BOOL OnInitDialog();
  // A coefficient edit lost the focus: the data saved, the matching preset
  // selected, or "(user defined)" made equal to the lie.
  void OnKillFocusCoef();
  // The chosen preset's coefficients into the lie.
  void OnSelChangePreset();
  // A new indicator bitmap for the lie.
  void OnChangeIndicator();

  // The first preset equal to the coefficients, -1 when none is.
  static int FindPreset(const LieCoefsC& coefs);

  bool Initialised() const { return m_initialised; }
  CLieIndicator* Lie() const { return m_pLie; }
  QComboBox* PresetList() const { return m_pPresets; }
  CSoundCombo* SoundList() const { return m_pSound; }

  CString m_strLieText;

protected:
  void DoDataExchange(CDataExchange* pDX);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  CSoundCombo* m_pSound;
  std::vector<QLineEdit*> m_coefEdits;
  QComboBox* m_pPresets;
  CLieIndicator* m_pLie;
  bool m_initialised = false;
  bool m_inKillFocus = false;
};

class CBallBaviorSheet : public QDialog {
  Q_OBJECT
public:
  // The sheet over the texture (not owned) with the caption of the string
  // id, starting on the page of that index.
  CBallBaviorSheet(CLibTexture* texture, UINT captionId, QWidget* parent, int firstPage);
  // Deletes the pages, last first.
  ~CBallBaviorSheet() override;

  // The pages of the texture's surface type.
  void AddPages();
  int DoModal();

  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CBallBehaviorPage* GetPage(int index) const { return m_pages[static_cast<size_t>(index)]; }
  CBallBehaviorPage* GetActivePage() const { return m_active; }
  // Leaves the active page (its data saved) for the page of the index; false
  // when the active page refused.
  bool SetActivePage(int index);
  // The active page saved, then closed with OK; stays open when it refused.
  void OnOK();
  void OnCancel() { done(IDCANCEL); }

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

private:
  void Activate(CBallBehaviorPage* page);

  CLibTexture* m_pTexture;
  QTabWidget* m_tabs;
  std::vector<CBallBehaviorPage*> m_pages;
  CBallBehaviorPage* m_active = nullptr;
  int m_firstPage;
  bool m_reverting = false;
};
