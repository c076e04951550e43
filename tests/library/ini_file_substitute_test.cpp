/*
 * Checks a store of key and value text entries that is read by section and key, as an ini file
 * would be, and saved through an archive. Entries go in through the write calls or by loading, and
 * come back as text, numbers or a GUID found by the joined section and key. The helpers carry a
 * store to bytes and back through an in-memory file, so tests can compare the exact layout, load
 * into a filled store or cut the data short. A last test covers the separate mapping from numeric
 * path ids to a section and key.
 */
#include "library/IniFileSubstitute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/util/Guid.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// What a store gives to an archive.
std::vector<uint8_t> Stored(IniFileSubstitute& store) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  store.Serialize(ar);
  // The archive may still hold buffered data, so it is closed before the file's bytes are taken.
  ar.Close();
  return file.Bytes();
}

// A CArchiveException raised while loading passes through to the caller, and the store keeps the
// entries read up to then. The truncation test relies on both.
void LoadInto(IniFileSubstitute& store, const std::vector<uint8_t>& bytes) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  store.Serialize(ar);
}

std::string Read(IniFileSubstitute& store, const char* section, const char* key, int size = 100) {
  // The filler holds no NUL, so the returned text ends properly only if ReadStr writes a
  // terminator, for a missing key too. The size must be at least 1.
  std::vector<char> buffer(static_cast<size_t>(size), 'x');
  store.ReadStr(section, key, buffer.data(), size);
  return buffer.data();
}

}  // namespace

TEST(IniFileSubstitute, KeysAreSectionAndKeyJoinedInLowerCase) {
  IniFileSubstitute store;
  store.WriteStr("Misc", "Scale", "5");
  ASSERT_EQ(store.GetSize(), 1);
  EXPECT_EQ(store.GetAt(0)->key, "miscscale");
  EXPECT_EQ(Read(store, "misc", "SCALE"), "5");
  EXPECT_EQ(Read(store, "MISCSC", "ale"), "5");  // the joined text is what counts

  store.WriteStr("MISC", "scale", "7");  // the same entry, replaced in place
  ASSERT_EQ(store.GetSize(), 1);
  EXPECT_EQ(store.GetAt(0)->value, "7");
  EXPECT_EQ(store.GetAt(0)->key, "miscscale");
}

TEST(IniFileSubstitute, StoredKeysMatchIgnoringCaseUpToTheirFirstNul) {
  // Keys as a document file may hold them: any case, a NUL inside.
  IniFileSubstitute store;
  store.Add(new IniEntryS{"MiscScale", "1"});
  store.Add(new IniEntryS{"Misc", "2"});
  // The explicit length 12 is 7 for "lightsx", 1 for the NUL and 4 for "tail". Without it the text
  // would end at the NUL and the case would test nothing.
  store.Add(new IniEntryS{CString("lightsx\0tail", 12), "3"});
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } const cases[] = {
      {"misc", "scale", "1"}, {"MISC", "SCALE", "1"}, {"MiscS", "cale", "1"}, {"misc", "", "2"},
      {"", "MISC", "2"},      {"Lights", "X", "3"},   {"lights", "xtail", ""}, {"misc", "scal", ""},
      {"misc", "scalee", ""}, {"", "", ""},           {"misc", nullptr, "2"},
  };
  // A null key counts as an empty one, so "misc" with null finds the entry "Misc". "lights" with
  // "xtail" finds nothing, because the stored key ends at its NUL as "lightsx". Neither a shorter
  // nor a longer text such as "miscscal" or "miscscalee" matches "MiscScale".
  for (const Case& c : cases) EXPECT_EQ(Read(store, c.section, c.key), c.value) << c.section << "|" << (c.key ? c.key : "null");
  EXPECT_EQ(store.GetSize(), 3);
}

TEST(IniFileSubstitute, NumbersAreWrittenInTheirFixedForms) {
  struct Case {
    float value;
    const char* text;
  } const kFloats[] = {{12.0f, "12.000000"}, {-0.5f, "-0.500000"}, {1e-7f, "0.000000"}, {0.1f, "0.100000"}};
  IniFileSubstitute store;
  // All values go to the same key, each replacing the one before, so 0.1 is what remains for the
  // GetFloat check at the end. Six decimals are written, which turns 1e-7 into zero.
  for (const Case& c : kFloats) {
    EXPECT_EQ(store.WriteFloat("Misc", "scale", c.value), 1);
    EXPECT_EQ(Read(store, "Misc", "scale"), c.text);
  }
  EXPECT_EQ(store.WriteNum("Misc", "patch width", -3), 1);
  EXPECT_EQ(Read(store, "Misc", "patch width"), "-3");
  // The fallback 9 differs from the stored number, so -3 can only come from the entry.
  EXPECT_EQ(store.GetInt("Misc", "patch width", 9), -3);
  EXPECT_FLOAT_EQ(store.GetFloat("Misc", "scale"), 0.1f);
}

