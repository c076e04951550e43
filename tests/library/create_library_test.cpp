/*
 * Builds library files from a document and checks the file, the registry entry, the settings and
 * the prompts shown. OnCreateLibrary is the interactive way: it takes target, name and id from the
 * settings, or asks for the target with a save dialog, and it saves the document as well.
 * CreateLibrary(false) is the headless way: it takes folder and name from two text fields of the
 * document and saves nothing. Tests queue the answers first, run the command, then reopen the
 * written file and compare its records with the document.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/TallowmereDoc.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibStructure.h"
#include "library/items/LibTexture.h"
#include "library/writer/Registration.h"
#include "platform/mfc/CException.h"
#include "platform/win/LowIo.h"
#include "resources/StringTable.h"
#include "shared/CompilerTypes.h"
#include "shared/TextureFlags.h"
#include "tests/library/writer/LibraryWorld.h"
#include "tests/support/XFileBuilder.h"

using namespace testing_support;
using namespace libfile;

namespace {

// Only the start of the report; the number of bytes follows it. It can still be used to queue an
// answer, because a queued text needs to match just a part of the message.
constexpr const char* kCreated = "Library Created\r\nThis library will use: ";

// Adds to the shared library world the setters for the settings and headless fields that the
// command reads, and a way to get the stored bytes of one item.
class CreateLibraryTest : public LibraryWorld {
protected:
  CreateLibraryTest() {
    // A document that was saved once, so that saving asks nothing.
    m_doc.SetPathName(File("library.tlb").c_str(), FALSE);
  }
  void SetTarget(const std::string& path) { m_doc.m_Settings.WriteStr("intermediate files", "Bitmaps 16", path.c_str()); }
  void SetName(const char* name) { m_doc.m_Settings.WriteStr("Misc", "Library Name", name); }
  void SetLibraryId(const char* guid) { m_doc.m_Settings.WriteStr("Misc", "Library Id", guid); }
  void ExpectReport() { m_prompts->Answer(PromptKind::Message, IDOK, kCreated, "Tallowmere"); }
  // The headless fields of an imported library ini.
  void SetHeadless(const std::string& temp, const std::string& name) {
    // Clearing the whole arrays first leaves no tail of a longer earlier value and provides the
    // terminating zero. The copies below take their length from the strings, so callers must pass
    // text that fits with room for that zero.
    std::memset(m_doc.m_szTempFolder, 0, sizeof m_doc.m_szTempFolder);
    std::memset(m_doc.m_szLibraryName, 0, sizeof m_doc.m_szLibraryName);
    std::memcpy(m_doc.m_szTempFolder, temp.data(), temp.size());
    std::memcpy(m_doc.m_szLibraryName, name.data(), name.size());
  }
  // The bytes a poly object item writes for itself.
  std::vector<uint8_t> StoredForm(CDrawableBmp& item) {
    TFile file;
    // The same file is used for each call, so it is truncated; otherwise a shorter item would keep
    // the end of a longer one.
    EXPECT_TRUE(file.Open(File("stored.bin").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    item.WriteData(file);
    // The file is closed before it is read back, and the handle is set to -1 so that the object
    // does not go on holding a closed one.
    _close(file.m_hFile);
    file.m_hFile = -1;
    return ReadBytes(File("stored.bin"));
  }
  std::vector<std::string> TextureNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_doc.m_Textures.GetSize(); ++i) names.push_back(m_doc.m_Textures[i]->GetFileName().str());
    return names;
  }
};

}  // namespace

// With target, name and id all in the settings, no save dialog appears. The id has to be the same
// in the file header, in the document and in the registry key.
TEST_F(CreateLibraryTest, SettingsModeWritesTheSettingsTargetUnderTheSettingsNameAndId) {
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  SetTarget(Out("course.QZB"));
  SetName("Course Library");
  SetLibraryId(kOtherGuid);
  m_doc.m_Settings.WriteStr("Misc", "scale", "2.5");
  ExpectReport();
  m_doc.OnCreateLibrary();

  ExpectValid(Out("course.QZB"));
  LibraryFile f(Out("course.QZB"));
  ASSERT_TRUE(f.open);
  EXPECT_EQ(f.lib.Name(), "Course Library");
  EXPECT_TRUE(Val(f.Header().m_guid) == GuidOf(kOtherGuid));
  EXPECT_TRUE(m_doc.m_LibraryGuid == GuidOf(kOtherGuid));
  EXPECT_EQ(m_doc.m_fScale, 2.5f);
  EXPECT_TRUE(m_doc.m_bLibraryWritten);
  EXPECT_EQ(LibraryEntry(kOtherGuid, "Filename"), Out("course.QZB"));
  EXPECT_EQ(LibraryEntry(kOtherGuid, "Name"), "Course Library");

  // The report names the bytes of the texture images, length words included.
  const int32_t images = f.lib.Record(kTextureImages, 0).m_size;
  // The document keeps the same number that the report shows, which is the size of the texture
  // image record in the file.
  EXPECT_EQ(m_doc.m_nTextureMemory, images);
  ASSERT_EQ(m_prompts->History().size(), 1u);
  EXPECT_EQ(m_prompts->History()[0].message.text, kCreated + std::to_string(images) + " bytes of texture memory");
  // Saved before and after.
  EXPECT_TRUE(tpath::Exists(File("library.tlb")));
  EXPECT_FALSE(m_doc.IsModified());
}

// The limit itself passes: 255 textures raise no question, 256 do. Nothing is built here, because
// the save dialog that follows is cancelled.
TEST_F(CreateLibraryTest, TheTextureLimitIsAskedAbove255) {
  struct Case {
    int textures;
    bool asked;
  } const kCases[] = {{255, false}, {256, true}, {300, true}};
  for (const Case& c : kCases) {
    m_doc.m_Textures.DeleteAllItems();
    // Empty textures are enough, since the number of items is what the question depends on.
    for (int i = 0; i < c.textures; ++i) m_doc.m_Textures.Add(new CLibTexture);
    if (c.asked) {
      const std::string text = "This library has " + std::to_string(c.textures) +
                               " textures which is more than the limit of 255.  Would you like to continue?";
      m_prompts->Answer(PromptKind::Question, IDYES, text, "Warning");
    }
    m_prompts->Cancel(PromptKind::SaveFile);  // the next step; nothing is written
    m_doc.OnCreateLibrary();
    EXPECT_TRUE(m_prompts->AllConsumed()) << c.textures;
  }
  // Any answer but Yes ends the command at once.
  m_prompts->Answer(PromptKind::Question, IDNO, "300 textures", "Warning");
  // The list still holds the 300 textures of the last case. No answer for a save dialog is queued
  // this time, as the command stops at the question.
  m_doc.OnCreateLibrary();
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{});
}

// The name in the library and in the registry is the file title cut to 38 characters, while the
// file keeps its full title. The second title has 40 characters, so it loses the final "40" and
// keeps the space before it.
TEST_F(CreateLibraryTest, WithoutSettingsTheSaveDialogAndTheFileTitleNameTheLibrary) {
  struct Case {
    std::string title;
    std::string name;
  } const kCases[] = {
      {"Links", "Links"},
      {"A file title of forty characters, cut 40", "A file title of forty characters, cut "},
  };
  for (const Case& c : kCases) {
    // Checks the table itself, so that a mistyped title is not taken for an error of the command.
    ASSERT_EQ(c.name.size(), std::min<size_t>(c.title.size(), 38));
    const std::string target = Out(c.title + ".QZB");
    m_prompts->Choose(PromptKind::SaveFile, {CString(target)});
    ExpectReport();
    m_doc.OnCreateLibrary();
    // The last prompt of a run is the report, so the save dialog is the one before it.
    const FileDialogRequest& request = m_prompts->History().at(m_prompts->History().size() - 2).file;
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.defaultExt, "*.QZB");
    EXPECT_EQ(request.filter, "Library Files (*.QZB)|*.QZB|All Files (*.*)|*.*||");
    EXPECT_EQ(request.fileName, "");
    EXPECT_TRUE(request.HideReadOnly());
    EXPECT_TRUE(request.OverwritePrompt());

    ExpectValid(target);
    LibraryFile f(target);
    ASSERT_TRUE(f.open) << target;
    EXPECT_EQ(f.lib.Name(), c.name);
    // One more than the text length, for the terminating zero.
    char guid[CGUIDUtils::kGuidTextLength + 1] = {};
    CGUIDUtils::StringFromGUID(&m_doc.m_LibraryGuid, guid);  // made for the settings
    EXPECT_EQ(LibraryEntry(guid, "Name"), c.name);
    EXPECT_EQ(LibraryEntry(guid, "Filename"), target);
  }
  // The chosen path is for that run only.
  EXPECT_EQ(m_doc.ReadPath("Bitmaps 16"), "");
}

// A view whose settings page holds a library path and a name being edited,
// which reach the settings when the view stores its pages.
class EditingView : public CView {
public:
  // Stands for a page that writes its fields only when it is told to store them; updates with
  // other hints are ignored.
  void OnUpdate(CView*, LPARAM hint, CObject*) override {
    if (hint != CTallowmereDoc::kStoreHint) return;
    auto* doc = static_cast<CTallowmereDoc*>(GetDocument());
    doc->m_Settings.WriteStr("intermediate files", "Bitmaps 16", target.c_str());
    doc->m_Settings.WriteStr("Misc", "Library Name", "Typed");
  }
  std::string target;
};

// The command has to make the views store their pages before it reads the target and the name.
// Otherwise it would write old.QZB, which the settings hold at the start.
TEST_F(CreateLibraryTest, PathsBeingEditedInTheViewsAreTheOnesUsed) {
  // The settings still hold an older path; the page shows the new one.
  SetTarget(Out("old.QZB"));
  EditingView view;
  view.target = Out("typed.QZB");
  m_doc.AddView(&view);
  ExpectReport();
  m_doc.OnCreateLibrary();
  // The view is a local object and the document outlives it, so it is taken off the document's
  // list before it goes out of scope.
  m_doc.RemoveView(&view);
  // The list holds one name, so the older path was not written either.
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"typed.QZB"});
  LibraryFile f(Out("typed.QZB"));
  ASSERT_TRUE(f.open);
  EXPECT_EQ(f.lib.Name(), "Typed");
  char guid[CGUIDUtils::kGuidTextLength + 1] = {};
  CGUIDUtils::StringFromGUID(&m_doc.m_LibraryGuid, guid);
  EXPECT_EQ(LibraryEntry(guid, "Filename"), Out("typed.QZB"));
}

// The document is marked as modified and has a path, so a save would leave library.tlb behind. Its
// absence shows that the dialog comes before the first save.
TEST_F(CreateLibraryTest, CancellingTheSaveDialogWritesNothing) {
  m_doc.SetModifiedFlag(TRUE);
  m_prompts->Cancel(PromptKind::SaveFile);
  m_doc.OnCreateLibrary();
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{});
  EXPECT_FALSE(tpath::Exists(File("library.tlb")));
  EXPECT_EQ(RegisteredLibraries(), std::vector<std::string>{});
  EXPECT_FALSE(m_doc.m_bLibraryWritten);
}

// The other library is registered with the path in capitals, so the comparison has to ignore case.
// The refusal must leave both the disk and the existing entry as they were.
TEST_F(CreateLibraryTest, APathThatAnotherLibraryRegisteredIsRefused) {
  const std::string target = Out("shared.QZB");
  std::string upper = target;
  // toupper is defined only for values of unsigned char and EOF, so a negative char has to be
  // converted first.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  RegisterLibrary(GuidOf(kOtherGuid), upper.c_str(), "Another", "Libraries");
  SetTarget(target);
  SetLibraryId(kWorldGuid);
  m_prompts->Answer(PromptKind::Message, IDOK,
                    "The library " + target +
                        " is already registered by the game and plenwright.  Either give the library you are creating "
                        "another name or remove the existing library with the 'Dorrimend' program and try again.",
                    "Warning");
  m_doc.OnCreateLibrary();
  EXPECT_FALSE(tpath::Exists(target));
  EXPECT_EQ(RegisteredLibraries(), std::vector<std::string>{kOtherGuid});
  EXPECT_EQ(LibraryEntry(kOtherGuid, "Name"), "Another");

  // Registered under the document's own id it is no duplicate.
  SetLibraryId(kOtherGuid);
  ExpectReport();
  m_doc.OnCreateLibrary();
  ExpectValid(target);
  // The entry now holds the path as written in the settings, in place of the one in capitals.
  EXPECT_EQ(LibraryEntry(kOtherGuid, "Filename"), target);
}

// With an empty path the document counts as never saved, and then the command asks before saving.
// No ends it without a file; Yes leads to the save dialog for the document and on to the library.
TEST_F(CreateLibraryTest, AModifiedNeverSavedDocumentIsAskedAboutFirst) {
  m_doc.SetPathName("", FALSE);
  m_doc.SetTitle("Library1");
  m_doc.SetModifiedFlag(TRUE);
  // The texture with alpha is added first, so the order checked below shows that sorting took
  // place before the question.
  AddTexture("leaves.tga", TextureTypeFlags::kRough)->m_RenderProps.m_flags |= TextureRenderFlags::kAlpha;
  AddTexture("grass.tga", TextureTypeFlags::kFairway)->m_RenderProps.m_flags &= ~TextureRenderFlags::kAlpha;
  SetTarget(Out("asked.QZB"));

  // The text has to match the question letter for letter, so its spelling must stay the same as in
  // the command.
  m_prompts->Answer(PromptKind::Question, IDNO, "This will save chages to Library1. Continue?", "Warning");
  m_doc.OnCreateLibrary();
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{});
  EXPECT_FALSE(tpath::Exists(File("library.tlb")));
  // What the steps before took stays: the id, stored in the settings, and the order.
  EXPECT_FALSE(m_doc.m_Settings.ReadString("Misc", "Library Id", 100).IsEmpty());
  EXPECT_EQ(TextureNames(), (std::vector<std::string>{"grass.tga", "leaves.tga"}));

  m_prompts->Answer(PromptKind::Question, IDYES, "This will save chages to Library1. Continue?", "Warning");
  m_prompts->Choose(PromptKind::SaveFile, {CString(File("saved.tlb"))});
  ExpectReport();
  m_doc.OnCreateLibrary();  // the second save goes to the chosen file without a dialog
  ExpectValid(Out("asked.QZB"));
  EXPECT_TRUE(tpath::Exists(File("saved.tlb")));
  EXPECT_EQ(m_doc.GetPathName(), File("saved.tlb"));
}

// The document is modified and has no path, which would raise a question in the interactive
// command. Here the target is simply the folder, a separator, the name and ".QZB".
TEST_F(CreateLibraryTest, TheHeadlessRunWritesTempSlashNameWithoutAQuestion) {
  m_doc.SetPathName("", FALSE);
  m_doc.SetModifiedFlag(TRUE);
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  SetHeadless(m_out, "Ini Library");
  ASSERT_TRUE(m_doc.CreateLibrary(false));
  EXPECT_FALSE(m_doc.m_bInteractive);
  // The settings of the page play no part in this run; folder and name come from the two fields.
  EXPECT_FALSE(m_doc.m_bSettingsMode);
  ExpectValid(Out("Ini Library.QZB"));
  LibraryFile f(Out("Ini Library.QZB"));
  ASSERT_TRUE(f.open);
  EXPECT_EQ(f.lib.Name(), "Ini Library");
  EXPECT_TRUE(Val(f.Header().m_guid) == GuidOf(kWorldGuid));  // the document's, unchecked
  EXPECT_EQ(LibraryEntry(kWorldGuid, "Filename"), Out("Ini Library.QZB"));
  EXPECT_TRUE(m_doc.m_bLibraryWritten);
  EXPECT_FALSE(tpath::Exists(File("library.tlb")));  // nothing saved
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"Ini Library.QZB"});

  // A folder with its separator gives the same path.
  SetHeadless(m_out + "/", "Ini Library");
  ASSERT_TRUE(m_doc.CreateLibrary(false));
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"Ini Library.QZB"});
}

// Both kinds of slash and any ".." are refused, even in the middle of a name such as "two..dots".
// An empty name or an empty folder has a message of its own.
TEST_F(CreateLibraryTest, AHeadlessNameThatWouldLeaveTheTempFolderIsRefused) {
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  struct Case {
    std::string temp;
    std::string name;
    const char* message;
  } const kCases[] = {
      {m_out, "../escaped", "holds a path separator or \"..\""},
      {m_out, "sub/lib", "holds a path separator or \"..\""},
      {m_out, "sub\\lib", "holds a path separator or \"..\""},
      {m_out, "..", "holds a path separator or \"..\""},
      {m_out, "two..dots", "holds a path separator or \"..\""},
      {m_out, "", "gives no library \"Name\""},
      {"", "Library", "gives no \"Temp\" folder"},
  };
  for (const Case& c : kCases) {
    SetHeadless(c.temp, c.name);
    // A headless run still shows its errors, so an answer is queued for each case.
    m_prompts->Answer(PromptKind::Message, IDOK, c.message, "Error");
    m_doc.CreateLibrary(false);
    EXPECT_TRUE(m_prompts->AllConsumed()) << c.name;
    EXPECT_FALSE(m_doc.m_bLibraryWritten) << c.name;
  }
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{});
  // These are the places where "../escaped" and the empty folder would have put their files.
  EXPECT_FALSE(tpath::Exists(m_dir.file("escaped.QZB")));
  EXPECT_FALSE(tpath::Exists("/Library.QZB"));
  EXPECT_EQ(RegisteredLibraries(), std::vector<std::string>{});
}

TEST_F(CreateLibraryTest, AnyNameWhoseFileNameIsValidBuilds) {
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  // With ".QZB" added, a name of 251 characters gives a file name of 255, the last length that is
  // accepted.
  for (size_t length = 243; length <= 251; ++length) {
    // The name ends in its own length in three digits and is filled with "n" before them, so 243
    // gives 240 letters and "243".
    const std::string name = std::string(length - 3, 'n') + std::to_string(length);
    SetHeadless(m_out, name);
    ASSERT_TRUE(m_doc.CreateLibrary(false));
    EXPECT_TRUE(m_doc.m_bLibraryWritten) << length;
    ExpectValid(Out(name + ".QZB"));
    EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{name + ".QZB"}) << length;  // and no temporary file
    // Removed so that the next pass finds its own file alone in the folder.
    ASSERT_TRUE(tpath::Remove(Out(name + ".QZB")));
  }
  // One more and ".QZB" makes it no file name: refused before anything is written.
  SetHeadless(m_out, std::string(252, 'n'));
  m_prompts->Answer(PromptKind::Message, IDOK, "is 252 characters long; with \".QZB\" it is no valid file name", "Error");
  m_doc.CreateLibrary(false);
  EXPECT_FALSE(m_doc.m_bLibraryWritten);
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{});
}

// The three files have no GUID line, one that is no guid, and one that lacks its last group. Each
// run starts with a new document, so the id can stay the same only if it is taken from the
// registry entry for the target path.
TEST_F(CreateLibraryTest, ALibraryIniWithoutAUsableGuidKeepsTheIdItIsRegisteredUnder) {
  struct Case {
    const char* guidLine;
  } const kCases[] = {{""}, {"GUID=not a guid\r\n"}, {"GUID={3B6C1F0A-92D4-4E7B-8A15}\r\n"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.guidLine);
    const std::string ini = File("guidless.ini");
    WriteText(ini, "[misc]\r\nName=Guidless\r\nTemp=" + m_out + "\r\n" + c.guidLine);
    std::vector<std::string> ids;
    for (int run = 0; run < 2; ++run) {  // a headless run each: a new document with a new id
      CTallowmereDoc doc;
      ASSERT_TRUE(doc.OnNewDocument());
      doc.WritePath("indicator", (m_bitmaps + "/").c_str());
      doc.ImportIni(ini.c_str());
      doc.CreateLibrary(false);
      ASSERT_TRUE(doc.m_bLibraryWritten);
      ids = RegisteredLibraries();
      ASSERT_EQ(ids.size(), 1u) << run;  // one entry for the file, run after run
      EXPECT_EQ(LibraryEntry(ids[0].c_str(), "Filename"), Out("Guidless.QZB"));
    }
    LibraryFile f(Out("Guidless.QZB"));
    ASSERT_TRUE(f.open);
    // The file comes from the second run, and its header must hold the single id that is
    // registered.
    EXPECT_TRUE(Val(f.Header().m_guid) == GuidOf(ids[0].c_str()));
    // Deletes the stored registry, so the next case starts without an entry for the same target.
    ASSERT_TRUE(tpath::Remove(File("registry/machine.reg")));
  }
  // A file registered under the ini's own id before keeps that id when the
  // ini loses it; another file is no match.
  const std::string ini = File("guidless.ini");
  // Two entries are prepared: one for a different file, which must not be used, and one for the
  // target written in another case, which must be found.
  RegisterLibrary(GuidOf(kWorldGuid), Out("other.QZB").c_str(), "Other", "Libraries");
  RegisterLibrary(GuidOf("{3B6C1F0A-92D4-4E7B-8A15-0C0FFEE5A1E0}"), Out("GUIDLESS.qzb").c_str(), "Guidless",
                  "Libraries");
  WriteText(ini, "[misc]\r\nName=Guidless\r\nTemp=" + m_out + "\r\n");
  CTallowmereDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  doc.WritePath("indicator", (m_bitmaps + "/").c_str());
  doc.ImportIni(ini.c_str());
  doc.CreateLibrary(false);
  EXPECT_TRUE(doc.m_LibraryGuid == GuidOf("{3B6C1F0A-92D4-4E7B-8A15-0C0FFEE5A1E0}"));
  // Still the two entries from above; the run took over the matching one and added none.
  EXPECT_EQ(RegisteredLibraries().size(), 2u);
  EXPECT_NE(m_log.Text().find("keeps the library id {3B6C1F0A-92D4-4E7B-8A15-0C0FFEE5A1E0}"), std::string::npos)
      << m_log.Text();
}

// The cases build on each other, so their order matters. With no setting or a zero the scale keeps
// its value: 12 at the start, and 3.5 in the last case, left from the case before.
TEST_F(CreateLibraryTest, ScaleFollowsANonZeroSetting) {
  SetHeadless(m_out, "Scaled");
  struct Case {
    const char* setting;
    float scale;
  } const kCases[] = {{nullptr, 12.0f}, {"0", 12.0f}, {"3.5", 3.5f}, {"0.0", 3.5f}};
  for (const Case& c : kCases) {
    if (c.setting) m_doc.m_Settings.WriteStr("Misc", "scale", c.setting);
    m_doc.CreateLibrary(false);
    EXPECT_EQ(m_doc.m_fScale, c.scale) << (c.setting ? c.setting : "none");
    ExpectValid(Out("Scaled.QZB"));
  }
}

// Textures without alpha move to the front and keep their order, so a, b, c becomes a, c, b.
// Objects refer to textures by position, so one built before the sort has to be built again.
TEST_F(CreateLibraryTest, TexturesAreSortedByAlphaAndObjectsBuiltBeforeAreRebuilt) {
  for (const char* name : {"a.tga", "b.tga", "c.tga"}) AddTexture(name, TextureTypeFlags::kFairway);
  // The flags are assigned outright, so the result does not depend on what AddTexture set.
  dynamic_cast<CLibTexture*>(m_doc.m_Textures[0])->m_RenderProps.m_flags = TextureRenderFlags::kWrap;
  dynamic_cast<CLibTexture*>(m_doc.m_Textures[1])->m_RenderProps.m_flags =
      TextureRenderFlags::kWrap | TextureRenderFlags::kAlpha;
  dynamic_cast<CLibTexture*>(m_doc.m_Textures[2])->m_RenderProps.m_flags = TextureRenderFlags::kWrap;
  WriteText(File("hut.obj"), kTwoTextureSquare);  // textures a.tga and b.tga
  auto* hut = new CLibStructure;
  hut->Load(File("hut.obj").c_str());
  m_doc.m_Structures.Add(hut);
  ASSERT_NE(hut->GetPolyObject(), nullptr);  // built while b.tga is texture 1
  // Taken while b.tga is still at position 1; after the sort it is at position 2.
  const std::vector<uint8_t> stale = StoredForm(*hut);
  ASSERT_EQ(TextureNames(), (std::vector<std::string>{"a.tga", "b.tga", "c.tga"}));

  SetHeadless(m_out, "Sorted");
  m_doc.CreateLibrary(false);
  EXPECT_EQ(TextureNames(), (std::vector<std::string>{"a.tga", "c.tga", "b.tga"}));
  ExpectValid(Out("Sorted.QZB"));
  LibraryFile f(Out("Sorted.QZB"));
  ASSERT_TRUE(f.open);
  const char* names[] = {"a.tga", "c.tga", "b.tga"};
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> name = f.Payload(kTextureNames, i);
    // The stored name ends with one more byte, which is left out of the comparison.
    EXPECT_EQ(std::string(name.begin(), name.end() - 1), names[i]);
  }
  // The texture records follow the same new order as the names, so the one with alpha is the last.
  EXPECT_EQ(Val(f.Texture(2).m_renderProps.m_flags) & TextureRenderFlags::kAlpha, TextureRenderFlags::kAlpha);

  // The structure in the file is the one a fresh build gives now, not the stale one.
  CLibStructure fresh;
  // Loaded after the sort, so it finds the textures at their new positions.
  fresh.Load(File("hut.obj").c_str());
  EXPECT_EQ(f.Payload(kStructures, 0), StoredForm(fresh));
  // Without this difference the check above would also hold for a structure that was never
  // rebuilt.
  EXPECT_NE(f.Payload(kStructures, 0), stale);
}

// A folder with the name of the target makes opening the file fail. The command must then show the
// error alone, register nothing and leave the folder in place.
TEST_F(CreateLibraryTest, ATargetThatCannotBeOpenedGivesNoReport) {
  const std::string target = Out("locked.QZB");
  tpath::MakeDir(target);
  SetTarget(target);
  m_prompts->Answer(PromptKind::Message, IDOK, "Unable to open the file " + target, "Error");
  m_doc.OnCreateLibrary();  // no "Library Created"
  EXPECT_FALSE(m_doc.m_bLibraryWritten);
  EXPECT_EQ(RegisteredLibraries(), std::vector<std::string>{});
  EXPECT_TRUE(tpath::IsDirectory(target));
}

// The first run leaves a good library. The second needs the texture tool, whose folder does not
// exist, and ends with an exception that passes through CreateLibrary to the caller.
TEST_F(CreateLibraryTest, AMissingTextureToolEndsTheCommandAndKeepsThePreviousLibrary) {
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  SetHeadless(m_out, "Kept");
  m_doc.CreateLibrary(false);
  ExpectValid(Out("Kept.QZB"));
  const std::vector<uint8_t> before = ReadBytes(Out("Kept.QZB"));
  ASSERT_FALSE(before.empty());

  AddTexture("rock.tga", TextureTypeFlags::kPath);
  SetConvertToDDS(true);
  SetTextureToolFolder(File("no-tools").c_str());
  m_prompts->Answer(PromptKind::Message, IDOK, kTextureToolMissing, "Tallowmere");
  EXPECT_THROW(m_doc.CreateLibrary(false), CUserException);
  // The old file must be the same byte for byte, so the failed run cannot have written over it.
  EXPECT_EQ(ReadBytes(Out("Kept.QZB")), before);
  // The flag speaks for the latest run, so the success before it must not show through.
  EXPECT_FALSE(m_doc.m_bLibraryWritten);
  // After the exception the lock file stays in the folder, but no half-written library does.
  EXPECT_EQ(FilesIn(m_out), (std::vector<std::string>{".tallowmere.lock", "Kept.QZB"}));
}

// One tree from a binary .x file must give one record among the high-level trees and one
// thumbnail.
TEST_F(CreateLibraryTest, TheDocumentsTreesReachTheLibrary) {
  m_doc.SetPathName("", FALSE);
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  WriteBytes(File("oak.x"), BinaryTreeX());
  auto* tree = new CLib3DTree;
  tree->Load(File("oak.x").c_str());
  // The list gets the raw pointer; the local one is used again below to compare the tree with its
  // record.
  m_doc.m_Trees.Add(tree);
  SetHeadless(m_out, "Tree Library");
  ASSERT_TRUE(m_doc.CreateLibrary(false));
  ExpectValid(Out("Tree Library.QZB"));
  LibraryFile f(Out("Tree Library.QZB"));
  ASSERT_TRUE(f.open);
  EXPECT_EQ(f.Count(kTreesHigh), 1);
  ASSERT_NE(tree->GetPolyObject(), nullptr);
  // The record has exactly the size that the tree's poly object states for its stored form.
  EXPECT_EQ(f.Payload(kTreesHigh, 0).size(), tree->GetPolyObject()->StoredSize());
  EXPECT_EQ(f.Count(kTreeThumbs), 1);
}
