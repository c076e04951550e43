/*
 * Runs the library writer through Write() and checks the .QZB file it produces; two plain tests at
 * the end cover the relocation of directory records. The usual path is to fill m_doc with items,
 * call Write(Out(name)), pass the file to ExpectValid, then open it as a LibraryFile and compare
 * header, records and payloads with the source bytes. The tests share the fixture's document, its
 * folders m_bitmaps, m_dat and m_out, the prompts in m_prompts and the log in m_log. Items,
 * switches and expected prompts must be in place before Write runs. The failure tests then check
 * that the target, and in several cases the registry and swap files, are as they were.
 */
#include "library/writer/LibWriter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library/items/BuiltinBitmaps.h"
#include "library/items/Lib3DObject.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibStructure.h"
#include "platform/mfc/CException.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"
#include "shared/TextureFlags.h"
#include "tests/library/writer/LibraryWorld.h"
#include "tests/support/XFileBuilder.h"

// Handed to posix_spawn so the child gets this process's environment. POSIX leaves the declaration
// of this variable to the program.
extern char** environ;

using namespace testing_support;
using namespace libfile;

namespace {

// The closing part of the message for a target that cannot be opened. Two tests put "Unable to
// open the file", the path, a full stop and two spaces in front of it; the write-protection test
// expects this part alone.
constexpr const char* kUnableToOpen =
    "Make sure it isn't open in another application like the game or plenwright";

// Adds to LibraryWorld the two things only these tests need: reference bytes for the built-in
// pictures and a swap folder with files that should and should not go.
class LibWriterTest : public LibraryWorld {
protected:
  // The bytes of a built-in bitmap's file as the program writes it out.
  std::vector<uint8_t> BuiltinBytes(UINT id) {
    CLibBmp* bitmap = BuiltinBitmaps::BitmapOf(id);
    // One fixed file name serves each call. That works because the bytes are read back into the
    // returned vector before the next call can overwrite the file.
    std::string path = File("builtin-copy");
    EXPECT_TRUE(WriteDib(bitmap->GetDib(), path.c_str(), bitmap->GetRawResourceSize()));
    return ReadBytes(path);
  }

  // Sets the folder of the game's swap files and fills it with the two swap
  // files of the library and one of another library.
  std::string MakeSwapFiles() {
    std::string swap = File("swap");
    tpath::MakeDir(swap);
    CRegistry game(HKEY_LOCAL_MACHINE, "");
    EXPECT_TRUE(game.OpenKey(""));
    EXPECT_TRUE(game.SetString("SwapFiles", swap.c_str()));
    // A successful write must delete the first two files and leave the third, so a writer that
    // emptied the whole folder would fail the registration test. The failure tests count all
    // three.
    for (const char* name : {"{0AB41C5E-7F22-4D10-9C3B-5E6F7A8B9C0D}.lsw", "{62CF3183-8AC2-11d2-A7A3-006097B90AF5}.lsw",
                             "{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9}.lsw"})
      WriteText(swap + "/" + name, "swap");
    return swap;
  }
};

// The three built-in lie pictures, in the order the writer appends them.
constexpr UINT kBuiltinLies[] = {177, 176, 175};

}  // namespace

TEST_F(LibWriterTest, AnEmptyLibraryHasTheOutOfBoundsEntryAndTheBuiltinLiesOnly) {
  ASSERT_TRUE(Write(Out("empty.QZB")));
  ExpectValid(Out("empty.QZB"));
  LibraryFile f(Out("empty.QZB"));
  ASSERT_TRUE(f.open) << f.lib.GetError();
  const LibraryHeader& h = f.Header();

  EXPECT_EQ(Val(h.m_numTextures), 0);
  EXPECT_EQ(Val(h.m_numTextureEntries), 1);
  EXPECT_EQ(Val(h.m_numLieBitmaps), 3);
  // With no textures the directory holds just the three lie bitmap records of 19 bytes: 804 + 57 =
  // 861.
  EXPECT_EQ(Val(h.m_descEnd), 804u + 3u * 19u);
  // 861 + 355 = 1216: the out-of-bounds entry is written even though m_numTextures is 0.
  EXPECT_EQ(Val(h.m_headerSize), Val(h.m_descEnd) + 355u);  // one entry of 355 bytes
  EXPECT_EQ(Val(h.m_dataSize), f.bytes.size() - Val(h.m_headerSize));
  // m_lieArea is a position in the file, not within the entry: 861 + 83 = 944, which leaves 272 of
  // the entry's 355 bytes behind it.
  EXPECT_EQ(Val(f.Texture(0).m_lieArea), Val(h.m_descEnd) + 83u);

  // Empty sections record where the next one begins.
  EXPECT_EQ(f.Offset(kTextureImages), 804u);
  EXPECT_EQ(f.Offset(kTextureNames), 804u);
  // Images and names have no records, so both share their start with the lie bitmaps, the first
  // section here that has any.
  EXPECT_EQ(f.Offset(kLieBitmaps), 804u);
  // The sections from kTreesHigh on come after the three lie bitmap records and are empty, so each
  // one points at the end of the directory, 861.
  for (int s = kTreesHigh; s < kSectionCount; ++s) EXPECT_EQ(f.Offset(static_cast<Section>(s)), Val(h.m_descEnd)) << s;

  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(f.LengthPayload(kLieBitmaps, i), BuiltinBytes(kBuiltinLies[i])) << i;

  // What the writer extracted and its data file are gone; only the library is left.
  for (const char* name : {"Lie Unplayable.tga", "Lie Tee.tga", "Lie Hole.tga"})
    EXPECT_FALSE(tpath::Exists(m_bitmaps + "/" + name)) << name;
  EXPECT_EQ(FilesIn(m_dat), std::vector<std::string>{});
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"empty.QZB"});
}

