/*
 * Drives the dialogs for collision rectangles, structure descriptions and object textures without
 * a user at the screen. A test builds library items, constructs a dialog on them, calls
 * OnInitDialog to load the controls, edits through SetText or the list widgets, and finishes with
 * OnOK, OnCancel or OnDone before it compares the items. File choosers and message boxes are
 * answered from m_prompts, so the answer has to be queued before the call that raises the prompt.
 * Where a call opens a second, modal dialog, a DialogDriver must already be in scope to work it.
 * The texture-map tests share a fixture with a two-entry structure.
 */
#include "editor/ObjectDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>

#include "editor/SoundDialogs.h"
#include "editor/TextureDialogs.h"
#include "library/items/LibObjRect.h"
#include "library/items/LibStructure.h"
#include "platform/d3d/Display.h"
#include "platform/win/Path.h"
#include "tests/editor/DialogTestSupport.h"

using namespace testing_support;

namespace {

using ObjectDialogsTest = DialogTest;

// The percentages go out as integers and come back as integer times 0.01f. For 30 that product
// rounds in single precision to the float one step below 0.3f, so the expected value is written as
// the product and not as the literal the rectangle started with.
TEST_F(ObjectDialogsTest, CollisionPercentagesLoadAndOkStoresThemInSinglePrecision) {
  CLibObjRect rect;
  rect.m_restitution = 0.1f;
  rect.m_slip = 0.3f;
  rect.m_kind = 3;
  CObjectRectPropsDlg dialog(&rect);
  dialog.OnInitDialog();
  EXPECT_EQ(TextOf(dialog, CObjectRectPropsDlg::kRestitutionId), "10");
  EXPECT_EQ(TextOf(dialog, CObjectRectPropsDlg::kSlipId), "30");
  EXPECT_EQ(dialog.KindList()->count(), 6);
  EXPECT_EQ(dialog.KindList()->currentIndex(), 3);
  // isVisibleTo asks whether the list would appear once the dialog is shown. isVisible would be
  // false for any control of a dialog that was never shown, and so would prove nothing.
  EXPECT_FALSE(dialog.KindList()->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.SoundList()->currentIndex(), 0);
  EXPECT_EQ(dialog.SoundList()->itemText(1), "Thick Evergreen");

  dialog.OnOK();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(rect.m_restitution, 10.0f * 0.01f);
  EXPECT_EQ(rect.m_slip, 30.0f * 0.01f);
  EXPECT_EQ(rect.m_kind, 3);  // the hidden list kept the rectangle's own kind
  EXPECT_EQ(rect.m_sound.GetId(), -1);
}

TEST_F(ObjectDialogsTest, CollisionOkTakesTheEditedValuesAndTheChosenSound) {
  CLibObjRect rect;
  CObjectRectPropsDlg dialog(&rect);
  dialog.OnInitDialog();
  SetText(dialog, CObjectRectPropsDlg::kRestitutionId, "69");
  // Blanks around the number are accepted, and 100.0f * 0.01f rounds to exactly 1.0f, which is why
  // the check below can use the plain literal.
  SetText(dialog, CObjectRectPropsDlg::kSlipId, " 100 ");
  // List positions and sound ids do not run in step: entry 1 has id 800 in the leaf test of the
  // texture dialogs, while entry 11 has 812. The id has to come from the table entry, not from
  // arithmetic on the index.
  dialog.SoundList()->setCurrentIndex(11);
  dialog.OnOK();
  EXPECT_EQ(rect.m_restitution, 69.0f * 0.01f);
  EXPECT_EQ(rect.m_slip, 1.0f);
  EXPECT_EQ(rect.m_sound.GetId(), 812);
  EXPECT_EQ(rect.m_sound.GetName(), "Glass Breaking");
}

TEST_F(ObjectDialogsTest, CollisionCancelChangesNothing) {
  CLibObjRect rect;
  rect.m_sound = SoundRefC(813, 61238);
  CObjectRectPropsDlg dialog(&rect);
  dialog.OnInitDialog();
  // The stored id 813 preselects entry 12, so the later move to entry 1 is a real edit that Cancel
  // has to drop.
  EXPECT_EQ(dialog.SoundList()->currentIndex(), 12);
  SetText(dialog, CObjectRectPropsDlg::kSlipId, "80");
  dialog.SoundList()->setCurrentIndex(1);
  dialog.OnCancel();
  EXPECT_EQ(dialog.result(), IDCANCEL);
  EXPECT_EQ(rect.m_slip, CLibObjRect::kDefaultSlip);
  EXPECT_EQ(rect.m_sound.GetId(), 813);
}

TEST_F(ObjectDialogsTest, CollisionValuesOutOfRangeAreRefusedAndTheRectangleKept) {
  struct Case {
    const char* restitution;
    const char* slip;
    const char* message;
  } const cases[] = {
      {"101", "30", "Please enter an integer between 0 and 100."},
      {"-1", "30", "Please enter an integer between 0 and 100."},
      {"10", "150", "Please enter an integer between 0 and 100."},
      {"ten", "30", "Please enter an integer."},
      {"10", "3.5", "Please enter an integer."},
  };
  // One field is bad in each case while the other one and the sound are valid. With "10" and
  // "150", for example, the good restitution must not reach the rectangle either: OnOK stores all
  // of the values or none.
  for (const Case& c : cases) {
    CLibObjRect rect;
    CObjectRectPropsDlg dialog(&rect);
    dialog.OnInitDialog();
    SetText(dialog, CObjectRectPropsDlg::kRestitutionId, c.restitution);
    SetText(dialog, CObjectRectPropsDlg::kSlipId, c.slip);
    dialog.SoundList()->setCurrentIndex(2);
    m_prompts->Answer(PromptKind::Message, IDOK, c.message);
    dialog.OnOK();
    // A result of 0 is neither IDOK nor IDCANCEL, so the refused OK has not ended the dialog.
    EXPECT_EQ(dialog.result(), 0) << c.restitution << " " << c.slip;
    EXPECT_EQ(rect.m_restitution, CLibObjRect::kDefaultRestitution);
    EXPECT_EQ(rect.m_slip, CLibObjRect::kDefaultSlip);
    EXPECT_EQ(rect.m_sound.GetId(), -1);
  }
  // Shows that the refusals really raised their messages; a silent refusal would leave an answer
  // in the queue.
  EXPECT_TRUE(m_prompts->AllConsumed());
}

TEST_F(ObjectDialogsTest, EditingATexturesCollisionsAssignsTheCopyOnlyOnOk) {
  CLibTexture* texture = AddTexture("leaf.tga");
  {
    // The inner scope ends this driver before the next one is made, so the cancelling callback
    // cannot meet the second dialog.
    DialogDriver<CObjectRectPropsDlg> driver([](CObjectRectPropsDlg& dialog) {
      SetText(dialog, CObjectRectPropsDlg::kSlipId, "90");
      dialog.OnCancel();
    });
    EXPECT_FALSE(EditObjectCollisions(*texture));
  }
  EXPECT_EQ(texture->m_ObjRect.m_slip, CLibObjRect::kDefaultSlip);
  DialogDriver<CObjectRectPropsDlg> driver([](CObjectRectPropsDlg& dialog) {
    SetText(dialog, CObjectRectPropsDlg::kSlipId, "90");
    dialog.OnOK();
  });
  EXPECT_TRUE(EditObjectCollisions(*texture));
  EXPECT_EQ(texture->m_ObjRect.m_slip, 90.0f * 0.01f);
  // The rectangle is assigned back as a whole on OK, so the fields the dialog does not show, such
  // as the width, must come through the copy unchanged.
  EXPECT_EQ(texture->m_ObjRect.m_width, CLibTexture::kObjRectSize);
}

// The description travels through the public member: the caller sets it before OnInitDialog and
// reads it back after OnOK. No library item is involved.
TEST_F(ObjectDialogsTest, StructureDescriptionIsExchangedWithTheEdit) {
  StructureProps dialog;
  EXPECT_TRUE(dialog.m_strDescription.IsEmpty());
  dialog.m_strDescription = "Clubhouse";
  dialog.OnInitDialog();
  EXPECT_EQ(TextOf(dialog, StructureProps::kDescriptionId), "Clubhouse");
  SetText(dialog, StructureProps::kDescriptionId, "Club house, north");
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.m_strDescription, "Club house, north");
}

