#include "shared/TextureFlags.h"

int GetLieCount(uint32_t typeFlags) {
  using namespace TextureTypeFlags;
  if (typeFlags & (kRough | kWeedrough)) return 3;
  if (typeFlags & kSand) return 4;
  return 1;
}

bool IsTerrainTexture(uint32_t typeFlags) { return (typeFlags & TextureTypeFlags::kTerrainMask) != 0; }
