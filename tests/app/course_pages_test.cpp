/*
 * Drives the "Input/Output Files" and miscellaneous options pages of a library document through
 * their real widgets and checks what reaches the document's settings. The fixture opens a new
 * document in an editor for each test and keeps raw pointers to its view, sheet and two pages.
 * Most tests follow one path: put values in the settings, activate a page so that it loads them,
 * type or press a button, then activate another page so that the edits are written back. A setting
 * read before that second switch still has its old value. Dialogs block their caller, so their
 * answers are queued before the action that opens them.
 */
#include "editor/CoursePages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <memory>

#include "app/DocManager.h"
#include "app/InteractiveStart.h"
#include "app/MainFrame.h"
#include "app/TallowmereApp.h"
#include "editor/LightSheet.h"
#include "editor/QtText.h"
#include "editor/TallowmereView.h"
#include "library/Lights.h"
#include "library/TallowmereDoc.h"
#include "platform/win/Path.h"
#include "tests/editor/QtTestSupport.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using testing_support::PromptScript;

namespace {

// Both numbers serve as an index into view->Pages() and as the tab number given to SetActivePage,
// so the two orders have to agree.
constexpr int kInOutIndex = 7;
constexpr int kMiscIndex = 8;

// The editor with a real library document open in one view, and the
// application answering that document as the active one.
class CoursePagesTest : public ::testing::Test, public ActiveViewSource {
protected:
  // A failed ASSERT returns from here at once; the test body is then skipped, but TearDown still
  // runs and has to cope with a half-built fixture.
  void SetUp() override {
    ui_testing::App();
    m_editor = std::make_unique<CInteractiveEditor>(RUNTIME_CLASS(CTallowmereDoc));
    ASSERT_TRUE(m_editor->InitInstance());
    // From here on GetActiveView answers with view, which stays null until the document below has
    // opened.
    app.SetActiveViewSource(this);
    doc = dynamic_cast<CTallowmereDoc*>(m_editor->DocManager().OpenNewDocument(m_editor->LibraryTemplate()));
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<CTallowmereView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    sheet = dynamic_cast<CPropertySheet*>(view->Sheet());
    ASSERT_NE(sheet, nullptr);
    // The casts give null if the page order no longer matches the index constants, and the
    // assertion below stops the test before either pointer is used.
    inOut = dynamic_cast<CInOutFilesPage*>(view->Pages()[kInOutIndex]);
    misc = dynamic_cast<CMiscOptionsPage*>(view->Pages()[kMiscIndex]);
    ASSERT_TRUE(inOut && misc);
  }
  // The application lets go of the fixture first, then the editor is destroyed. Deletions that Qt
  // has put off are flushed last, so that no widget lingers into the next test.
  void TearDown() override {
    app.SetActiveViewSource(nullptr);
    m_editor.reset();
    ui_testing::FlushDeferredDeletes();
  }
  CView* GetActiveView() override { return view; }

  QLineEdit* Edit(CPropertyPage* page, int id) { return qobject_cast<QLineEdit*>(page->GetDlgItem(id)); }
  // A missing control gives a marker text instead of a null dereference, so the comparison fails
  // readably and the test goes on.
  QString Text(CPropertyPage* page, int id) {
    QLineEdit* edit = Edit(page, id);
    return edit ? edit->text() : QStringLiteral("<no control>");
  }
  // The ASSERT leaves only this helper, not the calling test. setText also works on a read-only
  // edit, so this cannot show whether a user could type there.
  void Type(CPropertyPage* page, int id, const char* text) {
    QLineEdit* edit = Edit(page, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromLatin1(text));
  }
  // A missing key reads as an empty string, just like a key stored empty; HasSetting tells the two
  // apart.
  std::string Setting(const char* section, const char* key) {
    return doc->m_Settings.ReadString(section, key, 300).c_str();
  }
  bool HasSetting(const char* section, const char* key) {
    // Section and key are joined with nothing between them, so "Misc" and "dgnleft" look for an
    // entry "Miscdgnleft", in either case of letters.
    CString joined = CString(section) + key;
    for (int i = 0; i < doc->m_Settings.GetSize(); ++i)
      if (doc->m_Settings[i]->key.CompareNoCase(joined) == 0) return true;
    return false;
  }
  void Misc(const char* key, const char* value) { doc->m_Settings.WriteStr("Misc", key, value); }

