/*
 * Finds built-in pictures in the generated resource table and works out where the pixels of a
 * packed bitmap begin. The lookups return views of the table's own bytes, without copying.
 * DibBitsOffset reads only the bytes it is given, so it can check a view that FindBitmapResource
 * returned before its pixels are used.
 */
#include "platform/util/ByteReader.h"
#include "resources/BuiltinResources.h"

namespace {

constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD kBitFields = 3;
constexpr DWORD kUncompressed = 0;
constexpr DWORD kColourMaskBytes = 12;
constexpr DWORD kColourEntryBytes = 4;

// Info-header fields, read byte by byte: the resource is packed.
constexpr size_t kHeaderSizeAt = 0;
constexpr size_t kWidthAt = 4;
constexpr size_t kHeightAt = 8;
constexpr size_t kBitCountAt = 14;
constexpr size_t kCompressionAt = 16;
constexpr size_t kUsedColoursAt = 32;

ResourceView Find(UINT id, BuiltinResourceType type) {
  for (size_t i = 0; i < kBuiltinResourceEntryCount; ++i) {
    const BuiltinResourceEntry& e = kBuiltinResourceEntries[i];
    // Both must match, so a bitmap and a TGA picture may share an id.
    if (e.id == id && e.type == type) return {e.data, e.size};
  }
  return {};
}

}  // namespace

ResourceView FindBitmapResource(UINT id) { return Find(id, BuiltinResourceType::Bitmap); }

ResourceView FindTgaResource(UINT id) { return Find(id, BuiltinResourceType::Tga); }

DWORD DibBitsOffset(const BYTE* dib, DWORD size) {
  if (!dib || size < kInfoHeaderSize) return 0;
  const uint64_t headerSize = bytes::LoadU32(dib + kHeaderSizeAt);
  const uint32_t bitCount = bytes::LoadU16(dib + kBitCountAt);
  const uint32_t compression = bytes::LoadU32(dib + kCompressionAt);
  const uint64_t usedColours = bytes::LoadU32(dib + kUsedColoursAt);
  if (headerSize < kInfoHeaderSize) return 0;
  // For example, a 40-byte header with 8 bits per pixel and no used-colour count gives 40 + 4 *
  // 256 = 1064.
  uint64_t offset = headerSize;
  if (compression == kBitFields) {
    offset += kColourMaskBytes;
  } else if (usedColours != 0) {
    offset += kColourEntryBytes * usedColours;
  } else if (bitCount <= 8) {
    offset += kColourEntryBytes << bitCount;
  }
  if (offset > size) return 0;
  if (compression == kUncompressed || compression == kBitFields) {
    const int32_t width = static_cast<int32_t>(bytes::LoadU32(dib + kWidthAt));
    const int32_t height = static_cast<int32_t>(bytes::LoadU32(dib + kHeightAt));
    if (width < 0) return 0;
    const int64_t signedRows = height;  // negative: rows stored top row first
    // Negated in 64 bits, because the lowest 32-bit height has no positive 32-bit counterpart.
    const uint64_t rows = static_cast<uint64_t>(signedRows < 0 ? -signedRows : signedRows);
    // A row of 10 pixels at 8 bits is 80 bits: (80 + 31) / 32 * 4 = 12 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    // Dividing avoids the overflow that rows * stride could cause; the test for 0 avoids a
    // division by zero. The subtraction cannot wrap, since offset is at most size here.
    if (stride != 0 && rows > (size - offset) / stride) return 0;
  }
  return static_cast<DWORD>(offset);
}
