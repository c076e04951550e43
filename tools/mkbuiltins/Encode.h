// The stored forms of the built-in pictures: packed bitmaps as a bitmap
// resource holds them (40-byte info header, colour table, bottom-up rows of
// 4-byte multiples, no file header) and complete 32-bit TGA files.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkbuiltins/Raster.h"

namespace mkbuiltins {

// 8-bit RGBA pixels, rows top first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

struct PaletteColour {
  uint8_t r, g, b;
};

// Steps colours from one colour to another, both ends included.
struct Ramp {
  Rgba from, to;
  int steps;
};
std::vector<PaletteColour> RampPalette(const std::vector<Ramp>& ramps);

constexpr int kInfoHeaderSize = 40;
constexpr int kTgaHeaderSize = 18;
constexpr int kTgaFooterSize = 26;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaEightAlphaBitsBottomUp = 8;

// Bytes of one stored row: width x bits rounded up to 4 bytes.
int DibStride(int width, int bitCount);

// An 8-bit packed bitmap: every pixel becomes its nearest palette entry
// (first entry on a tie). The used-colour count is written as the palette's
// size, or 0 for a full 256-entry palette.
std::vector<uint8_t> EncodeDib8(const Image& image, const std::vector<PaletteColour>& palette);
// A 24-bit packed bitmap without colour table; alpha is dropped.
std::vector<uint8_t> EncodeDib24(const Image& image);
// A TGA file: type 2, 32 bits, descriptor 8 (rows bottom first), TGA 2.0
// footer without extension or developer area.
std::vector<uint8_t> EncodeTga32(const Image& image);

// A .bmp file of a packed bitmap (file header in front), for previews.
std::vector<uint8_t> BmpFileOf(const std::vector<uint8_t>& dib);

}  // namespace mkbuiltins
