/*
 * Drives the ball behaviour page and its sheet the way the user would, then reads back the lie
 * they edit. Text put in a control reaches the lie only through an exchange, run by leaving a
 * field, by UpdateData(TRUE), by changing page or by OK, while choosing a preset writes to the lie
 * at once. Tests work either on one page over a bare lie or on a sheet over the lies of a texture.
 * The preset table is shared by all of them, because its last entry is rewritten when edited
 * values match no other preset. An expected message has to be queued before the call that raises
 * it.
 */
#include "editor/BallBehaviourSheet.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include "editor/SoundDialogs.h"
#include "library/items/BallPresets.h"
#include "resources/StringTable.h"
#include "shared/TextureFlags.h"
#include "tests/editor/DialogTestSupport.h"

using namespace testing_support;

namespace {

// Coefficient edits and the coefficient each shows.
struct CoefEdit {
  int id;
  int index;
};
// Coefficient 5 has no edit of its own, so a loop over this table cannot see it. Tests that care
// about it read the lie directly.
constexpr CoefEdit kCoefEdits[] = {{1056, 0}, {1057, 1}, {1058, 2}, {1059, 3}, {1060, 4},
                                   {1062, 6}, {1063, 7}, {1064, 8}, {1065, 9}};

class BallSheetTest : public DialogTest {
protected:
  // Entry 24 of the preset table outlives a test. Putting the fairway values back keeps a set
  // typed in one test, such as the one with 0.85, from matching in the next.
  ~BallSheetTest() override { BallPresetTable::SetUserDefined(BallPresetTable::Entry(BallPresetTable::kFairway)); }

  // The page over lie 0 of a texture, initialised as when first shown.
  std::unique_ptr<CBallBehaviorPage> Page(CLieIndicator& lie) {
    // The page is given the address of the lie and writes through it, so the lie must outlive the
    // page. Tests declare their own lies before the page for that reason.
    auto page = std::make_unique<CBallBehaviorPage>(&lie, ids::kNormalLie);
    page->OnInitDialog();
    return page;
  }
  // Types the text into the edit and leaves it.
  void Type(CBallBehaviorPage& page, int id, const char* text) {
    SetText(page, id, text);
    // Setting the text from code moves no focus, so the handler that stores the value and picks
    // the preset is called by hand.
    page.OnKillFocusCoef();
  }
  CLieIndicator m_lie;
};

TEST_F(BallSheetTest, PagesFollowTheSurfaceType) {
  struct Case {
    uint32_t type;
    std::vector<QString> captions;
    // Index in m_Lies of the lie behind each page, in page order. The light page comes first but
    // edits lie 1, and the medium page edits lie 0.
    std::vector<int> lies;
  } const cases[] = {
      {TextureTypeFlags::kRough | TextureTypeFlags::kSand, {"Light Rough", "Medium Rough", "Deep Rough"}, {1, 0, 2}},
      {TextureTypeFlags::kWeedrough, {"Light Weedrough", "Medium Weedrough", "Deep Weedrough"}, {1, 0, 2}},
      {TextureTypeFlags::kSand, {"Light Sand", "Medium Sand", "Deep Sand", "Buried Sand"}, {1, 0, 2, 3}},
      {TextureTypeFlags::kFringe, {"Normal"}, {0}},
      {TextureTypeFlags::kGreen, {"Normal"}, {0}},
      {0, {"Normal"}, {0}},
  };
  for (const Case& c : cases) {
    CLibTexture* texture = AddTexture("t.tga", c.type);
    CBallBaviorSheet sheet(texture, ids::kBallPropertiesCaption, nullptr, 0);
    EXPECT_EQ(sheet.windowTitle(), "Ball Properties");
    // This one has to stop the test, since the loop below indexes the captions and lies by page
    // number.
    ASSERT_EQ(sheet.GetPageCount(), static_cast<int>(c.captions.size())) << std::hex << c.type;
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
      const size_t n = static_cast<size_t>(i);
      EXPECT_EQ(QString::fromUtf8(sheet.GetPage(i)->GetCaption().c_str()), c.captions[n]);
      EXPECT_EQ(sheet.GetPage(i)->Lie(), &texture->m_Lies[c.lies[n]]);
    }
  }
}

TEST_F(BallSheetTest, ANewLieOpensOnFairwayWithItsValuesShown) {
  auto page = Page(m_lie);
  // Entries 0 to 23 are the fixed presets and 24 is the user-defined one, hence 25.
  ASSERT_EQ(page->PresetList()->count(), 25);
  EXPECT_EQ(page->PresetList()->itemText(24), "(user defined)");
  EXPECT_EQ(page->PresetList()->currentIndex(), 0);
  EXPECT_EQ(TextOf(*page, 1056), "0.95");
  EXPECT_EQ(TextOf(*page, 1064), "60");
  EXPECT_EQ(TextOf(*page, 1062), "0.375");
  EXPECT_EQ(page->SoundList()->itemText(1), "Green");
}

