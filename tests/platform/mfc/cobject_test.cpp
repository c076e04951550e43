/*
 * Checks the run-time class records that the DECLARE and IMPLEMENT macros give to CObject classes:
 * name, size, schema, base link, creation and lookup by name. The fixture is a chain of three
 * classes, from dynamic to creatable to serialisable, plus a separate class with a versionable
 * schema. This shows what each macro level adds and what it still refuses. Records are compared by
 * address, so the tests also rely on one record for each class.
 */
#include "platform/mfc/CObject.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/Collections.h"

namespace {

// The lowest macro level: kind queries work, but CreateObject gives null and FromName does not
// find the class.
class CRtAnimal : public CObject {
  DECLARE_DYNAMIC(CRtAnimal)
public:
  int m_legs = 4;
};
IMPLEMENT_DYNAMIC(CRtAnimal, CObject)

class CRtBird : public CRtAnimal {
  DECLARE_DYNCREATE(CRtBird)
public:
  // Differs from the base's 4, so a created object can prove that this constructor ran.
  CRtBird() { m_legs = 2; }
  // Adds to the size, so a record that wrongly carried the base's size would fail the table below.
  double m_wingspan = 0;
};
// This level adds creation from the record, but not lookup by name.
IMPLEMENT_DYNCREATE(CRtBird, CRtAnimal)

class CRtOwl : public CRtBird {
  DECLARE_SERIAL(CRtOwl)
};
IMPLEMENT_SERIAL(CRtOwl, CRtBird, 2)

class CRtRock : public CObject {
  DECLARE_SERIAL(CRtRock)
};
// The flag is combined with the version number in one value. StoredSchema gives the 7 back without
// the flag.
IMPLEMENT_SERIAL(CRtRock, CObject, VERSIONABLE_SCHEMA | 7)

}  // namespace

TEST(CRuntimeClass, RecordsNameSizeSchemaAndBase) {
  // Sizes are taken from sizeof rather than written as numbers, so the table holds on any
  // platform.
  struct Case {
    const CRuntimeClass* cls;
    const char* name;
    int size;
    UINT schema;
    const CRuntimeClass* base;
  } cases[] = {
      {RUNTIME_CLASS(CObject), "CObject", static_cast<int>(sizeof(CObject)), kNoSchema, nullptr},
      {RUNTIME_CLASS(CRtAnimal), "CRtAnimal", static_cast<int>(sizeof(CRtAnimal)), kNoSchema, RUNTIME_CLASS(CObject)},
      {RUNTIME_CLASS(CRtBird), "CRtBird", static_cast<int>(sizeof(CRtBird)), kNoSchema, RUNTIME_CLASS(CRtAnimal)},
      {RUNTIME_CLASS(CRtOwl), "CRtOwl", static_cast<int>(sizeof(CRtOwl)), 2, RUNTIME_CLASS(CRtBird)},
      {RUNTIME_CLASS(CRtRock), "CRtRock", static_cast<int>(sizeof(CRtRock)), VERSIONABLE_SCHEMA | 7,
       RUNTIME_CLASS(CObject)},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.cls->m_lpszClassName, c.name);
    EXPECT_EQ(c.cls->m_nObjectSize, c.size) << c.name;
    EXPECT_EQ(c.cls->m_wSchema, c.schema) << c.name;
    EXPECT_EQ(c.cls->m_pBaseClass, c.base) << c.name;
  }
  EXPECT_TRUE(RUNTIME_CLASS(CRtRock)->IsVersionable());
  EXPECT_EQ(RUNTIME_CLASS(CRtRock)->StoredSchema(), 7u);
  EXPECT_FALSE(RUNTIME_CLASS(CRtOwl)->IsVersionable());
  EXPECT_TRUE(RUNTIME_CLASS(CRtOwl)->IsSerializable());
  EXPECT_FALSE(RUNTIME_CLASS(CRtBird)->IsSerializable());
}

