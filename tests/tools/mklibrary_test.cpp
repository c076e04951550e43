// The library generator: the same bytes on every run, an example library
// whose ini the program's own readers take as intended, files of the formats
// the ini promises, the benchmark's options, and its errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "library/IniFileSubstitute.h"
#include "library/items/BallPresets.h"
#include "library/items/LibStructure.h"
#include "library/items/LibTexture.h"
#include "library/writer/LibraryCheck.h"
#include "library/writer/Registration.h"
#include "platform/assettools/ObjFile.h"
#include "platform/coursedata/LibraryC.h"
#include "platform/coursedata/TextureType.h"
#include "platform/ini/IniEngine.h"
#include "platform/util/Dib.h"
#include "platform/util/Guid.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"
#include "shared/TextureFlags.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"
#include "tests/support/LibraryFileBuilder.h"
#include "tests/support/TestSupport.h"

// Runs mklibrary as a child process and checks its output in stages, from raw bytes to finished
// libraries and a compiled course. ExampleLibrary generates the example once for its suite and
// reads the ini, the manifest and the files against ExampleTextures, the table of expected values
// that later tests share. ExampleImport and ExampleDocumentBuild generate a fresh example for each
// test and pass it to the import and to a document in code. The ExampleBuild tests run the other
// programs in an environment confined to the test's folder, and there the order matters: the
// example comes first, then the library built from it, then the course.
extern char** environ;

using namespace testing_support;

namespace {

// Every regular file below the folder by its path relative to it, with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& folder) {
  // A folder is listed in no particular order; the map sorts by relative path, so two snapshots
  // can be compared directly. Only regular files are entered, so an empty folder makes no
  // difference.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = ReadBytes(entry.path().string());
  return files;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again: "a" to "aa" in "ba" gives "baa" and stops. The searched text must not
  // be empty, since it would be found at every position and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct ManifestLine {
  std::string kind, format, path;
};

// Splits each line at its first two spaces only, so a path may contain spaces. In "texture DXT1
// /t/a b.tga" the spaces are at 7 and 12: the kind is the first 7 characters, the format the 4
// from position 8, and the path everything from 13. Empty lines and those starting with "#" are
// skipped.
std::vector<ManifestLine> ReadManifest(const std::string& folder) {
  std::vector<ManifestLine> lines;
  const std::string text = ReadText(folder + "/manifest.txt");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line break; it then runs to the end of the text, and the next
    // start lies beyond the end, which stops the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // In a line without any space a is npos, and a + 1 wraps to 0. The second search then finds
    // nothing either, so testing b covers both cases.
    const size_t a = line.find(' '), b = line.find(' ', a + 1);
    // An ASSERT can only be used in a function that returns nothing, so the bad line is reported
    // here and skipped by the next statement.
    EXPECT_NE(b, std::string::npos) << line;
    if (b == std::string::npos) continue;
    lines.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return lines;
}

// Keeps the order of the manifest. The benchmark test depends on it when it derives a texture's
// expected format from its position.
std::vector<ManifestLine> OfKind(const std::vector<ManifestLine>& lines, const std::string& kind) {
  std::vector<ManifestLine> out;
  for (const ManifestLine& l : lines)
    if (l.kind == kind) out.push_back(l);
  return out;
}

std::string Lower(std::string text) {
  // tolower is defined for values of unsigned char and EOF only; a plain char above 127 can be
  // negative, hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Reads a little-endian number of one to four bytes; more would shift past the 32 bits of the
// result. The bytes 22 56 (hex) give 0x22 | 0x56 << 8 = 0x5622, which is 22050. Reading past the
// end throws, because at() checks the index.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(b.at(at + size_t(i))) << (8 * i);
  return v;
}

// The example library written once for the tests of this file.
class ExampleLibrary : public ::testing::Test {
protected:
  // One generator run serves all tests of the suite, so a test must leave the output as it found
  // it. The exit code is only stored here and is checked in SetUp.
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    s_out = s_dir->file("example");
    s_temp = s_dir->file("build");
    s_run = new ToolRun(RunTool("mklibrary", {"example", s_out, s_temp}, s_dir->path()));
  }
  static void TearDownTestSuite() {
    delete s_run;
    delete s_dir;
    s_run = nullptr;
    s_dir = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so a failed generator run shows its
  // own error text and not a trail of missing files.
  void SetUp() override { ASSERT_EQ(s_run->exitCode, 0) << s_run->err; }

  static std::string Ini() { return s_out + "/library.ini"; }

  static TempDir* s_dir;
  static ToolRun* s_run;
  static std::string s_out, s_temp;
};
TempDir* ExampleLibrary::s_dir = nullptr;
ToolRun* ExampleLibrary::s_run = nullptr;
std::string ExampleLibrary::s_out, ExampleLibrary::s_temp;

}  // namespace

TEST_F(ExampleLibrary, WritesNothingToItsOutputStreams) {
  EXPECT_EQ(s_run->out, "");
  EXPECT_EQ(s_run->err, "");
}

TEST_F(ExampleLibrary, SameArgumentsGiveTheSameBytes) {
  // Taken before the second run, which overwrites these very files.
  const auto first = Snapshot(s_out);
  ASSERT_FALSE(first.empty());
  // Again over the same folder: every file rewritten with the same bytes.
  ASSERT_EQ(RunTool("mklibrary", {"example", s_out, s_temp}, s_dir->path()).exitCode, 0);
  EXPECT_EQ(Snapshot(s_out), first);

  // Into another folder: the files that name no folder are the same; those
  // that do differ only by the folder.
  TempDir other;
  const std::string out2 = other.file("example"), temp2 = other.file("build");
  ASSERT_EQ(RunTool("mklibrary", {"example", out2, temp2}, other.path()).exitCode, 0);
  const auto second = Snapshot(out2);
  // Equal counts, together with the lookup of every first name in the second snapshot below, prove
  // that both runs wrote the same set of names.
  ASSERT_EQ(second.size(), first.size());
  // These files contain absolute folders and need the translation below. A file that newly starts
  // to name a folder fails the byte comparison until it is listed here.
  const std::set<std::string> naming = {"library.ini", "manifest.txt", "structures/clubhouse.obj"};
  for (const auto& [name, bytes] : first) {
    ASSERT_TRUE(second.count(name)) << name;
    if (!naming.count(name)) {
      EXPECT_EQ(second.at(name), bytes) << name;
      continue;
    }
    const std::string text(second.at(name).begin(), second.at(name).end());
    // Turns the second run's folders back into the first run's. "example" and "build" are
    // siblings, so neither path is the beginning of the other and the order of the two
    // replacements does not matter.
    const std::string back = ReplaceAll(ReplaceAll(text, out2, s_out), temp2, s_temp);
    EXPECT_EQ(back, std::string(bytes.begin(), bytes.end())) << name;
  }
}

TEST_F(ExampleLibrary, MiscAndPathsNameTheOutputFoldersAndAFixedGuid) {
  ini::IniEngine ini(Ini());
  EXPECT_EQ(ini.GetString("misc", "Name", ""), "Tallowmere Example");
  EXPECT_EQ(ini.GetString("misc", "Temp", ""), s_temp);
  EXPECT_TRUE(tpath::IsDirectory(s_temp));
  GUID guid{};
  // Zero means success. The GUID is parsed and printed again, so the comparison below is about its
  // value and not about how the ini spells it.
  EXPECT_EQ(CGUIDUtils::GUIDFromString(ini.GetString("misc", "GUID", "").c_str(), &guid), 0);
  char text[CGUIDUtils::kGuidTextLength + 1];
  CGUIDUtils::StringFromGUID(&guid, text);
  EXPECT_STREQ(text, "{3B6C1F0A-92D4-4E7B-8A15-0C0FFEE5A1E0}");
  // Folders are read as they stand, so they are absolute and end in a separator.
  EXPECT_EQ(ini.GetString("paths 16bit", "Sounds", ""), s_out + "/sounds/");
  EXPECT_EQ(ini.GetString("paths 16bit", "non course objects", ""), s_out + "/indicators/");
}

