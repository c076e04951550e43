/*
 * Exercises a registry kept in text files, one hive file per root key, through CRegistry for one
 * program's keys, RegEntry for reading by full path, and the Windows-style Reg functions. The
 * fixture points the folder variable at a temporary directory, so each fixture test starts with no
 * hive. Writing through one object and reading through another makes the data pass through the
 * file. Later tests damage the hive, block it or change it from child processes, and the last one
 * parses hive text in memory.
 */
#include "platform/util/Registry.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/assettools/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

// Handed to posix_spawn so that a child inherits the TALLOWMERE_REGISTRY setting and works on the
// same hive.
extern char** environ;

using namespace testing_support;

namespace {

constexpr const char* kLibraries = "Software\\Velkaro\\Tarnholt\\Libraries";

// A registry of its own for each test.
struct RegistryFixture : ::testing::Test {
  // Must stay ahead of env, whose initialiser reads dir.path(); members are built in the order
  // they are declared.
  TempDir dir;
  ScopedEnv env{"TALLOWMERE_REGISTRY", dir.path().c_str()};
  std::string Machine() const { return dir.file("machine.reg"); }
};

// Starts a program without waiting for it and returns its pid, or -1 on failure. args[0] must be a
// path, since posix_spawn does not search PATH. The argv array points into the strings of args,
// which therefore have to outlive the call.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Gives the exit code, or -1 when the wait fails or a signal ended the child.
int WaitFor(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects subkey names, despite the name NextValue. A new RegEntry is made per call, so the
// result reflects the hive file at that moment, and a key that does not exist gives an empty list.
std::vector<std::string> Subkeys(const char* path) {
  RegEntry entry(HKEY_LOCAL_MACHINE, path);
  std::vector<std::string> names;
  char name[260];
  while (entry.NextValue(name, sizeof name)) names.push_back(name);
  return names;
}

// GetValue returns the number of bytes stored, and 0 when there is nothing to give, so a missing
// key and a missing value both read as (missing).
std::string Value(const char* path, const char* name) {
  RegEntry entry(HKEY_LOCAL_MACHINE, path);
  char buf[512];
  return entry.GetValue(name, buf, sizeof buf) > 0 ? std::string(buf) : std::string("(missing)");
}

}  // namespace

TEST(RegistryFolder, FollowsTheEnvironment) {
  {
    // TALLOWMERE_REGISTRY wins over XDG_CONFIG_HOME and names the folder itself; the other two
    // sources get a tallowmere folder added below them.
    ScopedEnv own("TALLOWMERE_REGISTRY", "/tmp/own");
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(registry::Folder(), "/tmp/own");
    EXPECT_EQ(registry::HiveFile(HKEY_LOCAL_MACHINE), "/tmp/own/machine.reg");
    EXPECT_EQ(registry::HiveFile(HKEY_CURRENT_USER), "/tmp/own/user.reg");
  }
  ScopedEnv own("TALLOWMERE_REGISTRY", nullptr);
  ScopedEnv home("HOME", "/home/tester");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(registry::Folder(), "/tmp/xdg/tallowmere");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    EXPECT_EQ(registry::Folder(), "/home/tester/.config/tallowmere");
  }
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(registry::Folder(), "/home/tester/.config/tallowmere");
}

using Registry = RegistryFixture;

TEST_F(Registry, RegistersAndFindsALibrary) {
  {
    CRegistry libraries(HKEY_LOCAL_MACHINE, "Libraries");
    // The constructor opens an existing key but creates nothing; OpenKey creates the key it is
    // given, and its parents with it.
    EXPECT_FALSE(libraries.Valid());  // no such key yet
    ASSERT_TRUE(libraries.OpenKey("{62CF3183-8AC2-11D2-A7A3-006097B90AF5}"));
    EXPECT_TRUE(libraries.Valid());
    EXPECT_TRUE(libraries.SetString("Name", "Links"));
    EXPECT_TRUE(libraries.SetString("Filename", "C:\\Libs\\Links.QZB"));
  }
  EXPECT_EQ(Subkeys(kLibraries), std::vector<std::string>{"{62CF3183-8AC2-11D2-A7A3-006097B90AF5}"});
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt\\Libraries\\{62CF3183-8AC2-11D2-A7A3-006097B90AF5}", "Filename"),
            "C:\\Libs\\Links.QZB");
  CRegistry again(HKEY_LOCAL_MACHINE, "Libraries");
  EXPECT_TRUE(again.Valid());
}

