/*
 * Tests ValidateLibraryFile, which takes a library file's bytes and returns a list of problem
 * texts, empty for a sound file. LibraryFileBuilder lays out well-formed files; the tests then
 * damage the finished bytes at known offsets and compare the texts that come back. Those offsets
 * rest on one layout: an 804-byte header, 19-byte directory records, a texture table of 83-byte
 * entries, 272 bytes of lies per entry, then the payloads. The checksum covers the part before the
 * payloads, so a change there also makes the checksum stale until RefreshChecksum has run.
 */
#include "library/writer/LibraryCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Leaves out the terminator, so Bytes("dome") is four bytes long. strlen ends the copy at the
// first NUL in the text.
std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// Two textures (sand with four lies, rough with three), a lie bitmap, a
// tree, a structure, a sound, a grass-effect texture and a sky dome.
LibraryFileBuilder RichLibrary() {
  LibraryFileBuilder b;
  b.name = "Links of Varra";
  TestTexture sand;
  sand.type = 0x8;
  // List indexes count from zero. One grass-effect texture and one lie bitmap are added below, so
  // 0 is valid for both and 1 would be reported as past the list.
  sand.grass = 0;
  sand.renderFlags = 0x10;
  sand.treeRadius = 2.5f;
  sand.rectKind = 3;
  sand.restitution = 0.25f;
  sand.slip = 0.75f;
  sand.rectSound = 4;
  // The type word 0x8 needs exactly four lies. The check works the count out from the type, so
  // this loop has to stay in step with sand.type.
  for (int k = 0; k < 4; ++k) {
    TestLie lie;
    lie.text = "Bunker " + std::to_string(k);
    lie.bitmap = 0;
    lie.sound = static_cast<int16_t>(k);
    sand.lies.push_back(lie);
  }
  sand.fileName = "sand.tga";
  TestTexture rough;
  // The combined word is 0xA, which takes three lies where 0x8 alone takes four. The case that
  // points sand at this texture's lies depends on that difference.
  rough.type = 0x2 | 0x8;  // Rough wins over Sand
  rough.fileName = "rough.tga";
  b.AddTexture(sand);
  b.AddTexture(rough);
  b.AddLieBitmap(Bytes("\x03\0\0\0LIE"));
  // The four bytes of "high" are the payload size quoted in an expected text further down, so a
  // text of another length here would change that case too.
  b.AddTree(Bytes("high"), Bytes("medium"), Bytes("low"), Bytes("anim"), Bytes("mesh"), Bytes("thumb"));
  b.AddStructure(Bytes("structure"), Bytes("sthumb"));
  b.AddSound(Bytes("RIFF....WAVE"));
  b.AddGrassTexture(Bytes("\x02\0\0\0GR"));
  b.AddSkyDome(Bytes("dome"));
  return b;
}

// Ends each problem with a newline, so an empty list gives an empty string. Comparing with "" then
// prints the problems themselves when an expectation fails.
std::string Join(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

}  // namespace

TEST(LibraryCheck, EmptyLibraryHasTheDocumentedLayoutAndPasses) {
  LibraryFileBuilder b;
  const std::vector<uint8_t> file = b.Build();
  // The 355 bytes are one 83-byte table entry plus its 272-byte lie area, which has room for four
  // lies of 68 bytes.
  ASSERT_EQ(file.size(), 1159u);  // 804 + 355: the out-of-bounds entry alone
  // There are no payloads, so the header part is the whole file and its stored size equals the
  // file size.
  EXPECT_EQ(Get32(file, 62), 1159u);
  // There are no directory records either, so the texture table starts right after the header.
  EXPECT_EQ(Get32(file, 228), 804u);
  // The out-of-bounds entry is counted, so this field is one more than the number of textures
  // added.
  EXPECT_EQ(Get16(file, 84), 1u);
  // An entry keeps its lie-area offset at byte 79. The lies follow the whole table, here 804 + 83
  // = 887.
  EXPECT_EQ(Get32(file, 804 + 79), 887u);
  EXPECT_EQ(Get32(file, 18), 0x578248FCu);  // zlib crc32 of the header part, worked out apart
  EXPECT_EQ(Join(ValidateLibraryFile(file)), "");
}

