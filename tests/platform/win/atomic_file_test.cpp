/*
 * Drives the writer that replaces a file in one step, and its helpers, on real files in a
 * temporary folder. Bytes go to a file the folder does not list, and the target reads as before
 * until Commit puts the new content under its name. Closing without Commit drops the new bytes.
 * The helpers make and recognise temporary names that carry the writer's process id, sweep those
 * whose process has ended, and release the cached pages of a file about to be replaced. Two tests
 * fork, one for a writer that dies midway and one for a process id that is no longer running.
 */
#include "platform/win/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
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
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the committed file must have mode 0644, as one made by a plain open would, not the
  // tighter mode usual for temporary files.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFile, FlushingPartOfTheFileAheadOfTheCommitChangesNoByte) {
  TempDir dir;
  const std::string target = dir.file("lib.QZB");
  std::string bytes(3 << 20, '\0');
  // The value changes every four or five bytes, so a stretch lost or left as zeros would show in
  // the comparison at the end.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 >> 5);
  AtomicFile f;
  EXPECT_FALSE(f.StartFlushing(0, 1));  // nothing open yet
  ASSERT_TRUE(f.Open(target));
  ASSERT_TRUE(f.Write(bytes.data(), bytes.size()));
  EXPECT_TRUE(f.StartFlushing(0, 2 << 20));
  // The two numbers are a start and an end, not a start and a length: 5 to 5 is an empty range and
  // is refused, as is a negative start.
  EXPECT_FALSE(f.StartFlushing(5, 5));
  EXPECT_FALSE(f.StartFlushing(-1, 5));
  // Bytes already being flushed can still be written again.
  ASSERT_TRUE(f.Seek(100));
  // Offset 100 lies inside the first 2 MiB, whose flushing has already been started. The expected
  // string gets the same patch, so the comparison covers both the patch and the bytes around it.
  ASSERT_TRUE(f.Write("patched", 7));
  bytes.replace(100, 7, "patched");
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(ReadText(target), bytes);
  EXPECT_FALSE(f.StartFlushing(0, 1));  // committed: closed
}

// The pages of the file that are in memory; -1 when it cannot be told.
long ResidentPages(const std::string& path) {
  // Opening and mapping the file reads none of its data, so the count is not raised by taking it.
  // An empty file cannot be mapped and gives -1.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  ::fstat(fd, &st);
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return -1;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up, as mincore fills one byte for each page touched: 5000 bytes in pages of 4096 need
  // two.
  std::vector<unsigned char> in((size + page - 1) / page);
  long resident = ::mincore(map, size, in.data()) == 0 ? 0 : -1;
  // Only the lowest bit of each byte says whether the page is in memory. When mincore failed, the
  // sum stays at -1.
  for (unsigned char c : in) resident += resident >= 0 && (c & 1) ? 1 : 0;
  ::munmap(map, size);
  return resident;
}

// A flushed file of that many bytes, its pages in memory.
void WriteFlushed(const std::string& path, size_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string data(bytes, 'q');
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  // Linux drops only clean pages on request. Without this flush the pages would still be waiting
  // to be written, and the release under test might have no effect.
  ASSERT_EQ(::fdatasync(fd), 0);
  ::close(fd);
}

TEST(AtomicFile, TheFileToBeReplacedLeavesMemoryAndKeepsItsBytes) {
  TempDir dir;
  struct statfs fs {};
  ASSERT_EQ(::statfs(dir.path().c_str(), &fs), 0);
  if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) GTEST_SKIP() << "files in memory have no pages to drop";
  const std::string target = dir.file("lib.QZB"), other = dir.file("other.QZB");
  WriteFlushed(target, 1 << 20);
  WriteFlushed(other, 1 << 20);
  const long before = ResidentPages(target);
  ASSERT_GT(before, 0);
  { const CachedPagesRelease release(target); }
  // The count must come before the read below, which brings the pages back into memory.
  EXPECT_LT(ResidentPages(target), before);
  EXPECT_EQ(ReadText(target), std::string(1 << 20, 'q'));
  // A link is replaced by the rename, not the file it names, which stays.
  const std::string link = dir.file("link.QZB");
  ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
  const long otherBefore = ResidentPages(other);
  { const CachedPagesRelease release(link); }
  EXPECT_GT(ResidentPages(other), otherBefore / 2);  // not dropped (the system may still evict a few)
  { const CachedPagesRelease release(dir.file("missing.QZB")); }  // nothing to drop
}

TEST(AtomicFile, AWriterThatIsKilledLeavesThePreviousFileAndNothingElse) {
  TempDir dir;
  const std::string target = dir.file("lib.QZB");
  WriteText(target, "old");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFile f;
    // An assertion failing in the child would not reach the parent's test run, so the exit status
    // carries the result: 2 when the writing itself failed. _exit runs no destructors, so f gets
    // no chance to tidy up, just as in a kill.
    if (!f.Open(target) || !f.Write("half", 4)) ::_exit(2);
    ::_exit(0);  // killed: no commit, no clean-up
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // An unnamed file goes when its last descriptor closes, which the system does as the process
  // ends. Nothing is left to sweep.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"lib.QZB"});
  EXPECT_EQ(ReadText(target), "old");
}

TEST(AtomicFile, AnyTargetThatIsAValidFileNameCanBeWritten) {
  TempDir dir;
  // 255 bytes is the usual longest file name on Linux. A temporary name adds its own parts to the
  // target's, so for long targets it has to shorten them to stay within that limit.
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
  // Plain cutting would give both the same beginning, as they differ only in character 250. The
  // comparison stops at 236 so that a difference in the closing part of the temporary names does
  // not count.
  EXPECT_NE(atomicfile::TemporaryName(a).substr(0, 236), atomicfile::TemporaryName(b).substr(0, 236));
}

TEST(AtomicFile, StaleTemporariesOfEndedWritersAreRemovedAndNothingElse) {
  TempDir dir;
  pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  // The child must be reaped first: until then its process id still exists and would look like a
  // live writer.
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string endedName = ".lib.QZB.tallowmere-" + std::to_string(ended) + "-abc123";
  const std::string liveName = ".lib.QZB.tallowmere-" + std::to_string(::getpid()) + "-abc123";
  const std::string parentName = ".lib.QZB.tallowmere-1-abc123";  // a process that runs
  // Each of these but the first must survive: two belong to running processes, one has no number
  // where the process id goes, and the rest lack the form of a temporary name, the last one for
  // want of a leading dot.
  for (const std::string& name : {endedName, liveName, parentName, std::string(".lib.QZB.tallowmere-x-abc123"),
                                  std::string("lib.QZB"), std::string(".hidden"), std::string("notes.tallowmere-12-abc")})
    WriteText(dir.file(name), "x");
  atomicfile::RemoveStaleTemporaries(dir.path());
  // The expected list is in byte order: '-' sorts before the digits and those before 'x', which
  // puts process 1 ahead of this process.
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
  // The caller owns the descriptor and must close it; that also frees the data, as no name refers
  // to it.
  const int fd = atomicfile::CreateUnnamedFile(dir.path());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "data", 4), 4);
  EXPECT_TRUE(FilesIn(dir.path()).empty());
  ::close(fd);
  EXPECT_TRUE(FilesIn(dir.path()).empty());
  EXPECT_EQ(atomicfile::CreateUnnamedFile(dir.file("missing")), -1);
}
