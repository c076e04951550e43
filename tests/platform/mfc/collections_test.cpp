/*
 * Checks the arrays and the string map in two ways: by editing them in memory, and by the bytes
 * they exchange with CArchive. Store runs a write into an in-memory file and returns the bytes,
 * which the tests compare as hex or load through a second archive. Object arrays hold pointers
 * without owning them, so items live on the stack or are deleted by the test after a load. Input
 * that is cut short or announces too large a count must end in CArchiveException, and the array
 * tests also check what is left in the collection.
 */
#include "platform/mfc/Collections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// A serialisable item with a single int, which takes four bytes in the archive, low byte first.
class CColItem : public CObject {
  DECLARE_SERIAL(CColItem)
public:
  // Loading creates the item first and fills it through Serialize afterwards, so it needs a
  // constructor without arguments.
  CColItem() = default;
  explicit CColItem(int id) : m_id(id) {}
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_id;
    else
      ar >> m_id;
  }
  int m_id = 0;
};
IMPLEMENT_SERIAL(CColItem, CObject, 1)

struct Entry {
  int n;
};

std::vector<uint8_t> Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  // Closing comes before the bytes are taken, so that anything the archive still buffers reaches
  // the file.
  ar.Close();
  return file.Bytes();
}

// Gives the characters only, without terminator or length; the expected strings spell out the
// length bytes themselves.
std::string HexOf(const char* text) { return Hex(std::vector<uint8_t>(text, text + std::strlen(text))); }

// The ids of the items, 0 for a null element.
std::vector<int> Ids(const CObArray& a) {
  // Because 0 marks a null element, the items in these tests have ids from 1 up.
  std::vector<int> ids;
  for (int i = 0; i < a.GetSize(); ++i) ids.push_back(a[i] ? static_cast<CColItem*>(a[i])->m_id : 0);
  return ids;
}

std::vector<std::string> Pairs(const CMapStringToString& map) {
  std::vector<std::string> out;
  CString key, value;
  // GetNextAssoc moves pos on and makes it null after the last pair. An empty map starts at null,
  // so the loop does not run.
  for (POSITION pos = map.GetStartPosition(); pos;) {
    map.GetNextAssoc(pos, key, value);
    out.push_back(key.str() + "=" + value.str());
  }
  return out;
}

}  // namespace

TEST(CObArray, EditingOperations) {
  CColItem a(1), b(2), c(3), d(4);
  CObArray arr;
  EXPECT_EQ(arr.GetUpperBound(), -1);
  EXPECT_EQ(arr.Add(&a), 0);
  EXPECT_EQ(arr.Add(&c), 1);
  arr.InsertAt(1, &b);
  EXPECT_EQ(Ids(arr), (std::vector<int>{1, 2, 3}));
  // The third argument repeats the element, here twice, and moves the old ones up by two.
  arr.InsertAt(0, &d, 2);
  EXPECT_EQ(Ids(arr), (std::vector<int>{4, 4, 1, 2, 3}));
  arr.RemoveAt(0, 2);
  EXPECT_EQ(Ids(arr), (std::vector<int>{1, 2, 3}));
  arr.RemoveAt(1);
  EXPECT_EQ(Ids(arr), (std::vector<int>{1, 3}));
  arr.InsertAt(4, &d);  // past the end: the gap is null
  EXPECT_EQ(Ids(arr), (std::vector<int>{1, 3, 0, 0, 4}));
  arr.SetAt(2, &b);
  arr.ElementAt(3) = &c;
  arr[0] = &d;
  EXPECT_EQ(Ids(arr), (std::vector<int>{4, 3, 2, 3, 4}));
  // Index 6 on a size of 5 grows the array to 7 and leaves a null at 5.
  arr.SetAtGrow(6, &a);
  EXPECT_EQ(Ids(arr), (std::vector<int>{4, 3, 2, 3, 4, 0, 1}));
  EXPECT_EQ(arr.GetUpperBound(), 6);
  arr.SetSize(2);
  EXPECT_EQ(Ids(arr), (std::vector<int>{4, 3}));

  CObArray other;
  other.Add(&a);
  // Append returns the index of the first element added, which is the old size, 2.
  EXPECT_EQ(arr.Append(other), 2);
  EXPECT_EQ(Ids(arr), (std::vector<int>{4, 3, 1}));
  // Given an array, InsertAt puts in its elements, not the array itself.
  arr.InsertAt(1, &other);
  EXPECT_EQ(Ids(arr), (std::vector<int>{4, 1, 3, 1}));
  // Copy replaces the old contents and stays separate: emptying arr below leaves the four elements
  // here.
  other.Copy(arr);
  EXPECT_EQ(Ids(other), (std::vector<int>{4, 1, 3, 1}));
  arr.RemoveAll();
  EXPECT_EQ(arr.GetSize(), 0);
  EXPECT_EQ(other.GetSize(), 4);
}

