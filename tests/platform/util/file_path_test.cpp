/*
 * Checks how CFilePath splits a path into drive, folder, name and extension, and how its other
 * methods rebuild paths from those parts. A table drives the round trip: split, compare each part,
 * join again and expect the original text. The Replace methods return a new path, while CopyPath
 * and MakeFullPath change the object, so their tests look at the object after the call.
 */
#include "platform/util/FilePath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Reaches the protected join so that split and join can be checked as inverse.
class JoinablePath : public CFilePath {
public:
  using CFilePath::CFilePath;
  CString JoinParts() const { return Make(Drive(), Path(), Name(), Ext()); }
};

// The four expected parts, put end to end, spell the path again, so the folder keeps its final
// separator and the extension its dot.
struct SplitCase {
  const char* path;
  const char* drive;
  const char* dir;
  const char* name;
  const char* ext;
};

// The last dot after the last separator starts the extension: oak.tree.x gives oak.tree and .x,
// while the dots in folder.with.dots count for nothing. A name that starts with its only dot is
// all extension, so .hidden has an empty name.
const SplitCase kSplitCases[] = {
    {"C:\\Data\\Textures\\Grass.tga", "C:", "\\Data\\Textures\\", "Grass", ".tga"},
    {"grass.tga", "", "", "grass", ".tga"},
    {"d:/lib/trees/oak.tree.x", "d:", "/lib/trees/", "oak.tree", ".x"},
    {"/home/me/lib.QZB", "", "/home/me/", "lib", ".QZB"},
    {"folder.with.dots\\noext", "", "folder.with.dots\\", "noext", ""},
    {"C:", "C:", "", "", ""},
    {"C:name", "C:", "", "name", ""},
    {"C:\\", "C:", "\\", "", ""},
    {".hidden", "", "", "", ".hidden"},
    {"trailing.", "", "", "trailing", "."},
    {"", "", "", "", ""},
};

}  // namespace

TEST(CFilePathTest, SplitsIntoFivePartsAndJoinsBack) {
  for (const SplitCase& c : kSplitCases) {
    JoinablePath p{CString(c.path)};
    EXPECT_EQ(p.FullPath(), c.path);
    EXPECT_EQ(p.Drive(), c.drive) << c.path;
    EXPECT_EQ(p.Path(), c.dir) << c.path;
    EXPECT_EQ(p.Name(), c.name) << c.path;
    EXPECT_EQ(p.Ext(), c.ext) << c.path;
    EXPECT_EQ(p.GetFileNameNoExt(), p.Name()) << c.path;
    EXPECT_EQ(p.JoinParts(), c.path);
    EXPECT_EQ(p.ReplaceNameExt(p.Name(), p.Ext()), c.path);
  }
}

TEST(CFilePathTest, DerivedNamesChangeOnlyTheNamedParts) {
  CFilePath p(CString("C:\\Data\\Grass.tga"));
  EXPECT_EQ(p.GetFileName(), "Grass.tga");
  EXPECT_EQ(p.GetPathName(), "C:\\Data\\");
  EXPECT_EQ(p.ReplaceExt(CString(".dds")), "C:\\Data\\Grass.dds");
  EXPECT_EQ(p.ReplaceExt(CString("log")), "C:\\Data\\Grass.log");  // the dot is added
  EXPECT_EQ(p.ReplaceExt(CString()), "C:\\Data\\Grass");
  EXPECT_EQ(p.ReplaceName(CString("render")), "C:\\Data\\render.tga");
  EXPECT_EQ(p.ReplaceNameExt("render", "ini"), "C:\\Data\\render.ini");
  // Null stands for an empty part here, leaving drive and folder.
  EXPECT_EQ(p.ReplaceNameExt(nullptr, nullptr), "C:\\Data\\");
  EXPECT_EQ(p.FullPath(), "C:\\Data\\Grass.tga");  // the path itself is unchanged

  CFilePath bare(CString("grass.tga"));
  EXPECT_EQ(bare.GetPathName(), "");
  EXPECT_EQ(bare.ReplaceExt(CString(".dds")), "grass.dds");
}

