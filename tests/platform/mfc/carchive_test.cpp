/*
 * Pins down the byte layout that CArchive writes and the way it reads those bytes back, down to
 * tags, indexes, length prefixes and exception causes. Small serialisable classes play the parts
 * of a plain object, a versioned one, an owner, a self-reference and a failing load. Most tests
 * write through Store, compare the result with hand-written hex and then load it, while hostile or
 * cut streams go through LoadCause, which turns the thrown exception into a number. The two global
 * counters of live objects carry over from test to test, so leak checks compare them with an
 * earlier value or with zero. Loaded objects belong to the test that reads them.
 */
#include "platform/mfc/CArchive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/Collections.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Counts circles as well, since they derive from CArcShape. A failed load that leaks raises it,
// and a double delete lowers it below the value noted before.
int g_liveShapes = 0;

class CArcShape : public CObject {
  DECLARE_SERIAL(CArcShape)
public:
  CArcShape() { ++g_liveShapes; }
  // Delegating to the default constructor counts the object once, which matches the single
  // decrement in the destructor.
  explicit CArcShape(int x) : CArcShape() { m_x = x; }
  ~CArcShape() override { --g_liveShapes; }
  // Handles the value alone. The archive itself writes the tag, class name and schema before
  // calling this, so an m_x of 7 adds just 07 00 00 00.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_x;
    else
      ar >> m_x;
  }
  int m_x = 0;
};
IMPLEMENT_SERIAL(CArcShape, CObject, 1)

// Schema 1: radius; 2 adds the name; 3 adds the colour.
class CArcCircle : public CArcShape {
  DECLARE_SERIAL(CArcCircle)
public:
  void Serialize(CArchive& ar) override {
    // The base part goes first in both directions, so m_x precedes the radius in the stream.
    // Changing the order would break the hex expected by several tests.
    CArcShape::Serialize(ar);
    if (ar.IsStoring()) {
      ar << m_radius << m_name << m_colour;
      return;
    }
    // The schema can be fetched once per object, and the second call yields UINT(-1). Serialize
    // therefore has to keep the first answer for the field checks below; the second is stored so
    // that a test can look at it.
    m_schema = ar.GetObjectSchema();
    m_schemaAgain = ar.GetObjectSchema();
    ar >> m_radius;
    // Fields the stored schema lacks are not read and keep their initialisers. A schema 2 circle
    // gets its name from the stream but stays at colour 0xFFFFFF.
    if (m_schema >= 2) ar >> m_name;
    if (m_schema >= 3) ar >> m_colour;
  }
  float m_radius = 0;
  CString m_name = "unnamed";
  DWORD m_colour = 0xFFFFFF;
  UINT m_schema = 0, m_schemaAgain = 0;
};
// The flag makes the archive accept stored schemas other than 3 instead of raising badSchema. It
// does not reach the stream, where the schema is written as 03 00.
IMPLEMENT_SERIAL(CArcCircle, CArcShape, VERSIONABLE_SCHEMA | 3)

// Owns its shapes; the favourite is one of them, stored as a reference.
class CArcGroup : public CObject {
  DECLARE_SERIAL(CArcGroup)
public:
  // Deleting a null slot does nothing. The favourite is left alone because it is already among the
  // shapes, so a load that made a second copy of it would show up as a leak.
  ~CArcGroup() override {
    for (int i = 0; i < m_shapes.GetSize(); ++i) delete m_shapes[i];
  }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_title;
      // The shapes must come before the favourite. By the time the favourite is written the
      // archive already knows the object, so a two-byte reference is enough, and on loading that
      // reference finds the shape just read.
      m_shapes.Serialize(ar);
      ar << m_pFavourite;
    } else {
      ar >> m_title;
      m_shapes.Serialize(ar);
      ar >> m_pFavourite;
    }
  }
  CString m_title;
  CTypedPtrArray<CObArray, CArcShape*> m_shapes;
  CArcShape* m_pFavourite = nullptr;
};
IMPLEMENT_SERIAL(CArcGroup, CObject, 2)

// A node may point at itself.
class CArcNode : public CObject {
  DECLARE_SERIAL(CArcNode)
public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_pNext;
    else
      ar >> m_pNext;
  }
  // Not owned: a node pointing at itself would otherwise delete itself twice.
  CArcNode* m_pNext = nullptr;
};
IMPLEMENT_SERIAL(CArcNode, CObject, 1)

