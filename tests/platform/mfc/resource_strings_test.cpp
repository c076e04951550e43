/*
 * Checks string lookup by id through a replaceable table function. The fixture removes the
 * installed table before each test and puts it back afterwards, since the table is shared by the
 * whole program.
 */
#include "platform/mfc/ResourceStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* OnlySeven(UINT id) { return id == 7 ? "seven" : nullptr; }

// Puts the table installed before the test back.
class ResourceStrings : public ::testing::Test {
protected:
  void TearDown() override { SetStringTable(m_before); }
  // Runs while the fixture is built: SetStringTable returns the table it replaces, which is kept
  // for TearDown.
  StringTableLookup m_before = SetStringTable(nullptr);
};

TEST_F(ResourceStrings, LookupsReadTheInstalledTable) {
  EXPECT_EQ(SetStringTable(&OnlySeven), nullptr);
  EXPECT_STREQ(FindStringText(7), "seven");
  EXPECT_EQ(LoadStringId(7).str(), "seven");
  // A missing id gives null here, but an empty string from LoadStringId.
  EXPECT_EQ(FindStringText(8), nullptr);
  EXPECT_EQ(LoadStringId(8).str(), "");
  EXPECT_EQ(SetStringTable(nullptr), &OnlySeven);
}

TEST_F(ResourceStrings, WithoutATableEveryIdIsMissing) {
  EXPECT_EQ(FindStringText(ids::kAppTitle), nullptr);
  EXPECT_EQ(LoadStringId(ids::kAppTitle).str(), "");
}

TEST_F(ResourceStrings, TheTestProgramsReadTheProgramsTable) {
  // Every test program installs the string table before its tests run.
  SetStringTable(m_before);
  ASSERT_NE(m_before, nullptr);
  EXPECT_EQ(LoadStringId(ids::kAppTitle).str(), "Tallowmere");
  EXPECT_EQ(LoadStringId(ids::kErrorCaption).str(), "Error");
}

}  // namespace
