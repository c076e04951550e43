/*
 * Checks the pictures built into the program, and the function that finds where the pixels of a
 * packed bitmap begin. One table lists the expected id, type, size and depth of the pictures, and
 * the format tests loop over it, fetch each picture by id and read its header fields byte by byte.
 * Further tests sample single pixels to prove that the images are upright and show what they
 * should. DibBitsOffset is tried on the built-in bitmaps and then on headers made by hand,
 * including ones whose sizes do not fit the data, for which it must return 0.
 */
#include "resources/BuiltinResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Kind { Bitmap, Tga };

struct Expected {
  UINT id;
  const char* name;
  Kind kind;
  int width, height, bitCount;
};

// The program's built-in pictures: ids, sizes and formats.
constexpr Expected kBuiltins[] = {
    {260, "InvalidBitmap.bmp", Kind::Bitmap, 64, 64, 8},
    {177, "Lie Unplayable.tga", Kind::Tga, 64, 64, 32},
    {176, "Lie Tee.tga", Kind::Tga, 64, 64, 32},
    {175, "Lie Hole.tga", Kind::Tga, 64, 64, 32},
    {178, "Lie Fairway.tga", Kind::Tga, 64, 64, 32},
    {200, "Lie Asphalt.tga", Kind::Tga, 64, 64, 32},
    {201, "Lie Cement.tga", Kind::Tga, 64, 64, 32},
    {202, "Lie Coal.tga", Kind::Tga, 64, 64, 32},
    {203, "Lie Dirt.tga", Kind::Tga, 64, 64, 32},
    {204, "Lie Fringe.tga", Kind::Tga, 64, 64, 32},
    {205, "Lie Gravel.tga", Kind::Tga, 64, 64, 32},
    {206, "Lie Green.tga", Kind::Tga, 64, 64, 32},
    {225, "Lie Tee Box.tga", Kind::Tga, 64, 64, 32},
    {214, "Lie Rough (Light).tga", Kind::Tga, 64, 64, 32},
    {207, "Lie Rough (Med).tga", Kind::Tga, 64, 64, 32},
    {215, "Lie Rough (Deep).tga", Kind::Tga, 64, 64, 32},
    {218, "Lie Sand (Light).tga", Kind::Tga, 64, 64, 32},
    {208, "Lie Sand (Med).tga", Kind::Tga, 64, 64, 32},
    {219, "Lie Sand (Deep).tga", Kind::Tga, 64, 64, 32},
    {220, "Lie Sand (Burried).tga", Kind::Tga, 64, 64, 32},
    {210, "Lie Water.tga", Kind::Tga, 64, 64, 32},
    {216, "Lie Weedrough (Light).tga", Kind::Tga, 64, 64, 32},
    {209, "Lie Weedrough (Med).tga", Kind::Tga, 64, 64, 32},
    {217, "Lie Weedrough (Deep).tga", Kind::Tga, 64, 64, 32},
    {211, "Lie WoodChip.tga", Kind::Tga, 64, 64, 32},
    {230, "Sound Thumbnail.bmp", Kind::Bitmap, 40, 47, 8},
    {232, "Water Mask.bmp", Kind::Bitmap, 256, 768, 8},
    {212, "Grass Strip.bmp", Kind::Bitmap, 64, 768, 24},
    {182, "Pan Thumb.bmp", Kind::Bitmap, 483, 51, 8},
    {183, "Pole.bmp", Kind::Bitmap, 8, 512, 8},
    {184, "Hole1.bmp", Kind::Bitmap, 9, 5, 8},
    {186, "Hole2.bmp", Kind::Bitmap, 9, 5, 8},
};

// An 18-byte header, 64 * 64 * 4 = 16384 bytes of pixels and a 26-byte footer.
constexpr DWORD kTgaFileSize = 16428;
constexpr DWORD kTgaPixelsAt = 18;
constexpr char kTgaSignature[] = "TRUEVISION-XFILE.";  // 18 bytes with its zero

// Reads the low byte first, whatever the machine's own byte order, and needs no alignment: the
// bytes 0x40 0x01 give 0x0140, which is 320.
uint32_t U16(const BYTE* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const BYTE* p) { return U16(p) | (U16(p + 2) << 16); }
int32_t S32(const BYTE* p) { return static_cast<int32_t>(U32(p)); }