TEST_F(LibWriterTest, TheHeaderKeepsTheFirst38CharactersOfTheName) {
  const std::string k40 = "Forty characters of library name, ok 40!";
  ASSERT_EQ(k40.size(), 40u);
  // The lengths lie below, at and beyond the limit: 5, 38, 40 and 80 characters. The last two are
  // cut to the same 38.
  struct Case {
    std::string name;
    std::string stored;
  } const kCases[] = {
      {"Links", "Links"},
      {k40.substr(0, 38), k40.substr(0, 38)},
      {k40, k40.substr(0, 38)},
      {k40 + k40, k40.substr(0, 38)},
  };
  for (const Case& c : kCases) {
    ASSERT_TRUE(Write(Out("named.QZB"), c.name.c_str()));
    LibraryFile f(Out("named.QZB"));
    ASSERT_TRUE(f.open);
    // The whole 40-byte field is compared, not just the text, so leftover bytes behind a short
    // name would fail. A name of 38 characters still leaves two zero bytes at the end.
    std::vector<char> expected(40, 0);
    std::memcpy(expected.data(), c.stored.data(), c.stored.size());
    EXPECT_EQ(std::vector<char>(f.Header().m_name, f.Header().m_name + 40), expected) << c.name;
    EXPECT_EQ(f.lib.Name(), c.stored);
    ExpectValid(Out("named.QZB"));
  }
}

TEST_F(LibWriterTest, TheLieCountFollowsTheTypeWordAndUnusedLiesAreZero) {
  using namespace TextureTypeFlags;
  // Sand alone gives 4 lies, but rough or weedrough takes precedence over it: kRough | kSand gives
  // 3. Adding kUnplayable to sand leaves the count at 4, and a type word of 0 still gives one lie.
  struct Case {
    uint32_t type;
    int lies;
  } const kCases[] = {
      {kSand, 4},        {kRough, 3},     {kRough | kSand, 3}, {kWeedrough, 3}, {kWeedrough | kSand, 3},
      {kFairway, 1},     {kGreen, 1},     {0, 1},              {kSand | kUnplayable, 4},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) AddTexture("t" + std::to_string(i) + ".tga", kCases[i].type);
  ASSERT_TRUE(Write(Out("lies.QZB")));
  ExpectValid(Out("lies.QZB"));
  LibraryFile f(Out("lies.QZB"));
  ASSERT_TRUE(f.open);
  // The out-of-bounds entry is not part of this count: nine cases give 9, just as the empty
  // library gives 0 with one entry.
  ASSERT_EQ(Val(f.Header().m_numTextures), static_cast<int16_t>(std::size(kCases)));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const int e = static_cast<int>(i);
    EXPECT_EQ(Val(f.Texture(e).m_numLies), kCases[i].lies) << e;
    for (int k = 0; k < 4; ++k) {
      // All four lie slots are read whatever m_numLies says, because an entry keeps room for four
      // and the unused ones must be zero.
      LibLieRecord lie = f.Lie(e, k);
      if (k < kCases[i].lies) {
        EXPECT_EQ(Val(lie.m_typeWord), kCases[i].type) << e << "/" << k;
      } else {
        // Cleared with memset because memcmp looks at each byte of the record, so the reference
        // must have no undefined ones.
        LibLieRecord zero;
        std::memset(&zero, 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&lie, &zero, sizeof lie), 0) << e << "/" << k;
      }
    }
  }
}

TEST_F(LibWriterTest, TheTextureRecordCarriesRenderPropertiesRectangleAndLies) {
  // Three sounds are added so that the one used below has index 1, which cannot be confused with a
  // first index of 0 or with the -1 for no sound.
  AddSound("first.wav", "RIFF1");
  CLibSound* second = AddSound("second.wav", "RIFF2");
  AddSound("third.wav", "RIFF3");

  // The sand type is chosen because it gives four lies, so each of the four slots set below is
  // written.
  CLibTexture* sand = AddTexture("sand.tga", TextureTypeFlags::kSand);
  sand->m_RenderProps.m_flags = TextureRenderFlags::kWrap | TextureRenderFlags::kNonReflective;
  sand->m_RenderProps.m_treeRadius = 2.5f;
  sand->m_ObjRect.m_kind = 3;
  sand->m_ObjRect.m_restitution = 0.25f;
  sand->m_ObjRect.m_slip = 0.75f;
  sand->m_ObjRect.m_sound.SetId(905);
  // The stored text holds at most 19 characters. The second one is cut to "A lie text longer t",
  // the last fits exactly, and the empty one stays empty.
  const char* texts[4] = {"Bunker", "A lie text longer than nineteen", "", "Exactly nineteen ch"};
  SoundRefC builtinSound;
  builtinSound.SetId(903);
  for (int k = 0; k < 4; ++k) {
    // Each coefficient gets its own value, so swapped lies or positions show up: lie 2,
    // coefficient 3 is 23 / 4 = 5.75. Quarters are exact in a float, which lets the check below
    // use plain equality.
    for (int c = 0; c < 10; ++c) sand->m_Lies[k].m_Coefs[c] = static_cast<float>(k * 10 + c) / 4.0f;
    sand->m_Lies[k].m_strLieText = texts[k];
  }
  sand->m_Lies[0].SetSoundRef(&second->GetSoundRef());  // a sound of the library: its index
  sand->m_Lies[1].SetSoundRef(&builtinSound);           // a built-in game sound: its id
  sand->m_Lies[2].SetSoundRef(nullptr);                 // none: -1

  CLibTexture* closed = AddTexture("closed.tga", TextureTypeFlags::kFairway | TextureTypeFlags::kUnplayable);
  closed->m_Lies[0].m_strLieText = "Fairway";

  ASSERT_TRUE(Write(Out("records.QZB")));
  ExpectValid(Out("records.QZB"));
  LibraryFile f(Out("records.QZB"));
  ASSERT_TRUE(f.open);

  LibTextureRecord t = f.Texture(0);
  EXPECT_EQ(Val(t.m_renderProps.m_flags), TextureRenderFlags::kWrap | TextureRenderFlags::kNonReflective);
  EXPECT_EQ(Val(t.m_renderProps.m_treeRadius), 2.5f);
  // The document has no grass textures and the test sets no index, so the field has to read -1.
  EXPECT_EQ(Val(t.m_renderProps.m_grassEffect), -1);
  EXPECT_EQ(Val(t.m_rect.kind), 3);
  EXPECT_EQ(Val(t.m_rect.restitution), 0.25f);
  EXPECT_EQ(Val(t.m_rect.slip), 0.75f);
  EXPECT_EQ(Val(t.m_rect.sound), 905);
  // Lie 3 was given no sound at all and must read -1 just like lie 2, whose reference was set to
  // null.
  const int16_t sounds[4] = {1, 903, -1, -1};
  const char* stored[4] = {"Bunker", "A lie text longer t", "", "Exactly nineteen ch"};
  for (int k = 0; k < 4; ++k) {
    LibLieRecord lie = f.Lie(0, k);
    float coefs[10];
    // Copied out as bytes, so the check does not depend on how the stored record declares or
    // aligns its coefficients.
    std::memcpy(coefs, lie.m_coefs, sizeof coefs);
    for (int c = 0; c < 10; ++c) EXPECT_EQ(coefs[c], static_cast<float>(k * 10 + c) / 4.0f) << k << "/" << c;
    EXPECT_EQ(Val(lie.m_sound), sounds[k]) << k;
    EXPECT_EQ(f.LieText(0, k), stored[k]) << k;
    EXPECT_EQ(Val(lie.m_typeWord), TextureTypeFlags::kSand);
  }
  EXPECT_EQ(f.LieText(1, 0), "Unplayable");  // the type word decides, not the lie's text
}