namespace {
// What each "Terrain Textures" slot of the example is meant to be.
struct TextureCase {
  // Must be in lower case: EntriesByName and the document lookup compare it with lower-cased
  // names.
  const char* file;
  // The name behind the comma in the ini entry. It need not agree with typeWord: teebox.tga is
  // entered as "fairway" but has the tee box word, and the cart path has "-1" in place of a name.
  const char* typeName;
  uint32_t typeWord;
  // One text per lie, in lie order. This list and indicators must both be as long as
  // GetLieCount(typeWord), since the tests use one index for both.
  std::vector<const char*> lieTexts;
  std::vector<const char*> indicators;  // file names in the indicator folder
  bool alpha;
};

// The position in this table is the slot number in the ini: the import tests ask for slots 1, 6, 7
// and 9 and expect rough, pond, reeds and hedge. Moving a row means changing the generator's order
// and those numbers too.
const std::vector<TextureCase>& ExampleTextures() {
  using namespace TextureTypeFlags;
  static const std::vector<TextureCase> kCases = {
      {"fairway.tga", "fairway", kFairway, {"Fairway"}, {"ind_short.tga"}, false},
      {"rough.tga", "rough", kRough, {"Light Rough", "Rough", "Deep Rough"},
       {"ind_rough.tga", "ind_deep.tga", "ind_deep.tga"}, false},
      {"green.bmp", "green", kGreen, {"Green"}, {"ind_short.tga"}, false},
      {"bunker.tga", "sand", kSand | kHazard, {"Bunker", "Light Bunker", "Plugged Lie", "Fried Egg"},
       {"ind_sand.tga", "ind_sand.tga", "ind_plugged.tga", "ind_crater.tga"}, false},
      {"fringe.tga", "fringe", kFringe, {"Fringe"}, {"ind_short.tga"}, false},
      {"teebox.tga", "fairway", kTeeBox, {"Tee"}, {"Lie Tee.tga"}, false},
      {"pond.tga", "water", kWater | kHazard, {"Water Hazard"}, {"ind_water.tga"}, false},
      {"reeds.tga", "unplayable", kUnplayable, {"Reeds"}, {"ind_rough.tga"}, true},
      {"cartpath.tga", "-1", kPath, {"Cart Path"}, {"ind_short.tga"}, false},
      {"hedge_leaves.tga", "out of bounds", kOutOfBounds, {"Out of Bounds"}, {"ind_deep.tga"}, true},
  };
  return kCases;
}
}  // namespace

TEST_F(ExampleLibrary, TerrainTextureEntriesNameExistingFilesWithKnownTypes) {
  ini::IniEngine ini(Ini());
  const auto& cases = ExampleTextures();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].file);
    const std::string entry = ini.GetString("Terrain Textures", std::to_string(i), "");
    EXPECT_EQ(entry, std::string(cases[i].file) + "," + cases[i].typeName);
    EXPECT_TRUE(tpath::Exists(s_out + "/" + cases[i].file));
    const std::string type = cases[i].typeName;
    // "-1" is not a type name, so there is nothing to look up; for that slot the type word comes
    // from the "info" key of the texture's own section.
    if (type != "-1") {
      EXPECT_GE(GetTextureType(type.c_str()), 0);
    }
  }
  // With ten textures the slots are 0 to 9, and a slot "10" would be one the table does not know.
  EXPECT_FALSE(ini.Find("Terrain Textures", std::to_string(cases.size())).has_value());
}

TEST_F(ExampleLibrary, EachTextureSectionHasOneLieEntryPerLieItsTypeWordAllows) {
  ini::IniEngine ini(Ini());
  for (const TextureCase& c : ExampleTextures()) {
    SCOPED_TRACE(c.file);
    // FindIndexed accepts both spellings of entry 0: the green has a plain "info", the fairway
    // "info[0]", and this line finds either. The checks at the end of the test make sure the
    // example keeps both forms.
    const auto info = ini.FindIndexed(c.file, "info", 0);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(static_cast<uint32_t>(std::stoul(*info)), c.typeWord);
    const int lies = GetLieCount(c.typeWord);
    EXPECT_EQ(lies, static_cast<int>(c.lieTexts.size()));
    // Four is the largest lie count in the table, so the loop tests absence as well as presence.
    // For the rough, with three lies, entries 0 to 2 must exist and entry 3 must not.
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(ini.FindIndexed(c.file, "Lie Text", n).has_value(), n < lies) << n;
      EXPECT_EQ(ini.FindIndexed(c.file, "Indicator", n).has_value(), n < lies) << n;
    }
  }
  // Sand 4, Rough 3, the others 1: the three lie counts all occur.
  std::set<int> counts;
  // Guards the table itself: if an edit removed the only texture with three or four lies, the
  // checks above would still pass but cover less.
  for (const TextureCase& c : ExampleTextures()) counts.insert(GetLieCount(c.typeWord));
  EXPECT_EQ(counts, (std::set<int>{1, 3, 4}));
  // The green spells entry 0 of its keys in the plain form.
  EXPECT_TRUE(ini.Find("green.bmp", "info").has_value());
  EXPECT_FALSE(ini.Find("green.bmp", "info[0]").has_value());
  EXPECT_TRUE(ini.Find("fairway.tga", "info[0]").has_value());
}

TEST_F(ExampleLibrary, SoundSectionsNameValidFilesInTheSoundFolder) {
  ini::IniEngine ini(Ini());
  const std::string folder = ini.GetString("paths 16bit", "Sounds", "");
  const std::vector<std::pair<std::string, std::string>> kSounds = {{"chime.wav", "Flag chime"},
                                                                    {"thud.wav", "Ball drop"}};
  // The index is the section number, and the headless build stores the sounds in the same order:
  // its test expects chime.wav as sound 0.
  for (size_t i = 0; i < kSounds.size(); ++i) {
    const std::string section = "Sound" + std::to_string(i);
    EXPECT_EQ(ini.GetString(section, "Name", ""), kSounds[i].first);
    EXPECT_EQ(ini.GetString(section, "Description", ""), kSounds[i].second);
    // The folder value already ends in a separator, so the name is appended directly.
    EXPECT_TRUE(tpath::Exists(folder + kSounds[i].first));
  }
  EXPECT_FALSE(ini.Find("Sound2", "Name").has_value());
}

TEST_F(ExampleLibrary, SoundsArePcmWavFilesWithAudibleSamples) {
  for (const ManifestLine& sound : OfKind(ReadManifest(s_out), "sound")) {
    SCOPED_TRACE(sound.path);
    const std::vector<uint8_t> wav = ReadBytes(sound.path);
    // 44 bytes is the whole header: 12 for the RIFF start, 24 for the format chunk and 8 for the
    // head of the data chunk. A file of just that length would hold no samples.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // A RIFF size leaves out the four letters and the size field itself, hence 8 less than the
    // file.
    EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le(wav, 16, 4), 16u);     // the PCM format chunk
    EXPECT_EQ(Le(wav, 20, 2), 1u);      // PCM
    EXPECT_EQ(Le(wav, 22, 2), 1u);      // mono
    const uint32_t rate = Le(wav, 24, 4);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(Le(wav, 28, 4), rate * 2);  // bytes a second
    EXPECT_EQ(Le(wav, 32, 2), 2u);        // block align
    EXPECT_EQ(Le(wav, 34, 2), 16u);       // bits
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(Le(wav, 40, 4), wav.size() - 44);
    int peak = 0;
    // Samples are two bytes each. The cast to int16_t brings back the sign that Le drops: FF FF
    // reads as 65535 and becomes -1, which counts as a peak of 1.
    for (size_t at = 44; at + 1 < wav.size(); at += 2)
      peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(Le(wav, at, 2)))));
    EXPECT_GT(peak, 4000);
    EXPECT_LT(peak, 32767);  // never clipped
  }
  // Without this check an empty manifest would pass, because the loop above would never run.
  EXPECT_EQ(OfKind(ReadManifest(s_out), "sound").size(), 2u);
}