// Refuses a negative value after reading it.
int g_liveFaulty = 0;
class CArcFaulty : public CObject {
  DECLARE_SERIAL(CArcFaulty)
public:
  CArcFaulty() { ++g_liveFaulty; }
  ~CArcFaulty() override { --g_liveFaulty; }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_value;
      return;
    }
    ar >> m_value;
    // Throws when the object is already constructed and its four bytes are consumed. The caller
    // has no pointer yet, so cleaning up is left to the archive.
    if (m_value < 0) AfxThrowArchiveException(CArchiveException::generic, ar.m_strFileName);
  }
  int m_value = 0;
};
IMPLEMENT_SERIAL(CArcFaulty, CObject, 1)

// Known at run time, but not serialisable.
class CArcPlain : public CObject {
  // This macro supplies a runtime class but no serialisation schema, which is what the archive
  // objects to on both writing and reading.
  DECLARE_DYNCREATE(CArcPlain)
};
IMPLEMENT_DYNCREATE(CArcPlain, CObject)

std::vector<uint8_t> Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  // The archive buffers its output, so the bytes are complete in the file only after Close. Taking
  // them earlier could return a short or empty vector.
  ar.Close();
  return file.Bytes();
}

// The cause of the archive exception that reading raised, -1 when none.
int LoadCause(const std::vector<uint8_t>& bytes, const std::function<void(CArchive&)>& read) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  try {
    // Objects held by smart pointers inside the callback are destroyed while the exception
    // unwinds, so callers can check the live counts right after. Exceptions of other types pass
    // through and fail the test.
    read(ar);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

std::string HexOf(const char* text) {
  // Leaves out the terminating NUL, because the stream marks the end of names and strings by a
  // length.
  return Hex(std::vector<uint8_t>(text, text + std::strlen(text)));
}

std::vector<uint8_t> Bytes(const std::string& hex) { return FromHex(hex); }

// The record of a class met for the first time: tag, schema, name length, name.
std::string NewClass(const char* name, int schema) {
  char head[32];
  int length = static_cast<int>(std::strlen(name));
  // Schema and length go low byte first: CArcShape with schema 1 gives FF FF 01 00 09 00. The
  // result ends in a space so that callers can append the object's own bytes directly.
  std::snprintf(head, sizeof head, "FF FF %02X %02X %02X %02X ", schema & 0xFF, (schema >> 8) & 0xFF, length & 0xFF,
                (length >> 8) & 0xFF);
  return head + HexOf(name) + " ";
}

}  // namespace

TEST(CArchive, ScalarsAreLittleEndianAndRoundTrip) {
  auto bytes = Store([](CArchive& ar) {
    ar << BYTE(0xAB) << 'A' << short(-2) << WORD(0x1234) << int(-1) << LONG(0x12345678) << DWORD(0x89ABCDEF)
       << unsigned(7) << 1.0f << 1.0;
  });
  // Values are packed without padding or type marks: short(-2) is FE FF, and 1.0f is 00 00 80 3F.
  // The reader below must therefore ask for the same types in the same order.
  EXPECT_EQ(Hex(bytes),
            "AB 41 FE FF 34 12 FF FF FF FF 78 56 34 12 EF CD AB 89 07 00 00 00 00 00 80 3F "
            "00 00 00 00 00 00 F0 3F");

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  BYTE b;
  char c;
  short s;
  WORD w;
  int i;
  LONG l;
  DWORD d;
  unsigned u;
  float f;
  double g;
  ar >> b >> c >> s >> w >> i >> l >> d >> u >> f >> g;
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(c, 'A');
  EXPECT_EQ(s, -2);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(l, 0x12345678);
  EXPECT_EQ(d, 0x89ABCDEFu);
  EXPECT_EQ(u, 7u);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(g, 1.0);
  EXPECT_EQ(ar.GetBytesRemaining(), 0u);
}

