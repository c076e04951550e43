/*
 * Checks the file request that a bitmap dialog builds from its kind, suggested name, filter and
 * flags, and what it hands back after a choice. No real dialog opens: a prompt script answers
 * DoModal and records the request, which the tests then read from its history. The filter is
 * settled in a fixed order, with a filter passed by the caller first, then a bitmap name, then the
 * kind.
 */
#include "editor/BitmapDialog.h"

#include <gtest/gtest.h>

#include "library/TallowmereDoc.h"
#include "tests/support/PromptScript.h"

namespace {

using testing_support::PromptScript;

// Each filter is a run of label and pattern pairs split by single bars and closed by a double bar.
// The tests compare the whole string, so spacing and letter case count.
constexpr const char* kX = "X Files (*.x)|*.x|All Files (*.*)|*.*||";
constexpr const char* kObj = "OBJ Files (*.obj)|*.obj|All Files (*.*)|*.*||";
constexpr const char* kWav = "Sound Files (*.wav)|*.wav|All Files (*.*)|*.*||";
constexpr const char* kQzb = "Library Files (*.QZB)|*.QZB|All Files (*.*)|*.*||";
constexpr const char* kQzk = "Course Files (*.QZK)|*.QZK|All Files (*.*)|*.*||";
constexpr const char* kTga = "TGA Files (*.tga)|*.tga|BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||";

// The request a dialog made when it was shown.
FileDialogRequest Shown(CBitmapDialog& dialog) {
  PromptScript script;
  // The answer must be queued for the right sort of prompt, so the dialog is asked beforehand
  // whether it will open or save.
  script->Cancel(dialog.Request().kind);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // If nothing was prompted, an empty request is returned, so the caller's comparison runs without
  // reading the back of an empty history.
  return script->History().empty() ? FileDialogRequest{} : script->History().back().file;
}

TEST(BitmapDialog, KindChoosesTheFilter) {
  // Kinds paired with an empty string have no filter of their own.
  const std::pair<int, const char*> cases[] = {
      {0, kX},   {1, kX},   {2, kObj}, {3, ""},   {4, ""},  {5, ""},   {6, kObj},
      {7, kObj}, {8, kWav}, {9, kQzb}, {10, kQzk}, {11, ""}, {12, kTga}, {13, ""},
      {14, kTga}, {15, ""}, {16, ""}, {17, ""},   {18, ""}, {19, ""},  {20, ""},
  };
  for (const auto& [kind, filter] : cases) {
    CBitmapDialog dialog(kind, TRUE);
    EXPECT_EQ(Shown(dialog).filter, filter) << "kind " << kind;
  }
}

TEST(BitmapDialog, BitmapNameChoosesTheBitmapFilterWhateverTheKind) {
  // The extension is looked for anywhere in the name and in any letter case, so "x.Tga.old" counts
  // as a bitmap. A match at position 0, as in ".tga", does not, and an empty name leaves the
  // choice to the kind.
  const std::tuple<int, const char*, const char*> cases[] = {
      {8, "grass.tga", kTga},
      {2, "C:\\Data\\TREE.BMP", kTga},
      {15, "x.Tga.old", kTga},
      {0, ".tga", kX},          // at the first character: not a bitmap name
      {9, "lib.QZB", kQzb},
      {7, "", kObj},
  };
  for (const auto& [kind, name, filter] : cases) {
    CBitmapDialog dialog(kind, TRUE, nullptr, name);
    EXPECT_EQ(Shown(dialog).filter, filter) << kind << " " << name;
  }
}

TEST(BitmapDialog, GivenFilterWins) {
  // Both other rules are set up to lose here: kind 19 has no filter, and "lib.tga" alone would
  // bring the bitmap one.
  CBitmapDialog dialog(19, TRUE, "ini", "lib.tga", OFN_FILEMUSTEXIST, "Ini Files (*.ini)|*.ini|All Files (*.*)|*.*||");
  FileDialogRequest request = Shown(dialog);
  EXPECT_EQ(request.filter, "Ini Files (*.ini)|*.ini|All Files (*.*)|*.*||");
  EXPECT_EQ(request.defaultExt, "ini");
  EXPECT_EQ(request.fileName, "lib.tga");
}

TEST(BitmapDialog, DefaultExtensionIsTga) {
  CBitmapDialog dialog(12, FALSE);
  FileDialogRequest request = Shown(dialog);
  // The default keeps its star and dot, unlike the plain "ini" passed in the test above.
  EXPECT_EQ(request.defaultExt, "*.tga");
  EXPECT_FALSE(request.open);
  EXPECT_EQ(request.kind, PromptKind::SaveFile);
  EXPECT_EQ(request.fileName, "");
}

TEST(BitmapDialog, StartsInTheFolderTheDocumentsFileSearchGivesForTheKind) {
  CTallowmereDoc doc;
  // The settings hold full file paths, but only their folder is used: "old.wav" drops out, and the
  // suggested name is added in lower case. Without a name the start is the bare folder with its
  // closing slash.
  doc.WritePath("Sounds", "/media/sounds/old.wav");
  doc.WritePath("Hi LOD Objects Texture", "/trees/bark/any.tga");
  const std::tuple<int, const char*, const char*> cases[] = {
      {8, "Ping.wav", "/media/sounds/ping.wav"},
      {8, nullptr, "/media/sounds/"},
      {0, "Bark.TGA", "/trees/bark/bark.tga"},  // a bitmap of the kind: the kind's texture folder
      {9, nullptr, ""},                         // no "Bitmaps 16" setting
  };
  for (const auto& [kind, name, folder] : cases) {
    CBitmapDialog dialog(kind, TRUE, nullptr, name);
    EXPECT_EQ(Shown(dialog).startFolder, CString(folder)) << kind << " " << (name ? name : "(none)");
  }
}

TEST(BitmapDialog, FlagsAndNamePassThroughAndAMultiSelectionComesBackWhole) {
  CBitmapDialog dialog(14, TRUE, nullptr, "a.tga", OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
  // Several hundred names with their folder, more than 70000 characters in all.
  std::vector<CString> chosen;
  for (int i = 0; i < 700; ++i) {
    CString path;
    // The running number makes each path different, so the checks on the first and last entries
    // below would notice a lost or reordered name.
    path.Format("/data/textures/a rather long texture name number %04d for the course.tga", i);
    chosen.push_back(path);
  }
  PromptScript script;
  script->Choose(PromptKind::OpenFile, chosen, "a.tga");
  // Stops the test on failure, because the next line needs a recorded prompt.
  ASSERT_EQ(dialog.DoModal(), IDOK);
  const FileDialogRequest& request = script->History().back().file;
  EXPECT_EQ(request.flags, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
  EXPECT_TRUE(request.MultiSelect());
  EXPECT_EQ(request.fileName, "a.tga");
  ASSERT_EQ(dialog.GetPathNames().size(), chosen.size());
  EXPECT_EQ(dialog.GetPathNames().back(), chosen.back());
  // With several files chosen, the single-path getter gives the first of them.
  EXPECT_EQ(dialog.GetPathName(), chosen.front());
  EXPECT_EQ(dialog.GetFileKind(), 14);
}

}  // namespace
