/*
 * Exercises the library document in isolation: its starting state, which document GetDoc returns,
 * version lookup, coordinate and folder conversion, path settings, saving, teardown order, and the
 * lookup of textures and sounds. The tests set public members directly and compare the results,
 * often against a table of cases. TestItem stands in for real library items and records its loads
 * and its destruction. The last document, the texture factory and the sound accessor are static
 * state shared between tests, so each test destroys its documents and puts back the factory or
 * accessor it replaced.
 */
#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/Lights.h"
#include "library/items/SoundRef.h"
#include "platform/d3d/D3DTypes.h"
#include "platform/util/Guid.h"
#include "tests/library/TestItem.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// A text that does not parse marks the calling test as failed but does not stop it, because the
// expectation is non-fatal.
GUID Guid(const char* text) {
  GUID guid = GUID_NULL;
  EXPECT_EQ(CGUIDUtils::GUIDFromString(text, &guid), S_OK);
  return guid;
}

// A document that records the saves the framework is asked for.
class SaveRecordingDoc : public CTallowmereDoc {
public:
  // Reports success without writing anything, so the save tests can use paths whose folders do not
  // exist.
  BOOL OnSaveDocument(LPCTSTR path) override {
    saved.push_back(path);
    return TRUE;
  }
  std::vector<std::string> saved;
};

}  // namespace

TEST(TallowmereDoc, NewDocumentStartsEmptyWithCurrentVersionAndBothModes) {
  CTallowmereDoc doc;
  for (const CDrawableBmpArray* list : {&doc.m_SkyDomes, &doc.m_Textures, &doc.m_FourthList, &doc.m_Trees,
                                        &doc.m_Structures, &doc.m_Sounds, &doc.m_GrassTextures})
    EXPECT_EQ(list->GetSize(), 0);
  EXPECT_FLOAT_EQ(doc.m_fScale, 12.0f);
  EXPECT_EQ(doc.GetVersion(), 4);
  EXPECT_TRUE(doc.m_VersionGuid == Guid("{24188603-0000-0000-0000-000000000000}"));
  EXPECT_TRUE(doc.m_bSettingsMode);
  EXPECT_TRUE(doc.m_bInteractive);
  EXPECT_EQ(doc.m_nTextureMemory, 0);
  EXPECT_EQ(doc.m_nGenericLowLodUsed, 0);
  EXPECT_FALSE(doc.m_bLibraryWritten);
  EXPECT_FALSE(doc.m_LibraryGuid == GUID_NULL);
  for (float e : doc.m_fCourseExtents) EXPECT_EQ(e, 0.0f);
  EXPECT_STREQ(doc.m_szLibraryName, "");
  EXPECT_STREQ(doc.m_szTempFolder, "");
  ASSERT_NE(doc.m_pFileSearch, nullptr);
  EXPECT_EQ(doc.m_pFileSearch->GetDocument(), &doc);
  EXPECT_EQ(doc.m_pFileSearch->GetKind(), 19);
  // The light pages cover the eight ids 139 to 146. The id just below the range, 138, must give
  // null rather than a neighbouring page.
  for (int id = 139; id <= 146; ++id) EXPECT_NE(doc.GetLightPage(id), nullptr) << id;
  EXPECT_EQ(doc.GetLightPage(138), nullptr);
  EXPECT_EQ(doc.GetLightPage(145), doc.m_pStructLight);
  EXPECT_EQ(GetDoc(), &doc);

  // Built while the first document is still alive: the library GUID is made anew for each
  // document, not shared or constant.
  CTallowmereDoc second;
  EXPECT_FALSE(second.m_LibraryGuid == doc.m_LibraryGuid);
}

// Both documents live on the heap so that the older one can be deleted first. Its destructor must
// leave the pointer to the newer one alone; clearing it unconditionally would make GetDoc return
// null while a document still exists.
TEST(TallowmereDoc, LastDocumentIsForgottenOnlyByItsOwnDestruction) {
  auto* first = new CTallowmereDoc;
  auto* second = new CTallowmereDoc;
  EXPECT_EQ(CTallowmereDoc::GetLastDocument(), second);
  delete first;
  EXPECT_EQ(CTallowmereDoc::GetLastDocument(), second);
  EXPECT_EQ(GetDoc(), second);
  delete second;
  EXPECT_EQ(CTallowmereDoc::GetLastDocument(), nullptr);
  EXPECT_EQ(GetDoc(), nullptr);
}

