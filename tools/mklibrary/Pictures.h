// The pictures of a generated library, painted with integer arithmetic only
// (and noise from a fixed-seed hash), so the same description gives the same
// pixels on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mklibrary/LibraryPlan.h"

namespace mklibrary {

// Red, green, blue, alpha of every pixel, the top row first.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// The picture's pixels; alpha is 255 everywhere for the formats without it.
Rgba PaintPicture(const PicturePlan& spec);

// Paints the picture and writes it at the path in its format (through the
// image class, so whole or not at all). False with a reason when the size is
// not a positive power of two up to 4096 or the file cannot be written.
bool WritePicture(const PicturePlan& spec, const std::string& path, std::string* error);

}  // namespace mklibrary
