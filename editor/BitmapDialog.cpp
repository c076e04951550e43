/*
 * Gives the base dialog only the mode, flags and parent, then replaces its request with one built
 * from the file kind and adds the owner.
 */
#include "editor/BitmapDialog.h"

#include "library/FileKinds.h"

CBitmapDialog::CBitmapDialog(int kind, BOOL openFileDialog, const char* defaultExt, const char* fileName,
                             DWORD flags, const char* filter, void* parentWnd)
    : CFileDialog(openFileDialog, nullptr, nullptr, flags, nullptr, parentWnd), m_kind(kind) {
  m_request = BitmapDialogRequest(kind, openFileDialog != FALSE, defaultExt, fileName, flags, filter);
  m_request.owner = parentWnd;
}
