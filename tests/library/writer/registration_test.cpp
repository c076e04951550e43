/*
 * Tests the registry entries of written libraries and the removal of their swap files, with the
 * registry kept as text in a temporary folder. RegisterLibrary stores a name and a path under a
 * GUID key, IsLibraryFileRegistered looks for a path that belongs to another GUID, and
 * DeleteLibrarySwapFiles takes its folder from the "SwapFiles" value. The fixtures redirect the
 * registry before a test body runs, so the tests start without entries. The helpers work on the
 * registry directly, which lets a test confirm results by a separate route and plant unusable
 * entries.
 */
#include "library/writer/Registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/util/Guid.h"
#include "platform/util/Registry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Sorted as text the three GUIDs run C, A, B, which matters where the keys are listed.
constexpr const char* kGuidA = "{0AB41C5E-7F22-4D10-9C3B-5E6F7A8B9C0D}";
constexpr const char* kGuidB = "{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9}";
constexpr const char* kGuidC = "{00000000-1111-2222-3333-444444444444}";

// A failed conversion is recorded but does not stop the test, because a fatal assertion cannot be
// used in a function that returns a value.
GUID Guid(const char* text) {
  GUID guid{};
  EXPECT_EQ(CGUIDUtils::GUIDFromString(text, &guid), 0) << text;
  return guid;
}

// Takes the full path below the hive, where CRegistry gets only the short key name. A result of
// zero or less from GetValue turns into "(missing)", so a failed comparison shows at once that
// there was nothing to read.
std::string Value(const std::string& path, const char* name) {
  RegEntry entry(HKEY_LOCAL_MACHINE, path.c_str());
  char buf[512];
  return entry.GetValue(name, buf, sizeof buf) > 0 ? std::string(buf) : std::string("(missing)");
}

// Collects names until NextValue returns false and keeps the order in which they come, which the
// tests expect to be sorted.
std::vector<std::string> Subkeys(const std::string& path) {
  RegEntry entry(HKEY_LOCAL_MACHINE, path.c_str());
  std::vector<std::string> names;
  char name[260];
  while (entry.NextValue(name, sizeof name)) names.push_back(name);
  return names;
}

// Writes a raw entry under "Libraries", as another program might have left it.
void PutEntry(const char* name, const char* filename) {
  CRegistry libraries(HKEY_LOCAL_MACHINE, "Libraries");
  ASSERT_TRUE(libraries.OpenKey(name));
  if (filename) {
    ASSERT_TRUE(libraries.SetString("Filename", filename));
  }
}

// The value belongs to the game key itself, the parent of the Libraries and Courses keys, hence
// the two empty names.
void SetSwapFolder(const char* folder) {
  CRegistry game(HKEY_LOCAL_MACHINE, "");
  ASSERT_TRUE(game.OpenKey(""));
  ASSERT_TRUE(game.SetString("SwapFiles", folder));
}

struct Registration : ::testing::Test {
  // Has to be declared before env, whose initializer uses its path. Destruction runs the other way
  // round, so the redirection ends before the folder object does.
  TempDir reg;
  ScopedEnv env{"TALLOWMERE_REGISTRY", reg.path().c_str()};
  std::string HiveText() const { return ReadText(reg.file("machine.reg")); }
};

}  // namespace