// Lengths up to 254 take one byte. FF announces a word, used up to 0xFFFD, and FF FF FF a dword.
// 65534 already needs the long form because the word 0xFFFE is reserved as the wide-string marker.
// 70000 is 0x11170, hence 70 11 01 00.
TEST(CArchive, StringLengthPrefixes) {
  struct Case {
    int length;
    const char* prefix;
  } cases[] = {
      {0, "00"},
      {1, "01"},
      {254, "FE"},
      {255, "FF FF 00"},
      {256, "FF 00 01"},
      {65533, "FF FD FF"},
      {65534, "FF FF FF FE FF 00 00"},
      {65535, "FF FF FF FF FF 00 00"},
      {70000, "FF FF FF 70 11 01 00"},
  };
  for (const Case& c : cases) {
    std::string text(static_cast<size_t>(c.length), 'x');
    // A running alphabet, rather than one repeated letter, shows up bytes that were lost or
    // shifted at a buffer boundary.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    auto bytes = Store([&](CArchive& ar) { ar << CString(text); });
    std::vector<uint8_t> prefix = FromHex(c.prefix);
    // Must stop the test on a mismatch, since the slices below step past the prefix and would
    // leave a vector that is too short.
    ASSERT_EQ(bytes.size(), prefix.size() + text.size()) << c.length;
    EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(prefix.size()))), c.prefix)
        << c.length;
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(prefix.size()), bytes.end()), text) << c.length;

    CString back;
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    ar >> back;
    EXPECT_EQ(back.str(), text) << c.length;
  }
}

TEST(CArchive, StringsKeepTheirBytes) {
  // The explicit length keeps the text from ending at the embedded NUL. The byte 0xFF checks that
  // content is not mistaken for a length marker.
  CString binary("a\0b\xFF", 4);
  auto bytes = Store([&](CArchive& ar) { ar << binary; });
  EXPECT_EQ(Hex(bytes), "04 61 00 62 FF");
  CString back;
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  ar >> back;
  EXPECT_EQ(back.GetLength(), 4);
  EXPECT_EQ(back, binary);
}

// The reader follows whichever marker it finds and does not insist on the shortest form, which is
// what the writer would pick: FF 03 00 means 3 just as 03 does.
TEST(CArchive, LongerPrefixesThanNeededAreRead) {
  // "abc" with a word length, and with a dword length.
  for (const char* hex : {"FF 03 00 61 62 63", "FF FF FF 03 00 00 00 61 62 63"}) {
    CString s;
    EXPECT_EQ(LoadCause(Bytes(hex), [&](CArchive& ar) { ar >> s; }), -1) << hex;
    EXPECT_EQ(s, "abc") << hex;
  }
}

// Counts start with a word, unlike string lengths. FF FF is the escape to a dword, so a count of
// 0xFFFF has to use the long form itself, while 0xFFFE still fits in two bytes.
TEST(CArchive, CountPrefixes) {
  struct Case {
    DWORD count;
    const char* hex;
  } cases[] = {
      {0, "00 00"},
      {0xFFFE, "FE FF"},
      {0xFFFF, "FF FF FF FF 00 00"},
      {0x12345, "FF FF 45 23 01 00"},
  };
  for (const Case& c : cases) {
    auto bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
    EXPECT_EQ(Hex(bytes), c.hex);
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(ar.ReadCount(), c.count);
  }
}

TEST(CArchive, ObjectTags) {
  CArcShape a(7), b(8);
  auto bytes = Store([&](CArchive& ar) {
    ar << &a;                         // new class (index 1), object index 2
    ar << &b;                         // known class, object index 3
    ar << &a;                         // the same object again
    ar << static_cast<CObject*>(nullptr);
  });
  // A tag with the high bit set names a class: 01 80 is 0x8001, a new object of class 1. Without
  // that bit it refers to an object, so 02 00 is the first shape again, and 00 00 is null.
  std::string expected = "FF FF 01 00 09 00 " + HexOf("CArcShape") + " 07 00 00 00 " +  //
                         "01 80 08 00 00 00 " +                                        //
                         "02 00 " +                                                    //
                         "00 00";
  EXPECT_EQ(Hex(bytes), expected);

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  CObject *pa, *pb, *pa2, *pnull;
  ar >> pa >> pb >> pa2 >> pnull;
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  EXPECT_TRUE(pa->IsKindOf(RUNTIME_CLASS(CArcShape)));
  EXPECT_EQ(static_cast<CArcShape*>(pa)->m_x, 7);
  EXPECT_EQ(static_cast<CArcShape*>(pb)->m_x, 8);
  // Both reads give the same pointer, so there are two objects to delete, not three.
  EXPECT_EQ(pa2, pa);
  EXPECT_EQ(pnull, nullptr);
  delete pa;
  delete pb;
}

