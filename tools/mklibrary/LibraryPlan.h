// What a generated library holds: its pictures, lies, sounds, panorama and
// structures, described as data. WriteLibrary (Write.h) turns a description
// into files and a library ini; Libraries.h has the two descriptions the tool
// knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mklibrary {

// How a picture is stored.
enum class ImageFile {
  Tga24,  // true colour, no alpha
  Tga32,  // true colour with an alpha mask
  Bmp24,  // a Windows bitmap, no alpha
};

// What a picture shows (Pictures.cpp paints each).
enum class Pattern {
  Fairway,      // mown grass with light and dark stripes
  Rough,        // long grass in coarse tufts
  Green,        // fine short grass
  Fringe,       // between fairway and green
  TeeBox,       // short grass with a few divots
  Sand,         // grain with wind ripples
  Water,        // bands of small waves
  Path,         // gravel
  Reeds,        // blades on a transparent ground (alpha)
  Leaves,       // leaf shapes on a transparent ground (alpha)
  GrassBlades,  // short dense blades on a transparent ground (alpha)
  Indicator,    // a lie indicator: a ball on a coloured disk (alpha)
  Sky,          // one sector of a panorama: sky over a line of hills
  Bowl,         // the panorama's floor
  Checker,      // two-colour checks
  Brick,        // brick courses with mortar
  RoofTiles,    // overlapping roof tiles
};

struct PicturePlan {
  std::string file;  // relative to the library folder, "/" separated
  int width = 0;
  int height = 0;
  ImageFile format = ImageFile::Tga24;
  Pattern pattern = Pattern::Fairway;
  uint32_t colour = 0x808080;  // 0xRRGGBB the pattern starts from
  uint32_t seed = 1;           // varies the pattern's noise
  int variant = 0;             // a pattern's own choice (sector number, indicator mark)
};

// One lie of a terrain texture: the indexed keys "Indicator[n]", "Lie Text[n]",
// "coefs[n]" and "sound[n]" of the texture's section; an empty text leaves
// its key out.
struct LiePlan {
  std::string indicator;  // a picture of LibraryPlan::indicators, by file name
  std::string text;
  std::string coefs;  // comma-separated ball coefficients
  int sound = -1;     // built-in terrain sound id; -1: no key
};

struct TexturePlan {
  PicturePlan picture;  // a file in the library folder itself
  std::string typeName;  // the type of the "Terrain Textures" entry
  uint32_t typeWord = 0;  // "info[0]": the surface type and play bits
  std::string description;
  uint32_t renderProps = 0;  // "RenderProps"; 0: no key
  std::vector<LiePlan> lies;
  bool plainFirstKeys = false;  // entry 0 of each indexed key as plain "K", not "K[0]"

};

// A mono 16-bit PCM tone: a frequency that glides to another, under an
// envelope that rises for attackMs and then decays to silence.
struct SoundPlan {
  std::string file;  // in the sounds folder
  std::string description;
  int sampleRate = 22050;
  int startHz = 440;
  int endHz = 440;
  int milliseconds = 500;
  int attackMs = 10;
  int amplitude = 12000;  // peak sample value
};

struct PanoramaPlan {
  std::vector<PicturePlan> sectors;  // in the library folder
  PicturePlan bowl;
  std::optional<PicturePlan> dummy;
  std::string aspectRatio = "-1.0";
  std::string bearing = "0.0";
  std::string height = "100.0";
  std::string yShift = "0.0";
};

// A small building as an OBJ mesh: a box of walls under a pitched roof, each
// face of the walls split into a grid so that bigger buildings have more
// faces. Its two textures are pictures of LibraryPlan::extras.
struct StructurePlan {
  std::string file;  // relative to the library folder
  float width = 600.0f;
  float depth = 400.0f;
  float wallHeight = 300.0f;
  float roofHeight = 150.0f;
  int grid = 1;  // wall faces split into grid x grid quads
  float x = 0.0f, y = 0.0f, z = 0.0f;  // where the middle of its floor stands
  std::string wallTexture;
  std::string roofTexture;
};

struct LibraryPlan {
  std::string guid;
  std::string name;
  std::vector<std::string> comment;  // lines on top of the ini
  std::vector<TexturePlan> textures;    // "Terrain Textures" 0, 1, ...
  std::vector<PicturePlan> indicators;  // in the indicator folder
  std::vector<SoundPlan> sounds;        // "Sound0", "Sound1", ...
  std::optional<PanoramaPlan> panorama;
  // Pictures the ini does not name: grass-effect textures and structure
  // textures, listed in the manifest.
  std::vector<PicturePlan> grassEffects;
  std::vector<PicturePlan> extras;
  std::vector<StructurePlan> structures;
};

// The folders inside a library folder.
constexpr const char* kIndicatorFolder = "indicators";
constexpr const char* kSoundFolder = "sounds";
constexpr const char* kIniName = "library.ini";
constexpr const char* kManifestName = "manifest.txt";

}  // namespace mklibrary
