/*
 * Exercises FileMapperC, which maps a file's bytes into memory, against real files in a temporary
 * folder. The mapping mode is a program-wide flag that an object picks up when it opens a file, so
 * most tests set it through ScopedMapMode first, then open, then compare the mapped bytes with the
 * file on disk. A failed open must leave the object looking like one that was never opened or has
 * been closed.
 */
#include "platform/util/FileMapper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Sets the program-wide mapping mode for a scope and restores it.
class ScopedMapMode {
public:
  // MakeReadWrite sets the flag and returns the old value in one call, so the initialiser does
  // both jobs.
  explicit ScopedMapMode(bool readWrite) : m_previous(FileMapperC::MakeReadWrite(readWrite)) {}
  ~ScopedMapMode() { FileMapperC::MakeReadWrite(m_previous); }

private:
  bool m_previous;
};

// Expects position -1 here, while a fresh mapping reports 0, so the two states stay distinct.
void ExpectNothingMapped(const FileMapperC& m) {
  EXPECT_FALSE(m.IsFileMapped());
  EXPECT_EQ(m.GetMem(), nullptr);
  EXPECT_EQ(m.GetPointer(0), nullptr);
  EXPECT_EQ(m.Size(), 0);
  EXPECT_FALSE(m.IsInWriteMode());
  EXPECT_EQ(m.Position(), -1);
}

}  // namespace

TEST(FileMapperTest, MakeReadWriteReturnsThePreviousSetting) {
  bool start = FileMapperC::MakeReadWrite(false);
  // Holds only if tests that ran earlier in this process put the flag back, which is what
  // ScopedMapMode is for.
  EXPECT_FALSE(start);  // off at program start
  EXPECT_FALSE(FileMapperC::MakeReadWrite(true));
  EXPECT_TRUE(FileMapperC::MakeReadWrite(true));
  EXPECT_TRUE(FileMapperC::MakeReadWrite(false));
  EXPECT_FALSE(FileMapperC::MakeReadWrite(start));
}

TEST(FileMapperTest, NothingMappedBeforeOpen) {
  FileMapperC m;
  ExpectNothingMapped(m);
  EXPECT_STREQ(m.GetName(), "");
}

TEST(FileMapperTest, ReadOnlyMappingShowsTheBytesAndNeverChangesTheFile) {
  TempDir dir;
  std::string path = dir.file("course.qzk");
  WriteText(path, "0123456789");
  ScopedMapMode mode(false);
  FileMapperC m(path.c_str());
  ASSERT_TRUE(m.IsFileMapped());
  EXPECT_FALSE(m.IsInWriteMode());
  EXPECT_EQ(m.Size(), 10);
  EXPECT_STREQ(m.GetName(), path.c_str());
  EXPECT_EQ(m.GetPointer(0), m.GetMem());
  EXPECT_EQ(m.GetPointer(4), m.GetMem() + 4);
  EXPECT_EQ(*m.GetPointer(9), '9');
  EXPECT_EQ(std::memcmp(m.GetMem(), "0123456789", 10), 0);
  EXPECT_EQ(m.Position(), 0);
  m.GetMem()[0] = 'X';  // stays in memory
  m.Close();
  ExpectNothingMapped(m);
  // Read back after Close, so a write held over until unmapping would show up here as well.
  EXPECT_EQ(ReadText(path), "0123456789");
}

TEST(FileMapperTest, ReadWriteMappingWritesReachTheFile) {
  TempDir dir;
  std::string path = dir.file("course.qzk");
  WriteText(path, "colours:AAAA");
  {
    ScopedMapMode mode(true);
    FileMapperC m(path.c_str());
    ASSERT_TRUE(m.IsFileMapped());
    EXPECT_TRUE(m.IsInWriteMode());
    // Offset 8 is the first byte after "colours:", so the four bytes replace AAAA exactly and the
    // file keeps its 12 bytes.
    std::memcpy(m.GetPointer(8), "BCDE", 4);
    // Visible to readers of the file while still mapped, and after.
    EXPECT_EQ(ReadText(path), "colours:BCDE");
  }
  EXPECT_EQ(ReadText(path), "colours:BCDE");
}

