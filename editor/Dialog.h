// Modal dialogs on a dialog template, with data exchange between their
// controls and the members (and through them the item they edit). Every
// control carries its numeric id as its object name. A value that fails its
// conversion or range is refused with the framework's message through the
// prompt service, and the exchange stops there.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <span>

#include "editor/Ddx.h"
#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Makes an edit read-only and shows it so, on the face colour of its window
// instead of the colour of a field one can type into.
void MakeReadOnly(QLineEdit* edit);

// Makes the controls of a template, placed in dialog units on the parent.
class TemplateBuilder {
public:
  explicit TemplateBuilder(QWidget* parent) : m_parent(parent) {}
  QLabel* Label(const char* text, QRect units);
  QWidget* Group(const char* text, QRect units);
  QFrame* Frame(int id, QRect units);
  QLineEdit* Edit(int id, QRect units);
  QComboBox* DropList(int id, QRect units, QComboBox* combo = nullptr);
  QPushButton* Button(int id, const char* text, QRect units);
  QCheckBox* Check(int id, const char* text, QRect units);
  // Radios of one group go in one button group: the dialog holds several.
  QRadioButton* Radio(int id, const char* text, QRect units, QButtonGroup* group);

private:
  QWidget* Place(QWidget* control, int id, QRect units);
  QWidget* m_parent;
};

class CDialog : public QDialog {
  Q_OBJECT
public:
  // A dialog on the template, whose size is templateUnits in dialog units.
  CDialog(UINT templateId, QSize templateUnits, const char* caption, QWidget* parent);

  UINT TemplateId() const { return m_templateId; }

  // Initialises and shows the dialog; IDOK or IDCANCEL.
  int DoModal();
  // Loads the controls. TRUE.
  virtual BOOL OnInitDialog();
  // Saves the data and closes with OK when every value is valid.
  virtual void OnOK();
  // Closes with Cancel.
  virtual void OnCancel();
  void EndDialog(int result) { done(result); }

  // The exchange in either direction; FALSE when a value was refused.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  QWidget* GetDlgItem(int id) const { return FindDlgItem(this, id); }
  // The control's rectangle in the dialog's client coordinates.
  QRect ControlRect(int id) const;

  // The framework's buttons route here: Enter and OK to OnOK, Escape, the
  // close box and Cancel to OnCancel.
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  // The OK (1) and Cancel (2) buttons at their places in dialog units.
  void AddOkCancel(QRect okUnits, QRect cancelUnits);
  // The first time: the template opened up wherever a control is too narrow
  // for its text, the dialog as much wider.
  void showEvent(QShowEvent* event) override;
  TemplateBuilder m_builder{this};

private:
  void FitToTexts();

  UINT m_templateId;
  bool m_fitted = false;
};