TEST(CObArray, SerializeIsACountThenObjects) {
  CColItem a(7);
  CObArray arr;
  arr.Add(&a);
  arr.Add(nullptr);
  arr.Add(&a);
  auto bytes = Store([&](CArchive& ar) { arr.Serialize(ar); });
  // Count 3, then FF FF for a class not seen before, its schema 1, the name length 8 and the name,
  // then the id 7. The null is 00 00. The repeated item is only 02 00, a reference to number 2,
  // since the class took number 1 and the object number 2.
  EXPECT_EQ(Hex(bytes), "03 00 FF FF 01 00 08 00 " + HexOf("CColItem") + " 07 00 00 00 00 00 02 00");

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  CObArray back;
  back.Serialize(ar);
  ASSERT_EQ(back.GetSize(), 3);
  EXPECT_EQ(Ids(back), (std::vector<int>{7, 0, 7}));
  EXPECT_EQ(back[0], back[2]);
  // Places 0 and 2 hold the same object, so one delete frees both; a second would free it twice.
  delete back[0];
}

TEST(CObArray, FailedLoadKeepsWhatWasRead) {
  // Three items announced, two present.
  std::vector<CColItem> items = {CColItem(1), CColItem(2), CColItem(3)};
  CObArray arr;
  for (auto& i : items) arr.Add(&i);
  auto bytes = Store([&](CArchive& ar) { arr.Serialize(ar); });
  // After the first item, each further one takes six bytes: a two-byte class reference and the
  // four-byte id. The cut removes exactly the third, while the count still says 3.
  bytes.resize(bytes.size() - 6);

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  CObArray back;
  EXPECT_THROW(back.Serialize(ar), CArchiveException);
  EXPECT_EQ(Ids(back), (std::vector<int>{1, 2}));  // no empty place for the third
  // The items read before the failure belong to the caller, who must delete them.
  for (int i = 0; i < back.GetSize(); ++i) delete back[i];
}

TEST(CTypedPtrArray, ElementsComeBackTyped) {
  CColItem a(5), b(6);
  CTypedPtrArray<CObArray, CColItem*> items;
  items.Add(&a);
  items.InsertAt(0, &b);
  CColItem* first = items[0];
  EXPECT_EQ(first->m_id, 6);
  EXPECT_EQ(items.GetAt(1)->m_id, 5);
  items.SetAt(1, &b);
  EXPECT_EQ(items[1], &b);

  // The base's Serialize stores it.
  auto bytes = Store([&](CArchive& ar) { items.Serialize(ar); });
  // Both places hold b after SetAt, so the second element is stored as a reference to the first.
  EXPECT_EQ(Hex(bytes), "02 00 FF FF 01 00 08 00 " + HexOf("CColItem") + " 06 00 00 00 02 00");

  Entry e1{1}, e2{2};
  CTypedPtrArray<CPtrArray, Entry*> entries;
  entries.Add(&e1);
  entries.SetAtGrow(2, &e2);
  EXPECT_EQ(entries.GetSize(), 3);
  EXPECT_EQ(entries[0]->n, 1);
  EXPECT_EQ(entries[1], nullptr);
  EXPECT_EQ(entries[2]->n, 2);
}

TEST(CStringArray, SerializeAndRoundTrip) {
  CStringArray arr;
  arr.Add("a");
  arr.Add("");
  arr.Add(CString(std::string(300, 'z')));
  auto bytes = Store([&](CArchive& ar) { arr.Serialize(ar); });
  // A short string has a one-byte length: 01 61 is "a" and 00 is the empty one. A length of 300
  // does not fit, so FF is followed by two bytes, 2C 01, which is 0x012C.
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)), "03 00 01 61 00 FF 2C 01");
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  CStringArray back;
  // Loading an array replaces its contents, so this element must be gone afterwards.
  back.Add("dropped");
  back.Serialize(ar);
  ASSERT_EQ(back.GetSize(), 3);
  EXPECT_EQ(back[0], "a");
  EXPECT_EQ(back[1], "");
  EXPECT_EQ(back[2].GetLength(), 300);
}

TEST(CDWordArray, RawValues) {
  CDWordArray dw;
  dw.Add(1);
  dw.Add(0x01020304);
  auto bytes = Store([&](CArchive& ar) { dw.Serialize(ar); });
  // A two-byte count, then four bytes for each value, low byte first.
  EXPECT_EQ(Hex(bytes), "02 00 01 00 00 00 04 03 02 01");
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  CDWordArray back;
  back.Serialize(ar);
  ASSERT_EQ(back.GetSize(), 2);
  EXPECT_EQ(back[1], 0x01020304u);

  CWordArray w;
  w.Add(0xBEEF);
  EXPECT_EQ(Hex(Store([&](CArchive& a) { w.Serialize(a); })), "01 00 EF BE");
}

