// Small dialogs over parts of items: a collision rectangle (dialog 132), a
// structure's description (274) and the textures a 3D object uses (275).
#pragma once

#include "editor/Dialog.h"

class CLib3DObject;
class CLibObjRect;
class CLibTexture;
class CSoundCombo;
class QComboBox;

// The ball's response to striking an object: sound, restitution and slip in
// percent; the collision kind is kept in a hidden list.
class CObjectRectPropsDlg : public CDialog {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 132;
  static constexpr int kSoundId = 1017;
  static constexpr int kRestitutionId = 1056;
  static constexpr int kSlipId = 1057;
  static constexpr int kKindId = 1008;

  // The percentages from the rectangle (not owned), rounded.
  explicit CObjectRectPropsDlg(CLibObjRect* rect, QWidget* parent = nullptr);

  // The kinds' names and the sounds, each list selecting the rectangle's own.
  BOOL OnInitDialog() override;
  // Slip, restitution, kind and sound into the rectangle when the
  // percentages are valid; else the dialog stays open.
  void OnOK() override;

  CSoundCombo* SoundList() const { return m_pSound; }
  QComboBox* KindList() const { return m_pKind; }

  int32_t m_nRestitution;
  int32_t m_nSlip;

protected:
  void DoDataExchange(CDataExchange* pDX) override;

private:
  CSoundCombo* m_pSound;
  QComboBox* m_pKind;
  CLibObjRect* m_pRect;
};

// A copy of the texture's collision rectangle edited with CObjectRectPropsDlg
// (no parent) and assigned back on OK; true on OK.
bool EditObjectCollisions(CLibTexture& texture);

// The one-line description of a structure.
class StructureProps : public CDialog {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 274;
  static constexpr int kDescriptionId = 1120;

  explicit StructureProps(QWidget* parent = nullptr);

  CString m_strDescription;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

// Which library textures a tree or sky dome uses: each entry of its texture
// map can be replaced by another file, all replacements undone, and the
// texture's properties edited. Changes reach the object at once.
class C3DObjectTextureDlg : public CDialog {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 275;
  static constexpr int kTextureListId = 1016;
  static constexpr int kPictureId = 1040;
  static constexpr int kChangeId = 1015;
  static constexpr int kResetAllId = 1158;
  static constexpr int kEditPropertiesId = 1122;
  static constexpr int kDoneId = 1121;

  explicit C3DObjectTextureDlg(CLib3DObject* object, QWidget* parent = nullptr);

  BOOL OnInitDialog() override;
  // The map's entries in iteration order, entry 0 selected.
  void FillTextureList();
  // Replaces the selected entry's texture by a chosen file.
  void OnChange();
  // Every mesh texture mapped to itself again.
  void OnResetAll();
  // The object-texture dialog over the selected entry's library texture.
  void OnEditProperties();
  // Closes with OK.
  void OnDone();

  QComboBox* TextureList() const { return m_pList; }
  bool Changed() const { return m_bChanged; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  // The document's texture of the name (the last one), null when none.
  CLibTexture* FindTexture(const CString& name) const;

  QComboBox* m_pList;
  CLib3DObject* m_pObject;
  bool m_bChanged = false;
};
