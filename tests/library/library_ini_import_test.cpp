/*
 * Imports a whole library ini into a document and checks what arrives in its texture, sound and
 * sky dome lists and in its name, GUID and temp folder. WriteIni builds the ini with a chosen
 * sound folder and optional extra sections such as Panorama(), and ImportIni or OnOpenFromIni
 * reads it. An import appends to the lists, so a test that imports again either empties them first
 * or counts on the sum. The last test covers the output paths derived from the ini's Temp and
 * Name.
 */
#include "library/LibraryIniImport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/TallowmereDoc.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibSound.h"
#include "library/items/LibTexture.h"
#include "platform/assettools/Log.h"
#include "tests/library/writer/LibraryWorld.h"

using namespace testing_support;

namespace {

class LibraryIniImportTest : public LibraryWorld {
protected:
  LibraryIniImportTest() {
    tpath::MakeDir(File("sounds"));
    for (const char* name : {"slot0.tga", "slot3.tga", "slot254.tga", "slot255.tga"}) Picture(name);
    for (const char* name : {"pan0.tga", "pan1.tga", "pan2.tga", "pan3.tga", "bowl.tga"}) Picture(name);
    // The sound files hold just four letters, so these tests depend on their names and presence,
    // not on any audio.
    for (const char* name : {"a.wav", "b.wav", "never.wav"}) WriteText(File("sounds/") + name, "RIFF");
  }
  // ImportIni leaves the display of errors switched off, so the fixture turns it back on for the
  // tests that follow.
  ~LibraryIniImportTest() override { ShowErrors(true); }

  // A library ini in the scratch folder; `sounds` is the "Sounds" folder
  // setting, `extra` more sections.
  std::string WriteIni(const std::string& sounds, const std::string& extra) {
    std::string ini = File("library.ini");
    // Slots 0 and 254 are the ends of the range that is read, for textures and sounds alike, and
    // 255 is there to show that it is ignored. Sound7 has a description but no file name, so it
    // must add nothing.
    WriteText(ini, "[misc]\r\n"
                   "GUID=" + std::string(kOtherGuid) + "\r\n"
                   "Name=Ini Library\r\n"
                   "Temp=" + m_out + "\r\n"
                   "[Terrain Textures]\r\n"
                   "0=slot0.tga,fairway\r\n"
                   "3=slot3.tga,rough\r\n"
                   "254=slot254.tga\r\n"
                   "255=slot255.tga\r\n"
                   "[paths 16bit]\r\n"
                   "Sounds=" + sounds + "\r\n"
                   "[Sound0]\r\nName=a.wav\r\nDescription=Birds\r\n"
                   "[Sound7]\r\nDescription=no file\r\n"
                   "[Sound254]\r\nName=b.wav\r\n"
                   "[Sound255]\r\nName=never.wav\r\n" + extra);
    return ini;
  }
  static std::string Panorama() {
    // NumTextures counts the entries 0 to 3; the bowl texture has its own key and isn't part of
    // that count.
    return "[panorama]\r\nNumTextures=4\r\n0=pan0.tga\r\n1=pan1.tga\r\n2=pan2.tga\r\n3=pan3.tga\r\nBowlTexture=bowl.tga\r\n";
  }
  // The names keep the list's order, so comparing them checks the order of import as well.
  std::vector<std::string> Names(const CDrawableBmpArray& list) const {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetSize(); ++i) names.push_back(list[i]->GetFileName().str());
    return names;
  }
};

}  // namespace

