// The render flags a texture takes when it is loaded, from its file name,
// its image and where it comes from.
#pragma once

#include <cstdint>

#include "library/items/TextureOrigin.h"
#include "platform/mfc/CString.h"

// Words in a file name (lower-cased) that mark a leaf-like texture, which is
// clamped rather than wrapped.
inline constexpr const char* kLeafNameWords[] = {"branch",  "leaf",   "leaves", "bush",     "frond",
                                                 "cluster", "needle", "lod",    "folliage", "foliage"};
// Of the low byte, a leaf-like texture keeps only Alpha, Border and Non Reflective.
constexpr uint32_t kLeafKeptLowBits = 0x51;

// Whether the file name, ignoring case, contains one of the leaf words.
bool IsLeafTextureName(const CString& fileName);

// The render flags after loading: a leaf-like name keeps only 0x51 of the low
// byte and sets Clamp; Alpha follows the image's alpha channel; then the
// first switch on of tournament, terrain, structures adds Tournament only,
// Allow Gallery to stand or Structure. The caller also sets the type word to
// Other Terrain Texture.
uint32_t AutoRenderFlags(uint32_t flags, const CString& fileName, bool hasAlpha, const TextureOrigin& origin);
