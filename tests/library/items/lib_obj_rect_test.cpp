/*
 * Pins down the contents of a CLibObjRect and how they pass through copying, a fixed-size library
 * record, an archive and an ini section. Many cases start from TextureRect and then change kind,
 * restitution, slip or sound. Store and Record capture output as bytes for comparison with literal
 * dumps, so a change in field order or width shows up. The round trips read into a second object,
 * so matching values must come from the stored data.
 */
#include "library/items/LibObjRect.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/util/Profile.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
// Returns what the callback writes to a storing archive. The archive is closed before the bytes
// are taken, because an MFC archive buffers its output.
std::vector<uint8_t> Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  ar.Close();
  return file.Bytes();
}

std::string Record(const CLibObjRect& r) {
  BYTE bytes[CLibObjRect::kRecordSize];
  // The 0xCC fill exposes any byte that GetLibraryRecord leaves unwritten; after a zero fill, the
  // eight leading zeros expected below would prove nothing.
  std::memset(bytes, 0xCC, sizeof bytes);
  r.GetLibraryRecord(bytes);
  return Hex(std::vector<uint8_t>(bytes, bytes + sizeof bytes));
}

// A rectangle as a texture sets it up.
CLibObjRect TextureRect() {
  CLibObjRect r;
  r.SetSize(32, 32);
  r.SetNormRect(0, 0, 1, 1);
  return r;
}

// Compares bits rather than values, since == would accept 0.0f in place of -0.0f.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

TEST(LibObjRect, DefaultsAndTheTexturesSetUp) {
  CLibObjRect plain;
  EXPECT_EQ(plain.m_width, 0);
  EXPECT_EQ(plain.m_height, 0);
  EXPECT_EQ(plain.m_rect.bottomRight.x, 0.0f);

  CLibObjRect r = TextureRect();
  EXPECT_EQ(r.m_kind, 0);
  EXPECT_EQ(r.GetKindName(), "Solid-Flat");
  EXPECT_EQ(r.m_restitution, 0.1f);
  EXPECT_EQ(r.m_slip, 0.3f);
  EXPECT_EQ(r.m_sound.GetId(), -1);
  EXPECT_EQ(r.m_sound.GetName(), "");
  EXPECT_EQ(r.m_sound.GetPath(), "");
  RECT px = r.GetRect();
  EXPECT_EQ(px.left, 0);
  EXPECT_EQ(px.top, 0);
  // Right and bottom are inclusive: a normalised 1 on a 32 pixel side gives 31, not 32.
  EXPECT_EQ(px.right, 31);
  EXPECT_EQ(px.bottom, 31);
}

TEST(LibObjRect, RunTimeClass) {
  CLibObjRect r;
  EXPECT_STREQ(r.GetRuntimeClass()->m_lpszClassName, "CLibObjRect");
  EXPECT_EQ(r.GetRuntimeClass()->StoredSchema(), 1u);
  CObject* made = RUNTIME_CLASS(CLibObjRect)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CLibObjRect)));
  EXPECT_EQ(static_cast<CLibObjRect*>(made)->m_slip, 0.3f);
  delete made;
}

TEST(LibObjRect, CopyTakesEveryField) {
  CLibObjRect r = TextureRect();
  r.m_kind = 3;
  r.SetRestitution(0.25f);
  r.SetSlip(0.75f);
  // Sets two fields: the name becomes the file title with its case kept, and the path is stored in
  // lower case.
  r.m_sound.SetFromPath("C:/Sfx/Clang.wav", false);
  CLibObjRect copy(r);
  EXPECT_EQ(copy.m_kind, 3);
  EXPECT_EQ(copy.m_restitution, 0.25f);
  EXPECT_EQ(copy.m_slip, 0.75f);
  EXPECT_EQ(copy.m_width, 32);
  EXPECT_EQ(copy.m_rect.bottomRight.y, 1.0f);
  EXPECT_EQ(copy.m_sound.GetName(), "Clang");
  EXPECT_EQ(copy.m_sound.GetPath(), "c:/sfx/clang.wav");
  copy.m_kind = 5;
  EXPECT_EQ(r.m_kind, 3) << "the copy is separate";
}

