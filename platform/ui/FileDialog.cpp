/*
 * Collects the dialog's settings in a request that DoModal passes to the current prompt service,
 * then keeps the chosen paths for the getters.
 */
#include "platform/ui/FileDialog.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter, void* parentWnd) {
  m_request.kind = openFileDialog ? PromptKind::OpenFile : PromptKind::SaveFile;
  m_request.open = openFileDialog != FALSE;
  m_request.defaultExt = defaultExt;
  m_request.fileName = fileName;
  m_request.flags = flags;
  m_request.filter = filter;
  m_request.owner = parentWnd;
}

int CFileDialog::DoModal() {
  // Cleared first, so that a cancelled second run does not leave the paths of an earlier one.
  m_chosen.clear();
  FileDialogResult result = CurrentPromptService().FileDialog(m_request);
  if (!result.ok || result.paths.empty()) return IDCANCEL;
  m_chosen = std::move(result.paths);
  return IDOK;
}

CString CFileDialog::GetPathName() const { return m_chosen.empty() ? CString() : m_chosen.front(); }