// A drive letter alone is not enough: C:grass.tga is not full, yet dir/ is, with nothing after the
// slash.
TEST(CFilePathTest, FullPathMeansItHoldsASeparator) {
  struct Case {
    const char* path;
    bool full;
  } cases[] = {
      {"grass.tga", false}, {"C:grass.tga", false}, {"", false},       {"a/b", true},
      {"a\\b", true},       {"/abs.tga", true},     {"C:\\x", true},   {"dir/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(CFilePath(CString(c.path)).IsFullPath(), c.full) << c.path;
}

TEST(CFilePathTest, CopiesAreIndependent) {
  CFilePath a(CString("C:\\a\\one.tga"));
  CFilePath b(a);
  CFilePath c(CString("x"));
  c = a;
  // Changing the source after both copies exist shows whether either still shares its text.
  a.CopyPath(CString("D:\\other\\"));
  EXPECT_EQ(a.FullPath(), "D:\\other\\one.tga");
  EXPECT_EQ(b.FullPath(), "C:\\a\\one.tga");
  EXPECT_EQ(c.Path(), "\\a\\");
}

TEST(CFilePathTest, CopyPathTakesDriveAndFolderOfTheSource) {
  struct Case {
    const char* path;
    const char* source;
    const char* result;
  } cases[] = {
      {"grass.tga", "C:\\Textures\\", "C:\\Textures\\grass.tga"},
      {"old\\dir\\grass.tga", "D:\\New\\other.bmp", "D:\\New\\grass.tga"},
      {"C:\\a\\grass.tga", "relative/dir/", "relative/dir/grass.tga"},
      {"C:\\a\\grass.tga", "no-folder", "grass.tga"},  // a bare name holds no folder
  };
  // An empty drive or folder in the source is copied too: C:\a\grass.tga with relative/dir/ loses
  // its C: and becomes relative/dir/grass.tga.
  for (const Case& c : cases) {
    CFilePath p{CString(c.path)};
    p.CopyPath(CString(c.source));
    EXPECT_EQ(p.FullPath(), c.result) << c.path << " + " << c.source;
    EXPECT_EQ(p.GetFileName(), "grass.tga");
  }
}

TEST(CFilePathTest, MakeFullPathPlacesARelativePathInTheCurrentFolder) {
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  CFilePath bare(CString("grass.tga"));
  bare.MakeFullPath();
  EXPECT_EQ(bare.FullPath(), std::string(cwd) + "/grass.tga");
  EXPECT_EQ(bare.Path(), std::string(cwd) + "/");
  EXPECT_EQ(bare.Name(), "grass");
  EXPECT_TRUE(bare.IsFullPath());

  // Paths that begin with either slash or a drive stay as they are, and so does the empty one.
  // C:grass.tga is left alone although IsFullPath is false for it.
  for (const char* kept : {"/abs/grass.tga", "\\abs\\grass.tga", "C:\\x\\grass.tga", "C:grass.tga", ""}) {
    CFilePath p{CString(kept)};
    p.MakeFullPath();
    EXPECT_EQ(p.FullPath(), kept);
  }
}

TEST(CFilePathTest, ExistenceGoesThroughThePathLayer) {
  TempDir dir;
  WriteText(dir.file("Textures/Grass.tga"), "x");
  ScopedEnv drives("TALLOWMERE_DRIVES", ("C=" + dir.path()).c_str());
  EXPECT_TRUE(CFilePath(CString("C:\\TEXTURES\\grass.TGA")).DoesFileExist());
  EXPECT_TRUE(CFilePath(CString(dir.file("Textures/Grass.tga"))).DoesFileExist());
  EXPECT_FALSE(CFilePath(CString("C:\\Textures\\missing.tga")).DoesFileExist());
  // Only C is given a folder, so the same file asked for on E: is not found.
  EXPECT_FALSE(CFilePath(CString("E:\\Textures\\Grass.tga")).DoesFileExist());
}
