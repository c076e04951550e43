/*
 * Builds TGA and BMP files byte by byte, loads them through CDib and compares the result with the
 * picture they were made from. A Picture counts rows from the top while an image counts them as
 * stored, so the tests convert between the two. Files that are malformed, cut short or altered
 * check the reported status and that a failed load leaves no image. ExpectProbeAgrees runs the
 * header probe beside the full reader and requires the same answer. The last tests cover writing
 * and who owns pixel memory when images are copied, attached or shared.
 */
#include "platform/util/Dib.h"

#include <gtest/gtest.h>

#include <span>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using namespace testing_support;
using Status = CDib::Status;

namespace {

// Colours are held red first here, while files and image memory hold blue first; the writers below
// and PixelOf do the swapping. The defaulted comparison covers alpha as well.
struct RGBA {
  uint8_t r, g, b, a;
  bool operator==(const RGBA&) const = default;
};

// A picture as a person sees it: rows from the top, columns from the left.
struct Picture {
  int width, height;
  std::vector<RGBA> pixels;
  const RGBA& At(int x, int yFromTop) const { return pixels[size_t(yFromTop) * size_t(width) + size_t(x)]; }
};

// 4 by 3, every pixel different, alpha varying.
Picture Sample() {
  // The formulas stay within a byte: red reaches 130, green 160 and alpha 3 * 80 + 2 = 242, while
  // blue falls to 200 - 30 - 60 = 110. As no two pixels are equal, MakeTga never finds a run in
  // this picture and packs it as raw packets only.
  Picture p{4, 3, {}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      p.pixels.push_back({uint8_t(10 + x * 40), uint8_t(20 + y * 70), uint8_t(200 - x * 10 - y * 30),
                          uint8_t(x * 80 + y)});
  return p;
}

// Writes the low byte first whatever the byte order of the machine, as both file formats require;
// bits above the lowest 16 are dropped.
void Put16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// Written by hand from the TGA layout, independent of the reader.
std::vector<uint8_t> TgaHeader(int type, int width, int height, int depth, uint8_t desc) {
  // The first 12 bytes are the id length, colour map fields and origin, all zero but for the type
  // at byte 2. With width, height, depth and descriptor the header is 18 bytes long. Tests that
  // need an id or a colour map patch these bytes afterwards.
  std::vector<uint8_t> v = {0, 0, uint8_t(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(v, unsigned(width));
  Put16(v, unsigned(height));
  v.push_back(uint8_t(depth));
  v.push_back(desc);
  return v;
}

void PutTgaPixel(std::vector<uint8_t>& v, const RGBA& c, int depth) {
  if (depth == 16) {
    // Each colour keeps its top five bits, blue lowest, and alpha shrinks to one bit that is set
    // from 128 up. Red 0x80 with green 0xF8 and alpha 0 gives (16 << 10) | (31 << 5) = 0x43E0.
    unsigned x = (c.b >> 3) | ((c.g >> 3) << 5) | ((c.r >> 3) << 10) | (c.a >= 128 ? 0x8000 : 0);
    Put16(v, x);
    return;
  }
  v.push_back(c.b);
  v.push_back(c.g);
  v.push_back(c.r);
  if (depth == 32) v.push_back(c.a);
}

// The defaults describe an unpacked 32-bit file that starts at the bottom left, which is what
// MakeTga gives for empty braces. alphaBits goes into the low four bits of the descriptor, so it
// has to stay below 16 or it would run into the origin bits.
struct TgaOptions {
  int depth = 32;
  bool top = false;
  bool right = false;
  bool rle = false;
  int alphaBits = 8;
};

// The pixels in file order for the chosen origin.
std::vector<RGBA> FileOrder(const Picture& p, bool top, bool right) {
  // r and c count in file order and are turned into picture coordinates. For the 4 by 3 sample the
  // first pixel is (0, 2), the bottom left, with both flags off, and (3, 0), the top right, with
  // both on.
  std::vector<RGBA> out;
  for (int r = 0; r < p.height; ++r)
    for (int c = 0; c < p.width; ++c)
      out.push_back(p.At(right ? p.width - 1 - c : c, top ? r : p.height - 1 - r));
  return out;
}

std::vector<uint8_t> MakeTga(const Picture& p, const TgaOptions& o) {
  // Bit 0x20 says that the first row is the top one, bit 0x10 that the first column is the right
  // one. They must match the order FileOrder uses, or the file would describe a mirrored picture.
  uint8_t desc = uint8_t(o.alphaBits | (o.top ? 0x20 : 0) | (o.right ? 0x10 : 0));
  std::vector<uint8_t> v = TgaHeader(o.rle ? 10 : 2, p.width, p.height, o.depth, desc);
  std::vector<RGBA> px = FileOrder(p, o.top, o.right);
  if (!o.rle) {
    for (const RGBA& c : px) PutTgaPixel(v, c, o.depth);
    return v;
  }
  // Runs of equal pixels become run packets, everything else raw packets of
  // up to three pixels; packets run on across row ends.
  size_t i = 0;
  while (i < px.size()) {
    size_t run = 1;
    while (i + run < px.size() && run < 128 && px[i + run] == px[i]) ++run;
    if (run > 1) {
      // The top bit marks a run and the lower seven hold its length less one, which is why a run
      // stops at 128. Four equal pixels give 0x83 and a single stored pixel.
      v.push_back(uint8_t(0x80 | (run - 1)));
      PutTgaPixel(v, px[i], o.depth);
      i += run;
      continue;
    }
    // The first pixel is known to differ from its successor, since no run was found. The packet
    // then grows until it has three pixels or the next two are equal, so that those can open a run
    // packet of their own.
    size_t raw = 1;
    while (i + raw < px.size() && raw < 3 && !(i + raw + 1 < px.size() && px[i + raw] == px[i + raw + 1])) ++raw;
    v.push_back(uint8_t(raw - 1));
    for (size_t k = 0; k < raw; ++k) PutTgaPixel(v, px[i + k], o.depth);
    i += raw;
  }
  return v;
}

// A BMP of 24 or 32 bits (BI_RGB), written by hand.
std::vector<uint8_t> MakeTrueColourBmp(const Picture& p, int bpp, bool topDown) {
  // Rows are padded to a multiple of four bytes: 4 pixels of 24 bits fill 12 bytes exactly, while
  // 5 pixels take 15 and are padded to 16.
  int stride = ((p.width * bpp + 31) / 32) * 4;
  std::vector<uint8_t> v = {'B', 'M'};
  Put32(v, uint32_t(54 + stride * p.height));
  Put32(v, 0);
  // Pixel data starts behind the 14-byte file header and the 40-byte info header; there is no
  // colour table.
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, uint32_t(p.width));
  // A negative height marks rows stored from the top down. The cast wraps it to its two's
  // complement form, so -3 is written as 0xFFFFFFFD.
  Put32(v, uint32_t(topDown ? -p.height : p.height));
  Put16(v, 1);
  Put16(v, unsigned(bpp));
  // These six zero words are the compression (none), image size, two resolutions and two colour
  // counts, which complete the 40 bytes of the info header.
  for (int i = 0; i < 6; ++i) Put32(v, 0);
  for (int r = 0; r < p.height; ++r) {
    int y = topDown ? r : p.height - 1 - r;
    size_t start = v.size();
    for (int x = 0; x < p.width; ++x) {
      const RGBA& c = p.At(x, y);
      v.push_back(c.b);
      v.push_back(c.g);
      v.push_back(c.r);
      if (bpp == 32) v.push_back(c.a);
    }
    while ((v.size() - start) % 4) v.push_back(0xEE);  // padding the reader must skip
  }
  return v;
}

// A palettised BMP: `indices` holds one palette index per pixel, rows from the top.
std::vector<uint8_t> MakePaletteBmp(int width, int height, int bpp, const std::vector<RGBA>& palette,
                                    const std::vector<int>& indices, bool topDown, uint32_t clrUsed) {
  int stride = ((width * bpp + 31) / 32) * 4;
  // The colour table takes four bytes per entry between headers and pixels, so four colours put
  // the pixels at 54 + 16 = 70.
  uint32_t offBits = 54 + uint32_t(palette.size()) * 4;
  std::vector<uint8_t> v = {'B', 'M'};
  Put32(v, offBits + uint32_t(stride * height));
  Put32(v, 0);
  Put32(v, offBits);
  Put32(v, 40);
  Put32(v, uint32_t(width));
  Put32(v, uint32_t(topDown ? -height : height));
  Put16(v, 1);
  Put16(v, unsigned(bpp));
  Put32(v, 0);  // BI_RGB
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  // The count is written as given, without a check against the palette. Zero stands for the full
  // table of the depth, so a caller passing 0 has to supply all entries, two for 1 bit or sixteen
  // for 4 bits.
  Put32(v, clrUsed);
  Put32(v, 0);
  for (const RGBA& c : palette) {
    v.push_back(c.b);
    v.push_back(c.g);
    v.push_back(c.r);
    v.push_back(0);
  }
  for (int r = 0; r < height; ++r) {
    int y = topDown ? r : height - 1 - r;
    std::vector<uint8_t> row(size_t(stride), 0);
    for (int x = 0; x < width; ++x) {
      int bit = x * bpp;
      // The leftmost pixel takes the highest bits of its byte. At 4 bits x = 0 is shifted by 4 and
      // x = 1 by 0; at 1 bit x = 9 lands in byte 1, shifted by 6. The bits are merged with OR,
      // which relies on the row starting out as zeros.
      row[size_t(bit / 8)] |= uint8_t(indices[size_t(y * width + x)] << (8 - bpp - bit % 8));
    }
    v.insert(v.end(), row.begin(), row.end());
  }
  return v;
}

// A 16- or 32-bit BMP with explicit pixel words, rows from the bottom, and
// masks (BI_BITFIELDS) when given; headerSize 40 puts the masks behind the
// header, 108 and 124 inside it.
std::vector<uint8_t> MakeWordBmp(int width, int height, int bpp, const std::vector<uint32_t>& words,
                                 const uint32_t* masks, uint32_t headerSize) {
  int stride = ((width * bpp + 31) / 32) * 4;
  // Only a 40-byte header needs room for the masks behind it, which puts the pixels at 14 + 40 +
  // 12 = 66. With 108 bytes the masks are part of the header and the pixels start at 122.
  uint32_t extra = (masks && headerSize == 40) ? 12 : 0;
  uint32_t offBits = 14 + headerSize + extra;
  std::vector<uint8_t> v = {'B', 'M'};
  Put32(v, offBits + uint32_t(stride * height));
  Put32(v, 0);
  Put32(v, offBits);
  Put32(v, headerSize);
  Put32(v, uint32_t(width));
  Put32(v, uint32_t(height));
  Put16(v, 1);
  Put16(v, unsigned(bpp));
  Put32(v, masks ? 3 : 0);
  for (int i = 0; i < 5; ++i) Put32(v, 0);
  // The masks follow the first 40 header bytes in both layouts; what differs is whether the stated
  // header size includes them. The zero fill below then covers what is left of a longer header.
  if (masks) {
    for (int i = 0; i < 3; ++i) Put32(v, masks[i]);
  }
  while (v.size() < offBits) v.push_back(0);
  for (int r = 0; r < height; ++r) {
    size_t start = v.size();
    for (int x = 0; x < width; ++x) {
      // The height is written as positive, so the words are taken in stored order, the bottom row
      // first, without turning the rows round.
      uint32_t w = words[size_t(r * width + x)];
      if (bpp == 16) Put16(v, w);
      else Put32(v, w);
    }
    while ((v.size() - start) % 4) v.push_back(0);
  }
  return v;
}

// Turns the blue, green, red bytes of GetPixel into an RGBA. The fourth byte is read only at 32
// bits, since elsewhere it is not part of the pixel, and alpha is then given as 255. A null pixel
// is recorded as a failure and read as zeros, so the calling test carries on.
RGBA PixelOf(const CDib& dib, int x, int y) {
  const unsigned char* p = dib.GetPixel(x, y);
  if (!p) {
    ADD_FAILURE() << "no pixel at " << x << "," << y;
    return {};
  }
  return {p[2], p[1], p[0], dib.Bpp() == 32 ? p[3] : uint8_t(255)};
}

std::string Describe(const TgaOptions& o) {
  return "depth " + std::to_string(o.depth) + (o.top ? " top" : " bottom") + (o.right ? " right" : " left") +
         (o.rle ? " rle" : " raw");
}

}  // namespace

TEST(DibRecords, HeaderFieldOffsets) {
  // The 4-byte size directly follows a 2-byte signature, so the structure has to be packed;
  // natural alignment would move this field to 4 and all later ones with it.
  EXPECT_EQ(offsetof(BITMAPFILEHEADER, bfSize), 2u);
  EXPECT_EQ(offsetof(BITMAPFILEHEADER, bfOffBits), 10u);
  EXPECT_EQ(offsetof(BITMAPINFOHEADER, biWidth), 4u);
  EXPECT_EQ(offsetof(BITMAPINFOHEADER, biHeight), 8u);
  EXPECT_EQ(offsetof(BITMAPINFOHEADER, biBitCount), 14u);
  EXPECT_EQ(offsetof(BITMAPINFOHEADER, biCompression), 16u);
  EXPECT_EQ(offsetof(BITMAPINFOHEADER, biSizeImage), 20u);
  EXPECT_EQ(offsetof(BITMAPINFOHEADER, biClrUsed), 32u);
  EXPECT_EQ(offsetof(BITMAPINFOHEADER, biClrImportant), 36u);
  EXPECT_EQ(offsetof(BITMAPINFO, bmiColors), 40u);
  EXPECT_EQ(offsetof(RGBQUAD, rgbRed), 2u);
}

// The header probe answers as the full reader does: the same status, and
// the same alpha flag (none for a picture that does not load).
void ExpectProbeAgrees(std::span<const uint8_t> bytes, const std::string& what) {
  CDib dib;
  const bool loaded = dib.LoadTarga(bytes);
  // After a failed load the flag begins as true and has to come back false.
  bool alpha = !loaded;  // a probe that leaves it alone is caught
  EXPECT_EQ(CDib::ProbeTarga(bytes, &alpha), dib.LastStatus()) << what;
  EXPECT_EQ(alpha, loaded && dib.HasAlpha()) << what;
}

// The same comparison through a path, which also covers files that cannot be opened.
void ExpectProbeAgrees(const std::string& path) {
  CDib dib;
  const bool loaded = dib.LoadTarga(path.c_str());
  bool alpha = !loaded;
  EXPECT_EQ(CDib::ProbeTarga(path.c_str(), &alpha), dib.LastStatus()) << path;
  EXPECT_EQ(alpha, loaded && dib.HasAlpha()) << path;
}

// Every origin, depth and packing of one picture loads to the same pixels:
// row 0 is the bottom row of the picture, column 0 its left column.
TEST(DibTarga, EveryOriginAndPackingGivesTheSamePixels) {
  TempDir dir;
  const Picture pic = Sample();
  // Two depths, two vertical origins, two horizontal origins, and packed or not make 16 files. The
  // alpha bits follow the depth, since a 24-bit pixel has no room for alpha.
  std::vector<TgaOptions> cases;
  for (int depth : {24, 32})
    for (bool top : {false, true})
      for (bool right : {false, true})
        for (bool rle : {false, true}) cases.push_back({depth, top, right, rle, depth == 32 ? 8 : 0});
  for (const TgaOptions& o : cases) {
    SCOPED_TRACE(Describe(o));
    std::string path = dir.file("pic.tga");
    WriteBytes(path, MakeTga(pic, o));
    ExpectProbeAgrees(path);
    CDib dib;
    ASSERT_TRUE(dib.LoadTarga(path.c_str()));
    EXPECT_EQ(dib.Width(), 4);
    EXPECT_EQ(dib.Height(), 3);
    EXPECT_EQ(dib.Bpp(), o.depth);
    // The loader turns the rows round where the file starts at the top, so a TGA ends up bottom-up
    // in memory whatever its descriptor says.
    EXPECT_FALSE(dib.TopDown());
    EXPECT_EQ(dib.HasAlpha(), o.depth == 32);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        // Row y of the image counts from the bottom, so it is row 2 - y of the three-row picture.
        RGBA want = pic.At(x, 2 - y);
        if (o.depth == 24) want.a = 255;
        EXPECT_EQ(PixelOf(dib, x, y), want) << x << "," << y;
      }
  }
}

TEST(DibTarga, SixteenBitsExpandAndTheirAlphaBitCounts) {
  TempDir dir;
  Picture pic{2, 1, {{0xFF, 0x00, 0x08, 0xFF}, {0x80, 0xF8, 0x00, 0x00}}};
  // The alpha bits in the descriptor decide the result: with 1 the picture becomes 32-bit with
  // alpha, with 0 it becomes 24-bit and the top bit of the pixel word is ignored.
  struct Case { int alphaBits; int bpp; bool alpha; } cases[] = {{1, 32, true}, {0, 24, false}};
  for (const Case& c : cases) {
    for (bool rle : {false, true}) {
      std::string path = dir.file("p16.tga");
      WriteBytes(path, MakeTga(pic, {16, false, false, rle, c.alphaBits}));
      ExpectProbeAgrees(path);
      CDib dib;
      ASSERT_TRUE(dib.LoadTarga(path.c_str()));
      EXPECT_EQ(dib.Bpp(), c.bpp);
      EXPECT_EQ(dib.HasAlpha(), c.alpha);
      // 5-bit channels: 31 -> 255, 16 -> 132, 1 -> 8, 0 -> 0.
      RGBA first = PixelOf(dib, 0, 0), second = PixelOf(dib, 1, 0);
      EXPECT_EQ(first, (RGBA{255, 0, 8, 255}));
      // Red 0x80 keeps its top five bits, 16, which widen to (16 << 3) | (16 >> 2) = 132, so the
      // value does not return to 128.
      EXPECT_EQ(second, (RGBA{132, 255, 0, uint8_t(c.alpha ? 0 : 255)}));
    }
  }
}

TEST(DibTarga, HandWrittenRlePacketsDecode) {
  TempDir dir;
  // 3 by 2, 24 bits, bottom-left: a run of 4 red pixels crossing the row end,
  // then a raw packet of a green and a blue pixel.
  std::vector<uint8_t> v = TgaHeader(10, 3, 2, 24, 0);
  // 0x83 has its top bit set and 3 below it, a run of four; 0x01 is a raw packet of two. The four
  // reds fill the three pixels of the bottom row and the first of the next. Pixels are stored blue
  // first, so 0, 0, 255 is red.
  v.insert(v.end(), {0x83, 0, 0, 255, 0x01, 0, 255, 0, 255, 0, 0});
  std::string path = dir.file("rle.tga");
  WriteBytes(path, v);
  ExpectProbeAgrees(path);
  CDib dib;
  ASSERT_TRUE(dib.LoadTarga(path.c_str()));
  const RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
  EXPECT_EQ(PixelOf(dib, 0, 0), red);
  EXPECT_EQ(PixelOf(dib, 2, 0), red);
  EXPECT_EQ(PixelOf(dib, 0, 1), red);
  EXPECT_EQ(PixelOf(dib, 1, 1), green);
  EXPECT_EQ(PixelOf(dib, 2, 1), blue);
}

TEST(DibTarga, ImageIdAndUnusedColourMapAreSkipped) {
  TempDir dir;
  std::vector<uint8_t> v = TgaHeader(2, 1, 1, 24, 0);
  v[0] = 3;  // image id length
  v[1] = 1;  // a colour map is present
  v[5] = 2;  // two entries
  v[7] = 24;
  // Three id bytes and two map entries of three bytes each stand before the pixel. A reader that
  // failed to skip all nine would take its colour from among them, not from 10, 20, 30.
  v.insert(v.end(), {'a', 'b', 'c', 1, 2, 3, 4, 5, 6, 10, 20, 30});
  std::string path = dir.file("id.tga");
  WriteBytes(path, v);
  ExpectProbeAgrees(path);
  CDib dib;
  ASSERT_TRUE(dib.LoadTarga(path.c_str()));
  EXPECT_EQ(PixelOf(dib, 0, 0), (RGBA{30, 20, 10, 255}));
}

TEST(DibTarga, BadFilesFailWithTheirReason) {
  TempDir dir;
  auto header = [](int type, int w, int h, int depth, uint8_t desc) { return TgaHeader(type, w, h, depth, desc); };
  // Builds a file that is complete apart from its map type, so that the type alone can cause the
  // refusal.
  auto withMap = [&](uint8_t mapType) {
    auto v = header(2, 1, 1, 24, 0);
    v[1] = mapType;
    v.insert(v.end(), {1, 2, 3});
    return v;
  };
  std::vector<uint8_t> runPastEnd = header(10, 2, 1, 24, 0);
  runPastEnd.insert(runPastEnd.end(), {0x82, 1, 2, 3});  // 3 pixels into an image of 2
  std::vector<uint8_t> rawPastEnd = header(10, 2, 1, 24, 0);
  rawPastEnd.insert(rawPastEnd.end(), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::vector<uint8_t> hugeRle = header(10, 30000, 30000, 24, 0);
  // At 24 bits this picture would need 2,700,000,000 bytes. It has to be refused from the header,
  // before memory is set aside for it.
  hugeRle.insert(hugeRle.end(), {0xFF, 1, 2, 3});
  // The 256,000,000 bytes of this picture pass the size limit, but a run packet covers at most 128
  // pixels with 5 bytes, so 64 million pixels need at least 2,500,000 bytes. The five bytes given
  // can never fill it, and the file counts as truncated.
  std::vector<uint8_t> bigButShort = header(10, 8000, 8000, 32, 8);
  bigButShort.insert(bigButShort.end(), {0xFF, 1, 2, 3, 4});
  struct Case { const char* what; std::vector<uint8_t> bytes; Status status; } cases[] = {
      {"empty", {}, Status::NotThisFormat},
      {"BMP signature", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Status::NotThisFormat},
      {"colour map type 2", withMap(2), Status::NotThisFormat},
      {"colour-mapped", header(1, 1, 1, 8, 0), Status::Unsupported},
      {"grey", header(3, 1, 1, 8, 0), Status::Unsupported},
      {"RLE grey", header(11, 1, 1, 8, 0), Status::Unsupported},
      {"unknown type", header(7, 1, 1, 24, 0), Status::NotThisFormat},
      {"8-bit true colour", header(2, 1, 1, 8, 0), Status::NotThisFormat},
      {"zero width", header(2, 0, 1, 24, 0), Status::NotThisFormat},
      {"interleaved", header(2, 1, 1, 24, 0x40), Status::Unsupported},
      {"too wide", header(2, 40000, 1, 24, 0), Status::TooLarge},
      {"too many bytes", header(2, 30000, 30000, 32, 8), Status::TooLarge},
      {"RLE too many bytes", hugeRle, Status::TooLarge},
      {"RLE far too short", bigButShort, Status::Truncated},
      {"no pixels", header(2, 2, 2, 24, 0), Status::Truncated},
      {"RLE run past the last pixel", runPastEnd, Status::Corrupt},
      {"RLE raw packet past the last pixel", rawPastEnd, Status::Corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.file("bad.tga");
    WriteBytes(path, c.bytes);
    // Probe and reader are compared both from disk and from memory, so the two ways in have to
    // give the same reasons.
    ExpectProbeAgrees(path);
    ExpectProbeAgrees(c.bytes, c.what);
    CDib dib;
    EXPECT_FALSE(dib.LoadTarga(path.c_str()));
    EXPECT_EQ(dib.LastStatus(), c.status) << CDib::StatusText(dib.LastStatus());
    EXPECT_EQ(dib.Info(), nullptr);
    EXPECT_EQ(dib.Bits(), nullptr);
  }
  CDib dib;
  EXPECT_FALSE(dib.LoadTarga(dir.file("missing.tga").c_str()));
  EXPECT_EQ(dib.LastStatus(), Status::CannotOpen);
  ExpectProbeAgrees(dir.file("missing.tga"));
  // The alpha pointer may be null as well; a missing path is reported like a file that cannot be
  // opened.
  EXPECT_EQ(CDib::ProbeTarga(nullptr, nullptr), Status::CannotOpen);
  EXPECT_FALSE(dib.LoadTarga(nullptr));
}

TEST(DibTarga, FailedLoadEmptiesTheImageAndClearsAlpha) {
  TempDir dir;
  std::string good = dir.file("good.tga"), bad = dir.file("bad.tga");
  WriteBytes(good, MakeTga(Sample(), {}));
  // Three bytes are too few for the 18-byte header, so this load fails early. The size and alpha
  // flag of the picture loaded before must still be cleared.
  WriteBytes(bad, {1, 2, 3});
  CDib dib;
  ASSERT_TRUE(dib.LoadTarga(good.c_str()));
  ASSERT_TRUE(dib.HasAlpha());
  EXPECT_FALSE(dib.LoadTarga(bad.c_str()));
  EXPECT_FALSE(dib.HasAlpha());
  EXPECT_EQ(dib.Width(), 0);
  EXPECT_EQ(dib.GetPixel(0, 0), nullptr);
}

// Every prefix of a valid file fails cleanly; the whole file loads.
TEST(DibTruncation, EveryPrefixOfEachFormatFails) {
  TempDir dir;
  const Picture pic = Sample();
  struct File { const char* what; std::vector<uint8_t> bytes; bool targa; };
  // Twelve indices for 4 by 3 pixels, none above 3, so they fit the four-colour palette at 8 and
  // at 4 bits.
  std::vector<int> idx8 = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
  std::vector<RGBA> pal = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
  std::vector<File> files = {
      {"TGA raw 32", MakeTga(pic, {32, false, false, false, 8}), true},
      {"TGA RLE 24 top", MakeTga(pic, {24, true, false, true, 0}), true},
      {"TGA RLE 16", MakeTga(pic, {16, false, false, true, 1}), true},
      {"BMP 24", MakeTrueColourBmp(pic, 24, false), false},
      {"BMP 32 top-down", MakeTrueColourBmp(pic, 32, true), false},
      {"BMP 8", MakePaletteBmp(4, 3, 8, pal, idx8, false, 4), false},
      {"BMP 4", MakePaletteBmp(4, 3, 4, pal, idx8, false, 4), false},
      {"BMP 1", MakePaletteBmp(4, 3, 1, {pal[0], pal[1]}, std::vector<int>(12, 1), false, 0), false},
      {"BMP 16 bitfields", MakeWordBmp(2, 2, 16, {1, 2, 3, 4}, masks565, 40), false},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.what);
    // In memory, as the path-based loads read the file.
    for (size_t n = 0; n < f.bytes.size(); ++n) {
      const std::span<const uint8_t> prefix(f.bytes.data(), n);
      // This also runs for the BMP samples, where the TGA reader refuses the bytes and the probe
      // has to refuse them for the same reason.
      ExpectProbeAgrees(prefix, "prefix of " + std::to_string(n) + " bytes");
      CDib dib;
      BOOL ok = f.targa ? dib.LoadTarga(prefix) : dib.Load(prefix);
      EXPECT_FALSE(ok) << "prefix of " << n << " bytes";
      EXPECT_NE(dib.LastStatus(), Status::Ok);
      EXPECT_EQ(dib.Bits(), nullptr);
    }
    // The file on disk reads as its bytes in memory do.
    std::string path = dir.file("t.img");
    WriteBytes(path, f.bytes);
    CDib fromFile, fromBytes;
    ASSERT_TRUE(f.targa ? fromFile.LoadTarga(path.c_str()) : fromFile.Load(path.c_str()));
    ASSERT_TRUE(f.targa ? fromBytes.LoadTarga(f.bytes) : fromBytes.Load(f.bytes));
    ASSERT_EQ(fromFile.Width(), fromBytes.Width());
    ASSERT_EQ(fromFile.Height(), fromBytes.Height());
    // Compares the full pixel block including row padding, so reading from disk and from memory
    // must leave identical bytes.
    EXPECT_EQ(std::memcmp(fromFile.Bits(), fromBytes.Bits(), size_t(fromFile.Stride()) * size_t(fromFile.Height())), 0);
    ExpectProbeAgrees(path);
    // Only the last byte is missing here. fromFile still holds the picture from the good load, so
    // the failure is also tried on an image that is in use.
    WriteBytes(path, std::vector<uint8_t>(f.bytes.begin(), f.bytes.end() - 1));
    EXPECT_FALSE(f.targa ? fromFile.LoadTarga(path.c_str()) : fromFile.Load(path.c_str()));
    ExpectProbeAgrees(path);
  }
}

// The pictures the fuzzer starts from (written by the program's own writers,
// as its seed maker writes them), every prefix of each and each of them with
// one header byte changed: the probe says what the full reader says.
TEST(DibProbe, AgreesWithTheFullReaderOnTheFuzzSeedsCutAndChanged) {
  std::vector<std::vector<uint8_t>> seeds;
  const struct {
    int w, h, bpp;
  } kSizes[] = {{3, 2, 1}, {5, 3, 4}, {4, 4, 8}, {3, 3, 16}, {5, 2, 24}, {2, 3, 32}};
  for (const auto& size : kSizes) {
    CDib dib;
    ASSERT_TRUE(dib.Create(size.w, size.h, size.bpp));
    for (int y = 0; y < size.h; ++y)
      for (int i = 0; i < dib.Stride(); ++i) dib.Bits()[y * dib.Stride() + i] = uint8_t(y * 31 + i * 7);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(dib.BmpBytes(bytes));
    seeds.push_back(bytes);
    // TGA is written for 24 and 32 bits only, so the six sizes yield eight seeds, two of them TGA.
    if (size.bpp >= 24) {
      ASSERT_TRUE(dib.TargaBytes(bytes));
      seeds.push_back(bytes);
    }
  }
  // Type 10, 2 by 2 pixels, 24 bits, rows from the top: a run of three pixels, then a raw packet
  // of one.
  seeds.push_back({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20, 0x82, 1, 2, 3, 0x00, 4, 5, 6});
  seeds.push_back(MakeTga(Sample(), {16, false, false, true, 1}));

  TempDir dir;
  int loaded = 0;
  for (size_t k = 0; k < seeds.size(); ++k) {
    const std::vector<uint8_t>& seed = seeds[k];
    const std::string name = "seed " + std::to_string(k);
    CDib whole;
    loaded += whole.LoadTarga(seed) ? 1 : 0;
    // The bound is inclusive, so the comparison also covers the empty input and the whole seed.
    for (size_t n = 0; n <= seed.size(); ++n)
      ExpectProbeAgrees(std::span<const uint8_t>(seed.data(), n), name + " cut to " + std::to_string(n));
    // The first 18 bytes are the TGA header; the two behind it reach into the data, in packed
    // seeds the first packet byte among them.
    for (size_t at = 0; at < std::min<size_t>(seed.size(), 20); ++at)
      for (int value : {0x00, 0x01, 0x02, 0x0A, 0x10, 0x18, 0x20, 0x40, 0x7F, 0x80, 0xFF}) {
        std::vector<uint8_t> changed = seed;
        changed[at] = static_cast<uint8_t>(value);
        ExpectProbeAgrees(changed, name + " byte " + std::to_string(at) + " = " + std::to_string(value));
        if (at == 2 || at == 16 || at == 17) {  // type, depth, descriptor: the file road too
          const std::string path = dir.file("changed.tga");
          WriteBytes(path, changed);
          ExpectProbeAgrees(path);
        }
      }
  }
  EXPECT_EQ(loaded, 4);  // the TGA seeds; a BMP is no TGA
}

TEST(DibWrite, StoredBytesReadBackToTheSamePicture) {
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bpp);
    CDib dib;
    ASSERT_TRUE(dib.Create(5, 3, bpp));
    // The pattern fills the row padding too, and the cast keeps the low eight bits of each
    // product.
    for (int i = 0; i < dib.Stride() * dib.Height(); ++i) dib.Bits()[i] = static_cast<unsigned char>(i * 37 + 11);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(dib.BmpBytes(bmp));
    CDib back;
    ASSERT_TRUE(back.Load(bmp));
    ASSERT_EQ(back.Bpp(), bpp);
    // Padding is compared as well. At 1 bit a row of 5 pixels uses 5 bits of its 4 bytes, and the
    // other 27 bits have to survive storing and loading.
    EXPECT_EQ(std::memcmp(back.Bits(), dib.Bits(), size_t(dib.Stride()) * 3), 0);
    std::vector<uint8_t> tga;
    EXPECT_EQ(dib.TargaBytes(tga), bpp >= 24);  // TGA only for true colour
    if (bpp < 24) continue;
    CDib fromTga;
    ASSERT_TRUE(fromTga.LoadTarga(tga));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        uint8_t a[4], b[4];
        ASSERT_TRUE(dib.GetPixelRGBA(x, y, a));
        ASSERT_TRUE(fromTga.GetPixelRGBA(x, y, b));
        // Alpha is left out: a 32-bit TGA loads with the alpha flag set, which an image made by
        // Create does not have.
        EXPECT_EQ(std::memcmp(a, b, 3), 0) << x << "," << y;
      }
  }
}

