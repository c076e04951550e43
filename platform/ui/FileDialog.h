// The framework's file dialog, shown through the prompt service.
#pragma once

#include <vector>

#include "platform/ui/Prompt.h"

class CFileDialog {
public:
  // An open (or save) dialog with the default extension, initial file name,
  // OFN_ flags, "|"-separated filter and owner window; null texts are empty.
  explicit CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                       void* parentWnd = nullptr);
  virtual ~CFileDialog() = default;

  // Shows the dialog; IDOK when the user chose, IDCANCEL otherwise.
  virtual int DoModal();

  // The folder the dialog starts in, its title and its initial file name.
  void SetInitialFolder(const CString& folder) { m_request.startFolder = folder; }
  void SetTitle(const CString& title) { m_request.title = title; }
  void SetFileName(const CString& name) { m_request.fileName = name; }

  // The first chosen path; "" before a choice.
  CString GetPathName() const;
  // Every chosen path, in the order the dialog gave them.
  const std::vector<CString>& GetPathNames() const { return m_chosen; }

  const FileDialogRequest& Request() const { return m_request; }

protected:
  FileDialogRequest m_request;
  std::vector<CString> m_chosen;
};
