/*
 * Checks the one set of program switches that the whole program shares: its values at the start,
 * that setters and getters declared in other headers work on the object Switches() returns, and
 * that two scope guards put it back. SwitchesScope restores the whole set, ScopedSwitch a single
 * member. The set outlives a test, so a test that changes it opens a SwitchesScope first.
 */
#include "library/ProgramSwitches.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "library/FileSearch.h"
#include "library/items/Lib3DObject.h"
#include "library/items/TextureOrigin.h"
#include "library/writer/TextureConversion.h"

namespace {

// What the switches are at the program's start.
TEST(ProgramSwitches, StartAsTheProgramStarts) {
  // A new object rather than Switches(), so the values do not depend on what ran earlier in the
  // process.
  const ProgramSwitches start;
  EXPECT_TRUE(start.missingFileQuestion);
  EXPECT_TRUE(start.convertToDds);
  EXPECT_FALSE(start.grassEffect);
  EXPECT_FALSE(start.tournamentTextures || start.terrainTextures || start.structureTextures);
  EXPECT_TRUE(start.reportMissingTextures);
  EXPECT_FALSE(start.installDirMessageShown);
  EXPECT_FALSE(start.textureToolFolderGiven);
}

// The owners' functions read and set the one set of switches.
TEST(ProgramSwitches, TheOwnersFunctionsActOnTheSwitches) {
  SwitchesScope scope;
  EXPECT_TRUE(SetConvertToDDS(false));
  EXPECT_FALSE(Switches().convertToDds);
  SetGrassEffectSwitch(true);
  EXPECT_TRUE(Switches().grassEffect);
  SetMissingFileQuestion(false);
  EXPECT_FALSE(IsMissingFileQuestionOn());
  SetTerrainTextures(true);
  EXPECT_TRUE(GetTextureOrigin().terrain);
  Switches().structureTextures = true;
  EXPECT_TRUE(StructureTextures());
  EXPECT_TRUE(SetReportMissingTextures(false));
  EXPECT_FALSE(Switches().reportMissingTextures);
  SetTextureToolFolder("/opt/tools");
  EXPECT_TRUE(Switches().textureToolFolderGiven);
  EXPECT_EQ(Switches().textureToolFolder, "/opt/tools");
}

TEST(ProgramSwitches, AScopePutsEverySwitchBack) {
  // A copy: a reference would change along with the switches and compare equal to itself.
  const ProgramSwitches before = Switches();
  {
    SwitchesScope scope;
    // Negating the value found makes sure that it really changes.
    SetConvertToDDS(!before.convertToDds);
    SetMissingFileQuestion(!before.missingFileQuestion);
    SetTournamentTextures(true);
    SetReportMissingTextures(!before.reportMissingTextures);
    Switches().installDirMessageShown = true;
    SetTextureToolFolder("/elsewhere");
  }
  const ProgramSwitches& after = Switches();
  EXPECT_EQ(after.convertToDds, before.convertToDds);
  EXPECT_EQ(after.missingFileQuestion, before.missingFileQuestion);
  EXPECT_EQ(after.tournamentTextures, before.tournamentTextures);
  EXPECT_EQ(after.reportMissingTextures, before.reportMissingTextures);
  EXPECT_EQ(after.installDirMessageShown, before.installDirMessageShown);
  EXPECT_EQ(after.textureToolFolderGiven, before.textureToolFolderGiven);
  EXPECT_EQ(after.textureToolFolder, before.textureToolFolder);
}

// One switch for a scope, back on every way out, a thrown one included;
// the other switches keep what the scope did to them.
TEST(ProgramSwitches, AScopedSwitchPutsItsOwnSwitchBack) {
  SwitchesScope scope;
  SetGrassEffectSwitch(false);
  SetMissingFileQuestion(true);
  try {
    // The throw below unwinds this guard before the handler runs, so the switch is false again at
    // the checks after it.
    ScopedSwitch grass(&ProgramSwitches::grassEffect, true);
    EXPECT_TRUE(GetGrassEffectSwitch());
    SetMissingFileQuestion(false);  // as the question's Cancel does
    throw std::runtime_error("abandoned");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(GetGrassEffectSwitch());
  EXPECT_FALSE(IsMissingFileQuestionOn());
  {
    // Each guard restores the value it found: the inner one gives back the outer one's false, not
    // the value from before both.
    ScopedSwitch outer(&ProgramSwitches::convertToDds, false);
    {
      ScopedSwitch inner(&ProgramSwitches::convertToDds, true);
      EXPECT_TRUE(GetConvertToDDS());
    }
    EXPECT_FALSE(GetConvertToDDS());
  }
}

}  // namespace