TEST(LibraryCheck, SoundLibrariesOfEveryShapePass) {
  // Each fill gets a new builder and may add to it or, as the rich case does, replace it outright.
  struct Case {
    const char* what;
    std::function<void(LibraryFileBuilder&)> fill;
  } cases[] = {
      {"one fairway texture", [](LibraryFileBuilder& b) { b.AddTexture(TestTexture()); }},
      {"weed rough texture", [](LibraryFileBuilder& b) {
         TestTexture t;
         t.type = 0x80000000u;
         b.AddTexture(t);
       }},
      {"only sounds", [](LibraryFileBuilder& b) {
         b.AddSound(Bytes("a"));
         b.AddSound(Bytes("bb"));
       }},
      {"empty payload in the middle", [](LibraryFileBuilder& b) {
         // A payload of no bytes leaves the next one starting at the same offset, which must not
         // be reported as a gap or an overlap.
         b.AddLieBitmap({});
         b.AddSound(Bytes("wav"));
       }},
      {"38-character name", [](LibraryFileBuilder& b) { b.name = std::string(38, 'n'); }},
      {"rich", [](LibraryFileBuilder& b) { b = RichLibrary(); }},
  };
  for (const Case& c : cases) {
    LibraryFileBuilder b;
    c.fill(b);
    EXPECT_EQ(Join(ValidateLibraryFile(b.Build())), "") << c.what;
  }
}

