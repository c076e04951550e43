/*
 * Runs GetTextureType over a table of texts and expects a bit index from 0 to 9, or -1 for what it
 * does not know. Names must match whole, in either case; numbers are bare digits, so "07" gives 7
 * while signs, spaces, "10" and null are refused.
 */
#include "platform/coursedata/TextureType.h"

#include <gtest/gtest.h>

TEST(TextureType, NamesAndNumbersGiveTheBitIndex) {
  struct Case {
    const char* text;
    int type;
  };
  const Case cases[] = {
      {"fairway", 0},      {"rough", 1},     {"green", 2},  {"sand", 3},       {"fringe", 4},
      {"unplayable", 5},   {"water", 6},     {"out of bounds", 7}, {"hazard", 8}, {"dropable", 9},
      {"Fairway", 0},      {"WATER", 6},     {"Out Of Bounds", 7}, {"DrOpAbLe", 9},
      {"0", 0},            {"6", 6},         {"9", 9},      {"07", 7},
      {"10", -1},          {"-1", -1},       {"+3", -1},    {" 3", -1},        {"3 ", -1},
      {"", -1},            {"bogus", -1},    {"droppable", -1}, {"outofbounds", -1}, {" water", -1},
      {"teebox", -1},      {"weedrough", -1}, {"999999999999", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(GetTextureType(c.text), c.type) << '"' << c.text << '"';
  EXPECT_EQ(GetTextureType(nullptr), -1);
}
