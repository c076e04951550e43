/*
 * Checks that a structure keeps its names, thumbnail, texture map and listing value through the
 * archive, and that structures and sky domes can be recreated from their class names. The larger
 * tests write an .obj file, call Load, which also fills the document's texture list, and then
 * store and reload the item. The exact byte layout is checked with subclasses that set the names
 * directly. What Serialize expects to read depends on the version of the document in use, which
 * one test lowers to 1. Loading from an archive restores the settings but leaves the item
 * unloaded.
 */
#include "library/items/LibStructure.h"
#include "library/items/Lib3DTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/TallowmereDoc.h"
#include "library/items/LibSkyDome.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/util/Guid.h"
#include "platform/win/Process.h"
#include "tests/library/items/ObjectFixture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

using LibStructure = ObjectTest;

using PairList = std::vector<std::pair<std::string, std::string>>;

// Flattens the map in its own iteration order, so comparisons with more than one entry rely on
// that order. GetNextAssoc sets pos to null after the last entry; an empty map starts with null
// and gives an empty list.
PairList Pairs(const CMapStringToString& map) {
  PairList pairs;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CString key, value;
    map.GetNextAssoc(pos, key, value);
    pairs.emplace_back(key.str(), value.str());
  }
  return pairs;
}

// The archive form of a string: a one-byte length, then the characters.
std::vector<uint8_t> Str(const std::string& s) {
  // MFC uses a one-byte length only below 255 characters, which the short names here respect.
  // "hut.obj" becomes 07 and seven characters.
  std::vector<uint8_t> bytes(s.size() + 1);
  bytes[0] = static_cast<uint8_t>(s.size());
  for (size_t i = 0; i < s.size(); ++i) bytes[i + 1] = static_cast<uint8_t>(s[i]);
  return bytes;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

// A structure and a thumbnail whose names tests set without the file search.
class NamedThumb : public CLib3DObjectThumb {
public:
  NamedThumb(const char* path, const char* original, const char* file) {
    m_strPath = path;
    m_strOriginalName = original;
    m_strFileName = file;
  }
};
// The using declaration makes SetThumbnail callable from the tests.
class NamedStructure : public CLibStructure {
public:
  NamedStructure(const char* path, const char* original, const char* file) {
    m_strPath = path;
    m_strOriginalName = original;
    m_strFileName = file;
  }
  using CLib3DObject::SetThumbnail;
};

}  // namespace

TEST_F(LibStructure, AnswersItsKindIdAndClass) {
  CLibStructure structure;
  EXPECT_EQ(structure.GetObjectKind(), 4);
  EXPECT_EQ(structure.GetPolyObjectId(), 666);
  EXPECT_FALSE(structure.SplitsAtSeams());
  CRuntimeClass* c = structure.GetRuntimeClass();
  EXPECT_STREQ(c->m_lpszClassName, "CLibStructure");
  // The whole schema word is compared, so it is 1 with no versionable bit mixed in.
  EXPECT_EQ(c->m_wSchema, 1u);
  EXPECT_TRUE(c->IsSerializable());
  // The lookup must give the very same CRuntimeClass object, since an archive finds the class to
  // create by its stored name.
  EXPECT_EQ(CRuntimeClass::FromName("CLibStructure"), c);
  EXPECT_EQ(CRuntimeClass::FromName("CLibSkyDome"), RUNTIME_CLASS(CLibSkyDome));
  EXPECT_EQ(CRuntimeClass::FromName("CLib3DTree"), RUNTIME_CLASS(CLib3DTree));
  EXPECT_EQ(RegisterObjectItemClasses(), 3);
}

TEST_F(LibStructure, LoadAnswersTheObjLoadAndReadsTheTextures) {
  CLibStructure structure;
  EXPECT_TRUE(structure.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str()));
  EXPECT_TRUE(structure.IsLoaded());
  // A freshly loaded texture is mapped to its own name; a later mapping changes the value and
  // keeps the key.
  EXPECT_EQ(Pairs(structure.GetTextureMap()), (PairList{{"a.tga", "a.tga"}, {"b.tga", "b.tga"}}));
  EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"a.tga", "b.tga"}));
  EXPECT_EQ(structure.GetFileName(), "hut.obj");
}