TEST_F(ExampleLibrary, TexturesHaveTheFormatsTheManifestPromises) {
  const std::vector<ManifestLine> manifest = ReadManifest(s_out);
  std::set<std::string> alphaFiles;
  int bmps = 0;
  for (const char* kind : {"texture", "panorama", "grass-effect", "structure-texture"})
    for (const ManifestLine& t : OfKind(manifest, kind)) {
      SCOPED_TRACE(t.path);
      ASSERT_TRUE(t.format == "DXT1" || t.format == "DXT3");
      // DXT3 stores a separate alpha value for every pixel; the manifest uses it for pictures with
      // a mask and DXT1 for the opaque ones.
      const bool alpha = t.format == "DXT3";
      CDib picture;
      const bool bmp = t.path.size() > 4 && t.path.substr(t.path.size() - 4) == ".bmp";
      if (bmp) {
        ++bmps;
        ASSERT_TRUE(picture.Load(t.path.c_str()));
        EXPECT_EQ(picture.Bpp(), 24);
        CDib asTarga;
        EXPECT_FALSE(asTarga.LoadTarga(t.path.c_str()));  // so the texture is not taken for alpha
      } else {
        ASSERT_TRUE(picture.LoadTarga(t.path.c_str()));
      }
      EXPECT_EQ(picture.HasAlpha(), alpha);
      const int w = picture.Width(), h = picture.Height();
      // A power of two has a single bit set, so w & (w - 1) is 0: 64 & 63 gives 0, while 96 & 95
      // gives 64 and fails.
      EXPECT_TRUE(w >= 64 && (w & (w - 1)) == 0 && h >= 64 && (h & (h - 1)) == 0) << w << "x" << h;
      if (!alpha) continue;
      alphaFiles.insert(tpath::NameOf(t.path));
      // A real mask: fully transparent and fully opaque pixels both occur.
      int clear = 0, solid = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint8_t rgba[4];
          ASSERT_TRUE(picture.GetPixelRGBA(x, y, rgba));
          clear += rgba[3] == 0;
          solid += rgba[3] == 255;
        }
      // For a picture of 64x64, 4096 pixels, this asks for more than 409 clear pixels, and the
      // next line for more than 204 solid ones. A mask that is nearly uniform fails.
      EXPECT_GT(clear, w * h / 10);
      EXPECT_GT(solid, w * h / 20);
    }
  // Comparing whole sets catches both a mask that was lost and an alpha channel in a picture that
  // should have none.
  EXPECT_EQ(alphaFiles, (std::set<std::string>{"reeds.tga", "hedge_leaves.tga", "grass_blades.tga"}));
  // The green is the one .bmp file; the count shows that the branch for bitmaps above really ran.
  EXPECT_EQ(bmps, 1);
  EXPECT_EQ(OfKind(manifest, "panorama").size(), 6u);  // four sectors, the bowl, the dummy
}

TEST_F(ExampleLibrary, IndicatorsAre64By64AndSharedBySeveralLies) {
  ini::IniEngine ini(Ini());
  std::map<std::string, int> uses;
  for (const TextureCase& c : ExampleTextures())
    for (int n = 0; n < GetLieCount(c.typeWord); ++n) {
      const std::string value = ini.FindIndexed(c.file, "Indicator", n).value_or("");
      EXPECT_EQ(value, c.indicators[size_t(n)]) << c.file << " " << n;
      // The path the import takes: the indicator folder, the title, ".tga".
      const CString path = GetPathFromIni(Ini().c_str(), "non course objects", value.c_str(), "tga");
      CDib picture;
      ASSERT_TRUE(picture.LoadTarga(path)) << path.c_str();
      EXPECT_EQ(picture.Width(), 64);
      EXPECT_EQ(picture.Height(), 64);
      ++uses[value];
    }
  // Each file counts once however many lies use it, so equality means that no indicator in the
  // manifest goes without a lie. This must come before the lookups below, since operator[] on a
  // map adds an entry for a name it does not hold.
  EXPECT_EQ(uses.size(), OfKind(ReadManifest(s_out), "indicator").size());
  // Fairway, green, fringe and cart path use ind_short.tga, four lies in all. Two lies of the
  // rough and the hedge use ind_deep.tga, which makes three.
  EXPECT_GE(uses["ind_short.tga"], 3);
  EXPECT_GE(uses["ind_deep.tga"], 3);
  EXPECT_EQ(uses["Lie Tee.tga"], 1);  // the name of a built-in indicator
}

TEST_F(ExampleLibrary, PanoramaHasFourSectorsABowlAndADummyTexture) {
  ini::IniEngine ini(Ini());
  EXPECT_EQ(ini.GetInt("panorama", "NumTextures", 0), 4);
  for (int i = 0; i < 4; ++i) {
    const std::string name = ini.GetString("panorama", std::to_string(i), "");
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(tpath::Exists(s_out + "/" + name)) << name;
  }
  EXPECT_FALSE(ini.Find("panorama", "4").has_value());
  // The default "none" names no file in the folder, so a missing key fails the same check as a
  // missing picture.
  for (const char* key : {"BowlTexture", "DummyTexture"})
    EXPECT_TRUE(tpath::Exists(s_out + "/" + ini.GetString("panorama", key, "none"))) << key;
  for (const char* key : {"AspectRatio", "Bearing", "Height", "YShift"})
    EXPECT_TRUE(ini.Find("panorama", key).has_value()) << key;
}

TEST_F(ExampleLibrary, StructureIsATwoTextureMeshThatReadsBack) {
  const std::vector<ManifestLine> structures = OfKind(ReadManifest(s_out), "structure");
  ASSERT_EQ(structures.size(), 1u);
  OBJFile obj(structures[0].path.c_str(), OBJFile::kReadVertexColours, 1.0f);
  std::vector<std::string> textures;
  CString name;
  while (obj.NextTexture(name)) textures.push_back(name.c_str());
  EXPECT_EQ(textures, (std::vector<std::string>{s_out + "/structures/clubhouse_wall.tga",
                                                s_out + "/structures/clubhouse_roof.tga"}));
  for (const std::string& t : textures) EXPECT_TRUE(tpath::Exists(t)) << t;
  int faces = 0;
  CObjFileEntity* entity = nullptr;
  while (obj.NextEntity(entity, 0)) faces += entity->FaceCount();
  EXPECT_EQ(faces, 14);  // four walls and two roof slopes of two triangles, two gables
  // The order of the results is unusual: the largest Z comes second and the smallest last. All of
  // these are floats, so the compiler would not notice two of them swapped.
  float minX, maxZ, maxX, minZ;
  int points;
  obj.ComputeExtents(minX, maxZ, maxX, minZ, points);
  // Only differences are compared, so the test fixes the size of the clubhouse and not where its
  // origin lies.
  EXPECT_FLOAT_EQ(maxX - minX, 600.0f);
  EXPECT_FLOAT_EQ(maxZ - minZ, 400.0f);
}

namespace {
// The example read through the program's own import of one texture slot.
class ExampleImport : public ItemWorld {
protected:
  void SetUp() override {
    ASSERT_EQ(RunTool("mklibrary", {"example", File("example"), File("build")}, m_dir.path()).exitCode, 0);
  }
  // The import hands over a raw pointer that the caller has to free, so it is wrapped at once. The
  // slot is an index into ExampleTextures.
  std::unique_ptr<CLibTexture> Import(int slot) {
    return std::unique_ptr<CLibTexture>(ImportTerrainTexture(File("example/library.ini").c_str(), slot));
  }
  LogCapture m_log{File("import.log")};
};
}  // namespace

