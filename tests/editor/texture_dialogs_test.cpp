/*
 * Tests the terrain texture, render and object texture dialogs, which turn flag words into radios
 * and check boxes and back. A test loads a texture's values with OnInitDialog, changes controls by
 * id, and compares the texture after OnOK or OnCancel. The dialogs differ in what they do to bits
 * without a control: the type and render words are rebuilt from the controls and lose them, while
 * the leaf box changes a single bit. Some buttons save to the texture or the document before OK,
 * so Cancel does not undo everything. Prompts are queued and drivers created before the call that
 * needs them.
 */
#include "editor/TextureDialogs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include "editor/BallBehaviourSheet.h"
#include "editor/ObjectDialogs.h"
#include "editor/SoundDialogs.h"
#include "shared/TextureFlags.h"
#include "tests/editor/DialogTestSupport.h"

using namespace testing_support;

namespace {

using TextureDialogsTest = DialogTest;

// The id of the checked type radio, 0 for none.
int CheckedType(const CDialog& dialog) {
  int checked = 0;
  // Once two radios are found checked the value becomes -1, and since -1 counts as true it stays
  // there for a third. A group that lost its exclusivity therefore cannot pass for a valid id.
  for (UINT id : CTexturePropsDlg::kTypeRadioIds)
    if (IsChecked(dialog, static_cast<int>(id))) checked = checked ? -1 : static_cast<int>(id);
  return checked;
}

// OnOK does not mask the old word but builds a new one from the checked radio and the ticked
// boxes. So 0x2 | 0x8 loads as radio 1019 and is saved as 0x2 alone, while 0x10 | 0x20 | 0x100 has
// a control for each bit and comes back as 0x130.
TEST_F(TextureDialogsTest, TypeWordLoadsTheFirstMatchingRadioAndOkKeepsOnlyTheShownBits) {
  struct Case {
    uint32_t word;
    int radio;
    std::vector<int> ticked;
    uint32_t saved;
  } const cases[] = {
      {0x2 | 0x8, 1019, {}, 0x2},                     // Rough before Sand
      {0x1 | 0x4000 | 0x40000, 1018, {}, 0x1},        // bits outside the table are lost
      {0, 1033, {}, 0},                               // "Other (non terrain)"
      {0x4000, 1033, {}, 0},
      {0x10 | 0x20 | 0x100, 1022, {1034, 1036}, 0x130},
      {0x80000000u | 0x800 | 0x400, 1032, {1038, 1039}, 0x80000c00u},
      {0x20000 | 0x80 | 0x200, 1023, {1035, 1037}, 0x20280},
  };
  for (const Case& c : cases) {
    CLibTexture* texture = AddTexture("t.tga", c.word);
    CTexturePropsDlg dialog(texture, nullptr);
    dialog.OnInitDialog();
    EXPECT_EQ(CheckedType(dialog), c.radio) << std::hex << c.word;
    for (int id : {1034, 1035, 1036, 1037, 1038, 1039}) {
      const bool expected = std::find(c.ticked.begin(), c.ticked.end(), id) != c.ticked.end();
      EXPECT_EQ(IsChecked(dialog, id), expected) << std::hex << c.word << " box " << std::dec << id;
    }
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(texture->m_nType, c.saved) << std::hex << c.word;
  }
}

TEST_F(TextureDialogsTest, TheChosenTypeAndTickedPropertiesMakeTheTypeWord) {
  CLibTexture* texture = AddTexture("t.tga", TextureTypeFlags::kFairway | TextureTypeFlags::kHazard);
  CTexturePropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  // Checking this radio releases Fairway, so the old type bit must be missing from the result: 0x4
  // from the radio, 0x200 from box 1037 and 0x800 from box 1039 give 0xa04.
  SetChecked(dialog, 1020, true);   // Green
  SetChecked(dialog, 1036, false);  // Hazard off
  SetChecked(dialog, 1037, true);   // Dropable
  SetChecked(dialog, 1039, true);   // Ball Disapears
  SetText(dialog, CTexturePropsDlg::kDescriptionId, "Green, fast");
  dialog.OnOK();
  EXPECT_EQ(texture->m_nType, 0x4u | 0x200u | 0x800u);
  EXPECT_EQ(texture->m_strDescription, "Green, fast");
}

TEST_F(TextureDialogsTest, OtherTerrainEnablesTheTintEditsAndEveryOtherTypeDisablesThem) {
  CLibTexture* texture = AddTexture("t.tga", TextureTypeFlags::kOtherTerrain);
  texture->SetRippleTint(1, 2, 3);
  CTexturePropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  EXPECT_EQ(TextOf(dialog, CTexturePropsDlg::kRedId), "1");
  EXPECT_EQ(TextOf(dialog, CTexturePropsDlg::kGreenId), "2");
  EXPECT_EQ(TextOf(dialog, CTexturePropsDlg::kBlueId), "3");
  auto enabled = [&] {
    return EditOf(dialog, CTexturePropsDlg::kRedId)->isEnabled() &&
           EditOf(dialog, CTexturePropsDlg::kGreenId)->isEnabled() &&
           EditOf(dialog, CTexturePropsDlg::kBlueId)->isEnabled();
  };
  EXPECT_TRUE(enabled());
  // Leaving the type switches the edits off and clicking 1023 brings them back, so the state
  // follows the current radio and not only the type that was loaded.
  Click(dialog, 1024);  // Water
  EXPECT_FALSE(EditOf(dialog, CTexturePropsDlg::kRedId)->isEnabled());
  Click(dialog, 1023);
  EXPECT_TRUE(enabled());
  SetText(dialog, CTexturePropsDlg::kGreenId, "200");
  dialog.OnOK();
  EXPECT_EQ(texture->m_nRippleTint[1], 200);

  // A second dialog covers the state set while loading: with Rough the edits are disabled before
  // anything is clicked.
  CLibTexture* rough = AddTexture("r.tga", TextureTypeFlags::kRough);
  CTexturePropsDlg other(rough, nullptr);
  other.OnInitDialog();
  EXPECT_FALSE(EditOf(other, CTexturePropsDlg::kBlueId)->isEnabled());
}

TEST_F(TextureDialogsTest, ATintOutOfRangeIsRefusedAndTheTextureKept) {
  struct Case {
    int id;
    const char* text;
    const char* message;
  } const cases[] = {
      {CTexturePropsDlg::kRedId, "256", "Please enter an integer between 0 and 255."},
      {CTexturePropsDlg::kGreenId, "-1", "Please enter an integer between 0 and 255."},
      {CTexturePropsDlg::kBlueId, "blue", "Please enter an integer."},
  };
  for (const Case& c : cases) {
    CLibTexture* texture = AddTexture("t.tga", TextureTypeFlags::kOtherTerrain);
    texture->m_strDescription = "before";
    CTexturePropsDlg dialog(texture, nullptr);
    dialog.OnInitDialog();
    // Gives the refused OK a changed type to hold back. It also disables the tint edits, as the
    // test above shows, so the ranges are checked even for fields that are switched off.
    Click(dialog, 1024);
    SetText(dialog, CTexturePropsDlg::kDescriptionId, "after");
    SetText(dialog, c.id, c.text);
    m_prompts->Answer(PromptKind::Message, IDOK, c.message);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), 0) << c.text;
    EXPECT_EQ(texture->m_nType, TextureTypeFlags::kOtherTerrain) << c.text;
    EXPECT_EQ(texture->m_strDescription, "before") << c.text;
    EXPECT_EQ(texture->m_nRippleTint[0], CLibTexture::kDefaultRippleTint[0]);
  }
  EXPECT_TRUE(m_prompts->AllConsumed());
}

