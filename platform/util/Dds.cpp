/*
 * Builds DDS headers and reads DXT1 or DXT3 textures out of a block of bytes. Load reads the file
 * under a size limit and hands the bytes to Parse, which checks the header and walks the levels,
 * recording where each begins. The size helpers serve both the header writer and the reader, so
 * the two agree on how many bytes a level takes. The level accessors work from the recorded
 * offsets: an object that was not parsed with success has none and reports no levels.
 */
#include "platform/util/Dds.h"

#include <squish.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/win/Path.h"

size_t DdsBlockBytes(DdsFormat format) { return format == DdsFormat::Dxt1 ? 8 : 16; }

size_t DdsLevelBytes(DdsFormat format, int width, int height) {
  // Rounds up to whole blocks: a 5 by 3 DXT1 level is 2 by 1 blocks, 16 bytes.
  const size_t blocksX = static_cast<size_t>(std::max(1, (width + 3) / 4));
  const size_t blocksY = static_cast<size_t>(std::max(1, (height + 3) / 4));
  return blocksX * blocksY * DdsBlockBytes(format);
}

int DdsFullMipCount(int width, int height) {
  int side = std::max(width, height);
  int count = 1;
  // Halves with floor: 640 takes nine halvings to reach 1, so the count is 10.
  while (side > 1) {
    side /= 2;
    ++count;
  }
  return count;
}

int DdsLevelSide(int side, int level) {
  // Shifting a 32-bit int by 32 or more is undefined, and a shift by 31 already leaves 0 of a
  // positive side.
  if (level >= 31) return 1;
  return std::max(1, side >> level);
}

DdsHeader MakeDdsHeader(DdsFormat format, int width, int height, bool mipChain) {
  DdsHeader h{};
  h.dwSize = dds::kHeaderSize;
  h.dwFlags = dds::kCaps | dds::kHeight | dds::kWidth | dds::kPixelFormat | dds::kLinearSize;
  h.dwHeight = static_cast<uint32_t>(height);
  h.dwWidth = static_cast<uint32_t>(width);
  h.dwPitchOrLinearSize = static_cast<uint32_t>(DdsLevelBytes(format, width, height));
  h.ddspf.dwSize = dds::kPixelFormatSize;
  h.ddspf.dwFlags = dds::kFourCCFlag;
  h.ddspf.dwFourCC = format == DdsFormat::Dxt1 ? dds::kFourCCDxt1 : dds::kFourCCDxt3;
  h.dwCaps = dds::kCapsTexture;
  if (mipChain) {
    h.dwFlags |= dds::kMipMapCount;
    h.dwMipMapCount = static_cast<uint32_t>(DdsFullMipCount(width, height));
    h.dwCaps |= dds::kCapsComplex | dds::kCapsMipMap;
  }
  return h;
}

void DdsFile::Clear() {
  m_bytes.clear();
  m_header = DdsHeader{};
  m_format = DdsFormat::Dxt1;
  m_width = m_height = 0;
  m_offsets.clear();
}

DdsFile::Status DdsFile::Parse(std::vector<uint8_t> bytes) {
  Clear();
  uint8_t magic[4];
  std::memcpy(magic, &dds::kMagic, sizeof magic);
  const size_t n = bytes.size();
  if (n == 0) return Status::Truncated;
  // Compares only the bytes present, so a file cut off inside the magic is Truncated, not
  // NotThisFormat.
  if (std::memcmp(bytes.data(), magic, std::min<size_t>(n, 4)) != 0) return Status::NotThisFormat;
  if (n < dds::kDataOffset) return Status::Truncated;

  DdsHeader h;
  std::memcpy(&h, bytes.data() + 4, sizeof h);
  if (h.dwSize != dds::kHeaderSize || h.ddspf.dwSize != dds::kPixelFormatSize) return Status::Corrupt;
  if (!(h.ddspf.dwFlags & dds::kFourCCFlag)) return Status::Unsupported;
  DdsFormat format;
  if (h.ddspf.dwFourCC == dds::kFourCCDxt1)
    format = DdsFormat::Dxt1;
  else if (h.ddspf.dwFourCC == dds::kFourCCDxt3)
    format = DdsFormat::Dxt3;
  else
    return Status::Unsupported;
  if (h.dwCaps2 & (dds::kCaps2CubeMap | dds::kCaps2Volume)) return Status::Unsupported;
  // A depth of 0 or 1 is still a flat texture.
  if ((h.dwFlags & dds::kDepth) && h.dwDepth > 1) return Status::Unsupported;
  if (h.dwWidth == 0 || h.dwHeight == 0) return Status::Corrupt;
  if (h.dwWidth > uint32_t(dds::kMaxDimension) || h.dwHeight > uint32_t(dds::kMaxDimension))
    return Status::TooLarge;
  const int width = static_cast<int>(h.dwWidth);
  const int height = static_cast<int>(h.dwHeight);

  uint32_t levels = 1;
  if (h.dwFlags & dds::kMipMapCount) levels = std::max<uint32_t>(1, h.dwMipMapCount);
  // With sides of at most 32768 this also limits the loop below to 16 levels, whatever count the
  // header gives.
  if (levels > uint32_t(DdsFullMipCount(width, height))) return Status::Corrupt;

  std::vector<size_t> offsets;
  size_t offset = dds::kDataOffset;
  for (uint32_t i = 0; i < levels; ++i) {
    const int level = static_cast<int>(i);
    const size_t size = DdsLevelBytes(format, DdsLevelSide(width, level), DdsLevelSide(height, level));
    // offset never passes n, since n covers the header and each level is checked before it is
    // added, so the subtraction cannot wrap.
    if (n - offset < size) return Status::Truncated;
    offsets.push_back(offset);
    offset += size;
  }

  // The members are set only after the last check, so a failure leaves the object as Clear left
  // it.
  m_bytes = std::move(bytes);
  m_header = h;
  m_format = format;
  m_width = width;
  m_height = height;
  m_offsets = std::move(offsets);
  return Status::Ok;
}

