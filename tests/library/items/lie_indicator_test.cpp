/*
 * Follows a lie from loading its picture, through storing and reading its record, to writing its
 * payload. StoredLie and LoadLie run SerializeLie in both directions over a memory file, and the
 * schema set on the loading archive decides whether a sound is read. LoadedOf copies names, flags
 * and pixels, so lies can be compared by value, while equal Bits() pointers show that they share
 * one picture. A message must have its answer queued before the call that raises it.
 */
#include "library/items/LieIndicator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/items/BallPresets.h"
#include "library/items/RememberedSchema.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"
#include "tests/library/items/ItemTestSupport.h"

using namespace testing_support;

namespace {

std::vector<uint8_t> StoredLie(CLieIndicator& lie) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  lie.SerializeLie(ar);
  // Close flushes the archive's buffer; before that the memory file may not hold all the bytes.
  ar.Close();
  return file.Bytes();
}

// Loads as the lies of a texture of that schema are loaded.
void LoadLie(CLieIndicator& lie, const std::vector<uint8_t>& bytes, int textureSchema) {
  // Remembered schemas outlive a single load, so they are cleared first and the schema set below
  // is the one that counts.
  RememberedSchema::ForgetAll();
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  ar.SetObjectSchema(static_cast<UINT>(textureSchema));
  lie.SerializeLie(ar);
  // The record has to be used up exactly, since in a longer archive whatever follows would
  // otherwise be read from the wrong place.
  EXPECT_EQ(ar.GetBytesRemaining(), 0u);
}

// Differs from the fairway preset a new lie starts with, so a load that leaves the coefficients
// alone is noticed. The values are exact in a float.
LieCoefsC SomeCoefs() { return LieCoefsC(0.5f, 0.25f, 0.125f, 1, 2, 2, 3, 4, 5, 6); }

class LieIndicatorTest : public ItemWorld {};

}  // namespace

TEST(LieIndicator, StartsWithoutSoundTextOrBitmapAndTheFairwayPreset) {
  CLieIndicator lie;
  EXPECT_EQ(lie.GetSoundRef().GetId(), -1);
  EXPECT_EQ(lie.GetSoundRef().GetName(), "");
  EXPECT_EQ(lie.GetSoundRef().GetPath(), "");
  EXPECT_EQ(lie.m_strLieText, "");
  LieCoefsC fairway;
  GetBallPreset(fairway, 0);
  EXPECT_TRUE(lie.m_Coefs == fairway);
  EXPECT_FALSE(lie.IsLoaded());
  EXPECT_STREQ(lie.GetRuntimeClass()->m_lpszClassName, "CLibBmp");
}

// The path is expected in lower case while the name keeps its capitals. A null pointer puts back
// the state of a new lie, with id -1 and empty strings.
TEST(LieIndicator, SetSoundRefCopiesOrResets) {
  CLieIndicator lie;
  SoundRefC sound(CString("C:\\Sounds\\Splash.WAV"), false);
  sound.SetName("Splash it");
  lie.SetSoundRef(&sound);
  EXPECT_EQ(lie.GetSoundRef().GetPath(), "c:\\sounds\\splash.wav");
  EXPECT_EQ(lie.GetSoundRef().GetName(), "Splash it");
  lie.SetSoundRef(nullptr);
  EXPECT_EQ(lie.GetSoundRef().GetId(), -1);
  EXPECT_EQ(lie.GetSoundRef().GetName(), "");
  EXPECT_EQ(lie.GetSoundRef().GetPath(), "");
}

TEST_F(LieIndicatorTest, IndicatorsUpTo64By64AreTakenLargerOnesRefused) {
  std::string kept = File("kept.tga");
  WriteTga(kept, 16, 16);
  struct Case {
    int width, height;
    // The limit holds for each side by itself: 65x64 and 64x65 are both refused, though 64x64 is
    // taken.
    bool taken;
  } const kCases[] = {{64, 64, true}, {65, 64, false}, {64, 65, false}, {1, 64, true}};
  for (const Case& c : kCases) {
    CLieIndicator lie;
    // Every lie starts with a 16x16 picture, so a refusal can be told by the old width and file
    // name still being there.
    ASSERT_TRUE(lie.Load(kept.c_str()));
    std::string path = File("ind" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".tga");
    WriteTga(path, c.width, c.height);
    std::string message = "Lie indicators can't be larger than 64x64.  The bitmap " + path + " is " +
                          std::to_string(c.width) + "x" + std::to_string(c.height);
    if (!c.taken) m_prompts->Answer(PromptKind::Message, IDOK, message, "Error");
    EXPECT_EQ(lie.LoadIndicatorBitmap(path.c_str()), c.taken) << c.width << "x" << c.height;
    EXPECT_TRUE(lie.IsLoaded());
    EXPECT_EQ(lie.GetDib().Width(), c.taken ? c.width : 16);
    EXPECT_EQ(lie.GetFileName(), c.taken ? tpath::NameOf(path) : "kept.tga");
    if (!c.taken) {
      ASSERT_FALSE(m_prompts->History().empty());
      EXPECT_EQ(m_prompts->History().back().message.text, message);
    }
  }
}