TEST_F(TextureDialogsTest, CancelChangesNothing) {
  // 0x40000 has no control and would be lost on OK. Finding it afterwards shows that Cancel does
  // not rebuild the word at all.
  CLibTexture* texture = AddTexture("t.tga", TextureTypeFlags::kSand | 0x40000);
  texture->m_strDescription = "sand";
  CTexturePropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  SetChecked(dialog, 1018, true);
  SetText(dialog, CTexturePropsDlg::kDescriptionId, "fairway");
  dialog.OnCancel();
  EXPECT_EQ(dialog.result(), IDCANCEL);
  EXPECT_EQ(texture->m_nType, TextureTypeFlags::kSand | 0x40000);
  EXPECT_EQ(texture->m_strDescription, "sand");
}

TEST_F(TextureDialogsTest, TerrainCollisionsSavesTheTypeFirstSoTheSheetFollowsIt) {
  CLibTexture* texture = AddTexture("t.tga", TextureTypeFlags::kFairway);
  CTexturePropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  // This choice exists only in the control until the button is clicked. The button has to store it
  // before it opens the sheet, or the sheet would still work on a fairway.
  SetChecked(dialog, 1021, true);  // Sand
  int pages = 0;
  QString caption;
  // The values are copied out while the sheet is open, because the test has no access to it once
  // Click returns.
  DialogDriver<CBallBaviorSheet> driver([&](CBallBaviorSheet& sheet) {
    pages = sheet.GetPageCount();
    caption = sheet.windowTitle();
  });
  Click(dialog, CTexturePropsDlg::kTerrainCollisionsId);
  EXPECT_TRUE(driver.opened);
  EXPECT_EQ(pages, 4);
  EXPECT_EQ(caption, "Ball Properties");
  EXPECT_EQ(texture->m_nType, TextureTypeFlags::kSand);
  // What the button saved stays after Cancel.
  dialog.OnCancel();
  EXPECT_EQ(texture->m_nType, TextureTypeFlags::kSand);
}