TEST(CDWordArray, CountBeyondTheFileIsRefusedBeforeAllocating) {
  // In the first input FF FF announces a four-byte count, FFFFFFFF, with only one value behind it.
  // The second claims 3 values, which need 12 bytes, and has 8. The count must be checked against
  // the remaining bytes before the array is resized.
  for (const char* hex : {"FF FF FF FF FF FF 01 00 00 00", "03 00 01 00 00 00 02 00 00 00"}) {
    CMemFile file(FromHex(hex));
    CArchive ar(&file, CArchive::load);
    CDWordArray back;
    back.Add(9);
    try {
      back.Serialize(ar);
      FAIL() << hex;
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << hex;
    }
    EXPECT_EQ(back.GetSize(), 1) << hex;  // untouched
  }
}

TEST(CMapStringToString, InsertionOrderAndEditing) {
  CMapStringToString map;
  map.SetAt("tree.tga", "1");
  map.SetAt("bark.tga", "2");
  map.SetAt("Tree.tga", "3");  // keys are case-sensitive
  map.SetAt("tree.tga", "4");  // an existing key keeps its place
  // Indexing with a missing key adds it at the end and returns its value for assignment.
  map["leaf.tga"] = "5";
  EXPECT_EQ(map.GetCount(), 4);
  EXPECT_EQ(Pairs(map), (std::vector<std::string>{"tree.tga=4", "bark.tga=2", "Tree.tga=3", "leaf.tga=5"}));

  CString value;
  EXPECT_TRUE(map.Lookup("bark.tga", value));
  EXPECT_EQ(value, "2");
  EXPECT_FALSE(map.Lookup("BARK.TGA", value));
  EXPECT_EQ(value, "2");  // untouched on a miss

  EXPECT_TRUE(map.RemoveKey("bark.tga"));
  EXPECT_FALSE(map.RemoveKey("bark.tga"));
  map.SetAt("bark.tga", "6");  // back at the end
  EXPECT_EQ(Pairs(map), (std::vector<std::string>{"tree.tga=4", "Tree.tga=3", "leaf.tga=5", "bark.tga=6"}));

  // Copies are independent: the edits below must not show in map.
  CMapStringToString copy(map);
  copy.SetAt("tree.tga", "changed");
  copy.RemoveKey("leaf.tga");
  EXPECT_EQ(Pairs(copy), (std::vector<std::string>{"tree.tga=changed", "Tree.tga=3", "bark.tga=6"}));
  EXPECT_EQ(Pairs(map), (std::vector<std::string>{"tree.tga=4", "Tree.tga=3", "leaf.tga=5", "bark.tga=6"}));
  copy = map;
  EXPECT_EQ(Pairs(copy), Pairs(map));

  map.RemoveAll();
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(CMapStringToString, RemovingThePairJustReturned) {
  CMapStringToString map;
  for (const char* k : {"a", "b", "c", "d"}) map.SetAt(k, k);
  std::vector<std::string> visited;
  CString key, value;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    map.GetNextAssoc(pos, key, value);
    visited.push_back(key.str());
    // pos has already moved past the returned pair, so that pair may be removed. Removing the
    // neighbours b and c in turn shows that d is still reached.
    if (key == "b" || key == "c") map.RemoveKey(key);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Pairs(map), (std::vector<std::string>{"a=a", "d=d"}));
}

TEST(CMapStringToString, SerializeIsACountThenPairs) {
  CMapStringToString map;
  map.SetAt("b", "2");
  map.SetAt("a", "");
  auto bytes = Store([&](CArchive& ar) { map.Serialize(ar); });
  // Count 2, then key and value with a length byte each: b and 2, then a and an empty value. The
  // order is that of insertion, not of the alphabet.
  EXPECT_EQ(Hex(bytes), "02 00 01 62 01 32 01 61 00");

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  CMapStringToString back;
  back.Serialize(ar);
  EXPECT_EQ(Pairs(back), (std::vector<std::string>{"b=2", "a="}));
}

TEST(CMapStringToString, LoadingSetsEachPairRead) {
  // "k" twice: the later value wins, the key keeps its first place.
  CMemFile file(FromHex("03 00 01 6B 01 31 01 6A 01 32 01 6B 01 33"));
  CArchive ar(&file, CArchive::load);
  CMapStringToString map;
  // Unlike the arrays, a map keeps its contents on load and adds to them. The input sets k to 1, j
  // to 2, then k to 3, which gives old, k=3, j=2.
  map.SetAt("old", "0");
  map.Serialize(ar);
  EXPECT_EQ(Pairs(map), (std::vector<std::string>{"old=0", "k=3", "j=2"}));
}

TEST(CMapStringToString, TruncatedLoadIsEndOfFile) {
  CMapStringToString map;
  map.SetAt("key", "value");
  map.SetAt("other", "pair");
  auto bytes = Store([&](CArchive& ar) { map.Serialize(ar); });
  // Every prefix shorter than the whole is tried, from no bytes at all. The cuts fall inside the
  // count, at a length byte and inside a text, and each must give the same cause.
  for (size_t n = 0; n < bytes.size(); ++n) {
    CMemFile file(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    CArchive ar(&file, CArchive::load);
    CMapStringToString back;
    try {
      back.Serialize(ar);
      FAIL() << n;
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << n;
    }
  }
}
