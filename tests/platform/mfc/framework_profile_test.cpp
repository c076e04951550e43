/*
 * Checks how program settings are stored in and read from a registry that is kept as a text file.
 * The fixture points the registry at a temporary folder, so each test starts with no stored values
 * and cannot touch the user's own. Some tests go past the profile class and look at the file or
 * the registry calls directly, to pin down what is really stored.
 */
#include "platform/mfc/FrameworkProfile.h"

#include <gtest/gtest.h>

#include "platform/util/Registry.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
struct FrameworkProfileTest : ::testing::Test {
  // The member order matters: env needs the path of dir, and both must be in place before profile
  // is used.
  TempDir dir;
  ScopedEnv env{"TALLOWMERE_REGISTRY", dir.path().c_str()};
  CFrameworkProfile profile{CFrameworkProfile::kRegistryKey, "Tallowmere"};
};
}  // namespace

TEST_F(FrameworkProfileTest, LaunchCodeDefaultsAndLivesInTheUserProfile) {
  EXPECT_EQ(profile.GetLaunchCode(), 2418860);
  ASSERT_TRUE(profile.WriteProfileInt("", "Launch Code", 1234567));
  // A second profile object reads the value, so it must come from the registry and not from the
  // first object.
  EXPECT_EQ(CFrameworkProfile(CFrameworkProfile::kRegistryKey, "Tallowmere").GetLaunchCode(), 1234567);
  // The whole file is compared: each parent key has its own section, and 1234567 is stored as
  // eight hexadecimal digits, 0012d687.
  EXPECT_EQ(ReadText(dir.file("user.reg")),
            "; Tallowmere registry hive, format 1\n"
            "\n[Software]\n"
            "\n[Software\\Velkaro]\n"
            "\n[Software\\Velkaro\\Tarnholt]\n"
            "\n[Software\\Velkaro\\Tarnholt\\Tallowmere]\n"
            "\"Launch Code\"=dword:0012d687\n");
  EXPECT_FALSE(RegEntry(HKEY_LOCAL_MACHINE, "Software").Exists());
}

TEST_F(FrameworkProfileTest, ValuesOfTheWrongTypeGiveTheDefault) {
  ASSERT_TRUE(profile.WriteProfileString("", "Launch Code", "7654321"));  // a string, not a number
  EXPECT_EQ(profile.GetLaunchCode(), 2418860);
  ASSERT_TRUE(profile.WriteProfileInt("Settings", "Number", 5));
  EXPECT_EQ(profile.GetProfileString("Settings", "Number", "dflt"), "dflt");
  EXPECT_EQ(profile.GetProfileString("Settings", "Missing"), "");
  // The default passes through unsigned, so -2 comes back as 4294967294.
  EXPECT_EQ(profile.GetProfileInt("Nowhere", "Number", -2), static_cast<UINT>(-2));
  // Section and value names are found whatever their case.
  EXPECT_EQ(profile.GetProfileInt("settings", "NUMBER", -2), 5u);
}

TEST_F(FrameworkProfileTest, RecentFileListRoundTrip) {
  // Loading fills up to the requested size with empty strings, so four entries come back even when
  // nothing is stored.
  EXPECT_EQ(profile.LoadRecentFileList(4), (std::vector<CString>{"", "", "", ""}));
  ASSERT_TRUE(profile.SaveRecentFileList({"C:\\a.tlb", "C:\\b.tlb", "C:\\c.tlb"}, 4));
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File2"), "C:\\b.tlb");
  EXPECT_EQ(profile.LoadRecentFileList(4), (std::vector<CString>{"C:\\a.tlb", "C:\\b.tlb", "C:\\c.tlb", ""}));
  // A shorter list must also remove the old File2 and File3, or they would come back on the next
  // load.
  ASSERT_TRUE(profile.SaveRecentFileList({"C:\\d.tlb", ""}, 4));
  EXPECT_EQ(profile.LoadRecentFileList(4), (std::vector<CString>{"C:\\d.tlb", "", "", ""}));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velkaro\\Tarnholt\\Tallowmere\\Recent File List", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  char name[16];
  DWORD length = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "File1");
  // The call above replaced length with that of the name, 5 for "File1", so the buffer size has to
  // be set again.
  length = sizeof name;
  // A second index with no value shows that the old entries were deleted, not stored as empty
  // strings.
  EXPECT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}