// Bytes in one bitmap row, rounded up to a multiple of four. A width of 9 at 8 bits is 72 bits:
// (72 + 31) / 32 = 3 in whole numbers, times 4 is 12 bytes, three of them padding.
int Stride(int width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

struct Pixel {
  int r, g, b, a;
};

// A pixel of a built-in TGA by display position (row 0 at the top): the
// pictures store their bottom row first.
Pixel TgaPixel(const ResourceView& tga, int x, int y) {
  // Display row 0 is stored last, so x = 0, y = 0 lies at byte 18 + 63 * 64 * 4 = 16146, and y =
  // 63 starts at byte 18. Nothing is checked here: x and y must be 0 to 63, and the resource must
  // have been found.
  const BYTE* p = tga.data + kTgaPixelsAt + ((63 - y) * 64 + x) * 4;
  // The file stores blue, green, red, alpha in that order, so red and blue change places on the
  // way out.
  return {p[2], p[1], p[0], p[3]};
}

std::string Describe(const Expected& e) { return std::to_string(e.id) + " \"" + e.name + "\""; }

TEST(BuiltinResources, EveryBitmapRowIsAPackedBitmapOfItsSizeAndDepth) {
  for (const Expected& e : kBuiltins) {
    if (e.kind != Kind::Bitmap) continue;
    SCOPED_TRACE(Describe(e));
    const ResourceView res = FindBitmapResource(e.id);
    ASSERT_TRUE(res);
    // This must stop the test before the fields below are read at fixed places within the first 40
    // bytes.
    ASSERT_GE(res.size, 40u);
    EXPECT_FALSE(FindTgaResource(e.id));
    EXPECT_NE(std::memcmp(res.data, "BM", 2), 0) << "a bitmap resource has no file header";
    EXPECT_EQ(U32(res.data + 0), 40u);                 // header size
    EXPECT_EQ(S32(res.data + 4), e.width);             // width
    EXPECT_EQ(S32(res.data + 8), e.height);            // height, positive: bottom row first
    EXPECT_EQ(U16(res.data + 12), 1u);                 // planes
    EXPECT_EQ(U16(res.data + 14), uint32_t(e.bitCount));
    EXPECT_EQ(U32(res.data + 16), 0u);                 // uncompressed
    // The number of colours in the table. An 8-bit picture may have up to 256, while a 24-bit one
    // must say 0.
    const uint32_t used = U32(res.data + 32);
    EXPECT_LE(used, e.bitCount <= 8 ? 256u : 0u);
    const DWORD offset = DibBitsOffset(res.data, res.size);
    ASSERT_NE(offset, 0u);
    // Header, colour table and 4-byte aligned rows fill the resource exactly.
    EXPECT_EQ(offset + static_cast<DWORD>(Stride(e.width, e.bitCount) * e.height), res.size);
    // An uncompressed bitmap may leave its image size at 0. If the field is filled in, it must
    // equal what follows the header and colour table.
    const uint32_t imageBytes = U32(res.data + 20);
    EXPECT_TRUE(imageBytes == 0 || imageBytes == res.size - offset);
  }
}

TEST(BuiltinResources, EightBitPixelsIndexTheirColourTable) {
  for (const Expected& e : kBuiltins) {
    if (e.kind != Kind::Bitmap || e.bitCount != 8) continue;
    SCOPED_TRACE(Describe(e));
    const ResourceView res = FindBitmapResource(e.id);
    ASSERT_TRUE(res);
    uint32_t colours = U32(res.data + 32);
    // At 8 bits a count of 0 stands for the full table of 256 colours.
    if (colours == 0) colours = 256;
    const DWORD offset = DibBitsOffset(res.data, res.size);
    // Table entries take four bytes each, so a full table puts the pixels at 40 + 1024 = 1064.
    ASSERT_EQ(offset, 40 + 4 * colours);
    const int stride = Stride(e.width, 8);
    std::map<int, int> uses;
    for (int row = 0; row < e.height; ++row) {
      for (int x = 0; x < stride; ++x) {
        const BYTE index = res.data[offset + static_cast<size_t>(row * stride + x)];
        // Bytes past the width only fill the row up to a multiple of four. They are no pixels, so
        // they must be 0 and are left out of the colour count.
        if (x < e.width) {
          EXPECT_LT(index, colours);
          ++uses[index];
        } else {
          EXPECT_EQ(index, 0) << "row padding";
        }
      }
    }
    EXPECT_GT(uses.size(), 1u) << "a picture, not one flat colour";
  }
}

TEST(BuiltinResources, EveryTgaRowIsAComplete64By64TgaFile) {
  for (const Expected& e : kBuiltins) {
    if (e.kind != Kind::Tga) continue;
    SCOPED_TRACE(Describe(e));
    const ResourceView res = FindTgaResource(e.id);
    ASSERT_TRUE(res);
    EXPECT_FALSE(FindBitmapResource(e.id));
    // The exact size is settled first, because the pixel and footer positions below all rest on
    // it.
    ASSERT_EQ(res.size, kTgaFileSize);
    const BYTE* h = res.data;
    EXPECT_EQ(h[0], 0);  // no image id
    EXPECT_EQ(h[1], 0);  // no colour map
    EXPECT_EQ(h[2], 2);  // uncompressed true colour
    for (int i = 3; i < 8; ++i) EXPECT_EQ(h[i], 0) << "colour map field " << i;
    EXPECT_EQ(U16(h + 8), 0u);  // x origin
    EXPECT_EQ(U16(h + 10), 0u);  // y origin
    EXPECT_EQ(U16(h + 12), 64u);
    EXPECT_EQ(U16(h + 14), 64u);
    EXPECT_EQ(h[16], 32);
    EXPECT_EQ(h[17], 8);  // eight alpha bits, bottom-left origin
    EXPECT_EQ(kTgaPixelsAt + 64 * 64 * 4 + 26, kTgaFileSize);
    // The footer is the last 26 bytes: two 4-byte offsets, both 0 because neither area exists, and
    // then the 18-byte signature, compared together with its closing zero.
    const BYTE* footer = res.data + res.size - 26;
    EXPECT_EQ(U32(footer), 0u);      // extension area
    EXPECT_EQ(U32(footer + 4), 0u);  // developer directory
    EXPECT_EQ(std::memcmp(footer + 8, kTgaSignature, sizeof kTgaSignature), 0);
  }
}

TEST(BuiltinResources, LiePicturesHaveARealAlphaMask) {
  for (const Expected& e : kBuiltins) {
    if (e.kind != Kind::Tga) continue;
    SCOPED_TRACE(Describe(e));
    const ResourceView res = FindTgaResource(e.id);
    ASSERT_TRUE(res);
    // Each of the 4096 pixels falls into exactly one of the three counts: fully clear, fully
    // solid, or in between. Fewer than 1024 may be in between, so a picture that is half
    // transparent all over would fail.
    int transparent = 0, opaque = 0, soft = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const int a = TgaPixel(res, x, y).a;
        transparent += a == 0;
        opaque += a == 255;
        soft += a != 0 && a != 255;
      }
    }
    EXPECT_GT(transparent, 200);
    EXPECT_GT(opaque, 400);
    EXPECT_LT(soft, 64 * 64 / 4) << "edges only";
    // Every icon leaves the picture's corners free.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}}) EXPECT_EQ(TgaPixel(res, x, y).a, 0);
  }
}

