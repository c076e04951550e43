/*
 * Turns RGBA pixels into the bytes of packed bitmaps and TGA files, appended field by field to a
 * growing vector with the low byte first. RampPalette builds the colour table that EncodeDib8
 * writes out and then searches for each pixel. The encoders write the header first, then the rows
 * from the last to the first, with blue ahead of red. BmpFileOf works on a finished packed bitmap
 * and reads back the header fields that PutInfoHeader wrote.
 */
#include "tools/mkbuiltins/Encode.h"

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "platform/util/ByteReader.h"

namespace mkbuiltins {

namespace {

// Bits above the low 16 are dropped by the casts.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Rounds to nearest and clamps outside 0 to 1: 0.5 gives floor(127.5 + 0.5) = 128.
uint8_t Byte(float v) {
  if (v <= 0.0f) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::floor(v * 255.0f + 0.5f));
}

void PutInfoHeader(std::vector<uint8_t>& out, const Image& image, int bitCount, uint32_t usedColours) {
  // Counts the row padding too: 3 pixels of 24 bits take 9 bytes but are stored as 12.
  const uint32_t imageBytes = static_cast<uint32_t>(DibStride(image.width, bitCount) * image.height);
  Put32(out, kInfoHeaderSize);
  Put32(out, static_cast<uint32_t>(image.width));
  Put32(out, static_cast<uint32_t>(image.height));  // positive: bottom row first
  Put16(out, 1);                                    // planes
  Put16(out, static_cast<uint32_t>(bitCount));
  Put32(out, 0);  // uncompressed
  Put32(out, imageBytes);
  Put32(out, 0);  // pixels per metre, x and y
  Put32(out, 0);
  Put32(out, usedColours);
  Put32(out, 0);  // important colours: all
}

// Nearest palette entry, remembered per colour: the pictures repeat colours a lot.
class Quantiser {
public:
  // Keeps a reference, so the palette must outlive the quantiser and stay unchanged while cached
  // answers are in use.
  explicit Quantiser(const std::vector<PaletteColour>& palette) : m_palette(palette) {}
  uint8_t Index(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t key = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    auto it = m_cache.find(key);
    if (it != m_cache.end()) return it->second;
    int best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is taken at
    // once; the strict comparison below then keeps the earlier of two equal ones.
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < m_palette.size(); ++i) {
      const int dr = int{r} - m_palette[i].r;
      const int dg = int{g} - m_palette[i].g;
      const int db = int{b} - m_palette[i].b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    m_cache.emplace(key, static_cast<uint8_t>(best));
    return static_cast<uint8_t>(best);
  }

private:
  const std::vector<PaletteColour>& m_palette;
  std::map<uint32_t, uint8_t> m_cache;
};

}  // namespace

std::vector<PaletteColour> RampPalette(const std::vector<Ramp>& ramps) {
  std::vector<PaletteColour> palette;
  for (const Ramp& ramp : ramps) {
    for (int i = 0; i < ramp.steps; ++i) {
      // Five steps give 0, 0.25, 0.5, 0.75 and 1. A single step would divide zero by zero, so it
      // takes the starting colour.
      const float t = ramp.steps > 1 ? static_cast<float>(i) / static_cast<float>(ramp.steps - 1) : 0.0f;
      const Rgba c = Mix(ramp.from, ramp.to, t);
      palette.push_back({Byte(c.r), Byte(c.g), Byte(c.b)});
    }
  }
  // Pixels store a one-byte index, which cannot reach past 256 entries.
  if (palette.empty() || palette.size() > 256) throw std::runtime_error("a palette holds 1 to 256 colours");
  return palette;
}

// Five pixels of 8 bits: (40 + 31) / 32 = 2 words, so 8 bytes.
int DibStride(int width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

std::vector<uint8_t> EncodeDib8(const Image& image, const std::vector<PaletteColour>& palette) {
  std::vector<uint8_t> out;
  // In a bitmap header 0 stands for the full table of the bit depth; BmpFileOf turns it back into
  // 256.
  const uint32_t used = palette.size() == 256 ? 0 : static_cast<uint32_t>(palette.size());
  PutInfoHeader(out, image, 8, used);
  for (const PaletteColour& c : palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  Quantiser quantiser(palette);
  const int stride = DibStride(image.width, 8);
  for (int row = image.height - 1; row >= 0; --row) {
    const uint8_t* p = &image.rgba[static_cast<size_t>(row) * static_cast<size_t>(image.width) * 4];
    for (int x = 0; x < image.width; ++x, p += 4) out.push_back(quantiser.Index(p[0], p[1], p[2]));
    for (int pad = image.width; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> EncodeDib24(const Image& image) {
  std::vector<uint8_t> out;
  PutInfoHeader(out, image, 24, 0);
  const int stride = DibStride(image.width, 24);
  for (int row = image.height - 1; row >= 0; --row) {
    const uint8_t* p = &image.rgba[static_cast<size_t>(row) * static_cast<size_t>(image.width) * 4];
    for (int x = 0; x < image.width; ++x, p += 4) {
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
    // Counts bytes, not pixels, hence width times 3.
    for (int pad = image.width * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

// Unlike the bitmaps, TGA rows carry no padding, and alpha is kept.
std::vector<uint8_t> EncodeTga32(const Image& image) {
  std::vector<uint8_t> out;
  out.push_back(0);  // no image id
  out.push_back(0);  // no colour map
  out.push_back(kTgaTrueColour);
  for (int i = 0; i < 5; ++i) out.push_back(0);  // colour map fields
  Put16(out, 0);                                 // x origin
  Put16(out, 0);                                 // y origin
  Put16(out, static_cast<uint32_t>(image.width));
  Put16(out, static_cast<uint32_t>(image.height));
  out.push_back(32);
  out.push_back(kTgaEightAlphaBitsBottomUp);
  for (int row = image.height - 1; row >= 0; --row) {
    const uint8_t* p = &image.rgba[static_cast<size_t>(row) * static_cast<size_t>(image.width) * 4];
    for (int x = 0; x < image.width; ++x, p += 4) {
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      out.push_back(p[3]);
    }
  }
  // The footer is two 4-byte offsets and the 18 signature bytes, 26 in all.
  Put32(out, 0);  // extension area offset
  Put32(out, 0);  // developer directory offset
  static const char kSignature[] = "TRUEVISION-XFILE.";
  out.insert(out.end(), kSignature, kSignature + sizeof kSignature);  // with its terminating zero
  return out;
}

// Needs the full 40-byte info header in front: bytes 14 and 32 are where PutInfoHeader puts the
// bit count and the used colours.
std::vector<uint8_t> BmpFileOf(const std::vector<uint8_t>& dib) {
  uint32_t bitCount = bytes::LoadU16(dib.data() + 14);
  uint32_t used = bytes::LoadU32(dib.data() + 32);
  if (used == 0 && bitCount <= 8) used = 1u << bitCount;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(14 + dib.size()));
  Put32(out, 0);
  // Where the pixels start: 14 + 40 + 4 * 256 = 1078 with a full palette, 54 for a 24-bit bitmap.
  Put32(out, 14 + kInfoHeaderSize + 4 * used);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

}  // namespace mkbuiltins