// Unlike a picture that is too large, an unreadable one is refused here without an answer being
// queued for a message.
TEST_F(LieIndicatorTest, AnIndicatorThatCannotBeReadChangesNothing) {
  std::string kept = File("kept.bmp");
  WriteBmp(kept, 8, 8);
  std::string junk = File("junk.tga");
  WriteText(junk, "no picture");
  CLieIndicator lie;
  lie.Load(kept.c_str());
  EXPECT_FALSE(lie.LoadIndicatorBitmap(junk.c_str()));
  EXPECT_EQ(lie.GetFileName(), "kept.bmp");
  EXPECT_TRUE(lie.IsLoaded());
}

TEST_F(LieIndicatorTest, StoresTheBitmapPartSoundTextAndCoefficients) {
  std::string picture = File("ind.tga");
  WriteTga(picture, 32, 32);
  CLieIndicator lie;
  lie.Load(picture.c_str());
  lie.m_strLieText = "Deep";
  lie.m_Coefs = SomeCoefs();
  SoundRefC sound(905, 61250);
  lie.SetSoundRef(&sound);
  std::vector<uint8_t> bytes = StoredLie(lie);

  // The tail: sound path, name, id, text, then the raw coefficients.
  CString name = sound.GetName();
  // Built by hand as the archive writes it: a short string is one length byte and its characters,
  // and an int is four bytes, low byte first. The id 905 is 3 * 256 + 137, hence 0x89 0x03.
  std::string expected;
  expected += '\0';  // no path
  expected += static_cast<char>(name.GetLength());
  expected += name.str();
  // The explicit length keeps the two zero bytes, at which a plain C string would end.
  expected += std::string("\x89\x03\0\0", 4);  // id 905
  // The literal is split because D and e are hex digits and would be read as part of the \x04
  // escape.
  expected += "\x04" "Deep";
  LieCoefsC coefs = SomeCoefs();
  expected += std::string(reinterpret_cast<const char*>(&coefs), sizeof coefs);
  std::vector<uint8_t> tail(expected.begin(), expected.end());
  ASSERT_GE(bytes.size(), tail.size());
  // Only the end of the record is compared; the bitmap part before it is checked through the loads
  // below.
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.end() - static_cast<long>(tail.size()), bytes.end())), Hex(tail));

  // Schemas 2 to 5 all read the sound, so the same bytes must give the same lie under each.
  for (int schema : {2, 3, 4, 5}) {
    CLieIndicator back;
    LoadLie(back, bytes, schema);
    EXPECT_EQ(back.GetSoundRef().GetId(), 905) << schema;
    EXPECT_EQ(back.GetSoundRef().GetName(), name);
    EXPECT_EQ(back.m_strLieText, "Deep");
    EXPECT_TRUE(back.m_Coefs == SomeCoefs());
    EXPECT_TRUE(back.IsLoaded());  // the picture is loaded as well
    EXPECT_EQ(back.GetDib().Width(), 32);
  }
}

TEST_F(LieIndicatorTest, ASchemaOneLieSkipsFourBytesWhereTheSoundWouldBe) {
  CMemFile file;
  {
    // The inner block ends the archive's life, which flushes it before file.Bytes() is read.
    CArchive ar(&file, CArchive::store);
    ar << CString("") << CString("") << CString("") << 0 << 1;  // bitmap part without a file
    ar << 0x7777;                                                // where later schemas keep the sound
    ar << CString("Fairway");
    LieCoefsC coefs = SomeCoefs();
    ar.Write(&coefs, sizeof coefs);
  }
  // Schemas 6 and -1 read the record just as schema 1 does. If the four bytes were not skipped,
  // their first, 0x77, would be taken as a text length of 119.
  for (int schema : {1, 6, -1}) {
    CLieIndicator lie;
    LoadLie(lie, file.Bytes(), schema);
    EXPECT_EQ(lie.GetSoundRef().GetId(), -1) << schema;
    EXPECT_EQ(lie.m_strLieText, "Fairway");
    EXPECT_TRUE(lie.m_Coefs == SomeCoefs());
  }
}

