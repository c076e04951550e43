/*
 * Exercises BuiltinBitmaps, which writes pictures held as program resources into a folder and
 * later removes them, against real files in a temporary folder. The fixture's document names that
 * folder, and the first Extract or Defer fixes it as the working folder for later calls. Extract
 * with true writes a file unless one is there, and with false removes it if this run wrote it and
 * nobody else claims it. Defer notes a row and leaves the writing to WriteDeferred. Results are
 * judged by the bytes on disk and by folder listings.
 */
#include "library/items/BuiltinBitmaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibBmp.h"
#include "platform/win/Path.h"
#include "resources/BuiltinResources.h"
#include "platform/win/FileUse.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Copies the resource into a vector, so that it compares directly with what ReadBytes gives for
// the written file.
std::vector<uint8_t> Resource(UINT id) {
  ResourceView tga = FindTgaResource(id);
  return std::vector<uint8_t>(tga.data, tga.data + tga.size);
}

// A document whose lie-indicator folder setting names a folder of the test.
class BuiltinBitmapsTest : public ::testing::Test {
protected:
  BuiltinBitmapsTest() {
    // The folder is kept without a trailing slash, the form GetWorkingFolder answers, while the
    // setting is written with one.
    m_folder = m_dir.file("Bitmaps");
    tpath::MakeDir(m_folder);
    m_doc.WritePath("indicator", (m_folder + "/").c_str());
  }
  std::string In(const char* name) const { return m_folder + "/" + name; }

  // Members are destroyed in reverse order, so the document goes before the temporary folder it
  // points into.
  TempDir m_dir;
  ItemSwitchesScope m_switches;
  PromptScript m_prompts;
  CTallowmereDoc m_doc;
  std::string m_folder;
};

}  // namespace

TEST(BuiltinBitmapsTable, HoldsThe32RowsInCacheOrder) {
  EXPECT_STREQ(BuiltinBitmaps::kRows[0].fileName, "InvalidBitmap.bmp");
  EXPECT_EQ(BuiltinBitmaps::kRows[0].resourceId, 260u);
  EXPECT_EQ(BuiltinBitmaps::kRows[4].resourceId, 178u);
  EXPECT_STREQ(BuiltinBitmaps::kRows[19].fileName, "Lie Sand (Burried).tga");
  EXPECT_STREQ(BuiltinBitmaps::kRows[31].fileName, "Hole2.bmp");
  for (int row = 0; row < builtin::kCount; ++row) {
    // Rows 0 to 28 keep their files at exit and rows 29 to 31 do not; the Cleanup test depends on
    // this split.
    EXPECT_EQ(BuiltinBitmaps::kRows[row].keepAtExit, row < 29) << row;
    const BuiltinBitmaps::Row& r = BuiltinBitmaps::kRows[row];
    // The extension decides which kind of resource has to exist: a .tga row needs a TGA resource,
    // and another row needs a bitmap resource.
    bool tga = std::string(r.fileName).find(".tga") != std::string::npos;
    EXPECT_EQ(tga ? bool(FindTgaResource(r.resourceId)) : bool(FindBitmapResource(r.resourceId)), true)
        << r.fileName;
  }
}

TEST_F(BuiltinBitmapsTest, UnknownIdsGiveNothing) {
  EXPECT_EQ(BuiltinBitmaps::PathOf(999), "");
  EXPECT_EQ(BuiltinBitmaps::BitmapOf(999), nullptr);
  // An unknown id has to be turned away before the folder is settled, or a bad call would fix the
  // working folder.
  BuiltinBitmaps::Extract(999, true);
  EXPECT_TRUE(FilesIn(m_folder).empty());
  EXPECT_EQ(BuiltinBitmaps::GetWorkingFolder(), "");  // not even the folder was fixed
}

TEST_F(BuiltinBitmapsTest, ExtractWritesTheResourceOnceIntoTheLieFolder) {
  BuiltinBitmaps::Extract(175, true);
  EXPECT_EQ(BuiltinBitmaps::GetWorkingFolder(), m_folder);
  EXPECT_EQ(BuiltinBitmaps::PathOf(175), In("Lie Hole.tga"));
  std::vector<uint8_t> written = ReadBytes(In("Lie Hole.tga"));
  EXPECT_EQ(written.size(), 16428u);
  EXPECT_EQ(written, Resource(175));

  // A copy the user changed is kept.
  WriteText(In("Lie Hole.tga"), "edited by the user");
  // An existing file is taken as it is, whatever it holds; writing again would lose the user's
  // edit.
  BuiltinBitmaps::Extract(175, true);
  EXPECT_EQ(ReadText(In("Lie Hole.tga")), "edited by the user");

  BuiltinBitmaps::Extract(177, true);
  BuiltinBitmaps::Extract(177, true);
  EXPECT_EQ(ReadBytes(In("Lie Unplayable.tga")), Resource(177));
  // The lock file appears beside the first written file. Listing the whole folder also shows that
  // extracting twice made no second copy.
  EXPECT_EQ(FilesIn(m_folder), (std::vector<std::string>{".tallowmere.lock", "Lie Hole.tga", "Lie Unplayable.tga"}));

  // Bitmap rows are written as BMP files.
  BuiltinBitmaps::Extract(230, true);
  CDib thumb;
  // Loading the file proves it is a complete BMP, which comparing it with the resource bytes would
  // not.
  ASSERT_TRUE(thumb.Load(In("Sound Thumbnail.bmp").c_str()));
  EXPECT_EQ(thumb.Width(), 40);
  EXPECT_EQ(thumb.Height(), 47);
}

