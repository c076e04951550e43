/*
 * Exercises file access on real files in a temporary folder, and the in-memory file on its own
 * bytes. The disk tests mostly prepare contents with WriteText, act through CFile, and read the
 * result back with ReadText, apart from the object under test. Failures are checked by their
 * cause, taken from the exception that Open fills or from one that is thrown. The atomic tests
 * check that the target keeps its old contents until Close, and list the folder to show that no
 * helper file stays behind.
 */
#include "platform/mfc/CFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Sorted because directory_iterator promises no order and the callers compare whole lists. Only
// names directly in the folder are listed, with no path.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The cause Open reports, or -1 when it opened.
int OpenCause(const std::string& path, UINT flags, CFileException* out = nullptr) {
  CFile file;
  CFileException e;
  // Given an exception to fill, Open returns false instead of throwing. On success the file is
  // destroyed on return, so callers learn only that it could be opened.
  if (file.Open(path.c_str(), flags, &e)) return -1;
  EXPECT_FALSE(file.IsOpen());
  // Written only on failure; after a successful open the caller's exception keeps its earlier
  // state.
  if (out) *out = e;
  return e.m_cause;
}

// Root passes the permission checks, so a mode of 0444 would not stop it from writing.
bool RunningAsRoot() { return ::geteuid() == 0; }

}  // namespace

TEST(CFile, WriteSeekReadLength) {
  TempDir dir;
  std::string path = dir.file("data.bin");
  CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
  EXPECT_EQ(file.GetFilePath(), path.c_str());
  EXPECT_EQ(file.GetFileName(), "data.bin");
  file.Write("abcdef", 6);
  EXPECT_EQ(file.GetPosition(), 6u);
  EXPECT_EQ(file.GetLength(), 6u);
  // Six bytes are written, so the position is 6 and four back is 2. That leaves the four bytes
  // "cdef" for the read below.
  EXPECT_EQ(file.Seek(-4, CFile::current), 2u);
  // Zero-filled and larger than the four bytes expected, so the text ends in a null for
  // EXPECT_STREQ.
  char buf[8] = {};
  EXPECT_EQ(file.Read(buf, 8), 4u);  // short only at the end
  EXPECT_STREQ(buf, "cdef");
  EXPECT_EQ(file.Read(buf, 8), 0u);
  EXPECT_EQ(file.Seek(1, CFile::begin), 1u);
  // A write in the middle replaces and does not insert: "abcdef" becomes "aXcdef", the end stays
  // at 6, and the cut to 3 leaves "aXc".
  file.Write("X", 1);
  EXPECT_EQ(file.SeekToEnd(), 6u);
  file.SetLength(3);
  EXPECT_EQ(file.GetLength(), 3u);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadText(path), "aXc");
}

TEST(CFile, CreateEmptiesUnlessNoTruncate) {
  TempDir dir;
  std::string path = dir.file("keep.txt");
  WriteText(path, "old contents");
  {
    // modeNoTruncate keeps the 12 old bytes and writing starts at the front, so "NEW" covers "old"
    // and the rest stays. The inner scope destroys the file before its contents are read back.
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    file.Write("NEW", 3);
  }
  EXPECT_EQ(ReadText(path), "NEW contents");
  {
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    file.Write("x", 1);
  }
  EXPECT_EQ(ReadText(path), "x");
}

TEST(CFile, OpenGoesThroughThePathLayer) {
  TempDir dir;
  WriteText(dir.file("Lib/Grass.BIN"), "grass");
  CFile file;
  // The path has backslashes and a letter case that differs from the disk in both folder and file,
  // yet it must reach Lib/Grass.BIN.
  ASSERT_TRUE(file.Open((dir.path() + "\\lib\\GRASS.bin").c_str(), CFile::modeRead | CFile::shareDenyWrite));
  char buf[5];
  EXPECT_EQ(file.Read(buf, 5), 5u);
  // The buffer has no room for a terminator, so the string is built with an explicit length.
  EXPECT_EQ(std::string(buf, 5), "grass");
  // The name stays as given.
  EXPECT_EQ(file.GetFilePath(), (dir.path() + "\\lib\\GRASS.bin").c_str());
  EXPECT_EQ(file.GetFileName(), "GRASS.bin");
}

TEST(CFile, OpenFailuresGiveTheirCause) {
  TempDir dir;
  WriteText(dir.file("file.txt"), "x");
  std::filesystem::create_directory(dir.file("folder"));
  // A missing file and a missing folder must give different causes, although POSIX open reports
  // ENOENT for both. The errno table alone, which maps ENOENT to fileNotFound, therefore cannot
  // decide these rows.
  struct Case {
    const char* what;
    std::string path;
    UINT flags;
    int cause;
  } cases[] = {
      {"missing file", dir.file("none.txt"), CFile::modeRead, CFileException::fileNotFound},
      {"missing folder", dir.file("none/new.txt"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath},
      {"missing folder, atomic", dir.file("none/new.txt"),
       CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic, CFileException::badPath},
      {"a folder", dir.file("folder"), CFile::modeRead, CFileException::accessDenied},
      {"a folder, atomic", dir.file("folder"), CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic,
       CFileException::accessDenied},
      {"a file as a folder", dir.file("file.txt/x"), CFile::modeRead, CFileException::badPath},
  };
  for (const Case& c : cases) {
    CFileException e;
    EXPECT_EQ(OpenCause(c.path, c.flags, &e), c.cause) << c.what;
    EXPECT_EQ(e.m_strFileName, c.path.c_str()) << c.what;
    EXPECT_GT(e.m_lOsError, 0) << c.what;
  }
  // None of the failed opens may create anything, neither the target nor a helper file of the
  // atomic mode.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"file.txt", "folder"}));
}

TEST(CFile, ConstructorThrowsWhatOpenReports) {
  TempDir dir;
  std::string path = dir.file("missing.tlb");
  try {
    CFile file(path.c_str(), CFile::modeRead);
    FAIL() << "opened a missing file";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_lOsError, ENOENT);
    EXPECT_EQ(e.GetErrorMessage(), (path + " was not found.").c_str());
  }
}

