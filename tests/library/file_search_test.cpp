/*
 * Follows the search for a file that may no longer be where its stored path says. Locate tries the
 * stored path, then the folder set for the file's kind, then asks the user, and a picked file can
 * teach the document a folder for next time. FindFolder and GetPath answer the folder part alone,
 * and GetDefaultOutputFolder chooses where output goes when the registry does or doesn't name a
 * usable install folder. Registry, data folder and prompts are all redirected to a temporary
 * folder and a script, so a test states each question it expects.
 */
#include "library/FileSearch.h"
#include "library/ProgramSwitches.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "library/TallowmereDoc.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// The path as the search hands it back: every "/" turned into "\\".
std::string Back(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A path not found where it was stored comes back lower-cased as well.
std::string Lowered(std::string path) {
  // The whole path is lowered, temporary folder included, so an expected text must pass through
  // here and not just have its file name lowered.
  for (char& c : path)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Back(path);
}

class FileSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The question switch and the "already told" mark are not part of the fixture, so what one
    // test leaves behind would otherwise decide whether the next one is asked.
    SetMissingFileQuestion(true);
    ResetInstallDirMessage();
    tpath::MakeDirs(dir.file("stored"));
    tpath::MakeDirs(dir.file("kind"));
    tpath::MakeDirs(dir.file("picked"));
  }
  CFileSearch& Search() { return *doc.m_pFileSearch; }
  std::string Missing(const char* name) { return dir.file("stored/") + name; }

  SwitchesScope switches;
  // Members are built in this order: both variables below need the folder's path, and the document
  // comes last so that it finds them already set.
  TempDir dir;
  ScopedEnv registry{"TALLOWMERE_REGISTRY", dir.file("registry").c_str()};
  ScopedEnv data{"XDG_DATA_HOME", dir.file("data").c_str()};
  CTallowmereDoc doc;
};

}  // namespace

TEST(FileSearchNames, PathKeyAddsTheTextureSuffix) {
  EXPECT_EQ(CFileSearch::PathKey(0, false), "Hi LOD Objects");
  EXPECT_EQ(CFileSearch::PathKey(0, true), "Hi LOD Objects Texture");
  EXPECT_EQ(CFileSearch::PathKey(19, true), "Unkown Texture");
}

TEST(FileSearchNames, BitmapNamesAreFoundAfterTheFirstCharacterAndLowerCased) {
  struct Case {
    const char* in;
    bool bitmap;
    const char* lowered;
  } const kCases[] = {
      {"C:\\Tex\\GRASS.TGA", true, "c:\\tex\\grass.tga"}, {"rock.Bmp", true, "rock.bmp"},
      {".tga", false, ".tga"},                           {"x.tga.bak", true, "x.tga.bak"},
      {"Tree.X", false, "tree.x"},                       {"", false, ""},
  };
  // The check lowers its argument in place even when the answer is false, so the second
  // expectation has to come after the first.
  for (const Case& c : kCases) {
    CString path(c.in);
    EXPECT_EQ(CFileSearch::IsBitmapName(path), c.bitmap) << c.in;
    EXPECT_EQ(path, c.lowered);
  }
}

TEST_F(FileSearchTest, AnExistingFileIsTakenWhereItIs) {
  WriteText(dir.file("stored/Ping.WAV"), "x");
  CString path(dir.file("stored/Ping.WAV"));
  PromptScript script;  // no prompt expected
  EXPECT_EQ(Search().Locate(path, 19), Back(dir.file("stored/Ping.WAV")));
  EXPECT_EQ(path, Back(dir.file("stored/Ping.WAV")));  // the caller's path changes too
}