TEST_F(BuiltinBitmapsTest, RemovingTakesAwayOnlyWhatThisRunWrote) {
  // The file has to be there before Extract runs, so that row 176 is not recorded as written by
  // this run.
  WriteText(In("Lie Tee.tga"), "the user's own");
  BuiltinBitmaps::Extract(176, true);
  BuiltinBitmaps::Extract(177, true);
  BuiltinBitmaps::Extract(176, false);
  BuiltinBitmaps::Extract(177, false);
  EXPECT_EQ(ReadText(In("Lie Tee.tga")), "the user's own");
  EXPECT_FALSE(tpath::Exists(In("Lie Unplayable.tga")));
  // Removal has to clear the record that the row was written; otherwise this call would skip the
  // write.
  BuiltinBitmaps::Extract(177, true);  // written again after the removal
  EXPECT_TRUE(tpath::Exists(In("Lie Unplayable.tga")));
}

TEST_F(BuiltinBitmapsTest, AFileThatAnotherRunUsesIsLeftInPlace) {
  ASSERT_TRUE(BuiltinBitmaps::Extract(175, true));
  // Another build in the same folder found the file and uses it.
  const int otherRun = fileuse::Claim(In("Lie Hole.tga"));
  ASSERT_GE(otherRun, 0);
  // The claim blocks the removal: the answer is false and the file keeps its bytes.
  EXPECT_FALSE(BuiltinBitmaps::Extract(175, false));
  EXPECT_EQ(ReadBytes(In("Lie Hole.tga")), Resource(175));
  fileuse::Release(otherRun);

  // Once nobody uses it, the run that wrote it removes it; a claim on a
  // removed file finds nothing.
  ASSERT_TRUE(BuiltinBitmaps::Extract(176, true));
  const int late = fileuse::Claim(In("Lie Tee.tga"));
  // This claim is released before the removal, so nothing holds the file when Extract tries to
  // delete it.
  fileuse::Release(late);
  EXPECT_TRUE(BuiltinBitmaps::Extract(176, false));
  EXPECT_FALSE(tpath::Exists(In("Lie Tee.tga")));
  EXPECT_EQ(fileuse::Claim(In("Lie Tee.tga")), -1);
}

TEST_F(BuiltinBitmapsTest, ADeferredFileIsWrittenOnlyWhenAConversionAsksForIt) {
  // Noted, not written.
  ASSERT_TRUE(BuiltinBitmaps::Defer(176));
  EXPECT_EQ(BuiltinBitmaps::GetWorkingFolder(), m_folder);
  EXPECT_TRUE(FilesIn(m_folder).empty());
  // Deferred paths are matched without regard to case, as a conversion may spell the name
  // differently from the table.
  EXPECT_TRUE(BuiltinBitmaps::IsDeferred(CString(In("LIE TEE.TGA").c_str())));
  EXPECT_FALSE(BuiltinBitmaps::IsDeferred(CString(In("Lie Hole.tga").c_str())));
  EXPECT_FALSE(BuiltinBitmaps::WriteDeferred(CString(In("Lie Hole.tga").c_str())));
  EXPECT_TRUE(FilesIn(m_folder).empty());

  // Asked for: written as Extract writes it, and then removed as extracted.
  EXPECT_TRUE(BuiltinBitmaps::WriteDeferred(CString(In("lie tee.tga").c_str())));
  EXPECT_EQ(ReadBytes(In("Lie Tee.tga")), Resource(176));
  EXPECT_FALSE(BuiltinBitmaps::IsDeferred(CString(In("Lie Tee.tga").c_str())));
  // The first call answers true because the file was written meanwhile. It also ends the deferral,
  // so a second call has nothing to end.
  EXPECT_TRUE(BuiltinBitmaps::EndDeferral(176));
  EXPECT_FALSE(BuiltinBitmaps::EndDeferral(176));
  EXPECT_TRUE(BuiltinBitmaps::Extract(176, false));
  EXPECT_FALSE(tpath::Exists(In("Lie Tee.tga")));

  // Never asked for: nothing to remove.
  ASSERT_TRUE(BuiltinBitmaps::Defer(177));
  // False tells the caller that no file came of the deferral. The row is also forgotten, so the
  // later WriteDeferred writes nothing.
  EXPECT_FALSE(BuiltinBitmaps::EndDeferral(177));
  EXPECT_FALSE(BuiltinBitmaps::WriteDeferred(CString(In("Lie Unplayable.tga").c_str())));
  EXPECT_FALSE(tpath::Exists(In("Lie Unplayable.tga")));

  // A file that is there is no deferral: the user's copy stays as it is.
  WriteText(In("Lie Hole.tga"), "the user's own");
  EXPECT_FALSE(BuiltinBitmaps::Defer(175));
  EXPECT_FALSE(BuiltinBitmaps::IsDeferred(CString(In("Lie Hole.tga").c_str())));
  EXPECT_EQ(ReadText(In("Lie Hole.tga")), "the user's own");
}

