/*
 * Checks the course path helpers with tables of cases: counting up the number in a file name,
 * comparing two file times, making a path absolute, and walking a numbered series of files. The
 * two path changers work in place on a CString, so their tests compare the string after the call.
 * The time and walk tests need real files and make them in a temporary folder that belongs to the
 * test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "shared/CourseFiles.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "tests/support/TestSupport.h"

namespace {

// Only the first run of digits after the last separator, of either kind, is counted, so
// "/round2/hole5/terrain.obj" has none. The number is written back without leading zeros: "tee01a"
// becomes "tee2a". A path without a separator is refused, as is a number that would pass
// 2147483647, the largest int; a refused path stays unchanged.
TEST(IncrementPathNumber, CountsUpTheFirstNumberOfTheFileName) {
  struct Case {
    const char* before;
    bool counted;
    const char* after;
  } const kCases[] = {
      {"/data/s1.obj", true, "/data/s2.obj"},
      {"/data/a9.obj", true, "/data/a10.obj"},
      {"/data/tee01a.obj", true, "/data/tee2a.obj"},
      {"/data/tee2a.obj", true, "/data/tee3a.obj"},
      {"/data/s0.obj", true, "/data/s1.obj"},
      {"/data/s1part2.obj", true, "/data/s2part2.obj"},
      {"/data/99.obj", true, "/data/100.obj"},
      {"C:\\course7\\obj3.obj", true, "C:\\course7\\obj4.obj"},
      {"C:\\course7/obj3.obj", true, "C:\\course7/obj4.obj"},
      {"/round2/hole5/terrain.obj", false, "/round2/hole5/terrain.obj"},
      {"C:\\course7\\structures.obj", false, "C:\\course7\\structures.obj"},
      {"/data/", false, "/data/"},
      {"s1.obj", false, "s1.obj"},
      {"", false, ""},
      {"/data/s2147483646.obj", true, "/data/s2147483647.obj"},
      {"/data/s2147483647.obj", false, "/data/s2147483647.obj"},
      {"/data/s99999999999999999999.obj", false, "/data/s99999999999999999999.obj"},
  };
  for (const Case& c : kCases) {
    CString path(c.before);
    EXPECT_EQ(IncrementPathNumber(path), c.counted) << c.before;
    EXPECT_EQ(path.str(), std::string(c.after)) << c.before;
  }
}

}  // namespace

namespace {

TEST(IsFileNewer, OnlyWhenBothHaveATimeAndTheFirstIsLater) {
  testing_support::TempDir dir;
  const std::string older = dir.file("older.obj"), newer = dir.file("newer.dat"), missing = dir.file("missing");
  testing_support::WriteText(older, "o");
  testing_support::WriteText(newer, "n");
  // Each pair gives the access and the modification time. Both files lie in the same second and
  // differ by 500 ns, so a comparison of whole seconds would find them equal and fail the first
  // case.
  const timespec times[2][2] = {{{1000, 0}, {1000, 0}}, {{1000, 500}, {1000, 500}}};
  ASSERT_EQ(::utimensat(AT_FDCWD, older.c_str(), times[0], 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, newer.c_str(), times[1], 0), 0);
  struct Case {
    std::string first, second;
    bool newer;
  } const kCases[] = {
      {newer, older, true},  // 500 ns later counts
      {older, newer, false}, {older, older, false}, {missing, older, false}, {newer, missing, false},
      {missing, missing, false}, {"", older, false},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsFileNewer(c.first.c_str(), c.second.c_str()), c.newer) << c.first << " " << c.second;
}

TEST(MakeAbsolutePath, KeepsDrivesAndDropsOneTrailingSeparator) {
  struct Case {
    const char* before;
    const char* after;
  } const kCases[] = {
      {"C:\\course\\terrain.obj", "C:\\course\\terrain.obj"},  // a drive: left alone
      {"C:\\course\\", "C:\\course\\"},
      {"\\course\\terrain.obj", "\\course\\terrain.obj"},  // the program's path has no drive here
      {"/data/course/terrain.obj", "/data/course/terrain.obj"},
      {"course\\dat\\", "course\\dat"},
      {"/data/course/", "/data/course"},
      {"/data/course//", "/data/course/"},
  };
  // One separator at most goes away: "/data/course//" ends as "/data/course/". A path with a drive
  // keeps even its trailing one.
  for (const Case& c : kCases) {
    CString path(c.before);
    MakeAbsolutePath(path);
    EXPECT_EQ(path.str(), std::string(c.after)) << c.before;
  }
}

}  // namespace

namespace {

using namespace testing_support;

TEST(NumberedFiles, TheWalkSkipsGapsAndEndsAfterAHundredTries) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::string first;
    std::vector<std::string> read;
  } kCases[] = {
      {"a gap", {"s1.obj", "s2.obj", "s4.obj"}, "s1.obj", {"s1.obj", "s2.obj", "s4.obj"}},
      {"leading zeros", {"z01.obj", "z02.obj"}, "z01.obj", {"z01.obj"}},
      {"no number", {"bridge.obj", "bridge1.obj"}, "bridge.obj", {"bridge.obj"}},
      {"a missing first file", {"t2.obj"}, "t1.obj", {"t2.obj"}},
      {"a folder of that name", {"u2.obj"}, "u1.obj", {"u2.obj"}},
  };
  // The name u1.obj exists but is a folder, so the walk has to pass over it and go on to u2.obj.
  tpath::MakeDir(dir.file("u1.obj"));
  for (const Case& c : kCases) {
    // The cases share one folder and their files stay there, so each case uses a name of its own
    // to keep its series apart.
    for (const std::string& f : c.files) WriteText(dir.file(f), "v 0 0 0\n");
    std::vector<std::string> read;
    // Only the file name is kept, since the temporary folder differs from run to run. After
    // z01.obj the walk looks for z2.obj, not z02.obj, which is why that case reads one file.
    WalkNumberedFiles(CString(dir.file(c.first)), [&](const CString& file) { read.push_back(tpath::NameOf(file.view())); });
    EXPECT_EQ(read, c.read) << c.what;
  }

  std::vector<std::string> hundred;
  // With 101 files and no gaps, the walk must stop at h100.obj because of its limit and not for
  // want of files.
  for (int i = 1; i <= 101; ++i) WriteText(dir.file(FormatC("h%d.obj", i)), "v 0 0 0\n");
  WalkNumberedFiles(CString(dir.file("h1.obj")), [&](const CString& file) { hundred.push_back(tpath::NameOf(file.view())); });
  ASSERT_EQ(hundred.size(), 100u);
  EXPECT_EQ(hundred.front(), "h1.obj");
  EXPECT_EQ(hundred.back(), "h100.obj");
}

}  // namespace