DdsFile::Status DdsFile::Load(const std::string& path) {
  // Parse clears too, but a failed read does not get that far.
  Clear();
  // A full chain of the largest DXT3 texture is under 1.4 times its top level.
  constexpr long long kMaxFileBytes = (long long)dds::kMaxDimension * dds::kMaxDimension * 2 + 4096;
  std::vector<uint8_t> bytes;
  switch (tpath::ReadWholeFile(path, bytes, kMaxFileBytes)) {
    case tpath::ReadStatus::Ok:
      return Parse(std::move(bytes));
    case tpath::ReadStatus::TooLarge:
      return Status::TooLarge;
    default:
      return Status::CannotOpen;
  }
}

const uint8_t* DdsFile::LevelData(int level) const {
  if (level < 0 || level >= LevelCount()) return nullptr;
  return m_bytes.data() + m_offsets[size_t(level)];
}

size_t DdsFile::LevelSize(int level) const {
  if (level < 0 || level >= LevelCount()) return 0;
  return DdsLevelBytes(m_format, LevelWidth(level), LevelHeight(level));
}

size_t DdsFile::UsedBytes() const {
  if (m_offsets.empty()) return 0;
  const int last = LevelCount() - 1;
  // Levels lie back to back, so the end of the last one is the end of the data: 128 + 8 = 136 for
  // a single 4 by 4 DXT1 level.
  return m_offsets.back() + LevelSize(last);
}

bool DdsFile::DecodeLevel(int level, std::vector<uint8_t>& rgba) const {
  const uint8_t* blocks = LevelData(level);
  if (!blocks) return false;
  const int w = LevelWidth(level), h = LevelHeight(level);
  rgba.assign(size_t(w) * size_t(h) * 4, 0);
  const int flags = m_format == DdsFormat::Dxt1 ? squish::kDxt1 : squish::kDxt3;
  const size_t blockBytes = DdsBlockBytes(m_format);
  // Block by block: the library's whole-image decoder starts worker threads,
  // which the program does not want.
  uint8_t pixels[16 * 4];
  for (int by = 0; by < h; by += 4) {
    for (int bx = 0; bx < w; bx += 4, blocks += blockBytes) {
      squish::Decompress(pixels, blocks, flags);
      // The decoder fills all 16 pixels, but an edge block may reach past the picture: at width 6
      // the block at bx 4 gives 2 pixels per row.
      for (int py = 0; py < 4 && by + py < h; ++py) {
        const int count = std::min(4, w - bx);
        std::memcpy(rgba.data() + (size_t(by + py) * size_t(w) + size_t(bx)) * 4, pixels + py * 16, size_t(count) * 4);
      }
    }
  }
  return true;
}

const char* DdsFile::StatusText(Status status) {
  switch (status) {
    case Status::Ok: return "no error";
    case Status::CannotOpen: return "the file cannot be opened or read";
    case Status::NotThisFormat: return "not a DDS file";
    case Status::Truncated: return "the file is truncated";
    case Status::Corrupt: return "the header contradicts itself";
    case Status::Unsupported: return "a DDS kind that cannot be read (only DXT1 and DXT3 textures)";
    case Status::TooLarge: return "the texture is too large";
  }
  return "unknown";
}
