/*
 * Checks the sound list and the sound properties dialog against a document that holds small sound
 * files made for the test. CSoundCombo::Fill puts a fixed table first, for objects or for terrain
 * depending on its second argument, and then the sounds of the active document, and it selects the
 * entry equal to the reference it is given. The dialog tests separate what waits for OK, the
 * description, from what is written at once, the thumbnail.
 */
#include "editor/SoundDialogs.h"

#include <gtest/gtest.h>

#include "library/items/LibSound.h"
#include "library/items/SoundTables.h"
#include "tests/editor/DialogTestSupport.h"

using namespace testing_support;

namespace {

class SoundDialogsTest : public DialogTest {
protected:
  // The file holds just the four letters "RIFF", so Load cannot depend on real wave data here. The
  // sound's name becomes the file name without its extension, which is why the tests expect
  // "splash".
  CLibSound* AddSound(const std::string& name) {
    const std::string path = File(name);
    WriteText(path, "RIFF");
    auto* sound = new CLibSound;
    sound->Load(path.c_str());
    m_doc.m_Sounds.Add(sound);
    return sound;
  }
};

TEST_F(SoundDialogsTest, ListsTheTableThenTheDocumentsSounds) {
  CLibSound* sound = AddSound("splash.wav");
  CSoundCombo objects, terrain;
  objects.Fill(SoundRefC(), true);
  terrain.Fill(SoundRefC(), false);

  // The object table fills 0 to 15, so the document's sound lands at 16. The terrain table is one
  // shorter and puts the same sound at 15. RefAt is compared by address: it returns the table's or
  // the item's own reference, not a copy.
  ASSERT_EQ(objects.count(), 17);
  EXPECT_EQ(objects.itemText(0), "None");
  EXPECT_EQ(objects.itemText(1), "Thick Evergreen");
  EXPECT_EQ(objects.RefAt(1), &ObjectSoundTable()[1]);
  EXPECT_EQ(objects.itemText(16), "splash");
  EXPECT_EQ(objects.RefAt(16), &sound->m_Sound);

  ASSERT_EQ(terrain.count(), 16);
  EXPECT_EQ(terrain.itemText(0), "None");
  EXPECT_EQ(terrain.itemText(1), "Green");
  EXPECT_EQ(terrain.itemText(14), "Pipe");
  EXPECT_EQ(terrain.RefAt(15), &sound->m_Sound);
}

TEST_F(SoundDialogsTest, WithoutAnActiveDocumentOnlyTheTableIsListed) {
  AddSound("splash.wav");
  // The sound is still in m_doc, but the list asks for the active document, so the count falls
  // from 16 to 15.
  m_active.Set(nullptr);
  CSoundCombo terrain;
  terrain.Fill(SoundRefC(), false);
  EXPECT_EQ(terrain.count(), 15);
}

TEST_F(SoundDialogsTest, SelectsTheEntryEqualToTheCurrentReference) {
  CLibSound* sound = AddSound("splash.wav");
  SoundRefC unknownWithPath(905, 0);
  unknownWithPath.SetPath("c:/other.wav");
  struct Case {
    const char* what;
    SoundRefC ref;
    int selected;
  } const cases[] = {
      {"an id the table does not offer, no path", SoundRefC(905, 0), 0},
      {"a table id", SoundRefC(904, 0), 3},
      {"the library sound", sound->m_Sound, 15},
      {"no id, no path", SoundRefC(), 0},
      {"an unknown id with a path no entry has", unknownWithPath, 0},
  };
  // A reference that matches no entry falls back to entry 0, "None", and GetCurrent then returns
  // that entry's reference instead of the one passed in.
  for (const Case& c : cases) {
    CSoundCombo combo;
    combo.Fill(c.ref, false);
    EXPECT_EQ(combo.currentIndex(), c.selected) << c.what;
    EXPECT_EQ(combo.GetCurrent(), combo.RefAt(c.selected)) << c.what;
  }
  // A table entry is found by its id whatever the name.
  CSoundCombo combo;
  // In the object table id 816 sits at 15, and the document's sound moves to 16.
  combo.Fill(SoundRefC(), true);
  EXPECT_EQ(combo.Find(SoundRefC(816, 0)), 15);
  EXPECT_EQ(combo.Find(sound->m_Sound), 16);
}

TEST_F(SoundDialogsTest, DescriptionIsLoadedAndOkWritesItBack) {
  CLibSound* sound = AddSound("splash.wav");
  CSoundPropsDlg dialog(sound, nullptr);
  dialog.OnInitDialog();
  EXPECT_EQ(TextOf(dialog, CSoundPropsDlg::kDescriptionId), "splash");
  SetText(dialog, CSoundPropsDlg::kDescriptionId, "Big splash");
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(sound->m_Sound.GetName(), "Big splash");
}

TEST_F(SoundDialogsTest, CancelKeepsTheDescriptionButNotAChosenThumbnail) {
  CLibSound* sound = AddSound("splash.wav");
  const std::string thumb = File("splash.bmp");
  WriteBmp(thumb, 8, 8);
  CSoundPropsDlg dialog(sound, nullptr);
  dialog.OnInitDialog();
  SetText(dialog, CSoundPropsDlg::kDescriptionId, "Big splash");
  m_prompts->Choose(PromptKind::OpenFile, {thumb.c_str()});
  // Writes the chosen file to the sound immediately, so the OnCancel that follows has only the
  // description to discard.
  dialog.OnChangeThumb();
  dialog.OnCancel();
  EXPECT_EQ(dialog.result(), IDCANCEL);
  EXPECT_EQ(sound->m_Sound.GetName(), "splash");
  EXPECT_EQ(sound->m_Thumb.GetFileName(), "splash.bmp");
  ASSERT_FALSE(m_prompts->History().empty());
  const FileDialogRequest& request = m_prompts->History().back().file;
  EXPECT_EQ(request.flags, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
  EXPECT_EQ(request.owner, static_cast<void*>(&dialog));
}

TEST_F(SoundDialogsTest, ChangeCancelledLeavesTheThumbnail) {
  CLibSound* sound = AddSound("splash.wav");
  CSoundPropsDlg dialog(sound, nullptr);
  m_prompts->Cancel(PromptKind::OpenFile);
  dialog.OnChangeThumb();
  EXPECT_TRUE(sound->m_Thumb.GetPath().IsEmpty());
}

}  // namespace