TEST(CArchive, IndexIsSharedByClassesAndObjects) {
  CArcShape shape(1);
  CArcCircle circle;
  circle.m_radius = 2.5f;
  circle.m_name = "c";
  circle.m_colour = 0x010203;
  auto bytes = Store([&](CArchive& ar) {
    ar << &shape;   // class 1, object 2
    ar << &circle;  // class 3, object 4
    ar << &circle;  // reference 4
    ar << &shape;   // reference 2
  });
  // Classes and objects draw numbers from one sequence, so the second class gets 3, not 2. The
  // circle's data are m_x 0, radius 2.5f as 00 00 20 40, the name as 01 63 and the colour as 03 02
  // 01 00.
  std::string expected = NewClass("CArcShape", 1) + "01 00 00 00 " +  //
                         NewClass("CArcCircle", 3) + "00 00 00 00 00 00 20 40 01 63 03 02 01 00 " +  //
                         "04 00 02 00";
  EXPECT_EQ(Hex(bytes), expected);
}

TEST(CArchive, WriteClassAndReadClass) {
  auto bytes = Store([](CArchive& ar) {
    ar.WriteClass(RUNTIME_CLASS(CArcCircle));
    ar.WriteClass(RUNTIME_CLASS(CArcCircle));
  });
  EXPECT_EQ(Hex(bytes), NewClass("CArcCircle", 3) + "01 80");
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  // Asking for the base class accepts a derived one, and the class returned is the one actually
  // stored.
  EXPECT_EQ(ar.ReadClass(RUNTIME_CLASS(CArcShape)), RUNTIME_CLASS(CArcCircle));
  EXPECT_EQ(ar.GetObjectSchema(), 3u);
  UINT schema = 0;
  // The second record is just a class index without a schema, so the archive has to remember the
  // schema from the first.
  EXPECT_EQ(ar.ReadClass(nullptr, &schema), RUNTIME_CLASS(CArcCircle));
  EXPECT_EQ(schema, 3u);
}

TEST(CArchive, SelfReferenceLoadsAsTheSameObject) {
  CArcNode node;
  node.m_pNext = &node;
  auto bytes = Store([&](CArchive& ar) { ar << &node; });
  // The node's own index, 2, appears inside its own data. Loading can resolve it only if the
  // object is entered in the index table before its Serialize runs.
  EXPECT_EQ(Hex(bytes), NewClass("CArcNode", 1) + "02 00");
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  CArcNode* p = nullptr;
  ar >> p;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_pNext, p);
  delete p;
}

TEST(CArchive, GroupRoundTrip) {
  CArcGroup group;
  group.m_title = "trees";
  group.m_shapes.Add(new CArcShape(3));
  auto* circle = new CArcCircle;
  circle->m_radius = 4;
  circle->m_name = "big";
  group.m_shapes.Add(circle);
  group.m_shapes.Add(nullptr);
  group.m_pFavourite = circle;
  auto bytes = Store([&](CArchive& ar) { ar << &group; });

  // Taken after the group is built, because its two shapes stay alive until the end of the test.
  const int before = g_liveShapes;
  {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    CArcGroup* loaded = nullptr;
    ar >> loaded;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_title, "trees");
    ASSERT_EQ(loaded->m_shapes.GetSize(), 3);
    EXPECT_EQ(loaded->m_shapes[0]->m_x, 3);
    ASSERT_TRUE(loaded->m_shapes[1]->IsKindOf(RUNTIME_CLASS(CArcCircle)));
    auto* c = static_cast<CArcCircle*>(loaded->m_shapes[1]);
    EXPECT_EQ(c->m_radius, 4);
    EXPECT_EQ(c->m_name, "big");
    EXPECT_EQ(c->m_schema, 3u);
    EXPECT_EQ(loaded->m_shapes[2], nullptr);
    // Comparing pointers, not contents, proves that the reference was resolved to the owned shape.
    // Deleting the group then frees everything that was loaded.
    EXPECT_EQ(loaded->m_pFavourite, loaded->m_shapes[1]);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
    delete loaded;
  }
  EXPECT_EQ(g_liveShapes, before);
}

TEST(CArchive, VersionableClassReadsAnOlderSchema) {
  // Two circles stored when the class had schema 1 (radius only): the second
  // refers to the class and takes the stored schema too.
  std::string hex = NewClass("CArcCircle", 1) + "05 00 00 00 00 00 80 3F " +
                    "01 80 06 00 00 00 00 00 00 40";
  CMemFile file(Bytes(hex));
  CArchive ar(&file, CArchive::load);
  CArcCircle *first = nullptr, *second = nullptr;
  ar >> first >> second;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (CArcCircle* c : {first, second}) {
    EXPECT_EQ(c->m_schema, 1u);
    EXPECT_EQ(c->m_schemaAgain, static_cast<UINT>(-1));  // the schema is told once
    EXPECT_EQ(c->m_name, "unnamed");
    EXPECT_EQ(c->m_colour, 0xFFFFFFu);
  }
  EXPECT_EQ(first->m_x, 5);
  EXPECT_EQ(first->m_radius, 1.0f);
  EXPECT_EQ(second->m_x, 6);
  EXPECT_EQ(second->m_radius, 2.0f);
  // Nothing left over and no exception means that exactly the schema 1 fields were consumed.
  EXPECT_EQ(ar.GetBytesRemaining(), 0u);
  delete first;
  delete second;
}