TEST(FileMapperTest, ModeIsTakenWhenTheFileIsOpened) {
  TempDir dir;
  std::string path = dir.file("a.bin");
  WriteText(path, "abc");
  ScopedMapMode mode(true);
  FileMapperC writing(path.c_str());
  // The guard still restores the value it saved at construction, so this direct call does not leak
  // into other tests.
  FileMapperC::MakeReadWrite(false);
  EXPECT_TRUE(writing.IsInWriteMode());  // a later switch does not change an open mapping
  FileMapperC reading(path.c_str());
  EXPECT_FALSE(reading.IsInWriteMode());
}

TEST(FileMapperTest, MissingEmptyOrUnopenableFilesMapNothing) {
  TempDir dir;
  WriteText(dir.file("empty.qzk"), "");
  WriteText(dir.file("locked.qzk"), "data");
  // Mode 0444 still allows reading, so what must fail below is opening the file in read-write
  // mode.
  ASSERT_EQ(::chmod(dir.file("locked.qzk").c_str(), 0444), 0);
  ::mkdir(dir.file("folder.qzk").c_str(), 0755);
  struct Case {
    std::string path;
    bool readWrite;
  } cases[] = {
      {dir.file("missing.qzk"), false},
      {dir.file("empty.qzk"), false},
      {dir.file("empty.qzk"), true},
      {dir.file("folder.qzk"), false},
      {"", false},
  };
  for (const Case& c : cases) {
    ScopedMapMode mode(c.readWrite);
    FileMapperC m;
    EXPECT_FALSE(m.Open(c.path.c_str())) << c.path;
    ExpectNothingMapped(m);
  }
  if (::geteuid() != 0) {  // root may write a read-only file
    ScopedMapMode mode(true);
    FileMapperC m;
    EXPECT_FALSE(m.Open(dir.file("locked.qzk").c_str()));
    ExpectNothingMapped(m);
  }
}

TEST(FileMapperTest, TruncatedFileMapsWhatIsLeft) {
  TempDir dir;
  std::string path = dir.file("course.qzk");
  WriteText(path, std::string(4096, 'x'));
  // Cuts 4096 bytes down to 3, so Size has to follow the file's current length.
  ASSERT_EQ(::truncate(path.c_str(), 3), 0);
  ScopedMapMode mode(false);
  FileMapperC m(path.c_str());
  ASSERT_TRUE(m.IsFileMapped());
  EXPECT_EQ(m.Size(), 3);
  EXPECT_EQ(m.GetPointer(3), m.GetMem() + 3);  // one past the end is a valid position
}

TEST(FileMapperTest, CopiesShareTheMappingUntilTheLastGoes) {
  TempDir dir;
  std::string path = dir.file("course.qzk");
  WriteText(path, "shared");
  ScopedMapMode mode(true);
  auto* original = new FileMapperC(path.c_str());
  FileMapperC copy(*original);
  EXPECT_EQ(copy.GetMem(), original->GetMem());
  EXPECT_EQ(copy.Size(), 6);
  EXPECT_STREQ(copy.GetName(), path.c_str());
  delete original;
  copy.GetMem()[0] = 'S';  // still mapped after the original went (ASan checks)
  EXPECT_EQ(ReadText(path), "Shared");
  FileMapperC assigned;
  assigned = copy;
  // Closing one holder gives up only its own share; the assigned object must stay mapped.
  copy.Close();
  EXPECT_TRUE(assigned.IsFileMapped());
  EXPECT_EQ(assigned.GetMem()[0], 'S');
}

TEST(FileMapperTest, OpeningThroughThePathLayer) {
  TempDir dir;
  // The names on disk differ in case from those opened below, and the variable ties drive C: to
  // the temporary folder, so the open needs both resolved.
  WriteText(dir.file("Courses/Links.QZK"), "links");
  ScopedEnv drives("TALLOWMERE_DRIVES", ("C=" + dir.path()).c_str());
  ScopedMapMode mode(false);
  FileMapperC m("C:\\courses\\links.qzk");
  ASSERT_TRUE(m.IsFileMapped());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetMem()), 5), "links");
  EXPECT_STREQ(m.GetName(), "C:\\courses\\links.qzk");
}
