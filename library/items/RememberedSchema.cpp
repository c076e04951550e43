#include "library/items/RememberedSchema.h"

#include "platform/mfc/CArchive.h"

namespace {
// Constant-initialised, so registrations from static constructors of any
// translation unit find it ready.
RememberedSchema* g_first = nullptr;
}  // namespace

RememberedSchema::RememberedSchema() : m_pNext(g_first) { g_first = this; }

RememberedSchema::~RememberedSchema() {
  for (RememberedSchema** p = &g_first; *p; p = &(*p)->m_pNext)
    if (*p == this) {
      *p = m_pNext;
      break;
    }
}

int RememberedSchema::Get(CArchive& ar) {
  if (m_nSchema == -1 && ar.IsLoading()) m_nSchema = static_cast<int>(ar.GetObjectSchema());
  return m_nSchema;
}

void RememberedSchema::ForgetAll() {
  for (RememberedSchema* p = g_first; p; p = p->m_pNext) p->Forget();
}