TEST_F(ExampleImport, EveryTextureImportsWithItsLiesTypeAndAlpha) {
  const auto& cases = ExampleTextures();
  for (size_t i = 0; i < cases.size(); ++i) {
    const TextureCase& c = cases[i];
    SCOPED_TRACE(c.file);
    std::unique_ptr<CLibTexture> texture = Import(static_cast<int>(i));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->m_nType, c.typeWord);
    // The flag is turned into a bool before the comparison, as the masked value is the flag's bit
    // and not necessarily 1.
    EXPECT_EQ((FlagsOf(texture->m_RenderProps) & TextureRenderFlags::kAlpha) != 0, c.alpha);
    for (size_t n = 0; n < c.lieTexts.size(); ++n) {
      EXPECT_EQ(texture->m_Lies[n].m_strLieText, c.lieTexts[n]) << n;
      // Stored paths may come back in lower case; names match ignoring case.
      EXPECT_EQ(Lower(tpath::NameOf(texture->m_Lies[n].GetPath().c_str())), Lower(c.indicators[n])) << n;
    }
    EXPECT_FALSE(texture->m_strDescription.IsEmpty());
  }
  EXPECT_EQ(m_log.Text(), "");  // no type errors, no missing file
}

TEST_F(ExampleImport, TenCoefficientsAreTakenAndFewerFallBackToThePreset) {
  LieCoefsC preset;
  GetBallPreset(preset, 0);
  // Slot 1 is the rough, whose three lies cover both cases: lies 0 and 1 take their coefficients
  // from the ini, lie 2 has too few values there.
  std::unique_ptr<CLibTexture> rough = Import(1);
  ASSERT_TRUE(rough);
  EXPECT_FLOAT_EQ(rough->m_Lies[0].m_Coefs[LieCoefsC::kClubVelocity], 0.9f);
  EXPECT_FLOAT_EQ(rough->m_Lies[0].m_Coefs[LieCoefsC::kTerrainDeformation], 40.0f);
  EXPECT_FLOAT_EQ(rough->m_Lies[1].m_Coefs[LieCoefsC::kTerrainDeformation], 42.0f);
  // Makes sure the preset differs from lie 0; if both were equal, the next line could not tell a
  // fallback from values that were read.
  EXPECT_FALSE(rough->m_Lies[0].m_Coefs == preset);
  EXPECT_TRUE(rough->m_Lies[2].m_Coefs == preset);  // "0.7,0.7,0.06": three values only
  EXPECT_EQ(rough->m_Lies[0].GetSoundRef().GetId(), 903);
}

TEST_F(ExampleImport, RenderPropsAndNameRulesReachTheRenderFlags) {
  using namespace TextureRenderFlags;
  std::unique_ptr<CLibTexture> pond = Import(6), reeds = Import(7), hedge = Import(9);
  ASSERT_TRUE(pond && reeds && hedge);
  EXPECT_NE(FlagsOf(pond->m_RenderProps) & kPond, 0u);
  EXPECT_NE(FlagsOf(reeds->m_RenderProps) & kDoubleSided, 0u);
  EXPECT_NE(FlagsOf(hedge->m_RenderProps) & kClamp, 0u);  // "leaves" in its name
  // The reeds have alpha just as the hedge has, yet no clamp flag. So the flag follows from the
  // name and not from the alpha channel.
  EXPECT_EQ(FlagsOf(reeds->m_RenderProps) & kClamp, 0u);
}

TEST(BenchLibrary, OptionsSetTheCountsAndEveryFourthTextureHasAlpha) {
  TempDir dir;
  const ToolRun run = RunTool("mklibrary",
                              {"bench", dir.file("lib"), dir.file("build"), "--textures", "9", "--sounds", "3",
                               "--structures", "2", "--size", "64"},
                              dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<ManifestLine> manifest = ReadManifest(dir.file("lib"));
  const std::vector<ManifestLine> textures = OfKind(manifest, "texture");
  ASSERT_EQ(textures.size(), 9u);
  for (size_t i = 0; i < textures.size(); ++i) {
    SCOPED_TRACE(textures[i].path);
    // Positions 3 and 7 of the nine textures give a remainder of 3 and are expected with alpha;
    // the other seven are opaque.
    EXPECT_EQ(textures[i].format, i % 4 == 3 ? "DXT3" : "DXT1");
    CDib picture;
    ASSERT_TRUE(picture.Load(textures[i].path.c_str()));
    EXPECT_EQ(picture.Width(), 64);
    EXPECT_EQ(picture.Height(), 64);
  }
  EXPECT_EQ(OfKind(manifest, "sound").size(), 3u);
  EXPECT_EQ(OfKind(manifest, "structure").size(), 2u);
  EXPECT_EQ(OfKind(manifest, "grass-effect").size(), 1u);
  ini::IniEngine ini(dir.file("lib/library.ini"));
  // Nine textures fill slots 0 to 8, so the last one must be there and slot 9 must not.
  EXPECT_TRUE(ini.Find("Terrain Textures", "8").has_value());
  EXPECT_FALSE(ini.Find("Terrain Textures", "9").has_value());
  EXPECT_EQ(ini.GetString("Sound2", "Name", ""), "s02.wav");
  EXPECT_FALSE(ini.Find("panorama", "NumTextures").has_value());
  for (const ManifestLine& s : OfKind(manifest, "structure")) {
    OBJFile obj(s.path.c_str(), 0, 1.0f);
    CString texture;
    int count = 0;
    while (obj.NextTexture(texture)) count += tpath::Exists(texture.c_str()) ? 1 : 0;
    // Only textures whose file exists are counted, so a mesh that names a file which was not
    // written falls short of two.
    EXPECT_EQ(count, 2) << s.path;
  }
}

TEST(MklibraryArguments, BadArgumentsAreRefusedWithUsageAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each case pairs a command line with a piece of the message it must cause. "1x" begins with a
  // valid number, so it shows that a value has to be a number to its last character.
  const Case kCases[] = {
      {{}, "usage: mklibrary example"},
      {{"example", "only-one"}, "OUT_DIR and TEMP_DIR are needed"},
      {{"course", "out", "tmp"}, "COURSE_DIR, LIBRARY_DIR and TEMP_DIR are needed"},
      {{"course", "out", "lib", "tmp", "--trees", "-1"}, "bad value for --trees: -1"},
      {{"course", "out", "lib", "tmp", "--structures", "101"}, "bad value for --structures: 101"},
      {{"course", "out", "lib", "tmp", "--galleries", "19"}, "bad value for --galleries: 19"},
      {{"course", "out", "lib", "tmp", "--cells-x", "0"}, "bad value for --cells-x: 0"},
      {{"course", "out", "lib", "tmp", "--pond", "1"}, "unknown option --pond"},
      {{"bench", "out", "tmp", "--trees", "2"}, "unknown option --trees"},
      {{"example", "out", "tmp", "--size", "64"}, "example takes no options"},
      {{"bench", "out", "tmp", "--textures", "256"}, "bad value for --textures: 256"},
      {{"bench", "out", "tmp", "--textures", "0"}, "bad value for --textures: 0"},
      {{"bench", "out", "tmp", "--sounds", "-1"}, "bad value for --sounds: -1"},
      {{"bench", "out", "tmp", "--size", "500"}, "bad value for --size: 500"},
      {{"bench", "out", "tmp", "--size", "32"}, "bad value for --size: 32"},
      {{"bench", "out", "tmp", "--structures", "1x"}, "bad value for --structures: 1x"},
      {{"bench", "out", "tmp", "--sounds"}, "an option without its value"},
      {{"bench", "out", "tmp", "--colour", "red"}, "unknown option --colour"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    std::vector<std::string> args = c.args;
    // The words "out", "tmp" and "lib" stand for folders inside this case's own temporary folder
    // and are replaced here. Everything else, such as the command word, goes to the program as
    // written.
    for (std::string& a : args)
      if (a == "out" || a == "tmp" || a == "lib") a = dir.file(a);
    const ToolRun run = RunTool("mklibrary", args, dir.path());
    // Exit code 2 means a wrong command line and brings the usage text; the next test expects 1
    // for a correct command line whose work fails.
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: mklibrary example OUT_DIR TEMP_DIR"), std::string::npos);
    EXPECT_FALSE(tpath::Exists(dir.file("out"))) << c.message;
  }
}

TEST(MklibraryArguments, AnOutputFolderThatCannotBeMadeFailsWithItsName) {
  TempDir dir;
  // A regular file sits where a parent folder would have to be, so "file/lib" cannot be made
  // whatever rights the user has. Taking away write permission would not stop a test run as root.
  WriteText(dir.file("file"), "in the way");
  const ToolRun run = RunTool("mklibrary", {"example", dir.file("file/lib"), dir.file("build")}, dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "mklibrary: " + dir.file("file/lib") + ": the folder cannot be made\n");
  EXPECT_EQ(ReadText(dir.file("file")), "in the way");
  // The course needs the example library's ini.
  const ToolRun course = RunTool("mklibrary", {"course", dir.file("course"), dir.file("none"), dir.file("build")}, dir.path());
  EXPECT_EQ(course.exitCode, 1);
  EXPECT_EQ(course.err, "mklibrary: " + dir.file("none/library.ini") + " is missing: write the example library first\n");
  // The missing ini must be noticed before the course folder is made, or a failed run would leave
  // an empty folder behind.
  EXPECT_FALSE(tpath::Exists(dir.file("course")));
}

// ---------------------------------------------------------------------------
// The example built for real: the headless program on the generated ini, and
// a document built in code from the same ini with the structure and the
// grass-effect texture added.

namespace {

// The same GUID that MiscAndPathsNameTheOutputFoldersAndAFixedGuid expects in the ini. The builds
// below use it to find the registry entry of the example.
constexpr const char* kExampleGuid = "{3B6C1F0A-92D4-4E7B-8A15-0C0FFEE5A1E0}";

// This process's environment without a display and without the user's
// folders: the registry, home and data folders all inside `dir`.
std::vector<std::string> HeadlessEnvironment(const std::string& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    // A name with its "=" matches just that variable, while "TALLOWMERE_" without one drops every
    // variable that begins so. The match is tied to the start of the entry, which is why "HOME="
    // does not cover "XDG_DATA_HOME=" and each needs its own item.
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "TALLOWMERE_", "HOME=",
                             "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME="})
      drop = drop || entry.rfind(name, 0) == 0;
    if (!drop) env.push_back(entry);
  }
  for (const char* folder : {"home", "data", "config", "cache"}) tpath::MakeDirs(dir + "/" + folder);
  // Added after the filter, so each of these variables occurs once in the list and no value from
  // the user's session competes with it.
  env.push_back("TALLOWMERE_NONINTERACTIVE=1");
  env.push_back("TALLOWMERE_REGISTRY=" + dir + "/registry");
  env.push_back("HOME=" + dir + "/home");
  env.push_back("XDG_DATA_HOME=" + dir + "/data");
  env.push_back("XDG_CONFIG_HOME=" + dir + "/config");
  env.push_back("XDG_CACHE_HOME=" + dir + "/cache");
  return env;
}

