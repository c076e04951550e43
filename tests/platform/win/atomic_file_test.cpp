#include "platform/win/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win/Path.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

TEST(AtomicFile, WhileItIsWrittenTheFolderHoldsOnlyTheTarget) {
  TempDir dir;
  const std::string target = dir.file("lib.QZB");
  WriteText(target, "old");
  AtomicFile f;
  ASSERT_TRUE(f.Open(target));
  ASSERT_TRUE(f.Write("new bytes", 9));
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"lib.QZB"});  // the temporary file has no name
  EXPECT_EQ(ReadText(target), "old");
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"lib.QZB"});
  EXPECT_EQ(ReadText(target), "new bytes");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFile, FlushingPartOfTheFileAheadOfTheCommitChangesNoByte) {
  TempDir dir;
  const std::string target = dir.file("lib.QZB");
  std::string bytes(3 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 >> 5);
  AtomicFile f;
  EXPECT_FALSE(f.StartFlushing(0, 1));  // nothing open yet
  ASSERT_TRUE(f.Open(target));
  ASSERT_TRUE(f.Write(bytes.data(), bytes.size()));
  EXPECT_TRUE(f.StartFlushing(0, 2 << 20));
  EXPECT_FALSE(f.StartFlushing(5, 5));
  EXPECT_FALSE(f.StartFlushing(-1, 5));
  // Bytes already being flushed can still be written again.
  ASSERT_TRUE(f.Seek(100));
  ASSERT_TRUE(f.Write("patched", 7));
  bytes.replace(100, 7, "patched");
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(ReadText(target), bytes);
  EXPECT_FALSE(f.StartFlushing(0, 1));  // committed: closed
}

TEST(AtomicFile, AWriterThatIsKilledLeavesThePreviousFileAndNothingElse) {
  TempDir dir;
  const std::string target = dir.file("lib.QZB");
  WriteText(target, "old");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFile f;
    if (!f.Open(target) || !f.Write("half", 4)) ::_exit(2);
    ::_exit(0);  // killed: no commit, no clean-up
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"lib.QZB"});
  EXPECT_EQ(ReadText(target), "old");
}

TEST(AtomicFile, AnyTargetThatIsAValidFileNameCanBeWritten) {
  TempDir dir;
  for (size_t length : {size_t{1}, size_t{200}, size_t{243}, size_t{247}, size_t{251}, size_t{255}}) {
    const std::string name(length, 'n');
    const std::string temporary = atomicfile::TemporaryName(dir.file(name));
    EXPECT_LE(temporary.size(), 255u) << length;
    long pid = 0;
    EXPECT_TRUE(atomicfile::IsTemporaryName(temporary, &pid)) << temporary;
    EXPECT_EQ(pid, static_cast<long>(::getpid()));
    EXPECT_TRUE(WriteFileAtomically(dir.file(name), "x", 1)) << length;
    EXPECT_EQ(ReadText(dir.file(name)), "x") << length;
  }
  // Long names that differ only at their end get temporary names that differ too.
  const std::string a(250, 'a'), b = std::string(249, 'a') + "b";
  EXPECT_NE(atomicfile::TemporaryName(a).substr(0, 236), atomicfile::TemporaryName(b).substr(0, 236));
}

TEST(AtomicFile, StaleTemporariesOfEndedWritersAreRemovedAndNothingElse) {
  TempDir dir;
  pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string endedName = ".lib.QZB.tallowmere-" + std::to_string(ended) + "-abc123";
  const std::string liveName = ".lib.QZB.tallowmere-" + std::to_string(::getpid()) + "-abc123";
  const std::string parentName = ".lib.QZB.tallowmere-1-abc123";  // a process that runs
  for (const std::string& name : {endedName, liveName, parentName, std::string(".lib.QZB.tallowmere-x-abc123"),
                                  std::string("lib.QZB"), std::string(".hidden"), std::string("notes.tallowmere-12-abc")})
    WriteText(dir.file(name), "x");
  atomicfile::RemoveStaleTemporaries(dir.path());
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{".hidden", ".lib.QZB.tallowmere-1-abc123", liveName,
                                                            ".lib.QZB.tallowmere-x-abc123", "lib.QZB",
                                                            "notes.tallowmere-12-abc"}));
  // The next writer of any file in the folder sweeps too.
  WriteText(dir.file(endedName), "x");
  ASSERT_TRUE(WriteFileAtomically(dir.file("other"), "y", 1));
  EXPECT_FALSE(tpath::Exists(dir.file(endedName)));
}

TEST(AtomicFile, AnUnnamedFileLeavesNothingBehind) {
  TempDir dir;
  const int fd = atomicfile::CreateUnnamedFile(dir.path());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "data", 4), 4);
  EXPECT_TRUE(FilesIn(dir.path()).empty());
  ::close(fd);
  EXPECT_TRUE(FilesIn(dir.path()).empty());
  EXPECT_EQ(atomicfile::CreateUnnamedFile(dir.file("missing")), -1);
}
