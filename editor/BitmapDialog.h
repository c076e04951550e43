// The file dialog of the whole program, set up from a file kind: the kind
// chooses the filter when the caller gives none, and the dialog starts in the
// folder that the current document's file search gives for the kind.
#pragma once

#include "platform/ui/FileDialog.h"

class CBitmapDialog : public CFileDialog {
public:
  // The room the dialog promises for the chosen names; the prompt service
  // hands back any number of paths, so a multi-selection is never cut.
  static constexpr int kFileNameBufferSize = 70000;

  // kind: the file kind (0 to 19); openFileDialog: Open or Save As;
  // defaultExt, fileName, filter: null for none; flags: OFN_ bits, passed on.
  // The request is the one BitmapDialogRequest builds.
  CBitmapDialog(int kind, BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                void* parentWnd = nullptr);

  int GetFileKind() const { return m_kind; }

private:
  int m_kind;
};