TEST_F(FileSearchTest, AnExistingBareNameBecomesAFullPath) {
  WriteText(dir.file("stored/tree.x"), "x");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.file("stored").c_str()), 0);
  CString path("tree.x");
  CString found = Search().Locate(path, 0);
  // The old folder is restored before the result is checked, so a mismatch can't leave the process
  // in a folder that is about to go away.
  ASSERT_EQ(::chdir(cwd), 0);
  // The folder part is taken from the current folder, so it keeps its "/" here, unlike a stored
  // full path.
  EXPECT_EQ(found, dir.file("stored/tree.x"));
}

TEST_F(FileSearchTest, EmptyPathIsReturnedUnchanged) {
  CString path;
  PromptScript script;
  EXPECT_EQ(Search().Locate(path, 19), "");
}

TEST_F(FileSearchTest, TheKindsFolderIsTriedNext) {
  // The file is written in lower case because the search lowers the name before joining it to the
  // kind's folder, and a case-sensitive file system would not find "Ping.wav".
  WriteText(dir.file("kind/ping.wav"), "x");
  doc.WritePath("Sounds", (dir.file("kind") + "/").c_str());
  CString path(Missing("Ping.wav"));
  PromptScript script;
  CString found = Search().Locate(path, 8);
  EXPECT_EQ(found, dir.file("kind/") + "ping.wav");
  EXPECT_TRUE(tpath::Exists(found.view()));
}

TEST_F(FileSearchTest, AFolderSettingWithoutASeparatorNamesTheWholeFolder) {
  WriteText(dir.file("kind/ping.wav"), "x");
  doc.WritePath("Sounds", dir.file("kind").c_str());  // as the folder chooser leaves it
  CString path(Missing("Ping.wav"));
  PromptScript script;  // no question
  CString found = Search().Locate(path, 8);
  EXPECT_EQ(found, dir.file("kind/") + "ping.wav");
  EXPECT_EQ(Search().GetPath(8, "Pong.WAV"), dir.file("kind/") + "pong.wav");
  // A setting that names a file stands for the file's folder.
  doc.WritePath("Sounds", dir.file("kind/ping.wav").c_str());
  EXPECT_EQ(Search().GetPath(8, "Pong.WAV"), dir.file("kind/") + "pong.wav");
}

TEST_F(FileSearchTest, CurrentKindStandsInForKind19) {
  // Kind 19 is the one for miscellaneous files. With 8 set as the current kind, the question below
  // speaks of Sounds, and a "no" gives back the lowered path.
  Search().SetKind(8);
  CString path(Missing("Ping.wav"));
  PromptScript script;
  script->Answer(PromptKind::MissingFile, IDNO,
                 "Current object = Sounds. Unable to find " + Lowered(Missing("ping.wav")) + ".  Would you like to "
                 "search for it?  Press 'cancel' to stop all searches",
                 "Tallowmere");
  EXPECT_EQ(Search().Locate(path, 19), Lowered(Missing("ping.wav")));
}

TEST_F(FileSearchTest, YesWithAPickedFileRemembersItsFolderWhenTheKindHadNone) {
  WriteText(dir.file("picked/Ping.wav"), "x");
  CString path(Missing("Ping.wav"));
  PromptScript script;
  script->Answer(PromptKind::MissingFile, IDYES, "Current object = Sounds.");
  script->Choose(PromptKind::OpenFile, {CString(dir.file("picked/Ping.wav"))}, Lowered(Missing("ping.wav")));
  // A picked path is returned as chosen, capital letters included; only the path offered to the
  // dialog was lowered.
  EXPECT_EQ(Search().Locate(path, 8), dir.file("picked/Ping.wav"));
  // The folder is stored with its closing separator and without the file name, ready for a name to
  // be joined to it.
  EXPECT_EQ(doc.ReadPath("Sounds"), dir.file("picked") + "/");

  const FileDialogRequest& dialog = script->History().back().file;
  EXPECT_TRUE(dialog.open);
  EXPECT_TRUE(dialog.FileMustExist());
  EXPECT_TRUE(dialog.HideReadOnly());
  EXPECT_EQ(dialog.filter, "Sound Files (*.wav)|*.wav|All Files (*.*)|*.*||");
}