TEST_F(BallSheetTest, ChoosingAPresetFillsTheTenCoefficients) {
  auto page = Page(m_lie);
  for (int preset : {9, 16, 24, 4}) {
    page->PresetList()->setCurrentIndex(preset);
    page->OnSelChangePreset();
    // Compares all ten values, including coefficient 5, which the loop over the edits below would
    // miss.
    for (int i = 0; i < LieCoefsC::kCount; ++i)
      EXPECT_EQ(m_lie.m_Coefs[i], BallPresetTable::Entry(preset)[i]) << preset << " coefficient " << i;
    // The text is parsed back and compared exactly, so an edit must show enough digits to give the
    // same float again.
    for (const CoefEdit& edit : kCoefEdits)
      EXPECT_EQ(TextOf(*page, edit.id).toFloat(), BallPresetTable::Entry(preset)[edit.index]) << preset;
  }
}

TEST_F(BallSheetTest, LeavingAFieldSelectsTheMatchingPresetOrMakesTheUserDefinedSet) {
  GetBallPreset(m_lie.m_Coefs, 9);  // "Rough - Medium"
  auto page = Page(m_lie);
  EXPECT_EQ(page->PresetList()->currentIndex(), 9);
  // Only coefficient 0 is changed. With 0.9 the lie matches preset 10; with 0.85 it matches none
  // of the fixed ones, so the whole set goes into entry 24 and that entry is selected.
  Type(*page, 1056, "0.9");
  EXPECT_EQ(page->PresetList()->currentIndex(), 10);  // "Rough - Light"
  Type(*page, 1056, "0.85");
  EXPECT_EQ(page->PresetList()->currentIndex(), 24);
  EXPECT_TRUE(BallPresetTable::Entry(24) == m_lie.m_Coefs);

  // "(user defined)" on another lie copies those values there.
  CLieIndicator other;
  auto second = Page(other);
  second->PresetList()->setCurrentIndex(24);
  second->OnSelChangePreset();
  // 0.85 was typed on the first page, so finding it here shows that entry 24 carries values from
  // one lie to another.
  EXPECT_EQ(other.m_Coefs[0], 0.85f);
  EXPECT_TRUE(other.m_Coefs == m_lie.m_Coefs);
}

TEST_F(BallSheetTest, KineticAlsoSetsCoefficientFive) {
  auto page = Page(m_lie);
  Type(*page, 1060, "0.55");
  EXPECT_EQ(m_lie.m_Coefs[4], 0.55f);
  EXPECT_EQ(m_lie.m_Coefs[5], 0.55f);
}

TEST_F(BallSheetTest, RangesAcceptNegativeRestitutionAndRefuseOutOfRangeAfterStoring) {
  auto page = Page(m_lie);
  Type(*page, 1058, "-0.5");
  EXPECT_EQ(m_lie.m_Coefs[2], -0.5f);

  // Friction (1065) and deformation (1064) come before rolling (1063) in the
  // exchange, precession (1062) after it.
  SetText(*page, 1065, "1.5");
  SetText(*page, 1064, "500");
  SetText(*page, 1063, "11");
  SetText(*page, 1062, "0.5");
  // All four edits are filled before a single exchange, so the result shows where it stopped: 1.5
  // and 500 are stored, 11 is stored and then refused for being above 10, and precession is never
  // reached and keeps 0.375.
  m_prompts->Answer(PromptKind::Message, IDOK, "Please enter a number between 0 and 10.");
  EXPECT_FALSE(page->UpdateData(TRUE));
  EXPECT_EQ(m_lie.m_Coefs[9], 1.5f);
  EXPECT_EQ(m_lie.m_Coefs[8], 500.0f);
  EXPECT_EQ(m_lie.m_Coefs[7], 11.0f);
  EXPECT_EQ(m_lie.m_Coefs[6], 0.375f);

  SetText(*page, 1063, "1");
  // One past the upper limit. It is stored before the refusal too, which is why the text case
  // below still finds 1001.
  SetText(*page, 1064, "1001");
  m_prompts->Answer(PromptKind::Message, IDOK, "Please enter a number between 0 and 1000.");
  EXPECT_FALSE(page->UpdateData(TRUE));
  EXPECT_EQ(m_lie.m_Coefs[8], 1001.0f);

  // Text that is no number is refused without being stored.
  SetText(*page, 1064, "deep");
  m_prompts->Answer(PromptKind::Message, IDOK, "Please enter a number.");
  EXPECT_FALSE(page->UpdateData(TRUE));
  EXPECT_EQ(m_lie.m_Coefs[8], 1001.0f);
  EXPECT_TRUE(m_prompts->AllConsumed());
}