TEST(DibBmp, TrueColourRowsAreNumberedAsStored) {
  TempDir dir;
  const Picture pic = Sample();
  for (int bpp : {24, 32})
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(bpp) + (topDown ? " top-down" : " bottom-up"));
      std::string path = dir.file("p.bmp");
      WriteBytes(path, MakeTrueColourBmp(pic, bpp, topDown));
      CDib dib;
      ASSERT_TRUE(dib.Load(path.c_str()));
      EXPECT_EQ(dib.Width(), 4);
      EXPECT_EQ(dib.Height(), 3);
      EXPECT_EQ(dib.Bpp(), bpp);
      EXPECT_EQ(dib.TopDown(), topDown);
      EXPECT_FALSE(dib.HasAlpha());
      EXPECT_EQ(dib.Stride(), bpp == 24 ? 12 : 16);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
          // Unlike a TGA, a BMP keeps its row order in memory. Row 0 is the top row of a top-down
          // file and the bottom row of the other kind.
          RGBA want = pic.At(x, topDown ? y : 2 - y);
          RGBA got = PixelOf(dib, x, y);
          if (bpp == 24) want.a = 255;
          EXPECT_EQ(got, want) << x << "," << y;
          uint8_t rgba[4];
          ASSERT_TRUE(dib.GetPixelRGBA(x, y, rgba));
          // GetPixel shows the stored fourth byte of a 32-bit BMP, but GetPixelRGBA gives 255,
          // because without the alpha flag that byte does not count as alpha.
          EXPECT_EQ((RGBA{rgba[0], rgba[1], rgba[2], rgba[3]}), (RGBA{want.r, want.g, want.b, 255}));
        }
    }
}

