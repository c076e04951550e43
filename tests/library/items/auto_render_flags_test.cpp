/*
 * Checks how a texture's render flags are derived from its given flags, its file name, whether its
 * image has alpha, and where it comes from. A leaf-like name forces clamped addressing, the alpha
 * bit follows the image, and at most one origin flag is added. The origin is passed in as a value,
 * which the last test takes from program-wide switches.
 */
#include "library/items/AutoRenderFlags.h"

#include <gtest/gtest.h>

#include "shared/TextureFlags.h"

using namespace TextureRenderFlags;

namespace {
const TextureOrigin kNoOrigin{};
// Every bit of the low byte, and a few higher ones that must survive.
constexpr uint32_t kAllLow = 0xFF;
constexpr uint32_t kHigh = kPond | kDoubleSided | kSplashable;
}  // namespace

TEST(AutoRenderFlags, LeafNamesAreClampedAndKeepOnlyMaskedLowBits) {
  for (const char* name : {"OakLeaves01.tga", "Lodge.tga"}) {
    // Of the low byte only alpha, border and non-reflective stay. The address modes all give way
    // to clamp, and the higher bits pass through unchanged.
    uint32_t flags = AutoRenderFlags(kAllLow | kHigh, name, true, kNoOrigin);
    EXPECT_EQ(flags, kAlpha | kBorder | kNonReflective | kClamp | kHigh) << name;
    EXPECT_FALSE(flags & (kWrap | kMirror | kMirrorOnce | kClampU)) << name;
  }
  EXPECT_EQ(AutoRenderFlags(kWrap, "OakLeaves01.tga", false, kNoOrigin), kClamp);
}

TEST(AutoRenderFlags, EveryLeafWordCountsIgnoringCase) {
  const char* names[] = {"BigBRANCH.tga", "leaf.tga",   "LEAVES.TGA",  "Bush2.tga", "fern_frond.bmp",
                         "Cluster.tga",   "pineNeedle.tga", "treeLOD.tga", "Folliage.tga", "foliage.tga"};
  // A word counts anywhere in the name and in any case, as in "BigBRANCH.tga", and the spelling
  // "Folliage" counts too.
  for (const char* name : names) {
    EXPECT_TRUE(IsLeafTextureName(name)) << name;
    EXPECT_EQ(AutoRenderFlags(kWrap, name, false, kNoOrigin), kClamp) << name;
  }
}

TEST(AutoRenderFlags, OtherNamesKeepTheirAddressMode) {
  // "lea" and "lo_d" are near misses: a leaf word must appear whole and unbroken.
  for (const char* name : {"grass01.tga", "Rock.tga", "lea.tga", "lo_d.tga"}) {
    EXPECT_FALSE(IsLeafTextureName(name)) << name;
    EXPECT_EQ(AutoRenderFlags(kWrap | kMirror | kClampU, name, false, kNoOrigin), kWrap | kMirror | kClampU)
        << name;
  }
}

TEST(AutoRenderFlags, AlphaFollowsTheImage) {
  EXPECT_EQ(AutoRenderFlags(kWrap, "grass.tga", true, kNoOrigin), kWrap | kAlpha);
  // The image overrules the incoming flag: an alpha bit already set is cleared when the image has
  // no alpha.
  EXPECT_EQ(AutoRenderFlags(kWrap | kAlpha, "grass.tga", false, kNoOrigin), kWrap);
  EXPECT_EQ(AutoRenderFlags(kWrap | kAlpha, "leaf.tga", false, kNoOrigin), kClamp) << "a kept Alpha is cleared too";
}

TEST(AutoRenderFlags, FirstOriginSwitchOnDecides) {
  struct Case {
    TextureOrigin origin;
    uint32_t added;
  };
  // Tournament comes before terrain, and terrain before structures. With all three on, only the
  // tournament flag is added.
  const Case cases[] = {
      {{false, false, false}, 0},
      {{true, false, false}, kTournamentOnly},
      {{false, true, false}, kAllowGallery},
      {{false, false, true}, kStructure},
      {{true, true, true}, kTournamentOnly},
      {{true, false, true}, kTournamentOnly},
      {{false, true, true}, kAllowGallery},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoRenderFlags(kWrap, "grass.tga", false, c.origin), kWrap | c.added)
        << c.origin.tournament << c.origin.terrain << c.origin.structures;
}

TEST(TextureOrigin, SwitchesAreOffUntilSetAndIndependent) {
  // This expects that nothing run earlier in the same process left a switch on.
  TextureOrigin now = GetTextureOrigin();
  EXPECT_FALSE(now.tournament);
  EXPECT_FALSE(now.terrain);
  EXPECT_FALSE(now.structures);

  SetTerrainTextures(true);
  EXPECT_TRUE(TerrainTextures());
  EXPECT_FALSE(TournamentTextures());
  EXPECT_FALSE(StructureTextures());
  SetStructureTextures(true);
  SetTournamentTextures(true);
  now = GetTextureOrigin();
  EXPECT_TRUE(now.tournament && now.terrain && now.structures);
  EXPECT_EQ(AutoRenderFlags(0, "x.tga", false, GetTextureOrigin()), kTournamentOnly);

  // Switching off one origin at a time lets the next in rank show: gallery, then structure, then
  // none. It also leaves the switches off for later tests, and since the checks are EXPECTs, a
  // failed one does not skip this.
  SetTournamentTextures(false);
  EXPECT_EQ(AutoRenderFlags(0, "x.tga", false, GetTextureOrigin()), kAllowGallery);
  SetTerrainTextures(false);
  EXPECT_EQ(AutoRenderFlags(0, "x.tga", false, GetTextureOrigin()), kStructure);
  SetStructureTextures(false);
  EXPECT_EQ(AutoRenderFlags(0, "x.tga", false, GetTextureOrigin()), 0u);
}