TEST_F(LibWriterTest, LieBitmapsAreSharedByFileNameAndTheBuiltinsComeLast) {
  // A second folder allows the same file name twice. The two names differ in case as well, so the
  // writer shares one record only if it ignores both folder and case.
  tpath::MakeDir(File("elsewhere"));
  WriteTga(m_bitmaps + "/mark.tga", 16, 16);
  WriteTga(File("elsewhere/MARK.tga"), 16, 16);
  CLibTexture* a = AddTexture("a.tga", TextureTypeFlags::kFairway);
  CLibTexture* b = AddTexture("b.tga", TextureTypeFlags::kGreen);
  AddTexture("c.tga", TextureTypeFlags::kFringe);  // keeps the default "Lie Fairway.tga"
  ASSERT_TRUE(a->m_Lies[0].LoadIndicatorBitmap((m_bitmaps + "/mark.tga").c_str()));
  ASSERT_TRUE(b->m_Lies[0].LoadIndicatorBitmap(File("elsewhere/MARK.tga").c_str()));

  ASSERT_TRUE(Write(Out("shared.QZB")));
  ExpectValid(Out("shared.QZB"));
  LibraryFile f(Out("shared.QZB"));
  ASSERT_TRUE(f.open);
  // Three textures give just two records of their own, since a and b share the first; with the
  // three built-in pictures that makes 5. Without sharing it would be 6.
  ASSERT_EQ(f.Count(kLieBitmaps), 5);  // mark, Lie Fairway, then the three built-ins
  EXPECT_EQ(f.LengthPayload(kLieBitmaps, 0), ReadBytes(m_bitmaps + "/mark.tga"));
  EXPECT_EQ(f.LengthPayload(kLieBitmaps, 1), ReadBytes(m_bitmaps + "/Lie Fairway.tga"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.LengthPayload(kLieBitmaps, 2 + i), BuiltinBytes(kBuiltinLies[i])) << i;
  EXPECT_EQ(Val(f.Lie(0, 0).m_bitmap), 0);
  EXPECT_EQ(Val(f.Lie(1, 0).m_bitmap), 0);
  EXPECT_EQ(Val(f.Lie(2, 0).m_bitmap), 1);
}

TEST_F(LibWriterTest, ALieShowingLieTeeIsWrittenTwiceAndPointsAtTheBuiltinCopy) {
  // The user's copy of the picture is there before the writer runs.
  BuiltinBitmaps::Extract(builtin::kLieTee, true);
  const std::string tee = BuiltinBitmaps::PathOf(builtin::kLieTee).str();
  ASSERT_TRUE(tpath::Exists(tee));
  CLibTexture* texture = AddTexture("tee.tga", TextureTypeFlags::kTeeBox);
  ASSERT_TRUE(texture->m_Lies[0].LoadIndicatorBitmap(tee.c_str()));

  ASSERT_TRUE(Write(Out("tee.QZB")));
  ExpectValid(Out("tee.QZB"));
  LibraryFile f(Out("tee.QZB"));
  ASSERT_TRUE(f.open);
  // The texture's own picture is record 0 and the built-in ones follow as 1 to 3, in the order
  // Unplayable, Tee, Hole. The built-in Tee is therefore record 2.
  ASSERT_EQ(f.Count(kLieBitmaps), 4);
  EXPECT_EQ(f.Payload(kLieBitmaps, 0), f.Payload(kLieBitmaps, 2));
  EXPECT_EQ(Val(f.Lie(0, 0).m_bitmap), 2);  // the later, built-in record
  // Only what the writer extracted itself is removed.
  EXPECT_TRUE(tpath::Exists(tee));
  EXPECT_FALSE(tpath::Exists(m_bitmaps + "/Lie Hole.tga"));
  EXPECT_FALSE(tpath::Exists(m_bitmaps + "/Lie Unplayable.tga"));
}

TEST_F(LibWriterTest, AGrassEffectIndexBeyondTheListBecomesMinusOne) {
  for (const char* name : {"g0.tga", "g1.tga", "g2.tga"}) AddGrassTexture(name);
  // Three grass textures allow the indices 0 to 2. Index 3 is the first one out of range, 2 the
  // last one kept, and -1 passes through as it is.
  struct Case {
    int16_t index;
    int16_t written;
  } const kCases[] = {{5, -1}, {3, -1}, {2, 2}, {0, 0}, {-1, -1}};
  for (size_t i = 0; i < std::size(kCases); ++i)
    AddTexture("t" + std::to_string(i) + ".tga", TextureTypeFlags::kFairway)->m_RenderProps.m_grassEffect =
        kCases[i].index;
  ASSERT_TRUE(Write(Out("grass.QZB")));
  ExpectValid(Out("grass.QZB"));
  LibraryFile f(Out("grass.QZB"));
  ASSERT_TRUE(f.open);
  // The grass textures are counted in this header field, so the limit for the indices is 3.
  EXPECT_EQ(Val(f.Header().m_numLastDescItems), 3);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const int e = static_cast<int>(i);
    EXPECT_EQ(Val(f.Texture(e).m_renderProps.m_grassEffect), kCases[i].written) << e;
    // The document's own item is looked at after the run, because the writer corrects the index
    // there too: the texture set to 5 now holds -1.
    auto* texture = dynamic_cast<CLibTexture*>(m_doc.m_Textures[e]);
    EXPECT_EQ(GrassOf(texture->m_RenderProps), kCases[i].written) << e;  // the document's too
  }
}