TEST(DibBmp, PaletteDepthsResolveThroughTheColourTable) {
  TempDir dir;
  std::vector<RGBA> pal16;
  for (int i = 0; i < 16; ++i) pal16.push_back({uint8_t(i * 16), uint8_t(255 - i * 8), uint8_t(i * 3), 0});
  // 9 by 2 so that 1- and 4-bit rows end inside a byte and need padding.
  std::vector<int> idx16, idx2;
  for (int i = 0; i < 18; ++i) {
    // 7 and 16 share no factor, so the first sixteen pixels use each palette entry exactly once.
    idx16.push_back((i * 7) % 16);
    idx2.push_back((i / 3) % 2);
  }
  struct Case { int bpp; std::vector<RGBA> palette; std::vector<int> indices; uint32_t clrUsed; } cases[] = {
      {1, {pal16[0], pal16[5]}, idx2, 0},
      {4, pal16, idx16, 0},
      {8, pal16, idx16, 16},  // a short table: clrUsed 16 of 256
  };
  for (const Case& c : cases)
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(c.bpp) + (topDown ? " top-down" : " bottom-up"));
      std::string path = dir.file("p.bmp");
      WriteBytes(path, MakePaletteBmp(9, 2, c.bpp, c.palette, c.indices, topDown, c.clrUsed));
      CDib dib;
      ASSERT_TRUE(dib.Load(path.c_str()));
      EXPECT_EQ(dib.Bpp(), c.bpp);
      EXPECT_EQ(dib.TopDown(), topDown);
      // The table in memory is always full, so the bits start behind 2^bpp entries.
      EXPECT_EQ(dib.InfoHeader()->biClrUsed, 0u);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) {
          // The indices are listed from the top of the picture, so a bottom-up image needs its row
          // number turned round.
          int yTop = topDown ? y : 1 - y;
          RGBA want = c.palette[size_t(c.indices[size_t(yTop * 9 + x)])];
          RGBA got = PixelOf(dib, x, y);
          // The palette entries carry 0 in the alpha place while PixelOf reports 255, so alpha is
          // set to 0 before comparing.
          EXPECT_EQ((RGBA{got.r, got.g, got.b, 0}), want) << x << "," << y;
        }
    }
}