TEST(CRuntimeClass, DerivationAndKind) {
  CRtOwl owl;
  CRtAnimal animal;
  EXPECT_TRUE(RUNTIME_CLASS(CRtOwl)->IsDerivedFrom(RUNTIME_CLASS(CRtAnimal)));
  // A class counts as derived from itself.
  EXPECT_TRUE(RUNTIME_CLASS(CRtOwl)->IsDerivedFrom(RUNTIME_CLASS(CRtOwl)));
  EXPECT_TRUE(RUNTIME_CLASS(CRtOwl)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(RUNTIME_CLASS(CRtAnimal)->IsDerivedFrom(RUNTIME_CLASS(CRtBird)));
  // The two classes share only CObject; a common base is not derivation.
  EXPECT_FALSE(RUNTIME_CLASS(CRtOwl)->IsDerivedFrom(RUNTIME_CLASS(CRtRock)));
  EXPECT_TRUE(owl.IsKindOf(RUNTIME_CLASS(CRtBird)));
  EXPECT_FALSE(animal.IsKindOf(RUNTIME_CLASS(CRtBird)));
  // Through a base pointer the object still answers its own class.
  const CObject* p = &owl;
  EXPECT_EQ(p->GetRuntimeClass(), RUNTIME_CLASS(CRtOwl));
  EXPECT_TRUE(p->IsSerializable());
  EXPECT_FALSE(static_cast<const CObject&>(animal).IsSerializable());
}

TEST(CRuntimeClass, CreateObjectMakesTheClassOrNothing) {
  // The caller owns the new object, so unique_ptr deletes it.
  std::unique_ptr<CObject> bird(RUNTIME_CLASS(CRtBird)->CreateObject());
  ASSERT_NE(bird, nullptr);
  EXPECT_EQ(bird->GetRuntimeClass(), RUNTIME_CLASS(CRtBird));
  EXPECT_EQ(static_cast<CRtBird*>(bird.get())->m_legs, 2);
  std::unique_ptr<CObject> owl(RUNTIME_CLASS(CRtOwl)->CreateObject());
  ASSERT_NE(owl, nullptr);
  EXPECT_EQ(owl->GetRuntimeClass(), RUNTIME_CLASS(CRtOwl));
  // A class without a creation macro gives null rather than an exception, so callers must test the
  // result.
  EXPECT_EQ(RUNTIME_CLASS(CRtAnimal)->CreateObject(), nullptr);
  EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
}

TEST(CRuntimeClass, OnlySerialisableClassesAreFoundByName) {
  EXPECT_EQ(CRuntimeClass::FromName("CRtOwl"), RUNTIME_CLASS(CRtOwl));
  EXPECT_EQ(CRuntimeClass::FromName("CRtRock"), RUNTIME_CLASS(CRtRock));
  // The library's own collections are registered as well, with no set-up call in the test.
  EXPECT_EQ(CRuntimeClass::FromName("CObArray"), RUNTIME_CLASS(CObArray));
  EXPECT_EQ(CRuntimeClass::FromName("CMapStringToString"), RUNTIME_CLASS(CMapStringToString));
  // The match is exact, so another letter case or a trailing space misses. CRtBird and CRtAnimal
  // exist but are not serialisable, which keeps them out of the lookup.
  for (const char* name : {"CRtBird", "CRtAnimal", "CObject", "crtowl", "CRtOwl ", "", "CException"})
    EXPECT_EQ(CRuntimeClass::FromName(name), nullptr) << name;
  EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
}

TEST(CRuntimeClass, FrameworkClassesKnowTheirPlace) {
  EXPECT_TRUE(RUNTIME_CLASS(CMemFile)->IsDerivedFrom(RUNTIME_CLASS(CFile)));
  EXPECT_TRUE(RUNTIME_CLASS(CArchiveException)->IsDerivedFrom(RUNTIME_CLASS(CException)));
  EXPECT_TRUE(RUNTIME_CLASS(CStringArray)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
  CArchiveException e(CArchiveException::badClass);
  EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_FALSE(e.IsKindOf(RUNTIME_CLASS(CFileException)));
}
