// The game's built-in sounds that the editor offers: ObjectSoundTable for
// impacts on objects (collision rectangles), TerrainSoundTable for lies on
// terrain. Each entry is a SoundRefC with the game's sound number and the
// string table's name; its position in the table is its list index.
#pragma once

#include <cstdint>
#include <vector>

#include "library/items/SoundRef.h"
#include "platform/win/Types.h"

// One built-in sound: the game's number (-1 for "None") and its name's string id.
struct BuiltinSoundDef {
  int32_t soundId;
  UINT stringId;
};

inline constexpr BuiltinSoundDef kObjectSoundDefs[] = {
    {-1, 61224},  {800, 61225}, {801, 61226}, {802, 61227}, {804, 61229}, {805, 61230},
    {806, 61231}, {807, 61232}, {808, 61233}, {809, 61234}, {810, 61235}, {812, 61237},
    {813, 61238}, {814, 61239}, {815, 61240}, {816, 61241},
};

inline constexpr BuiltinSoundDef kTerrainSoundDefs[] = {
    {-1, 61224},  {902, 61247}, {903, 61248}, {904, 61249}, {906, 61251},
    {907, 61252}, {908, 61253}, {910, 61255}, {911, 61256}, {912, 61257},
    {914, 61259}, {915, 61260}, {916, 61261}, {918, 61263}, {919, 61264},
};

// The tables, built on first use and kept until the process ends, so pointers
// to their entries stay valid.
const std::vector<SoundRefC>& ObjectSoundTable();
const std::vector<SoundRefC>& TerrainSoundTable();
// The object table when `objectTable` is set, else the terrain table.
const std::vector<SoundRefC>& GetSoundTable(bool objectTable);

// The index of the entry with that sound number, -1 when the table has none.
int FindSoundTableIndex(const std::vector<SoundRefC>& table, int32_t soundId);