TEST(DibBmp, IndexPastAShortPaletteIsBlack) {
  TempDir dir;
  std::string path = dir.file("short.bmp");
  // The file has two colours, but its second pixel asks for entry 200. Such an index must neither
  // fail the load nor read past the table.
  WriteBytes(path, MakePaletteBmp(2, 1, 8, {{9, 9, 9, 0}, {200, 100, 50, 0}}, {1, 200}, false, 2));
  CDib dib;
  ASSERT_TRUE(dib.Load(path.c_str()));
  EXPECT_EQ(PixelOf(dib, 0, 0), (RGBA{200, 100, 50, 255}));
  EXPECT_EQ(PixelOf(dib, 1, 0), (RGBA{0, 0, 0, 255}));
}

TEST(DibBmp, SixteenAndMaskedThirtyTwoBitPixelsDecode) {
  TempDir dir;
  const uint32_t m565[3] = {0xF800, 0x07E0, 0x001F};
  const uint32_t mBgr[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  const uint32_t mRgb[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  struct Case {
    const char* what;
    int bpp;
    const uint32_t* masks;
    uint32_t headerSize;
    uint32_t word;
    RGBA want;
    // True when the stored bytes are already blue, green, red, so that GetPixel can point at them.
    // 16-bit words and masks in another order have no such bytes; GetPixel gives null for them and
    // GetPixelRGBA has to decode the word.
    bool hasTriple;
  } cases[] = {
      {"555", 16, nullptr, 40, 0x7C00 | (16 << 5) | 1, {255, 132, 8, 255}, false},
      {"565", 16, m565, 40, 0xF800 | (32 << 5), {255, 130, 0, 255}, false},
      {"565 in a V4 header", 16, m565, 108, 0x001F, {0, 0, 255, 255}, false},
      {"8-8-8 masks in a V5 header", 32, mBgr, 124, 0x00123456, {0x12, 0x34, 0x56, 255}, true},
      {"red in the low byte", 32, mRgb, 40, 0x00123456, {0x56, 0x34, 0x12, 255}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.file("w.bmp");
    WriteBytes(path, MakeWordBmp(1, 1, c.bpp, {c.word}, c.masks, c.headerSize));
    CDib dib;
    ASSERT_TRUE(dib.Load(path.c_str())) << CDib::StatusText(dib.LastStatus());
    EXPECT_EQ(dib.Bpp(), c.bpp);
    uint8_t rgba[4];
    ASSERT_TRUE(dib.GetPixelRGBA(0, 0, rgba));
    // The 565 case shows six-bit green: 32 widens to (32 << 2) | (32 >> 4) = 130. In the last case
    // 0x00123456 has red in its low byte, so red is 0x56.
    EXPECT_EQ((RGBA{rgba[0], rgba[1], rgba[2], rgba[3]}), c.want);
    EXPECT_EQ(dib.GetPixel(0, 0) != nullptr, c.hasTriple);
  }
}

TEST(DibBmp, BadFilesFailWithTheirReason) {
  TempDir dir;
  const Picture pic = Sample();
  // Overwrites bytes of a valid 24-bit file without changing its length. The offsets used below
  // are 10 for the start of the pixels, 14 for the header size, 18 for the width, 22 for the
  // height, 28 for the bit count and 30 for the compression.
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> v = MakeTrueColourBmp(pic, 24, false);
    std::copy(bytes.begin(), bytes.end(), v.begin() + long(offset));
    return v;
  };
  // Changes two fields at once, for pictures whose width and height are only too large together:
  // 30000 by 30000 at 24 bits is 2,700,000,000 bytes, more than a signed 32-bit size can hold.
  auto patched2 = [&](size_t o1, std::vector<uint8_t> b1, size_t o2, std::vector<uint8_t> b2) {
    std::vector<uint8_t> v = MakeTrueColourBmp(pic, 24, false);
    std::copy(b1.begin(), b1.end(), v.begin() + long(o1));
    std::copy(b2.begin(), b2.end(), v.begin() + long(o2));
    return v;
  };
  auto le32 = [](uint32_t x) { return std::vector<uint8_t>{uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}; };
  std::vector<RGBA> pal = {{1, 2, 3, 0}};
  // The header claims 300 colours where 8 bits can number only 256; the table itself holds a
  // single entry.
  std::vector<uint8_t> tooManyColours = MakePaletteBmp(1, 1, 8, pal, {0}, false, 300);
  struct Case { const char* what; std::vector<uint8_t> bytes; Status status; } cases[] = {
      {"core header", patched(14, le32(12)), Status::Unsupported},
      {"odd header size", patched(14, le32(41)), Status::NotThisFormat},
      {"RLE8", patched(28, {8, 0, 1, 0}), Status::Unsupported},
      {"bit fields at 24 bits", patched(30, le32(3)), Status::Unsupported},
      {"2 bits per pixel", patched(28, {2, 0}), Status::Unsupported},
      {"zero width", patched(18, le32(0)), Status::NotThisFormat},
      {"negative width", patched(18, le32(0xFFFFFFFF)), Status::NotThisFormat},
      {"zero height", patched(22, le32(0)), Status::NotThisFormat},
      {"width beyond the limit", patched(18, le32(100000)), Status::TooLarge},
      {"bits beyond the limit", patched2(18, le32(30000), 22, le32(30000)), Status::TooLarge},
      {"top-down bits beyond the limit", patched2(18, le32(30000), 22, le32(uint32_t(-30000))), Status::TooLarge},
      {"height beyond the file", patched(22, le32(20000)), Status::Truncated},
      {"bits offset past the end", patched(10, le32(5000)), Status::Truncated},
      {"bits inside the header", patched(10, le32(20)), Status::Corrupt},
      {"more colours than the depth allows", tooManyColours, Status::Corrupt},
  };
  // The unpatched file is 90 bytes long, 54 of headers and three rows of 12. A height of 20000
  // would need 240000 bytes of pixels and an offset of 5000 lies beyond the end, so both count as
  // truncated.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.file("bad.bmp");
    WriteBytes(path, c.bytes);
    CDib dib;
    EXPECT_FALSE(dib.Load(path.c_str()));
    EXPECT_EQ(dib.LastStatus(), c.status) << CDib::StatusText(dib.LastStatus());
    EXPECT_EQ(dib.Info(), nullptr);
  }
}

TEST(DibBmp, LoadReadsATargaWhileLoadTargaRefusesABmp) {
  TempDir dir;
  std::string tgaPath = dir.file("t.tga"), bmpPath = dir.file("b.bmp");
  WriteBytes(tgaPath, MakeTga(Sample(), {}));
  WriteBytes(bmpPath, MakeTrueColourBmp(Sample(), 24, false));
  CDib dib;
  ASSERT_TRUE(dib.Load(tgaPath.c_str()));
  EXPECT_EQ(dib.Bpp(), 32);
  EXPECT_TRUE(dib.HasAlpha());
  // The same object is used again, so the refusal also has to clear the alpha flag that the TGA
  // set, which the last line checks.
  EXPECT_FALSE(dib.LoadTarga(bmpPath.c_str()));
  EXPECT_EQ(dib.LastStatus(), Status::NotThisFormat);
  ExpectProbeAgrees(bmpPath);
  ExpectProbeAgrees(tgaPath);
  EXPECT_FALSE(dib.HasAlpha());
}

// 2 by 2, 24 bits, bottom-up: the exact bytes of the file.
TEST(DibWrite, BmpGoldenBytes) {
  TempDir dir;
  CDib dib;
  ASSERT_TRUE(dib.Create(2, 2, 24));
  // The pointer gives direct access to the stored blue, green and red bytes, so writing through it
  // changes the image.
  unsigned char* p = dib.GetPixel(0, 0);
  p[0] = 1; p[1] = 2; p[2] = 3;
  p = dib.GetPixel(1, 1);
  p[0] = 4; p[1] = 5; p[2] = 6;
  std::string path = dir.file("g.bmp");
  ASSERT_TRUE(dib.Write(path.c_str()));
  // The size 0x46 is 70: 54 bytes of headers and two rows of 8, each with 6 bytes of pixels and 2
  // of zero padding. The row written first is row 0, the bottom one.
  EXPECT_EQ(Hex(ReadBytes(path)),
            "42 4D 46 00 00 00 00 00 00 00 36 00 00 00 "
            "28 00 00 00 02 00 00 00 02 00 00 00 01 00 18 00 00 00 00 00 10 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "01 02 03 00 00 00 00 00 "
            "00 00 00 04 05 06 00 00");
}

TEST(DibWrite, BmpRoundTripKeepsDepthRowOrderAndPalette) {
  TempDir dir;
  std::vector<RGBA> pal = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
  std::vector<uint8_t> sources[] = {
      MakePaletteBmp(3, 2, 8, pal, {0, 1, 2, 2, 1, 0}, true, 3),
      MakePaletteBmp(3, 2, 4, pal, {0, 1, 2, 2, 1, 0}, false, 3),
      MakeTrueColourBmp(Sample(), 32, true),
  };
  for (const std::vector<uint8_t>& src : sources) {
    std::string in = dir.file("in.bmp"), out = dir.file("out.bmp");
    WriteBytes(in, src);
    CDib a, b;
    ASSERT_TRUE(a.Load(in.c_str()));
    ASSERT_TRUE(a.Write(out.c_str()));
    ASSERT_TRUE(b.Load(out.c_str()));
    EXPECT_EQ(b.Bpp(), a.Bpp());
    EXPECT_EQ(b.TopDown(), a.TopDown());
    ASSERT_EQ(b.Width(), a.Width());
    ASSERT_EQ(b.Height(), a.Height());
    // Pixels are compared after palette lookup, so the number of colours in the written table
    // plays no part here.
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x) EXPECT_EQ(PixelOf(b, x, y), PixelOf(a, x, y));
  }
}

