/*
 * Works out a texture's render flags in order: leaf names trim the low byte, the image then
 * decides Alpha, and the origin adds at most one flag.
 */
#include "library/items/AutoRenderFlags.h"

#include "shared/TextureFlags.h"

bool IsLeafTextureName(const CString& fileName) {
  CString lower = fileName;
  lower.MakeLower();
  for (const char* word : kLeafNameWords)
    if (lower.Find(word) >= 0) return true;
  return false;
}

uint32_t AutoRenderFlags(uint32_t flags, const CString& fileName, bool hasAlpha, const TextureOrigin& origin) {
  using namespace TextureRenderFlags;
  // Bits above the low byte survive: 0x1FF becomes 0x151 before Clamp is added.
  if (IsLeafTextureName(fileName)) flags = (flags & ~0xFFu) | (flags & kLeafKeptLowBits) | kClamp;
  if (hasAlpha)
    flags |= kAlpha;
  else
    flags &= ~kAlpha;
  if (origin.tournament)
    flags |= kTournamentOnly;
  else if (origin.terrain)
    flags |= kAllowGallery;
  else if (origin.structures)
    flags |= kStructure;
  return flags;
}
