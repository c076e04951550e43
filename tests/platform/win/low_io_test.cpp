#include "platform/win/LowIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/support/TestSupport.h"

using namespace testing_support;

TEST(LowIo, ReadWriteSeekTellAndLength) {
  TempDir dir;
  const std::string path = dir.file("data.bin");
  int h = _sopen(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(_write(h, "abcdef", 6), 6);
  EXPECT_EQ(_tell(h), 6);
  EXPECT_EQ(_filelength(h), 6);
  EXPECT_EQ(_lseek(h, 2, SEEK_SET), 2);
  EXPECT_EQ(_write(h, "XY", 2), 2);
  EXPECT_EQ(_lseek(h, -1, SEEK_END), 5);
  char buffer[8] = {};
  EXPECT_EQ(_read(h, buffer, 8), 1);
  EXPECT_EQ(buffer[0], 'f');
  EXPECT_EQ(_read(h, buffer, 8), 0);  // at the end
  EXPECT_EQ(_close(h), 0);
  EXPECT_EQ(ReadText(path), "abXYef");
}

TEST(LowIo, FlagsMapToTheirMeaning) {
  TempDir dir;
  const std::string path = dir.file("f.txt");
  WriteText(path, "old");
  // Exclusive creation of an existing file fails.
  EXPECT_EQ(_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL), -1);
  // Append writes at the end.
  int h = _open(path.c_str(), _O_WRONLY | _O_APPEND);
  ASSERT_GE(h, 0);
  EXPECT_EQ(_write(h, "+new", 4), 4);
  _close(h);
  EXPECT_EQ(ReadText(path), "old+new");
  // Truncation empties it; a read-only handle cannot write.
  h = _open(path.c_str(), _O_WRONLY | _O_TRUNC);
  _close(h);
  EXPECT_EQ(ReadText(path), "");
  h = _open(path.c_str(), _O_RDONLY);
  ASSERT_GE(h, 0);
  EXPECT_EQ(_write(h, "x", 1), -1);
  _close(h);
  // Without write permission a new file is created read-only.
  const std::string ro = dir.file("ro.bin");
  h = _open(ro.c_str(), _O_WRONLY | _O_CREAT, _S_IREAD);
  ASSERT_GE(h, 0);
  _close(h);
  struct stat st;
  ASSERT_EQ(stat(ro.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST(LowIo, PathsGoThroughThePathLayerAndBadHandlesFail) {
  TempDir dir;
  WriteText(dir.file("Mixed.BIN"), "z");
  ScopedEnv drives("TALLOWMERE_DRIVES", ("Q=" + dir.path()).c_str());
  int h = _open("Q:\\mixed.bin", _O_RDONLY);
  ASSERT_GE(h, 0);
  char c = 0;
  EXPECT_EQ(_read(h, &c, 1), 1);
  EXPECT_EQ(c, 'z');
  _close(h);
  EXPECT_EQ(_open("Z:\\nowhere.bin", _O_RDONLY), -1);
  EXPECT_EQ(_sopen(nullptr, _O_RDONLY, _SH_DENYNO, 0), -1);
  EXPECT_EQ(_read(-1, &c, 1), -1);
  EXPECT_EQ(_write(-1, &c, 1), -1);
  EXPECT_EQ(_lseek(-1, 0, SEEK_SET), -1);
  EXPECT_EQ(_tell(-1), -1);
  EXPECT_EQ(_filelength(-1), -1);
  EXPECT_EQ(_close(-1), -1);
}
