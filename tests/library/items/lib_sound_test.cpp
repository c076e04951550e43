/*
 * Exercises a sound item from loading a file to writing it out and reading it back. Load fills the
 * item's own names, and the sound reference is derived from them, so tests compare the two instead
 * of hard-coding the temporary folder. Library payloads go through the fixture's helper, which
 * calls WriteEntry and reads the data file again. Archive tests store and reload through the
 * shared helpers, and one builds its record by hand to reach schema 1.
 */
#include "library/items/LibSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/TallowmereDoc.h"
#include "library/items/RememberedSchema.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"
#include "tests/library/items/ItemTestSupport.h"

using namespace testing_support;

namespace {

// A test pattern, not a valid wave: byte i is i * 7 + 3 cut to eight bits, so it runs 3, 10, 17
// and repeats after 256 bytes.
std::vector<uint8_t> WaveBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

class LibSoundTest : public ItemWorld {
protected:
  // Writes one entry at pass 0 and returns what landed in the data file; size receives
  // WriteEntry's own result, so callers can check one against the other. Both files are truncated
  // on opening, so a repeated call starts empty.
  std::vector<uint8_t> Payload(CLibSound& sound, int32_t& size) {
    TFile index, data;
    EXPECT_TRUE(index.Open(File("i").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    EXPECT_TRUE(data.Open(File("d").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    size = sound.WriteEntry(index, data, 0);
    // The file is closed before it is read by name, and -1 keeps the TFile from holding a closed
    // descriptor.
    _close(data.m_hFile);
    data.m_hFile = -1;
    return ReadBytes(File("d"));
  }
};

}  // namespace

TEST(LibSound, NewSoundHasNoReferenceAndIsAlwaysLoaded) {
  CLibSound sound;
  EXPECT_EQ(sound.GetSoundRef().GetId(), -1);
  EXPECT_EQ(sound.GetFileName(), "");
  // True with no file behind the sound, so this flag cannot tell whether there is data to read.
  EXPECT_TRUE(sound.IsLoaded());
  EXPECT_STREQ(sound.GetRuntimeClass()->m_lpszClassName, "CLibSound");
  EXPECT_EQ(sound.GetRuntimeClass()->StoredSchema(), 2u);
  EXPECT_TRUE(sound.GetRuntimeClass()->IsVersionable());
}

TEST_F(LibSoundTest, LoadTakesTheFileAndNamesTheReferenceByItsTitle) {
  std::string path = File("Birds Chirp.WAV");
  WriteBytes(path, WaveBytes(10));
  CLibSound sound;
  EXPECT_TRUE(sound.Load(path.c_str()));
  EXPECT_EQ(sound.GetOriginalName(), "Birds Chirp.WAV");
  EXPECT_EQ(sound.GetSoundRef().GetId(), -1);
  EXPECT_EQ(sound.GetSoundRef().GetName(), "Birds Chirp");
  CString lower = sound.GetPath();
  lower.MakeLower();
  EXPECT_EQ(sound.GetSoundRef().GetPath(), lower);
  EXPECT_EQ(sound.GetFileName(), lower);  // the reference's path
  sound.SetDescription("Morning birds");
  EXPECT_EQ(sound.GetSoundRef().GetName(), "Morning birds");
}

TEST_F(LibSoundTest, DrawsItsThumbnailOrTheDefaultOne) {
  RecordingDC dc;
  CLibSound sound;
  sound.DrawAt(&dc, {0, 0});
  sound.DrawInRect(&dc, {0, 0, 80, 94});
  sound.DrawCentred(&dc, {0, 0, 100, 100});
  ASSERT_EQ(dc.calls.size(), 3u);
  // The recorded image size is the source picture's, so it stays 40 by 47 whatever rectangle was
  // asked for.
  for (const RecordingDC::Call& call : dc.calls) {
    EXPECT_EQ(call.imageWidth, 40);  // the built-in sound thumbnail
    EXPECT_EQ(call.imageHeight, 47);
  }
  EXPECT_TRUE(SameRect(dc.calls[0].dest, {0, 0, 40, 47}));

  std::string thumb = File("thumb.bmp");
  WriteBmp(thumb, 20, 10);
  sound.LoadThumb(thumb.c_str());
  dc.calls.clear();
  sound.DrawAt(&dc, {0, 0});
  EXPECT_EQ(dc.calls.back().imageWidth, 40);  // names only: still not loaded
  sound.m_Thumb.LoadImage();
  sound.DrawAt(&dc, {0, 0});
  EXPECT_EQ(dc.calls.back().imageWidth, 20);
}

TEST_F(LibSoundTest, PayloadIsEveryByteOfTheFileWithoutALength) {
  std::string path = File("splash.wav");
  // 24593 bytes: three stretches of 8192 and a short tail of 17.
  std::vector<uint8_t> wave = WaveBytes(3 * 8192 + 17);
  WriteBytes(path, wave);
  CLibSound sound;
  sound.Load(path.c_str());
  int32_t size = 0;
  EXPECT_EQ(Payload(sound, size), wave);
  EXPECT_EQ(size, static_cast<int32_t>(wave.size()));
}

TEST_F(LibSoundTest, ASoundThatCannotBeReadGivesAnEmptyPayloadAndALogEntry) {
  LogCapture log(File("sound.log"));
  std::string path = File("gone.wav");
  WriteBytes(path, WaveBytes(5));
  CLibSound sound;
  sound.Load(path.c_str());
  // Load needs the file, so it is removed only afterwards and the failure falls in WriteEntry.
  ASSERT_TRUE(tpath::Remove(path));
  int32_t size = -1;
  EXPECT_TRUE(Payload(sound, size).empty());
  EXPECT_EQ(size, 0);
  EXPECT_NE(log.Text().find("gone.wav"), std::string::npos);
}

TEST_F(LibSoundTest, StoresTheThumbnailThenTheReferenceAndFindsTheFileAgain) {
  std::string path = File("Horn.wav");
  WriteBytes(path, WaveBytes(4));
  CLibSound sound;
  sound.Load(path.c_str());
  sound.SetDescription("Car horn");
  std::vector<uint8_t> bytes = StoreObject(&sound);

  // 19 differs from the sounds' 8, so the check below shows that loading switches the kind itself.
  m_doc.m_pFileSearch->SetKind(19);
  CObject* object = LoadObject(bytes);
  ASSERT_NE(object, nullptr);
  auto* back = dynamic_cast<CLibSound*>(object);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetSoundRef().GetName(), "Car horn");
  EXPECT_EQ(back->GetSoundRef().GetId(), -1);
  EXPECT_EQ(back->GetSoundRef().GetPath(), sound.GetSoundRef().GetPath());
  EXPECT_EQ(back->GetOriginalName(), "horn.wav");  // set again from the lower-case reference
  EXPECT_EQ(m_doc.m_pFileSearch->GetKind(), 8);    // left at the sounds' kind
  // The bytes match although the original name came back in lower case, so that name is not
  // stored.
  EXPECT_EQ(StoreObject(back), bytes);
  delete object;
}

TEST_F(LibSoundTest, ASchemaOneSoundIsAPathAndADescription) {
  CMemFile file;
  {
    // The inner scope destroys the archive, which flushes its buffer before the bytes are taken.
    CArchive ar(&file, CArchive::store);
    ar << CArchive::kNewClassTag << static_cast<WORD>(1) << static_cast<WORD>(9);
    ar.Write("CLibSound", 9);
    ar << CString("") << CString("") << CString("") << 0 << 1;  // the thumbnail's bitmap part
    ar << CString("C:\\Sounds\\Old.WAV") << CString("An old sound");
  }
  CObject* object = LoadObject(file.Bytes());
  auto* sound = dynamic_cast<CLibSound*>(object);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetSoundRef().GetId(), -1);
  EXPECT_EQ(sound->GetSoundRef().GetName(), "An old sound");
  EXPECT_EQ(sound->GetSoundRef().GetPath(), "c:\\sounds\\old.wav");
  EXPECT_EQ(sound->GetPath(), "");  // its own names are not set
  delete object;
}

TEST_F(LibSoundTest, TheDocumentFindsSoundItemsByTheirReference) {
  std::string a = File("a.wav"), b = File("b.wav");
  WriteBytes(a, WaveBytes(1));
  WriteBytes(b, WaveBytes(1));
  auto* first = new CLibSound;
  first->Load(a.c_str());
  auto* second = new CLibSound;
  second->Load(b.c_str());
  auto* again = new CLibSound;
  again->Load(a.c_str());
  m_doc.m_Sounds.Add(first);
  m_doc.m_Sounds.Add(second);
  m_doc.m_Sounds.Add(again);
  // The first and third items share a path, and the answer is 2, not 0: the last match wins.
  EXPECT_EQ(m_doc.FindSoundIndex(first->GetSoundRef()), 2);
  EXPECT_EQ(m_doc.FindSoundIndex(second->GetSoundRef()), 1);
  // A reference that carries an id is answered with that id, though the list holds three items.
  EXPECT_EQ(m_doc.FindSoundIndex(SoundRefC(904, 61249)), 904);
}