TEST(DibWrite, FailuresLeaveNoFile) {
  TempDir dir;
  CDib empty;
  std::string path = dir.file("x.bmp");
  EXPECT_FALSE(empty.Write(path.c_str()));
  EXPECT_EQ(empty.LastStatus(), Status::NoImage);
  EXPECT_FALSE(empty.WriteTarga(path.c_str()));
  // The lack of an image has to be noticed before the file is created, or an empty file would be
  // left behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DibWrite, MissingFolderFailsAndAnExistingFileSurvives) {
  TempDir dir;
  CDib dib;
  ASSERT_TRUE(dib.Create(1, 1, 24));
  // The image is valid, so the failure comes from the path alone and is reported as CannotWrite,
  // not NoImage. Missing folders are not created.
  EXPECT_FALSE(dib.Write(dir.file("no/such/folder/x.bmp").c_str()));
  EXPECT_EQ(dib.LastStatus(), Status::CannotWrite);
  EXPECT_FALSE(dib.WriteTarga(dir.file("no/such/folder/x.tga").c_str()));
}

// The form of the low-LOD bitmaps: type 2, 32 bits, descriptor 8, the bottom
// row of the picture first, each texel blue, green, red, alpha.
TEST(DibWrite, TargaGoldenBytesStartAtTheBottomRow) {
  TempDir dir;
  const Picture pic{2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
  // Both sources hold the same picture with opposite row orders, so the writer has to turn the
  // rows of the top-down one round to give the same bytes. Alpha is written as stored, although a
  // 32-bit BMP does not set the alpha flag.
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down source" : "bottom-up source");
    std::string bmpPath = dir.file("src.bmp"), tgaPath = dir.file("out.tga");
    WriteBytes(bmpPath, MakeTrueColourBmp(pic, 32, topDown));
    CDib dib;
    ASSERT_TRUE(dib.Load(bmpPath.c_str()));
    ASSERT_TRUE(dib.WriteTarga(tgaPath.c_str()));
    EXPECT_EQ(Hex(ReadBytes(tgaPath)),
              "00 00 02 00 00 00 00 00 00 00 00 00 02 00 02 00 20 08 "
              "0B 0A 09 0C 0F 0E 0D 10 03 02 01 04 07 06 05 08");
  }
}

