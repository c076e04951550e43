/*
 * Checks the bit tests on a texture's type word and the values of the render flags. The type word
 * decides how many lies a texture has and whether it counts as terrain; FlagsC wraps such a word
 * and can test and set bits in one call.
 */
#include "shared/TextureFlags.h"

#include <gtest/gtest.h>

using namespace TextureTypeFlags;

// Rough and weedrough are decided before sand: a type with both kinds of bit has 3 lies, and sand
// gives 4 only without them. Property bits such as hazard do not change the count.
TEST(TextureFlags, LieCountFollowsTypeWord) {
  struct Case {
    uint32_t type;
    int lies;
    const char* what;
  };
  const Case cases[] = {
      {kSand, 4, "Sand"},
      {kRough, 3, "Rough"},
      {kRough | kSand, 3, "Rough and Sand"},
      {kWeedrough, 3, "Weedrough"},
      {kWeedrough | kSand, 3, "Weedrough and Sand"},
      {kFairway, 1, "Fairway"},
      {kGreen | kHazard, 1, "Green with a property"},
      {kOther, 1, "no type"},
      {kSand | kUnplayable | kDropable, 4, "Sand with properties"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLieCount(c.type), c.lies) << c.what;
}

TEST(TextureFlags, TerrainTexturesHaveASurfaceTypeBit) {
  const uint32_t terrain[] = {kFairway, kRough, kGreen, kSand, kFringe, kWater, kTeeBox, kPath, kOtherTerrain,
                              kWeedrough};
  for (uint32_t t : terrain) EXPECT_TRUE(IsTerrainTexture(t)) << std::hex << t;
  // Property bits alone do not make a terrain texture, and neither do the plain values 0x4000 and
  // 0x40000.
  const uint32_t other[] = {kOther, kUnplayable, kOutOfBounds, kHazard, kDropable, kFreeDrop, kBallDisappears,
                            0x4000, 0x40000};
  for (uint32_t t : other) EXPECT_FALSE(IsTerrainTexture(t)) << std::hex << t;
}

TEST(TextureFlags, FlagsTestAnswersAnyBitAndOrsWhenAsked) {
  FlagsC flags;
  EXPECT_FALSE(flags.Test(kSand));
  EXPECT_EQ(flags.m_flags, 0u);

  // With the second argument true the bits are set as well as tested, so the answer is true
  // although the word was empty.
  EXPECT_TRUE(flags.Test(kSand, true));
  EXPECT_EQ(flags.m_flags, kSand);
  EXPECT_TRUE(flags.Test(kSand | kRough)) << "any of the bits";
  EXPECT_FALSE(flags.Test(kRough));

  EXPECT_TRUE(flags.Test(kHazard | kDropable, true));
  EXPECT_EQ(flags.m_flags, kSand | kHazard | kDropable);
  // A mask of zero has no bit that could match, so the answer is false even when setting, and the
  // word stays as it was.
  EXPECT_FALSE(flags.Test(0, true));
  EXPECT_EQ(flags.m_flags, kSand | kHazard | kDropable);
}

TEST(TextureFlags, RenderFlagBits) {
  using namespace TextureRenderFlags;
  const uint32_t bits[] = {kAlpha,        kWrap,         kMirror,         kClamp,        kBorder,
                           kMirrorOnce,   kNonReflective, kClampU,        kPond,         kStream,
                           kOcean,        kDoubleSided,  kInnerSkydome,   kOuterSkydome, kTournamentOnly,
                           kAllowGallery, kStructure,    kSplashable};
  // The list is in bit order, so the index gives the expected value: kStructure at index 16 must
  // be 0x10000.
  for (size_t i = 0; i < std::size(bits); ++i) EXPECT_EQ(bits[i], 1u << i) << "flag " << i;
  // This flag is bit 19. The list above ends at bit 17, so it has to be checked apart from the
  // loop.
  EXPECT_EQ(kFirstCutSkirt, 0x80000u);
}