TEST_F(LibStructure, StoredPayloadIsNamesThumbnailMapAndListingValue) {
  // The three names differ in folder or case, so two swapped fields would show in the bytes.
  NamedStructure structure("C:\\o\\hut.obj", "Hut.obj", "hut.obj");
  structure.SetThumbnail(new NamedThumb("C:\\o\\hut.obj.tga", "t", "hut.obj.tga"));
  structure.GetThumbnail()->SetThumbName("not stored");
  structure.GetTextureMap().SetAt("wall.tga", "stone.tga");
  structure.SetTextureListing(7);

  CMemFile file;
  CArchive ar(&file, CArchive::store);
  structure.Serialize(ar);
  // Close flushes the archive's buffer; without it the memory file could lack the end of the
  // record.
  ar.Close();

  std::vector<uint8_t> expected;
  Append(expected, Str("C:\\o\\hut.obj"));
  Append(expected, Str("Hut.obj"));
  Append(expected, Str("hut.obj"));
  Append(expected, Str("C:\\o\\hut.obj.tga"));
  Append(expected, Str("t"));
  Append(expected, Str("hut.obj.tga"));
  Append(expected, FromHex("00 00 00 00 01 00 00 00"));  // bit-depth flag, listed flag
  // The entry count is a 16-bit word, while the flags and the listing value take four bytes, low
  // byte first.
  Append(expected, FromHex("01 00"));                    // one map entry
  Append(expected, Str("wall.tga"));
  Append(expected, Str("stone.tga"));
  Append(expected, FromHex("07 00 00 00"));
  EXPECT_EQ(Hex(file.Bytes()), Hex(expected));
}

TEST_F(LibStructure, AnObjectWithoutThumbnailStoresAnEmptyOne) {
  NamedStructure structure("p", "o", "f");
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  structure.Serialize(ar);
  ar.Close();
  // The names p, o and f come first, each after its length 01. Then follow three zero bytes for
  // the empty thumbnail names, the flags 0 and 1, an entry count of 0 and the listing value 1.
  EXPECT_EQ(Hex(file.Bytes()), "01 70 01 6F 01 66 00 00 00 00 00 00 00 01 00 00 00 00 00 01 00 00 00");
}

TEST_F(LibStructure, SavedAndReopenedStructureComesBackWhole) {
  std::string path = WriteObj("hut.obj", kTwoTextureSquare);
  // The thumbnail's name is the full .obj name with .tga added. Plain text will do as content
  // because only the names are compared.
  WriteText(path + ".tga", "not really a picture");
  CLibStructure structure;
  structure.Load(path.c_str());
  // Index 1 is b.tga, which keeps its key and now points to c.tga. The listing value is set to 0
  // because 1 is what an untouched structure stores.
  structure.SetTextureMapping(1, "c.tga");
  structure.SetTextureListing(0);
  structure.GetThumbnail()->SetThumbName("A hut");

  std::vector<uint8_t> bytes = StoreObject(&structure);
  // A new class record: tag, schema 1, the class name.
  std::vector<uint8_t> head = FromHex("FF FF 01 00 0D 00");
  // The 0D 00 above is the length of this name, 13 characters, with no terminator after it.
  const std::string className = "CLibStructure";
  head.insert(head.end(), className.begin(), className.end());
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(head.size()))), Hex(head));

  // The unique_ptr frees the object even when a failed ASSERT leaves the test early.
  std::unique_ptr<CObject> back(LoadObject(bytes));
  ASSERT_NE(back, nullptr);
  ASSERT_STREQ(back->GetRuntimeClass()->m_lpszClassName, "CLibStructure");
  auto* loaded = dynamic_cast<CLibStructure*>(back.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetPath(), structure.GetPath());
  EXPECT_EQ(loaded->GetFileName(), "hut.obj");
  EXPECT_EQ(loaded->GetOriginalName(), "hut.obj");
  ASSERT_NE(loaded->GetThumbnail(), nullptr);
  EXPECT_EQ(loaded->GetThumbnail()->GetPath(), structure.GetThumbnail()->GetPath());
  EXPECT_EQ(loaded->GetThumbnail()->GetFileName(), "hut.obj.tga");
  EXPECT_EQ(loaded->GetThumbnail()->GetThumbName(), "");  // the description is not kept
  EXPECT_EQ(Pairs(loaded->GetTextureMap()), (PairList{{"a.tga", "a.tga"}, {"b.tga", "c.tga"}}));
  EXPECT_EQ(loaded->GetTextureListing(), 0);
  EXPECT_FALSE(loaded->IsLoaded());
  EXPECT_FALSE(loaded->HasPolyObject());
  // The list pointer is not part of the record; loading attaches the item to the current
  // document's textures.
  EXPECT_EQ(loaded->GetTextureList(), &m_doc->m_Textures);

  // Stored again, it gives the same bytes.
  EXPECT_EQ(Hex(StoreObject(loaded)), Hex(bytes));
}

TEST_F(LibStructure, StoringClearsTheLoadedFlag) {
  CLibStructure structure;
  structure.Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  ASSERT_TRUE(structure.IsLoaded());
  // Asking for the checksum counts as storing and clears the flag, so a caller must not rely on an
  // earlier IsLoaded answer.
  structure.GetCRC();
  EXPECT_FALSE(structure.IsLoaded());
}

