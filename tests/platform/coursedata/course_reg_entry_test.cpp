/*
 * Stores a library's file name under a GUID key, with TALLOWMERE_REGISTRY pointing at a temporary
 * directory, then finds it again through CourseRegEntry. The key is written with upper-case hex
 * digits while the GUID is parsed from lower-case ones, so the entry has to rebuild the upper-case
 * key name from the GUID's value.
 */
#include "platform/coursedata/CourseRegEntry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/util/Guid.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

constexpr const char* kLibraries = "Software\\Velkaro\\Tarnholt\\Libraries";

TEST(CourseRegEntry, FindsTheEntryOfARegisteredLibrary) {
  TempDir dir;
  ScopedEnv registry("TALLOWMERE_REGISTRY", dir.path().c_str());
  {
    // The writer has a scope of its own, so it is destroyed before the entry reads the value.
    CRegistry libraries(HKEY_LOCAL_MACHINE, "Libraries");
    ASSERT_TRUE(libraries.OpenKey("{62CF3183-8AC2-11D2-A7A3-006097B90AF5}"));
    ASSERT_TRUE(libraries.SetString("Filename", "C:\\Libs\\Links.QZB"));
  }
  GUID guid;
  ASSERT_EQ(CGUIDUtils::GUIDFromString("{62cf3183-8ac2-11d2-a7a3-006097b90af5}", &guid), 0);
  CourseRegEntry entry(guid, kLibraries);
  EXPECT_TRUE(entry.GetCourseGuid() == guid);
  EXPECT_EQ(entry.Path(), std::string(kLibraries) + "\\{62CF3183-8AC2-11D2-A7A3-006097B90AF5}");
  char buf[512];
  EXPECT_EQ(entry.GetValue("Filename", buf, sizeof buf), 18);  // 17 characters and the terminator
  EXPECT_STREQ(buf, "C:\\Libs\\Links.QZB");
}

}  // namespace
