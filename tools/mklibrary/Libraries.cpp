/*
 * Describes two libraries as plain data: a small example with one texture for each kind of ground,
 * and a bench library whose size follows its options. Nothing is drawn or written here; both
 * functions fill a LibraryPlan and return it. Pic and Texture assemble the entries, and the tables
 * of flags, sounds and ball coefficients are shared by both libraries. The parts refer to each
 * other by file name, so a lie's indicator or a building's texture has to be spelled exactly as
 * the picture that provides it. Fixed seeds make the plans the same on each run.
 */
#include "tools/mklibrary/Libraries.h"

#include <algorithm>
#include <cstdio>

namespace mklibrary {
namespace {

// Surface type and play bits of the "info" word.
constexpr uint32_t kFairway = 0x1, kRough = 0x2, kGreen = 0x4, kSand = 0x8, kFringe = 0x10, kUnplayable = 0x20,
                   kWater = 0x40, kOutOfBounds = 0x80, kHazard = 0x100, kTeeBox = 0x1000, kPath = 0x2000;
// Render flags of "RenderProps".
constexpr uint32_t kNonReflective = 0x40, kPond = 0x100, kDoubleSided = 0x800;

// Built-in terrain sounds by number.
constexpr int kSoundGrass = 902, kSoundRough = 903, kSoundGreen = 904, kSoundSand = 906, kSoundWater = 907,
              kSoundHard = 908;

// Ball coefficients: club-impact velocity and spin, restitution, spin grip,
// kinetic twice, precession, rolling, deformation, friction.
constexpr const char* kCoefsFairway = "0.94,0.96,0.09,0.26,0.7,0.7,0.375,0.32,58.0,0.2";
// Values count by position, so the order must hold in each of these strings. The eighth, rolling,
// is 0.18 here against 0.32 on the fairway and 0.9 in the rough.
constexpr const char* kCoefsGreen = "0.975,0.975,0.07,0.25,0.7,0.7,0.375,0.18,34.0,0.2";
constexpr const char* kCoefsFringe = "0.95,0.95,0.07,0.25,0.7,0.7,0.375,0.26,46.0,0.2";
constexpr const char* kCoefsTee = "1.0,1.0,0.07,0.25,0.7,0.7,0.375,0.25,36.0,0.2";
constexpr const char* kCoefsLightRough = "0.9,0.72,0.06,0.15,0.725,0.725,0.375,0.85,40.0,0.3";
constexpr const char* kCoefsRough = "0.8,0.7,0.06,0.15,0.725,0.725,0.375,0.9,42.0,0.3";
constexpr const char* kCoefsDeepRoughShort = "0.7,0.7,0.06";  // fewer than ten: the preset is used
// The four sand lies are graded mainly by the first value, the velocity kept at impact: 0.6 for
// the light lie, 0.5 here, 0.4 for the fried egg and 0.3 for the plugged ball.
constexpr const char* kCoefsSand = "0.5,0.9,0.008,0.05,0.6,0.6,0.375,1.8,5.0,0.3";
constexpr const char* kCoefsSandLight = "0.6,0.93,0.008,0.05,0.6,0.6,0.375,1.7,5.0,0.3";
constexpr const char* kCoefsPlugged = "0.3,0.5,0.008,0.05,0.6,0.6,0.375,1.9,5.0,0.3";
constexpr const char* kCoefsFriedEgg = "0.4,0.6,0.008,0.05,0.6,0.6,0.375,1.8,5.5,0.3";
// Rolling at 10.0 is by far the highest of the set, and restitution at 0.001 the lowest.
constexpr const char* kCoefsWater = "0.3,0.3,0.001,0.01,0.7,0.7,0.375,10.0,0.01,0.2";
// The opposite end of the scale: the highest restitution and deformation and the lowest rolling
// value, 0.07.
constexpr const char* kCoefsPath = "1.0,1.0,0.65,0.8,0.9,0.9,0.375,0.07,580.0,0.0";
constexpr const char* kCoefsReeds = "0.55,0.55,0.04,0.35,0.75,0.75,0.375,1.3,23.0,0.3";
constexpr const char* kCoefsHedge = "0.65,0.65,0.04,0.35,0.75,0.75,0.375,1.3,24.0,0.3";

PicturePlan Pic(const std::string& file, int side, ImageFile format, Pattern pattern, uint32_t colour, uint32_t seed,
                int variant = 0) {
  PicturePlan p;
  p.file = file;
  // Pictures start out square; a caller that needs another shape changes the height afterwards, as
  // the panorama's sectors do.
  p.width = p.height = side;
  p.format = format;
  p.pattern = pattern;
  p.colour = colour;
  p.seed = seed;
  p.variant = variant;
  return p;
}

TexturePlan Texture(PicturePlan picture, const char* typeName, uint32_t typeWord, const char* description,
                    std::vector<LiePlan> lies, uint32_t renderProps = 0) {
  TexturePlan t;
  t.picture = std::move(picture);
  t.typeName = typeName;
  t.typeWord = typeWord;
  t.description = description;
  t.lies = std::move(lies);
  t.renderProps = renderProps;
  return t;
}

// The indicators every library here shares. "Lie Tee.tga" carries the name
// of a built-in indicator, which the writer adds once more at the end.
std::vector<PicturePlan> Indicators() {
  // The lies of both libraries name these files, so renaming one here means changing the lie lists
  // too.
  constexpr int kSide = 64;
  return {
      Pic("ind_short.tga", kSide, ImageFile::Tga32, Pattern::Indicator, 0x4FA040, 11, 0),
      Pic("ind_rough.tga", kSide, ImageFile::Tga32, Pattern::Indicator, 0x3C7A30, 12, 1),
      Pic("ind_deep.tga", kSide, ImageFile::Tga32, Pattern::Indicator, 0x2A5522, 13, 1),
      Pic("ind_sand.tga", kSide, ImageFile::Tga32, Pattern::Indicator, 0xD8C08A, 14, 0),
      Pic("ind_plugged.tga", kSide, ImageFile::Tga32, Pattern::Indicator, 0xC8AE78, 15, 1),
      Pic("ind_crater.tga", kSide, ImageFile::Tga32, Pattern::Indicator, 0xD0B680, 16, 3),
      Pic("ind_water.tga", kSide, ImageFile::Tga32, Pattern::Indicator, 0x3A6EA8, 17, 1),
      Pic("Lie Tee.tga", kSide, ImageFile::Tga32, Pattern::Indicator, 0x58A848, 18, 2),
  };
}

}  // namespace

LibraryPlan ExampleLibrary() {
  LibraryPlan lib;
  lib.guid = "{3B6C1F0A-92D4-4E7B-8A15-0C0FFEE5A1E0}";
  lib.name = "Tallowmere Example";
  lib.comment = {"The example library of Tallowmere for Linux, written by mklibrary.",
                 "Regenerate it rather than editing it: `mklibrary example OUT_DIR TEMP_DIR`."};
  const ImageFile tga = ImageFile::Tga24, alpha = ImageFile::Tga32;
  // The example course uses the first seven files and the cart path as its terrain materials. The
  // order matters as well, because the green is picked out by its position, 2, after the list.
  // Type words can combine a surface with a play bit: the bunker's is 0x8 | 0x100 = 0x108. The
  // reeds and the hedge use the format with alpha, the others do not.
  lib.textures = {
      Texture(Pic("fairway.tga", 256, tga, Pattern::Fairway, 0x4E9A3A, 101), "fairway", kFairway,
              "Mown fairway in light and dark stripes", {{"ind_short.tga", "Fairway", kCoefsFairway, kSoundGrass}}),
      Texture(Pic("rough.tga", 256, tga, Pattern::Rough, 0x3F7A2E, 102), "rough", kRough, "Rough, three depths",
              {{"ind_rough.tga", "Light Rough", kCoefsLightRough, kSoundRough},
               {"ind_deep.tga", "Rough", kCoefsRough, kSoundRough},
               {"ind_deep.tga", "Deep Rough", kCoefsDeepRoughShort, kSoundRough}}),
      Texture(Pic("green.bmp", 256, ImageFile::Bmp24, Pattern::Green, 0x5CB048, 103), "green", kGreen,
              "Putting green", {{"ind_short.tga", "Green", kCoefsGreen, kSoundGreen}}),
      Texture(Pic("bunker.tga", 256, tga, Pattern::Sand, 0xD9C596, 104), "sand", kSand | kHazard,
              "Greenside bunker",
              {{"ind_sand.tga", "Bunker", kCoefsSand, kSoundSand},
               {"ind_sand.tga", "Light Bunker", kCoefsSandLight, kSoundSand},
               {"ind_plugged.tga", "Plugged Lie", kCoefsPlugged, kSoundSand},
               {"ind_crater.tga", "Fried Egg", kCoefsFriedEgg, kSoundSand}}),
      Texture(Pic("fringe.tga", 128, tga, Pattern::Fringe, 0x55A543, 105), "fringe", kFringe, "Fringe of the green",
              {{"ind_short.tga", "Fringe", kCoefsFringe, kSoundGrass}}),
      Texture(Pic("teebox.tga", 128, tga, Pattern::TeeBox, 0x52A040, 106), "fairway", kTeeBox, "Tee box",
              {{"Lie Tee.tga", "Tee", kCoefsTee, kSoundGrass}}),
      Texture(Pic("pond.tga", 256, tga, Pattern::Water, 0x2F5F8C, 107), "water", kWater | kHazard, "Pond",
              {{"ind_water.tga", "Water Hazard", kCoefsWater, kSoundWater}}, kPond),
      Texture(Pic("reeds.tga", 256, alpha, Pattern::Reeds, 0x7A9A40, 108), "unplayable", kUnplayable,
              "Reeds at the water's edge", {{"ind_rough.tga", "Reeds", kCoefsReeds, kSoundRough}}, kDoubleSided),
      Texture(Pic("cartpath.tga", 128, tga, Pattern::Path, 0x9A9288, 109), "-1", kPath, "Cart path",
              {{"ind_short.tga", "Cart Path", kCoefsPath, kSoundHard}}, kNonReflective),
      Texture(Pic("hedge_leaves.tga", 128, alpha, Pattern::Leaves, 0x356A2A, 110), "out of bounds", kOutOfBounds,
              "Hedge along the boundary", {{"ind_deep.tga", "Out of Bounds", kCoefsHedge, kSoundRough}}),
  };
  // Entry 0 of the green's keys in the plain form ("info", "Indicator", ...).
  lib.textures[2].plainFirstKeys = true;
  lib.indicators = Indicators();
  lib.sounds = {
      {"chime.wav", "Flag chime", 22050, 880, 1320, 600, 5, 12000},
      {"thud.wav", "Ball drop", 22050, 180, 90, 250, 2, 16000},
  };
  PanoramaPlan pan;
  const char* sectors[] = {"pan_north.tga", "pan_east.tga", "pan_south.tga", "pan_west.tga"};
  // The four sectors share colour and seed and differ only in the variant, 0 to 3. Pic makes them
  // 256 square, so the height is then cut to 128.
  for (int i = 0; i < 4; ++i) {
    PicturePlan s = Pic(sectors[i], 256, tga, Pattern::Sky, 0x3A6FB8, 201, i);
    s.height = 128;
    pan.sectors.push_back(s);
  }
  pan.bowl = Pic("pan_bowl.tga", 128, tga, Pattern::Bowl, 0x4A7A36, 202);
  pan.dummy = Pic("pan_dummy.tga", 64, tga, Pattern::Checker, 0xC04040, 203);
  pan.bearing = "15.0";
  pan.height = "4800.0";
  pan.yShift = "-20.0";
  lib.panorama = pan;
  lib.grassEffects = {Pic("effects/grass_blades.tga", 128, alpha, Pattern::GrassBlades, 0x5E9E3A, 301)};
  // Wall first, roof second: the house below takes its textures by these positions. The course's
  // buildings use the same two pictures by path.
  lib.extras = {Pic("structures/clubhouse_wall.tga", 128, tga, Pattern::Brick, 0x9A4A32, 401),
                Pic("structures/clubhouse_roof.tga", 128, tga, Pattern::RoofTiles, 0x5A4038, 402)};
  StructurePlan house;
  house.file = "structures/clubhouse.obj";
  house.wallTexture = lib.extras[0].file;
  house.roofTexture = lib.extras[1].file;
  lib.structures = {house};
  return lib;
}

// Fills the library by cycling through fixed kinds of texture, sound and building. Counts outside
// the limits are clamped rather than refused, so the result can hold fewer entries than were asked
// for.
LibraryPlan BenchLibrary(const BenchOptions& o) {
  LibraryPlan lib;
  lib.guid = "{3B6C1F0A-92D4-4E7B-8A15-0000BE4C4000}";
  lib.name = "Tallowmere Bench";
  lib.comment = {"A large library for the build benchmark, written by mklibrary."};
  lib.indicators = Indicators();
  // A pattern for many textures. The name goes into the file name and also serves as the
  // description.
  struct Kind {
    const char* name;
    Pattern pattern;
    uint32_t colour;
    const char* typeName;
    uint32_t typeWord;
    std::vector<LiePlan> lies;
  };
  const std::vector<Kind> opaque = {
      {"fairway", Pattern::Fairway, 0x4E9A3A, "fairway", kFairway, {{"ind_short.tga", "Fairway", kCoefsFairway, kSoundGrass}}},
      {"rough", Pattern::Rough, 0x3F7A2E, "rough", kRough,
       {{"ind_rough.tga", "Light Rough", kCoefsLightRough, kSoundRough},
        {"ind_deep.tga", "Rough", kCoefsRough, kSoundRough},
        {"ind_deep.tga", "Deep Rough", kCoefsDeepRoughShort, kSoundRough}}},
      {"green", Pattern::Green, 0x5CB048, "green", kGreen, {{"ind_short.tga", "Green", kCoefsGreen, kSoundGreen}}},
      {"sand", Pattern::Sand, 0xD9C596, "sand", kSand,
       {{"ind_sand.tga", "Bunker", kCoefsSand, kSoundSand},
        {"ind_sand.tga", "Light Bunker", kCoefsSandLight, kSoundSand},
        {"ind_plugged.tga", "Plugged Lie", kCoefsPlugged, kSoundSand},
        {"ind_crater.tga", "Fried Egg", kCoefsFriedEgg, kSoundSand}}},
      {"fringe", Pattern::Fringe, 0x55A543, "fringe", kFringe, {{"ind_short.tga", "Fringe", kCoefsFringe, kSoundGrass}}},
      {"water", Pattern::Water, 0x2F5F8C, "water", kWater, {{"ind_water.tga", "Water", kCoefsWater, kSoundWater}}},
      {"tee", Pattern::TeeBox, 0x52A040, "fairway", kTeeBox, {{"Lie Tee.tga", "Tee", kCoefsTee, kSoundGrass}}},
      {"path", Pattern::Path, 0x9A9288, "-1", kPath, {{"ind_short.tga", "Cart Path", kCoefsPath, kSoundHard}}},
  };
  const std::vector<Kind> masked = {
      {"reeds", Pattern::Reeds, 0x7A9A40, "unplayable", kUnplayable, {{"ind_rough.tga", "Reeds", kCoefsReeds, -1}}},
      {"leaves", Pattern::Leaves, 0x356A2A, "out of bounds", kOutOfBounds,
       {{"ind_deep.tga", "Out of Bounds", kCoefsHedge, -1}}},
  };
  // At least one texture is made, even when the option is 0 or negative.
  const int count = std::clamp(o.textures, 1, kMaxIniTextures);
  for (int i = 0, opaqueIndex = 0, maskedIndex = 0; i < count; ++i) {
    // Indices 3, 7, 11 and so on get a texture with alpha, a quarter of the whole.
    const bool hasAlpha = i % 4 == 3;
    // Each list has its own counter. Indexing with i itself would fail for the masked kinds: i is
    // odd in each of those cases, so the remainder by 2 would always pick the leaves and never the
    // reeds. With the counters, 0 to 3 give fairway, rough, green and reeds, and 4 to 7 give sand,
    // fringe, water and leaves.
    const Kind& k = hasAlpha ? masked[size_t(maskedIndex++) % masked.size()] : opaque[size_t(opaqueIndex++) % opaque.size()];
    // Every tenth opaque texture is a BMP, as libraries mix both.
    const bool bmp = !hasAlpha && i % 10 == 0;
    char file[64];
    // The index keeps names unique when a kind comes round again: t000_fairway.bmp,
    // t003_reeds.tga, t010_fairway.bmp. The extension is chosen by the same flags as the format
    // below and must stay in step with it.
    std::snprintf(file, sizeof file, "t%03d_%s.%s", i, k.name, bmp ? "bmp" : "tga");
    const ImageFile format = hasAlpha ? ImageFile::Tga32 : bmp ? ImageFile::Bmp24 : ImageFile::Tga24;
    // A seed per index, so two textures of the same kind do not share one.
    const uint32_t seed = 1000u + static_cast<uint32_t>(i);
    lib.textures.push_back(
        Texture(Pic(file, o.size, format, k.pattern, k.colour, seed), k.typeName, k.typeWord, k.name, k.lies));
  }
  for (int i = 0; i < std::clamp(o.sounds, 0, kMaxIniSounds); ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "s%02d.wav", i);
    // Runs from 220 to 1071 in 24 steps and then repeats. The second frequency is three halves of
    // it in whole numbers, so 257 gives 385.
    const int hz = 220 + 37 * (i % 24);
    lib.sounds.push_back({file, "Bench sound " + std::to_string(i), 22050, hz, hz * 3 / 2, 1000, 10, 12000});
  }
  const int structures = std::clamp(o.structures, 0, kMaxStructures);
  // Without buildings the library has no extras and no grass effect either.
  if (structures > 0) {
    const int side = std::min(o.size, 256);
    const uint32_t walls[] = {0x9A4A32, 0xB8A888, 0x8A8A80, 0xC0B090};
    const uint32_t roofs[] = {0x5A4038, 0x404850, 0x7A3A2A, 0x4A4A3A};
    // Walls and roofs are added in turn, which puts wall i at position 2i of the extras and roof i
    // at 2i + 1. The buildings below depend on that layout, and on the extras being empty before
    // this loop.
    for (int i = 0; i < 4; ++i) {
      lib.extras.push_back(Pic("structures/wall" + std::to_string(i) + ".tga", side, ImageFile::Tga24, Pattern::Brick,
                               walls[i], 500u + static_cast<uint32_t>(i)));
      lib.extras.push_back(Pic("structures/roof" + std::to_string(i) + ".tga", side, ImageFile::Tga24,
                               Pattern::RoofTiles, roofs[i], 600u + static_cast<uint32_t>(i)));
    }
    for (int i = 0; i < structures; ++i) {
      StructurePlan s;
      char file[48];
      std::snprintf(file, sizeof file, "structures/building%02d.obj", i);
      s.file = file;
      // The sizes cycle with different periods, 7, 5, 3 and 4, so the same set of measures returns
      // only after 420 buildings. Building 5, for example, is 650 wide and 300 deep, with walls of
      // 300, a roof of 130 and a grid of 2.
      s.width = 400.0f + 50.0f * float(i % 7);
      s.depth = 300.0f + 40.0f * float(i % 5);
      s.wallHeight = 250.0f + 25.0f * float(i % 3);
      s.roofHeight = 120.0f + 10.0f * float(i % 4);
      s.grid = 2 + i % 5;
      // Four pairs of wall and roof are shared by all buildings: building 5 has i % 4 = 1 and
      // takes positions 2 and 3, which are wall1 and roof1.
      s.wallTexture = lib.extras[size_t(2 * (i % 4))].file;
      s.roofTexture = lib.extras[size_t(2 * (i % 4) + 1)].file;
      lib.structures.push_back(s);
    }
    lib.grassEffects = {Pic("effects/grass_blades.tga", side, ImageFile::Tga32, Pattern::GrassBlades, 0x5E9E3A, 301)};
  }
  return lib;
}

}  // namespace mklibrary
