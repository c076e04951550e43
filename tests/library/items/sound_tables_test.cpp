/*
 * Pins the object and terrain sound tables to their exact ids, names and order, and checks the
 * search by id. The order matters because FindSoundTableIndex returns a position, so an inserted
 * or moved row shifts the indices after it. Both tables start with "None", whose id is -1 and
 * whose index is 0; an index of -1 means instead that the id was not found.
 */
#include "library/items/SoundTables.h"

#include <gtest/gtest.h>

namespace {
struct Row {
  int32_t id;
  const char* name;
};

// The ids have gaps, such as 803 and 811, so an index can't be computed from an id: 816 sits at
// index 15, not 17.
const Row kObjectRows[] = {
    {-1, "None"},
    {800, "Thick Evergreen"},
    {801, "Solid Tree Trunk"},
    {802, "Sparse Evergreen"},
    {804, "Metal Rod (pin)"},
    {805, "Small tree Branches"},
    {806, "Sparse Deciduous Tree"},
    {807, "Thick Deciduous Tree"},
    {808, "Wood Board (slab)"},
    {809, "Wood Pole"},
    {810, "Plastic"},
    {812, "Glass Breaking"},
    {813, "Concrete"},
    {814, "Aluminum"},
    {815, "Clubs rattling"},
    {816, "Rubber"},
};

const Row kTerrainRows[] = {
    {-1, "None"},          {902, "Green"},     {903, "Water"},          {904, "Sand"},
    {906, "Solid Wood"},   {907, "Asphalt"},   {908, "Concrete"},       {910, "Shrub (deciduous)"},
    {911, "Rock"},         {912, "Aluminum"},  {914, "Evergreen Shrubs"}, {915, "Glass Breaking"},
    {916, "Hard Plastic"}, {918, "Dirt"},      {919, "Pipe"},
};

template <size_t N>
void ExpectTable(const std::vector<SoundRefC>& table, const Row (&rows)[N]) {
  // N comes from the expected array. The assertion ends the helper on a size mismatch, before the
  // loop could index past a shorter table.
  ASSERT_EQ(table.size(), N);
  for (size_t i = 0; i < N; ++i) {
    EXPECT_EQ(table[i].GetId(), rows[i].id) << "entry " << i;
    EXPECT_EQ(table[i].GetName(), rows[i].name) << "entry " << i;
    EXPECT_EQ(table[i].GetPath(), "") << "entry " << i;
  }
}
}  // namespace

TEST(SoundTables, ObjectTableListsItsSoundsInOrder) { ExpectTable(ObjectSoundTable(), kObjectRows); }

TEST(SoundTables, TerrainTableListsItsSoundsInOrder) { ExpectTable(TerrainSoundTable(), kTerrainRows); }

TEST(SoundTables, TablesAreBuiltOnceAndChosenByFlag) {
  // Comparing addresses shows that repeated calls return the same table and not an equal copy.
  EXPECT_EQ(&ObjectSoundTable(), &ObjectSoundTable());
  EXPECT_EQ(&GetSoundTable(true), &ObjectSoundTable());
  EXPECT_EQ(&GetSoundTable(false), &TerrainSoundTable());
}

TEST(SoundTables, FindByIdGivesTheListIndex) {
  struct Case {
    bool object;
    int32_t id;
    int index;
  };
  const Case cases[] = {
      {true, -1, 0},    {true, 800, 1},    {true, 816, 15},  {true, 803, -1},  {true, 902, -1},
      {false, -1, 0},   {false, 902, 1},   {false, 919, 14}, {false, 905, -1}, {false, 800, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindSoundTableIndex(GetSoundTable(c.object), c.id), c.index)
        << (c.object ? "object" : "terrain") << " id " << c.id;
}
