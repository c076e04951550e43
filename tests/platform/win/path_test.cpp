/*
 * Exercises the layer that turns Windows-style paths into real ones: drive letters become mapped
 * folders, backslashes become slashes, and each part is matched in any letter case when it is not
 * there as written. Other tests cover splitting and joining, reading whole files, folder settings,
 * absolute paths and the atomic writer. The layer keeps folder listings between lookups, so the
 * last tests change folders behind its back and ask again. They first wait until the folder's
 * change time is old enough for a listing to be kept, since otherwise the kept listing would not
 * be tested.
 */
#include "platform/win/Path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/AtomicFile.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

TEST(PathLayer, DriveMapAndCaseFallback) {
  TempDir dir;
  WriteText(dir.file("data/grass.tga"), "x");
  // Pairs of letter and folder, parted by semicolons. D comes first so that a lookup of C has to
  // go by the letter and not take the first pair.
  std::string drives = "D=/nowhere;C=" + dir.path();
  ScopedEnv env("TALLOWMERE_DRIVES", drives.c_str());
  EXPECT_EQ(tpath::Resolve("C:\\Data\\GRASS.TGA"), dir.file("data/grass.tga"));
  EXPECT_EQ(tpath::Resolve("c:/DATA/grass.tga"), dir.file("data/grass.tga"));
  EXPECT_TRUE(tpath::Exists("C:\\Data\\GRASS.TGA"));
  // An unmapped drive stays unresolved, so the file is missing.
  EXPECT_FALSE(tpath::Exists("E:\\Data\\GRASS.TGA"));
  // Only the separator is changed here; the drive letter stays in the path, which then names
  // nothing.
  EXPECT_EQ(tpath::Resolve("E:\\x"), "E:/x");
}

TEST(PathLayer, MissingTailKeepsItsCase) {
  TempDir dir;
  WriteText(dir.file("Out/a.txt"), "x");
  // OUT is found as Out, but New.QZB matches nothing and is kept as asked, so a file created at
  // this path gets the name the caller wrote.
  EXPECT_EQ(tpath::Resolve(dir.path() + "\\OUT\\New.QZB"), dir.path() + "/Out/New.QZB");
  // Once a part is missing, nothing below it can be looked up, so all of the rest stays as
  // written.
  EXPECT_EQ(tpath::Resolve(dir.path() + "/none/Sub/x"), dir.path() + "/none/Sub/x");
}

TEST(PathLayer, ExactMatchWinsOverOtherCase) {
  TempDir dir;
  WriteText(dir.file("a/File.txt"), "1");
  WriteText(dir.file("a/file.txt"), "2");
  EXPECT_EQ(tpath::Resolve(dir.path() + "/a/file.txt"), dir.file("a/file.txt"));
  // FILE.txt fits both files. 'F' is 0x46 and 'f' is 0x66, so File.txt comes first; choosing by
  // byte order keeps the answer independent of the order in which the system lists the folder.
  EXPECT_EQ(tpath::Resolve(dir.path() + "/a/FILE.txt"), dir.file("a/File.txt"));  // byte order
}