TEST_F(LibWriterTest, PayloadsHoldTheSourceBytesWhenConversionIsOff) {
  CLibTexture* grass = AddTexture("grass.tga", TextureTypeFlags::kFairway);
  grass->m_strDescription = "Short grass";
  AddTexture("stone.bmp", TextureTypeFlags::kPath);
  AddGrassTexture("tuft.tga");
  // The length is given because the bytes contain zeros: a string made from the literal alone
  // would end after "RIFF". 4 + 4 + 8 = 16.
  AddSound("bird.wav", std::string("RIFF\0\0\0\0WAVEdata", 16));

  ASSERT_TRUE(Write(Out("payloads.QZB")));
  ExpectValid(Out("payloads.QZB"));
  LibraryFile f(Out("payloads.QZB"));
  ASSERT_TRUE(f.open);
  EXPECT_EQ(f.LengthPayload(kTextureImages, 0), ReadBytes(File("grass.tga")));
  EXPECT_EQ(f.LengthPayload(kTextureImages, 1), ReadBytes(File("stone.bmp")));
  // A name is stored with its terminating zero, so "grass.tga" takes ten bytes.
  EXPECT_EQ(f.Payload(kTextureNames, 0), (std::vector<uint8_t>{'g', 'r', 'a', 's', 's', '.', 't', 'g', 'a', 0}));
  EXPECT_EQ(f.LengthPayload(kGrassTextures, 0), ReadBytes(File("tuft.tga")));
  // A sound is stored as the bare bytes of its file, without the length word that pictures have in
  // front. That is why Payload is used here and LengthPayload for the pictures.
  EXPECT_EQ(f.Payload(kSounds, 0), ReadBytes(File("bird.wav")));

  // The thumbnail of a texture holds its description and no picture.
  std::vector<uint8_t> thumb = f.Payload(kTextureThumbs, 0);
  // The 12 bytes behind the header are the 11 characters of "Short grass" and the terminating
  // zero, which the string built from the raw pointer below depends on.
  ASSERT_EQ(thumb.size(), sizeof(ThumbChunkHeader) + 12);
  ThumbChunkHeader head;
  std::memcpy(&head, thumb.data(), sizeof head);
  EXPECT_EQ(Val(head.kind), 0);
  EXPECT_EQ(Val(head.scale), 10.0f);
  EXPECT_EQ(Val(head.bitmapOffset), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(thumb.data()) + sizeof head), "Short grass");

  // The texture memory is the image section, length words included.
  const uint32_t images = static_cast<uint32_t>(f.lib.Record(kTextureImages, 0).m_size + f.lib.Record(kTextureImages, 1).m_size);
  EXPECT_EQ(m_doc.m_nTextureMemory, static_cast<int32_t>(images));
  // The 8 is one length word of four bytes for each of the two images.
  EXPECT_EQ(images, ReadBytes(File("grass.tga")).size() + ReadBytes(File("stone.bmp")).size() + 8);
  EXPECT_EQ(Val(f.Header().m_dataSize), f.bytes.size() - Val(f.Header().m_headerSize));
}

TEST_F(LibWriterTest, PayloadsWrittenWhileEarlierOnesAreFlushedHoldTheirBytes) {
  // Sounds of 700,000 bytes each: the data area passes several flushes
  // started while the build goes on.
  std::vector<std::string> sounds;
  for (size_t i = 0; i < 5; ++i) {
    std::string bytes(700000, '\0');
    // The value changes with the position and the sound's number, so a block that was moved or
    // overwritten before its flush finished shows up, which equal bytes would hide. For the first
    // sound, byte 8 is 8 * 131 >> 3 = 131.
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 131 + i * 7) >> 3);
    sounds.push_back(bytes);
    AddSound("s" + std::to_string(i) + ".wav", bytes);
  }
  ASSERT_TRUE(Write(Out("big.QZB")));
  ExpectValid(Out("big.QZB"));
  LibraryFile f(Out("big.QZB"));
  ASSERT_TRUE(f.open);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(f.Payload(kSounds, static_cast<int>(i)), std::vector<uint8_t>(sounds[i].begin(), sounds[i].end())) << i;
}