TEST(CArchive, SchemaTwoOfAVersionableClass) {
  // The 02 after the radius is the length of "ab". No colour follows, and trying to read one would
  // hit the end of the stream.
  std::string hex = NewClass("CArcCircle", 2) + "05 00 00 00 00 00 80 3F 02 61 62";
  CMemFile file(Bytes(hex));
  CArchive ar(&file, CArchive::load);
  CArcCircle* c = nullptr;
  ar >> c;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_schema, 2u);
  EXPECT_EQ(c->m_name, "ab");
  EXPECT_EQ(c->m_colour, 0xFFFFFFu);
  delete c;
}

TEST(CArchive, BadStreamsGiveTheirCause) {
  // A valid record that fills index 1 with the class and index 2 with the object, so that the rows
  // using it can mix up the two kinds.
  const std::string shape = NewClass("CArcShape", 1) + "07 00 00 00 ";
  // A null requested class accepts any class. The length C8 00 claims 200 characters, and 0A 00
  // counts the nine letters plus a NUL. 05 80 asks for class 5 in an empty table, and FF 7F
  // followed by a dword does the same in the long form. After a valid shape, 01 00 uses the class
  // index as an object and 02 80 the object index as a class.
  struct Case {
    const char* what;
    std::string hex;
    const CRuntimeClass* requested;
    int cause;
  } cases[] = {
      {"unknown class", NewClass("CNoSuchClass", 1), nullptr, CArchiveException::badClass},
      {"class name in another case", NewClass("carcshape", 1) + "07 00 00 00", nullptr,
       CArchiveException::badClass},
      {"name longer than any class", "FF FF 01 00 C8 00 " + HexOf("CArcShape"), nullptr,
       CArchiveException::badClass},
      {"name with a NUL", "FF FF 01 00 0A 00 " + HexOf("CArcShape") + " 00 07 00 00 00", nullptr,
       CArchiveException::badClass},
      {"class without a schema", NewClass("CArcPlain", 0xFFFF), nullptr, CArchiveException::badClass},
      {"other schema of a fixed class", NewClass("CArcShape", 2) + "07 00 00 00", nullptr,
       CArchiveException::badSchema},
      {"class index never read", "05 80", nullptr, CArchiveException::badIndex},
      {"class index 0", "00 80", nullptr, CArchiveException::badIndex},
      {"big class index never read", "FF 7F 05 00 00 80", nullptr, CArchiveException::badIndex},
      {"object index never read", "09 00", nullptr, CArchiveException::badIndex},
      {"object index naming a class", shape + "01 00", nullptr, CArchiveException::badIndex},
      {"class index naming an object", shape + "02 80 07 00 00 00", nullptr, CArchiveException::badIndex},
      {"unexpected class", shape, RUNTIME_CLASS(CArcCircle), CArchiveException::badClass},
      {"empty", "", nullptr, CArchiveException::endOfFile},
      {"half a tag", "FF", nullptr, CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    int before = g_liveShapes;
    int cause = LoadCause(Bytes(c.hex), [&](CArchive& ar) {
      // Objects up to the bad record load; the stream never ends cleanly.
      std::vector<std::unique_ptr<CObject>> read;
      // The loop has no exit but the exception. The vector owns what was read so far and frees it
      // during unwinding, before the live count is compared.
      for (;;) read.emplace_back(ar.ReadObject(c.requested));
    });
    EXPECT_EQ(cause, c.cause) << c.what;
    EXPECT_EQ(g_liveShapes, before) << c.what;
  }
}

TEST(CArchive, TypedReadsRefuseOtherClasses) {
  const std::string shape = NewClass("CArcShape", 1) + "07 00 00 00 ";
  EXPECT_EQ(LoadCause(Bytes(shape),
                      [](CArchive& ar) {
                        // Stays null when the read throws, and the delete is then not reached. It
                        // matters only if the wrong object were accepted.
                        CArcGroup* g = nullptr;
                        ar >> g;
                        delete g;
                      }),
            CArchiveException::badClass);
  // A reference to an object of another class than the one asked for.
  EXPECT_EQ(LoadCause(Bytes(shape + "02 00"),
                      [](CArchive& ar) {
                        // Reading with a null class lets the shape load and take index 2, so that
                        // the failure comes from the reference. The smart pointer frees the shape
                        // when the next read throws.
                        std::unique_ptr<CObject> first(ar.ReadObject(nullptr));
                        CArcCircle* c = nullptr;
                        ar >> c;
                      }),
            CArchiveException::badClass);
}

// FF FE FF is the wide-string marker, refused as generic. The other rows promise more than they
// hold: FF 00 01 announces 256 bytes and one follows.
TEST(CArchive, StringAndCountErrors) {
  struct Case {
    const char* what;
    const char* hex;
    int cause;
  } cases[] = {
      {"wide-string marker", "FF FE FF 01 61 00", CArchiveException::generic},
      {"length beyond the file", "FF FF FF FF FF FF FF 61 62", CArchiveException::endOfFile},
      {"word length beyond the file", "FF 00 01 61", CArchiveException::endOfFile},
      {"byte length beyond the file", "05 61 62", CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    CString s;
    EXPECT_EQ(LoadCause(Bytes(c.hex), [&](CArchive& ar) { ar >> s; }), c.cause) << c.what;
  }
  // A count of 0xFFFFFFFF with no elements behind it. LoadCause catches archive exceptions alone,
  // so a failed allocation, for instance, would not pass for endOfFile.
  EXPECT_EQ(LoadCause(Bytes("FF FF FF FF FF FF"),
                      [](CArchive& ar) {
                        CObArray a;
                        a.Serialize(ar);
                      }),
            CArchiveException::endOfFile);
}

TEST(CArchive, ObjectThatFailsToLoadIsDeletedAndCannotBeReferenced) {
  std::string hex = NewClass("CArcShape", 1) + "07 00 00 00 " +    // shape, index 2
                    NewClass("CArcFaulty", 1) + "FF FF FF FF " +  // class 3, object 4 fails
                    "04 00";                                                           // reference to it
  CMemFile file(Bytes(hex));
  CArchive ar(&file, CArchive::load);
  CObject* shape = ar.ReadObject(nullptr);
  ASSERT_NE(shape, nullptr);
  int cause = -1;
  try {
    ar.ReadObject(nullptr);
  } catch (const CArchiveException& e) {
    cause = e.m_cause;
  }
  EXPECT_EQ(cause, CArchiveException::generic);
  // The archive must have deleted the half-loaded object, because ReadObject threw instead of
  // returning it.
  EXPECT_EQ(g_liveFaulty, 0);
  cause = -1;
  try {
    // The faulty object had read its four bytes before throwing, so the stream now stands at the
    // tag 04 00. Index 4 must not lead to the deleted object, hence badIndex.
    ar.ReadObject(nullptr);
  } catch (const CArchiveException& e) {
    cause = e.m_cause;
  }
  EXPECT_EQ(cause, CArchiveException::badIndex);
  delete shape;
}

TEST(CArchive, EveryTruncationIsACleanEndOfFile) {
  CArcGroup group;
  // 300 characters need the prefix FF 2C 01, and the count written last needs the dword form, so
  // some cuts fall inside multi-byte prefixes.
  group.m_title = CString(std::string(300, 't'));
  for (int i = 0; i < 3; ++i) group.m_shapes.Add(new CArcShape(i));
  auto* circle = new CArcCircle;
  circle->m_name = "circle";
  group.m_shapes.Add(circle);
  group.m_shapes.Add(new CArcCircle);
  group.m_shapes.Add(nullptr);
  group.m_pFavourite = circle;
  auto bytes = Store([&](CArchive& ar) {
    ar << &group;
    ar << CString("tail");
    ar.WriteCount(0x10000);
  });

  // The source group keeps its five shapes alive throughout, so the count is taken after building
  // it.
  const int shapesBefore = g_liveShapes;
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
    int cause = LoadCause(prefix, [](CArchive& ar) {
      CArcGroup* g = nullptr;
      // When a cut falls inside the group, the group's destructor deletes whatever its array holds
      // at that moment. Slots not yet read must therefore be null.
      ar >> g;
      // Takes ownership at once, because the tail or the count may still throw after the group has
      // loaded.
      std::unique_ptr<CArcGroup> owned(g);
      CString tail;
      ar >> tail;
      ar.ReadCount();
    });
    ASSERT_EQ(cause, CArchiveException::endOfFile) << "prefix of " << n << " bytes";
    ASSERT_EQ(g_liveShapes, shapesBefore) << "prefix of " << n << " bytes";
  }
  // The uncut stream is the counter-check: it loads without an exception, so the failures above
  // come from the cuts alone.
  EXPECT_EQ(LoadCause(bytes,
                      [](CArchive& ar) {
                        CArcGroup* g = nullptr;
                        ar >> g;
                        delete g;
                        CString tail;
                        ar >> tail;
                        EXPECT_EQ(tail, "tail");
                        EXPECT_EQ(ar.ReadCount(), 0x10000u);
                      }),
            -1);
}

TEST(CArchive, IndexesFrom0x7FFFUseTheLongForm) {
  // Class 1, then objects 2 .. 0x7FFF; the circle class is 0x8000, its object 0x8001.
  std::vector<std::unique_ptr<CArcShape>> shapes;
  // The shape at position i gets index i + 2, so the last one, at 0x7FFD, lands exactly on 0x7FFF.
  // That word is the marker for the long form, so this index cannot be written short.
  for (int i = 0; i < 0x7FFE; ++i) shapes.push_back(std::make_unique<CArcShape>(i));
  CArcCircle c1, c2;
  auto bytes = Store([&](CArchive& ar) {
    for (auto& s : shapes) ar << s.get();
    ar << shapes[0x7FFD].get();  // index 0x7FFF
    ar << shapes[0x7FFC].get();  // index 0x7FFE
    ar << &c1;
    ar << &c2;
    ar << &c1;
  });
  // The first shape takes 6 bytes of class header, 9 of name and 4 of value; each later one takes
  // a 2-byte tag and 4 of value. What follows is the part worth comparing.
  const size_t shapeBytes = 6 + 9 + 4 + (0x7FFE - 1) * 6;
  std::vector<uint8_t> tail(bytes.begin() + static_cast<long>(shapeBytes), bytes.end());
  std::string circle = " 00 00 00 00 00 00 00 00 07 " + HexOf("unnamed") + " FF FF FF 00 ";
  // In the long form a class is marked by the top bit of the dword: class 0x8000 becomes
  // 0x80008000, written 00 80 00 80. The reference to object 0x8001 has no such bit and reads 01
  // 80 00 00.
  EXPECT_EQ(Hex(tail), "FF 7F FF 7F 00 00 FE 7F " + NewClass("CArcCircle", 3) + circle.substr(1) +
                           "FF 7F 00 80 00 80" + circle + "FF 7F 01 80 00 00");

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  std::vector<CObject*> loaded;
  // The five extra reads are two references to shapes, two circles and a reference to the first
  // circle. Positions in this vector are not archive indexes.
  for (int i = 0; i < 0x7FFE + 5; ++i) loaded.push_back(ar.ReadObject(RUNTIME_CLASS(CArcShape)));
  EXPECT_EQ(static_cast<CArcShape*>(loaded[0x7FFD])->m_x, 0x7FFD);
  EXPECT_EQ(loaded[0x7FFE], loaded[0x7FFD]);
  EXPECT_EQ(loaded[0x7FFF], loaded[0x7FFC]);
  EXPECT_TRUE(loaded[0x8000]->IsKindOf(RUNTIME_CLASS(CArcCircle)));
  EXPECT_TRUE(loaded[0x8001]->IsKindOf(RUNTIME_CLASS(CArcCircle)));
  EXPECT_NE(loaded[0x8001], loaded[0x8000]);
  EXPECT_EQ(loaded[0x8002], loaded[0x8000]);
  // Frees each distinct object once. Positions 0x7FFE, 0x7FFF and 0x8002 repeat earlier pointers
  // and must be skipped.
  for (int i = 0; i < 0x7FFE; ++i) delete loaded[static_cast<size_t>(i)];
  delete loaded[0x8000];
  delete loaded[0x8001];
}

TEST(CArchive, StoringAnUnserialisableClassFails) {
  CArcPlain plain;
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  try {
    // Refused while storing, so the problem shows when the file is written and not first when it
    // is read.
    ar << &plain;
    FAIL() << "no exception";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);
  }
}

