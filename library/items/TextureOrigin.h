// Where the textures being added come from. Add Textures From .obj and the
// structure page switch these on around loading textures; they are off
// otherwise. A loaded texture takes a render flag from them.
#pragma once

struct TextureOrigin {
  bool tournament = false;  // tournament objects: Tournament only
  bool terrain = false;     // terrain: Allow Gallery to stand
  bool structures = false;  // structures: Structure
};

// The three switches as they stand now.
TextureOrigin GetTextureOrigin();

void SetTournamentTextures(bool on);
bool TournamentTextures();
void SetTerrainTextures(bool on);
bool TerrainTextures();
void SetStructureTextures(bool on);
bool StructureTextures();
