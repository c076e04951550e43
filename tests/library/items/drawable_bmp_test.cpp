/*
 * Checks what library items share through CDrawableBmp: their three names, the stored form, the
 * checksum, name matching and the index record. Serialize writes the source path, the given name
 * and the file name, and GetCRC is computed over those same bytes. SetFileName fills the names,
 * using the document's file search when a document exists. WriteEntry puts the payload from the
 * virtual WriteData into the data file and appends a 20-byte record to the index.
 */
#include "library/items/DrawableBmp.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/util/Crc.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"
#include "tests/library/TestItem.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// The archive is closed before the bytes are taken, because it buffers and Close flushes the rest
// into the memory file.
std::vector<uint8_t> Stored(CDrawableBmp& item) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  item.Serialize(ar);
  ar.Close();
  return file.Bytes();
}

std::string Back(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// An item that answers another file name.
class RenamedItem : public TestItem {
public:
  // Matching has to go through this virtual method: the renamed item answers to alias.tga and no
  // longer to its stored name.
  CString GetFileName() override { return "alias.tga"; }
};

}  // namespace

// The record goes into the index file as raw bytes, so moving a field would change the file
// format.
TEST(LibIndexRecord, FieldsSitAtTheirOffsets) {
  EXPECT_EQ(offsetof(LibIndexRecord, m_cdLocation), 0u);
  EXPECT_EQ(offsetof(LibIndexRecord, m_hdLocation), 4u);
  EXPECT_EQ(offsetof(LibIndexRecord, m_location3), 8u);
  EXPECT_EQ(offsetof(LibIndexRecord, m_size), 12u);
  EXPECT_EQ(offsetof(LibIndexRecord, m_reserved), 16u);
  EXPECT_EQ(offsetof(LibIndexRecord, m_flags), 18u);
}

TEST(DrawableBmp, NewItemIsListedAtPassZero) {
  TestItem item;
  EXPECT_EQ(item.GetPass(), 0);
  EXPECT_TRUE(item.IsListed());
  EXPECT_EQ(item.GetPath(), "");
}

TEST(DrawableBmp, StoresSourcePathGivenNameThenFileName) {
  TestItem item;
  item.SetNames("C:\\t\\a.tga", "A.TGA", "a.tga");
  // Each string is a length byte and its characters: 0A for the ten characters of the path, then
  // 05 twice for the names.
  EXPECT_EQ(Hex(Stored(item)),
            Hex(FromHex("0A 43 3A 5C 74 5C 61 2E 74 67 61 05 41 2E 54 47 41 05 61 2E 74 67 61")));
}

TEST(DrawableBmp, LoadingCollapsesDoubledBackslashesOfTheSourcePath) {
  TestItem stored;
  stored.SetNames("C:\\\\Tex\\\\\\\\grass.tga", "x\\\\y", "z\\\\w");
  std::vector<uint8_t> bytes = Stored(stored);
  TestItem loaded;
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  loaded.Serialize(ar);
  // The run of four backslashes becomes two, not one, since a shortened pair is not looked at
  // again. The other two names keep their doubled backslashes.
  EXPECT_EQ(loaded.GetPath(), "C:\\Tex\\\\grass.tga");  // each pair once
  EXPECT_EQ(loaded.GetOriginalName(), "x\\\\y");
  EXPECT_EQ(loaded.GetFileName(), "z\\\\w");
}

TEST(DrawableBmp, TruncatedNamesThrowTheArchiveException) {
  TestItem stored;
  stored.SetNames("p", "o", "f");
  std::vector<uint8_t> bytes = Stored(stored);
  // The stored form is six bytes, a length and a character three times over, so lengths 0 to 5
  // cover a cut inside a string and one between strings.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TestItem loaded;
    CMemFile file(bytes.data(), static_cast<UINT>(n));
    CArchive ar(&file, CArchive::load);
    EXPECT_THROW(loaded.Serialize(ar), CArchiveException) << n;
  }
}

TEST(DrawableBmp, NamesMatchIgnoringCase) {
  TestItem item;
  item.SetNames("c:\\x\\grass.tga", "Grass.TGA", "grass.tga");
  struct Case {
    const char* name;
    bool match;
  } const kCases[] = {{"GRASS.tga", true}, {"grass.tga", true}, {"grass", false},
                      {"c:\\x\\grass.tga", false}, {"", false}};
  // The whole file name has to match, extension included; a name with its folder does not count.
  for (const Case& c : kCases) EXPECT_EQ(item.MatchesName(c.name), c.match) << c.name;
  EXPECT_FALSE(item.MatchesName(nullptr));

  RenamedItem renamed;
  renamed.SetNames("", "", "grass.tga");
  EXPECT_TRUE(renamed.MatchesName("ALIAS.TGA"));
  EXPECT_FALSE(renamed.MatchesName("grass.tga"));
}