TEST_F(BallSheetTest, ASoundTheTableDoesNotOfferBecomesNoneWhenSaved) {
  m_lie.m_Sound = SoundRefC(905, 0);
  m_lie.m_strLieText = "Deep";
  auto page = Page(m_lie);
  // The list has no entry for sound 905, so the page opens on the first item, and saving that item
  // writes the id -1 over the old sound.
  EXPECT_EQ(page->SoundList()->currentIndex(), 0);
  EXPECT_EQ(TextOf(*page, CBallBehaviorPage::kLieTextId), "Deep");
  SetText(*page, CBallBehaviorPage::kLieTextId, "Plugged");
  EXPECT_TRUE(page->UpdateData(TRUE));
  EXPECT_EQ(m_lie.m_Sound.GetId(), -1);
  EXPECT_EQ(m_lie.m_strLieText, "Plugged");

  // The list position is not the sound's id: item 3 stands for sound 904.
  page->SoundList()->setCurrentIndex(3);
  EXPECT_TRUE(page->UpdateData(TRUE));
  EXPECT_EQ(m_lie.m_Sound.GetId(), 904);
  EXPECT_EQ(m_lie.m_Sound.GetName(), "Sand");
}

TEST_F(BallSheetTest, SheetOkSavesTheActivePageAndAPresetStaysAfterCancel) {
  CLibTexture* texture = AddTexture("sand.tga", TextureTypeFlags::kSand);
  {
    CBallBaviorSheet sheet(texture, ids::kBallPropertiesCaption, nullptr, 0);
    // The driver must exist before DoModal, which blocks until the action closes the sheet. A
    // failed ASSERT leaves only the lambda; the driver then rejects the sheet, so the test fails
    // instead of hanging.
    DialogDriver<CBallBaviorSheet> driver([](CBallBaviorSheet& shown) {
      CBallBehaviorPage* page = shown.GetActivePage();
      ASSERT_TRUE(page);
      SetText(*page, 1065, "0.75");
      shown.OnOK();
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(texture->m_Lies[1].m_Coefs[9], 0.75f);  // the first page is the light lie
  }
  CBallBaviorSheet sheet(texture, ids::kBallPropertiesCaption, nullptr, 0);
  DialogDriver<CBallBaviorSheet> driver([](CBallBaviorSheet& shown) {
    ASSERT_TRUE(shown.SetActivePage(1));
    CBallBehaviorPage* page = shown.GetActivePage();
    page->PresetList()->setCurrentIndex(8);
    // This writes preset 8 into lie 0, the lie of page 1, straight away. Cancel skips the saving
    // of the page but does not take that back.
    page->OnSelChangePreset();
    shown.OnCancel();
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_TRUE(texture->m_Lies[0].m_Coefs == BallPresetTable::Entry(8));
}

TEST_F(BallSheetTest, APageWithAValueOutOfRangeKeepsTheSheetOnIt) {
  CLibTexture* texture = AddTexture("rough.tga", TextureTypeFlags::kRough);
  CBallBaviorSheet sheet(texture, ids::kBallPropertiesCaption, nullptr, 0);
  ASSERT_TRUE(sheet.SetActivePage(0));
  SetText(*sheet.GetPage(0), 1056, "2");
  m_prompts->Answer(PromptKind::Message, IDOK, "Please enter a number between 0 and 1.");
  // Leaving a page saves it first. The refused 2 keeps page 0 active, and page 2 stays
  // uninitialised because a page is only set up when it is first shown.
  EXPECT_FALSE(sheet.SetActivePage(2));
  EXPECT_EQ(sheet.GetActivePage(), sheet.GetPage(0));
  EXPECT_FALSE(sheet.GetPage(2)->Initialised());
  // OK runs the same check again, so it needs an answer of its own.
  m_prompts->Answer(PromptKind::Message, IDOK, "Please enter a number between 0 and 1.");
  sheet.OnOK();
  // Still 0, neither IDOK nor IDCANCEL: the refused OK has not ended the sheet.
  EXPECT_EQ(sheet.result(), 0);
  SetText(*sheet.GetPage(0), 1056, "1");
  EXPECT_TRUE(sheet.SetActivePage(2));
  EXPECT_TRUE(sheet.GetPage(2)->Initialised());
  // The limit of 1 is itself allowed, and page 0 of a rough texture edits lie 1.
  EXPECT_EQ(texture->m_Lies[1].m_Coefs[0], 1.0f);
}

TEST_F(BallSheetTest, ChangeIndicatorLoadsTheChosenBitmapIntoTheLie) {
  auto page = Page(m_lie);
  const std::string small = File("small.bmp"), large = File("large.bmp");
  WriteBmp(small, 32, 32);
  WriteBmp(large, 65, 16);
  m_prompts->Choose(PromptKind::OpenFile, {small.c_str()});
  page->OnChangeIndicator();
  EXPECT_EQ(m_prompts->History().back().file.flags, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
  EXPECT_EQ(m_lie.GetFileName(), "small.bmp");
  m_prompts->Choose(PromptKind::OpenFile, {large.c_str()});
  // The 65 by 16 picture is turned down with a message, and the lie keeps the bitmap it had.
  m_prompts->Answer(PromptKind::Message, IDOK);
  page->OnChangeIndicator();
  EXPECT_EQ(m_lie.GetFileName(), "small.bmp");
}

}  // namespace