// The program is built with the user interface; without it there is no
// headless road to run.
bool ProgramIsBuilt() { return tpath::Exists(BinDir() + "/tallowmere"); }

// Reads the registry this process is set to. For a program that was run with another registry
// folder, the caller must first point TALLOWMERE_REGISTRY there, as the headless build test does.
// A missing value gives "(missing)", so a comparison fails with readable text.
std::string RegistryValue(const std::string& guid, const char* name) {
  RegEntry entry(HKEY_LOCAL_MACHINE, (std::string(registration::kLibrariesPath) + "\\" + guid).c_str());
  char buffer[512];
  return entry.GetValue(name, buffer, sizeof buffer) > 0 ? std::string(buffer) : std::string("(missing)");
}

std::string GuidText(const GUID& guid) {
  char text[CGUIDUtils::kGuidTextLength + 1];
  CGUIDUtils::StringFromGUID(&guid, text);
  return text;
}

// The texture-table entry of each terrain texture, by its lower-cased file
// name (the texture-name payloads are in table order).
std::map<std::string, int> EntriesByName(const LibraryC& lib) {
  // The stored names end in a zero byte, which is checked and then cut off: ten bytes for
  // "green.bmp" give a key of nine characters. If two entries had the same name, the later index
  // would stay.
  std::map<std::string, int> entries;
  for (int i = 0; i < lib.RecordCount(libfile::kTextureNames); ++i) {
    const std::span<const uint8_t> name = lib.Payload(libfile::kTextureNames, i);
    EXPECT_FALSE(name.empty());
    // The expectation above does not leave the loop, and back() on an empty span is undefined, so
    // an empty name has to be skipped.
    if (name.empty()) continue;
    EXPECT_EQ(name.back(), 0);
    entries[Lower(std::string(name.begin(), name.end() - 1))] = i;
  }
  return entries;
}

// The text field has a fixed size and its zero byte is not relied on: strnlen stops at the end of
// the field when the text fills it.
std::string LieText(const LibLieRecord& lie) { return std::string(lie.m_text, strnlen(lie.m_text, sizeof lie.m_text)); }

