// The log document: a log file (or any text file) shown and edited as plain
// text in an edit view.
#pragma once

#include "platform/mfc/Document.h"

class CLogDoc : public CDocument {
  DECLARE_DYNCREATE(CLogDoc)
public:
  CLogDoc() = default;

  // Hands the archive to the document's first view, an edit view, which reads
  // or writes the whole file. Without an edit view it throws, so that a save
  // never replaces the file with nothing.
  void Serialize(CArchive& ar) override;

  // Reads the file again, unless the text was edited, and shows its end,
  // where the newest entries of a log are. False when it cannot be read.
  bool ShowNewest(const char* path);
};
