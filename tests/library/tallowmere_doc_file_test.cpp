/*
 * Checks how a library document is stored, loaded and emptied: its exact bytes, older layouts,
 * round trips and damaged input. Store and Load run the document's Serialize over memory, so an
 * exception reaches the test; OnSaveDocument and OnOpenDocument work on real files and turn a
 * failure into a false result and a message. OldStream writes records of older versions field by
 * field, and TestGuardItem serves as a tiny item whose bytes are easy to spell out. DocFileTest
 * adds the picture and sound files that real items load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/FileSearch.h"
#include "library/Lights.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibSound.h"
#include "library/items/LibTexture.h"
#include "platform/assettools/Log.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/util/Guid.h"
#include "shared/TextureFlags.h"
#include "tests/library/TestItem.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

// A small serialisable item for the lists whose own classes live elsewhere:
// it stores one number, and loading the number 666 fails.
class TestGuardItem : public TestItem {
  DECLARE_SERIAL(TestGuardItem)
public:
  // The default argument makes this the constructor without arguments that DECLARE_SERIAL needs:
  // the archive first creates the object, then reads its value.
  explicit TestGuardItem(int v = 0) : value(v) {}
  // The record is just the four bytes of the value, with no call to the base class; the byte
  // strings in the tests rely on that. Storing accepts 666 too, so a file with a failing item can
  // be written.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << value;
      return;
    }
    ar >> value;
    // The cause is generic and not endOfFile on purpose of the tests: the document drops a generic
    // error among the structures, while an end of file there still fails the load.
    if (value == kFails) AfxThrowArchiveException(CArchiveException::generic, ar.m_strFileName);
  }
  static constexpr int kFails = 666;
  int value;
};
// Schema 1 and the name's thirteen letters come back in the streams below as 01 00 0D 00. Naming
// CDrawableBmp as the base lets runtime class checks see an item.
IMPLEMENT_SERIAL(TestGuardItem, CDrawableBmp, 1)

namespace {

// In the stored bytes the first three groups are reversed, 67 45 23 01 AB 89 EF CD, and the last
// eight bytes follow as written.
constexpr const char* kLibraryId = "{01234567-89AB-CDEF-0123-456789ABCDEF}";

// The check is an EXPECT because an ASSERT returns without a value, which a function returning a
// GUID cannot do.
GUID Guid(const char* text) {
  GUID guid = GUID_NULL;
  EXPECT_EQ(CGUIDUtils::GUIDFromString(text, &guid), S_OK);
  return guid;
}

// The 16 bytes as they lie in memory, which is how the document's header holds them:
// {24188603-...} starts with 03 86 18 24.
std::vector<uint8_t> GuidBytes(const char* text) {
  GUID guid = Guid(text);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&guid);
  return std::vector<uint8_t>(p, p + 16);
}

std::vector<uint8_t> Store(CTallowmereDoc& doc) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  doc.Serialize(ar);
  // Closing flushes the archive's buffer into the file; read earlier, the bytes could lack their
  // end.
  ar.Close();
  return file.Bytes();
}

// Nothing is caught here, so a test can examine the exception that a damaged stream raises.
void Load(CTallowmereDoc& doc, const std::vector<uint8_t>& bytes) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  doc.Serialize(ar);
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An empty document also counts as version 4, so emptying has to put the version back along with
// the lists and settings.
void ExpectEmpty(CTallowmereDoc& doc) {
  for (const CDrawableBmpArray* list : {&doc.m_SkyDomes, &doc.m_Textures, &doc.m_GrassTextures, &doc.m_FourthList,
                                        &doc.m_Trees, &doc.m_Structures, &doc.m_Sounds})
    EXPECT_EQ(list->GetSize(), 0);
  EXPECT_EQ(doc.m_Settings.GetSize(), 0);
  EXPECT_EQ(doc.GetVersion(), 4);
}

// Answers OK to every message and records it; any other prompt is recorded too.
class CountingPrompts : public PromptService {
public:
  int MessageBox(const MessageRequest& request) override {
    messages.push_back(request.text.str());
    return IDOK;
  }
  // Cancelling lets a load go on without a chosen file, and the count lets a test demand that no
  // dialog was asked for.
  FileDialogResult FileDialog(const FileDialogRequest&) override {
    ++dialogs;
    return FileDialogResult::Cancelled();
  }
  std::vector<std::string> messages;
  int dialogs = 0;
};

// Plays a view with a field not yet saved: at the store hint it writes the field into the
// settings, which the store must then pick up. It records each hint, so a test can also check how
// many came.
class RecordingView : public CView {
public:
  void OnUpdate(CView*, LPARAM hint, CObject*) override {
    hints.push_back(hint);
    auto* doc = static_cast<CTallowmereDoc*>(GetDocument());
    if (hint == CTallowmereDoc::kStoreHint) doc->m_Settings.WriteStr("Misc", "scale", "10");
  }
  std::vector<LPARAM> hints;
};

// Writes the parts of old records by hand.
class OldStream {
public:
  OldStream() : m_ar(&m_file, CArchive::store) {}
  CArchive& ar() { return m_ar; }
  // The flag says whether the layout has a listed field at all, not what it holds: schema 1 has
  // none, schema 3 has one and gets 1 here.
  void Bitmap(const std::string& path, bool listed) {
    m_ar << CString(path) << CString(tpath::NameOf(path)) << CString(tpath::NameOf(path)) << 16;
    if (listed) m_ar << 1;
  }
  // Writes the head of the first object of a class: the tag FF FF, the schema, the name's length
  // and the name without a terminating zero. "CLibTexture" with schema 1 gives FF FF 01 00 0B 00
  // and eleven letters. A second object of the class would need a reference to the class instead.
  void NewClass(const char* name, WORD schema) {
    m_ar << CArchive::kNewClassTag << schema << static_cast<WORD>(std::strlen(name));
    m_ar.Write(name, static_cast<UINT>(std::strlen(name)));
  }
  void Guid(const char* text) {
    // The leading :: is needed, since the member of the same name hides the free function here.
    GUID guid = ::Guid(text);
    m_ar.Write(&guid, sizeof guid);
  }
  // Ends the stream: closing the archive flushes it into the file, so nothing can be written
  // through ar() afterwards.
  std::vector<uint8_t> Bytes() {
    m_ar.Close();
    return m_file.Bytes();
  }

private:
  // Declared before the archive, so that it exists when the archive takes its address and is
  // destroyed after it.
  CMemFile m_file;
  CArchive m_ar;
};

class DocFileTest : public ItemWorld {
protected:
  DocFileTest() : m_log(File("test.log")) {}

  // The items of the document of the round trip: two textures (a 32-bit TGA
  // with alpha and a BMP), lies with their own indicator pictures, texts,
  // coefficients and sounds, a sound, and two structures.
  void Fill(CTallowmereDoc& doc) {
    // The id goes into the settings as well as the member, because a load takes it from the
    // settings and makes a new one if it is not there; the round trip could not match byte for
    // byte then.
    doc.m_Settings.WriteStr("Misc", "Library Id", kLibraryId);
    doc.m_LibraryGuid = Guid(kLibraryId);
    WriteTga(File("grass.tga"), 16, 16, 32);
    WriteBmp(File("dirt.bmp"), 16, 8);
    WriteTga(File("mark.tga"), 64, 64);
    WriteTga(File("rough mark.tga"), 32, 32);
    WriteBytes(File("birds.wav"), std::vector<uint8_t>(100, 7));
    for (const char* name : {"grass.tga", "dirt.bmp"}) {
      auto* texture = new CLibTexture;
      texture->Load(File(name).c_str());
      // The lies differ from each other so that a mix-up shows. Lie 3, for example, gets the
      // picture "mark.tga", the text "lie 3", 3.5 in coefficient 3 and the sound id 902 + 3 = 905.
      for (int i = 0; i < 4; ++i) {
        CLieIndicator& lie = texture->m_Lies[i];
        ASSERT_TRUE(lie.LoadIndicatorBitmap(File(i % 2 ? "mark.tga" : "rough mark.tga").c_str()));
        lie.m_strLieText = CString("lie ") + char('0' + i);
        lie.m_Coefs[i] = 0.5f + static_cast<float>(i);
        SoundRefC sound(902 + i, 61247);
        lie.SetSoundRef(&sound);
      }
      // The list owns the item from here on and deletes it when the document is emptied.
      doc.m_Textures.Add(texture);
    }
    auto* sound = new CLibSound;
    sound->Load(File("birds.wav").c_str());
    sound->SetDescription("Birds");
    doc.m_Sounds.Add(sound);
    doc.m_Structures.Add(new TestGuardItem(1));
    doc.m_Structures.Add(new TestGuardItem(2));
  }

  LogCapture m_log;
};

}  // namespace

TEST(TallowmereDocFile, AFreshDocumentStoresFiftyTwoBytes) {
  PromptScript prompts;
  CTallowmereDoc doc;
  doc.m_LibraryGuid = Guid(kLibraryId);
  std::vector<uint8_t> expected = Cat({
      FromHex("03 86 18 24 00 00 00 00 00 00 00 00 00 00 00 00"),  // version 4
      FromHex("67 45 23 01 AB 89 EF CD 01 23 45 67 89 AB CD EF"),  // library GUID
      FromHex("00 00"),                                            // no settings
      FromHex("00 00 00 00 00 00 00 00 00 00 00 00 00 00"),        // seven empty lists
      FromHex("00 00 00 00"),                                      // generic low LOD used
  });
  // Two GUIDs, the settings' count word, seven list count words and the last number: 16 + 16 + 2 +
  // 14 + 4 = 52.
  ASSERT_EQ(expected.size(), 52u);
  EXPECT_EQ(Hex(Store(doc)), Hex(expected));
  // A value other than zero shows that the last four bytes really are this field.
  doc.m_nGenericLowLodUsed = 7;
  std::vector<uint8_t> bytes = Store(doc);
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.end() - 4, bytes.end())), "07 00 00 00");
}

TEST(TallowmereDocFile, TheListsStandInFileOrder) {
  PromptScript prompts;
  CTallowmereDoc doc;
  doc.m_LibraryGuid = Guid(kLibraryId);
  // Each list but the fourth gets one item with its own number, so the numbers in the bytes show
  // the order of the lists.
  doc.m_SkyDomes.Add(new TestGuardItem(1));
  doc.m_Textures.Add(new TestGuardItem(2));
  doc.m_GrassTextures.Add(new TestGuardItem(3));
  doc.m_Trees.Add(new TestGuardItem(4));
  doc.m_Structures.Add(new TestGuardItem(5));
  doc.m_Sounds.Add(new TestGuardItem(6));
  // A count of one, then the class in full because it is the first of its kind: new-class tag,
  // schema 1, name length 13, the name, and last the value 1.
  std::vector<uint8_t> firstItem = Cat({FromHex("01 00 FF FF 01 00 0D 00"), std::vector<uint8_t>{'T', 'e', 's', 't', 'G', 'u', 'a', 'r', 'd', 'I', 't', 'e', 'm'}, FromHex("01 00 00 00")});
  // The class is known by now, so 01 80 refers back to it: the high bit marks a class reference
  // and 1 is its index in the archive. The value follows, low byte first.
  auto later = [](int v) { return Cat({FromHex("01 00 01 80"), std::vector<uint8_t>{uint8_t(v), 0, 0, 0}}); };
  // The 00 00 between items 3 and 4 is the fourth list, left empty above.
  std::vector<uint8_t> expected = Cat({GuidBytes("{24188603-0000-0000-0000-000000000000}"), GuidBytes(kLibraryId),
                                       FromHex("00 00"), firstItem, later(2), later(3), FromHex("00 00"), later(4),
                                       later(5), later(6), FromHex("00 00 00 00")});
  EXPECT_EQ(Hex(Store(doc)), Hex(expected));
}

TEST(TallowmereDocFile, StoringFirstLetsTheViewsPutTheirFieldsIntoTheSettings) {
  PromptScript prompts;
  CTallowmereDoc doc;
  RecordingView view;
  doc.AddView(&view);
  std::vector<uint8_t> bytes = Store(doc);
  // Taken off while both exist: the view, declared after the document, is destroyed first.
  doc.RemoveView(&view);
  // Exactly one update per store, and with this hint.
  EXPECT_EQ(view.hints, std::vector<LPARAM>{0xC0C31});
  // Byte 32 is the low byte of the settings' count, right behind the two 16-byte GUIDs.
  EXPECT_EQ(bytes[32], 1);  // one setting, written by the view before the store
  CTallowmereDoc back;
  Load(back, bytes);
  EXPECT_EQ(back.m_Settings.ReadString("Misc", "scale", 10), "10");
}

TEST(TallowmereDocFile, LoadingTakesTheLibraryGuidFromTheSettingsOrMakesOne) {
  PromptScript prompts;
  CTallowmereDoc fresh;
  // The GUID goes only into the header and not into the settings, so the load finds no id to take
  // and makes one.
  fresh.m_LibraryGuid = Guid(kLibraryId);
  std::vector<uint8_t> bytes = Store(fresh);

  CTallowmereDoc first;
  Load(first, bytes);
  EXPECT_FALSE(first.m_LibraryGuid == Guid(kLibraryId));  // the stored GUID is replaced
  CString made = first.m_Settings.ReadString("Misc", "Library Id", 80);
  EXPECT_TRUE(first.m_LibraryGuid == Guid(made));
  EXPECT_EQ(first.GetVersion(), 4);

  // The new id now stands in the settings, so the next load keeps it and storing again gives the
  // same bytes.
  std::vector<uint8_t> saved = Store(first);
  CTallowmereDoc second;
  Load(second, saved);
  EXPECT_TRUE(second.m_LibraryGuid == first.m_LibraryGuid);
  EXPECT_EQ(Store(second), saved);
}

TEST(TallowmereDocFile, CourseLightOneIsResetWhenNoCourseLightIsEnabled) {
  PromptScript prompts;
  struct Case {
    int enabledLight;  // 0: none
    bool reset;
  } const kCases[] = {{0, true}, {141, false}};
  for (const Case& c : kCases) {
    CTallowmereDoc doc;
    // The sections Light139 to Light143 hold the five lights; Light141 comes back as
    // m_pCourseLights[2]. Every color starts with 10, so a 255 can only come from the reset.
    for (int light = 139; light <= 143; ++light) {
      char section[16];
      snprintf(section, sizeof section, "Light%d", light);
      doc.m_Settings.WriteNum(section, "enabled", light == c.enabledLight ? 1 : 0);
      doc.m_Settings.WriteStr(section, "color", "10,20,30");
    }
    CTallowmereDoc back;
    Load(back, Store(doc));
    CLightPage* one = back.m_pCourseLights[0];
    // With no light enabled, the first comes back switched on and with 255 in place of 10. With
    // 141 enabled, it stays off and keeps its 10.
    EXPECT_EQ(one->m_bEnabled, c.reset ? 1 : 0) << c.enabledLight;
    EXPECT_EQ(one->m_nColor[0], c.reset ? 255 : 10) << c.enabledLight;
    EXPECT_EQ(back.m_pCourseLights[2]->m_bEnabled, c.enabledLight == 141 ? 1 : 0);
  }
}

TEST_F(DocFileTest, ADocumentSavesReopensAndSavesAgainByteForByte) {
  CTallowmereDoc doc;
  Fill(doc);
  std::string first = File("Library.tlb");
  ASSERT_TRUE(doc.OnSaveDocument(first.c_str()));

  CTallowmereDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(first.c_str()));
  ASSERT_EQ(reopened.m_Textures.GetSize(), 2);
  // The cast checks that the archive made an object of the stored class and not just some item.
  auto* grass = dynamic_cast<CLibTexture*>(reopened.m_Textures[0]);
  auto* dirt = dynamic_cast<CLibTexture*>(reopened.m_Textures[1]);
  ASSERT_NE(grass, nullptr);
  ASSERT_NE(dirt, nullptr);
  EXPECT_EQ(grass->GetFileName(), "grass.tga");
  // The kAlpha flag comes from the picture: the 32-bit TGA sets it and the BMP does not.
  EXPECT_NE(FlagsOf(grass->m_RenderProps) & TextureRenderFlags::kAlpha, 0u);
  EXPECT_EQ(FlagsOf(dirt->m_RenderProps) & TextureRenderFlags::kAlpha, 0u);
  EXPECT_EQ(dirt->m_Lies[3].m_strLieText, "lie 3");
  EXPECT_EQ(dirt->m_Lies[3].GetSoundRef().GetId(), 905);
  EXPECT_EQ(dirt->m_Lies[3].m_Coefs[3], 3.5f);
  EXPECT_EQ(dirt->m_Lies[1].GetFileName(), "mark.tga");
  EXPECT_TRUE(dirt->m_Lies[1].IsLoaded());
  ASSERT_EQ(reopened.m_Sounds.GetSize(), 1);
  auto* sound = dynamic_cast<CLibSound*>(reopened.m_Sounds[0]);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetSoundRef().GetName(), "Birds");
  ASSERT_EQ(reopened.m_Structures.GetSize(), 2);
  EXPECT_EQ(static_cast<TestGuardItem*>(reopened.m_Structures[1])->value, 2);
  EXPECT_TRUE(reopened.m_LibraryGuid == Guid(kLibraryId));
  EXPECT_EQ(reopened.FindSoundIndex(sound->GetSoundRef()), 0);

  // A second name keeps the first file for the comparison, and equal bytes then also show that the
  // file's own name is not stored in it.
  std::string second = File("again.tlb");
  ASSERT_TRUE(reopened.OnSaveDocument(second.c_str()));
  EXPECT_EQ(Hex(ReadBytes(second)), Hex(ReadBytes(first)));
}

TEST_F(DocFileTest, DefaultLiesTakeLowerCaseNamesOnceAndThenStay) {
  CTallowmereDoc doc;
  // Without an id in the settings the load would add one, and the sizes of the first two stores
  // would differ.
  doc.m_Settings.WriteStr("Misc", "Library Id", kLibraryId);
  WriteTga(File("Fairway Grass.tga"), 8, 8, 24);
  for (CDrawableBmpArray* list : {&doc.m_Textures, &doc.m_GrassTextures}) {
    auto* texture = new CLibTexture;
    texture->Load(File("Fairway Grass.tga").c_str());
    list->Add(texture);
  }
  std::vector<uint8_t> a = Store(doc);
  CTallowmereDoc b;
  Load(b, a);
  std::vector<uint8_t> bBytes = Store(b);
  // Only the size is compared with the first store, since loading may change the case of names but
  // not their length. From the second store on, every byte has to stay.
  EXPECT_EQ(bBytes.size(), a.size());
  EXPECT_EQ(b.m_GrassTextures.GetSize(), 1);
  // The lie's default name comes from its texture's: "Fairway Grass.tga" gives "lie fairway.tga".
  EXPECT_EQ(static_cast<CLibTexture*>(b.m_Textures[0])->m_Lies[0].GetOriginalName(), "lie fairway.tga");
  CTallowmereDoc c;
  Load(c, bBytes);
  EXPECT_EQ(Hex(Store(c)), Hex(bBytes));
}

TEST_F(DocFileTest, TheLogGoesBesideTheDocument) {
  CTallowmereDoc doc;
  std::string path = File("Course.TLB");
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  // The expected name is made from the whole path, so the test's folder is in lower case here too.
  CString expected(path);
  expected.MakeLower();
  expected.Replace(".tlb", ".log");
  EXPECT_EQ(GetLogFile(), expected);

  // The result is in lower case and has ".log" for each ".tlb", in a folder's name as well. Where
  // the path has no ".tlb", ".log" is added at the end, so "/libs/lib.dat" keeps its ".dat".
  struct Case {
    const char* path;
    const char* log;
  } const kCases[] = {
      {"C:\\Libs\\Lib.TLB", "c:\\libs\\lib.log"},
      {"/a.tlb/x.tlb", "/a.log/x.log"},
      {"/libs/lib.dat", "/libs/lib.dat.log"},
      {"/Libs/Lib", "/libs/lib.log"},
  };
  for (const Case& c : kCases) EXPECT_EQ(CTallowmereDoc::LogPathFor(c.path), c.log) << c.path;
}

TEST_F(DocFileTest, AVersionOneFileLoadsWithTheOldLayoutsDefaults) {
  WriteTga(File("old.tga"), 8, 8, 24);
  OldStream s;
  // The GUID ending its first group in 00 marks version 1; 02 is version 3 and 03 is version 4.
  s.Guid("{24188600-0000-0000-0000-000000000000}");
  // Differs from the id in the settings below, so the check on m_LibraryGuid shows that the
  // settings win over the header.
  s.Guid(kLibraryId);
  s.ar().WriteCount(1);
  // A setting is stored as two strings: section and name joined in lower case, so "Misc" and
  // "Library Id" become "misclibrary id", and then the value.
  s.ar() << CString("misclibrary id") << CString("{11111111-2222-3333-4444-555555555555}");
  s.ar().WriteCount(0);  // sky domes
  s.ar().WriteCount(1);  // textures
  s.NewClass("CLibTexture", 1);
  s.Bitmap(File("old.tga"), false);
  for (int i = 0; i < 4; ++i) {
    s.Bitmap("", false);
    s.ar() << 0x12345678 << CString("old lie");  // schema 1: four bytes where the sound goes
    // The tenth coefficient carries the lie's number, so lie 3 must come back with 3.0 in
    // m_Coefs[9]; a record read a few bytes off would not.
    LieCoefsC coefs(1, 2, 3, 4, 5, 6, 7, 8, 9, static_cast<float>(i));
    s.ar().Write(&coefs, sizeof coefs);
  }
  // A schema 1 texture ends with these fields. It has no render properties and no object
  // rectangle, so the load has to fill in the defaults checked below.
  s.ar() << 5 << 6 << 7 << CString("Old texture") << 0x2u;  // tint, description, type Rough
  for (int list = 0; list < 4; ++list) s.ar().WriteCount(0);  // grass, fourth, trees, structures
  s.ar().WriteCount(1);                                        // sounds
  // This older sound record is a bitmap without the listed field, a path and a description; the
  // path comes back in lower case and the id as -1.
  s.NewClass("CLibSound", 1);
  s.Bitmap("", false);
  s.ar() << CString("C:\\Sounds\\OLD.wav") << CString("Old sound");
  std::vector<uint8_t> bytes = s.Bytes();

  CTallowmereDoc doc;
  Load(doc, bytes);
  EXPECT_EQ(doc.GetVersion(), 4);
  EXPECT_TRUE(doc.m_LibraryGuid == Guid("{11111111-2222-3333-4444-555555555555}"));
  ASSERT_EQ(doc.m_Textures.GetSize(), 1);
  auto* texture = static_cast<CLibTexture*>(doc.m_Textures[0]);
  // The old record has no listed field, and an item without one counts as listed.
  EXPECT_TRUE(texture->IsListed());
  EXPECT_EQ(texture->m_nType, 2u);
  EXPECT_EQ(texture->m_strDescription, "Old texture");
  EXPECT_EQ(texture->m_nRippleTint[1], 6);
  EXPECT_EQ(FlagsOf(texture->m_RenderProps), TextureRenderFlags::kWrap);
  EXPECT_EQ(GrassOf(texture->m_RenderProps), -1);
  EXPECT_EQ(texture->m_ObjRect.m_width, 32);
  EXPECT_EQ(texture->m_ObjRect.m_restitution, 0.1f);
  EXPECT_EQ(texture->m_Lies[3].m_strLieText, "old lie");
  EXPECT_EQ(texture->m_Lies[3].m_Coefs[9], 3.0f);
  // The four bytes 0x12345678 are read past and not taken for a sound, which leaves the id at -1.
  EXPECT_EQ(texture->m_Lies[3].GetSoundRef().GetId(), -1);
  ASSERT_EQ(doc.m_Sounds.GetSize(), 1);
  auto* sound = static_cast<CLibSound*>(doc.m_Sounds[0]);
  EXPECT_EQ(sound->GetSoundRef().GetName(), "Old sound");
  EXPECT_EQ(sound->GetSoundRef().GetPath(), "c:\\sounds\\old.wav");
  EXPECT_EQ(sound->GetSoundRef().GetId(), -1);

  // A second document reads its own (current) sound schema.
  WriteBytes(File("new.wav"), {1, 2, 3});
  CTallowmereDoc current;
  auto* newer = new CLibSound;
  newer->Load(File("new.wav").c_str());
  current.m_Sounds.Add(newer);
  CTallowmereDoc reread;
  Load(reread, Store(current));
  ASSERT_EQ(reread.m_Sounds.GetSize(), 1);
  // The sound's name is the file's name without its extension.
  EXPECT_EQ(static_cast<CLibSound*>(reread.m_Sounds[0])->GetSoundRef().GetName(), "new");
}

TEST_F(DocFileTest, AVersionThreeFileHasNoTrailingWordUntilItIsSavedAgain) {
  WriteTga(File("v3.tga"), 8, 8, 24);
  OldStream s;
  s.Guid("{24188602-0000-0000-0000-000000000000}");
  s.Guid(kLibraryId);
  s.ar().WriteCount(0);
  s.ar().WriteCount(0);
  // The settings and the sky domes are empty, and this is the count of the textures.
  s.ar().WriteCount(1);
  s.NewClass("CLibTexture", 3);
  s.Bitmap(File("v3.tga"), true);
  for (int i = 0; i < 4; ++i) {
    s.Bitmap("", true);
    SoundRefC sound(910, 61255);
    // Schema 3 stores a full sound reference where schema 1 has four bytes, so id 910 has to
    // survive the load.
    sound.Serialize(s.ar());
    s.ar() << CString("v3 lie");
    LieCoefsC coefs;
    s.ar().Write(&coefs, sizeof coefs);
  }
  s.ar() << 1 << 2 << 3 << CString("Three") << 0x8u;
  TexRenderPropsC props;
  props.m_flags = TextureRenderFlags::kClamp | TextureRenderFlags::kPond;
  props.m_grassEffect = 5;  // schema 3 had no grass-effect index
  s.ar().Write(&props, sizeof props);
  // Grass textures, fourth list, trees, structures and sounds, all empty. The stream ends here,
  // four bytes earlier than in version 4.
  for (int list = 0; list < 5; ++list) s.ar().WriteCount(0);
  std::vector<uint8_t> bytes = s.Bytes();

  CTallowmereDoc doc;
  Load(doc, bytes);  // would fail if it read a trailing word
  EXPECT_EQ(doc.GetVersion(), 4);
  ASSERT_EQ(doc.m_Textures.GetSize(), 1);
  auto* texture = static_cast<CLibTexture*>(doc.m_Textures[0]);
  EXPECT_EQ(FlagsOf(texture->m_RenderProps), TextureRenderFlags::kClamp | TextureRenderFlags::kPond);
  // The 5 in the stored properties must not come through: for schema 3 the index is set to -1
  // whatever the record holds.
  EXPECT_EQ(GrassOf(texture->m_RenderProps), -1);
  EXPECT_EQ(texture->m_ObjRect.m_kind, 0);
  EXPECT_EQ(texture->m_Lies[2].GetSoundRef().GetId(), 910);
  // Storing writes the current layout: the first byte is 03 instead of 02, and the trailing word
  // is there, as zero.
  std::vector<uint8_t> saved = Store(doc);
  EXPECT_EQ(Hex(std::vector<uint8_t>(saved.begin(), saved.begin() + 4)), "03 86 18 24");
  EXPECT_EQ(Hex(std::vector<uint8_t>(saved.end() - 4, saved.end())), "00 00 00 00");
  CTallowmereDoc again;
  Load(again, saved);
  // The default filled in for the old record is part of the new file, so it survives another load.
  EXPECT_EQ(static_cast<CLibTexture*>(again.m_Textures[0])->m_ObjRect.m_restitution, 0.1f);
}

TEST_F(DocFileTest, AnUnknownVersionReadsTheOldestLayout) {
  // A document without settings or items has the same bytes in the old and new layouts apart from
  // the version and the trailing word, so these two edits are enough.
  CTallowmereDoc fresh;
  std::vector<uint8_t> bytes = Store(fresh);
  bytes[0] = 0x77;  // none of the four versions
  bytes.resize(bytes.size() - 4);  // the oldest layout has no trailing word
  CTallowmereDoc doc;
  Load(doc, bytes);
  // After a load the document counts as version 4 whatever it was read from, because that is the
  // layout it will be stored in.
  EXPECT_EQ(doc.GetVersion(), 4);
}

TEST_F(DocFileTest, AnErrorWhileStructuresOrSoundsAreReadIsDropped) {
  CTallowmereDoc doc;
  doc.m_Settings.WriteStr("Misc", "Library Id", kLibraryId);
  // Not zero, so that the 0 found after loading shows that this field was not read.
  doc.m_nGenericLowLodUsed = 1;
  doc.m_Structures.Add(new TestGuardItem(1));
  doc.m_Structures.Add(new TestGuardItem(TestGuardItem::kFails));
  doc.m_Structures.Add(new TestGuardItem(3));
  WriteBytes(File("s.wav"), {1});
  auto* sound = new CLibSound;
  sound->Load(File("s.wav").c_str());
  doc.m_Sounds.Add(sound);
  std::string path = File("guarded.tlb");
  // The save succeeds, since the number 666 fails only on loading.
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));

  CTallowmereDoc back;
  EXPECT_TRUE(back.OnOpenDocument(path.c_str()));
  ASSERT_EQ(back.m_Structures.GetSize(), 1);  // the item before the error
  EXPECT_EQ(static_cast<TestGuardItem*>(back.m_Structures[0])->value, 1);
  // The sound itself is intact, but after the error the position in the stream no longer marks the
  // start of a list, so the sounds are given up too.
  EXPECT_EQ(back.m_Sounds.GetSize(), 0);
  EXPECT_TRUE(back.m_LibraryGuid == Guid(kLibraryId));
  // The stream stood inside the structures: the trailing word is not read
  // from there, and what was left out is in the log.
  EXPECT_EQ(back.m_nGenericLowLodUsed, 0);
  // Closed first, so that the whole text is in the file when it is read.
  CloseLogFile();
  const std::string log = ReadText(File("guarded.log"));  // the document's log since it was saved
  EXPECT_NE(log.find(path + " is not in a format that this program can read or write.  The structures and sounds "
                            "after the first 1 structures and 0 sounds were left out."),
            std::string::npos)
      << log;
}

// In a version-1 document a sky dome whose mesh is found adds the mesh's
// textures to the texture list while it loads, before that list is read;
// the list read replaces them, and they are deleted rather than lost.
TEST_F(DocFileTest, TexturesASkyDomeAddsBeforeTheListIsReadAreDeleted) {
  WriteTga(File("sky.tga"), 8, 8, 24);
  // The mesh has one triangle whose material names the picture by its full path, so loading the
  // dome finds exactly one texture to add.
  WriteText(File("dome.obj"), "usemtl " + File("sky.tga") + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  OldStream s;
  s.Guid("{24188600-0000-0000-0000-000000000000}");
  s.Guid(kLibraryId);
  s.ar().WriteCount(0);  // settings
  s.ar().WriteCount(1);  // sky domes
  s.NewClass("CLibSkyDome", 1);
  // A schema 1 sky dome begins with three strings for its mesh: the path and twice the name.
  s.ar() << CString(File("dome.obj")) << CString("dome.obj") << CString("dome.obj");
  s.Bitmap("", false);                                         // its thumbnail
  for (int list = 0; list < 6; ++list) s.ar().WriteCount(0);  // textures and the rest
  const std::vector<uint8_t> bytes = s.Bytes();

  // The textures the dome adds note their end.
  std::vector<std::string> deaths;
  // The factory decides what object a list makes for a texture. It is shared by the lists, so the
  // previous one is kept and put back after the load, before any check.
  const CDrawableBmpArray::TextureFactory previous = CDrawableBmpArray::SetTextureFactory(
      {[&deaths] { return static_cast<CDrawableBmp*>(new TestItem("added by the dome", &deaths)); },
       [](CDrawableBmp&) {}});
  CTallowmereDoc doc;
  Load(doc, bytes);
  CDrawableBmpArray::SetTextureFactory(previous);
  // The document is still alive here, so this one death comes from the load itself and not from
  // the destructor.
  EXPECT_EQ(deaths, std::vector<std::string>{"added by the dome"});
  EXPECT_EQ(doc.m_SkyDomes.GetSize(), 1);
  EXPECT_EQ(doc.m_Textures.GetSize(), 0);  // the file's list
}

TEST_F(DocFileTest, AStructureThatCannotBeStoredFailsTheSaveAndKeepsTheFile) {
  std::string path = File("kept.tlb");
  WriteText(path, "the previous library");
  CTallowmereDoc doc;
  // A plain TestItem lacks the serial macros that TestGuardItem has, so the archive cannot write
  // it and the store fails partway.
  doc.m_Structures.Add(new TestItem("no class of its own"));
  m_prompts->Answer(PromptKind::Message, IDOK);
  EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
  // Nothing of the failed store may reach the old file, whose text has to be unchanged.
  EXPECT_EQ(ReadText(path), "the previous library");
}

TEST_F(DocFileTest, EveryPrefixOfAVersionFourDocumentFailsToOpen) {
  CTallowmereDoc doc;
  Fill(doc);
  doc.m_Structures.Add(new TestGuardItem(4));
  doc.m_nGenericLowLodUsed = 1;
  std::vector<uint8_t> whole = Store(doc);
  ASSERT_EQ(whole[0], 0x03);  // version 4: {24188603-...}

  SetMissingFileQuestion(false);
  // One load runs for each byte of the document, too many to script answers for, so every message
  // gets OK and is counted.
  CountingPrompts counting;
  ScopedPromptService scope(counting);
  // From memory, as opening a file reads it: a cut anywhere, also inside the
  // structures and sounds, ends the load with the end of the file.
  for (size_t n = 0; n < whole.size(); ++n) {
    CTallowmereDoc cut;
    // Stays -1 if the load throws nothing, so a prefix that opens fails the check as well.
    int cause = -1;
    try {
      Load(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    } catch (const CArchiveException& e) {
      cause = e.m_cause;
    }
    EXPECT_EQ(cause, CArchiveException::endOfFile) << n << " of " << whole.size();
  }
  // Through the framework: a cut inside the sounds is told and leaves the
  // document empty, as any other cut is.
  std::string path = File("cut.tlb");
  // The last eight bytes are the trailing word and the final four bytes of the sounds, so the cut
  // falls inside the sound's record.
  WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.end() - 8));
  CTallowmereDoc cut;
  EXPECT_FALSE(cut.OnOpenDocument(path.c_str()));
  ExpectEmpty(cut);
  // The count runs since before the loop, so this one message also shows that the loads from
  // memory put up none.
  ASSERT_EQ(counting.messages.size(), 1u);
  EXPECT_EQ(counting.messages[0], "Unexpected end of file while reading " + path + ".");
  EXPECT_EQ(counting.dialogs, 0);

  // The uncut bytes do load, so the failures above come from the cuts alone.
  CTallowmereDoc back;
  Load(back, whole);
  EXPECT_EQ(back.m_Sounds.GetSize(), 1);
  EXPECT_EQ(back.m_nGenericLowLodUsed, 1);
}

TEST_F(DocFileTest, ACorruptFileFailsToOpenAndLeavesTheDocumentEmpty) {
  CTallowmereDoc doc;
  WriteTga(File("c.tga"), 8, 8, 24);
  auto* texture = new CLibTexture;
  texture->Load(File("c.tga").c_str());
  doc.m_Textures.Add(texture);
  doc.m_Settings.WriteStr("Misc", "note", "x");
  std::vector<uint8_t> whole = Store(doc);
  // The texture's class tag, just behind the textures' count word.
  size_t classTag = 0;
  // The search starts at 34, behind two GUIDs and the settings' count word, because a GUID could
  // hold FF FF by chance.
  for (size_t i = 34; i + 1 < whole.size(); ++i)
    if (whole[i] == 0xFF && whole[i + 1] == 0xFF) {
      classTag = i;
      break;
    }
  // The settings' text and two count words come first, so the tag must lie beyond 36. A tag that
  // was not found leaves 0 and stops the test here.
  ASSERT_GT(classTag, 36u);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b = whole;
    // Six bytes of tag, schema and name length, and then ten letters, lead to the last letter of
    // "CLibTexture".
    b[classTag + 6 + 10] = 'X';  // "CLibTexturX": no class of the program
    cases.push_back({"unknown class", b});
  }
  {
    // Leaves out the textures' count word, 01 00. The FF FF put in its place says that a 32-bit
    // count follows, and FF FF FF 7F is that count.
    std::vector<uint8_t> b(whole.begin(), whole.begin() + static_cast<long>(classTag - 2));
    for (uint8_t x : FromHex("FF FF FF FF FF 7F")) b.push_back(x);  // a count of 2^31 - 1
    b.insert(b.end(), whole.begin() + static_cast<long>(classTag), whole.end());
    cases.push_back({"huge count", b});
  }
  {
    std::vector<uint8_t> b = whole;
    b[classTag] = 0x05;  // a reference to an object never read
    b[classTag + 1] = 0x00;
    cases.push_back({"bad reference", b});
  }
  {
    std::vector<uint8_t> b = whole;
    // The low byte of the name's length: 11 becomes 255, far more than the letters that follow.
    b[classTag + 4] = 0xFF;  // a class name longer than any class's
    cases.push_back({"long class name", b});
  }
  std::string path = File("corrupt.tlb");
  for (const Case& c : cases) {
    WriteBytes(path, c.bytes);
    CTallowmereDoc bad;
    // One answer is scripted per case, and AllConsumed below proves that the message was really
    // shown.
    m_prompts->Answer(PromptKind::Message, IDOK, "corrupt.tlb");  // the framework's message names the file
    EXPECT_FALSE(bad.OnOpenDocument(path.c_str())) << c.what;
    ExpectEmpty(bad);
    EXPECT_TRUE(m_prompts->AllConsumed()) << c.what;
  }
}

// The lists hold items, each once: a list entry that refers back to an item
// read before, or an object of a class that is no item, would be deleted
// twice or as what it is not.
TEST_F(DocFileTest, AListEntryThatIsNoNewItemFailsToOpen) {
  // Object indices: 1 is the class TestGuardItem, 2 its first object.
  const std::vector<uint8_t> kItem = Cat({FromHex("FF FF 01 00 0D 00"), std::vector<uint8_t>{'T', 'e', 's', 't', 'G', 'u', 'a', 'r', 'd', 'I', 't', 'e', 'm'}, FromHex("07 00 00 00")});
  // A valid, empty object of a class that the archive can create, so only the check for an item
  // can refuse it.
  const std::vector<uint8_t> kStrings = Cat({FromHex("FF FF 00 00 0C 00"), std::vector<uint8_t>{'C', 'S', 't', 'r', 'i', 'n', 'g', 'A', 'r', 'r', 'a', 'y'}, FromHex("00 00")});
  const std::vector<uint8_t> kOne = FromHex("01 00"), kTwo = FromHex("02 00"), kNone = FromHex("00 00");
  // Without the high bit the word refers to an object already read, here number 2, the item in
  // kItem.
  const std::vector<uint8_t> kBackToItem = FromHex("02 00");
  struct Case {
    const char* what;
    std::vector<uint8_t> lists;  // the seven lists and the trailing word
    bool opens;
    int structures;
    const char* message;
  } const kCases[] = {
      {"one item twice in a list", Cat({kTwo, kItem, kBackToItem, kNone, kNone, kNone, kNone, kNone, kNone}), false, 0,
       "shared.tlb is damaged: it stores one object in two of its lists."},
      {"a sky dome that is a texture too", Cat({kOne, kItem, kOne, kBackToItem, kNone, kNone, kNone, kNone, kNone}),
       false, 0, "shared.tlb is damaged: it stores one object in two of its lists."},
      {"a string array as a texture", Cat({kNone, kOne, kStrings, kNone, kNone, kNone, kNone, kNone}), false, 0,
       "shared.tlb holds a kind of object that this program does not know."},
      // An error in the structures or sounds drops the rest of the two lists.
      {"a structure that is a sound too", Cat({kNone, kNone, kNone, kNone, kNone, kOne, kItem, kOne, kBackToItem}), true,
       1, ""},
  };
  std::string path = File("shared.tlb");
  for (const Case& c : kCases) {
    // Around the lists of the case go the version 4 header, an empty settings count and the
    // trailing word, so only the lists can be at fault.
    std::vector<uint8_t> bytes = Cat({GuidBytes("{24188603-0000-0000-0000-000000000000}"), GuidBytes(kLibraryId),
                                      kNone, c.lists, FromHex("00 00 00 00")});
    WriteBytes(path, bytes);
    CTallowmereDoc doc;
    if (!c.opens) m_prompts->Answer(PromptKind::Message, IDOK, c.message);
    EXPECT_EQ(doc.OnOpenDocument(path.c_str()), c.opens) << c.what;
    EXPECT_EQ(doc.m_Structures.GetSize(), c.structures) << c.what;
    EXPECT_EQ(doc.m_Sounds.GetSize(), 0) << c.what;
    if (!c.opens) ExpectEmpty(doc);
    EXPECT_TRUE(m_prompts->AllConsumed()) << c.what;
  }
}

TEST(TallowmereDocContents, DeleteContentsEmptiesEveryListLastFirstAndTheSettings) {
  PromptScript prompts;
  std::vector<std::string> deaths;
  CTallowmereDoc doc;
  // Set to something other than version 4, so that the check in ExpectEmpty shows that it is put
  // back.
  CGUIDUtils::GUIDFromString("{24188601-0000-0000-0000-000000000000}", &doc.m_VersionGuid);
  doc.m_Settings.WriteStr("Misc", "scale", "3");
  doc.m_nGenericLowLodUsed = 1;
  int n = 0;
  // The numbers follow this loop: 1 sky domes, 2 textures, 3 fourth list, 4 trees, 5 structures, 6
  // sounds, 7 grass textures.
  for (CDrawableBmpArray* list : {&doc.m_SkyDomes, &doc.m_Textures, &doc.m_FourthList, &doc.m_Trees,
                                  &doc.m_Structures, &doc.m_Sounds, &doc.m_GrassTextures}) {
    list->Add(new TestItem(std::to_string(++n) + "a", &deaths));
    list->Add(new TestItem(std::to_string(n) + "b", &deaths));
  }
  doc.DeleteContents();
  // The textures go first, then the grass textures, fourth list, trees and structures, and after
  // them the sky domes and the sounds. Within each list the item added last, "b", is deleted
  // before "a".
  EXPECT_EQ(deaths, (std::vector<std::string>{"2b", "2a", "7b", "7a", "3b", "3a", "4b", "4a", "5b", "5a", "1b", "1a",
                                              "6b", "6a"}));
  ExpectEmpty(doc);
  EXPECT_EQ(doc.m_nGenericLowLodUsed, 0);
}