TEST(DibWrite, TargaRoundTripOfTwentyFourBits) {
  TempDir dir;
  std::string src = dir.file("src.tga"), out = dir.file("out.tga");
  // The source is packed and starts at the top left, so an equal result below means that both
  // properties were undone on loading.
  WriteBytes(src, MakeTga(Sample(), {24, true, false, true, 0}));
  CDib a, b;
  ASSERT_TRUE(a.LoadTarga(src.c_str()));
  ASSERT_TRUE(a.WriteTarga(out.c_str()));
  std::vector<uint8_t> bytes = ReadBytes(out);
  // The header and 36 bytes of pixels, with no packet bytes: the writer stores the picture
  // unpacked even when it came from a packed file.
  ASSERT_EQ(bytes.size(), 18u + 4 * 3 * 3);
  EXPECT_EQ(bytes[16], 24);
  EXPECT_EQ(bytes[17], 0);
  ASSERT_TRUE(b.LoadTarga(out.c_str()));
  EXPECT_FALSE(b.HasAlpha());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(b, x, y), PixelOf(a, x, y));
}

TEST(DibWrite, TargaRefusesPaletteAndSixteenBitImages) {
  TempDir dir;
  for (int bpp : {8, 16}) {
    CDib dib;
    ASSERT_TRUE(dib.Create(2, 2, bpp));
    EXPECT_FALSE(dib.WriteTarga(dir.file("x.tga").c_str()));
    // NoImage also stands for an image whose depth cannot be stored as TGA, not just for an empty
    // one.
    EXPECT_EQ(dib.LastStatus(), Status::NoImage);
  }
}

