/*
 * Checks the ball preset table against a second copy of its numbers written out here: 24 fixed
 * entries and one slot the user can store into. Tests read an entry by index through GetBallPreset
 * into a LieCoefsC, then compare the coefficients or hand the set to BallPresetTable::Find to get
 * an index back. The user-defined slot is static state that outlives a test, so tests that store
 * into it hold a guard that restores it.
 */
#include "library/items/BallPresets.h"

#include <gtest/gtest.h>

#include "resources/StringTable.h"

namespace {
// The order of values must follow the LieCoefsC indices, since values[k] is compared with
// coefs[k].
struct PresetCase {
  const char* name;
  float values[10];
};

// Every preset as the ball sheet lists it.
const PresetCase kPresets[24] = {
    {"Fairway", {0.95f, 0.95f, 0.09f, 0.25f, 0.7f, 0.7f, 0.375f, 0.3f, 60, 0.2f}},
    {"Tee Box", {1, 1, 0.07f, 0.25f, 0.7f, 0.7f, 0.375f, 0.25f, 36, 0.2f}},
    {"Fringe", {0.95f, 0.95f, 0.07f, 0.25f, 0.7f, 0.7f, 0.375f, 0.25f, 48, 0.2f}},
    {"Green", {0.975f, 0.975f, 0.07f, 0.25f, 0.7f, 0.7f, 0.375f, 0.2f, 36, 0.2f}},
    {"Water", {0.3f, 0.3f, 0.001f, 0.01f, 0.7f, 0.7f, 0.375f, 10, 0.01f, 0.2f}},
    {"Bunker Sand - Medium", {0.5f, 0.9f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5, 0.3f}},
    {"Bunker Sand - Light", {0.6f, 0.93f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5, 0.3f}},
    {"Bunker Sand -Deep", {0.4f, 0.6f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5, 0.3f}},
    {"Bunker Sand - Plugged", {0.3f, 0.5f, 0.008f, 0.05f, 0.6f, 0.6f, 0.375f, 1.8f, 5, 0.3f}},
    {"Rough - Medium", {0.8f, 0.7f, 0.06f, 0.15f, 0.725f, 0.725f, 0.375f, 0.9f, 40, 0.3f}},
    {"Rough - Light", {0.9f, 0.7f, 0.06f, 0.15f, 0.725f, 0.725f, 0.375f, 0.9f, 40, 0.3f}},
    {"Rough - Deep", {0.7f, 0.7f, 0.06f, 0.15f, 0.725f, 0.725f, 0.375f, 0.9f, 40, 0.3f}},
    {"Weed Rough - Medium", {0.7f, 0.6f, 0.03f, 0.1f, 0.75f, 0.75f, 0.375f, 2.5f, 26, 0.4f}},
    {"Weed Rough - Light", {0.8f, 0.6f, 0.03f, 0.1f, 0.75f, 0.75f, 0.375f, 2.5f, 26, 0.4f}},
    {"Weed Rough - Deep", {0.6f, 0.6f, 0.03f, 0.1f, 0.75f, 0.75f, 0.375f, 2.5f, 26, 0.4f}},
    {"Wood", {0.9f, 0.9f, 0.1f, 0.35f, 0.7f, 0.7f, 0.375f, 0.1f, 100, 0.2f}},
    {"Cement", {1, 1, 0.69f, 0.8f, 0.9f, 0.9f, 0.375f, 0.07f, 600, 0}},
    {"Flowers", {0.55f, 0.55f, 0.04f, 0.35f, 0.75f, 0.75f, 0.375f, 1.3f, 23, 0.3f}},
    {"Rock", {0.75f, 0.75f, 0.69f, 0.65f, 0.65f, 0.65f, 0.375f, 0.1f, 100, 0}},
    {"Woodchips", {0.65f, 0.65f, 0.04f, 0.35f, 0.75f, 0.75f, 0.375f, 1.3f, 23, 0.3f}},
    {"Metal", {1, 1, 0.25f, 0.7f, 0.65f, 0.65f, 0.375f, 0.07f, 600, 0.1f}},
    {"Glass", {0.85f, 1, 0.19f, 0.35f, 0.65f, 0.65f, 0.375f, 0.05f, 150, 0.2f}},
    {"Stucco", {1, 1, 0.2f, 0.65f, 0.7f, 0.7f, 0.375f, 0.15f, 350, 0.1f}},
    {"Dirt", {1, 1, 0.2f, 0.75f, 0.8f, 0.8f, 0.375f, 0.15f, 80, 0.2f}},
};

// Puts the user-defined entry back as the process starts with it.
class UserPresetGuard {
public:
  // Running in the destructor restores Fairway on every way out of the test, so the check of the
  // slot's starting value does not depend on the order of tests.
  ~UserPresetGuard() { BallPresetTable::SetUserDefined(BallPresetTable::Entry(BallPresetTable::kFairway)); }
};
}  // namespace