// Every look at a file finds it as Resolve does, whether it is there as
// written or only in another letter case; a file that may be made is looked
// for in any case first, so an existing one is opened, never a second made.
TEST(PathLayer, ALookAtAFileFindsItAsWrittenOrInAnyCase) {
  TempDir dir;
  WriteText(dir.file("Data/Grass.tga"), "12345");
  std::filesystem::create_directories(dir.file("Data/Sub"));
  // The link's target does not exist. Lookups follow links, so this entry counts as missing
  // although the folder lists it.
  ASSERT_EQ(::symlink("gone.tga", dir.file("Data/link.tga").c_str()), 0);
  struct Case {
    std::string path, file;  // file: "" when there is none
  };
  const Case cases[] = {
      {dir.file("Data/Grass.tga"), dir.file("Data/Grass.tga")},
      {dir.path() + "/DATA/grass.TGA", dir.file("Data/Grass.tga")},
      {dir.path() + "\\data\\GRASS.tga", dir.file("Data/Grass.tga")},
      {dir.file("Data/none.tga"), ""},
      {dir.file("Data/link.tga"), ""},  // a link to nothing
      {dir.file("Data/Grass.tga/x"), ""},
  };
  for (const Case& c : cases) {
    const bool there = !c.file.empty();
    EXPECT_EQ(tpath::Exists(c.path), there) << c.path;
    EXPECT_EQ(tpath::FileSize(c.path), there ? 5 : -1) << c.path;
    EXPECT_FALSE(tpath::IsDirectory(c.path)) << c.path;
    std::string file = "unchanged";
    struct stat st {};
    // On failure the name passed in must be left alone, which the starting text "unchanged" makes
    // visible.
    EXPECT_EQ(tpath::StatFile(c.path, &file, &st), there) << c.path;
    EXPECT_EQ(file, there ? c.file : "unchanged") << c.path;
    if (there) {
      EXPECT_EQ(st.st_size, 5);
    }
    // Cleared so that a value left by an earlier call cannot satisfy the check in the failing
    // branch.
    errno = 0;
    const int fd = tpath::OpenFd(c.path, O_RDONLY);
    EXPECT_EQ(fd >= 0, there) << c.path;
    if (fd >= 0) {
      char bytes[8] = {};
      EXPECT_EQ(::read(fd, bytes, sizeof bytes), 5);
      ::close(fd);
    } else {
      // Grass.tga/x gives ENOTDIR, as a file stands where a folder is needed; a name that is
      // simply absent gives ENOENT.
      EXPECT_TRUE(errno == ENOENT || errno == ENOTDIR) << c.path << " " << errno;
    }
  }
  EXPECT_TRUE(tpath::IsDirectory(dir.path() + "/data/SUB"));

  // With O_CREAT, opening the path as written would make a new DATA/GRASS.TGA or fail for want of
  // the folder. The existing file must be opened instead, so the appended byte turns 12345 into
  // 123456 and the listing gains no entry.
  const int fd = tpath::OpenFd(dir.path() + "/DATA/GRASS.TGA", O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "6", 1), 1);
  ::close(fd);
  EXPECT_EQ(ReadText(dir.file("Data/Grass.tga")), "123456");
  EXPECT_EQ(FilesIn(dir.file("Data")), (std::vector<std::string>{"Grass.tga", "Sub", "link.tga"}));
}

TEST(PathLayer, SplitAndMakeAreInverse) {
  // The folder keeps its last separator and the extension its dot, so putting the four parts
  // together gives back the exact path. Only the last dot after the last separator starts an
  // extension: c.d.e splits into c.d and .e, while the dot in /a/b.c/name belongs to the folder.
  struct Case { const char* path; const char* drive; const char* dir; const char* name; const char* ext; } cases[] = {
      {"C:\\Data\\Grass.tga", "C:", "\\Data\\", "Grass", ".tga"},
      {"grass.tga", "", "", "grass", ".tga"},
      {"/a/b.c/name", "", "/a/b.c/", "name", ""},
      {"a\\b/c.d.e", "", "a\\b/", "c.d", ".e"},
      {"D:", "D:", "", "", ""},
      {"folder/", "", "folder/", "", ""},
  };
  for (const Case& c : cases) {
    std::string d, p, n, e;
    tpath::SplitPath(c.path, &d, &p, &n, &e);
    EXPECT_EQ(d, c.drive) << c.path;
    EXPECT_EQ(p, c.dir) << c.path;
    EXPECT_EQ(n, c.name) << c.path;
    EXPECT_EQ(e, c.ext) << c.path;
    EXPECT_EQ(tpath::MakePath(d.c_str(), p.c_str(), n.c_str(), e.c_str()), c.path);
  }
  // A null part counts as empty, and a separator or dot that the caller left out is added.
  EXPECT_EQ(tpath::MakePath(nullptr, "dir", "name", "ext"), "dir/name.ext");
  char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
  std::string longName(400, 'n');
  _splitpath(("x/" + longName + ".tga").c_str(), drive, dir, fname, ext);
  // The 400 characters are cut to one less than the buffer holds, leaving room for the closing
  // zero. The extension after them must still come out whole.
  EXPECT_EQ(std::string(fname).size(), size_t(_MAX_FNAME - 1));  // cut, not overrun
  EXPECT_STREQ(ext, ".tga");
}

