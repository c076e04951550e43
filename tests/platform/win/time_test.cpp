/*
 * Checks the tick counters, file times and temporary file names of the Windows-style calls, using
 * files made in temporary folders. A file time is one 64-bit count of 100 ns units kept in two
 * 32-bit halves; Make splits such a count and Units joins it again. SetModified plants a known
 * time on a file for GetFileTime to read back. The temporary name tests cover both modes of
 * GetTempFileNameA: a given number only forms a name, while zero also creates the file.
 */
#include "platform/win/Time.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win/Path.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

FILETIME Make(unsigned long long units) {
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

unsigned long long Units(const FILETIME& t) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Sets access and modification time alike. A failed ASSERT in here leaves only this helper, and
// the calling test runs on.
void SetModified(const std::string& path, time_t seconds, long nanoseconds) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(TickCount, BothCountTheSameMilliseconds) {
  DWORD a = GetAccurateTickCount();
  DWORD b = GetTickCount();
  DWORD c = GetAccurateTickCount();
  // Unsigned differences stay right when the counter wraps: from 0xFFFFFFFE to 1 is 3. If b were
  // earlier than a, b - a would wrap to a huge value and fail.
  EXPECT_LE(static_cast<DWORD>(b - a), static_cast<DWORD>(c - a));  // one clock, in order
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The bound is one below the sleep, to allow for rounding. There is no upper bound, since a
  // sleep may last longer than asked.
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - b), 29u);  // milliseconds, not coarser units
}

TEST(FileTime, LastWriteTimeInWindowsUnits) {
  TempDir dir;
  std::string file = dir.file("Grass.tga");
  WriteText(file, "x");
  SetModified(file, 0, 0);
  FILETIME t{};
  ASSERT_TRUE(GetFileTime(file.c_str(), t));
  EXPECT_EQ(Units(t), 116444736000000000ULL);  // 1970-01-01 in file time

  SetModified(file, 1000000000, 123456789);
  ASSERT_TRUE(GetFileTime(file.c_str(), t));
  // 1,000,000,000 s are 10^16 units on top of the 1970 value, and 123456789 ns are 1234567 units
  // with 89 ns dropped.
  EXPECT_EQ(Units(t), 126444736001234567ULL);  // 100 ns units, the rest cut

  ScopedEnv drives("TALLOWMERE_DRIVES", ("C=" + dir.path()).c_str());
  FILETIME viaDrive{};
  ASSERT_TRUE(GetFileTime("C:\\GRASS.TGA", viaDrive));
  EXPECT_EQ(Units(viaDrive), Units(t));
}

TEST(FileTime, MissingFileHasNoTime) {
  TempDir dir;
  // The planted 42 shows at the end that none of the failed calls touched the output.
  FILETIME t = Make(42);
  EXPECT_FALSE(GetFileTime(dir.file("missing.tga").c_str(), t));
  EXPECT_FALSE(GetFileTime("", t));
  EXPECT_FALSE(GetFileTime("Q:\\unmapped\\x.tga", t));
  EXPECT_EQ(Units(t), 42u);
}

TEST(FileTime, CompareOrdersByBothHalves) {
  struct Case {
    unsigned long long a, b;
    LONG expected;
  } cases[] = {
      {5, 5, 0},
      {4, 5, -1},
      {6, 5, 1},
      {0x100000000ULL, 0xFFFFFFFFULL, 1},  // the high half decides
      {0xFFFFFFFFULL, 0x100000000ULL, -1},
      {0x200000001ULL, 0x200000002ULL, -1},
      {~0ULL, ~0ULL, 0},
  };
  for (const Case& c : cases) {
    FILETIME a = Make(c.a), b = Make(c.b);
    EXPECT_EQ(CompareFileTime(&a, &b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(TempFileName, GivenNumberOnlyFormsTheName) {
  TempDir dir;
  // The name takes at most three characters of the prefix and the low 16 bits of the number, in
  // upper-case hex without leading zeros: 0x1234ABCD gives ABCD and 0x10000 gives 0. A slash is
  // added only when the folder ends in neither kind. The return value is still the whole number.
  struct Case {
    std::string folder;
    const char* prefix;
    UINT unique;
    std::string name;
  } cases[] = {
      {dir.path() + "/", "dat", 0x1234ABCD, dir.path() + "/datABCD.tmp"},
      {dir.path(), "dat", 0x2F, dir.path() + "/dat2F.tmp"},
      {dir.path() + "\\", "longer", 0xFFFF, dir.path() + "\\lonFFFF.tmp"},
      {dir.path() + "/", "", 0x10000, dir.path() + "/0.tmp"},
      {dir.path() + "/", nullptr, 7, dir.path() + "/7.tmp"},
  };
  for (const Case& c : cases) {
    char buffer[MAX_PATH] = {};
    EXPECT_EQ(GetTempFileNameA(c.folder.c_str(), c.prefix, c.unique, buffer), c.unique) << c.name;
    EXPECT_EQ(std::string(buffer), c.name);
    EXPECT_FALSE(tpath::Exists(buffer)) << "no file for a given number";
  }
}

TEST(TempFileName, ZeroCreatesANewFileEachTime) {
  TempDir dir;
  char first[MAX_PATH] = {}, second[MAX_PATH] = {};
  UINT a = GetTempFileNameA((dir.path() + "/").c_str(), "dat", 0, first);
  UINT b = GetTempFileNameA((dir.path() + "/").c_str(), "dat", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_LE(a, 0xFFFFu);
  char expected[64];
  std::snprintf(expected, sizeof expected, "/dat%X.tmp", a);
  EXPECT_EQ(std::string(first), dir.path() + expected);
  // A size of 0 shows that the file was really created, and created empty.
  EXPECT_EQ(tpath::FileSize(first), 0);
  EXPECT_EQ(tpath::FileSize(second), 0);
}

TEST(TempFileName, FailuresWriteNothing) {
  TempDir dir;
  char buffer[MAX_PATH];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(GetTempFileNameA(dir.file("missing-folder/").c_str(), "dat", 0, buffer), 0u);
  EXPECT_EQ(buffer[0], 'z');
  // This folder path alone is longer than the buffer, so the given number 5 fails too, although
  // that mode creates no file.
  std::string deep = dir.path() + "/" + std::string(MAX_PATH, 'd') + "/";
  EXPECT_EQ(GetTempFileNameA(deep.c_str(), "dat", 5, buffer), 0u);
  EXPECT_EQ(GetTempFileNameA(deep.c_str(), "dat", 0, buffer), 0u);
  EXPECT_EQ(buffer[0], 'z');
}

TEST(TempFileName, ZeroSkipsTakenNamesAndStopsWhenAllAreTaken) {
  TempDir dir;
  constexpr UINT kFree = 0x1234;
  // Numbers start at 1 because a result of 0 means failure. With every name but one taken, the
  // search must reach 0x1234 wherever it begins, and creating that file uses up the last name for
  // the second call.
  for (UINT n = 1; n <= 0xFFFF; ++n) {
    if (n == kFree) continue;
    char name[32];
    std::snprintf(name, sizeof name, "/dat%X.tmp", n);
    int fd = ::open((dir.path() + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  char buffer[MAX_PATH] = {};
  EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "dat", 0, buffer), kFree);
  EXPECT_EQ(std::string(buffer), dir.path() + "/dat1234.tmp");
  EXPECT_TRUE(tpath::Exists(buffer));
  EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "dat", 0, buffer), 0u);  // every name taken
}