TEST_F(Registration, WritesNameAndFilenameUnderTheKeyName) {
  for (const char* keyName : {"Libraries", "Courses"}) {
    SCOPED_TRACE(keyName);
    RegisterLibrary(Guid(kGuidA), "C:\\Libs\\Links.QZB", "Links Library", keyName);
    const std::string list = std::string("Software\\Velkaro\\Tarnholt\\") + keyName;
    EXPECT_EQ(Subkeys(list), std::vector<std::string>{kGuidA});
    EXPECT_EQ(Value(list + "\\" + kGuidA, "Name"), "Links Library");
    EXPECT_EQ(Value(list + "\\" + kGuidA, "Filename"), "C:\\Libs\\Links.QZB");

    // Reads the same entry through the short key name, which shows that RegisterLibrary and
    // CRegistry resolve that name to the same place.
    CRegistry viaKeyName(HKEY_LOCAL_MACHINE, keyName);
    ASSERT_TRUE(viaKeyName.OpenKey(kGuidA));
    CString name, file;
    EXPECT_TRUE(viaKeyName.GetString("Name", name));
    EXPECT_TRUE(viaKeyName.GetString("Filename", file));
    EXPECT_EQ(name, "Links Library");
    EXPECT_EQ(file, "C:\\Libs\\Links.QZB");

    const std::string text = HiveText();
    const std::string section = "[" + list + "\\" + kGuidA + "]\n";
    // The searches below start at this heading, so values in an earlier section cannot satisfy
    // them.
    const size_t at = text.find(section);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("\"Name\"=\"Links Library\"", at), std::string::npos) << text;
    // The text file doubles backslashes inside values but not in section headings, so the literal
    // needs four for each one in the path.
    EXPECT_NE(text.find("\"Filename\"=\"C:\\\\Libs\\\\Links.QZB\"", at), std::string::npos) << text;
  }
  // Courses and libraries are separate lists.
  EXPECT_EQ(Subkeys("Software\\Velkaro\\Tarnholt"), (std::vector<std::string>{"Courses", "Libraries"}));
}

TEST_F(Registration, ReRegisteringTheSameGuidRewritesItsEntry) {
  RegisterLibrary(Guid(kGuidA), "C:\\Libs\\Old.QZB", "Old Name", "Libraries");
  RegisterLibrary(Guid(kGuidA), "D:\\New\\new.QZB", "New Name", "Libraries");
  const std::string entry = std::string(registration::kLibrariesPath) + "\\" + kGuidA;
  EXPECT_EQ(Subkeys(registration::kLibrariesPath), std::vector<std::string>{kGuidA});
  EXPECT_EQ(Value(entry, "Name"), "New Name");
  EXPECT_EQ(Value(entry, "Filename"), "D:\\New\\new.QZB");
  // Both old values contain "Old", so one search shows that neither the name nor the path was left
  // behind.
  EXPECT_EQ(HiveText().find("Old"), std::string::npos) << HiveText();
}

TEST_F(Registration, OtherGuidsKeepTheirEntries) {
  RegisterLibrary(Guid(kGuidA), "C:\\a.QZB", "A", "Libraries");
  RegisterLibrary(Guid(kGuidB), "C:\\b.QZB", "B", "Libraries");
  EXPECT_EQ(Subkeys(registration::kLibrariesPath), (std::vector<std::string>{kGuidA, kGuidB}));
  EXPECT_EQ(Value(std::string(registration::kLibrariesPath) + "\\" + kGuidA, "Filename"), "C:\\a.QZB");
  EXPECT_EQ(Value(std::string(registration::kLibrariesPath) + "\\" + kGuidB, "Filename"), "C:\\b.QZB");
}

TEST_F(Registration, EmptyRegistryHasNoDuplicate) {
  EXPECT_FALSE(IsLibraryFileRegistered("C:\\Libs\\Links.QZB", Guid(kGuidA)));
}

TEST_F(Registration, DuplicateCheckFindsTheFileOfAnotherGuid) {
  RegisterLibrary(Guid(kGuidA), "C:\\Libs\\Links.QZB", "Links", "Libraries");
  // Only kGuidA owns C:\Libs\Links.QZB here. Asking as kGuidA gives false, so a library can be
  // written again to its own file. The paths with one character more or less make sure that a
  // shared beginning is not enough for a match.
  struct Case {
    const char* path;
    const char* guid;
    bool registered;
  } const kCases[] = {
      {"C:\\Libs\\Links.QZB", kGuidB, true},
      {"c:\\libs\\links.qzb", kGuidB, true},  // letter case does not matter
      {"C:\\LIBS\\LINKS.QZB", kGuidC, true},
      {"C:\\Libs\\Links.QZB", kGuidA, false},  // the library being written
      {"c:\\libs\\links.qzb", kGuidA, false},
      {"C:\\Libs\\Links2.QZB", kGuidB, false},
      {"C:\\Libs\\Links.QZ", kGuidB, false},
      {"", kGuidB, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.guid);
    EXPECT_EQ(IsLibraryFileRegistered(c.path, Guid(c.guid)), c.registered);
  }
}