TEST_F(FileSearchTest, YesLeavesAnExistingFolderSettingAlone) {
  // This folder is set but doesn't hold the file, so the search still goes on to ask. The pick
  // serves this one file and doesn't replace the setting.
  doc.WritePath("Sounds", (dir.file("kind") + "/").c_str());
  WriteText(dir.file("picked/ping.wav"), "x");
  CString path(Missing("ping.wav"));
  PromptScript script;
  script->Answer(PromptKind::MissingFile, IDYES);
  script->Choose(PromptKind::OpenFile, {CString(dir.file("picked/ping.wav"))});
  EXPECT_EQ(Search().Locate(path, 8), dir.file("picked/ping.wav"));
  EXPECT_EQ(doc.ReadPath("Sounds"), dir.file("kind") + "/");
}

TEST_F(FileSearchTest, BitmapsOfAKindAskForTheTextureFolder) {
  WriteText(dir.file("picked/bark.tga"), "x");
  doc.WritePath("Hi LOD Objects", (dir.file("kind") + "/tree.x").c_str());
  CString path(Missing("Bark.TGA"));
  PromptScript script;
  // The plain key is set but the texture key is not: the name is not moved, the user is asked.
  script->Answer(PromptKind::MissingFile, IDYES, "Current object = High LOD Objects. Unable to find " +
                                                     Lowered(Missing("bark.tga")));
  script->Choose(PromptKind::OpenFile, {CString(dir.file("picked/bark.tga"))});
  EXPECT_EQ(Search().Locate(path, 0), dir.file("picked/bark.tga"));
  // The ending ".tga" makes this a texture of kind 0, so the folder is remembered under the key
  // with the " Texture" suffix and the plain key keeps its object path.
  EXPECT_EQ(doc.ReadPath("Hi LOD Objects Texture"), dir.file("picked") + "/");
  EXPECT_EQ(doc.ReadPath("Hi LOD Objects"), dir.file("kind") + "/tree.x");
  EXPECT_EQ(script->History().back().file.filter,
            "TGA Files (*.tga)|*.tga|BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||");
}

TEST_F(FileSearchTest, CancelledDialogIsLikeNo) {
  CString path(Missing("ping.wav"));
  PromptScript script;
  script->Answer(PromptKind::MissingFile, IDYES);
  script->Cancel(PromptKind::OpenFile);
  EXPECT_EQ(Search().Locate(path, 8), Lowered(Missing("ping.wav")));
  // Nothing was picked, so no folder is remembered. Leaving the dialog also keeps the question on,
  // unlike pressing cancel in the question itself.
  EXPECT_EQ(doc.ReadPath("Sounds"), "");
  EXPECT_TRUE(IsMissingFileQuestionOn());
}

TEST_F(FileSearchTest, CancelTurnsTheQuestionOffForLaterFiles) {
  PromptScript script;
  // Only this answer is queued until the switch is turned on again, so a question about "two.wav"
  // would find the script empty.
  script->Answer(PromptKind::MissingFile, IDCANCEL);
  CString first(Missing("one.wav"));
  EXPECT_EQ(Search().Locate(first, 8), Lowered(Missing("one.wav")));
  EXPECT_FALSE(IsMissingFileQuestionOn());
  CString second(Missing("two.wav"));
  EXPECT_EQ(Search().Locate(second, 8), Lowered(Missing("two.wav")));  // asked no more
  SetMissingFileQuestion(true);
  script->Answer(PromptKind::MissingFile, IDNO);
  CString third(Missing("three.wav"));
  Search().Locate(third, 8);
}