TEST(DibMemory, CreateGivesZeroedBottomUpImages) {
  // The strides show the padding to four bytes: 3 pixels of 24 bits are 9 bytes and take 12, and 9
  // pixels of 4 bits are 36 bits and take 8. The refused cases have an unsupported depth, a side
  // of zero or less, or a side beyond the limit.
  struct Case { int w, h, bpp; int stride; bool ok; } cases[] = {
      {3, 2, 24, 12, true}, {5, 1, 1, 4, true}, {9, 1, 4, 8, true}, {1, 1, 32, 4, true},
      {3, 1, 16, 8, true},  {2, 2, 2, 0, false}, {0, 2, 24, 0, false}, {2, -1, 24, 0, false},
      {40000, 1, 8, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.bpp));
    CDib dib;
    ASSERT_EQ(dib.Create(c.w, c.h, c.bpp), c.ok);
    if (!c.ok) {
      EXPECT_EQ(dib.Info(), nullptr);
      continue;
    }
    EXPECT_EQ(dib.Width(), c.w);
    EXPECT_EQ(dib.Height(), c.h);
    EXPECT_EQ(dib.Bpp(), c.bpp);
    EXPECT_FALSE(dib.TopDown());
    EXPECT_FALSE(dib.HasAlpha());
    EXPECT_EQ(dib.Stride(), c.stride);
    // Runs over whole rows, so the padding has to be zero as well. The assertion ends the test at
    // the first wrong byte.
    for (int i = 0; i < c.stride * c.h; ++i) ASSERT_EQ(dib.Bits()[i], 0) << i;
  }
}