TEST(CArchive, DirectionIsChecked) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    BYTE b;
    try {
      ar >> b;
      FAIL();
    } catch (const CArchiveException& e) {
      // The cause describes the archive, not the attempted operation: reading from a storing
      // archive gives writeOnly, and writing to a loading one gives readOnly.
      EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
  }
  {
    CArchive ar(&file, CArchive::load);
    try {
      ar << BYTE(1);
      FAIL();
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
  }
}

TEST(CArchive, RawBlocksOfAnySizeAndShortReads) {
  std::vector<uint8_t> data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  auto bytes = Store([&](CArchive& ar) {
    ar.Write(data.data(), 3);
    ar.Write(data.data(), static_cast<UINT>(data.size()));
  });
  ASSERT_EQ(bytes.size(), 10003u);
  CMemFile file(bytes);
  // With a 64-byte buffer the large block cannot be served from one fill, and the 3-byte read
  // before it makes it start in the middle of the buffer.
  CArchive ar(&file, CArchive::load, 64);
  std::vector<uint8_t> a(3), b(10000);
  EXPECT_EQ(ar.Read(a.data(), 3), 3u);
  EXPECT_EQ(ar.Read(b.data(), 10000), 10000u);
  EXPECT_EQ(b, data);
  BYTE extra;
  // Past the end even a raw read of one byte is expected to throw rather than return 0.
  EXPECT_THROW(ar.Read(&extra, 1), CArchiveException);
}

