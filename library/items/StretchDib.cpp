// Area-averaging resampler standing in for a halftone StretchDIBits into a
// memory bitmap. Coordinates are kept as exact integers: source column j
// covers [j * W, (j + 1) * W) and destination column X covers
// [X * sw, (X + 1) * sw) on one scale, so every weight is a whole number and
// the result does not depend on floating-point rounding.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "library/items/LibBmp.h"

namespace {

struct Span {
  int source;       // source column or row
  uint64_t weight;  // overlap on the common scale
};

// For each of `count` destination cells, the source cells it covers and how much.
std::vector<std::vector<Span>> Spans(int sourceCount, int count) {
  std::vector<std::vector<Span>> spans(static_cast<size_t>(count));
  const uint64_t src = static_cast<uint64_t>(sourceCount);
  const uint64_t dst = static_cast<uint64_t>(count);
  for (uint64_t d = 0; d < dst; ++d) {
    uint64_t begin = d * src, end = (d + 1) * src;
    for (uint64_t s = begin / dst; s * dst < end && s < src; ++s) {
      uint64_t cellBegin = s * dst, cellEnd = (s + 1) * dst;
      uint64_t lo = cellBegin > begin ? cellBegin : begin;
      uint64_t hi = cellEnd < end ? cellEnd : end;
      if (hi > lo) spans[d].push_back({static_cast<int>(s), hi - lo});
    }
  }
  return spans;
}

// Picture row `row` (0 = top) of the image as blue, green, red bytes.
void ReadPictureRow(const CDib& image, int row, std::vector<uint8_t>& bgr) {
  const int width = image.Width();
  const int stored = image.TopDown() ? row : image.Height() - 1 - row;
  bgr.resize(static_cast<size_t>(width) * 3);
  // True-colour rows with blue, green, red bytes are read straight from the bits.
  const int bpp = image.Bpp();
  const unsigned char* first = (bpp == 24 || bpp == 32) ? image.GetPixel(0, stored) : nullptr;
  if (first) {
    const size_t bytes = static_cast<size_t>(bpp / 8);
    for (size_t x = 0; x < static_cast<size_t>(width); ++x)
      for (size_t k = 0; k < 3; ++k) bgr[x * 3 + k] = first[x * bytes + k];
    return;
  }
  for (int x = 0; x < width; ++x) {
    uint8_t rgba[4] = {0, 0, 0, 255};
    image.GetPixelRGBA(x, stored, rgba);
    bgr[static_cast<size_t>(x) * 3 + 0] = rgba[2];
    bgr[static_cast<size_t>(x) * 3 + 1] = rgba[1];
    bgr[static_cast<size_t>(x) * 3 + 2] = rgba[0];
  }
}

}  // namespace

bool StretchDibToSize(const CDib& source, CDib& dest, int width, int height) {
  const int sw = source.Width(), sh = source.Height();
  if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0 || !source.Bits()) return false;
  CDib out;
  if (!out.Create(width, height, 24)) return false;

  const std::vector<std::vector<Span>> columns = Spans(sw, width);
  const std::vector<std::vector<Span>> rows = Spans(sh, height);
  const uint64_t total = static_cast<uint64_t>(sw) * static_cast<uint64_t>(sh);
  std::vector<uint64_t> sums(static_cast<size_t>(width) * 3);
  std::vector<uint8_t> line;

  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (const Span& r : rows[static_cast<size_t>(y)]) {
      ReadPictureRow(source, r.source, line);
      for (int x = 0; x < width; ++x) {
        uint64_t* sum = &sums[static_cast<size_t>(x) * 3];
        for (const Span& c : columns[static_cast<size_t>(x)]) {
          const uint64_t w = c.weight * r.weight;
          const uint8_t* p = &line[static_cast<size_t>(c.source) * 3];
          sum[0] += p[0] * w;
          sum[1] += p[1] * w;
          sum[2] += p[2] * w;
        }
      }
    }
    unsigned char* rowBits = out.GetPixel(0, height - 1 - y);  // bottom-up
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k)
        rowBits[x * 3 + k] = static_cast<unsigned char>((sums[static_cast<size_t>(x * 3 + k)] + total / 2) / total);
  }
  dest = out;
  return true;
}
