/*
 * Reads and sets the three texture switches directly in the object that Switches() returns,
 * keeping no state here.
 */
#include "library/ProgramSwitches.h"
#include "library/items/TextureOrigin.h"

TextureOrigin GetTextureOrigin() {
  const ProgramSwitches& s = Switches();
  // Filled by position: the order must match the struct's fields, since swapped bools would still
  // compile.
  return TextureOrigin{s.tournamentTextures, s.terrainTextures, s.structureTextures};
}

void SetTournamentTextures(bool on) { Switches().tournamentTextures = on; }
bool TournamentTextures() { return Switches().tournamentTextures; }
void SetTerrainTextures(bool on) { Switches().terrainTextures = on; }
bool TerrainTextures() { return Switches().terrainTextures; }
void SetStructureTextures(bool on) { Switches().structureTextures = on; }
bool StructureTextures() { return Switches().structureTextures; }