TEST_F(LibWriterTest, StructuresAndSkyDomesWriteTheirPolyObjectsAndThumbnails) {
  const std::string obj = File("hut.obj");
  WriteText(obj, kTwoTextureSquare);
  auto* hut = new CLibStructure;
  hut->Load(obj.c_str());
  m_doc.m_Structures.Add(hut);
  auto* dome = new CLibSkyDome;
  dome->Load(obj.c_str());
  m_doc.m_SkyDomes.Add(dome);

  ASSERT_TRUE(Write(Out("objects.QZB")));
  ExpectValid(Out("objects.QZB"));
  LibraryFile f(Out("objects.QZB"));
  ASSERT_TRUE(f.open);
  ASSERT_EQ(f.Count(kStructures), 1);
  ASSERT_EQ(f.Count(kSkyDomes), 1);

  // The payloads are the objects' own stored forms.
  auto stored = [this](CDrawableBmp& item) {
    TFile file;
    // The same file takes each item in turn. Without _O_TRUNC a shorter item would keep the tail
    // of a longer one written before it.
    EXPECT_TRUE(file.Open(File("stored.bin").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    item.WriteData(file);
    // The descriptor is closed before the bytes are read back, and the member is set to -1 so that
    // the object no longer names a closed descriptor.
    _close(file.m_hFile);
    file.m_hFile = -1;
    return ReadBytes(File("stored.bin"));
  };
  EXPECT_EQ(f.Payload(kStructures, 0), stored(*hut));
  EXPECT_EQ(f.Payload(kSkyDomes, 0), stored(*dome));
  // Two empty results would also compare as equal above, so this makes sure that something was
  // written at all.
  EXPECT_FALSE(f.Payload(kStructures, 0).empty());
  // One thumbnail record per structure, written unconverted.
  EXPECT_EQ(Val(f.lib.Record(kStructureThumbs, 0).m_size), static_cast<int32_t>(stored(*hut->GetThumbnail()).size()));
}

TEST_F(LibWriterTest, TreesFillTheirFiveSectionsAndTheirThumbnails) {
  for (const char* sub : {"hi", "med", "low"}) tpath::MakeDir(File(sub));
  // The three path settings end in a slash and must be in place before the trees are loaded, since
  // each tree is loaded by its high-detail file alone and its other levels lie in the sibling
  // folders.
  m_doc.WritePathById(kPathHiLodTrees, (File("hi") + "/").c_str());
  m_doc.WritePathById(kPathMedLodTrees, (File("med") + "/").c_str());
  m_doc.WritePathById(kPathLowLodTrees, (File("low") + "/").c_str());
  const std::vector<uint8_t> binary = BinaryTreeX();
  for (const char* name : {"oak", "elm"}) {
    WriteBytes(File(std::string("hi/") + name + ".x"), binary);
    WriteBytes(File(std::string("med/") + name + ".x"), binary);
  }
  // Only oak gets a low-detail model and an oak_a.x. Elm has neither, so it takes the generic low
  // level and the animation without an addition.
  WriteText(File("low/oak.obj"), kTwoTextureSquare);
  WriteText(File("hi/oak_a.x"), "sway");
  for (const char* name : {"oak", "elm"}) {
    auto* tree = new CLib3DTree;
    tree->Load(File(std::string("hi/") + name + ".x").c_str());
    m_doc.m_Trees.Add(tree);
  }
  auto* elm = static_cast<CLib3DTree*>(m_doc.m_Trees[1]);
  ASSERT_TRUE(elm->HasGenericLowLod());
  // The bark and leaves textures the trees use are in the library.
  const int textures = m_doc.m_Textures.GetSize();
  ASSERT_GE(textures, 2);

  ASSERT_TRUE(Write(Out("trees.QZB")));
  ExpectValid(Out("trees.QZB"));
  LibraryFile f(Out("trees.QZB"));
  ASSERT_TRUE(f.open);
  for (Section s : {kTreesHigh, kTreesMedium, kTreesLow, kTreesAnimation, kTreesMediumMesh, kTreeThumbs}) {
    ASSERT_EQ(f.Count(s), 2) << s;
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(f.Payload(s, i).empty()) << s << " " << i;
  }
  // The animation: the tree's chunk and, for oak, its oak_a.x behind it.
  const std::vector<uint8_t> oakAnimation = f.Payload(kTreesAnimation, 0);
  // The tree's own chunk is 12 bytes longer than its .x file, the same as the medium chunk checked
  // below. The 4 further bytes are the text "sway" from oak_a.x.
  EXPECT_EQ(oakAnimation.size(), binary.size() + 12 + 4);
  EXPECT_EQ(std::string(oakAnimation.end() - 4, oakAnimation.end()), "sway");
  // The medium chunk has the library's short texture name in place of the path.
  const std::vector<uint8_t> medium = f.Payload(kTreesMediumMesh, 1);
  ASSERT_EQ(medium.size(), binary.size() + 12);
  const std::string text(medium.begin(), medium.end());
  EXPECT_EQ(text.find("C:\\art"), std::string::npos);
  // The length 9 brings the terminating zero into the search: 8 characters and the zero. The short
  // name must therefore end right there and not run on into other text.
  EXPECT_NE(text.find(std::string("bark.tga\0", 9)), std::string::npos);
  // The generic low level is the billboard of one group over eight points.
  const std::vector<uint8_t> low = f.Payload(kTreesLow, 1);
  // The first polygon group starts directly behind the object's head, so it is copied from
  // kHeadSize on. Index 1 is elm, the tree without a low-detail file.
  tagPolyGroup group;
  std::memcpy(&group, low.data() + tagPolyObject::kHeadSize, sizeof group);
  EXPECT_EQ(Val(group.m_numPoints), 8);
  EXPECT_EQ(Val(group.m_numPolys), 4);
}

TEST_F(LibWriterTest, ConvertedTexturesUseDxt3ForAlphaAndGrassEffectAndDxt1Otherwise) {
  // The switch is off in the tests that compare raw source bytes. With it on, the writer needs the
  // folder of the texture tool, which is set next.
  SetConvertToDDS(true);
  SetTextureToolFolder(BinDir().c_str());
  CLibTexture* opaque = AddTexture("opaque.tga", TextureTypeFlags::kFairway, 24);
  opaque->m_RenderProps.m_flags = TextureRenderFlags::kWrap;
  CLibTexture* leaves = AddTexture("leaves.tga", TextureTypeFlags::kRough, 32);
  // The alpha flag in the render properties marks this texture for DXT3, while the first one has
  // only kWrap and gets DXT1. The grass texture gets DXT3 without a flag being set here.
  leaves->m_RenderProps.m_flags = TextureRenderFlags::kWrap | TextureRenderFlags::kAlpha;
  AddGrassTexture("tuft.tga");

  ASSERT_TRUE(Write(Out("dds.QZB")));
  ExpectValid(Out("dds.QZB"));
  LibraryFile f(Out("dds.QZB"));
  ASSERT_TRUE(f.open);
  EXPECT_EQ(DdsFourCC(f.LengthPayload(kTextureImages, 0)), "DXT1");
  EXPECT_EQ(DdsFourCC(f.LengthPayload(kTextureImages, 1)), "DXT3");
  EXPECT_EQ(DdsFourCC(f.LengthPayload(kGrassTextures, 0)), "DXT3");
  EXPECT_EQ(DdsFourCC(f.LengthPayload(kLieBitmaps, 0)), "DXT1");
  // The payload is the converted file that stays in the Dat folder, byte for byte, so the picture
  // in the library and the kept one cannot differ.
  EXPECT_EQ(f.LengthPayload(kTextureImages, 0), ReadBytes(DdsOf(m_dat, "opaque.tga")));
  EXPECT_TRUE(GetConvertToDDS());
  EXPECT_FALSE(GetGrassEffectSwitch());
}

// The times of a file or folder: modification and change.
static std::pair<timespec, timespec> TimesOf(const std::string& path) {
  // Zeroed first, so that after a failed stat the function still returns defined times along with
  // the recorded failure.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The change time is included because utimensat can set a modification time back but cannot do
  // the same for the change time. A file that was touched and redated would still be noticed.
  return {st.st_mtim, st.st_ctim};
}

static bool SameTimes(const std::pair<timespec, timespec>& a, const std::pair<timespec, timespec>& b) {
  // timespec has no equality operator, so seconds and nanoseconds are compared one by one. Whole
  // seconds alone would miss a rewrite within the same second.
  return a.first.tv_sec == b.first.tv_sec && a.first.tv_nsec == b.first.tv_nsec &&
         a.second.tv_sec == b.second.tv_sec && a.second.tv_nsec == b.second.tv_nsec;
}

TEST_F(LibWriterTest, BuiltinLiePicturesWhoseDdsIsUpToDateAreNotWrittenOut) {
  SetConvertToDDS(true);
  SetTextureToolFolder(BinDir().c_str());
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  ASSERT_TRUE(Write(Out("first.QZB")));
  const std::vector<uint8_t> first = ReadBytes(Out("first.QZB"));
  std::vector<std::string> dds;
  for (const std::string& name : FilesIn(m_dat))
    if (name.starts_with("Lie ") && name.ends_with(".dds")) dds.push_back(m_dat + "/" + name);
  ASSERT_EQ(dds.size(), 4u);  // the texture's lie picture and the three built-in ones
  std::vector<std::pair<timespec, timespec>> ddsTimes;
  for (const std::string& d : dds) ddsTimes.push_back(TimesOf(d));
  // Nothing is made or removed in the folder of the pictures now: its times stay.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  // A folder's modification time moves whenever an entry is made or removed in it. Dated far back,
  // it would show even a picture that was written and deleted again during the run.
  ASSERT_EQ(::utimensat(AT_FDCWD, m_bitmaps.c_str(), old, 0), 0);
  // Read after the call above, since utimensat itself updates the folder's change time.
  const auto folderBefore = TimesOf(m_bitmaps);

  ASSERT_TRUE(Write(Out("again.QZB")));
  // The second run uses the kept conversions and must still give the same library, byte for byte.
  EXPECT_EQ(ReadBytes(Out("again.QZB")), first);
  EXPECT_TRUE(SameTimes(TimesOf(m_bitmaps), folderBefore));
  for (size_t i = 0; i < dds.size(); ++i) EXPECT_TRUE(SameTimes(TimesOf(dds[i]), ddsTimes[i])) << dds[i];
  LibraryFile f(Out("again.QZB"));
  ASSERT_TRUE(f.open);
  ASSERT_EQ(f.Count(kLieBitmaps), 4);
  // Starts at 1 because record 0 is the picture of the texture's own lie.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(DdsFourCC(f.LengthPayload(kLieBitmaps, i)), "DXT1") << i;
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(LibWriterTest, ABuiltinLiePictureIsWrittenAndConvertedWhenItsDdsIsNotUpToDate) {
  SetConvertToDDS(true);
  SetTextureToolFolder(BinDir().c_str());
  ASSERT_TRUE(Write(Out("first.QZB")));
  const std::vector<uint8_t> first = ReadBytes(Out("first.QZB"));
  std::string tee;
  // Matching only the start and end leaves the middle of the converted file's name open. The
  // ending also keeps out the record beside it, which ends in ".src".
  for (const std::string& name : FilesIn(m_dat))
    if (name.starts_with("Lie Tee.tga") && name.ends_with(".dds")) tee = m_dat + "/" + name;
  ASSERT_FALSE(tee.empty());
  const std::vector<uint8_t> teeBytes = ReadBytes(tee);

  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. An ASSERT that fails inside
    // one leaves only the lambda, not the test.
    void (*spoil)(const std::string& dds);
  } const kCases[] = {
      {"older than the program",
       [](const std::string& dds) {
         const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, dds.c_str(), old, 0), 0);
       }},
      {"gone", [](const std::string& dds) { ASSERT_TRUE(tpath::Remove(dds)); }},
      {"its record gone", [](const std::string& dds) { ASSERT_TRUE(tpath::Remove(dds + ".src")); }},
  };
  for (const Case& c : kCases) {
    c.spoil(tee);
    ASSERT_TRUE(Write(Out("again.QZB"))) << c.what;
    EXPECT_EQ(ReadBytes(Out("again.QZB")), first) << c.what;
    // The picture is converted anew in each case, and the result must equal the first one; only
    // its times may differ.
    EXPECT_EQ(ReadBytes(tee), teeBytes) << c.what;
    EXPECT_TRUE(tpath::Exists(tee + ".src")) << c.what;
    // 1000000000 is the time the first case gives the file, so a file that was left alone would
    // fail here.
    EXPECT_GT(TimesOf(tee).first.tv_sec, 1000000000) << c.what;  // made again
    // The picture written for the tool is removed again.
    EXPECT_FALSE(tpath::Exists(m_bitmaps + "/Lie Tee.tga")) << c.what;
  }
  EXPECT_EQ(m_log.Text(), "");

  // A copy of the user's own beside the others is converted and kept.
  WriteTga(m_bitmaps + "/Lie Tee.tga", 16, 16, 24);
  ASSERT_TRUE(Write(Out("own.QZB")));
  LibraryFile f(Out("own.QZB"));
  ASSERT_TRUE(f.open);
  // This library has no textures, so the built-in records start at 0 and Tee is record 1. Its
  // bytes now come from the user's picture and differ from the earlier conversion.
  EXPECT_NE(f.LengthPayload(kLieBitmaps, 1), teeBytes);
  // The user's picture is converted to the same file in the Dat folder as the built-in one, which
  // it replaces there.
  EXPECT_EQ(f.LengthPayload(kLieBitmaps, 1), ReadBytes(tee));
  EXPECT_TRUE(tpath::Exists(m_bitmaps + "/Lie Tee.tga"));
}