TEST(CArchive, FlushWhileLoadingGivesBackTheReadAhead) {
  CMemFile file(Bytes("01 02 03 04 05 06 07 08 09 0A"));
  CArchive ar(&file, CArchive::load);
  WORD w;
  BYTE b;
  ar >> w >> b;
  EXPECT_EQ(ar.GetBytesRemaining(), 7u);
  // The archive has read ahead, so the file's own position is past the three bytes used. Flush
  // moves it back to 3, and reading then goes on with the fourth byte.
  ar.Flush();
  EXPECT_EQ(file.GetPosition(), 3u);
  ar >> b;
  EXPECT_EQ(b, 4);
  ar.Close();
  EXPECT_EQ(file.GetPosition(), 4u);
}

TEST(CArchive, DestructorFlushesUnlessToldNotTo) {
  // The inner block ends the archive's life before the file is inspected, so it is the destructor
  // that has to write the buffered value.
  CMemFile kept;
  { CArchive ar(&kept, CArchive::store);
    ar << DWORD(1); }
  EXPECT_EQ(Hex(kept.Bytes()), "01 00 00 00");

  CMemFile dropped;
  { CArchive ar(&dropped, CArchive::store | CArchive::bNoFlushOnDelete);
    ar << DWORD(1); }
  // The value was still in the buffer and is discarded along with the archive.
  EXPECT_TRUE(dropped.Bytes().empty());
}