TEST_F(TextureDialogsTest, ObjectCollisionsChangesOnlyTheCollisionRectangle) {
  CLibTexture* texture = AddTexture("t.tga", TextureTypeFlags::kFairway);
  CTexturePropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  DialogDriver<CObjectRectPropsDlg> driver([](CObjectRectPropsDlg& rect) {
    rect.SoundList()->setCurrentIndex(3);
    rect.OnOK();
  });
  Click(dialog, CTexturePropsDlg::kObjectCollisionsId);
  EXPECT_TRUE(driver.opened);
  EXPECT_EQ(texture->m_ObjRect.m_sound.GetId(), 802);
  // The first lie keeps its empty sound. The object texture dialog behaves differently for leaves,
  // where the same edit also sets that lie.
  EXPECT_EQ(texture->m_Lies[0].m_Sound.GetId(), -1);
}

TEST_F(TextureDialogsTest, RenderPropsButtonOpensTheRenderDialogWithoutSaving) {
  CLibTexture* texture = AddTexture("t.tga", TextureTypeFlags::kFairway);
  CTexturePropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  // An unsaved edit that must still be unsaved after the button. Unlike the terrain collisions
  // button, this one does not store the type first.
  SetChecked(dialog, 1019, true);
  DialogDriver<CRenderPropsDlg> driver;
  Click(dialog, CTexturePropsDlg::kRenderPropsId);
  EXPECT_TRUE(driver.opened);
  EXPECT_EQ(texture->m_nType, TextureTypeFlags::kFairway);
}

// Render properties.

int CheckedOf(const CDialog& dialog, const UINT (&ids)[6]) {
  int checked = 0;
  for (UINT id : ids)
    if (IsChecked(dialog, static_cast<int>(id))) checked = checked ? -1 : static_cast<int>(id);
  return checked;
}

// Where several address bits are set the last one wins, the reverse of the type radios: 0x2 | 0x8
// checks 1020 and is saved as 0x8. Among the kinds, 0x100 gives way to 0x400. Radio 1027 stands
// for no kind bit and adds nothing to the saved word. In the last case the controls cover all nine
// bits, so the word returns unchanged.
TEST_F(TextureDialogsTest, RenderFlagsLoadIntoTheRadiosAndBoxesAndOkRebuildsTheWord) {
  struct Case {
    uint32_t flags;
    int address;  // checked radio id, 0 for none
    int kind;
    uint32_t saved;
  } const cases[] = {
      {0x2 | 0x8, 1020, 1027, 0x8},                  // the last set address bit decides
      {0x2 | 0x40000 | 0x100000, 1018, 1027, 0x2},   // hidden bits are cleared
      {0x1 | 0x100 | 0x400, 0, 1026, 0x1 | 0x400},   // no address, Ocean
      {0x80 | 0x2000 | 0x800 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x80000 | 0x40, 1023, 1029,
       0x80 | 0x2000 | 0x800 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x80000 | 0x40},
  };
  for (const Case& c : cases) {
    CLibTexture* texture = AddTexture("t.tga");
    texture->m_RenderProps.m_flags = c.flags;
    // 2.5 has an exact binary form, so the trip through the text field can be compared for
    // equality.
    texture->m_RenderProps.m_treeRadius = 2.5f;
    CRenderPropsDlg dialog(texture, nullptr);
    dialog.OnInitDialog();
    EXPECT_EQ(CheckedOf(dialog, CRenderPropsDlg::kAddressRadioIds), c.address) << std::hex << c.flags;
    EXPECT_EQ(CheckedOf(dialog, CRenderPropsDlg::kKindRadioIds), c.kind) << std::hex << c.flags;
    EXPECT_EQ(IsChecked(dialog, 1085), (c.flags & 0x1) != 0);
    EXPECT_EQ(IsChecked(dialog, 1112), (c.flags & 0x80000) != 0);
    EXPECT_EQ(TextOf(dialog, CRenderPropsDlg::kTreeRadiusId), "2.5");
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(FlagsOf(texture->m_RenderProps), c.saved) << std::hex << c.flags;
    EXPECT_EQ(RadiusOf(texture->m_RenderProps), 2.5f);
  }
}