TEST(TallowmereDoc, GetDocPrefersTheActiveDocumentOverTheLastOne) {
  CTallowmereDoc active;
  CTallowmereDoc last;
  {
    FixedActiveDocument source(&active);
    EXPECT_EQ(GetDoc(), &active);
  }
  // With no active document GetDoc falls back to the document constructed last, not to the other
  // one that is still alive.
  FixedActiveDocument none(nullptr);
  EXPECT_EQ(GetDoc(), &last);
}

// The light pages read their settings while the constructor runs, at a time when GetDoc would
// normally return the active document. If they read from there, the light at index 1 would come up
// enabled with a first colour value of 1; reading the new document's empty settings leaves it
// disabled at 255.
TEST(TallowmereDoc, DocumentUnderConstructionReadsItsOwnSettings) {
  CTallowmereDoc active;
  active.m_Settings.WriteNum("Light140", "enabled", 1);
  active.m_Settings.WriteStr("Light140", "color", "1,2,3");
  FixedActiveDocument source(&active);
  CTallowmereDoc fresh;
  EXPECT_EQ(fresh.m_pCourseLights[1]->m_bEnabled, 0);
  EXPECT_EQ(fresh.m_pCourseLights[1]->m_nColor[0], 255);
  EXPECT_EQ(fresh.m_Settings.GetSize(), 0);
  EXPECT_EQ(GetDoc(), &active);  // once built, the active document again
}

// The version is the one-based position of the GUID in the table of known versions, so the GUID
// ending its first group in 0 gives 1 and the one ending in 3 gives 4. A GUID outside the table,
// the null GUID included, gives -1.
TEST(TallowmereDoc, VersionIsThePlaceOfTheGuidInTheTable) {
  CTallowmereDoc doc;
  struct Case {
    const char* guid;
    int version;
  } const kCases[] = {{"{24188600-0000-0000-0000-000000000000}", 1},
                      {"{24188601-0000-0000-0000-000000000000}", 2},
                      {"{24188602-0000-0000-0000-000000000000}", 3},
                      {"{24188603-0000-0000-0000-000000000000}", 4},
                      {"{24188604-0000-0000-0000-000000000000}", -1},
                      {"{00000000-0000-0000-0000-000000000000}", -1}};
  for (const Case& c : kCases) {
    doc.m_VersionGuid = Guid(c.guid);
    EXPECT_EQ(doc.GetVersion(), c.version) << c.guid;
  }
  EXPECT_EQ(CTallowmereDoc::CurrentVersionString(), "{24188603-0000-0000-0000-000000000000}");
}

