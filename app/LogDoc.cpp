#include "app/LogDoc.h"

#include "app/EditView.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

IMPLEMENT_DYNCREATE(CLogDoc, CDocument)

void CLogDoc::Serialize(CArchive& ar) {
  auto* view = dynamic_cast<CEditView*>(GetFirstView());
  if (!view) AfxThrowArchiveException(CArchiveException::generic, ar.m_strFileName);
  view->SerializeRaw(ar);
}