TEST(PathLayer, ReadWholeFileReadsRegularFilesWithinTheLimit) {
  TempDir dir;
  WriteBytes(dir.file("Data/Five.bin"), {1, 2, 0, 4, 5});
  WriteText(dir.file("empty.txt"), "");
  // Starts with a stale byte, so a read that appended to the buffer would fail the comparison.
  std::vector<uint8_t> bytes{9};
  ASSERT_EQ(tpath::ReadWholeFile(dir.file("data/five.BIN"), bytes), tpath::ReadStatus::Ok);  // through the path layer
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 0, 4, 5}));
  std::string text = "old";
  EXPECT_EQ(tpath::ReadWholeFile(dir.file("Data/Five.bin"), text, 5), tpath::ReadStatus::Ok);
  // The length is given because the data holds a zero byte, at which a plain C string would end.
  EXPECT_EQ(text, std::string("\x01\x02\x00\x04\x05", 5));
  EXPECT_EQ(tpath::ReadWholeFile(dir.file("empty.txt"), text), tpath::ReadStatus::Ok);
  EXPECT_EQ(text, "");

  // The limit is inclusive: five bytes pass with a limit of 5 and fail with 4. A failed read also
  // empties the buffer, so no earlier content can be taken for the file's.
  EXPECT_EQ(tpath::ReadWholeFile(dir.file("Data/Five.bin"), bytes, 4), tpath::ReadStatus::TooLarge);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(tpath::ReadWholeFile(dir.file("missing.bin"), bytes), tpath::ReadStatus::CannotOpen);
  EXPECT_EQ(errno, ENOENT);
  // The system lets a folder be opened for reading, so success of the open alone does not show
  // that there is a file to read. The caller gets CannotOpen, with the reason in errno.
  EXPECT_EQ(tpath::ReadWholeFile(dir.file("Data"), bytes), tpath::ReadStatus::CannotOpen);
  EXPECT_EQ(errno, EISDIR);
}

TEST(AtomicFileTest, FailedWriteKeepsThePreviousFile) {
  TempDir dir;
  std::string target = dir.file("lib.QZB");
  WriteText(target, "good");
  {
    AtomicFile f;
    ASSERT_TRUE(f.Open(target));
    ASSERT_TRUE(f.Write("partial", 7));
    // destroyed without Commit
  }
  EXPECT_EQ(ReadText(target), "good");
  ASSERT_TRUE(WriteFileAtomically(target, "new", 3));
  EXPECT_EQ(ReadText(target), "new");
  // Open does not create missing folders; it fails at once, before anything is written.
  AtomicFile bad;
  EXPECT_FALSE(bad.Open(dir.file("missing-folder/x.bin")));
}

TEST(AtomicFileTest, SeekBackPatches) {
  TempDir dir;
  AtomicFile f;
  ASSERT_TRUE(f.Open(dir.file("x")));
  ASSERT_TRUE(f.Write("....tail", 8));
  // Writing after a seek overwrites in place: the four dots are replaced, the tail stays and the
  // length remains 8.
  ASSERT_TRUE(f.Seek(0));
  ASSERT_TRUE(f.Write("head", 4));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(ReadText(dir.file("x")), "headtail");
}

TEST(PathLayer, AFolderSettingNamesTheWholeFolder) {
  TempDir dir;
  WriteText(dir.file("Lies/mark.tga"), "x");
  // A value that ends in a separator is taken as a folder without needing to exist. Otherwise the
  // disk decides: an existing folder gains a separator, and anything else loses its last part.
  struct Case {
    std::string value, folder;
  } const cases[] = {
      {"", ""},
      {"/data/Lies/", "/data/Lies/"},
      {"C:\\Art\\Lies\\", "C:\\Art\\Lies\\"},
      {dir.file("Lies"), dir.file("Lies") + "/"},        // an existing folder without a separator
      {dir.file("Lies/mark.tga"), dir.file("Lies/")},    // a file: its folder
      {"/no/such/thing", "/no/such/"},                   // nothing there: read as a file
  };
  for (const Case& c : cases) EXPECT_EQ(tpath::FolderOfSetting(c.value), c.folder) << c.value;
  EXPECT_EQ(tpath::WithSeparator("/data/Lies"), "/data/Lies/");
  EXPECT_EQ(tpath::WithSeparator("/data/Lies\\"), "/data/Lies\\");
  // Adding a separator to an empty path would turn "no folder" into the root folder.
  EXPECT_EQ(tpath::WithSeparator(""), "");
  EXPECT_EQ(tpath::Join("/data/Lies", "x"), "/data/Lies/x");
}