TEST(LibObjRect, KindNamesAreClamped) {
  struct Case {
    int32_t kind;
    const char* name;
  };
  // Kinds run from 0 to 5, and a value outside takes the nearest end: -3 reads as 0 and 9 as 5.
  const Case cases[] = {{-3, "Solid-Flat"},          {0, "Solid-Flat"},      {1, "Solid-Round-Horizontal"},
                        {2, "Solid-Round-Verticle"}, {3, "Solid-Hemisphere"}, {4, "Pass Thru-Flat"},
                        {5, "Pass Thru-Hemisphere"}, {9, "Pass Thru-Hemisphere"}};
  for (const Case& c : cases) EXPECT_EQ(GetObjRectKindName(c.kind), c.name) << c.kind;
  // A caller's copy does not change the cache.
  CString name = GetObjRectKindName(1);
  name += "x";
  EXPECT_EQ(GetObjRectKindName(1), "Solid-Round-Horizontal");
}

TEST(LibObjRect, LibraryRecordGoldenBytes) {
  CLibObjRect r = TextureRect();
  r.m_kind = 4;
  r.SetRestitution(0.3f);
  r.SetSlip(1.0f);
  // The 19 bytes are eight zeros, one for kind, four each for restitution and slip, and two for
  // the sound id. Little-endian order turns 0.3f, 0x3E99999A, into 9A 99 99 3E; the default id -1
  // gives FF FF.
  EXPECT_EQ(Record(r), "00 00 00 00 00 00 00 00 04 9A 99 99 3E 00 00 80 3F FF FF");

  CLibObjRect other;
  other.m_kind = 0x102;  // low 8 bits only
  other.SetRestitution(0.0f);
  other.SetSlip(0.5f);
  other.m_sound.SetId(0x12345);  // low 16 bits only
  EXPECT_EQ(Record(other), "00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 3F 45 23");
}

TEST(LibObjRect, SerializeGoldenBytesAndRoundTrip) {
  CLibObjRect r = TextureRect();
  r.m_kind = 2;
  r.SetRestitution(0.5f);
  r.SetSlip(1.0f);
  r.m_sound.SetId(801);
  r.m_sound.SetName("T");
  r.m_sound.SetPath("a.wav");
  // The sound goes first, path before name, with a length byte ahead of each string. Id 801 is
  // 0x321, hence 21 03 00 00. Kind takes four bytes here, against one in the library record.
  std::vector<uint8_t> bytes = Store([&](CArchive& ar) { r.Serialize(ar); });
  EXPECT_EQ(Hex(bytes),
            "05 61 2E 77 61 76 01 54 21 03 00 00 "  // sound: path, name, id 801
            "20 00 00 00 20 00 00 00 02 00 00 00 "  // width, height, kind
            "00 00 00 3F 00 00 80 3F "              // restitution, slip
            "00 00 00 00 00 00 00 00 00 00 80 3F 00 00 80 3F");  // rect

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  CLibObjRect back;
  back.Serialize(ar);
  EXPECT_EQ(back.m_width, 32);
  EXPECT_EQ(back.m_height, 32);
  EXPECT_EQ(back.m_kind, 2);
  EXPECT_EQ(back.m_restitution, 0.5f);
  EXPECT_EQ(back.m_slip, 1.0f);
  EXPECT_EQ(back.m_sound.GetId(), 801);
  EXPECT_EQ(back.m_sound.GetName(), "T");
  EXPECT_EQ(back.m_sound.GetPath(), "a.wav");
  EXPECT_EQ(back.m_rect.topLeft.x, 0.0f);
  EXPECT_EQ(back.m_rect.bottomRight.x, 1.0f);
  EXPECT_EQ(back.m_rect.bottomRight.y, 1.0f);
}

