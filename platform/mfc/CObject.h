// The framework's root object and its run-time class records: the class name,
// size, schema and factory of a class, its base, and the registry of
// serialisable classes that an archive consults by name when it loads.
//
// A class declares itself with one of
//   DECLARE_DYNAMIC(C)   / IMPLEMENT_DYNAMIC(C, Base)          run-time class only
//   DECLARE_DYNCREATE(C) / IMPLEMENT_DYNCREATE(C, Base)        plus a factory
//   DECLARE_SERIAL(C)    / IMPLEMENT_SERIAL(C, Base, schema)   plus archive storage
// and RUNTIME_CLASS(C) names its record. A schema ORed with VERSIONABLE_SCHEMA
// lets the class read every stored schema (CArchive::GetObjectSchema tells
// which); without it, another stored schema fails with badSchema.
//
// Only IMPLEMENT_SERIAL classes are registered for loading by name. The core is
// a static library: a class that nothing but a file ever names must still be
// referenced from code (RUNTIME_CLASS, new) or the linker drops its record.
#pragma once

#include "platform/win/Types.h"

class CArchive;
class CObject;

// VERSIONABLE_SCHEMA: high bit of a class's schema; the stored schema is the low 16 bits.
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;
// The schema of a class that cannot be stored in an archive.
constexpr UINT kNoSchema = 0xFFFF;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // kNoSchema when not serialisable; may carry VERSIONABLE_SCHEMA
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* m_pBaseClass;
  CRuntimeClass* m_pNextClass;  // the registry's chain, set by registration

  // A new default-constructed object, or null when the class has no factory.
  CObject* CreateObject() const;
  // True when this class is pBaseClass or derives from it.
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
  // True when objects of the class can be stored in an archive.
  bool IsSerializable() const { return (m_wSchema & 0xFFFF) != kNoSchema; }
  // The schema without the versionable flag, as an archive stores it.
  UINT StoredSchema() const { return m_wSchema & ~VERSIONABLE_SCHEMA; }
  bool IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }

  // The registered serialisable class of that exact name (case-sensitive), or null.
  static CRuntimeClass* FromName(LPCSTR lpszClassName);
  // Adds a class to the registry; called by IMPLEMENT_SERIAL at start-up.
  static void Register(CRuntimeClass* pClass);
};

// Registers a class while static objects are constructed.
struct CClassRegistration {
  explicit CClassRegistration(CRuntimeClass* pClass) { CRuntimeClass::Register(pClass); }
};

class CObject {
public:
  virtual ~CObject() = default;

  // The object's run-time class record.
  virtual CRuntimeClass* GetRuntimeClass() const;
  // Stores or loads the object's own data; the root stores nothing.
  virtual void Serialize(CArchive& ar);

  // True when the object's class is pClass or derives from it.
  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  BOOL IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

  static CRuntimeClass classCObject;

protected:
  CObject() = default;
  // Copying a derived object copies its members; the root has none.
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)         \
 public:                                    \
  static CRuntimeClass class##class_name;   \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define TALLOWMERE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                       \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), (wSchema), \
                                                 (pfnNew), RUNTIME_CLASS(base_class_name), nullptr};          \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  TALLOWMERE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, kNoSchema, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)           \
  CObject* class_name::CreateObject() { return new class_name; } \
  TALLOWMERE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, kNoSchema, class_name::CreateObject)

// The >> operator reads an object that must be of the class or derive from it.
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                      \
  CObject* class_name::CreateObject() { return new class_name; }                                  \
  TALLOWMERE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject) \
  static const CClassRegistration classInit_##class_name(RUNTIME_CLASS(class_name));              \
  [[maybe_unused]] CArchive& operator>>(CArchive& ar, class_name*& pOb) {                           \
    pOb = static_cast<class_name*>(CArchiveReadObject(ar, RUNTIME_CLASS(class_name)));              \
    return ar;                                                                                      \
  }

// CArchive::ReadObject, reachable from IMPLEMENT_SERIAL without the archive's header.
CObject* CArchiveReadObject(CArchive& ar, const CRuntimeClass* pClassRefRequested);