// In settings mode each coordinate is multiplied by the scale of 12, then the minimum x and z are
// subtracted: x is 1 * 12 - 100 = -88 and z is 3 * 12 - 50 = -14, while y is only scaled. Outside
// settings mode the vector stays as it was. These values are exact in a float, so plain equality
// works.
TEST(TallowmereDoc, ToCourseSpaceScalesAndMovesInSettingsModeOnly) {
  struct Case {
    bool settingsMode;
    float minX, minZ;
    D3DVECTOR in, out;
  } const kCases[] = {
      {true, 0, 0, {1, 2, 3}, {12, 24, 36}},
      {true, 100, 50, {1, 2, 3}, {-88, 24, -14}},
      {false, 100, 50, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : kCases) {
    CTallowmereDoc doc;
    doc.m_bSettingsMode = c.settingsMode;
    doc.m_fCourseExtents[0] = c.minX;
    doc.m_fCourseExtents[1] = 7.0f;  // minimum y does not move anything
    doc.m_fCourseExtents[2] = c.minZ;
    D3DVECTOR v = c.in;
    doc.ToCourseSpace(v);
    EXPECT_EQ(v.x, c.out.x);
    EXPECT_EQ(v.y, c.out.y);
    EXPECT_EQ(v.z, c.out.z);
  }
}

// In settings mode the folder is the "Dat File" setting cut after its last separator of either
// kind; a name without one is kept whole and gets a slash, so "course.dat" becomes "course.dat/".
// Otherwise the temporary folder is used, with a slash added only if it lacks a separator. An
// empty source stays empty, since a lone slash would mean the root folder.
TEST(TallowmereDoc, DatFolderEndsWithASeparator) {
  struct Case {
    bool settingsMode;
    const char* datFile;  // null: no setting
    const char* temp;
    const char* folder;
  } const kCases[] = {
      {true, "C:\\Work\\Course.dat", "", "C:\\Work\\"},
      {true, "/data/work/course.dat", "", "/data/work/"},
      {true, "C:\\Work/sub\\x", "", "C:\\Work/sub\\"},
      {true, "C:\\Work\\", "", "C:\\Work\\"},
      {true, "course.dat", "", "course.dat/"},
      {true, nullptr, "/ignored", ""},
      {true, "", "/ignored", ""},
      {false, "C:\\Work\\Course.dat", "/tmp/lib", "/tmp/lib/"},
      {false, nullptr, "C:\\Temp\\", "C:\\Temp\\"},
      {false, nullptr, "", ""},
  };
  for (const Case& c : kCases) {
    CTallowmereDoc doc;
    doc.m_bSettingsMode = c.settingsMode;
    // A null entry leaves the setting absent, which is a different case from writing an empty one.
    if (c.datFile) doc.WritePath("Dat File", c.datFile);
    snprintf(doc.m_szTempFolder, sizeof doc.m_szTempFolder, "%s", c.temp);
    EXPECT_EQ(doc.GetDatFolder(), c.folder) << (c.datFile ? c.datFile : "(none)") << " " << c.temp;
  }
}

TEST(TallowmereDoc, PathHelpersUseTheMappedKeys) {
  CTallowmereDoc doc;
  doc.m_Settings.WriteStr("paths 16bit", "Situation File", "C:\\c.stn");
  EXPECT_EQ(doc.ReadPathById(1032), "C:\\c.stn");
  doc.WritePathById(1037, "whole section");
  // Index 1 is the second entry, after the one written directly above, so this shows which section
  // id 1037 maps to.
  EXPECT_EQ(doc.m_Settings.GetAt(1)->key, "intermediate files");
  EXPECT_EQ(doc.ReadPathById(1037), "whole section");
  EXPECT_EQ(doc.ReadPathById(9999), "whole section");  // any unmapped id names the same entry
  // Written by id and read back by name in another case: the id maps to "Dat File", and key lookup
  // ignores case.
  doc.WritePathById(1024, "d.dat");
  EXPECT_EQ(doc.ReadPath("DAT FILE"), "d.dat");
  // A path of 250 characters comes back as its first 200, whether it is read by name or by id.
  doc.WritePath("Bitmaps 16", std::string(250, 'p').c_str());
  EXPECT_EQ(doc.ReadPath("Bitmaps 16"), std::string(200, 'p'));
  EXPECT_EQ(doc.ReadPathById(1022), std::string(200, 'p'));
  EXPECT_EQ(doc.ReadPath("nothing"), "");
}

TEST(TallowmereDoc, CreateLibrarySetsTheModeFlags) {
  for (bool settingsMode : {false, true}) {
    CTallowmereDoc doc;
    EXPECT_EQ(doc.CreateLibrary(settingsMode), TRUE);
    EXPECT_FALSE(doc.m_bInteractive);
    EXPECT_EQ(doc.m_bSettingsMode, settingsMode);
  }
}

// The lists are emptied in a fixed order that differs from the order they are filled in here, and
// each one from its end. The null between the two items of each list checks that empty slots are
// passed over.
TEST(TallowmereDoc, DestructionDeletesTheItemsListByListLastFirst) {
  // Declared outside the block because the items write to it while the document is being
  // destroyed.
  std::vector<std::string> deaths;
  {
    CTallowmereDoc doc;
    auto add = [&](CDrawableBmpArray& list, const char* a, const char* b) {
      list.Add(new TestItem(a, &deaths));
      list.Add(nullptr);
      list.Add(new TestItem(b, &deaths));
    };
    add(doc.m_SkyDomes, "sky1", "sky2");
    add(doc.m_Textures, "tex1", "tex2");
    add(doc.m_FourthList, "four1", "four2");
    add(doc.m_Trees, "tree1", "tree2");
    add(doc.m_Structures, "struct1", "struct2");
    add(doc.m_Sounds, "sound1", "sound2");
    add(doc.m_GrassTextures, "grass1", "grass2");
  }
  EXPECT_EQ(deaths, (std::vector<std::string>{"tex2", "tex1", "grass2", "grass1", "four2", "four1", "tree2",
                                              "tree1", "struct2", "struct1", "sky2", "sky1", "sound2",
                                              "sound1"}));
}

TEST(TallowmereDoc, IniPathsAreSavedThroughSaveAs) {
  SaveRecordingDoc doc;
  doc.SetPathName("/libs/course.ini.d/lib.tlb", FALSE);  // ".ini" anywhere in the path
  PromptScript script;
  // A cancelled dialog must end the save with FALSE and without reaching OnSaveDocument.
  script->Cancel(PromptKind::SaveFile);
  EXPECT_EQ(doc.DoFileSave(), FALSE);
  EXPECT_TRUE(doc.saved.empty());

  script->Choose(PromptKind::SaveFile, {CString("/libs/new.tlb")});
  EXPECT_EQ(doc.DoFileSave(), TRUE);
  EXPECT_EQ(doc.saved, std::vector<std::string>{"/libs/new.tlb"});
  EXPECT_EQ(doc.GetPathName(), "/libs/new.tlb");
}

TEST(TallowmereDoc, OtherPathsAreSavedInPlace) {
  for (const char* path : {"/libs/lib.tlb", "/libs/LIB.INI"}) {  // the ".ini" test is case-sensitive
    SaveRecordingDoc doc;
    doc.SetPathName(path, FALSE);
    PromptScript script;  // no dialog
    EXPECT_EQ(doc.DoFileSave(), TRUE);
    EXPECT_EQ(doc.saved, std::vector<std::string>{path});
  }
}

TEST(TallowmereDoc, AddEffectTextureAddsEachFileNameOnce) {
  CDrawableBmpArray::TextureFactory previous = CDrawableBmpArray::SetTextureFactory(
      {[] { return new TestItem("texture"); }, [](CDrawableBmp& t) { static_cast<TestItem&>(t).typeWord = 0; }});
  CTallowmereDoc doc;
  {
    ScopedSwitch noQuestion(&ProgramSwitches::missingFileQuestion, false);
    // Names are compared without folder and case, so the second call returns index 0 of the
    // existing texture and does not load it again; the third name is new and gets index 1.
    EXPECT_EQ(doc.AddEffectTexture("C:\\a\\Grass.tga"), 0);
    EXPECT_EQ(doc.AddEffectTexture("D:/b/grass.TGA"), 0);
    EXPECT_EQ(doc.AddEffectTexture("D:/b/dirt.tga"), 1);
  }
  // Put back before the first fatal assertion, which would otherwise return early and leave the
  // test factory in place for later tests.
  CDrawableBmpArray::SetTextureFactory(previous);
  ASSERT_EQ(doc.m_GrassTextures.GetSize(), 2);
  EXPECT_EQ(doc.m_Textures.GetSize(), 0);
  auto* grass = static_cast<TestItem*>(doc.m_GrassTextures[0]);
  EXPECT_EQ(grass->typeWord, 0);
  EXPECT_EQ(grass->loads, 1);
  EXPECT_EQ(grass->GetOriginalName(), "Grass.tga");
}

namespace {
class SoundItem : public TestItem {
public:
  explicit SoundItem(SoundRefC soundRef) : ref(std::move(soundRef)) {}
  SoundRefC ref;
};
}  // namespace

TEST(TallowmereDoc, FindSoundIndexSearchesTheSoundsFromTheEnd) {
  // Returns null for an item that is not a sound, which lets the search step over it.
  CTallowmereDoc::SoundRefOfItem previous = CTallowmereDoc::SetSoundRefOfItem([](CDrawableBmp& item) {
    auto* sound = dynamic_cast<SoundItem*>(&item);
    return sound ? &sound->ref : nullptr;
  });
  CTallowmereDoc doc;
  doc.m_Sounds.Add(new SoundItem(SoundRefC(CString("C:\\S\\a.wav"), false)));
  doc.m_Sounds.Add(new TestItem("not a sound"));
  doc.m_Sounds.Add(new SoundItem(SoundRefC(5, 61225)));
  doc.m_Sounds.Add(new SoundItem(SoundRefC(CString("c:\\s\\A.WAV"), false)));
  doc.m_Sounds.Add(nullptr);

  // Indexes 0 and 3 both match when case is ignored; the search runs from the end, so it gives 3.
  EXPECT_EQ(doc.FindSoundIndex(SoundRefC(CString("C:\\S\\A.wav"), false)), 3);
  EXPECT_EQ(doc.FindSoundIndex(SoundRefC(5, 61225)), 2);
  EXPECT_EQ(doc.FindSoundIndex(SoundRefC(7, 61226)), 7);  // none: the reference's own id
  // A reference made from a file name gives -1 when nothing matches.
  EXPECT_EQ(doc.FindSoundIndex(SoundRefC(CString("z.wav"), false)), -1);
  CTallowmereDoc::SetSoundRefOfItem(previous);
  EXPECT_EQ(doc.FindSoundIndex(SoundRefC(CString("c:\\s\\a.wav"), false)), -1);  // no sound class
}