TEST_F(FileSearchTest, InvalidBitmapIsLookedUpInTheIndicatorFolder) {
  WriteText(dir.file("kind/invalidbitmap.bmp"), "x");
  // Kind 3 is terrain, but this one file name overrides the kind and goes by the "indicator" key.
  // The "lie.tga" in the setting only marks the folder and is cut off.
  doc.WritePath("indicator", (dir.file("kind") + "/lie.tga").c_str());
  CString path(Missing("InvalidBitmap.BMP"));
  PromptScript script;
  EXPECT_EQ(Search().Locate(path, 3), dir.file("kind/") + "invalidbitmap.bmp");
}

TEST_F(FileSearchTest, FindFolderFallsBackToThePlainKeyButAnswersFalse) {
  doc.WritePath("Textures", "t/");
  doc.WritePath("Structure Objects", "s/a.obj");
  CString text("ANY");
  // The texture key of kind 4 is unset, so the text gets the plain key's value. The false answer
  // tells the caller that it isn't the folder asked for.
  EXPECT_FALSE(Search().FindFolder(4, true, text));
  EXPECT_EQ(text, "s/a.obj");
  text = "x";
  // The text is overwritten even when nothing is found: the "x" from before becomes empty.
  EXPECT_FALSE(Search().FindFolder(14, true, text));  // kind 14 has no plain fallback
  EXPECT_EQ(text, "");
  text = "x";
  EXPECT_TRUE(Search().FindFolder(14, false, text));
  EXPECT_EQ(text, "t/");
}

TEST_F(FileSearchTest, GetPathPutsTheLowerCasedNameInTheKindsFolder) {
  doc.WritePath("Sounds", "C:\\Game\\Sounds\\any.wav");
  // Everything after the last separator of the setting is dropped, so "any.wav" gives way to
  // "ping.wav".
  EXPECT_EQ(Search().GetPath(8, "Ping.WAV"), "C:\\Game\\Sounds\\ping.wav");
  doc.WritePath("Skydomes", "");
  // An empty setting yields an empty path and not the bare name, which would point into the
  // current folder.
  EXPECT_EQ(Search().GetPath(7, "sky.obj"), "");
  // The name "flag.tga" asks for the texture key, which isn't set, so this goes the way of the
  // false answer from FindFolder.
  doc.WritePath("Tournament Objects", "C:\\T\\t.obj");
  EXPECT_EQ(Search().GetPath(5, "flag.tga"), "C:\\T\\t.obj");  // the plain key's value, no name
}

TEST_F(FileSearchTest, GetPathOfLieIndicatorsDefaultsToTheBitmapsOutputFolder) {
  PromptScript script;
  script->Answer(PromptKind::Message, IDOK, "Unable to locate the install directory in the registry.", "Error");
  // The redirected registry holds no install folder yet, so the default lands in the data folder
  // and the user is told. A null name asks for the folder alone, which is created on the way.
  CString folder = Search().GetPath(12, nullptr);
  EXPECT_EQ(folder, dir.file("data") + "/tallowmere/Bitmaps");
  EXPECT_TRUE(tpath::IsDirectory(folder.view()));
  EXPECT_EQ(Search().GetPath(12, "Lie.TGA"), dir.file("data") + "/tallowmere/Bitmaps/lie.tga");  // told once
}

namespace {
// Stores the value the way the game's setup key would hold it. Creating a key that exists just
// opens it, so a test may call this repeatedly to change the folder. A failed ASSERT leaves only
// this helper, not the test that called it.
void SetInstallDir(const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, registry::kGameKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}
}  // namespace

TEST_F(FileSearchTest, DefaultOutputFolderLiesBesideTheInstallFolder) {
  tpath::MakeDirs(dir.file("games/Tarnholt"));
  // Both spellings must give the same sibling folder. If the closing "/" were kept, the suffix
  // would land inside the install folder instead of extending its name to "Tarnholt Tallowmere".
  for (const std::string& install : {dir.file("games/Tarnholt"), dir.file("games/Tarnholt") + "/"}) {
    SetInstallDir(install);
    PromptScript script;  // nothing to tell
    CString folder = GetDefaultOutputFolder("Outputs", nullptr);
    EXPECT_EQ(folder, dir.file("games/Tarnholt Tallowmere/Outputs")) << install;
    EXPECT_TRUE(tpath::IsDirectory(folder.view()));
    EXPECT_EQ(GetDefaultOutputFolder("Bitmaps", "x.tga"), dir.file("games/Tarnholt Tallowmere/Bitmaps/x.tga"));
    EXPECT_TRUE(tpath::IsDirectory(dir.file("games/Tarnholt Tallowmere/Bitmaps")));
  }
}