TEST_F(LieIndicatorTest, ALieBitmapIsLookedForAsALieIndicatorAndTheKindPutBack) {
  // The stored path is gone, but the lie-indicator folder has the file.
  std::string elsewhere = File("old");
  tpath::MakeDir(elsewhere);
  std::string moved = elsewhere + "/mark.tga";
  WriteTga(moved, 8, 8);
  CLieIndicator lie;
  lie.Load(moved.c_str());
  std::vector<uint8_t> bytes = StoredLie(lie);
  // Moved only after the record was stored, so the path in the record leads nowhere.
  ASSERT_TRUE(tpath::Rename(moved, m_bitmaps + "/mark.tga"));
  m_doc.WritePath("indicator Texture", (m_bitmaps + "/").c_str());  // the folder of kind 12's bitmaps

  // Set to a kind other than the lie indicators' 12, so that a load which forgot to put the kind
  // back would show.
  m_doc.m_pFileSearch->SetKind(8);
  CLieIndicator back;
  LoadLie(back, bytes, 5);
  EXPECT_EQ(m_doc.m_pFileSearch->GetKind(), 8);
  EXPECT_TRUE(back.IsLoaded());
  EXPECT_EQ(tpath::Resolve(back.GetPath().view()), tpath::Resolve(m_bitmaps + "/mark.tga"));
}

