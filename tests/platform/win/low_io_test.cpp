#include "platform/win/LowIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <initializer_list>
#include <optional>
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

namespace {
// The same uses of two handles into one file (as the library writer makes
// them: records at the head, payloads further on), gathered or not; what
// each use answered, and the file at the end.
std::string UseTwoHandles(const std::string& path, bool gather, std::string* answers) {
  const int head = _sopen(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  const int data = _sopen(path.c_str(), _O_RDWR | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (head < 0 || data < 0) return "not opened";
  auto note = [answers](long value) { *answers += std::to_string(value) + " "; };
  note(_lseek(data, 16, SEEK_SET));
  {
    std::optional<lowio::WriteGathering> gathering;
    if (gather) gathering.emplace(std::initializer_list<int>{head, data});
    const std::string large(70 * 1024, 'L');  // more than is gathered
    for (int i = 0; i < 3; ++i) {
      note(_write(head, "rec", 3));
      note(_tell(head));
      note(_write(data, "len", 3));
      note(_tell(data));
      note(_write(data, large.data(), static_cast<unsigned>(large.size())));
      note(_tell(data));
    }
    note(_filelength(data));
    // A patch at the head, then on where it was.
    const long end = _tell(head);
    note(_lseek(head, 0, SEEK_SET));
    note(_write(head, "R", 1));
    note(_lseek(head, end, SEEK_SET));
    note(_write(head, "tail", 4));
    // A read sees every write before it.
    char back[4] = {};
    note(_lseek(data, 16 + 3 + static_cast<long>(large.size()), SEEK_SET));
    note(_read(data, back, 3));
    *answers += std::string(back, 3) + " ";
    note(_lseek(data, 0, SEEK_END));
    note(_write(data, "end", 3));
    if (gathering) note(gathering->Flush());
  }
  _close(data);
  _close(head);
  return ReadText(path);
}
}  // namespace

TEST(LowIo, GatheredWritesLandWhereEachWouldHaveGone) {
  TempDir dir;
  std::string direct, gathered;
  const std::string plain = UseTwoHandles(dir.file("direct.bin"), false, &direct);
  EXPECT_EQ(UseTwoHandles(dir.file("gathered.bin"), true, &gathered), plain);
  EXPECT_EQ(gathered, direct + "1 ");
  EXPECT_EQ(plain.substr(0, 13), "Recrecrectail");

  // Closed through the layer while gathering: flushed first.
  const std::string path = dir.file("closed.bin");
  const int h = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY);
  ASSERT_GE(h, 0);
  lowio::WriteGathering gathering({h});
  EXPECT_EQ(_write(h, "abc", 3), 3);
  EXPECT_EQ(ReadText(path), "");  // still gathered
  EXPECT_EQ(_close(h), 0);
  EXPECT_EQ(ReadText(path), "abc");
  // One made while another lives gathers nothing.
  const int other = _open(dir.file("other.bin").c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY);
  ASSERT_GE(other, 0);
  {
    lowio::WriteGathering inner({other});
    EXPECT_EQ(_write(other, "x", 1), 1);
    EXPECT_EQ(ReadText(dir.file("other.bin")), "x");
  }
  _close(other);
}

TEST(LowIo, AGatheredWriteThatFailsFailsTheFlushAndEveryLaterWrite) {
  TempDir dir;
  const std::string path = dir.file("read-only.bin");
  WriteText(path, "0123");
  const int h = _open(path.c_str(), _O_RDONLY | _O_BINARY);  // writes to it fail
  ASSERT_GE(h, 0);
  {
    lowio::WriteGathering gathering({h});
    EXPECT_EQ(_write(h, "ab", 2), 2);  // gathered: not tried yet
    EXPECT_FALSE(gathering.Flush());
    EXPECT_EQ(_write(h, "cd", 2), -1);
    EXPECT_EQ(_lseek(h, 0, SEEK_SET), -1);
    char byte = 0;
    EXPECT_EQ(_read(h, &byte, 1), -1);
  }
  EXPECT_EQ(_close(h), 0);
  EXPECT_EQ(ReadText(path), "0123");
}