TEST(CArchive, ExceptionNamesTheFile) {
  TempDir dir;
  std::string path = dir.file("short.tlb");
  // One byte short of a DWORD, so the read fails with a cause whose message includes the path that
  // the archive took from its file.
  WriteBytes(path, {1, 2, 3});
  CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
  CArchive ar(&file, CArchive::load);
  EXPECT_EQ(ar.m_strFileName, path.c_str());
  try {
    DWORD d;
    ar >> d;
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    EXPECT_EQ(e.GetErrorMessage(), ("Unexpected end of file while reading " + path + ".").c_str());
  }
}

TEST(CArchive, DocumentRoundTripThroughAnAtomicFile) {
  TempDir dir;
  std::string path = dir.file("lib.tlb");
  GUID version{0x24188603, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  {
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic);
    CArchive ar(&file, CArchive::store);
    // Raw bytes carry no length, so the reader must ask for the same size. They also take no
    // index, and the shape's class is still number 1.
    ar.Write(&version, sizeof version);
    CArcShape shape(9);
    ar << &shape << CString("end");
    // The archive is closed first, since its buffered bytes need a file that is still open. Both
    // are closed before the path is read back.
    ar.Close();
    file.Close();
  }
  EXPECT_EQ(Hex(ReadBytes(path)), "03 86 18 24 00 00 00 00 00 00 00 00 00 00 00 00 " + NewClass("CArcShape", 1) +
                                      "09 00 00 00 03 " + HexOf("end"));
  CFile file(path.c_str(), CFile::modeRead);
  CArchive ar(&file, CArchive::load);
  GUID back{};
  ar.Read(&back, sizeof back);
  EXPECT_TRUE(back == version);
  CArcShape* shape = nullptr;
  CString end;
  ar >> shape >> end;
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->m_x, 9);
  EXPECT_EQ(end, "end");
  delete shape;
}