TEST(BuiltinResources, EveryLieHasAPictureOfItsOwn) {
  for (size_t i = 0; i < std::size(kBuiltins); ++i) {
    // Starting at i + 1 compares each pair once and no picture with itself.
    for (size_t j = i + 1; j < std::size(kBuiltins); ++j) {
      if (kBuiltins[i].kind != Kind::Tga || kBuiltins[j].kind != Kind::Tga) continue;
      const ResourceView a = FindTgaResource(kBuiltins[i].id);
      const ResourceView b = FindTgaResource(kBuiltins[j].id);
      ASSERT_TRUE(a && b);
      // Only the pixels are compared. The header says the same in all these pictures, and a
      // difference there would not make a different image.
      EXPECT_NE(std::memcmp(a.data + kTgaPixelsAt, b.data + kTgaPixelsAt, 64 * 64 * 4), 0)
          << Describe(kBuiltins[i]) << " and " << Describe(kBuiltins[j]);
    }
  }
}

// Pictures stored bottom row first come out upright: the tee's ball is at the
// top, its point at the bottom; the flag flies at the top.
TEST(BuiltinResources, LiePicturesAreUpright) {
  const ResourceView tee = FindTgaResource(176);
  ASSERT_TRUE(tee);
  // If the rows were read the wrong way round, y = 10 would show what belongs at row 53, close to
  // the point instead of the ball.
  const Pixel ball = TgaPixel(tee, 32, 10);
  EXPECT_EQ(ball.a, 255);
  EXPECT_GT(ball.r, 180);
  EXPECT_GT(ball.g, 180);
  EXPECT_GT(ball.b, 180);
  const Pixel point = TgaPixel(tee, 32, 58);
  EXPECT_EQ(point.a, 255);
  // White and grey have nearly equal red and blue, so a lead of 40 for red can only come from a
  // coloured pixel.
  EXPECT_GT(point.r, point.b + 40) << "wood, not the white ball";
  EXPECT_EQ(TgaPixel(tee, 10, 58).a, 0) << "nothing beside the point";

  const ResourceView hole = FindTgaResource(175);
  ASSERT_TRUE(hole);
  const Pixel flag = TgaPixel(hole, 42, 9);
  EXPECT_EQ(flag.a, 255);
  EXPECT_GT(flag.r, 150);
  EXPECT_LT(flag.g, 80);
  const Pixel cup = TgaPixel(hole, 28, 47);
  EXPECT_LT(cup.r + cup.g + cup.b, 150) << "the dark cup near the bottom";
}