TEST_F(TextureDialogsTest, RenderDialogTakesTheEditedControls) {
  CLibTexture* texture = AddTexture("t.tga");
  texture->m_RenderProps.m_flags = TextureRenderFlags::kWrap;
  CRenderPropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  // Takes the place of the wrap mode loaded above, whose bit must not appear in the result. The
  // four controls together give 0x10a10.
  SetChecked(dialog, 1021, true);  // Border
  SetChecked(dialog, 1025, true);  // Stream
  SetChecked(dialog, 1105, true);  // Double Sided
  SetChecked(dialog, 1111, true);  // Structure
  SetText(dialog, CRenderPropsDlg::kTreeRadiusId, "7.25");
  dialog.OnOK();
  EXPECT_EQ(FlagsOf(texture->m_RenderProps), 0x10u | 0x200u | 0x800u | 0x10000u);
  EXPECT_EQ(RadiusOf(texture->m_RenderProps), 7.25f);
}

TEST_F(TextureDialogsTest, RenderCancelLeavesTheTexture) {
  CLibTexture* texture = AddTexture("t.tga");
  // Pairs an address bit with one that OK would clear, so a rebuilt word would be noticed even
  // without the ticked box.
  texture->m_RenderProps.m_flags = 0x2 | 0x40000;
  CRenderPropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  SetChecked(dialog, 1085, true);
  dialog.OnCancel();
  EXPECT_EQ(FlagsOf(texture->m_RenderProps), 0x2u | 0x40000u);
}

// A refused OK behaves differently here than in the type dialog. The dialog stays open with result
// 0, but the working copy is still assigned: the flags go from 0x40002 to the rebuilt 0x2, while
// the radius keeps its loaded 1.0f because the text could not be read. Code that calls this dialog
// cannot take a refusal to mean an untouched texture.
TEST_F(TextureDialogsTest, ATreeRadiusThatIsNoNumberIsRefusedYetTheWorkingCopyReachesTheTexture) {
  CLibTexture* texture = AddTexture("t.tga");
  texture->m_RenderProps.m_flags = 0x2 | 0x40000;
  texture->m_RenderProps.m_treeRadius = 1.0f;
  CRenderPropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  SetText(dialog, CRenderPropsDlg::kTreeRadiusId, "wide");
  m_prompts->Answer(PromptKind::Message, IDOK, "Please enter a number.");
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), 0);
  // The copy as the dialog loaded it: its flags rebuilt from the controls.
  EXPECT_EQ(FlagsOf(texture->m_RenderProps), 0x2u);
  EXPECT_EQ(RadiusOf(texture->m_RenderProps), 1.0f);
  EXPECT_TRUE(m_prompts->AllConsumed());
}

