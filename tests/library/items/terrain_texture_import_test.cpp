/*
 * Imports terrain textures from a course ini, where an entry of [Terrain Textures] names the file
 * and type and a section named after the file gives the details of its lies. The fixture writes
 * small pictures and such an ini into the test folder; the tests import single slots and look at
 * the texture, its lies and the log. A texture without a section of its own still imports, with
 * preset coefficients. The last test checks how GetPathFromIni joins a configured folder with a
 * file title.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "library/items/BallPresets.h"
#include "library/items/LibTexture.h"
#include "library/items/WaterTexture.h"
#include "resources/StringTable.h"
#include "shared/TextureFlags.h"
#include "tests/library/items/ItemTestSupport.h"

using namespace testing_support;

namespace {

class TerrainTextureImportTest : public ItemWorld {
protected:
  // File can be used in the initialiser list because the ItemWorld base is constructed before
  // m_log.
  TerrainTextureImportTest() : m_log(File("import.log")) {
    for (const char* name : {"rough.tga", "rock.tga", "pond.tga", "lake.tga", "mud.tga"}) WriteTga(File(name), 8, 8, 24);
    tpath::MakeDir(File("Indicators"));
    // The indicator is 32 pixels wide and the textures are 8, so a width of 32 shows that the
    // right picture was loaded.
    WriteTga(File("Indicators/roughmark.tga"), 32, 32);
    m_ini = File("course.ini");
    // The slots cover a type name, no type, -1, water, an empty value and an unknown name. Only
    // rough.tga has a section of details, where the number in brackets is the lie. Its indicator
    // points to a .bmp in another folder, so finding the picture depends on the folder setting and
    // the changed extension.
    WriteText(m_ini,
              "[Terrain Textures]\r\n"
              "0=rough.tga,rough\r\n"
              "1=rock.tga\r\n"
              "2=pond.tga,-1\r\n"
              "3=lake.tga,water\r\n"
              "4=\r\n"
              "5=mud.tga,swamp\r\n"
              "\r\n"
              "[paths 16bit]\r\n"
              "non course objects=" + File("Indicators") + "/\r\n"
              "\r\n"
              "[rough.tga]\r\n"
              "info=2\r\n"
              "Description=Light rough\r\n"
              "Indicator[0]=C:\\Old\\Place\\roughmark.bmp\r\n"
              "Lie Text[0]=Rough A\r\n"
              "Lie Text[2]=Rough C\r\n"
              "coefs[0]=1,2,3\r\n"
              "coefs[1]=1,2,3,4,5,6,7,8,9,10,11\r\n"
              "sound[1]=903\r\n"
              "sound[3]=904\r\n"
              "RenderProps=16\r\n");
  }
  // ImportTerrainTexture hands over a raw pointer that the caller owns, or null when the slot has
  // no usable entry.
  std::unique_ptr<CLibTexture> Import(int slot) { return std::unique_ptr<CLibTexture>(ImportTerrainTexture(m_ini.c_str(), slot)); }

  LogCapture m_log;
  std::string m_ini;
};

// Preset 0 is what a lie gets when its coefficients are absent or too few, so the tests compare
// against it.
LieCoefsC Fairway() {
  LieCoefsC coefs;
  GetBallPreset(coefs, 0);
  return coefs;
}

}  // namespace

TEST_F(TerrainTextureImportTest, ReadsTheTexturesDetailsForItsUsedLies) {
  std::unique_ptr<CLibTexture> texture = Import(0);
  ASSERT_NE(texture, nullptr);
  // A null cast shows that a type other than water gives a plain CLibTexture.
  EXPECT_EQ(dynamic_cast<CWaterTexture*>(texture.get()), nullptr);
  EXPECT_EQ(texture->GetFileName(), "rough.tga");
  EXPECT_EQ(tpath::Resolve(texture->GetPath().view()), tpath::Resolve(File("rough.tga")));
  EXPECT_EQ(texture->m_nType, TextureTypeFlags::kRough);  // "info" of lie 0
  EXPECT_EQ(texture->m_strDescription, "Light rough");
  EXPECT_EQ(FlagsOf(texture->m_RenderProps), TextureRenderFlags::kWrap | TextureRenderFlags::kBorder);

  EXPECT_EQ(texture->m_Lies[0].GetFileName(), "roughmark.tga");  // the indicator folder, the value's title
  EXPECT_EQ(texture->m_Lies[0].GetDib().Width(), 32);
  EXPECT_EQ(texture->m_Lies[0].m_strLieText, "Rough A");
  EXPECT_EQ(texture->m_Lies[1].m_strLieText, "rough");  // no "Lie Text": the name stays
  EXPECT_EQ(texture->m_Lies[2].m_strLieText, "Rough C");
  // "coefs[0]" has three values and is dropped as a whole for the preset, not filled in part.
  // "coefs[1]" has eleven, of which the first ten count.
  EXPECT_TRUE(texture->m_Lies[0].m_Coefs == Fairway());
  EXPECT_EQ(texture->m_Lies[1].m_Coefs, LieCoefsC(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  EXPECT_EQ(texture->m_Lies[1].GetSoundRef().GetId(), 903);
  // The ini gives only the number 903; the name comes from the string table.
  EXPECT_EQ(texture->m_Lies[1].GetSoundRef().GetName(), LoadStringId(61248));
  EXPECT_EQ(texture->m_Lies[0].GetSoundRef().GetId(), -1);
  // A Rough texture uses three lies: the fourth is not read.
  EXPECT_EQ(texture->m_Lies[3].GetSoundRef().GetId(), -1);
  EXPECT_EQ(texture->m_Lies[3].m_strLieText, "rough");
}

TEST_F(TerrainTextureImportTest, IndicatorsAreFoundInAFolderGivenWithoutASeparator) {
  const std::string text = ReadText(m_ini);
  const std::string withSeparator = "non course objects=" + File("Indicators") + "/\r\n";
  // Without this check a changed fixture text would make find return npos, and replace would
  // throw.
  ASSERT_NE(text.find(withSeparator), std::string::npos);
  std::string without = text;
  without.replace(without.find(withSeparator), withSeparator.size(), "non course objects=" + File("Indicators") + "\r\n");
  WriteText(m_ini, without);
  // No question: the indicator is where the folder setting says.
  std::unique_ptr<CLibTexture> texture = Import(0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(tpath::Resolve(texture->m_Lies[0].GetPath().view()), tpath::Resolve(File("Indicators/roughmark.tga")));
  EXPECT_EQ(texture->m_Lies[0].GetDib().Width(), 32);
  EXPECT_TRUE(m_prompts->AllConsumed());
}

TEST_F(TerrainTextureImportTest, CoefficientsWithFewerThanTenValuesAreAllPresetZero) {
  CLibTexture texture;
  // Loading comes first because it gives the texture its file name, by which the [rough.tga]
  // section is found.
  texture.Load(File("rough.tga").c_str());
  // The nines mark each lie, so a lie that was reset can be told from one that was never touched.
  // Lie 3 keeps them because a Rough texture uses lies 0 to 2.
  for (CLieIndicator& lie : texture.m_Lies) lie.m_Coefs = LieCoefsC(9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
  texture.ReadCourseIniDetails(m_ini.c_str());
  EXPECT_TRUE(texture.m_Lies[0].m_Coefs == Fairway());  // three values
  EXPECT_EQ(texture.m_Lies[1].m_Coefs, LieCoefsC(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  EXPECT_TRUE(texture.m_Lies[2].m_Coefs == Fairway());  // none
  EXPECT_EQ(texture.m_Lies[3].m_Coefs, LieCoefsC(9, 9, 9, 9, 9, 9, 9, 9, 9, 9));
}

// A missing or unknown type is logged but doesn't stop the import: rock.tga and mud.tga still give
// textures. Only an empty value or an absent key gives null.
TEST_F(TerrainTextureImportTest, EntryTypesDecideTheClassAndTypeErrorsAreLogged) {
  std::unique_ptr<CLibTexture> rock = Import(1);
  std::unique_ptr<CLibTexture> pond = Import(2);
  std::unique_ptr<CLibTexture> lake = Import(3);
  std::unique_ptr<CLibTexture> mud = Import(5);
  ASSERT_NE(rock, nullptr);
  ASSERT_NE(pond, nullptr);
  ASSERT_NE(lake, nullptr);
  ASSERT_NE(mud, nullptr);
  EXPECT_EQ(rock->GetFileName(), "rock.tga");
  EXPECT_EQ(dynamic_cast<CWaterTexture*>(pond.get()), nullptr);
  EXPECT_NE(dynamic_cast<CWaterTexture*>(lake.get()), nullptr);
  EXPECT_EQ(mud->GetFileName(), "mud.tga");
  // No details of their own: every lie falls back to preset 0 and the type to 0.
  EXPECT_TRUE(rock->m_Lies[0].m_Coefs == Fairway());
  EXPECT_EQ(Import(4), nullptr);   // no value
  EXPECT_EQ(Import(99), nullptr);  // no key
  // The log is read after all the imports, so it holds the messages of every slot.
  std::string log = m_log.Text();
  EXPECT_NE(log.find("Texture rock.tga doesn't have a type associated with it.  Unable to continue"),
            std::string::npos);
  EXPECT_NE(log.find("swamp is an invalid texture type for texture mud.tga"), std::string::npos);
  // Both spellings are searched because the message for a missing type begins with "Texture",
  // while the one for an invalid type has "texture" before the file name.
  EXPECT_EQ(log.find("texture pond.tga"), std::string::npos);  // -1 is taken silently
  EXPECT_EQ(log.find("Texture pond.tga"), std::string::npos);
  EXPECT_NE(log.find("[pond.tga] has no key \"coefs[0]\""), std::string::npos);  // a required key
}

// The value gives only its title: "D:\Old\Mark.bmp" loses its folder and extension, then gets the
// folder of the key and the extension passed in.
TEST(GetPathFromIni, PutsTheTitleIntoTheFolderOfTheKey) {
  TempDir dir;
  std::string ini = dir.file("lib.ini");
  WriteText(ini, "[paths 16bit]\r\nnon course objects=C:\\Art\\Lies\\\r\nbare=/data/Lies\r\n");
  EXPECT_EQ(GetPathFromIni(ini.c_str(), "non course objects", "D:\\Old\\Mark.bmp", "tga"), "C:\\Art\\Lies\\Mark.tga");
  // A folder without a separator at its end is the whole folder all the same.
  EXPECT_EQ(GetPathFromIni(ini.c_str(), "bare", "mark", "tga"), "/data/Lies/mark.tga");
  // With no such key there is no folder to add, so the title and extension stand alone.
  EXPECT_EQ(GetPathFromIni(ini.c_str(), "missing", "mark.tga", "tga"), "mark.tga");
}
