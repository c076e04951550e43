// The words of a texture: its surface type and play properties
// (TextureTypeFlags) and its render flags (TextureRenderFlags), and the rules
// that read them.
#pragma once

#include <cstdint>

// Surface types (one is chosen) and play properties (independent bits).
namespace TextureTypeFlags {
constexpr uint32_t kOther = 0;  // not a terrain texture
constexpr uint32_t kFairway = 0x1;
constexpr uint32_t kRough = 0x2;
constexpr uint32_t kGreen = 0x4;
constexpr uint32_t kSand = 0x8;
constexpr uint32_t kFringe = 0x10;
constexpr uint32_t kWater = 0x40;
constexpr uint32_t kTeeBox = 0x1000;
constexpr uint32_t kPath = 0x2000;
constexpr uint32_t kOtherTerrain = 0x20000;
constexpr uint32_t kWeedrough = 0x80000000u;

constexpr uint32_t kUnplayable = 0x20;
constexpr uint32_t kOutOfBounds = 0x80;
constexpr uint32_t kHazard = 0x100;
constexpr uint32_t kDropable = 0x200;
constexpr uint32_t kFreeDrop = 0x400;
constexpr uint32_t kBallDisappears = 0x800;

// Every terrain surface type.
constexpr uint32_t kTerrainMask = 0x8002305fu;
static_assert(kTerrainMask ==
              (kFairway | kRough | kGreen | kSand | kFringe | kWater | kTeeBox | kPath | kOtherTerrain | kWeedrough));
}  // namespace TextureTypeFlags

namespace TextureRenderFlags {
constexpr uint32_t kAlpha = 0x1;
constexpr uint32_t kWrap = 0x2;
constexpr uint32_t kMirror = 0x4;
constexpr uint32_t kClamp = 0x8;
constexpr uint32_t kBorder = 0x10;
constexpr uint32_t kMirrorOnce = 0x20;
constexpr uint32_t kNonReflective = 0x40;
constexpr uint32_t kClampU = 0x80;
constexpr uint32_t kPond = 0x100;
constexpr uint32_t kStream = 0x200;
constexpr uint32_t kOcean = 0x400;
constexpr uint32_t kDoubleSided = 0x800;
constexpr uint32_t kInnerSkydome = 0x1000;
constexpr uint32_t kOuterSkydome = 0x2000;
constexpr uint32_t kTournamentOnly = 0x4000;
constexpr uint32_t kAllowGallery = 0x8000;
constexpr uint32_t kStructure = 0x10000;
constexpr uint32_t kSplashable = 0x20000;
constexpr uint32_t kFirstCutSkirt = 0x80000;
}  // namespace TextureRenderFlags

// A 32-bit flag word, stored as its 4 raw bytes.
struct FlagsC {
  uint32_t m_flags = 0;

  // Whether any of the bits is set; with `set`, the bits are ORed in first.
  bool Test(uint32_t bits, bool set = false) {
    if (set) m_flags |= bits;
    return (m_flags & bits) != 0;
  }
};
static_assert(sizeof(FlagsC) == 4);

// How many of a texture's four lies are used: 3 for Rough or Weedrough, else
// 4 for Sand, else 1.
int GetLieCount(uint32_t typeFlags);
// Whether the type word holds any terrain surface type (the editor's pages
// list such textures as terrain textures).
bool IsTerrainTexture(uint32_t typeFlags);