  testing_support::TempDir dir;
  testing_support::TempDir registryDir;
  // Has to stay below registryDir, whose path it reads when constructed. Members are destroyed in
  // reverse order, so this goes before the folder does.
  testing_support::ScopedEnv registry{"TALLOWMERE_REGISTRY", registryDir.path().c_str()};
  testing_support::ScopedEnv automatic{"TALLOWMERE_NONINTERACTIVE", "1"};
  std::unique_ptr<CInteractiveEditor> m_editor;
  CTallowmereApp app;
  // None of these pointers owns anything; they are set in SetUp and must not be used once the
  // editor is gone.
  CTallowmereDoc* doc = nullptr;
  CTallowmereView* view = nullptr;
  CPropertySheet* sheet = nullptr;
  CInOutFilesPage* inOut = nullptr;
  CMiscOptionsPage* misc = nullptr;
};

// Each row of "Input/Output Files": its edit, the setting it edits, its label.
struct RowCase {
  int editId;
  const char* section;
  const char* key;
};
// The stated size rejects an extra row, but a removed row would leave a zeroed entry with null
// strings, so change the number with the list. Ids cannot be worked out from the position: they
// are out of order, 1071 is absent, and row 1064 lives in another section.
constexpr RowCase kRows[22] = {
    {1056, "intermediate files", "Bitmaps 16"},
    {1057, "intermediate files", "Max Detail"},
    {1058, "intermediate files", "Dat File"},
    {1059, "intermediate files", "DGN File"},
    {1060, "intermediate files", "DXF Objects"},
    {1061, "intermediate files", "Hi LOD Objects"},
    {1065, "intermediate files", "Med LOD Objects"},
    {1066, "intermediate files", "Low LOD Objects"},
    {1062, "intermediate files", "Structure Objects"},
    {1063, "intermediate files", "Position File"},
    {1064, "paths 16bit", "Situation File"},
    {1067, "intermediate files", "Tournament Objects"},
    {1078, "intermediate files", "indicator"},
    {1068, "intermediate files", "Gallery Dir"},
    {1069, "intermediate files", "Reflection Dir"},
    {1070, "intermediate files", "Lighting Dir"},
    {1072, "intermediate files", "Coastline Dir"},
    {1073, "intermediate files", "DGN File Texture"},
    {1074, "intermediate files", "Hi LOD Objects Texture"},
    {1075, "intermediate files", "Structure Objects Texture"},
    {1076, "intermediate files", "Tournament Objects Texture"},
    {1077, "intermediate files", "Sounds"},
};

TEST_F(CoursePagesTest, TypingInAnEditMarksTheActiveDocumentModifiedAtOnce) {
  // Control ids are unique only within a page: 1056 occurs on both, so each case names the page as
  // well.
  const std::pair<int, int> cases[] = {{kInOutIndex, 1056}, {kInOutIndex, 1077}, {kMiscIndex, 1056},
                                       {kMiscIndex, 1123}, {kMiscIndex, 1076}};
  for (auto [index, id] : cases) {
    ASSERT_TRUE(sheet->SetActivePage(index));
    // Cleared after the switch, so that only the typing can set it again.
    doc->SetModifiedFlag(FALSE);
    Type(view->Pages()[static_cast<size_t>(index)], id, "7");
    EXPECT_TRUE(doc->IsModified()) << index << " " << id;
    // The value reaches the settings only when the page is saved.
    if (index == kInOutIndex) {
      // In the second case the page is already active, so the "7" typed into 1056 before is still
      // waiting in its edit.
      EXPECT_EQ(Setting("intermediate files", "Bitmaps 16"), "");
    }
  }
  // Loading the page is no edit.
  doc->SetModifiedFlag(FALSE);
  Misc("Course Name", "Loaded");
  // Loading changes the edit's text by program, which must not be taken for a user's change.
  misc->UpdateData(FALSE);
  EXPECT_EQ(Text(misc, 1056), "Loaded");
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(CoursePagesTest, LeavingInputOutputFilesWritesEveryRowIncludingEmptyOnes) {
  // Seeded with "old" so that a row the page fails to write is told apart from one written empty.
  for (const RowCase& row : kRows) doc->m_Settings.WriteStr(row.section, row.key, "old");
  ASSERT_TRUE(sheet->SetActivePage(kInOutIndex));
  for (const RowCase& row : kRows) EXPECT_EQ(Text(inOut, row.editId), "old") << row.key;
  // Each text ends in the row's own key, so two rows wired to each other's setting would be
  // caught: 1057 gets "C:\new\Max Detail".
  for (const RowCase& row : kRows) Type(inOut, row.editId, (std::string("C:\\new\\") + row.key).c_str());
  Type(inOut, 1068, "");  // Gallery Files cleared
  ASSERT_TRUE(sheet->SetActivePage(kMiscIndex));
  for (const RowCase& row : kRows) {
    std::string expected = row.editId == 1068 ? "" : std::string("C:\\new\\") + row.key;
    EXPECT_EQ(Setting(row.section, row.key), expected) << row.key;
  }
  // The empty string read above would also fit a deleted entry; this shows that the entry is still
  // there.
  EXPECT_TRUE(HasSetting("intermediate files", "Gallery Dir"));
  EXPECT_FALSE(inOut->IsModified());
}

TEST_F(CoursePagesTest, APageShownAgainLoadsTheSettingsAgain) {
  // The first visit loads an empty edit, so the later one tests a reload and not the first load.
  ASSERT_TRUE(sheet->SetActivePage(kInOutIndex));
  ASSERT_TRUE(sheet->SetActivePage(kMiscIndex));
  doc->WritePath("Sounds", "D:\\sounds");
  ASSERT_TRUE(sheet->SetActivePage(kInOutIndex));
  EXPECT_EQ(Text(inOut, 1077), "D:\\sounds");
}

TEST_F(CoursePagesTest, BrowseOffersTheRowsExtension) {
  struct Case {
    int button;
    int edit;
    const char* extension;
    const char* filter;
  } const cases[] = {
      {1034, 1068, "", "Paths Only |*.pth|"},           // Gallery Files, kind 19: a folder
      {1040, 1074, "TGA", "TGA files (*.TGA)|*.TGA|"},  // Object Textures
      {1022, 1056, "QZB", "QZB files (*.QZB)|*.QZB|"},  // Library, kind 9
      {1025, 1059, "OBJ", "OBJ files (*.OBJ)|*.OBJ|"},  // Terrain Files, kind 3
  };
  ASSERT_TRUE(sheet->SetActivePage(kInOutIndex));
  for (const Case& c : cases) {
    // Entries are looked up by the id of their Browse button, not by that of the edit.
    EXPECT_EQ(inOut->GetEntryExtension(c.button), c.extension);
    Type(inOut, c.edit, "C:\\start");
    // A new script in each round starts with an empty history, so exactly one request is expected
    // below.
    PromptScript script;
    script->Choose(PromptKind::ChooseFolder, {CString("C:\\picked")});
    auto* browse = qobject_cast<QPushButton*>(inOut->GetDlgItem(c.button));
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->text(), "Browse");
    browse->click();
    ASSERT_EQ(script->History().size(), 1u) << c.button;
    const FileDialogRequest& asked = script->History()[0].file;
    EXPECT_EQ(asked.defaultExt, c.extension) << c.button;
    EXPECT_EQ(asked.filter, c.filter) << c.button;
    // An empty extension marks a folder row. The file dialog needs some file name there, so a
    // placeholder is appended to the starting folder.
    EXPECT_EQ(asked.fileName, *c.extension ? "C:\\start" : "C:\\start\\CHOOSE A FOLDER, NOT A FILE");
    EXPECT_EQ(Text(inOut, c.edit), "C:\\picked");
  }
  // Cancel leaves the edit; nothing reaches the settings before the page is saved.
  PromptScript script;
  script->Cancel(PromptKind::ChooseFolder);
  qobject_cast<QPushButton*>(inOut->GetDlgItem(1043))->click();
  EXPECT_EQ(Text(inOut, 1077), "");
  // Edit 1056 still shows the "C:\picked" chosen in the loop, yet its setting is empty.
  EXPECT_EQ(Setting("intermediate files", "Bitmaps 16"), "");
  EXPECT_EQ(inOut->FindEntry(1037), -1);
  // The "not found" result of FindEntry can be passed straight on: it gives -1 again.
  EXPECT_EQ(inOut->GetEditId(-1), -1);
  EXPECT_FALSE(inOut->OnCommand(1056, 0x300));  // an edit's change notification is not a Browse
}

TEST_F(CoursePagesTest, MiscLoadsItsDefaultsAndLeavingStoresThemInFloatForm) {
  // A stored 0 lies below the smallest scale the page accepts, so the page shows 12 in its place.
  Misc("scale", "0");
  Misc("patch width", "64");
  Misc("Course Name", "Links");
  ASSERT_TRUE(sheet->SetActivePage(kMiscIndex));
  EXPECT_EQ(Text(misc, 1076), "12");
  EXPECT_EQ(Text(misc, 1077), "1");  // tree shadow diffuse, missing: the page's 1.0
  // The control is hidden but still takes part in loading and saving, as the stored value below
  // shows. isVisibleTo asks about the control within its page, whether or not the window itself is
  // on screen.
  EXPECT_FALSE(misc->GetDlgItem(1077)->isVisibleTo(misc));
  EXPECT_TRUE(misc->GetDlgItem(1076)->isVisibleTo(misc));
  EXPECT_EQ(Text(misc, 1063), "64");
  EXPECT_EQ(Text(misc, 1056), "Links");
  EXPECT_EQ(Text(misc, 1064), "0");
  ASSERT_TRUE(sheet->SetActivePage(0));
  // Floating-point values are stored with six decimals, so "12" in the edit becomes "12.000000";
  // whole numbers and texts are stored as shown.
  EXPECT_EQ(Setting("Misc", "scale"), "12.000000");
  EXPECT_EQ(Setting("Misc", "Tree shadow diffuse"), "1.000000");
  EXPECT_EQ(Setting("Misc", "patch width"), "64");
  EXPECT_EQ(Setting("Misc", "course width"), "0");
  EXPECT_EQ(Setting("Misc", "Course Name"), "Links");
  // Empty Dgn texts are not written.
  EXPECT_FALSE(HasSetting("Misc", "dgnleft"));
}

TEST_F(CoursePagesTest, MiscRefusesABadValueAndKeepsTheSettings) {
  struct Case {
    int id;
    const char* text;
    const char* message;
  } const cases[] = {
      {1076, "0", "Please enter a number between 1e-05 and 10000."},
      {1076, "10001", "Please enter a number between 1e-05 and 10000."},
      {1076, "twelve", "Please enter a number."},
      {1063, "-1", "Please enter an integer between 0 and 2147483647."},
      {1064, "12.5", "Please enter an integer."},
  };
  Misc("scale", "3.000000");
  Misc("Course Name", "Old");
  for (const Case& c : cases) {
    ASSERT_TRUE(sheet->SetActivePage(kMiscIndex));
    // A valid change beside the bad one: the refusal has to hold back both, so the name must stay
    // "Old" in the settings.
    Type(misc, 1056, "New");
    Type(misc, c.id, c.text);
    {
      PromptScript script;
      script->Answer(PromptKind::Message, IDOK, c.message);
      EXPECT_FALSE(sheet->SetActivePage(kInOutIndex)) << c.text;
    }
    EXPECT_EQ(sheet->currentIndex(), kMiscIndex);
    EXPECT_EQ(Setting("Misc", "scale"), "3.000000") << c.text;
    EXPECT_EQ(Setting("Misc", "Course Name"), "Old") << c.text;
    // The refused switch gave the other page no window.
    EXPECT_FALSE(inOut->HasWindow());
    // Puts a valid value back, so that the next round has one bad field only and the switch after
    // the loop can succeed.
    Type(misc, c.id, c.id == 1076 ? "3" : "0");
  }
  EXPECT_TRUE(sheet->SetActivePage(kInOutIndex));
  EXPECT_EQ(Setting("Misc", "Course Name"), "New");
}

TEST_F(CoursePagesTest, ResetEmptiesTheDgnFieldsAndDeletesTheDatFile) {
  std::string dat = dir.file("course.dat");
  testing_support::WriteText(dat, "terrain");
  doc->WritePath("Dat File", dat.c_str());
  const char* keys[4] = {"dgnleft", "dgntop", "dgnright", "dgnbottom"};
  for (const char* key : keys) Misc(key, "100");
  ASSERT_TRUE(sheet->SetActivePage(kMiscIndex));
  for (int id = 1057; id <= 1060; ++id) {
    EXPECT_EQ(Text(misc, id), "100");
    EXPECT_TRUE(Edit(misc, id)->isReadOnly());
  }
  Type(misc, 1056, "Typed before reset");
  qobject_cast<QPushButton*>(misc->GetDlgItem(CMiscOptionsPage::kResetButton))->click();
  for (int id = 1057; id <= 1060; ++id) EXPECT_EQ(Text(misc, id), "") << id;
  // The settings are emptied at once, without leaving the page.
  for (const char* key : keys) EXPECT_EQ(Setting("Misc", key), "") << key;
  EXPECT_FALSE(tpath::Exists(dat));
  EXPECT_TRUE(misc->IsModified());
  EXPECT_EQ(Text(misc, 1056), "Typed before reset");  // saved first, so not lost
  // Leaving saves the page once more; the old "100" must not come back from its fields.
  ASSERT_TRUE(sheet->SetActivePage(kInOutIndex));
  for (const char* key : keys) EXPECT_EQ(Setting("Misc", key), "") << key;
  // A second Reset without a Dat file deletes nothing and asks nothing.
  ASSERT_TRUE(sheet->SetActivePage(kMiscIndex));
  misc->OnReset();
  // The path stays in the settings although its file is gone, which is the state the second Reset
  // met.
  EXPECT_EQ(Setting("intermediate files", "Dat File"), dat);
}

// The Dgn fields take no typing and look it: on the page's face colour, where
// the fields one types into are white.
TEST_F(CoursePagesTest, TheDgnFieldsLookReadOnly) {
  Misc("dgnleft", "100");
  ASSERT_TRUE(sheet->SetActivePage(kMiscIndex));
  QLineEdit* dgn = Edit(misc, 1057);
  QLineEdit* name = Edit(misc, 1056);
  EXPECT_TRUE(dgn->isReadOnly());
  EXPECT_EQ(dgn->palette().color(QPalette::Base), dgn->palette().color(QPalette::Window));
  EXPECT_FALSE(name->isReadOnly());
  EXPECT_NE(name->palette().color(QPalette::Base), dgn->palette().color(QPalette::Base));
  dgn->setFocus();
  // A real key event is needed here, since setText would get past the read-only state.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
  QApplication::sendEvent(dgn, &key);
  EXPECT_EQ(dgn->text(), "100");
}

TEST_F(CoursePagesTest, SavingTheDocumentWritesAPageNotLeftAndSkipsANeverShownPage) {
  // A 0 gives the page away: had it been loaded and saved, the setting would now read "12.000000".
  Misc("scale", "0");
  ASSERT_TRUE(sheet->SetActivePage(kInOutIndex));
  Type(inOut, 1077, "C:\\sounds");
  std::string path = dir.file("lib.tlb");
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  EXPECT_EQ(Setting("intermediate files", "Sounds"), "C:\\sounds");
  EXPECT_EQ(Setting("Misc", "scale"), "0");
  EXPECT_FALSE(HasSetting("Misc", "Tree shadow diffuse"));
  EXPECT_FALSE(misc->HasWindow());
}

TEST_F(CoursePagesTest, MiscOkSavesTheFieldsAsTheyAre) {
  ASSERT_TRUE(sheet->SetActivePage(kMiscIndex));
  misc->m_strCourseName = "From the field";
  misc->m_fScale = 2.5f;
  // The fields go to the settings without the edits being read first, which would overwrite the
  // two values just assigned.
  misc->OnOK();
  EXPECT_EQ(Setting("Misc", "Course Name"), "From the field");
  EXPECT_EQ(Setting("Misc", "scale"), "2.500000");
}

TEST_F(CoursePagesTest, LightsOpensTheSevenLightPagesAndOkSavesAColour) {
  CLightPage* first = doc->GetLightPage(139);
  ASSERT_NE(first, nullptr);
  first->m_nColor[0] = 10;
  first->m_nColor[1] = 20;
  first->m_nColor[2] = 30;
  first->m_bEnabled = 1;
  doc->GetLightPage(140)->m_bEnabled = 0;
  ASSERT_TRUE(sheet->SetActivePage(kMiscIndex));
  struct Seen {
    QString title;
    QStringList tabs;
    QString red;
    // Each flag starts as the opposite of what is expected, so a dialog that never opened fails
    // the checks.
    bool greenEnabled = false;
    bool secondColorEnabled = true;
    bool refusedKeptOpen = false;
  } seen;
  {
    PromptScript script;
    script->Answer(PromptKind::Message, IDOK, "Please enter an integer between -255 and 255.");
    // Has to exist before OnLights, which does not return until the dialog is closed.
    ui_testing::ModalDriver driver([&](QWidget* modal) {
      auto* dialog = qobject_cast<CLightSheet*>(modal);
      if (!dialog) {
        // An unexpected window is closed, as OnLights would otherwise wait for it without end.
        modal->close();
        return;
      }
      seen.title = dialog->windowTitle();
      CPropertySheet* lights = dialog->Sheet();
      for (int i = 0; i < lights->count(); ++i) seen.tabs << lights->tabText(i);
      CPropertyPage* page = lights->GetPage(0);
      seen.red = qobject_cast<QLineEdit*>(page->GetDlgItem(1090))->text();
      seen.greenEnabled = page->GetDlgItem(1091)->isEnabled();
      // The visit creates the second page's controls, and also makes OK save that light, unlike
      // the pages never shown.
      lights->SetActivePage(1);
      seen.secondColorEnabled = lights->GetPage(1)->GetDlgItem(1090)->isEnabled();
      lights->SetActivePage(0);
      auto* green = qobject_cast<QLineEdit*>(page->GetDlgItem(1091));
      // The button's object name is its command id written as a number.
      auto* ok = dialog->findChild<QPushButton*>(QString::number(IDOK));
      // One above the upper limit of 255, so OK brings up the queued message and the dialog stays
      // open.
      green->setText("256");
      ok->click();
      seen.refusedKeptOpen = dialog->isVisible();
      green->setText("200");
      // This time the value is accepted and the dialog closes, which lets OnLights return.
      ok->click();
    });
    misc->OnLights();
  }
  EXPECT_EQ(seen.title, "Lights");
  EXPECT_EQ(seen.tabs, (QStringList{"Course Light 1", "Course Light 2", "Course Light 3", "Course Light 4",
                                    "Course Light 5", "Tree Light", "Tree Light for low LOD trees"}));
  EXPECT_EQ(seen.red, "10");
  EXPECT_TRUE(seen.greenEnabled);
  EXPECT_FALSE(seen.secondColorEnabled);  // a disabled light's controls follow its Enabled box
  EXPECT_TRUE(seen.refusedKeptOpen);
  // Red and blue are the values set at the start; only green was typed.
  EXPECT_EQ(Setting("Light139", "color"), "10,200,30");
  EXPECT_EQ(first->m_nColor[1], 200);
  EXPECT_EQ(Setting("Light140", "enabled"), "0");
  EXPECT_EQ(Setting("Light144", "enabled"), "");  // never shown: not saved
}

}  // namespace
