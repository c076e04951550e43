#include "platform/mfc/CObject.h"

#include <cassert>
#include <cstring>

namespace {
// Constant-initialised, so registrations from any translation unit's static
// constructors find it ready whatever their order.
CRuntimeClass* g_firstClass = nullptr;
}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), kNoSchema, nullptr, nullptr,
                                       nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == pBaseClass) return TRUE;
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
  if (!lpszClassName) return nullptr;
  for (CRuntimeClass* c = g_firstClass; c; c = c->m_pNextClass)
    if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0) return c;
  return nullptr;
}

void CRuntimeClass::Register(CRuntimeClass* pClass) {
  // Two classes of one name would make loading depend on start-up order.
  assert(FromName(pClass->m_lpszClassName) == nullptr);
  pClass->m_pNextClass = g_firstClass;
  g_firstClass = pClass;
}