TEST(DrawableBmp, ChecksumIsTheCrcOfTheStoredForm) {
  TestItem item;
  item.SetNames("C:\\t\\a.tga", "A.TGA", "a.tga");
  std::vector<uint8_t> bytes = Stored(item);
  // The checksum covers all three names, so a change in the last one alone, as below, gives
  // another value.
  EXPECT_EQ(item.GetCRC(), CrcC::MakeCRC(bytes.data(), static_cast<unsigned long>(bytes.size())));
  TestItem same;
  same.SetNames("C:\\t\\a.tga", "A.TGA", "a.tga");
  EXPECT_EQ(same.GetCRC(), item.GetCRC());
  same.SetNames("C:\\t\\a.tga", "A.TGA", "b.tga");
  EXPECT_NE(same.GetCRC(), item.GetCRC());
}

TEST(DrawableBmp, SetFileNameTakesTheGivenNameAndTheResolvedPath) {
  TempDir dir;
  WriteText(dir.file("Rock.TGA"), "x");
  CTallowmereDoc doc;
  TestItem item;
  PromptScript script;
  item.SetFileName(dir.file("Rock.TGA").c_str());
  EXPECT_EQ(item.GetOriginalName(), "Rock.TGA");
  EXPECT_EQ(item.GetPath(), Back(dir.file("Rock.TGA")));
  EXPECT_EQ(item.GetFileName(), "Rock.TGA");
}

TEST(DrawableBmp, SetFileNameFollowsTheFileSearchToTheKindsFolder) {
  TempDir dir;
  WriteText(dir.file("ping.wav"), "x");
  CTallowmereDoc doc;
  doc.WritePath("Sounds", (dir.path() + "/").c_str());
  // The kind picks the folder setting that is searched when the given path leads nowhere.
  doc.m_pFileSearch->SetKind(8);
  TestItem item;
  PromptScript script;
  item.SetFileName("C:\\Old\\Place\\Ping.WAV");
  EXPECT_EQ(item.GetOriginalName(), "Ping.WAV");
  // The path and file name take the spelling found on disk, while the original name keeps the one
  // that was given.
  EXPECT_EQ(item.GetPath(), dir.path() + "/ping.wav");
  EXPECT_EQ(item.GetFileName(), "ping.wav");
}

TEST(DrawableBmp, WithoutADocumentThePathStaysAsGiven) {
  // The test means something only if no earlier test left a document behind.
  ASSERT_EQ(GetDoc(), nullptr);
  TestItem item;
  item.SetFileName("C:/Old/Grass.TGA");
  EXPECT_EQ(item.GetPath(), "C:/Old/Grass.TGA");
  EXPECT_EQ(item.GetFileName(), "Grass.TGA");
  EXPECT_EQ(item.GetOriginalName(), "Grass.TGA");
}

namespace {
// An item whose payload is `size` bytes of `fill`.
class PayloadItem : public TestItem {
public:
  PayloadItem(size_t size, char fill) : m_payload(size, fill) {}
  // WriteEntry takes the size from what this writes, so the payload length is the expected answer.
  void WriteData(TFile& dataFile) override {
    ASSERT_EQ(_write(dataFile.m_hFile, m_payload.data(), static_cast<unsigned>(m_payload.size())),
              static_cast<int>(m_payload.size()));
  }

private:
  std::string m_payload;
};
}  // namespace

TEST(DrawableBmp, WriteEntryAppendsTheIndexRecordOfItsPayload) {
  TempDir dir;
  TFile data, index;
  ASSERT_TRUE(data.Open(dir.file("data.bin").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  ASSERT_TRUE(index.Open(dir.file("index.bin").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  // Starting the data file with 500 bytes makes the recorded location differ from zero.
  std::string before(500, 'h');
  ASSERT_EQ(_write(data.m_hFile, before.data(), 500), 500);

  PayloadItem first(1000, 'a');
  EXPECT_EQ(first.WriteEntry(index, data, 2), 1000);
  EXPECT_EQ(first.GetPass(), 2);
  PayloadItem empty(0, 'b');
  EXPECT_EQ(empty.WriteEntry(index, data, 3), 0);
  EXPECT_EQ(empty.GetPass(), 3);
  // Both files are closed before they are read back by path, and the handles are then marked as
  // closed.
  _close(data.m_hFile);
  _close(index.m_hFile);
  data.m_hFile = index.m_hFile = -1;

  // The first record holds 500 (F4 01) in its three location fields and size 1000 (E8 03). The
  // empty item still gets a record, at 1500 (DC 05) with size 0.
  EXPECT_EQ(Hex(ReadBytes(dir.file("index.bin"))),
            Hex(FromHex("F4 01 00 00 F4 01 00 00 F4 01 00 00 E8 03 00 00 00 00 00 "
                        "DC 05 00 00 DC 05 00 00 DC 05 00 00 00 00 00 00 00 00 00")));
  std::vector<uint8_t> bytes = ReadBytes(dir.file("data.bin"));
  ASSERT_EQ(bytes.size(), 1500u);
  EXPECT_EQ(bytes[499], 'h');
  EXPECT_EQ(bytes[500], 'a');
  EXPECT_EQ(bytes[1499], 'a');
}