TEST_F(LibStructure, VersionOneDocumentRereadsTheTextureNamesFromTheObjFile) {
  std::string path = WriteObj("hut.obj", kTwoTextureSquare);
  GUID version1 = GUID_NULL;
  ASSERT_EQ(CGUIDUtils::GUIDFromString(kDocumentVersionGuids[0], &version1), S_OK);
  // The version follows from this GUID, and Serialize depends on it, so it has to be set before
  // the old record is read.
  m_doc->m_VersionGuid = version1;
  ASSERT_EQ(m_doc->GetVersion(), 1);

  // Names, then the thumbnail's names and bit-depth flag; nothing more.
  CMemFile stored;
  {
    CArchive ar(&stored, CArchive::store);
    ar << CString(path) << CString("hut.obj") << CString("hut.obj");
    ar << CString(path + ".tga") << CString("hut.obj.tga") << CString("hut.obj.tga") << 0;
    ar.Close();
  }
  CMemFile file(stored.Bytes());
  CArchive ar(&file, CArchive::load);
  CLibStructure structure;
  structure.Serialize(ar);
  // The reader took exactly the old fields; trying for a listed flag or a map would have run past
  // the end and thrown.
  EXPECT_EQ(ar.GetBytesRemaining(), 0u);
  EXPECT_EQ(Pairs(structure.GetTextureMap()), (PairList{{"a.tga", "a.tga"}, {"b.tga", "b.tga"}}));
  EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"a.tga", "b.tga"}));
  // The old record has no listing value or listed flag, so they come back as 1 and true. The map
  // is rebuilt from the .obj file, which must still be at the stored path.
  EXPECT_EQ(structure.GetTextureListing(), 1);
  EXPECT_FALSE(structure.IsLoaded());
  ASSERT_NE(structure.GetThumbnail(), nullptr);
  EXPECT_TRUE(structure.GetThumbnail()->IsListed());
}

TEST_F(LibStructure, TruncatedPayloadFailsCleanly) {
  std::string path = WriteObj("hut.obj", kTwoTextureSquare);
  CLibStructure structure;
  structure.Load(path.c_str());
  std::vector<uint8_t> bytes = StoreObject(&structure);
  // Cuts the record at each length from 0 to one byte short, so the end falls inside the class
  // record, the names, the integers and the map in turn. Each cut must throw and not return a
  // half-read object.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    EXPECT_THROW(std::unique_ptr<CObject>(LoadObject(cut)), CArchiveException) << n;
  }
}

TEST_F(LibStructure, ListOfStructuresAndSkyDomesLoadsByClassNameInAProgramThatOnlyUsesTheDocument) {
  std::string obj = WriteObj("hut.obj", kTwoTextureSquare);
  CLibStructure structure;
  structure.Load(obj.c_str());
  CLibSkyDome dome;
  dome.Load(WriteObj("pan.obj", kTwoTextureSquare).c_str());

  CObArray list;
  list.Add(&structure);
  list.Add(&dome);
  std::string archive = m_dir.file("items.bin");
  {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    list.Serialize(ar);
    ar.Close();
    WriteBytes(archive, file.Bytes());
  }
  // A CObArray does not own what it points to; both items live on the stack, so only the pointers
  // are dropped.
  list.RemoveAll();

  std::string out = m_dir.file("classes.txt");
  // A separate program does the reading because this one names both classes itself and would not
  // show that they are found by name alone. It gets the archive's path and a path for its report.
  ASSERT_TRUE(RunAndWait((BinDir() + "/child_read_object_items").c_str(), std::vector<std::string>{archive, out}));
  EXPECT_EQ(ReadText(out), "CLibStructure hut.obj\nCLibSkyDome pan.obj\n");
}

TEST_F(LibStructure, DocumentWithStructuresAndSkyDomesReadsBackAsItWasWritten) {
  auto* structure = new CLibStructure;
  structure->Load(WriteObj("hut.obj", kTwoTextureSquare).c_str());
  structure->SetTextureMapping(0, "stone.tga");
  auto* dome = new CLibSkyDome;
  dome->Load(WriteObj("pan.obj", kTwoTextureSquare).c_str());
  m_doc->m_Structures.Add(structure);
  m_doc->m_SkyDomes.Add(dome);
  // The test's stand-in textures have no document form.
  m_doc->m_Textures.DeleteAllItems();

  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    m_doc->Serialize(ar);
    ar.Close();
  }
  // m_doc still exists at this point, so the checks below can tell whether the loaded items attach
  // to this document's texture list or to the other one.
  CTallowmereDoc reopened;
  CMemFile in(file.Bytes());
  CArchive ar(&in, CArchive::load);
  reopened.Serialize(ar);

  ASSERT_EQ(reopened.m_Structures.GetSize(), 1);
  ASSERT_EQ(reopened.m_SkyDomes.GetSize(), 1);
  auto* s = dynamic_cast<CLibStructure*>(reopened.m_Structures[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetPath(), structure->GetPath());
  EXPECT_EQ(Pairs(s->GetTextureMap()), (PairList{{"a.tga", "stone.tga"}, {"b.tga", "b.tga"}}));
  EXPECT_EQ(s->GetTextureList(), &reopened.m_Textures);
  auto* d = dynamic_cast<CLibSkyDome*>(reopened.m_SkyDomes[0]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetFileName(), "pan.obj");
  EXPECT_TRUE(d->SplitsAtSeams());
  EXPECT_EQ(d->GetTextureList(), &reopened.m_Textures);
}