TEST_F(Registration, DuplicateCheckLooksAtEveryEntry) {
  RegisterLibrary(Guid(kGuidA), "C:\\a.QZB", "A", "Libraries");
  RegisterLibrary(Guid(kGuidB), "C:\\b.QZB", "B", "Libraries");
  RegisterLibrary(Guid(kGuidC), "C:\\c.QZB", "C", "Libraries");
  // In name order the entries are C, A, B. The three questions are answered by the first entry, by
  // the second after passing over the asker's own C, and by the last after passing over the
  // asker's own A.
  EXPECT_TRUE(IsLibraryFileRegistered("C:\\c.QZB", Guid(kGuidA)));
  EXPECT_TRUE(IsLibraryFileRegistered("C:\\a.QZB", Guid(kGuidC)));
  EXPECT_TRUE(IsLibraryFileRegistered("C:\\b.QZB", Guid(kGuidA)));
}

TEST_F(Registration, DuplicateCheckReadsOnlyLibraries) {
  RegisterLibrary(Guid(kGuidA), "C:\\Courses\\Links.QZK", "Links", "Courses");
  EXPECT_FALSE(IsLibraryFileRegistered("C:\\Courses\\Links.QZK", Guid(kGuidB)));
}

TEST_F(Registration, DuplicateCheckPassesOverEntriesItCannotUse) {
  // This entry and the next hold the very path that is asked for, so a result of true would mean
  // that a key name which is no GUID had been accepted.
  PutEntry("Not a guid", "C:\\Libs\\Links.QZB");
  PutEntry("{0AB41C5E-7F22-4D10-9C3B-5E6F7A8B9C0D", "C:\\Libs\\Links.QZB");  // no closing brace
  PutEntry(kGuidC, nullptr);  // no "Filename"
  EXPECT_FALSE(IsLibraryFileRegistered("C:\\Libs\\Links.QZB", Guid(kGuidB)));

  // A number where the path should be reads as no match, not as a text.
  {
    CRegistry libraries(HKEY_LOCAL_MACHINE, "Libraries");
    ASSERT_TRUE(libraries.OpenKey(kGuidA));
    // Read as text without regard to the value's type, these four bytes would be "AAAA" with no
    // terminator after them.
    const DWORD number = 0x41414141;
    // The value is written through the open handle with the plain registry call, because it needs
    // a type other than text.
    ASSERT_EQ(RegSetValueExA(libraries.m_hKey, "Filename", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
              ERROR_SUCCESS);
  }
  EXPECT_FALSE(IsLibraryFileRegistered("C:\\Libs\\Links.QZB", Guid(kGuidB)));
}

TEST_F(Registration, DuplicateCheckAcceptsGuidNamesInEitherCase) {
  PutEntry("{0ab41c5e-7f22-4d10-9c3b-5e6f7a8b9c0d}", "C:\\Libs\\Links.QZB");
  EXPECT_TRUE(IsLibraryFileRegistered("C:\\Libs\\Links.QZB", Guid(kGuidB)));
  // The key name has to be compared as a GUID. As text it differs from kGuidA in letter case, and
  // the library would then count as a duplicate of itself.
  EXPECT_FALSE(IsLibraryFileRegistered("C:\\Libs\\Links.QZB", Guid(kGuidA)));
}

namespace {

// Builds on Registration, so the registry is redirected here too. Writing kGuidA's library should
// remove own and fixed. The names in kept are near misses that must survive: another GUID, another
// extension, a further suffix and a plain name.
struct SwapFiles : Registration {
  TempDir swap;
  const std::string own = std::string(kGuidA) + ".lsw";
  const std::string fixed = "{62CF3183-8AC2-11d2-A7A3-006097B90AF5}.lsw";
  const std::vector<std::string> kept = {std::string(kGuidB) + ".lsw", std::string(kGuidA) + ".txt",
                                         std::string(kGuidA) + ".lsw.bak", "other.lsw"};

  void MakeFiles(const TempDir& dir) const {
    for (const std::string& name : kept) WriteText(dir.file(name), "x");
    WriteText(dir.file(own), "x");
    WriteText(dir.file(fixed), "x");
  }
  void ExpectKept(const TempDir& dir) const {
    for (const std::string& name : kept) EXPECT_EQ(::access(dir.file(name).c_str(), F_OK), 0) << name;
  }
  static bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
};

}  // namespace

TEST_F(SwapFiles, RemovesTheLibrarysAndTheFixedSwapFile) {
  struct Case {
    const char* what;
    std::string folder;
  } const kCases[] = {
      {"plain folder", swap.path()},
      {"backslashes", swap.path() + "\\"},  // "<folder>\\\\name" still names the file
      {"mapped drive", "Q:\\"},
  };
  // Q: stands for the swap folder itself, so all three spellings of the setting lead to the same
  // files.
  ScopedEnv drives("TALLOWMERE_DRIVES", ("Q=" + swap.path()).c_str());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The previous case removed two of the files, so they are made again before each call.
    MakeFiles(swap);
    SetSwapFolder(c.folder.c_str());
    DeleteLibrarySwapFiles(Guid(kGuidA));
    EXPECT_FALSE(Exists(swap.file(own)));
    EXPECT_FALSE(Exists(swap.file(fixed)));
    ExpectKept(swap);
  }
}

