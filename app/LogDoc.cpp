/*
 * Reads, writes and reloads a text document through its first view, which has to be an edit view.
 */
#include "app/LogDoc.h"

#include <QTextCursor>

#include "app/EditView.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

IMPLEMENT_DYNCREATE(CLogDoc, CDocument)

void CLogDoc::Serialize(CArchive& ar) {
  auto* view = dynamic_cast<CEditView*>(GetFirstView());
  if (!view) AfxThrowArchiveException(CArchiveException::generic, ar.m_strFileName);
  view->SerializeRaw(ar);
}

bool CLogDoc::ShowNewest(const char* path) {
  // OnOpenDocument runs only for an unmodified text; an edited one keeps its edits, still scrolls
  // and returns true.
  if (!IsModified() && !OnOpenDocument(path)) return false;
  if (auto* view = dynamic_cast<CEditView*>(GetFirstView())) {
    view->moveCursor(QTextCursor::End);
    view->ensureCursorVisible();
  }
  return true;
}