TEST(LibObjRect, SerializeOfATruncatedRecordThrows) {
  CLibObjRect r = TextureRect();
  std::vector<uint8_t> full = Store([&](CArchive& ar) { r.Serialize(ar); });
  // Tries every length from empty to one byte short, so cuts inside a field and between fields
  // must both throw.
  for (size_t n = 0; n < full.size(); ++n) {
    CMemFile file(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
    CArchive ar(&file, CArchive::load);
    CLibObjRect back;
    EXPECT_THROW(back.Serialize(ar), CArchiveException) << n << " bytes";
  }
}

TEST(LibObjRect, IniKeysHoldBitPatterns) {
  TempDir dir;
  std::string path = dir.file("props.ini");
  CLibObjRect r = TextureRect();
  r.m_kind = 1;
  r.m_sound.SetId(-1);
  r.m_sound.SetName("Clang");
  r.m_sound.SetPath("C:/Sfx/Clang.wav");
  ProfileC profile(path.c_str());
  ASSERT_TRUE(r.WriteIni(profile, "grass.tga"));

  std::string text = ReadText(path);
  EXPECT_NE(text.find("r0=1\r\n"), std::string::npos) << text;
  // Floats are saved as the decimal value of their 32 bits, which avoids rounding: 0.1f is
  // 0x3DCCCCCD, written as 1036831949, and 0.3f is 0x3E99999A, written as 1050253722.
  EXPECT_NE(text.find("r1=1036831949\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("r2=1050253722\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("r3=-1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("r4=Clang\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("r5=c:/sfx/clang.wav\r\n"), std::string::npos) << text;
}

TEST(LibObjRect, IniRoundTripRestoresValuesBitForBit) {
  TempDir dir;
  std::string path = dir.file("props.ini");
  CLibObjRect r = TextureRect();
  r.m_kind = 5;
  r.SetRestitution(0.123456789f);
  r.SetSlip(-0.0f);
  r.m_sound.SetId(812);
  r.m_sound.SetName("Glass Breaking");
  r.m_sound.SetPath("x/Glass.wav");
  ProfileC profile(path.c_str());
  ASSERT_TRUE(r.WriteIni(profile, "Pane.tga"));

  CLibObjRect back;
  // The section name differs in case from the one written, so the lookup has to ignore case.
  back.ReadIni(ProfileC(path.c_str()), "pane.TGA");
  EXPECT_EQ(back.m_kind, 5);
  EXPECT_TRUE(SameBits(back.m_restitution, r.m_restitution));
  EXPECT_TRUE(SameBits(back.m_slip, -0.0f));
  EXPECT_EQ(back.m_sound.GetId(), 812);
  EXPECT_EQ(back.m_sound.GetName(), "Glass Breaking");
  EXPECT_EQ(back.m_sound.GetPath(), "x/glass.wav");
}

TEST(LibObjRect, IniWithoutTheKeysReadsZeros) {
  TempDir dir;
  std::string path = dir.file("props.ini");
  // The section exists but has none of the r keys. ReadIni must then overwrite the old values with
  // 0 or empty text, not keep them or restore defaults such as slip 0.3 or id -1.
  WriteText(path, "[grass.tga]\r\n1=2\r\n");
  CLibObjRect back = TextureRect();
  back.m_sound.SetFromPath("keep/me.wav", false);
  back.ReadIni(ProfileC(path.c_str()), "grass.tga");
  EXPECT_EQ(back.m_kind, 0);
  EXPECT_EQ(back.m_restitution, 0.0f);
  EXPECT_EQ(back.m_slip, 0.0f);
  EXPECT_EQ(back.m_sound.GetId(), 0);
  EXPECT_EQ(back.m_sound.GetName(), "");
  EXPECT_EQ(back.m_sound.GetPath(), "");
  EXPECT_EQ(back.m_width, 32) << "size and rect are not in the ini";
}

TEST(LibObjRect, IniStringsAreCutTo255Characters) {
  TempDir dir;
  std::string path = dir.file("props.ini");
  std::string longName(300, 'N');
  // The file holds the full 300 characters, so the cut to 255 happens on reading. So does the
  // change to lower case, which affects the path but not the name.
  WriteText(path, "[t]\r\nr4=" + longName + "\r\nr5=" + std::string(300, 'P') + "\r\n");
  CLibObjRect back;
  back.ReadIni(ProfileC(path.c_str()), "t");
  EXPECT_EQ(back.m_sound.GetName(), std::string(255, 'N').c_str());
  EXPECT_EQ(back.m_sound.GetPath(), std::string(255, 'p').c_str());
}