TEST_F(FileSearchTest, AnInstallFolderAtADriveRootKeepsTheSeparatorAfterTheDrive) {
  // Drive C is mapped to a real folder, so the result is spelled with "C:/" while the created
  // folder is checked under "c".
  ScopedEnv drives("TALLOWMERE_DRIVES", ("C=" + dir.file("c")).c_str());
  tpath::MakeDirs(dir.file("c/Tarnholt"));
  SetInstallDir("C:\\Tarnholt");
  PromptScript script;  // nothing to tell
  // "C:Tarnholt Tallowmere" would be relative to the drive's current folder.
  EXPECT_EQ(GetDefaultOutputFolder("Outputs", "lib.qzb"), "C:/Tarnholt Tallowmere/Outputs/lib.qzb");
  EXPECT_TRUE(tpath::IsDirectory(dir.file("c/Tarnholt Tallowmere/Outputs")));
}

TEST_F(FileSearchTest, WithoutAUsableInstallFolderTheDataFolderIsUsedAndTheUserToldOnce) {
  // The value is present but names no existing folder, which counts the same as no value at all.
  SetInstallDir(dir.file("games/NotThere"));
  PromptScript script;
  // One answer serves both calls below, since the second must not raise the message again.
  script->Answer(PromptKind::Message, IDOK,
                 "Unable to locate the install directory in the registry.  Please Re-Install Tarnholt", "Error");
  EXPECT_EQ(GetDefaultOutputFolder("Sounds", nullptr), dir.file("data") + "/tallowmere/Sounds");
  EXPECT_EQ(GetDefaultOutputFolder("Inputs", "p.ini"), dir.file("data") + "/tallowmere/Inputs/p.ini");
  EXPECT_TRUE(tpath::IsDirectory(dir.file("data/tallowmere/Sounds")));
  EXPECT_TRUE(tpath::IsDirectory(dir.file("data/tallowmere/Inputs")));
  // Only the folder is created; the file name is merely joined to the path.
  EXPECT_FALSE(tpath::Exists(dir.file("data/tallowmere/Inputs/p.ini")));
}

TEST_F(FileSearchTest, AnInstallFolderWithoutParentNeverPutsOutputAtTheRoot) {
  // "/" has nothing above it and "Tarnholt" names no folder to lie beside, so neither offers a
  // place for a sibling.
  for (const char* install : {"/", "Tarnholt"}) {
    SetInstallDir(install);
    // The message appears once until reset, and each round expects its own.
    ResetInstallDirMessage();
    PromptScript script;
    script->Answer(PromptKind::Message, IDOK, "Unable to locate the install directory");
    EXPECT_EQ(GetDefaultOutputFolder("Outputs", nullptr), dir.file("data") + "/tallowmere/Outputs") << install;
  }
}

TEST_F(FileSearchTest, WithoutDataHomeTheHomeFolderIsUsed) {
  // These two hide the fixture's values only for this test; being locals, they end before the
  // fixture does.
  ScopedEnv noData("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", dir.file("home").c_str());
  PromptScript script;
  script->Answer(PromptKind::Message, IDOK);
  EXPECT_EQ(GetDefaultOutputFolder("Misc", nullptr), dir.file("home") + "/.local/share/tallowmere/Misc");
  EXPECT_TRUE(tpath::IsDirectory(dir.file("home/.local/share/tallowmere/Misc")));
}