// Entries reads the dialog's list and Mapped reads the object's map, so a test can compare the two
// and notice when they differ in content or in order.
class ObjectTextureDlgTest : public ObjectDialogsTest {
protected:
  // A structure whose mesh uses two textures, mapped to themselves.
  ObjectTextureDlgTest() {
    m_object.GetTextureMap().SetAt("bark.tga", "bark.tga");
    m_object.GetTextureMap().SetAt("leaves.tga", "leaves.tga");
  }
  std::vector<QString> Entries(C3DObjectTextureDlg& dialog) {
    std::vector<QString> entries;
    for (int i = 0; i < dialog.TextureList()->count(); ++i) entries.push_back(dialog.TextureList()->itemText(i));
    return entries;
  }
  std::vector<QString> Mapped() {
    std::vector<QString> names;
    CString name;
    // The walk needs no count: it stops at the first index GetTextureMapping refuses, and takes
    // the name from the out parameter before the next round overwrites it.
    for (int i = 0; m_object.GetTextureMapping(i, name); ++i) names.push_back(QString::fromUtf8(name.c_str()));
    return names;
  }
  CLibStructure m_object;
};

TEST_F(ObjectTextureDlgTest, ListsTheMapAndChangeReplacesTheSelectedEntry) {
  // The order is read from the object instead of being assumed, so the test does not depend on how
  // the map enumerates its keys.
  const std::vector<QString> before = Mapped();
  ASSERT_EQ(before.size(), 2u);
  C3DObjectTextureDlg dialog(&m_object);
  dialog.OnInitDialog();
  EXPECT_EQ(Entries(dialog), before);
  EXPECT_EQ(dialog.TextureList()->currentIndex(), 0);

  const std::string pine = File("pine.tga");
  WriteTga(pine, 16, 16, 24);
  // Entry 1 is not the default selection. Choosing it shows that OnChange follows the selection
  // and leaves entry 0 as it was.
  dialog.TextureList()->setCurrentIndex(1);
  m_prompts->Choose(PromptKind::OpenFile, {pine.c_str()});
  dialog.OnChange();
  EXPECT_TRUE(dialog.Changed());
  EXPECT_EQ(dialog.TextureList()->currentIndex(), 1);
  std::vector<QString> after = Mapped();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], QString::fromStdString(pine));
  EXPECT_EQ(Entries(dialog), after);
  // The chosen file joined the library's textures.
  EXPECT_GE(m_doc.m_Textures.FindItemByFileName(pine.c_str(), false), 0);
  EXPECT_EQ(m_prompts->History().back().file.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);

  // Reset undoes the replacement in the object itself, before Done: both entries are mapped to
  // their own names again.
  dialog.OnResetAll();
  EXPECT_EQ(Mapped(), before);
  dialog.OnDone();
  EXPECT_EQ(dialog.result(), IDOK);
}

