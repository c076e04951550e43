#include "editor/ItemPages.h"

#include "resources/StringTable.h"

LibBitmapsPageC::LibBitmapsPageC(UINT captionId, QWidget* parent)
    : CPropertyPage(kTemplateId, kTemplateUnits, LoadStringId(captionId), parent) {}

void LibBitmapsPageC::Refresh(CView*, LPARAM, CObject*) { update(); }