TEST(CFile, SeekBeforeTheStartThrows) {
  TempDir dir;
  std::string path = dir.file("a.bin");
  WriteText(path, "abc");
  CFile file(path.c_str(), CFile::modeRead);
  try {
    // The only position before the start that the test tries is -1. It must be refused as badSeek,
    // and the position must still be 0 afterwards.
    file.Seek(-1, CFile::begin);
    FAIL();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
  }
  EXPECT_EQ(file.GetPosition(), 0u);
}

TEST(CFile, RemoveDeletesOrThrows) {
  TempDir dir;
  std::string path = dir.file("gone.txt");
  WriteText(path, "x");
  CFile::Remove(path.c_str());
  EXPECT_FALSE(std::filesystem::exists(path));
  try {
    // The second call meets a file that is already gone, which counts as an error and not as
    // success.
    CFile::Remove(path.c_str());
    FAIL();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  }
}

TEST(CFile, AtomicFileAppearsOnlyOnClose) {
  TempDir dir;
  std::string path = dir.file("lib.tlb");
  WriteText(path, "previous");
  // In atomic mode modeCreate does not empty the target. The new bytes are kept apart from it,
  // which is why "previous" can still be read below.
  CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic);
  file.Write("0000rest", 8);
  // A header patched after the body, as writers do.
  file.Seek(0, CFile::begin);
  // Patches the first four of the eight bytes, turning "0000rest" into "HEADrest". Seeking back
  // must therefore work on the pending contents as well.
  file.Write("HEAD", 4);
  EXPECT_EQ(file.GetLength(), 8u);
  EXPECT_EQ(ReadText(path), "previous");
  file.Close();
  EXPECT_EQ(ReadText(path), "HEADrest");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"lib.tlb"});
}

TEST(CFile, AbandonedAtomicFileLeavesTheTarget) {
  TempDir dir;
  std::string path = dir.file("lib.tlb");
  WriteText(path, "previous");
  {
    // Only Close puts the new contents in place; destruction discards them. So an exception
    // halfway through a save cannot replace a good file with part of one.
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic);
    file.Write("half", 4);
  }  // destroyed without Close, as when an exception passes
  EXPECT_EQ(ReadText(path), "previous");
  {
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic);
    file.Write("half", 4);
    // Abort discards the bytes and closes at once. The destructor that runs at the end of the
    // scope must then leave the target alone too.
    file.Abort();
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(ReadText(path), "previous");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"lib.tlb"});

  // A new file that is abandoned never appears.
  {
    CFile file(dir.file("new.tlb").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic);
    file.Write("x", 1);
  }
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"lib.tlb"});
}

TEST(CFile, AtomicFileRespectsAWriteProtectedTarget) {
  if (RunningAsRoot()) GTEST_SKIP() << "root writes any file";
  TempDir dir;
  std::string path = dir.file("ro.tlb");
  WriteText(path, "protected");
  ::chmod(path.c_str(), 0444);
  // On POSIX, renaming over a file needs write permission on the folder, not on the file. An
  // atomic save that relied on rename alone would replace this 0444 file, so the open itself must
  // refuse, as the plain open does.
  EXPECT_EQ(OpenCause(path, CFile::modeCreate | CFile::modeWrite | CFile::modeAtomic), CFileException::accessDenied);
  EXPECT_EQ(OpenCause(path, CFile::modeCreate | CFile::modeWrite), CFileException::accessDenied);
  EXPECT_EQ(ReadText(path), "protected");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"ro.tlb"});
}

TEST(CFile, WritingAReadOnlyFileThrows) {
  TempDir dir;
  std::string path = dir.file("a.bin");
  WriteText(path, "abc");
  CFile file(path.c_str(), CFile::modeRead);
  EXPECT_THROW(file.Write("x", 1), CFileException);
  EXPECT_EQ(ReadText(path), "abc");
}

TEST(CMemFile, GrowsSeeksAndReads) {
  CMemFile file;
  file.Write("abc", 3);
  // Seeking past the end is allowed: length 3 plus 2 is 5. The write there makes the length 6,
  // with zeros at offsets 3 and 4.
  EXPECT_EQ(file.Seek(2, CFile::end), 5u);
  file.Write("Z", 1);
  EXPECT_EQ(Hex(file.Bytes()), "61 62 63 00 00 5A");  // the gap is zeros
  file.SeekToBegin();
  char buf[10] = {};
  EXPECT_EQ(file.Read(buf, 10), 6u);
  EXPECT_EQ(file.Read(buf, 10), 0u);
  // From position 6, seven back would be -1. The refused seek leaves the position at 6.
  EXPECT_THROW(file.Seek(-7, CFile::current), CFileException);
  EXPECT_EQ(file.GetPosition(), 6u);
  file.SetLength(2);
  // Cutting to 2 bytes also pulls the position back from 6 to the new end.
  EXPECT_EQ(file.GetPosition(), 2u);
  EXPECT_EQ(Hex(file.Bytes()), "61 62");
  file.Close();
  EXPECT_EQ(file.GetLength(), 2u);  // closing keeps the bytes

  const BYTE data[] = {1, 2, 3};
  // A file made from existing bytes starts at position 0, ready for reading.
  CMemFile copy(data, 3);
  EXPECT_EQ(copy.GetPosition(), 0u);
  EXPECT_EQ(copy.GetLength(), 3u);
}