// Each mutation breaks one rule; the checksum is stored afresh afterwards
// (unless the rule is the checksum), so exactly the listed problems appear.
TEST(LibraryCheck, EachBrokenRuleIsReported) {
  // Each case builds its own file from this one builder, so the offsets worked out here hold for
  // all of them.
  const LibraryFileBuilder rich = RichLibrary();
  // Eighteen directory records lie between the header and the table: 804 + 18 * 19 = 1146.
  const uint32_t table = rich.TextureTableOffset();  // 3 entries
  const uint32_t part = rich.HeaderPartSize();
  // The out-of-bounds entry is the last of the three, at 1146 + 2 * 83 = 1312.
  const size_t sandRec = table, oobRec = table + 2 * 83;
  // The lie areas follow the three entries in table order: 1395 for sand, 1667 for rough and 1939
  // for out-of-bounds. The last one ends at 2211, where the payloads begin.
  const size_t sandLies = table + 3 * 83, roughLies = sandLies + 272, oobLies = sandLies + 2 * 272;
  // A directory record holds the payload's offset three times, at bytes 0, 4 and 8, then its size
  // at 12 and zeros at 16 to 18.
  const size_t treeHigh = rich.RecordOffset(kTsTreesHigh, 0);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> mutate;
    std::vector<std::string> expected;  // substrings; every problem matches one
    // Cleared by the cases in which the stale checksum is itself one of the expected problems.
    bool refresh = true;
  } cases[] = {
      {"name without terminator", [](auto& f) { std::memset(f.data() + 22, 'A', 40); },
       {"the name is not NUL-terminated within its 40 bytes"}},
      {"39-character name", [](auto& f) { std::memset(f.data() + 22, 'A', 39); },
       {"the name has 39 characters, at most 38 are allowed"}},
      {"name field not zero-padded", [](auto& f) { f[22 + 20] = 'x'; },
       {"the name field is not zero after the name's terminator"}},
      {"patch count set", [](auto& f) { f[0x46] = 1; }, {"the unnamed bytes 0x046-0x047 are not all zero"}},
      {"course extents set", [](auto& f) { f[0x300] = 1; }, {"the unnamed bytes 0x0E8-0x323 are not all zero"}},
      {"lighting offset set", [](auto& f) { f[0x090] = 1; }, {"the unnamed bytes 0x08C-0x093 are not all zero"}},
      {"entry count off", [](auto& f) { Put16(f, 84, 2); },
       {"texture-table entry count (offset 84) is 2, expected 3", "out-of-bounds entry 1", "texture entry 1: the lie-area",
        "texture entry 0: the lie-area"}},
      {"medium and low tree passes swapped",
       [&](auto& f) {
         // Both offsets are read before either is written, or the second write would only copy
         // back the value just stored. The medium section comes first in the directory although
         // its header field, 116, stands after the low one's, 112.
         const uint32_t medium = Get32(f, 116), low = Get32(f, 112);
         Put32(f, 116, low);
         Put32(f, 112, medium);
       },
       {"section 5 (trees, medium level of detail): the directory offset (offset 116)",
        "section 6 (trees, low level of detail): the directory offset (offset 112)"}},
      {"empty section not at the next one's offset",
       [](auto& f) {
         // A library whose structures are removed would keep 9 before 10;
         // here the sounds section claims a later start than it has.
         Put32(f, 192, Get32(f, 192) + 19);
       },
       {"section 10 (sounds): the directory offset (offset 192)"}},
      {"a record more than the counts",
       [&](auto& f) { Put16(f, 98, 0); },  // the sound's record stays
       {"section 11 (grass-effect textures): the directory offset (offset 204)",
        "section 12 (structure thumbnails): the directory offset (offset 156)",
        "section 13 (tree thumbnails): the directory offset (offset 152)",
        "section 14 (texture thumbnails): the directory offset (offset 148)",
        "section 15 (sky domes): the directory offset (offset 132)",
        "the texture table offset (offset 228) is 1146, expected 1127 (after 17 directory records)",
        "the header-part size (offset 62) is 2211, expected 2192"}},
      {"header-part size off", [&](auto& f) { Put32(f, 62, part + 1); },
       {"the header-part size (offset 62) is",
        "directory record 0 (section 1, terrain texture images, item 0): the payload of 8 bytes at 2211 lies outside the data area (2212 to",
        "directory record 1 (section 1, terrain texture images, item 1): the payload starts at 2219, expected 2220",
        "the data area holds"}},
      {"three offsets differ", [&](auto& f) { Put32(f, treeHigh + 4, Get32(f, treeHigh + 4) + 1); },
       {"directory record 5 (section 4, trees, high level of detail, item 0): the three offsets"}},
      {"record flags set", [&](auto& f) { f[treeHigh + 18] = 1; },
       {"directory record 5 (section 4, trees, high level of detail, item 0): the bytes 16-18 are not zero"}},
      {"payload inside the header part",
       [&](auto& f) {
         // All three copies are changed together; changing one alone would add the problem that
         // the three offsets differ.
         for (size_t k = 0; k < 3; ++k) Put32(f, treeHigh + 4 * k, 10);
       },
       {"directory record 5 (section 4, trees, high level of detail, item 0): the payload of 4 bytes at 10 lies outside the data area"}},
      {"payload gap", [&](auto& f) { Put32(f, treeHigh + 12, 5); },
       {"directory record 6 (section 5, trees, medium level of detail, item 0): the payload starts at",
        "the directory records' sizes add up to"}},
      {"trailing byte", [](auto& f) { f.push_back(0); },
       {"data area: the payloads end at", "the data area holds"}},
      {"size sum off", [](auto& f) { Put32(f, 66, Get32(f, 66) + 1); },
       {"the size sum (offset 66) is", "the directory records' sizes add up to"}},
      {"sand texture with three lies", [&](auto& f) { Put16(f, sandRec + 77, 3); },
       {"texture entry 0: the lie count (record offset 77) is 3, the type word 0x00000008 needs 4"}},
      {"unused lie not zero", [&](auto& f) { f[roughLies + 3 * 68 + 10] = 1; },
       {"texture entry 1, lie 3: the unused lie record is not zero"}},
      {"lie type words differ", [&](auto& f) { Put32(f, sandLies + 68 + 40, 0x9); },
       {"texture entry 0, lie 1: the type word 0x00000009 differs from the first lie's 0x00000008"}},
      {"first lie type changes the count", [&](auto& f) { Put32(f, sandLies + 40, 0x1); },
       {"texture entry 0: the lie count (record offset 77) is 4, the type word 0x00000001 needs 1",
        "texture entry 0, lie 1: the unused", "texture entry 0, lie 2: the unused", "texture entry 0, lie 3: the unused"}},
      {"lie area offset wrong", [&](auto& f) { Put32(f, sandRec + 79, static_cast<uint32_t>(roughLies)); },
       {"texture entry 0: the lie-area offset (record offset 79) is",
        "texture entry 0: the lie count (record offset 77) is 4, the type word 0x0000000A needs 3"}},
      {"reserved texture bytes", [&](auto& f) { f[sandRec + 2] = 1; }, {"texture entry 0: the reserved bytes 0-7 are not zero"}},
      {"collision padding", [&](auto& f) { f[sandRec + 20] = 1; }, {"texture entry 0: the bytes 18-25 are not zero"}},
      {"texture tail", [&](auto& f) { f[sandRec + 50] = 1; }, {"texture entry 0: the bytes 37-76 are not zero"}},
      {"grass-effect index past the list", [&](auto& f) { Put16(f, sandRec + 8, 1); },
       {"texture entry 0: grass-effect texture 1 is not one of the 1 grass-effect textures"}},
      {"indicator bitmap past the list", [&](auto& f) { Put16(f, sandLies + 66, 1); },
       {"texture entry 0, lie 0: indicator bitmap 1 is not one of the 1 lie-indicator bitmaps"}},
      {"lie byte 65", [&](auto& f) { f[sandLies + 65] = 1; }, {"texture entry 0, lie 0: byte 65 is not zero"}},
      {"lie text not padded", [&](auto& f) { f[sandLies + 46 + 15] = 'z'; },
       {"texture entry 0, lie 0: the text is not zero-padded"}},
      {"out-of-bounds record not zero", [&](auto& f) { Put16(f, oobRec + 77, 1); },
       {"out-of-bounds entry 2: the record is not zero apart from its lie-area offset"}},
      {"out-of-bounds lie text", [&](auto& f) { f[oobLies + 46] = 'o'; }, {"out-of-bounds entry 2: the lie is not the out-of-bounds lie"}},
      {"out-of-bounds coefficient", [&](auto& f) { f[oobLies + 8] ^= 1; }, {"out-of-bounds entry 2: the lie is not the out-of-bounds lie"}},
      {"out-of-bounds second lie", [&](auto& f) { f[oobLies + 68 + 40] = 0x80; },
       {"out-of-bounds entry 2, lie 1: the unused lie record is not zero"}},
      {"checksum", [](auto& f) { f[18] ^= 0x01; }, {"the checksum (offset 18) is"}, false},
      {"header byte changed after the checksum", [](auto& f) { f[0x50 + 0x200] = 7; },
       {"the unnamed bytes 0x0E8-0x323", "the checksum (offset 18) is"}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = rich.Build();
    c.mutate(file);
    // Has to follow the mutation, since the sum is taken over the changed bytes.
    if (c.refresh) RefreshChecksum(file);
    const std::vector<std::string> problems = ValidateLibraryFile(file);
    const std::string all = Join(problems);
    // This loop finds problems that are missing and the next one finds problems nobody listed;
    // only together do they pin the result down. One substring may cover several problems, so the
    // two lists need not be equally long.
    for (const std::string& e : c.expected) EXPECT_NE(all.find(e), std::string::npos) << c.what << ": missing " << e << "\n" << all;
    for (const std::string& p : problems) {
      bool known = false;
      for (const std::string& e : c.expected) known = known || p.find(e) != std::string::npos;
      EXPECT_TRUE(known) << c.what << ": unexpected problem " << p;
    }
  }
}