TEST_F(ObjectTextureDlgTest, CancelledChangeLeavesTheObjectAndTheFlag) {
  C3DObjectTextureDlg dialog(&m_object);
  dialog.OnInitDialog();
  const std::vector<QString> before = Mapped();
  m_prompts->Cancel(PromptKind::OpenFile);
  dialog.OnChange();
  EXPECT_FALSE(dialog.Changed());
  EXPECT_EQ(Mapped(), before);
}

// The map still holds its starting names here, so the flag records that Reset was used, not that a
// name differs. The rendering test below relies on this to mark an object as changed.
TEST_F(ObjectTextureDlgTest, ResetAllCountsAsAChangeEvenWithNothingReplaced) {
  C3DObjectTextureDlg dialog(&m_object);
  dialog.OnInitDialog();
  dialog.OnResetAll();
  EXPECT_TRUE(dialog.Changed());
}

TEST_F(ObjectTextureDlgTest, DoneRendersTheLowLodBitmapOnlyAfterAChange) {
  CDisplay display;
  display.CreateREF();
  // Sets the path directly, which gives the object a place for its thumbnail without a mesh file
  // having to be loaded.
  struct Placed : CLibStructure {
    explicit Placed(const std::string& path) { m_strPath = path.c_str(); }
  };
  // Each pass has its own file name, so a bitmap written in one pass cannot be mistaken for the
  // result of the other.
  for (bool change : {false, true}) {
    Placed object(File(change ? "changed.obj" : "kept.obj"));
    C3DObjectTextureDlg dialog(&object);
    dialog.OnInitDialog();
    if (change) dialog.OnResetAll();
    dialog.OnDone();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(tpath::Exists(object.GetThumbName().view()), change) << change;
  }
}