TEST_F(LieIndicatorTest, PayloadIsTheIndicatorFileWithItsLength) {
  // With conversion off the picture's own bytes go into the payload, which lets the test compare
  // them with the file.
  SetConvertToDDS(false);
  std::string picture = File("ind.tga");
  WriteTga(picture, 4, 4);
  CLieIndicator lie;
  lie.Load(picture.c_str());
  TFile index, data;
  ASSERT_TRUE(index.Open(File("i").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  ASSERT_TRUE(data.Open(File("d").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  std::vector<uint8_t> file = ReadBytes(picture);
  // The result counts the four length bytes as well as the picture, while the stored length counts
  // the picture alone.
  EXPECT_EQ(lie.WriteEntry(index, data, 0), static_cast<int32_t>(file.size() + 4));
  _close(data.m_hFile);
  data.m_hFile = -1;
  std::vector<uint8_t> payload = ReadBytes(File("d"));
  uint32_t length = 0;
  ASSERT_EQ(payload.size(), file.size() + 4);
  std::memcpy(&length, payload.data(), 4);
  EXPECT_EQ(length, file.size());
  EXPECT_EQ(std::vector<uint8_t>(payload.begin() + 4, payload.end()), file);
}

namespace {
// What a lie's bitmap part holds after loading: names, flags and pixels.
struct Loaded {
  std::string path, fileName, originalName;
  bool loaded;
  int width, height, bitDepth;
  std::vector<uint8_t> pixels;
  bool operator==(const Loaded&) const = default;
};
// Copies the pixels, so a snapshot doesn't change with the picture. A lie without a picture gives
// zero bytes. The size assumes rows without padding, as with the 32-bit pictures used here: 16 *
// 16 * 4 = 1024 bytes.
Loaded LoadedOf(CLieIndicator& lie) {
  const CDib& dib = lie.GetDib();
  const size_t bytes = dib.Bits() ? size_t(dib.Width()) * size_t(dib.Height()) * size_t(dib.Bpp() / 8) : 0;
  return {lie.GetPath().str(),        lie.GetFileName().str(),
          lie.GetOriginalName().str(), lie.IsLoaded(),
          dib.Width(),                 dib.Height(),
          lie.GetBitDepthFlag(),       std::vector<uint8_t>(dib.Bits(), dib.Bits() + bytes)};
}
}  // namespace

TEST_F(LieIndicatorTest, LiesSharingAnIndicatorEachGetWhatLoadingItGivesAndAChangedFileIsReadAgain) {
  const std::string path = File("Shared Ind.tga");
  const uint8_t red[4] = {0, 0, 255, 255}, blue[4] = {255, 0, 0, 255};
  // The yardstick: what a new lie gets by loading the file as it is at that moment, so it must be
  // called again after each change to the file.
  auto fresh = [&] {
    CLieIndicator lie;
    EXPECT_TRUE(lie.Load(path.c_str()));
    return LoadedOf(lie);
  };
  WriteTga(path, 16, 16, 32, red);
  CLieIndicator first, second;
  ASSERT_TRUE(first.LoadIndicatorBitmap(path.c_str()));
  ASSERT_TRUE(second.LoadIndicatorBitmap(path.c_str()));
  EXPECT_EQ(LoadedOf(first), fresh());
  EXPECT_EQ(LoadedOf(second), fresh());
  // Pixels are stored blue, green, red, alpha, so red shows at offset 2 and blue at offset 0.
  EXPECT_EQ(LoadedOf(second).pixels[2], 255);

  // Another picture under the same name: the next lie reads it.
  WriteTga(path, 32, 8, 32, blue);
  CLieIndicator third;
  ASSERT_TRUE(third.LoadIndicatorBitmap(path.c_str()));
  EXPECT_EQ(third.GetDib().Width(), 32);
  EXPECT_EQ(LoadedOf(third).pixels[0], 255);
  EXPECT_EQ(LoadedOf(third), fresh());

  // And one too large is refused again, the lie keeping what it had.
  WriteTga(path, 65, 8, 32, red);
  m_prompts->Answer(PromptKind::Message, IDOK,
                    "Lie indicators can't be larger than 64x64.  The bitmap " + path + " is 65x8", "Error");
  EXPECT_FALSE(third.LoadIndicatorBitmap(path.c_str()));
  EXPECT_EQ(third.GetDib().Width(), 32);

  // A file that is gone is looked for again, not taken from what was read.
  std::filesystem::remove(path);
  // Turns the question about a missing file off, so the failed load returns without asking.
  SetMissingFileQuestion(false);
  CLieIndicator fourth;
  EXPECT_FALSE(fourth.LoadIndicatorBitmap(path.c_str()));
  EXPECT_FALSE(fourth.IsLoaded());
}

TEST_F(LieIndicatorTest, LiesOfOnePictureShareItsMemoryAndOneThatChangesLeavesTheOthersAsTheyWere) {
  const std::string path = File("Kept Ind.tga"), other = File("Other Ind.tga");
  const uint8_t red[4] = {0, 0, 255, 255}, blue[4] = {255, 0, 0, 255};
  WriteTga(path, 16, 16, 32, red);
  WriteTga(other, 8, 8, 32, blue);
  std::vector<CLieIndicator> lies(3);
  for (CLieIndicator& lie : lies) ASSERT_TRUE(lie.LoadIndicatorBitmap(path.c_str()));
  // A copy of the bytes, not a view, so writing into the shared picture would make the later
  // comparisons fail.
  const Loaded before = LoadedOf(lies[0]);
  for (CLieIndicator& lie : lies) EXPECT_EQ(lie.GetDib().Bits(), lies[0].GetDib().Bits());

  // One lie takes another picture, one the same file changed: each gets a
  // picture of its own, and the third keeps the first picture.
  ASSERT_TRUE(lies[1].LoadIndicatorBitmap(other.c_str()));
  // Same size and depth as before, so neither the dimensions nor the file's length reveal the
  // change.
  WriteTga(path, 16, 16, 32, blue);
  ASSERT_TRUE(lies[2].Load(path.c_str()));
  EXPECT_NE(lies[1].GetDib().Bits(), lies[0].GetDib().Bits());
  EXPECT_NE(lies[2].GetDib().Bits(), lies[0].GetDib().Bits());
  EXPECT_EQ(LoadedOf(lies[0]), before);
  EXPECT_EQ(LoadedOf(lies[1]).pixels[0], 255);
  EXPECT_EQ(LoadedOf(lies[2]).pixels[0], 255);
  EXPECT_EQ(LoadedOf(lies[2]).pixels[2], 0);

  // The shared picture outlives the lies it was read for.
  CLieIndicator copy = lies[0];
  // Destroys all the lies the file was read for. The copy made just before must keep the shared
  // pixels alive by itself.
  lies.clear();
  EXPECT_EQ(LoadedOf(copy), before);
}