TEST_F(LibWriterTest, TheSwitchesHaveTheirPreviousValuesAfterARun) {
  SetTextureToolFolder(BinDir().c_str());
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  AddGrassTexture("tuft.tga");
  // All four combinations are run, because a writer that simply reset a switch to a fixed value
  // would pass for one setting and fail for the other.
  for (bool convert : {false, true})
    for (bool grass : {false, true}) {
      SetConvertToDDS(convert);
      SetGrassEffectSwitch(grass);
      ASSERT_TRUE(Write(Out("switches.QZB")));
      ExpectValid(Out("switches.QZB"));
      EXPECT_EQ(GetConvertToDDS(), convert);
      EXPECT_EQ(GetGrassEffectSwitch(), grass);
    }
}

TEST_F(LibWriterTest, AWrittenLibraryIsRegisteredAndItsSwapFilesGo) {
  const std::string swap = MakeSwapFiles();
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  ASSERT_TRUE(Write(Out("reg.QZB"), "Registered Library"));
  ExpectValid(Out("reg.QZB"));
  EXPECT_TRUE(m_doc.m_bLibraryWritten);
  EXPECT_EQ(RegisteredLibraries(), std::vector<std::string>{kWorldGuid});
  EXPECT_EQ(LibraryEntry(kWorldGuid, "Name"), "Registered Library");
  EXPECT_EQ(LibraryEntry(kWorldGuid, "Filename"), Out("reg.QZB"));
  // The two files that belong to this library are deleted after the write; the third belongs to
  // another library and has to stay.
  EXPECT_EQ(FilesIn(swap), std::vector<std::string>{"{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9}.lsw"});
}