// What the texture table of the example must say, wherever the sort by
// alpha has put each texture.
void ExpectExampleTextureTable(const LibraryC& lib) {
  const std::map<std::string, int> entry = EntriesByName(lib);
  for (const TextureCase& c : ExampleTextures()) {
    SCOPED_TRACE(c.file);
    // Fatal, because the at() on the next line throws for a name that is not in the table.
    ASSERT_TRUE(entry.count(c.file));
    const int e = entry.at(c.file);
    const LibTextureRecord record = lib.TextureRecord(e);
    // EXPECT_EQ takes its arguments by reference. The unary plus passes a copy of the field's
    // value instead, which also works for fields of packed records, to which no reference can be
    // bound.
    EXPECT_EQ(+record.m_numLies, static_cast<int16_t>(c.lieTexts.size()));
    EXPECT_EQ((record.m_renderProps.m_flags & TextureRenderFlags::kAlpha) != 0, c.alpha);
    for (int k = 0; k < record.m_numLies; ++k) {
      const LibLieRecord lie = lib.LieRecord(e, k);
      EXPECT_EQ(+lie.m_typeWord, c.typeWord);
      // Unplayable textures carry that word instead of their own lie text.
      EXPECT_EQ(LieText(lie), (c.typeWord & TextureTypeFlags::kUnplayable) ? "Unplayable" : c.lieTexts[size_t(k)]);
      // The value is an index into the lie bitmaps, so it must lie between 0 and their count; -1
      // would mean a lie without a picture.
      EXPECT_GE(+lie.m_bitmap, 0);
      EXPECT_LT(+lie.m_bitmap, lib.RecordCount(libfile::kLieBitmaps));
    }
  }
  // Sand 4, Rough 3, others 1.
  EXPECT_EQ(+lib.TextureRecord(entry.at("bunker.tga")).m_numLies, 4);
  EXPECT_EQ(+lib.TextureRecord(entry.at("rough.tga")).m_numLies, 3);
  // One record per indicator file: the lies that share a file share its index.
  const int16_t shortLie = lib.LieRecord(entry.at("fairway.tga"), 0).m_bitmap;
  for (const char* file : {"green.bmp", "fringe.tga", "cartpath.tga"})
    EXPECT_EQ(+lib.LieRecord(entry.at(file), 0).m_bitmap, shortLie) << file;
  // Lies 1 and 2 of the rough and lie 0 of the hedge share ind_deep.tga. Lie 0 of the rough has a
  // file of its own, which the last of these checks uses to rule out that all lies simply got the
  // same index.
  EXPECT_EQ(+lib.LieRecord(entry.at("rough.tga"), 1).m_bitmap, +lib.LieRecord(entry.at("rough.tga"), 2).m_bitmap);
  EXPECT_EQ(+lib.LieRecord(entry.at("rough.tga"), 1).m_bitmap, +lib.LieRecord(entry.at("hedge_leaves.tga"), 0).m_bitmap);
  EXPECT_NE(+lib.LieRecord(entry.at("rough.tga"), 0).m_bitmap, +lib.LieRecord(entry.at("rough.tga"), 1).m_bitmap);
  // Distinct files: the eight of the ini, the default "Lie Fairway.tga" of the
  // panorama's textures, then the three built-in ones ("Lie Unplayable.tga",
  // "Lie Tee.tga", "Lie Hole.tga"); the tee box points at the built-in
  // "Lie Tee.tga", the later of the two of that name.
  const int bitmaps = lib.RecordCount(libfile::kLieBitmaps);
  EXPECT_EQ(bitmaps, 12);
  // Eight files from the ini and one default take indices 0 to 8, and the three built-in ones take
  // 9 to 11. The tee picture is the middle one of those three, so its index is 12 - 2 = 10.
  EXPECT_EQ(+lib.LieRecord(entry.at("teebox.tga"), 0).m_bitmap, bitmaps - 2);
  // Ten coefficients from the ini; fewer than ten give the preset.
  LieCoefsC preset;
  GetBallPreset(preset, 0);
  // Lie 2 of the rough has three values in the ini and lie 0 has ten, so one record must equal the
  // preset throughout and the other must show the ini's own numbers.
  const LibLieRecord deep = lib.LieRecord(entry.at("rough.tga"), 2), light = lib.LieRecord(entry.at("rough.tga"), 0);
  for (int i = 0; i < LieCoefsC::kCount; ++i) EXPECT_FLOAT_EQ(+deep.m_coefs[i], preset[i]) << i;
  EXPECT_FLOAT_EQ(+light.m_coefs[LieCoefsC::kClubVelocity], 0.9f);
  EXPECT_FLOAT_EQ(+light.m_coefs[LieCoefsC::kTerrainDeformation], 40.0f);
  // No library sound is one of the game's: the lies keep the sound ids.
  EXPECT_EQ(+lib.LieRecord(entry.at("fairway.tga"), 0).m_sound, 902);
  EXPECT_EQ(+lib.LieRecord(entry.at("bunker.tga"), 3).m_sound, 906);
  EXPECT_NE(lib.TextureRecord(entry.at("pond.tga")).m_renderProps.m_flags & TextureRenderFlags::kPond, 0u);
}

}  // namespace

TEST(ExampleBuild, HeadlessProgramBuildsRegistersAndLogsTheExample) {
  if (!ProgramIsBuilt()) GTEST_SKIP() << "tallowmere is not built (TALLOWMERE_BUILD_UI=OFF)";
  TempDir dir;
  ASSERT_EQ(RunTool("mklibrary", {"example", dir.file("example"), dir.file("build")}, dir.path()).exitCode, 0);
  const std::vector<std::string> env = HeadlessEnvironment(dir.path());
  const ToolRun run = RunTool("tallowmere", {dir.file("example/library.ini")}, dir.path(), &env);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  // Both paths follow from the ini: the Temp folder it names and the library's Name, with two
  // different endings.
  const std::string qzb = dir.file("build/Tallowmere Example.QZB"), log = dir.file("build/Tallowmere Example.log");
  ASSERT_TRUE(tpath::Exists(qzb));
  ASSERT_TRUE(tpath::Exists(log));
  const std::string logText = ReadText(log);
  // Pieces of messages that would tell of a failed step even though the program ended with 0. They
  // are matched letter by letter, so they have to be spelled exactly as the log spells them.
  for (const char* failure : {"Unable to launch", "holds no image", "Unable to create", "File read error", "Corupt file",
                              "Unable to open", "Unable to write", "invalid texture type", "larger than 64x64"})
    EXPECT_EQ(logText.find(failure), std::string::npos) << failure << "\n" << logText;
  // Only the library file, its log and the intermediate files in Temp.
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("build"))) {
    // The list is closed: any other name in the folder, such as a temporary file left over, fails.
    // The length tests below also reject a file that is called just ".dds" or ".dds.src".
    const std::string name = entry.path().filename().string();
    const bool expected = name == "Tallowmere Example.QZB" || name == "Tallowmere Example.log" ||
                          name == ".tallowmere.lock" ||
                          (name.size() > 4 && name.substr(name.size() - 4) == ".dds") ||
                          (name.size() > 8 && name.substr(name.size() - 8) == ".dds.src");
    EXPECT_TRUE(expected) << name;
  }

  {
    // The program ran with its own registry folder, while this process still looks elsewhere. The
    // block keeps the variable changed for these two reads only.
    ScopedEnv registry("TALLOWMERE_REGISTRY", dir.file("registry").c_str());
    EXPECT_EQ(RegistryValue(kExampleGuid, "Name"), "Tallowmere Example");
    EXPECT_EQ(RegistryValue(kExampleGuid, "Filename"), qzb);
  }

  const std::vector<uint8_t> bytes = ReadBytes(qzb);
  const std::vector<std::string> problems = ValidateLibraryFile(bytes);
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(RunTool("qzbcheck", {qzb}, dir.path()).exitCode, 0);

  LibraryC lib;
  ASSERT_TRUE(lib.Open(qzb.c_str())) << lib.GetError();
  EXPECT_EQ(lib.Name(), "Tallowmere Example");
  GUID guid{};
  ASSERT_EQ(CGUIDUtils::GUIDFromString(kExampleGuid, &guid), 0);
  EXPECT_EQ(std::memcmp(&lib.Header().m_guid, &guid, sizeof guid), 0);
  // Ten terrain textures and the six of the panorama (four sectors, bowl,
  // dummy), which its sky dome added.
  EXPECT_EQ(lib.RecordCount(libfile::kTextureImages), 16);
  EXPECT_EQ(lib.TextureEntryCount(), 17);
  EXPECT_EQ(lib.RecordCount(libfile::kSounds), 2);
  EXPECT_EQ(lib.RecordCount(libfile::kSkyDomes), 1);
  // The generator also wrote a clubhouse and a grass texture, but a library ini has no way to name
  // them, so both counts stay at 0. The document test below adds the two in code and expects 1 for
  // each.
  EXPECT_EQ(lib.RecordCount(libfile::kStructures), 0);
  EXPECT_EQ(lib.RecordCount(libfile::kGrassTextures), 0);
  // The sounds are the WAV files as they are.
  EXPECT_EQ(std::vector<uint8_t>(lib.Payload(libfile::kSounds, 0).begin(), lib.Payload(libfile::kSounds, 0).end()),
            ReadBytes(dir.file("example/sounds/chime.wav")));
  ExpectExampleTextureTable(lib);
}