TEST(BallPresets, FixedEntriesHoldTheirSinglePrecisionValues) {
  for (int i = 0; i < 24; ++i) {
    LieCoefsC coefs;
    GetBallPreset(coefs, i);
    // The comparison is exact, so a coefficient one rounding step away from its float literal
    // fails.
    for (int k = 0; k < LieCoefsC::kCount; ++k)
      EXPECT_EQ(coefs[k], kPresets[i].values[k]) << kPresets[i].name << " coefficient " << k;
  }
}

TEST(BallPresets, EntriesAreNamedByStringsFrom61290) {
  for (int i = 0; i < 24; ++i) {
    // The string ids run on with the index: entry 9, Rough - Medium, has id 61299.
    EXPECT_EQ(BallPresetTable::NameId(i), 61290u + static_cast<UINT>(i));
    EXPECT_EQ(LoadStringId(BallPresetTable::NameId(i)), kPresets[i].name) << "entry " << i;
  }
  EXPECT_EQ(LoadStringId(BallPresetTable::NameId(BallPresetTable::kUserDefined)), "(user defined)");
}

TEST(BallPresets, UserDefinedStartsAsFairwayAndKeepsWhatIsStored) {
  UserPresetGuard guard;
  EXPECT_EQ(BallPresetTable::Entry(BallPresetTable::kUserDefined), BallPresetTable::Entry(0));

  LieCoefsC custom;
  // Rough - Medium with 0.85 in place of 0.8 equals no fixed entry, so the values read back can
  // come from the user slot alone.
  GetBallPreset(custom, 9);
  custom[LieCoefsC::kClubVelocity] = 0.85f;
  BallPresetTable::SetUserDefined(custom);
  LieCoefsC back;
  GetBallPreset(back, BallPresetTable::kUserDefined);
  for (int k = 0; k < LieCoefsC::kCount; ++k) EXPECT_EQ(back[k], custom[k]);
  // The fixed entries are untouched.
  LieCoefsC fairway;
  GetBallPreset(fairway, 0);
  EXPECT_EQ(fairway[LieCoefsC::kClubVelocity], 0.95f);
}

TEST(BallPresets, FindAnswersTheFirstEqualEntry) {
  UserPresetGuard guard;
  LieCoefsC coefs;
  GetBallPreset(coefs, 0);
  // Two entries are equal here, index 0 and the user slot, and the lower index has to win.
  EXPECT_EQ(BallPresetTable::Find(coefs), 0) << "Fairway before the user-defined copy of it";

  GetBallPreset(coefs, 9);  // Rough - Medium
  // Medium and Light rough differ in this coefficient alone, 0.8 against 0.9, so the change turns
  // entry 9 into entry 10.
  coefs[LieCoefsC::kClubVelocity] = 0.9f;
  EXPECT_EQ(BallPresetTable::Find(coefs), 10) << "Rough - Light";

  coefs[LieCoefsC::kClubVelocity] = 0.85f;
  // No entry has 0.85 with the other rough values until the set is stored in the user slot.
  EXPECT_EQ(BallPresetTable::Find(coefs), -1);
  BallPresetTable::SetUserDefined(coefs);
  EXPECT_EQ(BallPresetTable::Find(coefs), BallPresetTable::kUserDefined);

  GetBallPreset(coefs, 5);
  coefs[LieCoefsC::kTerrainDeformation] += 0.00005f;
  EXPECT_EQ(BallPresetTable::Find(coefs), 5) << "within the tolerance";
}
