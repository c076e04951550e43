// The property dialogs of a texture: its surface type, play properties,
// description and ripple tint (dialog 138), its render properties (263), and
// the leaf flag and description of a texture that a 3D object uses (276).
// All of them write straight into the texture.
#pragma once

#include "editor/Dialog.h"
#include "shared/TexRenderProps.h"

class CLibTexture;

class CTexturePropsDlg : public CDialog {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 138;
  static constexpr int kDescriptionId = 1043;
  static constexpr int kRedId = 1067;
  static constexpr int kGreenId = 1069;
  static constexpr int kBlueId = 1068;
  static constexpr int kPictureId = 1040;
  static constexpr int kTerrainCollisionsId = 1073;
  static constexpr int kRenderPropsId = 1078;
  static constexpr int kObjectCollisionsId = 1106;
  static constexpr int kOtherTerrainId = 1023;
  // The type radios in group order, and the type value each stands for.
  static constexpr UINT kTypeRadioIds[11] = {1033, 1019, 1032, 1023, 1024, 1030, 1020, 1021, 1031, 1022, 1018};
  static constexpr uint32_t kTypeValues[11] = {0,      0x2,    0x80000000u, 0x20000, 0x40, 0x1000,
                                               0x4,    0x8,    0x2000,      0x10,    0x1};

  CTexturePropsDlg(CLibTexture* texture, QWidget* parent);

  // Loading: the radio of the first type the word holds (0 when none), each
  // property box ticked whose bit is set. Saving: the type word becomes the
  // radio's type and the ticked properties, nothing else.
  void ExchangeTypeFlags(bool save);
  // The tint edits are enabled only with "Other Terrain Texture".
  BOOL OnInitDialog() override;
  void OnOtherTerrain();
  void OnTypeRadio();
  // Saves into the texture, then the ball behaviour sheet.
  void OnTerrainCollisions();
  void OnRenderProps();
  // The collision rectangle, on a copy assigned back on OK.
  void OnObjectCollisions();

  int32_t m_bBallDisappears = 0;
  int32_t m_bDropable = 0;
  int32_t m_bFreeDrop = 0;
  int32_t m_bHazard = 0;
  int32_t m_bOutOfBounds = 0;
  int32_t m_bUnplayable = 0;
  int32_t m_nType = -1;
  CString m_strDescription;
  int32_t m_nRed;
  int32_t m_nGreen;
  int32_t m_nBlue;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void EnableTint(bool on);

  CLibTexture* m_pTexture;
};

class CRenderPropsDlg : public CDialog {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 263;
  static constexpr int kUniqueId = 1087;
  static constexpr int kTreeRadiusId = 1086;
  static constexpr int kGrassPathId = 1119;
  static constexpr int kChangeGrassId = 1118;
  static constexpr int kResetGrassId = 1158;
  static constexpr UINT kAddressRadioIds[6] = {1018, 1019, 1020, 1021, 1022, 1023};
  static constexpr uint32_t kAddressBits[6] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x80};
  // Kind radio 0 ("None") has no bit.
  static constexpr UINT kKindRadioIds[6] = {1027, 1024, 1025, 1026, 1028, 1029};
  static constexpr uint32_t kKindBits[6] = {0, 0x100, 0x200, 0x400, 0x1000, 0x2000};

  // The working copy and the fields from the texture's render properties;
  // the grass-effect path from the current document's list.
  CRenderPropsDlg(CLibTexture* texture, QWidget* parent);

  // The framework's OK, then the working copy into the texture in any case.
  void OnOK() override;
  // A grass-effect texture chosen, added to the document at once.
  void OnChangeGrass();
  // After a Yes: no grass-effect texture.
  void OnResetGrass();

  const TexRenderPropsC& WorkingCopy() const { return m_Props; }

  CString m_strUniqueId;
  float m_fTreeRadius;
  int32_t m_nAddress = -1;
  int32_t m_bAlpha = 0;
  int32_t m_bDoubleSided = 0;
  int32_t m_nKind = 0;
  int32_t m_bTournament = 0;
  int32_t m_bAllowGallery = 0;
  int32_t m_bNonReflective = 0;
  int32_t m_bSplashable = 0;
  int32_t m_bStructure = 0;
  CString m_strGrassPath;
  int32_t m_bFirstCutSkirt = 0;

protected:
  // Both directions alike; the working copy's flags are then rebuilt from
  // the fields alone and its tree radius taken.
  void DoDataExchange(CDataExchange* pDX) override;

private:
  CLibTexture* m_pTexture;
  TexRenderPropsC m_Props;
};

class COtherTexturePropsDlg : public CDialog {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 276;
  static constexpr int kLeafId = 1077;
  static constexpr int kCollisionPropsId = 1106;
  static constexpr int kDescriptionId = 1043;
  static constexpr int kPictureId = 1040;

  COtherTexturePropsDlg(CLibTexture* texture, QWidget* parent);

  // Saves into the texture; a leaf's collision rectangle (whose sound its
  // first lie takes too), any other texture's ball behaviour.
  void OnCollisionProps();

  int32_t m_bLeaf;
  CString m_strDescription;

protected:
  // Both directions alike; the texture's description and its Clamp flag follow.
  void DoDataExchange(CDataExchange* pDX) override;
  void paintEvent(QPaintEvent* event) override;

private:
  CLibTexture* m_pTexture;
};

// Draws the texture fitted and centred into the dialog's control.
void DrawTextureInto(CDialog& dialog, CLibTexture& texture, int controlId);