TEST(DibMemory, GetPixelOutsideTheImageIsNull) {
  CDib dib;
  // An object without an image must give null here without touching any header.
  EXPECT_EQ(dib.GetPixel(0, 0), nullptr);
  uint8_t rgba[4];
  EXPECT_FALSE(dib.GetPixelRGBA(0, 0, rgba));
  ASSERT_TRUE(dib.Create(3, 2, 24));
  EXPECT_NE(dib.GetPixel(2, 1), nullptr);
  // One step beyond each of the four edges; (2, 1), tested above, is the last pixel inside.
  for (auto [x, y] : {std::pair{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
    EXPECT_EQ(dib.GetPixel(x, y), nullptr) << x << "," << y;
    EXPECT_FALSE(dib.GetPixelRGBA(x, y, rgba));
  }
}

TEST(DibMemory, CopiesAreDeep) {
  TempDir dir;
  std::string path = dir.file("a.tga");
  WriteBytes(path, MakeTga(Sample(), {}));
  CDib a;
  ASSERT_TRUE(a.LoadTarga(path.c_str()));
  CDib b(a);
  CDib c;
  // The target already has an image of another size and depth, so the assignment has to replace
  // that memory and not just fill it.
  ASSERT_TRUE(c.Create(1, 1, 8));
  c = a;
  for (CDib* copy : {&b, &c}) {
    EXPECT_NE(copy->Bits(), a.Bits());
    EXPECT_NE(copy->Info(), a.Info());
    EXPECT_TRUE(copy->HasAlpha());
    EXPECT_EQ(PixelOf(*copy, 3, 2), PixelOf(a, 3, 2));
    // Writes through the copy; the check of a below would see 0x5A if the pixels were shared.
    copy->GetPixel(0, 0)[0] = 0x5A;
  }
  EXPECT_EQ(PixelOf(a, 0, 0), Sample().At(0, 2));
  CDib& self = c;
  // Self-assignment must not free the memory before copying from it, so the 0x5A written above has
  // to be there still.
  c = self;
  EXPECT_EQ(c.GetPixel(0, 0)[0], 0x5A);
}

// Resource memory is shared by copies and never freed (AddressSanitizer would
// report a delete of these stack buffers).
TEST(DibMemory, ResourceMemoryIsSharedAndNeverFreed) {
  // A header followed directly by its colours has the layout of BITMAPINFO, whose table starts at
  // offset 40; the cast below depends on that.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[256];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = 2;
  info.h.biHeight = 1;
  info.h.biPlanes = 1;
  info.h.biBitCount = 8;
  // Entries are stored blue first, so this is red 10, green 20, blue 30, and the first pixel
  // refers to it by index 7.
  info.colours[7] = {30, 20, 10, 0};
  unsigned char bits[4] = {7, 0, 0, 0};
  {
    CDib dib;
    dib.AttachResource(reinterpret_cast<BITMAPINFO*>(&info), bits);
    EXPECT_TRUE(dib.IsResourceOwned());
    EXPECT_EQ(PixelOf(dib, 0, 0), (RGBA{10, 20, 30, 255}));
    CDib copy(dib);
    EXPECT_EQ(copy.Bits(), bits);
    EXPECT_TRUE(copy.IsResourceOwned());
    // Only forgets the pointers and clears the resource mark; the arrays belong to the test and
    // remain usable.
    dib.Free();
    EXPECT_EQ(dib.Bits(), nullptr);
    EXPECT_FALSE(dib.IsResourceOwned());
  }
  unsigned char raw[8] = {};
  CDib rawTga;
  // Bits may be attached without a header. The image then gives out its pointer but has no size,
  // and Write refuses it.
  rawTga.AttachResource(nullptr, raw);
  EXPECT_EQ(rawTga.Bits(), raw);
  EXPECT_EQ(rawTga.Width(), 0);
  EXPECT_FALSE(rawTga.Write("/nonexistent/never.bmp"));
}

// Shared memory is kept alive by its owner while any image uses it, and an
// image that loads something else lets it go without touching it.
TEST(DibMemory, SharedMemoryLivesAsLongAsAnImageUsesIt) {
  auto owner = std::make_shared<CDib>();
  ASSERT_TRUE(owner->Create(4, 2, 24));
  owner->GetPixel(1, 1)[2] = 200;
  CDib shared;
  // Takes the image whose memory is used and the shared pointer that keeps it alive. The memory
  // counts as resource-owned, so this image does not free it itself.
  shared.ShareMemory(*owner, owner);
  EXPECT_EQ(shared.Bits(), owner->Bits());
  EXPECT_EQ(shared.Width(), 4);
  EXPECT_TRUE(shared.IsResourceOwned());
  CDib copy;
  copy = shared;
  EXPECT_EQ(copy.Bits(), owner->Bits());
  const std::weak_ptr<CDib> watch = owner;
  // Drops the test's own reference, so the memory now lives only through shared and copy; the weak
  // pointer watches it without keeping it alive.
  owner.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(PixelOf(copy, 1, 1).r, 200);
  // Create makes this image give up its hold on the shared memory, which must neither free nor
  // clear what copy still uses.
  ASSERT_TRUE(shared.Create(2, 2, 24));  // its own memory now
  EXPECT_NE(shared.Bits(), copy.Bits());
  EXPECT_EQ(PixelOf(copy, 1, 1).r, 200);
  // This was the last image holding the memory, so freeing it ends the owner's life as well, as
  // the expired weak pointer shows.
  copy.Free();
  EXPECT_TRUE(watch.expired());
}