TEST_F(ObjectTextureDlgTest, AnEmptyMapListsNothingChangesNothingAndEditsNothing) {
  CLibStructure empty;
  C3DObjectTextureDlg dialog(&empty);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.TextureList()->count(), 0);
  const std::string pine = File("pine.tga");
  // The chooser is opened even though there is no entry to replace. The AllConsumed check at the
  // end needs this answer to be used up.
  m_prompts->Choose(PromptKind::OpenFile, {pine.c_str()});
  dialog.OnChange();
  EXPECT_FALSE(dialog.Changed());
  EXPECT_EQ(empty.GetTextureMap().GetCount(), 0);
  dialog.OnEditProperties();  // no dialog: a modal one would fail the prompt-free test by hanging
  EXPECT_TRUE(m_prompts->AllConsumed());
}

TEST_F(ObjectTextureDlgTest, EditPropertiesOpensTheObjectTextureDialogOnlyForALibraryTexture) {
  C3DObjectTextureDlg dialog(&m_object);
  dialog.OnInitDialog();
  {
    // Not in the document's textures: nothing opens.
    DialogDriver<COtherTexturePropsDlg> none;
    // Lets the driver go out of scope without having met a dialog, which is the expected outcome
    // in this block.
    none.Optional();
    dialog.OnEditProperties();
    // Gives a dialog that did open the chance to be noticed before the flag is read.
    QApplication::processEvents();
    EXPECT_FALSE(none.opened);
  }
  // Added after OnInitDialog, so the library is searched when the button's handler runs and not
  // when the list is filled. The selection is still the first entry.
  CLibTexture* bark = AddTexture("bark.tga");
  DialogDriver<COtherTexturePropsDlg> driver([](COtherTexturePropsDlg& other) {
    SetText(other, COtherTexturePropsDlg::kDescriptionId, "Bark");
    other.OnOK();
  });
  dialog.OnEditProperties();
  EXPECT_TRUE(driver.opened);
  EXPECT_EQ(bark->m_strDescription, "Bark");
  EXPECT_FALSE(dialog.Changed());
}

TEST_F(ObjectTextureDlgTest, TheSelectedEntrysLibraryTextureIsDrawn) {
  const std::string path = File("bark.tga");
  // TGA stores a pixel as blue, green, red, so the third byte makes this one red.
  const uint8_t red[4] = {0, 0, 255, 255};
  WriteTga(path, 16, 16, 24, red);
  auto* bark = new CLibTexture;
  bark->Load(path.c_str());
  m_doc.m_Textures.Add(bark);
  C3DObjectTextureDlg dialog(&m_object);
  dialog.OnInitDialog();
  auto colourAtFrame = [&] {
    const QImage image = dialog.grab().toImage();
    // ControlRect counts in logical units and the grabbed image in device pixels. At a ratio of 2,
    // a centre at x = 50 is read from pixel 100.
    const double ratio = image.devicePixelRatio();
    const QPoint centre = dialog.ControlRect(C3DObjectTextureDlg::kPictureId).center();
    return QColor(image.pixel(int(centre.x() * ratio), int(centre.y() * ratio)));
  };
  const int barkEntry = dialog.TextureList()->findText("bark.tga");
  ASSERT_GE(barkEntry, 0);
  dialog.TextureList()->setCurrentIndex(barkEntry);
  EXPECT_EQ(colourAtFrame(), QColor(255, 0, 0));
  // With two entries, 1 - barkEntry is the other one: 0 gives 1 and 1 gives 0.
  dialog.TextureList()->setCurrentIndex(1 - barkEntry);  // "leaves.tga" is no library texture
  EXPECT_NE(colourAtFrame(), QColor(255, 0, 0));
}

}  // namespace