TEST(IniFileSubstitute, EmptyValuesReadLikeMissingOnes) {
  IniFileSubstitute store;
  store.WriteStr("Misc", "Course Name", "");
  char buffer[16];
  // Filled again before each read, so the empty string must come from ReadStr itself and not from
  // an earlier call.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(store.ReadStr("Misc", "Course Name", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(store.ReadStr("Misc", "Nothing", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // An entry holding "" gives the caller's fallback, just as a missing entry does.
  EXPECT_EQ(store.GetInt("Misc", "Course Name", 42), 42);
  EXPECT_EQ(store.GetInt("Misc", "Nothing", -1), -1);
  EXPECT_EQ(store.GetFloat("Misc", "Course Name"), 0.0f);
  EXPECT_EQ(store.GetSize(), 1);  // reading creates nothing; writing "" kept the entry
}

TEST(IniFileSubstitute, ReadsAreCutToTheBuffer) {
  IniFileSubstitute store;
  store.WriteStr("a", "b", "abcdef");
  // Four bytes hold three characters and the terminator, hence "abc".
  char buffer[4];
  // The result 1 says that a value was found. It is not a length, and cutting the text does not
  // change it.
  EXPECT_EQ(store.ReadStr("a", "b", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "abc");
  char one[1] = {'x'};
  // With room for one byte only the terminator fits, yet the entry still counts as found.
  EXPECT_EQ(store.ReadStr("a", "b", one, 1), 1);
  EXPECT_EQ(one[0], '\0');
  // Here the size counts characters without a terminator: 2 gives two characters, while ReadStr
  // would give one.
  EXPECT_EQ(store.ReadString("a", "b", 2), "ab");
}

TEST(IniFileSubstitute, TypedReadsTakeTheLeadingNumber) {
  IniFileSubstitute store;
  store.WriteStr("s", "i", "  42abc");
  store.WriteStr("s", "f", "2.5x");
  store.WriteStr("s", "n", "none");
  EXPECT_EQ(store.GetInt("s", "i", 0), 42);
  EXPECT_FLOAT_EQ(store.GetFloat("s", "f"), 2.5f);
  EXPECT_EQ(store.GetInt("s", "n", 7), 0);  // present: atoi of a text without a number
}

TEST(IniFileSubstitute, StoresCountThenKeyValuePairs) {
  IniFileSubstitute store;
  store.WriteStr("Misc", "Scale", "12");
  store.WriteStr("a", "b", "");
  // The bytes are a 16-bit count of 2, low byte first, then each text behind a length byte: 09 and
  // "miscscale", 02 and "12", 02 and "ab", and 00 for the empty value.
  EXPECT_EQ(Hex(Stored(store)), Hex(FromHex("02 00 09 6D 69 73 63 73 63 61 6C 65 02 31 32 02 61 62 00")));
}

TEST(IniFileSubstitute, LoadingAppendsAfterExistingEntries) {
  IniFileSubstitute saved;
  saved.WriteStr("x", "one", "loaded 1");
  saved.WriteStr("x", "four", "loaded 2");
  std::vector<uint8_t> bytes = Stored(saved);

  IniFileSubstitute store;
  store.WriteStr("x", "one", "old 1");
  store.WriteStr("x", "two", "old 2");
  store.WriteStr("x", "three", "old 3");
  LoadInto(store, bytes);
  // Three old entries and two loaded ones: "xone" is now there twice, since loading does not merge
  // equal keys the way WriteStr does.
  ASSERT_EQ(store.GetSize(), 5);
  EXPECT_EQ(store.GetAt(3)->key, "xone");
  EXPECT_EQ(store.GetAt(3)->value, "loaded 1");
  EXPECT_EQ(store.GetAt(4)->value, "loaded 2");
  EXPECT_EQ(Read(store, "x", "one"), "old 1");  // the earliest entry of a key wins
  EXPECT_EQ(Read(store, "x", "four"), "loaded 2");
}

TEST(IniFileSubstitute, TruncatedStoreKeepsOnlyWholeEntries) {
  IniFileSubstitute saved;
  saved.WriteStr("s", "first", "value one");
  saved.WriteStr("s", "second", "value two");
  std::vector<uint8_t> bytes = Stored(saved);
  // Two bytes of count, a length byte and the 6 characters of "sfirst", a length byte and the 9 of
  // "value one": 19 bytes.
  const size_t firstEntryEnd = 2 + 1 + 6 + 1 + 9;
  // The full size is left out, so every prefix is too short and must throw. At n = 19 the first
  // entry is complete, but the count still promises a second.
  for (size_t n = 0; n < bytes.size(); ++n) {
    IniFileSubstitute store;
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
    EXPECT_THROW(LoadInto(store, prefix), CArchiveException) << n;
    EXPECT_EQ(store.GetSize(), n >= firstEntryEnd ? 1 : 0) << n;
  }
}

TEST(IniFileSubstitute, GuidIsCreatedAndStoredWhenMissingOrInvalid) {
  IniFileSubstitute store;
  GUID first = store.GetGuidFromINI("Library Id");
  EXPECT_FALSE(first == GUID_NULL);
  // The GUID is filed under the section "Misc", though the caller names only the key.
  std::string text = Read(store, "Misc", "Library Id");
  char expected[CGUIDUtils::kGuidTextLength + 1];
  CGUIDUtils::StringFromGUID(&first, expected);
  EXPECT_EQ(text, expected);
  GUID again = store.GetGuidFromINI("Library Id");
  EXPECT_TRUE(again == first);
  // Still one entry: the second call read the stored text instead of making a new GUID.
  EXPECT_EQ(store.GetSize(), 1);

  store.WriteStr("Misc", "Course Id", "{not-a-guid}");
  GUID course = store.GetGuidFromINI("Course Id");
  EXPECT_FALSE(course == GUID_NULL);
  EXPECT_FALSE(course == first);
  EXPECT_NE(Read(store, "Misc", "Course Id"), "{not-a-guid}");
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(Read(store, "Misc", "Course Id").size(), 38u);
}

TEST(IniFileSubstitute, ValidGuidTextIsKeptAsWritten) {
  IniFileSubstitute store;
  const char* lower = "{0ab4c3d2-1111-2222-3333-444455556666}";
  store.WriteStr("misc", "library id", lower);
  GUID guid = store.GetGuidFromINI("Library Id");
  EXPECT_EQ(guid.Data1, 0x0AB4C3D2u);
  EXPECT_EQ(guid.Data4[7], 0x66);
  // The lookup must not rewrite a valid text, not even to change the case of its letters.
  EXPECT_EQ(Read(store, "Misc", "Library Id"), lower);
}

TEST(PathSettings, IdsMapToTheirSectionAndKey) {
  struct Case {
    int id;
    const char* section;
    const char* key;
  } const kCases[] = {
      {1022, "intermediate files", "Bitmaps 16"},       {1023, "intermediate files", "Max Detail"},
      {1024, "intermediate files", "Dat File"},         {1025, "intermediate files", "DGN File"},
      {1026, "intermediate files", "DXF Objects"},      {1027, "intermediate files", "Hi LOD Objects"},
      {1028, "intermediate files", "Med LOD Objects"},  {1029, "intermediate files", "Low LOD Objects"},
      {1030, "intermediate files", "Structure Objects"}, {1031, "intermediate files", "Position File"},
      {1032, "paths 16bit", "Situation File"},          {1033, "intermediate files", "Tournament Objects"},
      {1034, "intermediate files", "Gallery Dir"},      {1035, "intermediate files", "Reflection Dir"},
      {1036, "intermediate files", "Lighting Dir"},     {1038, "intermediate files", "Coastline Dir"},
      {1037, "intermediate files", ""},                 {0, "intermediate files", ""},
      {1021, "intermediate files", ""},
  };
  for (const Case& c : kCases) {
    // Both start with text no case expects, so the call has to set both. An id without a key, such
    // as 1037, still gets the default section and an empty key.
    CString section = "junk", key = "junk";
    GetIniKeyForPathId(c.id, section, key);
    EXPECT_EQ(section, c.section) << c.id;
    EXPECT_EQ(key, c.key) << c.id;
  }
}
