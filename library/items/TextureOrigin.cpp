#include "library/items/TextureOrigin.h"

namespace {
// The program runs its commands on one thread; no locking is needed.
TextureOrigin g_origin;
}  // namespace

TextureOrigin GetTextureOrigin() { return g_origin; }

void SetTournamentTextures(bool on) { g_origin.tournament = on; }
bool TournamentTextures() { return g_origin.tournament; }
void SetTerrainTextures(bool on) { g_origin.terrain = on; }
bool TerrainTextures() { return g_origin.terrain; }
void SetStructureTextures(bool on) { g_origin.structures = on; }
bool StructureTextures() { return g_origin.structures; }