// These mutations spoil the version or a count, offset or size that is needed to find the rest of
// the file. Validation is expected to stop with a single text instead of going on from positions
// it cannot use.
TEST(LibraryCheck, FilesTooDamagedToWalkGiveOneReason) {
  // The table of this file starts at 1146. Taking 19 off gives 1127, where the sky dome's record
  // begins, so that record falls outside the directory. Adding 1 leaves 343 directory bytes, which
  // is not a multiple of 19.
  const std::vector<uint8_t> good = RichLibrary().Build();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> mutate;
    // The texts show counts and payload sizes as signed numbers, so 0xFFFF in the entry count
    // reads as -1 and 0x8000 in a section count as -32768. Offsets are unsigned: 0xFFFFFF00 reads
    // as 4294967040.
    const char* expected;
  } cases[] = {
      {"version 1", [](auto& f) { f[0] = 1; }, "unsupported version 1: a library file has version 0"},
      {"header part past the end", [](auto& f) { Put32(f, 62, static_cast<uint32_t>(f.size() + 1)); }, "truncated: the header part ends at"},
      {"header part inside the header", [](auto& f) { Put32(f, 62, 100); }, "the header-part size 100 is smaller than the 804-byte header"},
      {"table inside the header", [](auto& f) { Put32(f, 228, 800); }, "the texture table offset 800 lies inside the 804-byte header"},
      {"last section runs into the table", [](auto& f) { Put32(f, 228, Get32(f, 228) - 19); },
       "section 15 (sky domes): 1 records at 1127 lie outside the directory (804 to 1127)"},
      {"directory of partial records", [](auto& f) { Put32(f, 228, Get32(f, 228) + 1); }, "is not a whole number of 19-byte records"},
      {"negative entry count", [](auto& f) { Put16(f, 84, 0xFFFF); }, "the texture-table entry count -1 is negative"},
      {"huge entry count", [](auto& f) { Put16(f, 84, 0x7FFF); }, "truncated: the texture table of 32767 entries"},
      {"negative section count", [](auto& f) { Put16(f, 98, 0x8000); }, "section 10 (sounds): the record count -32768 is negative"},
      {"section past the table", [](auto& f) { Put16(f, 104, 30); }, "section 15 (sky domes): 30 records at"},
      {"section before the directory", [](auto& f) { Put32(f, 132, 10); }, "section 15 (sky domes): 1 records at 10 lie outside the directory"},
      {"payload past the end", [](auto& f) { Put32(f, 804 + 12, 0x7FFFFFF0); },
       "section 1 (terrain texture images), record 0: the payload of 2147483632 bytes at"},
      {"payload offset past the end", [](auto& f) { Put32(f, 804, 0xFFFFFFF0u); }, "section 1 (terrain texture images), record 0: the payload"},
      {"negative payload size", [](auto& f) { Put32(f, 804 + 12, 0xFFFFFFFFu); }, "the payload of -1 bytes"},
      {"lie area past the end", [](auto& f) { Put32(f, Get32(f, 228) + 79, 0xFFFFFF00u); }, "texture entry 0: the lie area at 4294967040 lies outside the file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    // The checksum is not stored afresh here, yet one problem is expected, so the reason for
    // stopping has to be given without a checksum problem beside it.
    c.mutate(file);
    const std::vector<std::string> problems = ValidateLibraryFile(file);
    // Fatal because the next line reads problems[0]. It ends the whole test, so the cases after a
    // failing one do not run.
    ASSERT_EQ(problems.size(), 1u) << c.what << "\n" << Join(problems);
    EXPECT_NE(problems[0].find(c.expected), std::string::npos) << c.what << ": " << problems[0];
  }
}

TEST(LibraryCheck, EveryPrefixOfASoundFileIsRefused) {
  const std::vector<uint8_t> good = RichLibrary().Build();
  // If the whole file were refused as well, the loop below would pass without showing anything
  // about truncation.
  ASSERT_EQ(Join(ValidateLibraryFile(good)), "");
  // Runs from the empty file to one byte short of the whole. A cut inside the payloads leaves the
  // header part and its checksum intact, so there only the comparison with the file's length can
  // refuse it.
  for (size_t n = 0; n < good.size(); ++n) {
    // An exact-size copy, so a read past the end is caught by the sanitizer.
    const std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(ValidateLibraryFile(prefix).empty()) << n;
  }
}