TEST(ExampleBuild, HeadlessProgramRefusesNamesThatLeaveTheTempFolder) {
  if (!ProgramIsBuilt()) GTEST_SKIP() << "tallowmere is not built (TALLOWMERE_BUILD_UI=OFF)";
  for (const char* name : {"../Escape", "sub/Escape", "sub\\Escape", ".."}) {
    SCOPED_TRACE(name);
    TempDir dir;
    ASSERT_EQ(RunTool("mklibrary", {"example", dir.file("example"), dir.file("build")}, dir.path()).exitCode, 0);
    // The generator writes a harmless name, so the one under test is put into the finished ini
    // afterwards.
    ASSERT_TRUE(ini::IniEngine(dir.file("example/library.ini")).Write("misc", "Name", name));
    // With the subfolder in place, "sub/Escape" could be written. The refusal then has to come
    // from the check of the name and not from a missing folder.
    tpath::MakeDirs(dir.file("build/sub"));
    const std::vector<std::string> env = HeadlessEnvironment(dir.path());
    const ToolRun run = RunTool("tallowmere", {dir.file("example/library.ini")}, dir.path(), &env);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("would put the library outside its \"Temp\" folder"), std::string::npos) << run.err;
    // Where "../Escape" would end up: one level above the build folder, beside the example.
    EXPECT_FALSE(tpath::Exists(dir.file("Escape.QZB")));
    EXPECT_FALSE(tpath::Exists(dir.file("build/sub/Escape.QZB")));
    EXPECT_FALSE(tpath::Exists(dir.file("build/.QZB")));
    // A refused build may never have created the registry file, so its existence is tested before
    // it is read. Either there is no such file or it does not mention the example.
    EXPECT_FALSE(tpath::Exists(dir.file("registry/machine.reg")) &&
                 ReadText(dir.file("registry/machine.reg")).find(kExampleGuid) != std::string::npos);
  }
}

namespace {
// The document road: the example ini loaded into a document in code, the
// pieces a library ini cannot name added, Create Library in settings mode.
class ExampleDocumentBuild : public ItemWorld {
protected:
  void SetUp() override {
    ASSERT_EQ(RunTool("mklibrary", {"example", File("example"), File("build")}, m_dir.path()).exitCode, 0);
    // Both folders are used by the settings in Configure: "dat" receives the intermediate files
    // and "out" the finished library.
    tpath::MakeDirs(File("dat"));
    tpath::MakeDirs(File("out"));
    m_doc.ImportIni(File("example/library.ini").c_str());
  }
  // The argument has to be in lower case, since only the document's name is lowered. An unknown
  // name is reported as a failure and gives null; so does a list entry that is not a CLibTexture,
  // but without a report.
  CLibTexture* Texture(const char* file) {
    for (int i = 0; i < m_doc.m_Textures.GetSize(); ++i)
      if (Lower(m_doc.m_Textures[i]->GetFileName().c_str()) == file) return dynamic_cast<CLibTexture*>(m_doc.m_Textures[i]);
    ADD_FAILURE() << file << " is not in the document";
    return nullptr;
  }
  // Must run before CreateLibrary, which takes the target file, the intermediate folder and the
  // library's name from these settings. The path name gives the document a file, and the first
  // test finds it saved there before the build.
  void Configure() {
    m_doc.m_Settings.WriteStr(settings::kIntermediateFiles, "Bitmaps 16", m_target.c_str());
    m_doc.m_Settings.WriteStr(settings::kIntermediateFiles, settings::kDatFile, File("dat/library.dat").c_str());
    m_doc.m_Settings.WriteStr(settings::kMisc, "Library Name", "Example With Clubhouse");
    m_doc.SetPathName(File("example.tlb").c_str(), FALSE);
  }

  LogCapture m_log{File("document.log")};
  // The file name matches the library name set in Configure. Configure hands this path to the
  // settings, and the tests look for the result and the registered path under it.
  const std::string m_target = File("out/Example With Clubhouse.QZB");
};
}  // namespace

TEST_F(ExampleDocumentBuild, StructureAndGrassEffectTextureReachTheLibrary) {
  // Ten terrain textures and the six that the panorama brings along. The clubhouse adds two more,
  // which makes the 18 expected below and again as the number of images in the library.
  ASSERT_EQ(m_doc.m_Textures.GetSize(), 16);
  ASSERT_EQ(m_doc.m_Sounds.GetSize(), 2);
  ASSERT_EQ(m_doc.m_SkyDomes.GetSize(), 1);
  auto* structure = new CLibStructure;
  structure->Load(File("example/structures/clubhouse.obj").c_str());
  m_doc.m_Structures.Add(structure);
  // Its two textures joined the terrain-texture list.
  ASSERT_EQ(m_doc.m_Textures.GetSize(), 18);
  const int grass = m_doc.AddEffectTexture(File("example/effects/grass_blades.tga").c_str());
  ASSERT_EQ(grass, 0);
  // The link goes by index: 0 is the position of the only grass-effect texture, so this one is
  // valid, while the 5 given to the rough points past the end of the list.
  Texture("fairway.tga")->m_RenderProps.m_grassEffect = static_cast<int16_t>(grass);
  // An index beyond the grass-effect list is written as -1, in the document too.
  Texture("rough.tga")->m_RenderProps.m_grassEffect = 5;
  Configure();

  m_doc.CreateLibrary(true);
  ASSERT_TRUE(m_doc.m_bLibraryWritten) << m_log.Text();
  // In settings mode everything comes from the settings, so the build may not ask the user
  // anything.
  EXPECT_TRUE(m_prompts->History().empty());
  EXPECT_EQ(GrassOf(Texture("rough.tga")->m_RenderProps), -1);
  EXPECT_EQ(GrassOf(Texture("fairway.tga")->m_RenderProps), 0);
  EXPECT_TRUE(tpath::Exists(File("example.tlb")));  // saved before the build

  const std::vector<uint8_t> bytes = ReadBytes(m_target);
  const std::vector<std::string> problems = ValidateLibraryFile(bytes);
  EXPECT_TRUE(problems.empty()) << problems.front();
  LibraryC lib;
  ASSERT_TRUE(lib.Open(m_target.c_str())) << lib.GetError();
  EXPECT_EQ(lib.Name(), "Example With Clubhouse");
  EXPECT_EQ(lib.RecordCount(libfile::kStructures), 1);
  EXPECT_GT(+lib.Record(libfile::kStructures, 0).m_size, 0u);
  EXPECT_EQ(lib.RecordCount(libfile::kStructureThumbs), 1);
  EXPECT_EQ(lib.RecordCount(libfile::kGrassTextures), 1);
  EXPECT_GT(+lib.Record(libfile::kGrassTextures, 0).m_size, 0u);
  EXPECT_EQ(lib.RecordCount(libfile::kTextureImages), 18);
  EXPECT_EQ(lib.RecordCount(libfile::kSounds), 2);
  EXPECT_EQ(lib.RecordCount(libfile::kSkyDomes), 1);
  const std::map<std::string, int> entry = EntriesByName(lib);
  EXPECT_EQ(+lib.TextureRecord(entry.at("fairway.tga")).m_renderProps.m_grassEffect, 0);
  EXPECT_EQ(+lib.TextureRecord(entry.at("rough.tga")).m_renderProps.m_grassEffect, -1);
  // The bunker was never given a grass effect and shows the value for none, the same that the
  // rough's invalid index was replaced with.
  EXPECT_EQ(+lib.TextureRecord(entry.at("bunker.tga")).m_renderProps.m_grassEffect, -1);
  EXPECT_TRUE(entry.count("clubhouse_wall.tga"));
  EXPECT_TRUE(entry.count("clubhouse_roof.tga"));
  ExpectExampleTextureTable(lib);
  // The grass-effect texture is converted with alpha.
  const std::string dds = ReadText(File("dat/grass_blades.tga.dds.src"));
  EXPECT_NE(dds.find("DXT3"), std::string::npos) << dds;

  // Registered under the document's own GUID, from its settings.
  EXPECT_EQ(RegistryValue(GuidText(m_doc.m_LibraryGuid), "Filename"), m_target);
  EXPECT_EQ(RegistryValue(GuidText(m_doc.m_LibraryGuid), "Name"), "Example With Clubhouse");
  // The document has its own GUID and does not take over the one from the imported ini; otherwise
  // its entry would replace that of the example.
  EXPECT_NE(GuidText(m_doc.m_LibraryGuid), kExampleGuid);
}