TEST_F(TextureDialogsTest, GrassPathShowsOnlyAnIndexInsideTheDocumentsList) {
  const std::string grass = File("tuft.tga");
  WriteTga(grass, 8, 8, 32);
  const int index = m_doc.AddEffectTexture(grass.c_str());
  ASSERT_EQ(index, 0);
  // The full path, shown with "/" whatever the item keeps.
  const QString path = QString::fromStdString(grass);
  struct Case {
    int16_t grass;
    QString shown;
  } const cases[] = {{-1, ""}, {1, ""}, {5, ""}, {0, path}};
  // The list holds one texture, so 0 is the only valid index and 1 is the first past the end. Both
  // that and -1 must leave the field empty.
  for (const Case& c : cases) {
    CLibTexture* texture = AddTexture("t.tga");
    texture->m_RenderProps.m_grassEffect = c.grass;
    CRenderPropsDlg dialog(texture, nullptr);
    dialog.OnInitDialog();
    EXPECT_EQ(TextOf(dialog, CRenderPropsDlg::kGrassPathId), c.shown) << c.grass;
    // A field that takes no typing, and looks it.
    QLineEdit* field = EditOf(dialog, CRenderPropsDlg::kGrassPathId);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->palette().color(QPalette::Base), field->palette().color(QPalette::Window));
  }
}

TEST_F(TextureDialogsTest, ResetGrassAnsweredNoKeepsItAndYesStoresNoneOnOk) {
  const std::string grass = File("tuft.tga");
  WriteTga(grass, 8, 8, 32);
  m_doc.AddEffectTexture(grass.c_str());
  CLibTexture* texture = AddTexture("t.tga");
  texture->m_RenderProps.m_grassEffect = 0;
  CRenderPropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  m_prompts->Answer(PromptKind::Question, IDNO, "Are you Sure?", "Warning");
  dialog.OnResetGrass();
  // The answer acts on the dialog's working copy. After Yes the path is cleared at once, but the
  // texture keeps index 0 until OnOK stores -1.
  EXPECT_EQ(GrassOf(dialog.WorkingCopy()), 0);
  EXPECT_FALSE(TextOf(dialog, CRenderPropsDlg::kGrassPathId).isEmpty());
  m_prompts->Answer(PromptKind::Question, IDYES, "Are you Sure?", "Warning");
  dialog.OnResetGrass();
  EXPECT_TRUE(TextOf(dialog, CRenderPropsDlg::kGrassPathId).isEmpty());
  EXPECT_EQ(GrassOf(texture->m_RenderProps), 0);  // not before OK
  dialog.OnOK();
  EXPECT_EQ(GrassOf(texture->m_RenderProps), -1);
}