TEST_F(BuiltinBitmapsTest, TheWorkingFolderIsFixedByTheFirstExtract) {
  BuiltinBitmaps::Extract(175, true);
  std::string elsewhere = m_dir.file("elsewhere");
  tpath::MakeDir(elsewhere);
  // The setting changes after the folder was fixed, so the second file still joins the first one
  // and the new folder stays empty.
  m_doc.WritePath("indicator", (elsewhere + "/").c_str());
  BuiltinBitmaps::Extract(176, true);
  EXPECT_TRUE(tpath::Exists(In("Lie Tee.tga")));
  EXPECT_TRUE(FilesIn(elsewhere).empty());
}

TEST_F(BuiltinBitmapsTest, DefaultFilesExistOnceTheirPathIsAskedFor) {
  // For these three ids, asking for the path also writes the file; for 177 below, PathOf only
  // composes the name.
  for (UINT id : {178u, 230u, 260u}) {
    CString path = BuiltinBitmaps::PathOf(id);
    EXPECT_TRUE(tpath::Exists(path.view())) << id;
  }
  EXPECT_EQ(BuiltinBitmaps::PathOf(177), In("Lie Unplayable.tga"));
  EXPECT_FALSE(tpath::Exists(In("Lie Unplayable.tga")));  // other rows only name their file
}

TEST_F(BuiltinBitmapsTest, BitmapOfCachesOneBitmapPerRow) {
  CLibBmp* placeholder = BuiltinBitmaps::BitmapOf(260);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(BuiltinBitmaps::BitmapOf(260), placeholder);
  EXPECT_TRUE(placeholder->IsLoaded());
  CLibBmp* fairway = BuiltinBitmaps::BitmapOf(178);
  ASSERT_NE(fairway, nullptr);
  // This row is held as raw resource bytes without decoded pixels, unlike the placeholder above,
  // which is loaded.
  EXPECT_FALSE(fairway->IsLoaded());
  EXPECT_EQ(fairway->GetRawResourceSize(), 16428);
}

TEST_F(BuiltinBitmapsTest, CleanupRemovesOnlyItsOwnFilesOfTheRowsNotKept) {
  WriteText(In("Hole1.bmp"), "the user's own");
  BuiltinBitmaps::Extract(175, true);
  BuiltinBitmaps::Extract(183, true);
  BuiltinBitmaps::Extract(184, true);  // there already: not written
  BuiltinBitmaps::Extract(186, true);
  EXPECT_EQ(FilesIn(m_folder), (std::vector<std::string>{".tallowmere.lock", "Hole1.bmp", "Hole2.bmp", "Lie Hole.tga", "Pole.bmp"}));
  // Of the four files, Pole.bmp and Hole2.bmp go. Lie Hole.tga stays because its row is kept at
  // exit, and Hole1.bmp stays because it was there before Extract.
  BuiltinBitmaps::Cleanup();
  EXPECT_EQ(FilesIn(m_folder), (std::vector<std::string>{".tallowmere.lock", "Hole1.bmp", "Lie Hole.tga"}));
  EXPECT_EQ(ReadText(In("Hole1.bmp")), "the user's own");
}

TEST(BuiltinBitmapsDefaultFolder, WithoutASettingTheDefaultBitmapsFolderIsUsed) {
  TempDir dir;
  ScopedEnv registry("TALLOWMERE_REGISTRY", dir.file("registry").c_str());
  ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
  ItemSwitchesScope switches;
  ResetInstallDirMessage();
  PromptScript prompts;
  prompts->Answer(PromptKind::Message, IDOK, "Unable to locate the install directory");
  {
    // The document lives only for the extraction; the cleanup below has to work without one.
    CTallowmereDoc doc;
    BuiltinBitmaps::Extract(175, true);
  }
  EXPECT_EQ(ReadBytes(dir.file("tallowmere/Bitmaps/Lie Hole.tga")), Resource(175));
  BuiltinBitmaps::Cleanup();
  // Forgets the fixed folder, which lies in a temporary directory that goes away with this test.
  BuiltinBitmaps::ResetWorkingFolder();
  ResetInstallDirMessage();
}
