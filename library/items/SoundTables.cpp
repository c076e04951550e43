/*
 * Turns each constant sound list into a table of SoundRefC on its first request, and finds entries
 * by sound number with a linear search.
 */
#include "library/items/SoundTables.h"

#include <span>

namespace {
std::vector<SoundRefC> Build(std::span<const BuiltinSoundDef> defs) {
  std::vector<SoundRefC> table;
  table.reserve(defs.size());
  for (const BuiltinSoundDef& def : defs) table.emplace_back(def.soundId, def.stringId);
  return table;
}
}  // namespace

const std::vector<SoundRefC>& ObjectSoundTable() {
  static const std::vector<SoundRefC> table = Build(kObjectSoundDefs);
  return table;
}

const std::vector<SoundRefC>& TerrainSoundTable() {
  static const std::vector<SoundRefC> table = Build(kTerrainSoundDefs);
  return table;
}

const std::vector<SoundRefC>& GetSoundTable(bool objectTable) {
  return objectTable ? ObjectSoundTable() : TerrainSoundTable();
}

// The first match wins. In the object table 804 gives 4 and 803 gives -1, while searching for -1
// gives 0, the "None" entry.
int FindSoundTableIndex(const std::vector<SoundRefC>& table, int32_t soundId) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].GetId() == soundId) return static_cast<int>(i);
  return -1;
}
