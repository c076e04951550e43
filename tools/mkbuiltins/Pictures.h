// The built-in pictures, each drawn the same way on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkbuiltins/Encode.h"

namespace mkbuiltins {

// The 64 x 64 lie-indicator icon of a lie resource id, with its alpha mask;
// an empty image for an id that is not a lie.
Image DrawLie(unsigned id);

// The stored bitmaps, as packed bitmaps.
std::vector<uint8_t> InvalidBitmap();   // 64 x 64, 8 bits: "missing picture"
std::vector<uint8_t> SoundThumbnail();  // 40 x 47, 8 bits: a speaker
std::vector<uint8_t> WaterMask();       // 256 x 768, 8 bits: a grey gradient
std::vector<uint8_t> GrassStrip();      // 64 x 768, 24 bits
std::vector<uint8_t> PanThumb();        // 483 x 51, 8 bits: a panorama strip
std::vector<uint8_t> Pole();            // 8 x 512, 8 bits: a flag pole
std::vector<uint8_t> Hole(int variant);  // 9 x 5, 8 bits: 1 or 2

// The generic low-detail tree: two crossed upright quads, one texture.
std::string GenericLowTreeObj();

}  // namespace mkbuiltins