TEST(PathLayer, AbsolutePutsTheCurrentFolderBeforeARelativePath) {
  TempDir dir;
  ScopedCurrentFolder inDir(dir.path());
  // Asked of the system after the change of folder, because it reports the path with links
  // resolved, which may be spelled differently from dir.path().
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    const char* path;
    std::string absolute;
  } const kCases[] = {
      {"out/course.QZK", here + "/out/course.QZK"},
      {"course.QZK", here + "/course.QZK"},
      {"/data/course.QZK", "/data/course.QZK"},
      {"\\data\\course.QZK", "\\data\\course.QZK"},
      {"C:\\courses\\a.QZK", "C:\\courses\\a.QZK"},
      {"", ""},
  };
  // A leading slash, a leading backslash or a drive letter each make a path absolute. Such paths
  // come back unchanged, backslashes included, as does the empty one.
  for (const Case& c : kCases) EXPECT_EQ(tpath::Absolute(c.path), c.absolute) << c.path;
}

namespace {
// Gives the folder a change time more than a moment in the past, so that a
// listing of it is one the path layer keeps.
void LetFolderSettle() { ::usleep(150 * 1000); }
}  // namespace

TEST(PathLayer, AKeptFolderListingFollowsEveryChangeOfTheFolder) {
  TempDir dir;
  WriteText(dir.file("a/Bb.txt"), "1");
  const std::string asked = dir.path() + "/a/bb.txt";
  LetFolderSettle();
  EXPECT_EQ(tpath::Resolve(asked), dir.file("a/Bb.txt"));
  EXPECT_EQ(tpath::Resolve(asked), dir.file("a/Bb.txt"));  // from the listing kept

  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas below can capture nothing and get the folder as an
    // argument.
    void (*change)(const TempDir&);
    const char* expected;  // under a/
  };
  // The order matters, as each change starts from what the one before left. BB.txt wins over
  // Bb.txt because 'B' sorts before 'b'; once nothing matches, the answer falls back to bb.txt as
  // asked.
  const Case cases[] = {
      {"a name first in byte order appears",
       [](const TempDir& d) { WriteText(d.file("a/BB.txt"), "2"); }, "BB.txt"},
      {"it goes again",
       [](const TempDir& d) { std::filesystem::remove(d.file("a/BB.txt")); }, "Bb.txt"},
      {"the match is renamed",
       [](const TempDir& d) { std::filesystem::rename(d.file("a/Bb.txt"), d.file("a/bB.txt")); }, "bB.txt"},
      {"the match is removed", [](const TempDir& d) { std::filesystem::remove(d.file("a/bB.txt")); }, "bb.txt"},
      {"the folder is replaced by another",
       [](const TempDir& d) {
         // The path stays the same but now leads to a different folder, so a listing kept under
         // the path alone would be out of date.
         std::filesystem::rename(d.file("a"), d.file("old"));
         WriteText(d.file("a/BB.TXT"), "3");
       },
       "BB.TXT"},
  };
  for (const Case& c : cases) {
    c.change(dir);
    // The first lookup must notice that the kept listing is stale. After the wait, the second one
    // reads a listing that may be kept, which the next change then has to make stale in turn.
    EXPECT_EQ(tpath::Resolve(asked), dir.path() + "/a/" + c.expected) << c.what;
    LetFolderSettle();
    EXPECT_EQ(tpath::Resolve(asked), dir.path() + "/a/" + c.expected) << c.what << ", listing kept";
  }
}

TEST(PathLayer, AFolderListingFollowsAChangeThatPutsItsTimesBack) {
  TempDir dir;
  WriteText(dir.file("a/Bb.txt"), "1");
  struct stat before;
  ASSERT_EQ(::stat(dir.file("a").c_str(), &before), 0);
  LetFolderSettle();
  const std::string asked = dir.path() + "/a/bb.txt";
  EXPECT_EQ(tpath::Resolve(asked), dir.file("a/Bb.txt"));
  WriteText(dir.file("a/BB.txt"), "2");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  // This call can set the access and modification times but not the change time, which the system
  // moves to the present. A listing checked by modification time alone would still answer Bb.txt.
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("a").c_str(), times, 0), 0);
  EXPECT_EQ(tpath::Resolve(asked), dir.file("a/BB.txt"));  // the change time moved all the same
}