TEST_F(Registry, GameKeyHoldsInstallDirAndSwapFiles) {
  {
    CRegistry game(HKEY_LOCAL_MACHINE, "");
    EXPECT_FALSE(game.Valid());
    CString value = "untouched";
    EXPECT_FALSE(game.GetString("SwapFiles", value));
    EXPECT_FALSE(game.SetString("SwapFiles", "x"));  // no key open
    // An empty name means the base key itself, which has to be created this way before SetString
    // will work.
    ASSERT_TRUE(game.OpenKey(""));
    EXPECT_TRUE(game.SetString("SwapFiles", "C:\\Game\\Swap"));
    EXPECT_TRUE(game.SetString("InstallDir", "C:\\Game"));
  }
  CRegistry game(HKEY_LOCAL_MACHINE, "");
  ASSERT_TRUE(game.Valid());
  CString swap;
  EXPECT_TRUE(game.GetString("swapfiles", swap));
  EXPECT_EQ(swap, "C:\\Game\\Swap");
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt", "InstallDir"), "C:\\Game");
  EXPECT_EQ(Value("SOFTWARE\\velkaro\\TARNHOLT", "INSTALLDIR"), "C:\\Game");
  // Nothing went to the user's hive.
  EXPECT_FALSE(RegEntry(HKEY_CURRENT_USER, "Software\\Velkaro\\Tarnholt").Exists());
}

TEST_F(Registry, LookupsIgnoreCaseAndNamesKeepTheirCase) {
  CRegistry reg(HKEY_LOCAL_MACHINE, "Libraries");
  ASSERT_TRUE(reg.OpenKey("MixedCase Key"));
  ASSERT_TRUE(reg.SetString("FileName", "first"));
  ASSERT_TRUE(reg.SetString("FILENAME", "second"));  // the same value
  CRegistry other(HKEY_LOCAL_MACHINE, "LIBRARIES");
  ASSERT_TRUE(other.OpenKey("mixedcase key"));  // the same key, not a new one
  CString value;
  EXPECT_TRUE(other.GetString("filename", value));
  EXPECT_EQ(value, "second");
  EXPECT_EQ(Subkeys(kLibraries), std::vector<std::string>{"MixedCase Key"});
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\velkaro\\tarnholt\\libraries\\MIXEDCASE KEY", 0, KEY_READ,
                          &key),
            ERROR_SUCCESS);
  char name[64];
  DWORD length = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The name keeps the spelling it was first written with, although a later write used FILENAME.
  EXPECT_STREQ(name, "FileName");
  EXPECT_EQ(length, 8u);
  // length is both input and output: the buffer size goes in and the name's length without
  // terminator comes out, so it is reset before the next call.
  length = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(Registry, SubkeysEnumerateInCaseBlindOrderAndValuesInTheirOrder) {
  // Comparing plain bytes would put Bravo and Charlie ahead of alpha, since capitals come before
  // small letters in ASCII.
  for (const char* name : {"delta", "Bravo", "alpha", "Charlie"}) {
    CRegistry reg(HKEY_LOCAL_MACHINE, "Courses");
    ASSERT_TRUE(reg.OpenKey(name));
  }
  std::vector<std::string> expected = {"alpha", "Bravo", "Charlie", "delta"};
  EXPECT_EQ(Subkeys("Software\\Velkaro\\Tarnholt\\Courses"), expected);
  EXPECT_EQ(Subkeys("Software\\Velkaro\\Tarnholt\\Courses"), expected);  // stable
  EXPECT_TRUE(Subkeys("Software\\Velkaro\\Tarnholt\\Nothing").empty());

  CRegistry reg(HKEY_LOCAL_MACHINE, "Courses");
  ASSERT_TRUE(reg.OpenKey("alpha"));
  for (const char* v : {"z", "a", "m"}) ASSERT_TRUE(reg.SetString(v, v));
  ASSERT_TRUE(reg.SetString("A", "again"));  // an update keeps the place
  std::vector<std::string> names;
  char name[16];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumValueA(reg.m_hKey, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"z", "a", "m"}));
}

