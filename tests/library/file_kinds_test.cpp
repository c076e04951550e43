/*
 * Pins down the table that ties each file kind to its display name, settings key, folder and
 * extension, and the dialog filters and requests built on it. A kind number is the index that runs
 * through it all. The settings keys are also what a document's stored paths are looked up by, so a
 * changed spelling would lose paths that were saved under the old one.
 */
#include "library/FileKinds.h"

#include <gtest/gtest.h>

#include <string>

#include "library/TallowmereDoc.h"
#include "platform/ui/Prompt.h"

namespace {
const char* const kX = "X Files (*.x)|*.x|All Files (*.*)|*.*||";
const char* const kObj = "OBJ Files (*.obj)|*.obj|All Files (*.*)|*.*||";
const char* const kWav = "Sound Files (*.wav)|*.wav|All Files (*.*)|*.*||";
const char* const kQzb = "Library Files (*.QZB)|*.QZB|All Files (*.*)|*.*||";
const char* const kQzk = "Course Files (*.QZK)|*.QZK|All Files (*.*)|*.*||";
const char* const kBmp = "TGA Files (*.tga)|*.tga|BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||";
}  // namespace

TEST(FileKinds, TableKeepsTheNamesThatSettingsUse) {
  struct Case {
    int kind;
    const char* name;
    const char* key;
    const char* folder;
    const char* ext;
  } const kCases[] = {
      {0, "High LOD Objects", "Hi LOD Objects", "Trees", "X"},
      {3, "Terrain", "DGN File", "Terrain", "OBJ"},
      {8, "Sounds", "Sounds", "Sounds", "WAV"},
      {10, "QZK Course  Files", "Max Detail", "Outputs", "QZK"},
      {11, "TLB Files", "tlb", ".", "TLB"},
      {12, "Lie Indicator Files", "indicator", "Bitmaps", "TGA"},
      {13, "Intermediate Files", "Dat File", "Temp", "DAT"},
      {15, "Grass Effect Textures", "Grass Effect Textures", "", "TGA"},
      {17, "Situation File", "Situation File (stn)", "Inputs", "STN"},
      {18, "Object Placement", "DXF Objects", "Objects", "OBJ"},
      {19, "Misc Files", "Unkown", "Misc", "*"},
      {-1, "Misc Files", "Unkown", "Misc", "*"},
      {20, "Misc Files", "Unkown", "Misc", "*"},
  };
  // Numbers outside the table, here -1 and 20, get the same entry as kind 19, so a caller always
  // has valid texts to read.
  for (const Case& c : kCases) {
    const FileKindInfo& info = GetFileKindInfo(c.kind);
    EXPECT_STREQ(info.displayName, c.name) << c.kind;
    EXPECT_STREQ(info.settingsKey, c.key) << c.kind;
    EXPECT_STREQ(info.subFolder, c.folder) << c.kind;
    EXPECT_STREQ(info.extension, c.ext) << c.kind;
  }
}

TEST(FileKinds, EachKindOffersItsFilter) {
  // There is one slot more than there are kinds, so the loop's last round checks a number past the
  // table, which gives an empty filter and not an error.
  const char* const kExpected[kFileKindCount + 1] = {kX, kX, kObj, "", "", "", kObj, kObj, kWav, kQzb, kQzk,
                                                      "", kBmp, "", kBmp, "", "", "", "", "", ""};
  for (int kind = 0; kind <= kFileKindCount; ++kind) EXPECT_EQ(FileKindFilter(kind), kExpected[kind]) << kind;
}

TEST(FileKinds, BitmapNamesChooseTheBitmapFilterWhateverTheKind) {
  struct Case {
    int kind;
    const char* name;
    const char* filter;
  } const kCases[] = {
      {15, "grass.TGA", kBmp}, {15, "grass.wav", ""},     {8, "C:\\x\\Ping.Bmp", kBmp},
      {8, nullptr, kWav},      {8, ".tga", kWav},         {2, "a.tgax", kBmp},
      {12, "", kBmp},
  };
  // The name is tried first: "grass.TGA" gets the bitmap filter although kind 15 has none. The
  // suffix counts anywhere but at the very start, so "a.tgax" matches and ".tga" doesn't. Without
  // a match, or with a null name, the kind's own filter is used.
  for (const Case& c : kCases) EXPECT_EQ(BitmapDialogFilter(c.kind, c.name), c.filter) << c.kind << c.name;
}

TEST(FileKinds, DialogRequestFollowsTheKindAndTheDocument) {
  // The request below isn't handed a document, yet its start folder comes from this one's
  // settings, so it has to be alive at that call.
  CTallowmereDoc doc;
  doc.WritePath("Sounds", "/media/sounds/old.wav");
  FileDialogRequest request = BitmapDialogRequest(8, true, nullptr, "Ping.wav", OFN_FILEMUSTEXIST, nullptr);
  EXPECT_EQ(request.kind, PromptKind::OpenFile);
  EXPECT_TRUE(request.open);
  EXPECT_EQ(request.filter, kWav);
  // A null default extension becomes "*.tga" whatever the kind, even for sounds.
  EXPECT_EQ(request.defaultExt, "*.tga");
  EXPECT_EQ(request.fileName, "Ping.wav");
  EXPECT_EQ(request.flags, static_cast<DWORD>(OFN_FILEMUSTEXIST));
  // The stored "old.wav" is cut off and the lower-cased name put in its place, while fileName
  // above keeps the case it was given.
  EXPECT_EQ(request.startFolder, "/media/sounds/ping.wav");

  FileDialogRequest save = BitmapDialogRequest(9, false, "*.QZB", nullptr, OFN_OVERWRITEPROMPT, "Mine|*.m|");
  EXPECT_EQ(save.kind, PromptKind::SaveFile);
  // A filter from the caller replaces the one of the kind, which for 9 would be the library
  // filter.
  EXPECT_EQ(save.filter, "Mine|*.m|");
  EXPECT_EQ(save.defaultExt, "*.QZB");
  EXPECT_EQ(save.fileName, "");
  EXPECT_EQ(save.startFolder, "");  // no "Bitmaps 16" setting
}