TEST_F(LibraryIniImportTest, ImportsTexturesSoundsThePanoramaAndTheMiscSection) {
  const std::string ini = WriteIni(File("sounds"), Panorama());
  m_doc.ImportIni(ini.c_str());

  EXPECT_FALSE(ErrorsShown());
  // Slots 0 to 254; then the sky dome's own textures follow.
  EXPECT_EQ(Names(m_doc.m_Textures), (std::vector<std::string>{"slot0.tga", "slot3.tga", "slot254.tga", "pan0.tga",
                                                               "pan1.tga", "pan2.tga", "pan3.tga", "bowl.tga"}));
  // Four sound sections exist, but Sound7 has no file and Sound255 is out of range, which leaves
  // two.
  ASSERT_EQ(m_doc.m_Sounds.GetSize(), 2);
  auto* a = dynamic_cast<CLibSound*>(m_doc.m_Sounds[0]);
  auto* b = dynamic_cast<CLibSound*>(m_doc.m_Sounds[1]);
  // The casts give null for another item class, so the test stops here before using them.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(tpath::ToSlashes(a->GetPath().view()), File("sounds/a.wav"));
  // The description in the ini becomes the name of the sound reference.
  EXPECT_EQ(a->GetSoundRef().GetName(), "Birds");
  EXPECT_EQ(tpath::ToSlashes(b->GetPath().view()), File("sounds/b.wav"));

  ASSERT_EQ(m_doc.m_SkyDomes.GetSize(), 1);
  auto* dome = dynamic_cast<CLibSkyDome*>(m_doc.m_SkyDomes[0]);
  ASSERT_NE(dome, nullptr);
  EXPECT_TRUE(dome->SplitsAtSeams());
  EXPECT_EQ(tpath::ToSlashes(dome->GetPath().view()), File("pan.obj"));
  // The mesh is made by the import: pan.obj is a real file on disk, next to the ini, and not just
  // a path in the dome.
  EXPECT_TRUE(tpath::Exists(File("pan.obj")));

  EXPECT_TRUE(m_doc.m_LibraryGuid == GuidOf(kOtherGuid));
  EXPECT_STREQ(m_doc.m_szLibraryName, "Ini Library");
  EXPECT_STREQ(m_doc.m_szTempFolder, m_out.c_str());
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(LibraryIniImportTest, TheSoundFolderIsJoinedWithOneSeparator) {
  for (const std::string& folder : {File("sounds"), File("sounds") + "/"}) {
    // Without emptying the list, the second pass would find four sounds, and index 0 would still
    // be the one from the first pass.
    m_doc.m_Sounds.DeleteAllItems();
    m_doc.ImportIni(WriteIni(folder, "").c_str());
    ASSERT_EQ(m_doc.m_Sounds.GetSize(), 2) << folder;
    EXPECT_EQ(tpath::ToSlashes(m_doc.m_Sounds[0]->GetPath().view()), File("sounds/a.wav")) << folder;
  }
}

TEST_F(LibraryIniImportTest, WithoutAPanoramaThereIsNoSkyDomeAndNoMesh) {
  m_doc.ImportIni(WriteIni(File("sounds"), "").c_str());
  EXPECT_EQ(m_doc.m_SkyDomes.GetSize(), 0);
  EXPECT_FALSE(tpath::Exists(File("pan.obj")));
  EXPECT_EQ(m_doc.m_Textures.GetSize(), 3);
}

// The first import adds 3 slot textures and 5 for the dome, the second only the 3 slots again,
// which makes 11. Sounds and domes aren't matched against those already present, so they double.
TEST_F(LibraryIniImportTest, ImportingTwiceAddsEverythingTwice) {
  const std::string ini = WriteIni(File("sounds"), Panorama());
  m_doc.ImportIni(ini.c_str());
  m_doc.ImportIni(ini.c_str());
  EXPECT_EQ(m_doc.m_Sounds.GetSize(), 4);
  EXPECT_EQ(m_doc.m_SkyDomes.GetSize(), 2);
  // Terrain textures twice; the dome's textures are found the second time.
  EXPECT_EQ(m_doc.m_Textures.GetSize(), 11);
}

TEST_F(LibraryIniImportTest, AMissingIniAddsNothingAndEmptiesTheFields) {
  // A successful import first fills the name and temp folder; otherwise finding them empty later
  // would prove nothing.
  m_doc.ImportIni(WriteIni(File("sounds"), "").c_str());
  m_doc.m_Textures.DeleteAllItems();
  m_doc.m_Sounds.DeleteAllItems();
  // The flag and the log are reset so that the checks at the end can only be met by the import of
  // the missing file.
  m_doc.SetModifiedFlag(FALSE);
  m_log.Clear();

  m_doc.ImportIni(File("missing.ini").c_str());
  EXPECT_EQ(m_doc.m_Textures.GetSize(), 0);
  EXPECT_EQ(m_doc.m_Sounds.GetSize(), 0);
  EXPECT_STREQ(m_doc.m_szLibraryName, "");
  EXPECT_STREQ(m_doc.m_szTempFolder, "");
  EXPECT_TRUE(m_doc.m_LibraryGuid == GuidOf(kOtherGuid));  // the parser leaves it
  EXPECT_NE(m_log.Text().find("is no GUID"), std::string::npos);
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(LibraryIniImportTest, OpenFromIniAsksForTheIniAndImportsIt) {
  const std::string ini = WriteIni(File("sounds"), "");
  // The answer has to be queued before the call, since OnOpenFromIni asks for the file while it
  // runs. Cancelling leaves the document untouched and unmodified.
  m_prompts->Cancel(PromptKind::OpenFile);
  m_doc.OnOpenFromIni();
  EXPECT_EQ(m_doc.m_Textures.GetSize(), 0);
  EXPECT_FALSE(m_doc.IsModified());
  // The cancelled dialog is still in the history, so its settings can be checked here.
  const FileDialogRequest& request = m_prompts->History().at(0).file;
  EXPECT_TRUE(request.open);
  EXPECT_EQ(request.defaultExt, "*.ini");
  EXPECT_EQ(request.filter, "Ini Files (*.ini)|*.ini|All Files (*.*)|*.*||");
  EXPECT_EQ(request.fileName, "");
  EXPECT_TRUE(request.HideReadOnly());
  EXPECT_TRUE(request.OverwritePrompt());

  m_prompts->Choose(PromptKind::OpenFile, {CString(ini)});
  m_doc.OnOpenFromIni();
  EXPECT_EQ(m_doc.m_Textures.GetSize(), 3);
  EXPECT_STREQ(m_doc.m_szLibraryName, "Ini Library");
}

// The library name has to be a plain file name. A separator, "..", an empty name or an empty temp
// folder gives an empty log path, so "../Lib" can't lead out of the folder.
TEST(HeadlessOutput, TheLogAndLibraryLieInTheTempFolder) {
  TempDir dir;
  struct Case {
    std::string temp;
    std::string name;
    std::string log;
  } const kCases[] = {
      {"/t/out", "Lib", "/t/out/Lib.log"},
      {"/t/out/", "Lib", "/t/out/Lib.log"},
      {"C:\\Out\\", "Lib", "C:\\Out\\Lib.log"},
      {"/t/out", "../Lib", ""},
      {"/t/out", "a/b", ""},
      {"/t/out", "a\\b", ""},
      {"/t/out", "..", ""},
      {"/t/out", "", ""},
      {"", "Lib", ""},
  };
  for (const Case& c : kCases) {
    WriteText(dir.file("lib.ini"), "[misc]\r\nName=" + c.name + "\r\nTemp=" + c.temp + "\r\n");
    EXPECT_EQ(HeadlessLogPath(dir.file("lib.ini").c_str()), c.log) << c.temp << " " << c.name;
    // HeadlessOutputProblem must agree with HeadlessLogPath: it reports a problem exactly when
    // there is no log path.
    EXPECT_EQ(HeadlessOutputProblem(c.temp.c_str(), c.name.c_str()).IsEmpty(), !c.log.empty());
  }
  // A separator is added only where the folder doesn't already end in one, so both spellings give
  // the same path.
  EXPECT_EQ(HeadlessOutputPath("/t/out", "Lib", ".QZB"), "/t/out/Lib.QZB");
  EXPECT_EQ(HeadlessOutputPath("/t/out/", "Lib", ".QZB"), "/t/out/Lib.QZB");
}
