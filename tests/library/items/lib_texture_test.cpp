/*
 * Covers a texture item from Load through the document archive, the library payload and the
 * properties ini file. Load names the texture and its four lies, makes the thumbnail and adjusts
 * the render flags, but leaves the full image unloaded. Program-wide switches for origin and DDS
 * conversion change what Load and WriteEntry do, so tests set them beforehand. The ini section is
 * named after the texture's file, so a texture must be loaded before its properties are read.
 * Reading them can also add a grass texture to the document's list.
 */
#include "library/ProgramSwitches.h"
#include "library/items/LibTexture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/items/BallPresets.h"
#include "library/items/BuiltinBitmaps.h"
#include "library/items/RememberedSchema.h"
#include "library/items/TextureOrigin.h"
#include "library/items/WaterTexture.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/util/Dds.h"
#include "platform/util/Profile.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"
#include "shared/TextureFlags.h"
#include "tests/library/items/ItemTestSupport.h"

using namespace testing_support;
using namespace TextureRenderFlags;

namespace {

// Every byte of an object's archive form is read back.
CObject* LoadWholeObject(const std::vector<uint8_t>& bytes) {
  // Checking what is left over catches a reader that stops early, which comparing fields would not
  // show. The caller owns the returned object.
  size_t remaining = 0;
  CObject* object = LoadObject(bytes, &remaining);
  EXPECT_EQ(remaining, 0u);
  return object;
}

class LibTextureTest : public ItemWorld {
protected:
  // A texture file of the test folder, loaded into a new texture.
  CLibTexture* Loaded(const std::string& name, int bpp = 32) {
    // The extension picks the format: .bmp gives a bitmap, other names a TGA of bpp bits. With the
    // default 32 the TGA has an alpha channel, so Load sets kAlpha; pass 24 for a texture without
    // it.
    std::string path = File(name);
    if (name.find(".bmp") != std::string::npos)
      WriteBmp(path, 16, 8);
    else
      WriteTga(path, 16, 8, bpp);
    auto* texture = new CLibTexture;
    texture->Load(path.c_str());
    // The fixture deletes the texture when the test ends, so callers must not delete it.
    m_owned.emplace_back(texture);
    return texture;
  }
  std::vector<std::unique_ptr<CLibTexture>> m_owned;
};

// One record written by a texture's WriteEntry and the data written.
struct Entry {
  std::vector<uint8_t> data;
  LibIndexRecord record{};
  int32_t size = 0;
};
// Writes one entry into fresh files and splits the result into payload, index record and returned
// size. Both files are closed before they are read back by name.
Entry WriteEntryOf(CDrawableBmp& item, const TempDir& dir, int pass) {
  TFile index, data;
  EXPECT_TRUE(index.Open(dir.file("i").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  EXPECT_TRUE(data.Open(dir.file("d").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
  // Five bytes stand ahead of the entry, so a correct location is 5; in an empty file the right
  // answer would be 0, the same as a field that was not set.
  EXPECT_EQ(_write(data.m_hFile, "12345", 5), 5);
  Entry e;
  e.size = item.WriteEntry(index, data, pass);
  _close(index.m_hFile);
  index.m_hFile = -1;
  _close(data.m_hFile);
  data.m_hFile = -1;
  std::vector<uint8_t> all = ReadBytes(dir.file("d"));
  e.data.assign(all.begin() + 5, all.end());
  std::vector<uint8_t> rec = ReadBytes(dir.file("i"));
  // The record stays zero unless the index file holds exactly one record, and then the location
  // checks against 5 fail.
  if (rec.size() == sizeof e.record) std::memcpy(&e.record, rec.data(), sizeof e.record);
  return e;
}

}  // namespace

TEST(LibTexture, NewTextureHasTheDocumentedDefaults) {
  CLibTexture texture;
  EXPECT_EQ(texture.m_nType, 0u);
  EXPECT_EQ(FlagsOf(texture.m_RenderProps), kWrap);
  EXPECT_EQ(GrassOf(texture.m_RenderProps), -1);
  EXPECT_EQ(RadiusOf(texture.m_RenderProps), 0.0f);
  EXPECT_EQ(texture.m_ObjRect.m_width, 32);
  EXPECT_EQ(texture.m_ObjRect.m_height, 32);
  // The rectangle ends on the last pixel, not one past it: a width of 32 runs from 0 to 31.
  RECT r = texture.m_ObjRect.GetRect();
  EXPECT_TRUE(SameRect(r, {0, 0, 31, 31}));
  EXPECT_EQ(texture.m_ObjRect.m_kind, 0);
  EXPECT_EQ(texture.m_ObjRect.GetKindName(), "Solid-Flat");
  EXPECT_EQ(texture.m_ObjRect.m_restitution, 0.1f);
  EXPECT_EQ(texture.m_ObjRect.m_slip, 0.3f);
  EXPECT_EQ(texture.m_ObjRect.m_sound.GetId(), -1);
  EXPECT_EQ(texture.m_nRippleTint[0], 48);
  EXPECT_EQ(texture.m_nRippleTint[1], 60);
  EXPECT_EQ(texture.m_nRippleTint[2], 110);
  EXPECT_EQ(texture.m_pThumbnail, nullptr);
  EXPECT_STREQ(texture.GetRuntimeClass()->m_lpszClassName, "CLibTexture");
  EXPECT_EQ(texture.GetRuntimeClass()->StoredSchema(), 5u);
  EXPECT_TRUE(texture.GetRuntimeClass()->IsVersionable());
  // The water texture reports CLibTexture as its runtime class, so an archive stores it under that
  // name and would recreate a plain CLibTexture.
  CWaterTexture water;
  EXPECT_EQ(water.GetRuntimeClass(), RUNTIME_CLASS(CLibTexture));
}

TEST_F(LibTextureTest, LoadNamesTheLiesAndDescriptionAndMakesTheThumbnail) {
  CLibTexture* texture = Loaded("VeryLongTextureName.tga");
  // The description is the file's title cut to nine characters, and the text of the lies below is
  // the same.
  EXPECT_EQ(texture->m_strDescription, "VeryLongT");
  EXPECT_EQ(texture->m_nType, TextureTypeFlags::kOtherTerrain);
  EXPECT_FALSE(texture->IsLoaded());  // the image itself is not loaded
  for (CLieIndicator& lie : texture->m_Lies) {
    EXPECT_EQ(lie.m_strLieText, "VeryLongT");
    EXPECT_EQ(lie.GetOriginalName(), "Lie Fairway.tga");
    EXPECT_TRUE(lie.IsLoaded());
  }
  EXPECT_TRUE(tpath::Exists(m_bitmaps + "/Lie Fairway.tga"));
  ASSERT_NE(texture->m_pThumbnail, nullptr);
  EXPECT_TRUE(texture->m_pThumbnail->IsLoaded());
  EXPECT_EQ(texture->m_pThumbnail->GetDib().Width(), 134);
  // The thumbnail file lies beside the texture, with .bmp added to the full name, so the .tga
  // stays in it.
  EXPECT_TRUE(tpath::Exists(File("VeryLongTextureName.tga.bmp")));

  RecordingDC dc;
  // The source texture is 16 pixels wide and not loaded; the recorded width of 134 shows that the
  // thumbnail is drawn.
  texture->DrawCentred(&dc, {0, 0, 268, 268});
  ASSERT_EQ(dc.calls.size(), 1u);
  EXPECT_EQ(dc.calls[0].imageWidth, 134);
}

TEST_F(LibTextureTest, AutomaticRenderFlagsFollowNameAlphaAndOrigin) {
  struct Case {
    const char* name;
    int bpp;
    uint32_t before;
    uint32_t after;
  } const kCases[] = {
      // Leaf-like names keep only Alpha, Border and Non Reflective of the low byte and get Clamp.
      {"OakLeaves01.tga", 24, 0xFF | kPond, kClamp | kBorder | kNonReflective | kPond},
      {"Lodge.tga", 24, kWrap | kMirror | kMirrorOnce | kClampU, kClamp},
      {"Grass.tga", 24, kWrap | kMirror, kWrap | kMirror},
      {"Grass32.tga", 32, kWrap, kWrap | kAlpha},   // an alpha channel sets Alpha
      {"Fern.bmp", 32, kWrap | kAlpha, kWrap},      // no TGA: no alpha
  };
  for (const Case& c : kCases) {
    std::string path = File(c.name);
    if (std::string(c.name).find(".bmp") != std::string::npos)
      WriteBmp(path, 4, 4);
    else
      WriteTga(path, 4, 4, c.bpp);
    CLibTexture texture;
    // Load edits the flags it finds, so they are set first. Lodge.tga goes in with wrap, both
    // mirror flags and kClampU and comes out with kClamp alone, while Grass.tga keeps both of its
    // flags.
    texture.m_RenderProps.m_flags = c.before;
    texture.Load(path.c_str());
    EXPECT_EQ(FlagsOf(texture.m_RenderProps), c.after) << c.name;
    EXPECT_EQ(texture.m_nType, TextureTypeFlags::kOtherTerrain);
  }
}

TEST_F(LibTextureTest, WhereTheTextureComesFromAddsOneFlag) {
  // The switches are program-wide, so they are put back when the test ends and do not leak into
  // later ones.
  SwitchesScope restore;
  std::string path = File("rock.tga");
  WriteTga(path, 4, 4, 24);
  struct Case {
    bool tournament, terrain, structures;
    uint32_t added;
  } const kCases[] = {
      {true, true, true, kTournamentOnly},
      {false, true, true, kAllowGallery},
      {false, false, true, kStructure},
      {false, false, false, 0},
  };
  // The switches are ranked and at most one flag is added: tournament wins over terrain, and
  // terrain over structures. With all three on, the result is kTournamentOnly without the other
  // two.
  for (const Case& c : kCases) {
    SetTournamentTextures(c.tournament);
    SetTerrainTextures(c.terrain);
    SetStructureTextures(c.structures);
    CLibTexture texture;
    texture.Load(path.c_str());
    EXPECT_EQ(FlagsOf(texture.m_RenderProps), kWrap | c.added);
  }
}

TEST_F(LibTextureTest, TheDocumentRecordComesBackWhole) {
  CLibTexture* texture = Loaded("sand.tga");
  texture->m_nType = TextureTypeFlags::kSand | TextureTypeFlags::kHazard;
  texture->m_strDescription = "Bunker sand";
  texture->SetRippleTint(1, 2, 3);
  texture->m_RenderProps.m_grassEffect = 3;
  texture->m_RenderProps.m_treeRadius = 2.5f;
  texture->m_ObjRect.m_kind = 4;
  texture->m_ObjRect.SetSlip(1.0f);
  texture->m_Lies[2].m_strLieText = "Buried";
  texture->m_Lies[2].m_Coefs[3] = 0.75f;
  SoundRefC sound(903, 61248);
  texture->m_Lies[1].SetSoundRef(&sound);
  std::vector<uint8_t> bytes = StoreObject(texture);

  CObject* object = LoadWholeObject(bytes);
  auto* back = dynamic_cast<CLibTexture*>(object);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetFileName(), "sand.tga");
  EXPECT_EQ(back->m_nType, TextureTypeFlags::kSand | TextureTypeFlags::kHazard);
  EXPECT_EQ(back->m_strDescription, "Bunker sand");
  EXPECT_EQ(back->m_nRippleTint[2], 3);
  EXPECT_EQ(GrassOf(back->m_RenderProps), 3);
  EXPECT_EQ(RadiusOf(back->m_RenderProps), 2.5f);
  EXPECT_EQ(FlagsOf(back->m_RenderProps), FlagsOf(texture->m_RenderProps));
  EXPECT_EQ(back->m_ObjRect.m_kind, 4);
  EXPECT_EQ(back->m_ObjRect.m_slip, 1.0f);
  EXPECT_EQ(back->m_Lies[2].m_strLieText, "Buried");
  EXPECT_TRUE(back->m_Lies[2].m_Coefs == texture->m_Lies[2].m_Coefs);
  EXPECT_EQ(back->m_Lies[1].GetSoundRef().GetId(), 903);
  EXPECT_TRUE(back->m_Lies[0].IsLoaded());
  ASSERT_NE(back->m_pThumbnail, nullptr);
  EXPECT_TRUE(back->m_pThumbnail->IsLoaded());
  // Loading takes the names again from the lower-case path of each lie
  // picture; from then on the record stays the same.
  std::vector<uint8_t> again = StoreObject(back);
  // Only the sizes are compared here, because a picture name such as "Lie Fairway.tga" has come
  // back in lower case with the same length. The byte comparison below is between the second and
  // third records, where the names no longer change.
  EXPECT_EQ(again.size(), bytes.size());
  CObject* second = LoadWholeObject(again);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Hex(StoreObject(second)), Hex(again));
  delete second;
  delete object;
}

TEST_F(LibTextureTest, OlderSchemasLeaveTheNewerFieldsAtTheirDefaults) {
  CLibTexture* texture = Loaded("old.tga", 24);
  texture->m_RenderProps.m_grassEffect = 2;
  texture->m_RenderProps.m_flags = kClamp;
  texture->m_ObjRect.m_kind = 3;
  std::vector<uint8_t> current = StoreObject(texture);
  // The record with its schema word changed and the fields that schema lacks cut off.
  const size_t schemaAt = 2;
  // 42 bytes in all: 2 for the two empty strings, 4 for the id, 20 for the fields and 16 for the
  // rectangle.
  const size_t objRectSize = 1 + 1 + 4 + 4 * 5 + 16;  // empty sound path and name, id, five fields, rect
  struct Case {
    int schema;
    size_t cut;
    uint32_t flags;
    int16_t grass;
    int32_t kind;
  } const kCases[] = {
      {2, objRectSize + 18, kWrap, -1, 0},
      {3, objRectSize, kClamp, -1, 0},
      {4, 0, kClamp, -1, 3},
      {5, 0, kClamp, 2, 3},
  };
  for (const Case& c : kCases) {
    // The newer fields stand at the end of the record, so an older one is made by cutting there:
    // schema 2 loses 42 + 18 = 60 bytes, schema 3 loses 42, and schemas 4 and 5 lose none.
    std::vector<uint8_t> bytes(current.begin(), current.end() - static_cast<long>(c.cut));
    // The schema word follows the two-byte class tag, low byte first. Its high byte is already 0,
    // so changing one byte is enough.
    bytes[schemaAt] = static_cast<uint8_t>(c.schema);
    CObject* object = LoadWholeObject(bytes);
    auto* back = dynamic_cast<CLibTexture*>(object);
    ASSERT_NE(back, nullptr) << c.schema;
    EXPECT_EQ(FlagsOf(back->m_RenderProps), c.flags) << c.schema;
    // Schema 4 is as long as schema 5, and its record still holds the 2 set above, yet -1 is
    // expected: for that schema the stored grass effect is read past and not used.
    EXPECT_EQ(GrassOf(back->m_RenderProps), c.grass) << c.schema;
    EXPECT_EQ(back->m_ObjRect.m_kind, c.kind) << c.schema;
    EXPECT_EQ(back->m_ObjRect.m_restitution, 0.1f);
    delete object;
  }
}

TEST_F(LibTextureTest, PayloadsFollowThePass) {
  // With conversion off the payload carries the texture file itself, which allows a comparison
  // byte for byte.
  SetConvertToDDS(false);
  CLibTexture* texture = Loaded("fairway.tga");
  std::vector<uint8_t> file = ReadBytes(File("fairway.tga"));

  Entry image = WriteEntryOf(*texture, m_dir, 0);
  // A four-byte length stands in front of the file's bytes. It does not count itself, whereas the
  // record's m_size does.
  ASSERT_EQ(image.data.size(), file.size() + 4);
  uint32_t length = 0;
  std::memcpy(&length, image.data.data(), 4);
  EXPECT_EQ(length, file.size());
  EXPECT_EQ(std::vector<uint8_t>(image.data.begin() + 4, image.data.end()), file);
  EXPECT_EQ(image.record.m_cdLocation, 5);
  EXPECT_EQ(image.record.m_hdLocation, 5);
  EXPECT_EQ(image.record.m_location3, 5);
  EXPECT_EQ(image.record.m_size, static_cast<int32_t>(file.size() + 4));
  EXPECT_EQ(image.size, static_cast<int32_t>(file.size() + 4));

  Entry name = WriteEntryOf(*texture, m_dir, 1);
  // Pass 1 writes the file name with its terminating zero: 11 characters and 1 byte make the 12 in
  // the record.
  EXPECT_EQ(name.data, (std::vector<uint8_t>{'f', 'a', 'i', 'r', 'w', 'a', 'y', '.', 't', 'g', 'a', 0}));
  EXPECT_EQ(name.record.m_size, 12);

  // Pass 2 writes no data but still adds a record, with size 0 and the current end of the data
  // file as its location.
  Entry other = WriteEntryOf(*texture, m_dir, 2);
  EXPECT_TRUE(other.data.empty());
  EXPECT_EQ(other.record.m_size, 0);
  EXPECT_EQ(other.record.m_cdLocation, 5);
}

TEST_F(LibTextureTest, AnAlphaTextureIsConvertedWithDxt3) {
  // This puts the library in the test folder, where the converted files are looked for below.
  // Conversion must be on here, unlike in the payload test.
  m_doc.WritePath("Dat File", File("lib.dat").c_str());
  CLibTexture* alpha = Loaded("leaf.tga", 32);
  CLibTexture* solid = Loaded("stone.tga", 24);
  // The format follows from this flag, so it is checked first. DXT3 stores four bits of alpha for
  // each pixel, while DXT1 can hold one at most; the 24-bit texture has no alpha and takes DXT1.
  ASSERT_NE(FlagsOf(alpha->m_RenderProps) & kAlpha, 0u);
  WriteEntryOf(*alpha, m_dir, 0);
  WriteEntryOf(*solid, m_dir, 0);
  DdsFile leaf, stone;
  ASSERT_EQ(leaf.Load(DdsOf(m_dir.path(), "leaf.tga")), DdsFile::Status::Ok);
  ASSERT_EQ(stone.Load(DdsOf(m_dir.path(), "stone.tga")), DdsFile::Status::Ok);
  EXPECT_EQ(leaf.Format(), DdsFormat::Dxt3);
  EXPECT_EQ(stone.Format(), DdsFormat::Dxt1);
}

TEST_F(LibTextureTest, AnUnreadableTextureGivesAnEmptyPayloadAndALogEntry) {
  SetConvertToDDS(false);
  LogCapture log(File("textures.log"));
  CLibTexture* texture = Loaded("lost.tga");
  // Removed after Load, so the names and thumbnail exist and only the reading in WriteEntry fails.
  ASSERT_TRUE(tpath::Remove(File("lost.tga")));
  Entry image = WriteEntryOf(*texture, m_dir, 0);
  // Unlike a sound, a texture writes its length even when nothing could be read, so the payload is
  // four zero bytes and the record's size is 4, not 0.
  EXPECT_EQ(image.data, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(image.record.m_size, 4);
  EXPECT_NE(log.Text().find("lost.tga"), std::string::npos);
}

TEST_F(LibTextureTest, ThePropsIniReproducesTheTexture) {
  std::string grassPath = File("tuft.tga");
  WriteTga(grassPath, 8, 8);
  auto* grass = new CLibTexture;
  grass->Load(grassPath.c_str());
  // This is item 0 of the list, and the grass effect of 0 set further down refers to it by that
  // index.
  m_doc.m_GrassTextures.Add(grass);

  std::string indicator = File("mark.tga");
  WriteTga(indicator, 32, 16);
  CLibTexture* texture = Loaded("rough.tga");
  texture->m_RenderProps.m_flags = kClamp | kAlpha | kDoubleSided;
  // About 0.1000001, which text with six decimals would round to 0.100000. The radius is compared
  // bit for bit after reading, so such a loss would show.
  texture->m_RenderProps.m_treeRadius = 0.1f + 1e-7f;
  texture->m_RenderProps.m_grassEffect = 0;
  texture->m_nType = TextureTypeFlags::kWeedrough | TextureTypeFlags::kDropable;
  texture->m_strDescription = "Deep weeds";
  texture->m_ObjRect.m_kind = 2;
  texture->m_ObjRect.SetSlip(0.75f);
  for (int i = 0; i < 4; ++i) {
    CLieIndicator& lie = texture->m_Lies[i];
    lie.m_strLieText = CString("Lie ") + char('A' + i);
    // Multiples of 0.125 are exact both in binary and in the six decimals the ini file uses, so an
    // exact comparison is fair. The largest is 0.125 * 12 = 1.5.
    for (int k = 0; k < 10; ++k) lie.m_Coefs[k] = 0.125f * static_cast<float>(k + i);
    SoundRefC sound(CString(File("s" + std::to_string(i) + ".WAV")), false);
    lie.SetSoundRef(&sound);
  }
  ASSERT_TRUE(texture->m_Lies[3].LoadIndicatorBitmap(indicator.c_str()));

  std::string ini = File("render.ini");
  ProfileC profile(ini.c_str());
  ASSERT_TRUE(texture->WritePropsIni(profile));
  std::string text = ReadText(ini);
  // The number is 0x3DCCCCCD, the bit pattern of 0.1f, written as an integer so that no digits are
  // lost.
  EXPECT_NE(text.find("r1=1036831949"), std::string::npos);  // restitution 0.1
  EXPECT_NE(text.find("[LieTexts]"), std::string::npos);
  EXPECT_NE(text.find("Lie C=1"), std::string::npos);

  // Read into a fresh texture of a document without grass-effect textures.
  CTallowmereDoc other;
  // The new document needs its picture folder before Load, which leaves the lies with their
  // default pictures.
  other.WritePath("indicator", (m_bitmaps + "/").c_str());
  CLibTexture copy;
  copy.Load(File("rough.tga").c_str());
  ProfileC reader(ini.c_str());
  copy.ReadPropsIni(reader);
  EXPECT_EQ(FlagsOf(copy.m_RenderProps), FlagsOf(texture->m_RenderProps));
  EXPECT_EQ(std::bit_cast<uint32_t>(RadiusOf(copy.m_RenderProps)),
            std::bit_cast<uint32_t>(RadiusOf(texture->m_RenderProps)));
  EXPECT_EQ(copy.m_nType, texture->m_nType);
  EXPECT_EQ(copy.m_strDescription, "Deep weeds");
  EXPECT_EQ(copy.m_ObjRect.m_kind, 2);
  EXPECT_EQ(copy.m_ObjRect.m_restitution, 0.1f);
  EXPECT_EQ(copy.m_ObjRect.m_slip, 0.75f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(copy.m_Lies[i].m_strLieText, texture->m_Lies[i].m_strLieText);
    EXPECT_TRUE(copy.m_Lies[i].m_Coefs == texture->m_Lies[i].m_Coefs) << i;
    EXPECT_EQ(copy.m_Lies[i].GetSoundRef().GetId(), -1);
    EXPECT_EQ(copy.m_Lies[i].GetSoundRef().GetName(), texture->m_Lies[i].GetSoundRef().GetName());
    EXPECT_EQ(copy.m_Lies[i].GetSoundRef().GetPath(), texture->m_Lies[i].GetSoundRef().GetPath());
  }
  EXPECT_EQ(copy.m_Lies[3].GetFileName(), "mark.tga");
  EXPECT_EQ(copy.m_Lies[3].GetDib().Width(), 32);
  EXPECT_EQ(copy.m_Lies[0].GetOriginalName(), "lie fairway.tga");  // as written: the lower-case path
  // This document started with no grass textures. Reading the ini file added tuft.tga to its list
  // and set the effect to the new item's index, so the file itself must be named in the ini and
  // not just its old index.
  ASSERT_EQ(other.m_GrassTextures.GetSize(), 1);
  EXPECT_EQ(GrassOf(copy.m_RenderProps), 0);
  EXPECT_EQ(other.m_GrassTextures[0]->GetFileName(), "tuft.tga");
}

TEST_F(LibTextureTest, ThePropsIniKeepsDecimalPointsUnderAGermanLocale) {
  // German number formatting uses a decimal comma, which would be mistaken for the comma between
  // coefficients: 0,125,0,250 could not be split again.
  ScopedLocale german(kGermanLocale);
  if (!german.ok()) GTEST_SKIP() << kGermanLocale << " is not installed (the set-up installs it)";
  CLibTexture* texture = Loaded("field.tga");
  for (int k = 0; k < 10; ++k) texture->m_Lies[0].m_Coefs[k] = 0.125f * static_cast<float>(k);
  std::string ini = File("render.ini");
  ProfileC profile(ini.c_str());
  ASSERT_TRUE(texture->WritePropsIni(profile));
  const std::string text = ReadText(ini);
  EXPECT_NE(text.find("5[0]=0.000000,0.125000,0.250000,"), std::string::npos) << text;
  // The separators do not trip this search: 0.000000,0.125000 contains "0,0." but not "0,125".
  EXPECT_EQ(text.find("0,125"), std::string::npos) << text;

  CLibTexture copy;
  copy.Load(File("field.tga").c_str());
  ProfileC reader(ini.c_str());
  copy.ReadPropsIni(reader);
  EXPECT_TRUE(copy.m_Lies[0].m_Coefs == texture->m_Lies[0].m_Coefs);
  EXPECT_EQ(copy.m_Lies[0].m_Coefs[9], 1.125f);
}

TEST_F(LibTextureTest, APropsIniChangesOnlyTheCoefficientsItLists) {
  std::string ini = File("render.ini");
  // The section is the texture's file name. Lie 0 gets three of its ten coefficients, lie 2 gets
  // one with a trailing comma, and lie 1 has no key.
  WriteText(ini, "[field.tga]\r\n5[0]=1.5,2.5,3.5\r\n5[2]=9,\r\n");
  CLibTexture* texture = Loaded("field.tga");
  // Taken before the ini file is read. It also serves for lie 1, because the lies of a new texture
  // start with the same coefficients.
  const LieCoefsC before = texture->m_Lies[0].m_Coefs;
  texture->m_strDescription = "kept";
  ProfileC profile(ini.c_str());
  texture->ReadPropsIni(profile);
  EXPECT_EQ(texture->m_Lies[0].m_Coefs[0], 1.5f);
  EXPECT_EQ(texture->m_Lies[0].m_Coefs[1], 2.5f);
  EXPECT_EQ(texture->m_Lies[0].m_Coefs[2], 3.5f);
  for (int k = 3; k < 10; ++k) EXPECT_EQ(texture->m_Lies[0].m_Coefs[k], before[k]) << k;
  EXPECT_EQ(texture->m_Lies[2].m_Coefs[0], 9.0f);
  EXPECT_TRUE(texture->m_Lies[1].m_Coefs == before);
  // Missing "1" and "2" leave the render properties; a missing "3" is type 0.
  EXPECT_EQ(FlagsOf(texture->m_RenderProps), kWrap | kAlpha);
  EXPECT_EQ(texture->m_nType, 0u);
  EXPECT_EQ(texture->m_strDescription, "kept");
  // A missing key is not the same as an untouched field here: the default of 0.1 is replaced by 0.
  EXPECT_EQ(texture->m_ObjRect.m_restitution, 0.0f);  // the rectangle's keys read as 0
  EXPECT_EQ(texture->m_Lies[0].GetSoundRef().GetId(), -1);
}

TEST_F(LibTextureTest, APropsIniIndicatorAbove64By64IsRefused) {
  std::string big = File("big.tga");
  // One pixel too wide with the height exactly at the limit, so the width alone must cause the
  // refusal.
  WriteTga(big, 65, 64);
  std::string ini = File("render.ini");
  WriteText(ini, "[course.tga]\r\n6[1]=" + big + "\r\n");
  CLibTexture* texture = Loaded("course.tga");
  // The answer has to be queued before ReadPropsIni raises the message.
  m_prompts->Answer(PromptKind::Message, IDOK, "The bitmap " + big + " is 65x64", "Error");
  ProfileC profile(ini.c_str());
  texture->ReadPropsIni(profile);
  // The refused picture leaves lie 1 with the default one it received from Load.
  EXPECT_EQ(texture->m_Lies[1].GetOriginalName(), "Lie Fairway.tga");
}

TEST_F(LibTextureTest, EveryLieOfEveryNewTextureHoldsTheDefaultPictureAsItsFileIsNow) {
  const std::string lieFile = BuiltinBitmaps::PathOf(builtin::kLieFairway).str();
  // Compares the lies with an indicator loaded afresh from the file, so the standard is what the
  // file holds now. The width argument guards against the fresh one being out of date as well. An
  // ASSERT in here leaves the lambda, not the whole test.
  auto expectEachLieLikeALoad = [&](CLibTexture& texture, int width) {
    CLieIndicator fresh;
    ASSERT_TRUE(fresh.Load(lieFile.c_str()));
    ASSERT_EQ(fresh.GetDib().Width(), width);
    // Rows of 64 or 32 pixels need no padding at 24 or 32 bits, so this product covers the whole
    // picture. At 32 by 16 and 32 bits it is 2048 bytes.
    const size_t bytes = size_t(width) * size_t(fresh.GetDib().Height()) * size_t(fresh.GetDib().Bpp() / 8);
    const std::vector<uint8_t> pixels(fresh.GetDib().Bits(), fresh.GetDib().Bits() + bytes);
    for (CLieIndicator& lie : texture.m_Lies) {
      EXPECT_EQ(lie.GetPath(), fresh.GetPath());
      EXPECT_EQ(lie.GetFileName(), fresh.GetFileName());
      EXPECT_EQ(lie.GetOriginalName(), "Lie Fairway.tga");
      EXPECT_TRUE(lie.IsLoaded());
      EXPECT_EQ(lie.GetBitDepthFlag(), fresh.GetBitDepthFlag());
      ASSERT_EQ(lie.GetDib().Width(), width);
      EXPECT_EQ(std::vector<uint8_t>(lie.GetDib().Bits(), lie.GetDib().Bits() + bytes), pixels);
    }
  };
  expectEachLieLikeALoad(*Loaded("first.tga"), 64);
  // The same check on a second texture: its lies must match a fresh load too, wherever their
  // pixels came from.
  expectEachLieLikeALoad(*Loaded("second.tga"), 64);
  // The designer paints another default picture: the next texture takes it.
  const uint8_t green[4] = {0, 200, 0, 255};
  // The path stays the same while size and colour change, so a picture remembered by name alone
  // would still be 64 wide and fail.
  WriteTga(lieFile, 32, 16, 32, green);
  CLibTexture* third = Loaded("third.tga");
  expectEachLieLikeALoad(*third, 32);
  // Byte 1 of the first pixel is its green value, so 200 shows that the new colour arrived along
  // with the new size.
  EXPECT_EQ(third->m_Lies[3].GetDib().Bits()[1], 200);
}
