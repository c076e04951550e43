// DirectDraw surface (".dds") files holding DXT1 or DXT3 textures: the
// header record the texture tool writes, and a checked reader that hands out
// the compressed levels and decodes them to RGBA.
//
// A file is the magic "DDS ", the 124-byte header, then the levels from the
// largest down, each stored as rows of 4x4 blocks (8 bytes per block for
// DXT1, 16 for DXT3) with the top row of the picture first. Level n is
// max(1, width >> n) by max(1, height >> n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Types.h"

namespace dds {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}

constexpr uint32_t kMagic = MakeFourCC('D', 'D', 'S', ' ');
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
constexpr size_t kDataOffset = 4 + kHeaderSize;

// Header flags.
constexpr uint32_t kCaps = 0x1;
constexpr uint32_t kHeight = 0x2;
constexpr uint32_t kWidth = 0x4;
constexpr uint32_t kPitch = 0x8;
constexpr uint32_t kPixelFormat = 0x1000;
constexpr uint32_t kMipMapCount = 0x20000;
constexpr uint32_t kLinearSize = 0x80000;
constexpr uint32_t kDepth = 0x800000;

// Pixel-format flags.
constexpr uint32_t kFourCCFlag = 0x4;

// Caps and caps2.
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

constexpr uint32_t kFourCCDxt1 = MakeFourCC('D', 'X', 'T', '1');
constexpr uint32_t kFourCCDxt3 = MakeFourCC('D', 'X', 'T', '3');

// The largest side the reader accepts, as for the images the tool reads.
constexpr int kMaxDimension = 32768;

}  // namespace dds

#pragma pack(push, 1)
struct DdsPixelFormat {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwFourCC;
  uint32_t dwRGBBitCount;
  uint32_t dwRBitMask;
  uint32_t dwGBitMask;
  uint32_t dwBBitMask;
  uint32_t dwABitMask;
};
static_assert(sizeof(DdsPixelFormat) == dds::kPixelFormatSize);

struct DdsHeader {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwHeight;
  uint32_t dwWidth;
  uint32_t dwPitchOrLinearSize;
  uint32_t dwDepth;
  uint32_t dwMipMapCount;
  uint32_t dwReserved1[11];
  DdsPixelFormat ddspf;
  uint32_t dwCaps;
  uint32_t dwCaps2;
  uint32_t dwCaps3;
  uint32_t dwCaps4;
  uint32_t dwReserved2;
};
static_assert(sizeof(DdsHeader) == dds::kHeaderSize);
#pragma pack(pop)

enum class DdsFormat { Dxt1, Dxt3 };

// Bytes of one 4x4 block: 8 for DXT1, 16 for DXT3.
size_t DdsBlockBytes(DdsFormat format);
// Bytes of one level of that size (partial blocks count whole).
size_t DdsLevelBytes(DdsFormat format, int width, int height);
// The number of levels of a full chain down to 1x1: floor(log2(max side)) + 1.
int DdsFullMipCount(int width, int height);
// The side of level n of a side (halved with floor, at least 1).
int DdsLevelSide(int side, int level);

// The header of a texture of that size and format. With mipChain the header
// announces the full chain (mip-map count, complex and mip-map caps),
// otherwise the top level only. The linear size is that of the top level.
DdsHeader MakeDdsHeader(DdsFormat format, int width, int height, bool mipChain);

// A DXT1 or DXT3 ".dds" file read into memory and checked.
class DdsFile {
public:
  enum class Status {
    Ok,
    CannotOpen,     // the file cannot be opened or read
    NotThisFormat,  // no "DDS " magic
    Truncated,      // the header or a level reaches past the end of the data
    Corrupt,        // header values that contradict each other or the format
    Unsupported,    // a valid DDS of a kind this reader does not read (not DXT1/DXT3, cube, volume)
    TooLarge,       // a side beyond dds::kMaxDimension
  };

  // Checks the bytes and keeps them. Ok or why the data cannot be read; on
  // failure the object is empty.
  Status Parse(std::vector<uint8_t> bytes);
  // Reads the file through the path layer and parses it.
  Status Load(const std::string& path);

  const DdsHeader& Header() const { return m_header; }
  DdsFormat Format() const { return m_format; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // Levels in the file: the mip-map count when the header announces one (0
  // counts as 1), else 1.
  int LevelCount() const { return static_cast<int>(m_offsets.size()); }
  int LevelWidth(int level) const { return DdsLevelSide(m_width, level); }
  int LevelHeight(int level) const { return DdsLevelSide(m_height, level); }
  // The compressed bytes of a level (null for a level the file does not hold).
  const uint8_t* LevelData(int level) const;
  size_t LevelSize(int level) const;
  // The bytes the header and its levels take; the file may hold more.
  size_t UsedBytes() const;

  // Decodes a level into rows of RGBA bytes, top row first. False for a
  // level the file does not hold.
  bool DecodeLevel(int level, std::vector<uint8_t>& rgba) const;

  static const char* StatusText(Status status);

private:
  void Clear();

  std::vector<uint8_t> m_bytes;
  DdsHeader m_header{};
  DdsFormat m_format = DdsFormat::Dxt1;
  int m_width = 0;
  int m_height = 0;
  std::vector<size_t> m_offsets;
};