TEST_F(ExampleDocumentBuild, APathThatAnotherLibraryRegistersIsRefused) {
  // The headless example registered first, at the path this document wants.
  GUID other{};
  ASSERT_EQ(CGUIDUtils::GUIDFromString(kExampleGuid, &other), 0);
  // Registered in upper case, while the document uses the path as written. The clash is found only
  // if the two paths are compared without regard to case.
  RegisterLibrary(other, Upper(m_target).c_str(), "Tallowmere Example", registration::kLibrariesKey);
  Configure();
  // The answer has to be queued before CreateLibrary runs, because the message appears in the
  // middle of that call.
  m_prompts->Answer(PromptKind::Message, IDOK, "is already registered");
  m_doc.CreateLibrary(true);
  EXPECT_FALSE(m_doc.m_bLibraryWritten);
  ASSERT_EQ(m_prompts->History().size(), 1u);
  EXPECT_NE(std::string(m_prompts->History()[0].message.text.c_str()).find("is already registered"), std::string::npos);
  EXPECT_FALSE(tpath::Exists(m_target));
}

// The example course: mklibrary writes its sources and library document and
// builds the document's library with the trees; coursebuild compiles the
// course with everything placed on it, and registers it.
TEST(ExampleBuild, TheExampleCourseIsBuiltWithEverythingPlacedOnIt) {
  if (!ProgramIsBuilt()) GTEST_SKIP() << "tallowmere is not built (TALLOWMERE_BUILD_UI=OFF)";
  TempDir dir;
  ASSERT_EQ(RunTool("mklibrary", {"example", dir.file("example"), dir.file("build")}, dir.path()).exitCode, 0);
  const std::vector<std::string> env = HeadlessEnvironment(dir.path());
  // The course command below needs the example's ini, and this step builds the example's own
  // library in the same Temp folder first. All programs get the same environment, so they share
  // one registry inside the test's folder.
  ASSERT_EQ(RunTool("tallowmere", {dir.file("example/library.ini")}, dir.path(), &env).exitCode, 0);
  const ToolRun written =
      RunTool("mklibrary", {"course", dir.file("course"), dir.file("example"), dir.file("build")}, dir.path(), &env);
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(written.out, "");

  // The course's library: the trees named by their files, the clubhouse.
  const std::string qzb = dir.file("build/Tallowmere Example Course.QZB");
  LibraryC lib;
  ASSERT_TRUE(lib.Open(qzb.c_str())) << lib.GetError();
  EXPECT_EQ(lib.Name(), "Tallowmere Example Course");
  EXPECT_EQ(GuidText(lib.Header().m_guid), "{3B6C1F0A-92D4-4E7B-8A15-0C0FFEE5C0DE}");
  ASSERT_EQ(lib.RecordCount(libfile::kTreesHigh), 2);
  EXPECT_STREQ(lib.Get3DObjectBySize(0, kLargeObject)->Name(), "oak.x");
  EXPECT_STREQ(lib.Get3DObjectBySize(1, kLargeObject)->Name(), "pine.x");
  EXPECT_NE(lib.GetSmallObject(1), nullptr);
  EXPECT_EQ(lib.RecordCount(libfile::kStructures), 1);
  EXPECT_EQ(RunTool("qzbcheck", {qzb}, dir.path()).exitCode, 0);

  const ToolRun built = RunTool("coursebuild", {dir.file("course/course.tlb")}, dir.path(), &env);
  ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
  const std::string qzk = dir.file("build/Tallowmere Example Course.QZK");
  EXPECT_EQ(built.out, "coursebuild: wrote " + qzk + "\n");
  EXPECT_EQ(RunTool("qzkcheck", {qzk}, dir.path()).exitCode, 0);
  const std::string log = ReadText(dir.file("course/course.log"));
  for (const char* problem : {"Unable to add a tree", "Unable to open the library", "Unable to find the texture",
                              "Unable to open the position file", "not the document's library", "holds no image"})
    EXPECT_EQ(log.find(problem), std::string::npos) << problem << "\n" << log;

  const std::vector<uint8_t> b = ReadBytes(qzk);
  // The reads below use fixed offsets into the file, the highest of them in the table that starts
  // at 0x324, so a file that is too short has to stop the test here.
  ASSERT_GT(b.size(), 0x400u);
  // Two trees, an oak and a pine.
  EXPECT_EQ(Get16s(b, 0x48), 2);
  // A multiset ignores which patch holds which tree but keeps duplicates: two oaks would give {0,
  // 0} and fail against {0, 1}.
  std::multiset<int> trees;
  const int patches = Get16s(b, 0x46);
  for (int p = 0; p < patches; ++p) {
    // The value at 0x104 is where the patch records start, and each takes 310 bytes. A record
    // holds its tree count at 0x2F and, at 0x8D, the distance from the record's own start to its
    // trees of 52 bytes each. The tree type read for patch 1, tree 0 is therefore at start + 310 +
    // distance + 0x14.
    const size_t record = static_cast<size_t>(Get32s(b, 0x104)) + 310u * static_cast<size_t>(p);
    for (int t = 0; t < Get16s(b, record + 0x2F); ++t)
      trees.insert(Get32s(b, record + static_cast<size_t>(Get32s(b, record + 0x8D)) + 52u * static_cast<size_t>(t) + 0x14));
  }
  EXPECT_EQ(trees, (std::multiset<int>{0, 1}));
  // Gives the position of a section in the file. The table has entries of 19 bytes from 0x324 on,
  // with the position at byte 8 of each: for section 4 it is read at 804 + 76 + 8 = 888.
  auto section = [&](int k) { return static_cast<size_t>(Get32s(b, 0x324 + 19u * static_cast<size_t>(k) + 8)); };
  // One gallery of two sections, the position file as written.
  const size_t galleries = section(4);
  // The first number of the section is a distance from the section's start, so it has to be added
  // to that start before reading.
  EXPECT_EQ(Get32s(b, galleries + Get32(b, galleries)), 2);
  EXPECT_EQ(Get32s(b, galleries + 8 + 4), 0);
  const size_t position = section(2);
  const std::string positions = ReadText(dir.file("course/positions.ini"));
  // This section starts with the distance to its text and the text's length. The string is cut by
  // that length, so bytes that follow the text do not enter the comparison.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + position + Get32(b, position), Get32(b, position + 4)),
            positions);
  // The clubhouse's walls stand on the course with their own texture.
  int walls = 0;
  // Texture entries are 64 bytes long with the name at 0x1A, read up to its zero byte. The lambda
  // adds 1 for every triangle whose texture has the wall's name, so one such triangle is enough.
  const size_t textures = section(0);
  ForEachCourseTriangle(b, [&](const WalkedTriangle& t) {
    walls += std::string(reinterpret_cast<const char*>(b.data()) + textures + 64u * size_t(t.texture) + 0x1A) ==
             "clubhouse_wall.tga";
  });
  EXPECT_GT(walls, 0);

  // Stays in force until the end of the test. The last build is not affected, because it is given
  // its environment explicitly, with the same registry folder.
  ScopedEnv registry("TALLOWMERE_REGISTRY", dir.file("registry").c_str());
  RegEntry entry(HKEY_LOCAL_MACHINE, "Software\\Velkaro\\Tarnholt\\Courses\\{5E7A2B91-0C44-4D3F-9A6E-2F1B8C0DC0DE}");
  char value[512];
  ASSERT_GT(entry.GetValue("Filename", value, sizeof value), 0);
  EXPECT_EQ(std::string(value), qzk);
  ASSERT_GT(entry.GetValue("Name", value, sizeof value), 0);
  EXPECT_EQ(std::string(value), "Tallowmere Example Course");

  // Built again from the same document: the same bytes.
  ASSERT_EQ(RunTool("coursebuild", {dir.file("course/course.tlb")}, dir.path(), &env).exitCode, 0);
  // b was read before the second build overwrote the file. That build meets an existing course and
  // an existing registry entry, and neither may change a byte of the result.
  EXPECT_EQ(ReadBytes(qzk), b);
}