TEST_F(Registry, GetValueCountsTheBytesItStored) {
  CRegistry reg(HKEY_LOCAL_MACHINE, "");
  ASSERT_TRUE(reg.OpenKey(""));
  ASSERT_TRUE(reg.SetString("InstallDir", "C:\\Program Files\\Tarnholt"));
  DWORD number = 0x0024E8AC;
  ASSERT_EQ(RegSetValueExA(reg.m_hKey, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            ERROR_SUCCESS);
  RegEntry entry(HKEY_LOCAL_MACHINE, "Software\\Velkaro\\Tarnholt");
  char buf[64];
  // The path has 25 characters and the terminator is counted, which gives 26. With a size of 8, as
  // below, seven characters and a terminator fit.
  EXPECT_EQ(entry.GetValue("InstallDir", buf, sizeof buf), 26);
  EXPECT_STREQ(buf, "C:\\Program Files\\Tarnholt");
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(entry.GetValue("InstallDir", buf, 8), 8);  // cut to the buffer
  EXPECT_STREQ(buf, "C:\\Prog");
  EXPECT_EQ(buf[8], '#');
  EXPECT_EQ(entry.GetValue("Missing", buf, sizeof buf), 0);
  EXPECT_EQ(entry.GetValue("Count", buf, sizeof buf), 4);
  DWORD back = 0;
  std::memcpy(&back, buf, 4);
  EXPECT_EQ(back, number);
  // A string is cut to fit, but for a number the buffer must hold all four bytes, or the result is
  // 0.
  EXPECT_EQ(entry.GetValue("Count", buf, 3), 0);
  EXPECT_EQ(RegEntry(HKEY_LOCAL_MACHINE, "Software\\None").GetValue("InstallDir", buf, sizeof buf), 0);
}

TEST_F(Registry, WindowsFunctionResults) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY sub = nullptr;
  // key serves as the parent here, so the full path is Software\X\Y; the next call names that path
  // in small letters and finds the same key.
  ASSERT_EQ(RegCreateKeyExA(key, "Y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(sub);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\x\\y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(sub);

  const char text[] = "hello";
  ASSERT_EQ(RegSetValueExA(key, "s", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // A null data pointer asks just for type and size; the 6 is five letters and the terminator that
  // was stored.
  EXPECT_EQ(RegQueryValueExA(key, "S", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 6u);
  BYTE small[3];
  // size carries the buffer's capacity in and the value's full size out, even when the buffer is
  // too small, so a caller can learn how much to allocate.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "s", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  BYTE big[8];
  size = sizeof big;
  EXPECT_EQ(RegQueryValueExA(key, "s", nullptr, &type, big, &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(big), "hello");
  EXPECT_EQ(RegQueryValueExA(key, "t", nullptr, &type, big, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExA(key, "d", 0, REG_DWORD, big, 3), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key, "b", 0, 3 /* binary */, big, 3), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteValueA(key, "S"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "s"), ERROR_FILE_NOT_FOUND);

  char name[2];
  DWORD length = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Y");
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle is reported as invalid by a second close as well as by reads and writes.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(key, "s", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(key, "s", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_INVALID_HANDLE);
}

TEST_F(Registry, FileTextIsTheDocumentedFormat) {
  CRegistry reg(HKEY_LOCAL_MACHINE, "Libraries");
  ASSERT_TRUE(reg.OpenKey("{0A}"));
  ASSERT_TRUE(reg.SetString("Name", "Say \"hi\"\\ 100%\ttab\nline \xE9"));
  // OpenKey works relative to Libraries, not to the key opened before it, so this becomes a
  // sibling of {0A}.
  ASSERT_TRUE(reg.OpenKey("50% off\x01"));
  ASSERT_TRUE(reg.SetString("", "default"));
  DWORD code = 2418860;
  ASSERT_EQ(RegSetValueExA(reg.m_hKey, "Launch Code", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&code), 4),
            ERROR_SUCCESS);
  // Key names escape with a percent sign and two hex digits, values with a backslash: % becomes
  // %25 in the key but stays as it is in the value, where a tab becomes \x09. Byte E9 passes
  // through unchanged. An empty value name is written as @, and numbers as eight hex digits,
  // 2418860 being 0024e8ac. Parents get a section of their own even without values, and siblings
  // are sorted.
  EXPECT_EQ(ReadText(Machine()),
            "; Tallowmere registry hive, format 1\n"
            "\n[Software]\n"
            "\n[Software\\Velkaro]\n"
            "\n[Software\\Velkaro\\Tarnholt]\n"
            "\n[Software\\Velkaro\\Tarnholt\\Libraries]\n"
            "\n[Software\\Velkaro\\Tarnholt\\Libraries\\50%25 off%01]\n"
            "@=\"default\"\n"
            "\"Launch Code\"=dword:0024e8ac\n"
            "\n[Software\\Velkaro\\Tarnholt\\Libraries\\{0A}]\n"
            "\"Name\"=\"Say \\\"hi\\\"\\\\ 100%\\x09tab\\x0aline \xE9\"\n");
  // And it reads back to the same values.
  CRegistry again(HKEY_LOCAL_MACHINE, "Libraries");
  ASSERT_TRUE(again.OpenKey("{0a}"));
  CString value;
  ASSERT_TRUE(again.GetString("name", value));
  EXPECT_EQ(value, "Say \"hi\"\\ 100%\ttab\nline \xE9");
  EXPECT_EQ(Subkeys(kLibraries), (std::vector<std::string>{"50% off\x01", "{0A}"}));
}

TEST_F(Registry, EachOpenReadsTheFileAfresh) {
  {
    CRegistry reg(HKEY_LOCAL_MACHINE, "Libraries");
    ASSERT_TRUE(reg.OpenKey("A"));
  }
  EXPECT_EQ(Subkeys(kLibraries), std::vector<std::string>{"A"});
  // Another program replaces the hive.
  WriteText(Machine(), "[Software\\Velkaro\\Tarnholt\\Libraries\\B]\n\"Filename\"=\"x.QZB\"\n");
  // A is gone because a new RegEntry works from the file, not from what this process wrote
  // earlier.
  EXPECT_EQ(Subkeys(kLibraries), std::vector<std::string>{"B"});
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt\\Libraries\\B", "Filename"), "x.QZB");
}

TEST_F(Registry, GarbageLinesAreSkippedAndKeptInABackup) {
  // The two pieces with embedded zero bytes are given with explicit lengths, 12 and 5, as a plain
  // literal would end at the zero. Good lines stand between the bad ones to show that parsing
  // carries on after damage.
  std::string garbage =
      "junk line without meaning\n"
      "\"Orphan\"=\"before any key\"\n"
      "[Software\\Velkaro\\Tarnholt]\r\n"
      "\"InstallDir\"=\"C:\\\\Game\"\r\n"
      "\"INSTALLDIR\"=\"second copy is ignored\"\n"
      "\"Broken\"=\"no closing quote\n"
      "\"BadEscape\"=\"\\q\"\n"
      "\"BadNumber\"=dword:12345678g\n"
      "\"TooLong\"=dword:123456789\n" +
      std::string("\"Nul\"=\"a\0b\"\n", 12) + std::string("\xFF\xFE\x00\x01\n", 5) +
      "[Software\\Bad%zzEscape]\n"
      "\"Lost\"=\"under a bad key\"\n"
      "[Software\\Velkaro\\Tarnholt\\Libraries\\{1}]\n"
      "  \"Filename\"  =\"C:\\\\a.QZB\"   \n"
      "\"Count\"=dword:ff\n"
      "[unterminated\n";
  WriteText(Machine(), garbage);
  // The first copy of a repeated name wins, and the carriage return at the line's end is not part
  // of the value.
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt", "InstallDir"), "C:\\Game");
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt", "Broken"), "(missing)");
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt", "Nul"), "(missing)");
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt\\Libraries\\{1}", "Filename"), "C:\\a.QZB");
  char buf[4];
  // dword:ff has fewer than eight digits and is still accepted; it fills four bytes with the low
  // one first, so buf[0] is FF.
  EXPECT_EQ(RegEntry(HKEY_LOCAL_MACHINE, "Software\\Velkaro\\Tarnholt\\Libraries\\{1}").GetValue("count", buf, 4), 4);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xFFu);
  EXPECT_EQ(Subkeys("Software"), std::vector<std::string>{"Velkaro"});

  // The first change keeps the unreadable file beside the new one and says so.
  LogCapture log;
  {
    CRegistry reg(HKEY_LOCAL_MACHINE, "Libraries");
    ASSERT_TRUE(reg.OpenKey("{2}"));
  }
  EXPECT_TRUE(ReadText(Machine() + ".bak") == garbage);
  EXPECT_EQ(log.Text(), Machine() + ": 11 unreadable lines were dropped; the previous file is kept as " +
                              Machine() + ".bak\r\n");
  EXPECT_EQ(Subkeys(kLibraries), (std::vector<std::string>{"{1}", "{2}"}));
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt", "InstallDir"), "C:\\Game");
}

TEST_F(Registry, AHiveThatCannotBeReadIsNeverOverwritten) {
  ASSERT_EQ(::mkdir(Machine().c_str(), 0755), 0);  // a folder where the file should be
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt", "InstallDir"), "(missing)");
  CRegistry reg(HKEY_LOCAL_MACHINE, "");
  // A missing hive counts as empty and may be created, but this one exists and cannot be read.
  // Treating it as empty would let the next write replace it, so OpenKey has to fail.
  EXPECT_FALSE(reg.Valid());
  EXPECT_FALSE(reg.OpenKey(""));
  struct stat st;
  ASSERT_EQ(::stat(Machine().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The other hive is unaffected.
  CRegistry user(HKEY_CURRENT_USER, "");
  EXPECT_TRUE(user.OpenKey(""));
}

TEST_F(Registry, AnEntryWrittenByOneProcessIsEnumeratedByTheNext) {
  // The arguments are the key, a name prefix and a count, so 3 yields child-000 to child-002.
  pid_t pid = Spawn({BinDir() + "/reg_writer", "Libraries", "child", "3"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitFor(pid), 0);
  EXPECT_EQ(Subkeys(kLibraries), (std::vector<std::string>{"child-000", "child-001", "child-002"}));
  EXPECT_EQ(Value("Software\\Velkaro\\Tarnholt\\Libraries\\child-001", "Filename"), "C:\\Libs\\child-001.QZB");
  // And this process's entry is seen by the next child.
  {
    CRegistry reg(HKEY_LOCAL_MACHINE, "Libraries");
    ASSERT_TRUE(reg.OpenKey("parent"));
  }
  pid = Spawn({BinDir() + "/reg_writer", "Libraries", "later", "1"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitFor(pid), 0);
  EXPECT_EQ(Subkeys(kLibraries),
            (std::vector<std::string>{"child-000", "child-001", "child-002", "later-000", "parent"}));
}

// Both children run at the same time on one hive. If a writer saved a copy it had read before the
// other's last change, that entry would vanish, so all 80 must be found afterwards with their
// values intact.
TEST_F(Registry, TwoWritersAtOnceKeepEachOthersEntries) {
  constexpr int kEach = 40;
  pid_t a = Spawn({BinDir() + "/reg_writer", "Libraries", "a", std::to_string(kEach)});
  pid_t b = Spawn({BinDir() + "/reg_writer", "Libraries", "b", std::to_string(kEach)});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitFor(a), 0);
  EXPECT_EQ(WaitFor(b), 0);
  std::vector<std::string> names = Subkeys(kLibraries);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (const char* tag : {"a", "b"})
    for (int i = 0; i < kEach; ++i) {
      // The padding gives three digits up to 99; a kEach above 100 would need another branch here,
      // since 100 would come out as 0100.
      std::string entry = std::string(tag) + "-" + (i < 10 ? "00" : "0") + std::to_string(i);
      EXPECT_TRUE(unique.count(entry)) << entry;
      std::string path = std::string(kLibraries) + "\\" + entry;
      EXPECT_EQ(Value(path.c_str(), "Name"), tag);
      EXPECT_EQ(Value(path.c_str(), "Filename"), "C:\\Libs\\" + entry + ".QZB");
    }
}

TEST(HiveText, ReadsAHiveFilesTextAndWritesItAsAChangeWould) {
  const std::string text =
      "; Tallowmere registry hive, format 1\n\n[Software\\Velkaro\\Tarnholt]\n\"InstallDir\"=\"C:\\\\Games\"\n"
      "\"Launch Code\"=dword:0024e8ac\n\n[Software\\Velkaro\\Tarnholt\\Libraries\\{0AB4}]\n\"Name\"=\"Links\"\n"
      "not a line of the format\n";
  registry::HiveText hive(text);
  EXPECT_EQ(hive.BadLines(), 1);
  // Libraries has no section of its own in the text; it exists because a deeper path runs through
  // it.
  EXPECT_EQ(hive.Subkeys("software\\velkaro\\tarnholt"), std::vector<std::string>{"Libraries"});
  EXPECT_EQ(hive.ValueNames("Software\\Velkaro\\Tarnholt"), (std::vector<std::string>{"InstallDir", "Launch Code"}));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(hive.GetValue("Software\\Velkaro\\Tarnholt", "launch code", &type, &data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // The number comes back as raw bytes, low byte first. The length 4 is needed because the literal
  // holds a zero byte that would otherwise be lost.
  EXPECT_EQ(data, std::string("\xac\xe8\x24\x00", 4));
  EXPECT_FALSE(hive.GetValue("Software\\Velkaro\\Tarnholt", "Missing", &type, &data));
  hive.SetString("Software\\New", "Name", "value");
  ASSERT_TRUE(hive.GetValue("software\\new", "NAME", &type, &data));
  // Here the string comes without its terminator, unlike the byte count that GetValue on a
  // RegEntry returns.
  EXPECT_EQ(data, "value");
  // What it writes reads back whole and writes the same again.
  registry::HiveText again(hive.Text());
  EXPECT_EQ(again.BadLines(), 0);
  EXPECT_EQ(again.Text(), hive.Text());
  EXPECT_EQ(hive.Text().find("not a line"), std::string::npos);
}
