// Data exchange between a window's controls and its members, for dialogs and
// property pages alike. Every control carries its numeric id as its object
// name. A value that fails its conversion or range is refused with the
// framework's message through the prompt service, and the run stops there.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class QWidget;

// One run of an exchange: saving (controls to members) or loading.
class CDataExchange {
public:
  CDataExchange(QWidget* window, BOOL bSaveAndValidate) : m_pDlgWnd(window), m_bSaveAndValidate(bSaveAndValidate) {}

  // The window's own control of that id, null when there is none; remembered
  // as the control a failure puts the focus on.
  QWidget* PrepareCtrl(int id);
  // Tells the user the message and ends the run.
  [[noreturn]] void Refuse(const CString& message);
  // Ends the run: the remembered control gets the focus.
  [[noreturn]] void Fail();

  QWidget* m_pDlgWnd;
  BOOL m_bSaveAndValidate;

private:
  QWidget* m_pLastControl = nullptr;
};

// Runs the exchange over the window; FALSE when a value was refused.
BOOL RunDataExchange(QWidget* window, BOOL bSaveAndValidate, const std::function<void(CDataExchange*)>& exchange);
// The control of that id in the window, not in a window it owns (a dialog
// the window opens has ids of its own).
QWidget* FindDlgItem(const QWidget* window, int id);

// Edit controls with text, an integer or a float (a text that does not
// convert is refused and leaves the member); check boxes (0 or 1); a group of
// radio buttons, the index of the checked one (-1 for none). A missing
// control leaves the member as it is.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int32_t& value);
void DDX_Text(CDataExchange* pDX, int id, float& value);
void DDX_Check(CDataExchange* pDX, int id, int32_t& value);
void DDX_Radio(CDataExchange* pDX, std::span<const UINT> ids, int32_t& value);
// Range checks of the saving direction, after the DDX_Text of the value.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum);
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minimum, float maximum);