TEST(BuiltinResources, UnplayableIsARedCross) {
  const ResourceView res = FindTgaResource(177);
  ASSERT_TRUE(res);
  // The centre and four points on the two diagonals, where the arms of the cross run. Red must be
  // more than twice green, which no white or grey pixel with any brightness can meet.
  for (auto [x, y] : {std::pair{32, 32}, {16, 16}, {48, 16}, {16, 48}, {48, 48}}) {
    const Pixel p = TgaPixel(res, x, y);
    EXPECT_EQ(p.a, 255) << x << "," << y;
    EXPECT_GT(p.r, 2 * p.g) << x << "," << y;
  }
  // These points lie straight above, left, right and below the centre, 24 pixels away, in the gaps
  // between the arms. A filled square or disc would fail here.
  for (auto [x, y] : {std::pair{32, 8}, {8, 32}, {56, 32}, {32, 56}}) EXPECT_EQ(TgaPixel(res, x, y).a, 0);
}

TEST(BuiltinResources, IdsWithoutAResourceGiveNothing) {
  // Several of these are direct neighbours of used ids, such as 174 before 175, 185 between 184
  // and 186, and 259 and 261 around 260, so a lookup that settles for the nearest id would be
  // caught.
  for (UINT id : {0u, 1u, 174u, 179u, 185u, 213u, 231u, 259u, 261u, 999u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    const ResourceView bmp = FindBitmapResource(id);
    EXPECT_EQ(bmp.data, nullptr);
    EXPECT_EQ(bmp.size, 0u);
    const ResourceView tga = FindTgaResource(id);
    EXPECT_EQ(tga.data, nullptr);
    EXPECT_EQ(tga.size, 0u);
  }
  // A picture is found under its own type only.
  EXPECT_FALSE(FindTgaResource(260));
  EXPECT_FALSE(FindTgaResource(230));
  EXPECT_FALSE(FindBitmapResource(178));
  EXPECT_FALSE(FindBitmapResource(175));
}

TEST(BuiltinResources, TgaResourceTypeName) { EXPECT_STREQ(kTgaResourceType, "TGA_BITMAP"); }

TEST(DibBitsOffset, BuiltinBitmaps) {
  const ResourceView grass = FindBitmapResource(212);
  ASSERT_TRUE(grass);
  EXPECT_EQ(DibBitsOffset(grass.data, grass.size), 40u) << "24 bits: no colour table";
  const ResourceView water = FindBitmapResource(232);
  ASSERT_TRUE(water);
  EXPECT_EQ(U32(water.data + 32), 0u);
  EXPECT_EQ(DibBitsOffset(water.data, water.size), 40u + 4 * 256) << "8 bits, no count: the full table";
  const ResourceView placeholder = FindBitmapResource(260);
  ASSERT_TRUE(placeholder);
  // The table holds only the colours in use, so the offset must follow this count and not the 256
  // that 8 bits allow.
  const uint32_t used = U32(placeholder.data + 32);
  ASSERT_NE(used, 0u);
  EXPECT_EQ(DibBitsOffset(placeholder.data, placeholder.size), 40 + 4 * used) << "8 bits: the used colours";
}

// A packed bitmap header followed by room for its table and bits.
std::vector<BYTE> Header(uint32_t headerSize, int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                         uint32_t used, size_t total) {
  // The buffer has at least 40 bytes while the fields are written, so no write can run past its
  // end. The resize below then gives it the length the case asks for.
  std::vector<BYTE> bytes(std::max<size_t>(total, 40));
  auto put32 = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  put32(0, headerSize);
  // The cast keeps the bits of a negative number: a height of -3 is stored as 0xFFFFFFFD and read
  // back as -3.
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  bytes[12] = 1;
  bytes[14] = static_cast<BYTE>(bitCount);
  bytes[15] = static_cast<BYTE>(bitCount >> 8);
  put32(16, compression);
  put32(32, used);
  bytes.resize(total);
  return bytes;
}

TEST(DibBitsOffset, HeaderSizeAndColourTable) {
  struct Case {
    const char* what;
    uint32_t headerSize;
    int32_t width, height;
    uint16_t bitCount;
    uint32_t compression, used;
    size_t total;
    // The offset is header size plus table size, or 0 when the header, table or uncompressed rows
    // do not fit in the total.
    DWORD expected;
  };
  // One bit without a count means two colours, so 40 + 2 * 4 = 48. Bit fields put three 4-byte
  // masks after the header, giving 52. The short case needs 40 + 4 + 2 * 4 = 52 bytes and has 51.
  // A colour count of 0xFFFFFFFF times 4 wraps in 32 bits and would give an offset of 36, which
  // seems to fit, so the size must be worked out in a wider type or bounded first. The lowest
  // height has no positive counterpart in 32 bits, so it cannot simply be negated.
  const Case kCases[] = {
      {"1 bit, no count", 40, 32, 2, 1, 0, 0, 40 + 8 + 8, 48},
      {"4 bits, no count", 40, 8, 2, 4, 0, 0, 40 + 64 + 8, 104},
      {"8 bits, no count", 40, 4, 1, 8, 0, 0, 40 + 1024 + 4, 1064},
      {"8 bits, 10 used", 40, 4, 1, 8, 0, 10, 40 + 40 + 4, 80},
      {"16 bits, bit fields", 40, 2, 2, 16, 3, 0, 40 + 12 + 8, 52},
      {"32 bits, bit fields, count ignored", 40, 1, 1, 32, 3, 7, 40 + 12 + 4, 52},
      {"24 bits", 40, 3, 2, 24, 0, 0, 40 + 24, 40},
      {"24 bits with a table", 40, 3, 2, 24, 0, 2, 40 + 8 + 24, 48},
      {"top-down rows", 40, 4, -3, 8, 0, 2, 40 + 8 + 12, 48},
      {"larger header", 124, 4, 1, 8, 0, 0, 124 + 1024 + 4, 1148},
      {"extra bytes after the bits", 40, 4, 1, 8, 0, 1, 40 + 4 + 4 + 100, 44},
      {"compressed bits are not measured", 40, 64, 64, 8, 1, 0, 40 + 1024 + 10, 1064},
      {"bits one byte short", 40, 4, 2, 8, 0, 1, 40 + 4 + 7, 0},
      {"table past the end", 40, 4, 1, 8, 0, 0, 40 + 1000, 0},
      {"huge colour count", 40, 4, 1, 8, 0, 0xFFFFFFFF, 40 + 8, 0},
      {"header size below 40", 12, 4, 1, 8, 0, 0, 40 + 1024 + 4, 0},
      {"header size past the end", 4000, 4, 1, 24, 0, 0, 40 + 12, 0},
      {"huge height", 40, 4, 0x7FFFFFFF, 24, 0, 0, 40 + 12, 0},
      {"lowest height", 40, 4, INT32_MIN, 24, 0, 0, 40 + 12, 0},
      {"negative width", 40, -4, 1, 24, 0, 0, 40 + 12, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<BYTE> dib = Header(c.headerSize, c.width, c.height, c.bitCount, c.compression, c.used, c.total);
    EXPECT_EQ(DibBitsOffset(dib.data(), static_cast<DWORD>(dib.size())), c.expected);
  }
}

TEST(DibBitsOffset, TruncatedHeader) {
  const ResourceView res = FindBitmapResource(260);
  ASSERT_TRUE(res);
  // Every length short of a full header must be refused, including 0, for which the vector's
  // pointer may be null.
  for (DWORD size = 0; size < 40; ++size) {
    std::vector<BYTE> prefix(res.data, res.data + size);  // its own buffer, so a read past it is caught
    EXPECT_EQ(DibBitsOffset(prefix.data(), size), 0u) << size;
  }
  EXPECT_EQ(DibBitsOffset(nullptr, 100), 0u);
}

}  // namespace