TEST_F(LibWriterTest, ATargetThatCannotBeOpenedIsReportedAndChangesNothing) {
  const std::string swap = MakeSwapFiles();
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  const std::string target = Out("locked.QZB");
  tpath::MakeDir(target);  // a folder in the library's place cannot be opened, not even by root
  // The expected message and its answer are queued before Write, because the prompt comes up while
  // it runs.
  m_prompts->Answer(PromptKind::Message, IDOK, "Unable to open the file " + target + ".  " + kUnableToOpen, "Error");
  EXPECT_FALSE(Write(target));
  EXPECT_FALSE(m_doc.m_bLibraryWritten);
  EXPECT_TRUE(tpath::IsDirectory(target));
  EXPECT_EQ(RegisteredLibraries(), std::vector<std::string>{});
  EXPECT_EQ(FilesIn(swap).size(), 3u);
  // Only the folder that blocks the target is left, so no temporary file stays beside it.
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"locked.QZB"});
  EXPECT_FALSE(tpath::Exists(m_bitmaps + "/Lie Tee.tga"));  // nothing was written out
}

TEST_F(LibWriterTest, AWriteProtectedLibraryIsReportedAndKeptWhole) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens a write-protected file all the same";
  const std::string target = Out("old.QZB");
  ASSERT_TRUE(Write(target));
  const std::vector<uint8_t> before = ReadBytes(target);
  // The mode 0444 takes away the right to write but keeps reading, so the old content can still be
  // compared after the failed run.
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  m_prompts->Answer(PromptKind::Message, IDOK, kUnableToOpen, "Error");
  EXPECT_FALSE(Write(target));
  EXPECT_EQ(ReadBytes(target), before);
}

TEST_F(LibWriterTest, ALibraryFileInUseIsReportedAndKeptWhole) {
  // A file that a running program executes cannot be opened for writing,
  // not even by root: it stands for a library that the game holds open.
  const std::string target = Out("busy.QZB");
  ASSERT_TRUE(tpath::Copy(BinDir() + "/child_sleep_touch", target, false));
  // The file needs the execute bit to be started, and it stays writable for its owner, so that a
  // refusal comes from its being in use and not from its permissions.
  ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
  const std::vector<uint8_t> before = ReadBytes(target);
  const std::string marker = File("started");
  // posix_spawn takes an array of non-const pointers closed by a null pointer, hence the casts and
  // the last element.
  char* argv[] = {const_cast<char*>(target.c_str()), const_cast<char*>("5000"), const_cast<char*>(marker.c_str()),
                  nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, target.c_str(), nullptr, nullptr, argv, environ), 0);
  // Tries the open that the test depends on while the child runs. Where the system allows it, the
  // test is skipped, after the child has been killed and reaped so that it does not linger.
  const int probe = ::open(target.c_str(), O_RDWR);
  if (probe >= 0) {
    ::close(probe);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    GTEST_SKIP() << "this system lets a running program's file be opened for writing";
  }
  const std::string swap = MakeSwapFiles();
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  m_prompts->Answer(PromptKind::Message, IDOK, "Unable to open the file " + target + ".  " + kUnableToOpen, "Error");
  EXPECT_FALSE(Write(target));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The bytes are compared once the child has ended, and they must be those of the program copied
  // here before the run.
  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_EQ(RegisteredLibraries(), std::vector<std::string>{});
  EXPECT_EQ(FilesIn(swap).size(), 3u);
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"busy.QZB"});
}

TEST_F(LibWriterTest, AMissingTextureToolEndsTheRunAndKeepsThePreviousLibrary) {
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  const std::string target = Out("kept.QZB");
  // The first run converts nothing and succeeds. It provides the library and the registry entry
  // that the failed second run must leave alone.
  ASSERT_TRUE(Write(target, "First"));
  ExpectValid(target);
  const std::vector<uint8_t> before = ReadBytes(target);

  AddTexture("rock.tga", TextureTypeFlags::kPath);
  SetConvertToDDS(true);
  SetTextureToolFolder(File("no-tools").c_str());
  // The first run set this flag, so it is cleared here. Otherwise the check after the failure
  // could not tell whether the second run had set it.
  m_doc.m_bLibraryWritten = false;
  m_prompts->Answer(PromptKind::Message, IDOK, kTextureToolMissing, "Tallowmere");
  // A missing tool shows its message and then ends the run with an exception, whereas a target
  // that cannot be opened makes Write return false.
  EXPECT_THROW(Write(target, "Second"), CUserException);

  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_FALSE(m_doc.m_bLibraryWritten);
  EXPECT_EQ(LibraryEntry(kWorldGuid, "Name"), "First");
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"kept.QZB"});  // no temporary file left
  EXPECT_EQ(FilesIn(m_dat), std::vector<std::string>{".tallowmere.lock"});  // the conversions' locks, no data file
  // The switches must keep their values even when the run is left by an exception.
  EXPECT_TRUE(GetConvertToDDS());
  EXPECT_FALSE(GetGrassEffectSwitch());
  EXPECT_FALSE(tpath::Exists(m_bitmaps + "/Lie Hole.tga"));
}