TEST_F(SwapFiles, FolderIsFoundIgnoringLetterCase) {
  TempDir root;
  ASSERT_EQ(::mkdir(root.file("Swap").c_str(), 0755), 0);
  WriteText(root.file("Swap/" + own), "x");
  WriteText(root.file("Swap/" + fixed), "x");
  ScopedEnv drives("TALLOWMERE_DRIVES", ("C=" + root.path()).c_str());
  // The folder on disk is "Swap". Where the file system tells letter case apart, the upper-case
  // setting leads there only if the name is matched without regard to case.
  SetSwapFolder("C:\\SWAP");
  DeleteLibrarySwapFiles(Guid(kGuidA));
  EXPECT_FALSE(Exists(root.file("Swap/" + own)));
  EXPECT_FALSE(Exists(root.file("Swap/" + fixed)));
}

TEST_F(SwapFiles, MissingFilesAreSilent) {
  LogCapture log;
  SetSwapFolder(swap.path().c_str());
  DeleteLibrarySwapFiles(Guid(kGuidA));  // none there
  WriteText(swap.file(fixed), "x");
  // The missing file of kGuidB must not keep the fixed one from being removed.
  DeleteLibrarySwapFiles(Guid(kGuidB));  // only the fixed one there
  SetSwapFolder(swap.file("no such folder").c_str());
  DeleteLibrarySwapFiles(Guid(kGuidA));

  EXPECT_FALSE(Exists(swap.file(fixed)));
  // Covers all three calls, including the one whose folder does not exist.
  EXPECT_EQ(log.Text(), "");
}

TEST_F(SwapFiles, TheFixedFileGoesWhicheverLibraryWasWritten) {
  MakeFiles(swap);
  SetSwapFolder(swap.path().c_str());
  DeleteLibrarySwapFiles(Guid(kGuidC));
  EXPECT_FALSE(Exists(swap.file(fixed)));
  EXPECT_TRUE(Exists(swap.file(own)));  // another library's swap file
  ExpectKept(swap);
}

TEST_F(SwapFiles, NoFolderSettingDeletesNothing) {
  // The files stand in the current folder, where a bare name would point.
  MakeFiles(swap);
  // Given a null buffer, getcwd allocates the path itself, which is why it is freed further down.
  char* previous = ::getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(::chdir(swap.path().c_str()), 0);

  DeleteLibrarySwapFiles(Guid(kGuidA));  // no "SwapFiles" value, no game key
  // Looking up the setting must not create the game key as a side effect.
  EXPECT_FALSE(RegEntry(HKEY_LOCAL_MACHINE, "Software\\Velkaro\\Tarnholt").Exists());
  // An empty value is the second way to have no folder. Joined to a file name it would give a bare
  // name, which points into the current folder.
  SetSwapFolder("");
  DeleteLibrarySwapFiles(Guid(kGuidA));

  // Goes back before the fixture removes swap, which is the current folder up to here. A failure
  // is not fatal, so previous is still freed.
  EXPECT_EQ(::chdir(previous), 0);
  ::free(previous);
  EXPECT_TRUE(Exists(swap.file(own)));
  EXPECT_TRUE(Exists(swap.file(fixed)));
  ExpectKept(swap);
}