TEST_F(TextureDialogsTest, ChangeGrassAddsTheFileToTheDocumentAtOnceAndStoresItsIndex) {
  const std::string first = File("first.tga"), tuft = File("tuft.tga");
  WriteTga(first, 8, 8, 32);
  WriteTga(tuft, 8, 8, 32);
  // Occupies index 0, so the chosen file gets 1 and cannot be confused with a value that merely
  // defaulted to zero.
  m_doc.AddEffectTexture(first.c_str());
  CLibTexture* texture = AddTexture("t.tga");
  CRenderPropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  m_prompts->Choose(PromptKind::OpenFile, {tuft.c_str()});
  dialog.OnChangeGrass();
  EXPECT_EQ(m_prompts->History().back().file.flags, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
  ASSERT_EQ(m_doc.m_GrassTextures.GetSize(), 2);
  EXPECT_EQ(GrassOf(dialog.WorkingCopy()), 1);
  EXPECT_EQ(TextOf(dialog, CRenderPropsDlg::kGrassPathId), QString::fromStdString(tuft));
  // Cancel drops the working copy with its index, but it does not take back the texture already
  // added to the document.
  dialog.OnCancel();
  // The document keeps the texture; the texture does not take it.
  EXPECT_EQ(m_doc.m_GrassTextures.GetSize(), 2);
  EXPECT_EQ(GrassOf(texture->m_RenderProps), -1);
}

// Textures of 3D objects.

TEST_F(TextureDialogsTest, LeafBoxSetsAndClearsOnlyTheClampBit) {
  // The clamp bit is 0x8. Clearing the box turns 0x9 into 0x1, and ticking it turns 0x40002 into
  // 0x4000a. The bit 0x40000, which the render dialog would clear, has to survive here.
  struct Case {
    uint32_t flags;
    bool leaf;
    bool tick;
    uint32_t saved;
  } const cases[] = {
      {0x8 | 0x1, true, false, 0x1},
      {0x2 | 0x40000, false, true, 0x2 | 0x8 | 0x40000},
      {0x8, true, true, 0x8},
  };
  for (const Case& c : cases) {
    CLibTexture* texture = AddTexture("t.tga");
    texture->m_RenderProps.m_flags = c.flags;
    COtherTexturePropsDlg dialog(texture, nullptr);
    dialog.OnInitDialog();
    EXPECT_EQ(IsChecked(dialog, COtherTexturePropsDlg::kLeafId), c.leaf);
    SetChecked(dialog, COtherTexturePropsDlg::kLeafId, c.tick);
    SetText(dialog, COtherTexturePropsDlg::kDescriptionId, "needles");
    dialog.OnOK();
    EXPECT_EQ(FlagsOf(texture->m_RenderProps), c.saved) << std::hex << c.flags;
    EXPECT_EQ(texture->m_strDescription, "needles");
  }
}

TEST_F(TextureDialogsTest, CollisionPropertiesOfALeafGiveTheSoundToTheFirstLieToo) {
  CLibTexture* texture = AddTexture("leaf.tga");
  // This bit is what makes the texture a leaf to the dialog and sends the button to the collision
  // rectangle instead of the ball sheet.
  texture->m_RenderProps.m_flags = TextureRenderFlags::kClamp;
  COtherTexturePropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  DialogDriver<CObjectRectPropsDlg> driver([](CObjectRectPropsDlg& rect) {
    rect.SoundList()->setCurrentIndex(1);
    rect.OnOK();
  });
  Click(dialog, COtherTexturePropsDlg::kCollisionPropsId);
  EXPECT_TRUE(driver.opened);
  EXPECT_EQ(texture->m_ObjRect.m_sound.GetId(), 800);
  EXPECT_EQ(texture->m_Lies[0].m_Sound.GetId(), 800);
  EXPECT_EQ(texture->m_Lies[0].m_Sound.GetName(), "Thick Evergreen");
  // Only the first lie receives the sound; the second must still have none.
  EXPECT_EQ(texture->m_Lies[1].m_Sound.GetId(), -1);
}

TEST_F(TextureDialogsTest, CollisionPropertiesOfAnyOtherTextureShowTheBallSheet) {
  CLibTexture* texture = AddTexture("bark.tga");
  // The clamp bit was not set on this texture, so the same button takes the other branch and shows
  // a sheet with one page, against four for the sand texture above.
  COtherTexturePropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  SetText(dialog, COtherTexturePropsDlg::kDescriptionId, "bark");
  int pages = 0;
  DialogDriver<CBallBaviorSheet> driver([&](CBallBaviorSheet& sheet) { pages = sheet.GetPageCount(); });
  Click(dialog, COtherTexturePropsDlg::kCollisionPropsId);
  EXPECT_TRUE(driver.opened);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(texture->m_strDescription, "bark");  // saved before the sheet
}

TEST_F(TextureDialogsTest, TheTextureIsDrawnIntoTheHiddenFrame) {
  const std::string path = File("blue.tga");
  // Blue comes first in a TGA pixel, so these bytes make a blue image.
  const uint8_t blue[4] = {255, 0, 0, 255};
  WriteTga(path, 16, 16, 24, blue);
  auto* texture = new CLibTexture;
  texture->Load(path.c_str());
  m_doc.m_Textures.Add(texture);
  CTexturePropsDlg dialog(texture, nullptr);
  dialog.OnInitDialog();
  // The frame is hidden and serves only to mark the place, so the test takes its rectangle from
  // the dialog and looks at what was painted there.
  const QRect frame = dialog.ControlRect(CTexturePropsDlg::kPictureId);
  ASSERT_FALSE(frame.isEmpty());
  const QImage image = dialog.grab().toImage();
  const double ratio = image.devicePixelRatio();
  const QPoint centre = frame.center();
  EXPECT_EQ(QColor(image.pixel(int(centre.x() * ratio), int(centre.y() * ratio))), QColor(0, 0, 255));
  // Five units left of the frame the colour must differ, which shows that the picture is kept
  // inside the frame and does not flood the dialog.
  const QPoint outside(frame.left() - 5, frame.center().y());
  EXPECT_NE(QColor(image.pixel(int(outside.x() * ratio), int(outside.y() * ratio))), QColor(0, 0, 255));
}

}  // namespace
