// The two settings pages of the editor view, which edit the library
// document's settings store rather than its item lists: every source and
// output path ("Input/Output Files") and the identities, names, dimensions
// and general options ("Misc").
#pragma once

#include "editor/PropertyPage.h"
#include "library/CoursePaths.h"

class CTallowmereDoc;
class QLineEdit;

// A page over the document's settings: its data exchange saves the page into
// the settings and loads it from them; typing in any of its edit controls
// (ids 1056 to 1156) marks the active document modified.
class CBaseCoursePage : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr int kFirstEditId = 1056;
  static constexpr int kLastEditId = 1156;

  CBaseCoursePage(CTallowmereDoc* document, UINT templateId, QSize templateUnits, const CString& caption);

  virtual void SaveSettings() = 0;
  virtual void LoadSettings() = 0;

  BOOL UpdateData(BOOL bSaveAndValidate = TRUE) override;
  // Sets the modified flag of the active document when that is a library
  // document.
  void OnEditChange(int id);

  CTallowmereDoc* GetDocument() const { return m_pDocument; }

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  // An edit control of the page with its id; its changes call OnEditChange.
  QLineEdit* AddEdit(int id);

  CTallowmereDoc* m_pDocument;  // not owned

private:
  bool m_loading = false;
};

// A table-driven page of paths: each row a Browse button, an edit control
// and a file kind.
class CBasePathPage : public CBaseCoursePage {
  Q_OBJECT
public:
  CBasePathPage(CTallowmereDoc* document, UINT templateId, QSize templateUnits, const CString& caption,
                const PathRowC* rows);

  // Every row's edit text into its setting, the empty ones too; then the
  // page is no longer modified.
  void SaveSettings() override;
  // Every row's setting into its edit control.
  void LoadSettings() override;
  BOOL OnInitDialog() override;
  // A click of a row's Browse button goes to OnBrowse (true); anything else
  // is not the page's (false).
  virtual bool OnCommand(int id, int notifyCode);
  // The folder chooser on the row's path and extension; on OK the edit
  // control takes the chosen path.
  void OnBrowse(int buttonId);

  // The row index of a Browse button, -1 when no row has it.
  int FindEntry(int buttonId) const;
  // The edit id of a row, -1 for index -1.
  int GetEditId(int index) const;
  CString GetEntryExtension(int buttonId) const;

protected:
  const PathRowC* m_pRows;  // not owned
};

class CInOutFilesPage : public CBasePathPage {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 142;
  static constexpr QSize kTemplateUnits{393, 428};
  explicit CInOutFilesPage(CTallowmereDoc* document);
};

class CMiscOptionsPage : public CBaseCoursePage {
  Q_OBJECT
public:
  static constexpr UINT kTemplateId = 144;
  static constexpr QSize kTemplateUnits{384, 260};
  static constexpr int kResetButton = 1158;
  static constexpr int kLightsButton = 1089;
  static constexpr int kSettingBufferSize = 200;

  // Every text empty, every number 0, the tree shadow diffuse 1.0.
  explicit CMiscOptionsPage(CTallowmereDoc* document);

  // The fields into section "Misc"; the Dgn texts only when not empty.
  void SaveSettings() override;
  // Section "Misc" into the fields; a scale not above 0 gives 12, a missing
  // tree shadow diffuse keeps the field.
  void LoadSettings() override;
  // The fields as they are into the settings, then the page's OK.
  void OnOK() override;
  // Saves the page, empties the four Dgn settings, deletes the intermediate
  // Dat file when it exists, loads the page again and marks it modified.
  void OnReset();
  // The light sheet, modal, captioned "Lights", on its first page.
  void OnLights();

  CString m_strCourseId;
  CString m_strLibraryId;
  int32_t m_nCourseWidth = 0;
  CString m_strCourseName;
  CString m_strLibraryName;
  int32_t m_nCourseHeight = 0;
  int32_t m_nPatchWidth = 0;
  CString m_strDgnLeft;
  CString m_strDgnTop;
  CString m_strDgnRight;
  CString m_strDgnBottom;
  CString m_strTreeNamePrefix;
  float m_fScale = 0.0f;
  float m_fTreeShadowDiffuse = 1.0f;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
