// The two libraries the tool writes: the small example that shows every kind
// of entry, and the large one the benchmark builds.
#pragma once

#include "tools/mklibrary/LibraryPlan.h"

namespace mklibrary {

// Ten terrain textures (two with an alpha mask, one BMP; Sand with four lies,
// Rough with three, the rest with one; one lie with fewer than ten ball
// coefficients; one texture with plain first keys; a lie on "Lie Tee.tga"),
// eight 64x64 indicators shared by several lies, two sounds, a four-texture
// panorama with its bowl and dummy texture, a grass-effect texture and a
// two-texture building.
LibraryPlan ExampleLibrary();

struct BenchOptions {
  int textures = 200;    // 1 to 255; every fourth has an alpha mask
  int sounds = 50;       // 0 to 255
  int structures = 20;   // 0 to 1000
  int size = 512;        // the textures' side, a power of two from 64 to 4096
};
constexpr int kMaxIniTextures = 255;
constexpr int kMaxIniSounds = 255;
constexpr int kMaxStructures = 1000;
constexpr int kMinSide = 64;
constexpr int kMaxSide = 4096;

LibraryPlan BenchLibrary(const BenchOptions& options);

}  // namespace mklibrary