TEST_F(LibWriterTest, ASecondRunReplacesTheLibrary) {
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  ASSERT_TRUE(Write(Out("lib.QZB")));
  AddTexture("rock.tga", TextureTypeFlags::kPath);
  ASSERT_TRUE(Write(Out("lib.QZB")));
  ExpectValid(Out("lib.QZB"));
  LibraryFile f(Out("lib.QZB"));
  ASSERT_TRUE(f.open);
  // Two textures show that the new content took the place of the first library, which had one.
  EXPECT_EQ(Val(f.Header().m_numTextures), 2);
  EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"lib.QZB"});
}

TEST_F(LibWriterTest, AMissingDatFolderStopsNoBuildThatConvertsNothing) {
  // The payloads go straight into the library file: nothing is kept in the
  // Dat folder unless a picture is converted there.
  m_doc.WritePath("Dat File", File("missing-folder/library.dat").c_str());
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  ASSERT_TRUE(Write(Out("nodata.QZB")));
  ExpectValid(Out("nodata.QZB"));
  // The folder must not be created on the side either, as no conversion asks for it.
  EXPECT_FALSE(tpath::Exists(File("missing-folder")));
  EXPECT_EQ(m_log.Text(), "");
}

// The bytes this process has read and written through system calls so far
// (/proc/self/io); false where the system does not count them.
static bool ProcessIo(long long& read, long long& written) {
  std::ifstream in("/proc/self/io");  // a file of no size: read as a stream
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Both labels are looked up before anything is assigned, so when the function returns false the
  // caller's two numbers are unchanged.
  const size_t r = text.find("rchar: "), w = text.find("wchar: ");
  if (r == std::string::npos || w == std::string::npos) return false;
  // The 7 skips the label "rchar: ", and atoll stops at the end of the line.
  read = std::atoll(text.c_str() + r + 7);
  written = std::atoll(text.c_str() + w + 7);
  return true;
}

TEST_F(LibWriterTest, EveryPayloadIsReadOnceAndWrittenOnce) {
  // 4 << 20 is 4,194,304 bytes, large enough that reading or writing it twice stands out from the
  // other input and output of the run.
  const std::string payload(4 << 20, 'w');
  AddSound("long.wav", payload);
  AddTexture("grass.tga", TextureTypeFlags::kFairway);
  long long read0 = 0, written0 = 0, read1 = 0, written1 = 0;
  // The first reading is taken after the source files were made, so that only the work of Write
  // lies between the two readings.
  if (!ProcessIo(read0, written0)) GTEST_SKIP() << "this system does not count a process's input and output";
  ASSERT_TRUE(Write(Out("once.QZB")));
  ASSERT_TRUE(ProcessIo(read1, written1));
  const long long size = tpath::FileSize(Out("once.QZB"));
  // The limits below are fractions of the size, so the payload must really be in the file for them
  // to mean anything.
  ASSERT_GT(size, static_cast<long long>(payload.size()));
  // The sound's 4 MiB are most of the library; a payload kept in a data file
  // of its own and copied behind the directory would be read and written twice.
  EXPECT_LT(written1 - written0, size + size / 4);
  // A quarter of the size, about 1 MiB, is left for other reads. A second pass over the sound
  // would add 4 MiB and go well past that.
  EXPECT_LT(read1 - read0, static_cast<long long>(payload.size()) + size / 4);
  // The checks that read the library come after the second reading of the counters, so their own
  // input is not counted.
  ExpectValid(Out("once.QZB"));
  LibraryFile f(Out("once.QZB"));
  ASSERT_TRUE(f.open);
  const std::vector<uint8_t> sound = f.Payload(kSounds, 0);
  EXPECT_EQ(std::string(sound.begin(), sound.end()), payload);
}

TEST_F(LibWriterTest, AFolderThatCannotTakeTheLibraryIsReported) {
  const std::string target = File("no-such-folder/lib.QZB");
  // Here the folder itself does not exist. The message names the target, and the expected text
  // does not include the advice about other applications.
  m_prompts->Answer(PromptKind::Message, IDOK, "Unable to open the file " + target, "Error");
  EXPECT_FALSE(Write(target));
  EXPECT_EQ(RegisteredLibraries(), std::vector<std::string>{});
  // The cause goes to the log as well as to the prompt, and the run ends with false instead of an
  // exception.
  EXPECT_NE(m_log.Text().find("Unable to create header file"), std::string::npos);
  EXPECT_EQ(FilesIn(m_dat), std::vector<std::string>{});
}

TEST(RelocateDirectory, MovesEachRecordAndSumsTheSizes) {
  // The log is captured before the call, so that a record wrongly taken for a damaged one would be
  // noticed at the end.
  LogCapture log;
  LibIndexRecord records[2];
  records[0].SetLocations(0);
  records[0].SetSize(5);
  records[1].SetLocations(5);
  records[1].SetSize(7);
  // The base is added to each record's offsets and the sizes are summed: 0 and 5 become 1000 and
  // 1005, and 5 + 7 gives 12.
  EXPECT_EQ(RelocateDirectory(records, 1000), 12u);
  EXPECT_EQ(Val(records[0].m_cdLocation), 1000);
  EXPECT_EQ(Val(records[1].m_hdLocation), 1005);
  EXPECT_EQ(Val(records[1].m_location3), 1005);
  EXPECT_EQ(log.Text(), "");
}

TEST(RelocateDirectory, ARecordWhoseOffsetsDifferIsLoggedAndMovedAllTheSame) {
  LogCapture log;
  LibIndexRecord record;
  // A proper record has the same offset in its three location fields. Three different values
  // trigger the message and show that each field is moved by itself.
  record.m_cdLocation = 1;
  record.m_hdLocation = 2;
  record.m_location3 = 3;
  record.SetSize(4);
  // The base 100 is added to each field, giving 101, 102 and 103. The return value is the record's
  // size, 4, despite the mismatch.
  EXPECT_EQ(RelocateDirectoryRecord(record, 100), 4u);
  EXPECT_EQ(Val(record.m_cdLocation), 101);
  EXPECT_EQ(Val(record.m_hdLocation), 102);
  EXPECT_EQ(Val(record.m_location3), 103);
  // The text is compared exactly, including its spelling and the line end of carriage return and
  // line feed. One record gives one message, not one for each field.
  EXPECT_EQ(log.Text(), "Corupt file\r\n");
}

