/*
 * Reads BMP and TGA images into a device-independent bitmap, gives access to its pixels and writes
 * it back in either format. A load goes from bytes through Take to one of two parsers, which fill
 * a Decoded; only a complete result is handed to Adopt, which makes the object its owner. The
 * memory is either owned, and deleted by Free, or borrowed, as m_bResource tells, with m_owner
 * optionally keeping it alive. Decoded images have a 40-byte header, then any masks or colour
 * table, and rows padded to four bytes. Loading, creating and writing leave their outcome in
 * m_status.
 */
#include "platform/util/Dib.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/util/ByteReader.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Path.h"

namespace {

using Status = CDib::Status;

// BMP layout: the file header, then the info header (its size first).
namespace bmp {
constexpr size_t kFileHeaderSize = sizeof(BITMAPFILEHEADER);
constexpr size_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr size_t kMaskBytes = 3 * sizeof(DWORD);
// Info header sizes we read: BITMAPINFOHEADER and its V2, V3, V4, V5 successors.
constexpr DWORD kReadableHeaderSizes[] = {40, 52, 56, 108, 124};
// These two are known only so that they can be refused as Unsupported rather than NotThisFormat.
constexpr DWORD kCoreHeaderSize = 12;   // OS/2 1.x
constexpr DWORD kOs2V2HeaderSize = 64;  // OS/2 2.x
}  // namespace bmp

// TGA layout: an 18-byte header, the image id, the colour map, the pixels.
namespace tga {
constexpr size_t kHeaderSize = 18;
constexpr uint8_t kTypeColourMapped = 1;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeGrey = 3;
constexpr uint8_t kTypeRleColourMapped = 9;
constexpr uint8_t kTypeRleTrueColour = 10;
constexpr uint8_t kTypeRleGrey = 11;
constexpr uint8_t kDescAlphaBits = 0x0F;
constexpr uint8_t kDescRightOrigin = 0x10;
constexpr uint8_t kDescTopOrigin = 0x20;
constexpr uint8_t kDescInterleave = 0xC0;
constexpr uint8_t kDescBottomLeft32 = 8;  // eight alpha bits, first row at the bottom
constexpr int kMaxRunLength = 128;
}  // namespace tga

// The files we accept are at most the largest image plus its headers, colour
// map and worst-case RLE overhead; anything bigger is refused before reading.
constexpr int64_t kMaxFileBytes = CDib::kMaxBitsBytes + CDib::kMaxBitsBytes / 64 + (int64_t(1) << 20);

using bytes::LoadS32;
using bytes::LoadU16;
using bytes::LoadU32;

// Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, so 16 bytes of which 15 are used.
// The 64-bit width keeps the product from overflowing.
int64_t StrideOf(int64_t width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

bool IsDibDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// A decoded image before it is handed to the CDib.
struct Decoded {
  // Both blocks come from new unsigned char[], which matches the delete[] in CDib::Free once Adopt
  // has taken them over; until then an early return frees them here.
  std::unique_ptr<unsigned char[]> info;
  size_t infoSize = 0;
  std::unique_ptr<unsigned char[]> bits;
  size_t bitsSize = 0;
  bool alpha = false;
};

// Allocates a zeroed header block with a BITMAPINFOHEADER filled for the
// image, room for the masks and colour table behind it, and the bits, zeroed
// unless the caller writes every byte of them.
Status Allocate(Decoded& out, int width, int height, int bpp, DWORD compression, bool zeroBits = true) {
  int64_t stride = StrideOf(width, bpp);
  int64_t rows = height < 0 ? -int64_t(height) : height;
  if (stride * rows > CDib::kMaxBitsBytes) return Status::TooLarge;
  size_t extra = compression == BI_BITFIELDS ? bmp::kMaskBytes : 0;
  // Room for the full table, such as 4 << 8 = 1024 bytes at 8 bits, even if the file defines fewer
  // colours.
  if (bpp <= 8) extra += sizeof(RGBQUAD) << bpp;
  out.infoSize = bmp::kInfoHeaderSize + extra;
  out.bitsSize = static_cast<size_t>(stride * rows);
  try {
    out.info.reset(new unsigned char[out.infoSize]());
    const size_t bytes = out.bitsSize ? out.bitsSize : 1;
    out.bits.reset(zeroBits ? new unsigned char[bytes]() : new unsigned char[bytes]);
  } catch (const std::bad_alloc&) {
    return Status::TooLarge;
  }
  // biClrUsed stays 0, which ColourCount reads as the full table, just the room reserved above.
  BITMAPINFOHEADER h{};
  h.biSize = bmp::kInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bpp);
  h.biCompression = compression;
  h.biSizeImage = static_cast<DWORD>(out.bitsSize);
  std::memcpy(out.info.get(), &h, sizeof h);
  return Status::Ok;
}

Status ReadImageFile(const char* path, std::vector<uint8_t>& data) {
  if (!path) return Status::CannotOpen;
  switch (tpath::ReadWholeFile(path, data, kMaxFileBytes)) {
    case tpath::ReadStatus::Ok:
      return Status::Ok;
    case tpath::ReadStatus::TooLarge:
      return Status::TooLarge;
    default:
      return Status::CannotOpen;
  }
}

bool IsReadableBmpHeaderSize(DWORD size) {
  for (DWORD s : bmp::kReadableHeaderSizes)
    if (s == size) return true;
  return false;
}

// Checks the sizes and offsets the file claims before allocating, then rebuilds the image with a
// plain 40-byte header whatever the header version was. The order of the checks decides the status
// for a file with more than one fault.
Status ParseBmp(const uint8_t* d, size_t n, Decoded& out) {
  if (n < 2 || LoadU16(d) != kBitmapFileType) return Status::NotThisFormat;
  if (n < bmp::kFileHeaderSize + sizeof(DWORD)) return Status::Truncated;
  const uint32_t offBits = LoadU32(d + 10);
  const uint32_t headerSize = LoadU32(d + bmp::kFileHeaderSize);
  if (headerSize == bmp::kCoreHeaderSize || headerSize == bmp::kOs2V2HeaderSize) return Status::Unsupported;
  if (!IsReadableBmpHeaderSize(headerSize)) return Status::NotThisFormat;
  // The smallest accepted header has 40 bytes, so the fixed offsets read below, up to byte 35 of
  // it, are inside the data.
  if (n < bmp::kFileHeaderSize + headerSize) return Status::Truncated;

  const uint8_t* h = d + bmp::kFileHeaderSize;
  const int32_t width = LoadS32(h + 4);
  const int32_t height = LoadS32(h + 8);
  const int bpp = LoadU16(h + 14);
  const uint32_t compression = LoadU32(h + 16);
  const uint32_t clrUsed = LoadU32(h + 32);
  if (width <= 0 || height == 0 || height == INT32_MIN) return Status::NotThisFormat;
  if (width > CDib::kMaxDimension || height > CDib::kMaxDimension || height < -CDib::kMaxDimension)
    return Status::TooLarge;
  if (!IsDibDepth(bpp)) return Status::Unsupported;
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
    return Status::Unsupported;

  // The three masks follow a 40-byte header and are its fields in the later ones:
  // either way they stand right after the first 40 bytes of the header.
  size_t tableOffset = bmp::kFileHeaderSize + headerSize;
  const uint8_t* masks = nullptr;
  if (compression == BI_BITFIELDS) {
    size_t maskOffset = bmp::kFileHeaderSize + bmp::kInfoHeaderSize;
    if (n < maskOffset + bmp::kMaskBytes) return Status::Truncated;
    masks = d + maskOffset;
    if (headerSize == bmp::kInfoHeaderSize) tableOffset += bmp::kMaskBytes;
  }
  uint32_t colours = 0;
  if (bpp <= 8) {
    const uint32_t full = 1u << bpp;
    // 0 means a full table. At 8 bits a count of 16 needs 64 bytes of table, while 300 exceeds 256
    // and is Corrupt.
    colours = clrUsed ? clrUsed : full;
    if (colours > full) return Status::Corrupt;
    if (n < tableOffset || n - tableOffset < uint64_t(colours) * sizeof(RGBQUAD)) return Status::Truncated;
  }

  const int64_t rows = height < 0 ? -int64_t(height) : height;
  const int64_t bitsBytes = StrideOf(width, bpp) * rows;
  if (bitsBytes > CDib::kMaxBitsBytes) return Status::TooLarge;
  if (offBits < bmp::kFileHeaderSize + headerSize) return Status::Corrupt;
  if (offBits > n || int64_t(n - offBits) < bitsBytes) return Status::Truncated;

  Status st = Allocate(out, width, height, bpp, compression, false);  // the file's bits fill them
  if (st != Status::Ok) return st;
  unsigned char* extra = out.info.get() + bmp::kInfoHeaderSize;
  if (masks) {
    std::memcpy(extra, masks, bmp::kMaskBytes);
    extra += bmp::kMaskBytes;
  }
  // The block was zeroed, so table entries that the file does not define are black.
  if (colours) std::memcpy(extra, d + tableOffset, colours * sizeof(RGBQUAD));
  std::memcpy(out.bits.get(), d + offBits, out.bitsSize);
  // The fourth byte of a 32-bit BMP pixel is not treated as alpha, so GetPixelRGBA reports such
  // images as opaque.
  out.alpha = false;
  return Status::Ok;
}

// Expands a 5-bit channel to 8 bits so that 31 becomes 255.
uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// Writes one TGA pixel as blue, green, red (and alpha) into the image.
void PutTgaPixel(const uint8_t* src, int depth, unsigned char* dst, int outBytes) {
  // Both depths hold five bits per channel with blue lowest: 0x7C00 is full red and gives 0, 0,
  // 255. Bit 15 matters only for an output with alpha, where it becomes 0 or 255.
  if (depth == 15 || depth == 16) {
    unsigned v = LoadU16(src);
    dst[0] = Expand5(v & 0x1F);
    dst[1] = Expand5((v >> 5) & 0x1F);
    dst[2] = Expand5((v >> 10) & 0x1F);
    if (outBytes == 4) dst[3] = (v & 0x8000) ? 255 : 0;
    return;
  }
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
  if (outBytes == 4) dst[3] = depth == 32 ? src[3] : 255;
}

// TGA has no magic number at its start, so a file too short for the header is judged by the bytes
// it has: 0, 0, 2 passes as a true-colour image cut short, while 0, 0, 3 and an empty file do not.
bool LooksLikeTgaStart(const uint8_t* d, size_t n) {
  if (n >= 2 && d[1] > 1) return false;
  if (n >= 3 && d[2] != tga::kTypeTrueColour && d[2] != tga::kTypeRleTrueColour) return false;
  return n > 0;
}

// What a TGA header says, checked as far as the header and the file's size
// can tell.
struct TgaLayout {
  uint8_t type = 0;
  uint8_t desc = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
  int inBytes = 0;
  bool alpha = false;
  size_t dataOffset = 0;
  int64_t pixels = 0;
};

// Checks the header of a TGA file of n bytes, of which d holds at least the
// first min(n, 18). Every refusal that does not depend on the pixels is here.
Status CheckTga(const uint8_t* d, size_t n, TgaLayout& t) {
  // Only the first 18 bytes may be read below, even when n is far larger: ProbeTarga by path
  // passes just the head of the file with the full size.
  if (n < tga::kHeaderSize) return LooksLikeTgaStart(d, n) ? Status::Truncated : Status::NotThisFormat;
  const uint8_t idLength = d[0];
  const uint8_t mapType = d[1];
  t.type = d[2];
  const uint16_t mapLength = LoadU16(d + 5);
  const uint8_t mapBits = d[7];
  t.width = LoadU16(d + 12);
  t.height = LoadU16(d + 14);
  t.depth = d[16];
  t.desc = d[17];

  if (mapType > 1) return Status::NotThisFormat;
  switch (t.type) {
    case tga::kTypeTrueColour:
    case tga::kTypeRleTrueColour:
      break;
    case tga::kTypeColourMapped:
    case tga::kTypeGrey:
    case tga::kTypeRleColourMapped:
    case tga::kTypeRleGrey:
      return Status::Unsupported;
    default:
      return Status::NotThisFormat;
  }
  size_t mapBytes = 0;
  if (mapType == 1) {
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return Status::NotThisFormat;
    mapBytes = size_t(mapLength) * size_t((mapBits + 7) / 8);  // present but unused by true-colour images
  }
  const int depth = t.depth;
  if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return Status::NotThisFormat;
  if (t.width == 0 || t.height == 0) return Status::NotThisFormat;
  if (t.desc & tga::kDescInterleave) return Status::Unsupported;
  if (t.width > CDib::kMaxDimension || t.height > CDib::kMaxDimension) return Status::TooLarge;

  t.dataOffset = tga::kHeaderSize + idLength + mapBytes;
  if (t.dataOffset > n) return Status::Truncated;
  t.inBytes = (depth + 7) / 8;
  // 16-bit pixels have alpha only if the descriptor declares alpha bits; 15-bit ones have none in
  // any case.
  t.alpha = depth == 32 || (depth == 16 && (t.desc & tga::kDescAlphaBits) != 0);
  const int outBpp = t.alpha ? 32 : 24;
  t.pixels = int64_t(t.width) * t.height;
  if (StrideOf(t.width, outBpp) * t.height > CDib::kMaxBitsBytes) return Status::TooLarge;
  const int64_t available = int64_t(n - t.dataOffset);
  if (t.type == tga::kTypeTrueColour) {
    // Raw pixels have a known length, so the copy loops in ParseTga need no bounds checks of their
    // own.
    if (available < t.pixels * t.inBytes) return Status::Truncated;
  } else {
    // Every packet covers at most 128 pixels and takes at least 1 + inBytes
    // bytes: a file too short for that cannot hold the image.
    int64_t minPackets = (t.pixels + tga::kMaxRunLength - 1) / tga::kMaxRunLength;
    // 200 pixels of 3 bytes need 2 packets of at least 4 bytes, so 8 bytes. A shortage inside the
    // packets is left for WalkTgaRle to find.
    if (available < minPackets * (1 + t.inBytes)) return Status::Truncated;
  }
  return Status::Ok;
}

// Walks the packets of RLE pixel data from p, handing each pixel's bytes to
// put in file order, until the image's pixels are complete.
template <class Put>
Status WalkTgaRle(const uint8_t* p, const uint8_t* end, const TgaLayout& t, Put put) {
  // Counts pixels, not rows, so a packet may run on from one row into the next.
  int64_t i = 0;
  while (i < t.pixels) {
    if (p >= end) return Status::Truncated;
    const uint8_t packet = *p++;
    // 0x83 is a run of 4 equal pixels, 0x02 announces 3 literal ones.
    const int count = (packet & 0x7F) + 1;
    // Refused before put is called, so put never receives more than t.pixels pixels and the writer
    // in ParseTga cannot leave its buffer.
    if (i + count > t.pixels) return Status::Corrupt;
    if (packet & 0x80) {
      if (end - p < t.inBytes) return Status::Truncated;
      for (int k = 0; k < count; ++k) put(p);
      p += t.inBytes;
    } else {
      if (end - p < int64_t(count) * t.inBytes) return Status::Truncated;
      for (int k = 0; k < count; ++k, p += t.inBytes) put(p);
    }
    i += count;
  }
  return Status::Ok;
}

// Turns the file into bottom-up rows of 24 bits, or 32 with alpha. The position of the next target
// pixel lives in variables that put captures, so put must be called in file order, once per pixel.
Status ParseTga(const uint8_t* d, size_t n, Decoded& out) {
  TgaLayout t;
  if (Status st = CheckTga(d, n, t); st != Status::Ok) return st;
  const int width = t.width, height = t.height, depth = t.depth, inBytes = t.inBytes;
  const int outBpp = t.alpha ? 32 : 24;
  const int outBytes = outBpp / 8;
  const int64_t pixels = t.pixels;

  // The bits are left unset because the padding loop and the pixel writes together cover them. If
  // the packets break off, some stay unset, but Take then drops the Decoded.
  Status st = Allocate(out, width, height, outBpp, BI_RGB, false);
  if (st != Status::Ok) return st;
  const int64_t stride = StrideOf(width, outBpp);
  const bool top = (t.desc & tga::kDescTopOrigin) != 0;
  const bool right = (t.desc & tga::kDescRightOrigin) != 0;
  unsigned char* bits = out.bits.get();
  // Every pixel is written below; only the padding at the end of each row
  // needs its zeros.
  if (const int64_t used = int64_t(width) * outBytes; used < stride)
    for (int64_t row = 0; row < height; ++row) std::memset(bits + row * stride + used, 0, size_t(stride - used));
  // The image is stored bottom-up, left to right, whatever the file's origin.
  // The target moves pixel by pixel in file order, so that a picture costs
  // no division per pixel.
  auto rowStart = [&](int64_t row) {
    // With a top origin and 3 rows, file row 0 lands in stored row 2; with a right origin the row
    // starts at its last pixel and step is negative.
    return bits + (top ? height - 1 - row : row) * stride + (right ? int64_t(width - 1) * outBytes : 0);
  };
  const int64_t step = right ? -outBytes : outBytes;
  int64_t fileRow = 0;
  int fileCol = 0;
  unsigned char* dst = rowStart(0);
  auto put = [&](const uint8_t* src) {
    PutTgaPixel(src, depth, dst, outBytes);
    // After the last pixel neither branch is taken, so dst does not move outside the image.
    if (++fileCol < width) {
      dst += step;
    } else if (++fileRow < height) {
      fileCol = 0;
      dst = rowStart(fileRow);
    }
  };

  const uint8_t* p = d + t.dataOffset;
  const uint8_t* end = d + n;
  if (t.type == tga::kTypeTrueColour && !right && inBytes == outBytes && depth != 16 && depth != 15) {
    // Rows of 24 or 32 bits stored left to right are the bits already.
    const size_t rowBytes = size_t(width) * size_t(inBytes);
    for (int64_t row = 0; row < height; ++row, p += rowBytes) std::memcpy(rowStart(row), p, rowBytes);
  } else if (t.type == tga::kTypeTrueColour) {
    for (int64_t i = 0; i < pixels; ++i, p += inBytes) put(p);
  } else if (Status walked = WalkTgaRle(p, end, t, put); walked != Status::Ok) {
    return walked;
  }
  out.alpha = t.alpha;
  return Status::Ok;
}

// The three colour masks of a BI_BITFIELDS image (they follow the first 40
// bytes of the header in every header version).
const DWORD* MasksOf(const BITMAPINFO* info) {
  // Counts from the fixed 40 bytes, not from biSize, since later headers hold the masks as fields
  // inside them.
  return reinterpret_cast<const DWORD*>(reinterpret_cast<const unsigned char*>(info) + bmp::kInfoHeaderSize);
}

DWORD MaskAt(const BITMAPINFO* info, int i) {
  DWORD m;
  std::memcpy(&m, MasksOf(info) + i, sizeof m);
  return m;
}

// The number of colour-table entries behind the header (and masks).
uint32_t ColourCount(const BITMAPINFOHEADER& h) {
  // A count of 0 stands for the full table: 16 entries at 4 bits. Deeper images have a table only
  // if they state a count.
  if (h.biClrUsed) return h.biClrUsed;
  return h.biBitCount <= 8 ? (1u << h.biBitCount) : 0;
}

const RGBQUAD* ColourTable(const BITMAPINFO* info) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Starts from biSize, because attached or shared memory may have a longer header than the 40
  // bytes that Allocate writes. Separate masks follow only the 40-byte form.
  size_t offset = h.biSize;
  if (h.biCompression == BI_BITFIELDS && h.biSize == bmp::kInfoHeaderSize) offset += bmp::kMaskBytes;
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const unsigned char*>(info) + offset);
}

// Must follow the same layout as ColourTable, since BmpBytes copies this many bytes from the start
// of the block: 40 + 256 * 4 = 1064 for a plain 8-bit image.
size_t InfoBlockSize(const BITMAPINFOHEADER& h) {
  size_t size = h.biSize;
  if (h.biCompression == BI_BITFIELDS && h.biSize == bmp::kInfoHeaderSize) size += bmp::kMaskBytes;
  return size + size_t(ColourCount(h)) * sizeof(RGBQUAD);
}

// True when a 32-bit pixel holds blue, green, red in its first three bytes.
bool HasByteOrderBgr(const BITMAPINFO* info) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression == BI_RGB) return true;
  // In little-endian memory the mask 0x00FF0000 selects the third byte, so these masks mean blue,
  // green, red.
  return MaskAt(info, 0) == 0x00FF0000u && MaskAt(info, 1) == 0x0000FF00u && MaskAt(info, 2) == 0x000000FFu;
}

uint8_t ExtractChannel(uint32_t pixel, uint32_t mask) {
  // An empty mask would lead to a shift by 32 and a division by 0.
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  uint32_t value = (pixel & mask) >> shift;
  // Scales to 0..255 with rounding: 16 under a five-bit mask gives (16 * 255 + 15) / 31 = 132. The
  // 64-bit product leaves room for masks wider than 24 bits.
  return static_cast<uint8_t>((uint64_t(value) * 255 + max / 2) / max);
}

}  // namespace

CDib::CDib() = default;

CDib::~CDib() { Free(); }

CDib::CDib(const CDib& other) { CopyFrom(other); }

CDib& CDib::operator=(const CDib& other) {
  if (this != &other) {
    // The copy is made before the old image is freed, so a failed allocation leaves this object as
    // it was. After Free the swaps hand copy the empty state, and its destructor deletes nothing.
    CDib copy(other);
    Free();
    std::swap(m_nInfoSize, copy.m_nInfoSize);
    std::swap(m_nBitsSize, copy.m_nBitsSize);
    std::swap(m_pInfo, copy.m_pInfo);
    std::swap(m_pBits, copy.m_pBits);
    std::swap(m_bResource, copy.m_bResource);
    std::swap(m_owner, copy.m_owner);
    m_bAlpha = copy.m_bAlpha;
    m_status = copy.m_status;
  }
  return *this;
}

// Borrowed memory is shared, not duplicated: the copy points at the same block and holds the same
// owner. Owned memory is copied in full. Nothing is freed first, so the object must not hold an
// image yet.
void CDib::CopyFrom(const CDib& other) {
  m_bAlpha = other.m_bAlpha;
  m_status = other.m_status;
  // The two size members are not set here; BmpBytes works out the sizes from the header, which
  // serves borrowed memory as well.
  if (other.m_bResource) {
    m_pInfo = other.m_pInfo;
    m_pBits = other.m_pBits;
    m_bResource = 1;
    m_owner = other.m_owner;
    return;
  }
  if (other.m_pInfo) {
    unsigned char* info = new unsigned char[other.m_nInfoSize];
    std::memcpy(info, other.m_pInfo, other.m_nInfoSize);
    m_pInfo = reinterpret_cast<BITMAPINFO*>(info);
    m_nInfoSize = other.m_nInfoSize;
  }
  if (other.m_pBits) {
    m_pBits = new unsigned char[other.m_nBitsSize ? other.m_nBitsSize : 1];
    std::memcpy(m_pBits, other.m_pBits, other.m_nBitsSize);
    m_nBitsSize = other.m_nBitsSize;
  }
}

// Leaves m_status alone, so callers set it afterwards. Pointers to borrowed memory are just
// dropped, along with the share in m_owner.
void CDib::Free() {
  if (!m_bResource) {
    delete[] reinterpret_cast<unsigned char*>(m_pInfo);
    delete[] m_pBits;
  }
  m_pInfo = nullptr;
  m_pBits = nullptr;
  m_nInfoSize = 0;
  m_nBitsSize = 0;
  m_bResource = 0;
  m_owner.reset();
  m_bAlpha = false;
}

// The object neither deletes the memory nor holds an owner for it, so the caller must keep it in
// place for as long as this object or a copy uses it.
void CDib::AttachResource(BITMAPINFO* info, unsigned char* bits) {
  Free();
  m_pInfo = info;
  m_pBits = bits;
  m_bResource = 1;
  m_status = Status::Ok;
}

void CDib::ShareMemory(const CDib& other, std::shared_ptr<const void> owner) {
  // Sharing with itself would free the very memory it is about to point to.
  if (&other == this) return;
  Free();
  m_pInfo = other.m_pInfo;
  m_pBits = other.m_pBits;
  m_bResource = 1;
  m_owner = std::move(owner);
  m_bAlpha = other.m_bAlpha;
  m_status = other.m_status;
}

// Takes over two arrays from new unsigned char[]; Free will delete them. They must not be the ones
// the object already holds, which are freed first.
bool CDib::Adopt(unsigned char* info, size_t infoSize, unsigned char* bits, size_t bitsSize, bool alpha) {
  Free();
  m_pInfo = reinterpret_cast<BITMAPINFO*>(info);
  m_nInfoSize = infoSize;
  m_pBits = bits;
  m_nBitsSize = bitsSize;
  m_bAlpha = alpha;
  m_status = Status::Ok;
  return true;
}

namespace {
enum class Format { BmpOrTga, Tga };

// A BMP signature settles the format, and a refusal by ParseBmp is final. Everything else goes to
// the TGA parser, and Format::Tga goes there directly.
Status Decode(std::span<const uint8_t> data, Format format, Decoded& out) {
  if (format == Format::BmpOrTga && data.size() >= 2 && LoadU16(data.data()) == kBitmapFileType)
    return ParseBmp(data.data(), data.size(), out);
  return ParseTga(data.data(), data.size(), out);
}
}  // namespace

bool CDib::Take(std::span<const uint8_t> bytes, bool bmpOrTga, Status readStatus) {
  Decoded out;
  // A failed read passes its status through without decoding. Decoding comes before Free, so the
  // bytes may even lie in this object's own image.
  Status st = readStatus == Status::Ok ? Decode(bytes, bmpOrTga ? Format::BmpOrTga : Format::Tga, out) : readStatus;
  Free();
  m_status = st;
  if (st != Status::Ok) return false;
  return Adopt(out.info.release(), out.infoSize, out.bits.release(), out.bitsSize, out.alpha);
}

BOOL CDib::Load(const char* path) {
  std::vector<uint8_t> data;
  Status st = ReadImageFile(path, data);
  return Take(data, true, st) ? TRUE : FALSE;
}

BOOL CDib::Load(std::span<const uint8_t> bytes) { return Take(bytes, true, Status::Ok) ? TRUE : FALSE; }

BOOL CDib::LoadTarga(const char* path) {
  std::vector<uint8_t> data;
  Status st = ReadImageFile(path, data);
  return Take(data, false, st) ? TRUE : FALSE;
}

BOOL CDib::LoadTarga(std::span<const uint8_t> bytes) { return Take(bytes, false, Status::Ok) ? TRUE : FALSE; }

// Runs the checks of ParseTga without allocating an image; the empty callback lets the packet walk
// run for its status alone. Raw pixels need no walk, as CheckTga has compared their length
// already. *alpha is true only together with Ok.
CDib::Status CDib::ProbeTarga(std::span<const uint8_t> bytes, bool* alpha) {
  if (alpha) *alpha = false;
  TgaLayout t;
  Status st = CheckTga(bytes.data(), bytes.size(), t);
  if (st == Status::Ok && t.type == tga::kTypeRleTrueColour)
    st = WalkTgaRle(bytes.data() + t.dataOffset, bytes.data() + bytes.size(), t, [](const uint8_t*) {});
  if (st == Status::Ok && alpha) *alpha = t.alpha;
  return st;
}

CDib::Status CDib::ProbeTarga(const char* path, bool* alpha) {
  if (alpha) *alpha = false;
  if (!path) return Status::CannotOpen;
  std::vector<uint8_t> head;
  long long size = 0;
  switch (tpath::ReadFileStart(path, head, tga::kHeaderSize, &size, kMaxFileBytes)) {
    case tpath::ReadStatus::Ok:
      break;
    case tpath::ReadStatus::TooLarge:
      return Status::TooLarge;
    default:
      return Status::CannotOpen;
  }
  TgaLayout t;
  Status st = CheckTga(head.data(), static_cast<size_t>(size), t);
  if (st != Status::Ok) return st;
  if (t.type == tga::kTypeRleTrueColour) {
    // Only the packets tell whether the pixels are all there.
    std::vector<uint8_t> data;
    if (Status read = ReadImageFile(path, data); read != Status::Ok) return read;
    return ProbeTarga(data, alpha);
  }
  if (alpha) *alpha = t.alpha;
  return Status::Ok;
}

// The new image is bottom-up with zeroed bits and, up to 8 bits, a zeroed colour table that the
// caller has to fill for any colour but black. The former image is freed even when the arguments
// are refused.
bool CDib::Create(int width, int height, int bpp) {
  Free();
  if (!IsDibDepth(bpp) || width <= 0 || height <= 0) {
    m_status = Status::NoImage;
    return false;
  }
  if (width > kMaxDimension || height > kMaxDimension) {
    m_status = Status::TooLarge;
    return false;
  }
  Decoded out;
  Status st = Allocate(out, width, height, bpp, BI_RGB);
  m_status = st;
  if (st != Status::Ok) return false;
  return Adopt(out.info.release(), out.infoSize, out.bits.release(), out.bitsSize, false);
}

int CDib::Width() const { return m_pInfo ? m_pInfo->bmiHeader.biWidth : 0; }

int CDib::Height() const {
  if (!m_pInfo) return 0;
  LONG h = m_pInfo->bmiHeader.biHeight;
  return h < 0 ? -h : h;
}

int CDib::Bpp() const { return m_pInfo ? m_pInfo->bmiHeader.biBitCount : 0; }

bool CDib::TopDown() const { return m_pInfo && m_pInfo->bmiHeader.biHeight < 0; }

int CDib::Stride() const { return m_pInfo ? static_cast<int>(StrideOf(Width(), Bpp())) : 0; }

// y counts rows as stored, so in a bottom-up image 0 is the bottom row. For 24 and 32 bits the
// result points into the pixels; for indexed images it points into the colour table, where a write
// changes every pixel with that index. 16-bit pixels and 32-bit ones in another channel order give
// null.
unsigned char* CDib::GetPixel(int x, int y) const {
  if (!m_pInfo || !m_pBits || x < 0 || y < 0 || x >= Width() || y >= Height()) return nullptr;
  const BITMAPINFOHEADER& h = m_pInfo->bmiHeader;
  unsigned char* row = m_pBits + int64_t(y) * Stride();
  switch (h.biBitCount) {
    case 24:
      return row + int64_t(x) * 3;
    case 32:
      return HasByteOrderBgr(m_pInfo) ? row + int64_t(x) * 4 : nullptr;
    case 1:
    case 4:
    case 8: {
      const int bpp = h.biBitCount;
      const int64_t bit = int64_t(x) * bpp;
      const unsigned byte = row[bit / 8];
      // The leftmost pixel sits in the highest bits: at 4 bits, x = 2 starts at bit 8 and takes
      // the upper half of byte 1, x = 3 the lower half.
      const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
      if (index >= ColourCount(h)) return nullptr;
      // The colour table is ours (or a resource's) and laid out as RGBQUADs.
      return const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(ColourTable(m_pInfo) + index));
    }
    default:
      return nullptr;
  }
}

// Gives red, green, blue, alpha, with y counted as in GetPixel. False means no image or a position
// outside it; rgba is then untouched.
bool CDib::GetPixelRGBA(int x, int y, uint8_t rgba[4]) const {
  if (!m_pInfo || !m_pBits || x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
  const BITMAPINFOHEADER& h = m_pInfo->bmiHeader;
  rgba[3] = 255;
  if (h.biBitCount == 16 || (h.biBitCount == 32 && !HasByteOrderBgr(m_pInfo))) {
    const unsigned char* p = m_pBits + int64_t(y) * Stride() + int64_t(x) * (h.biBitCount / 8);
    uint32_t v = h.biBitCount == 16 ? LoadU16(p) : LoadU32(p);
    // The 5-5-5 layout of a 16-bit image without masks. A 32-bit image gets here only with masks
    // of its own, which replace these.
    uint32_t r = 0x7C00, g = 0x03E0, b = 0x001F;
    if (h.biCompression == BI_BITFIELDS) {
      r = MaskAt(m_pInfo, 0);
      g = MaskAt(m_pInfo, 1);
      b = MaskAt(m_pInfo, 2);
    }
    rgba[0] = ExtractChannel(v, r);
    rgba[1] = ExtractChannel(v, g);
    rgba[2] = ExtractChannel(v, b);
    return true;
  }
  const unsigned char* p = GetPixel(x, y);
  if (!p) {
    rgba[0] = rgba[1] = rgba[2] = 0;  // an index past a short colour table
    return true;
  }
  rgba[0] = p[2];
  rgba[1] = p[1];
  rgba[2] = p[0];
  if (h.biBitCount == 32 && m_bAlpha) rgba[3] = p[3];
  return true;
}

bool CDib::BmpBytes(std::vector<uint8_t>& out) const {
  out.clear();
  if (!m_pInfo || !m_pBits) {
    m_status = Status::NoImage;
    return false;
  }
  const BITMAPINFOHEADER& h = m_pInfo->bmiHeader;
  if (!IsDibDepth(h.biBitCount) || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) {
    m_status = Status::NoImage;
    return false;
  }
  const size_t infoSize = InfoBlockSize(h);
  const size_t bitsSize = static_cast<size_t>(int64_t(Stride()) * Height());
  BITMAPFILEHEADER fh{};
  fh.bfType = kBitmapFileType;
  // A 2 by 2 image of 24 bits has rows of 8 bytes: 14 + 40 + 16 = 70 bytes in all, with the bits
  // at 54.
  fh.bfSize = static_cast<DWORD>(sizeof fh + infoSize + bitsSize);
  fh.bfOffBits = static_cast<DWORD>(sizeof fh + infoSize);
  out.reserve(sizeof fh + infoSize + bitsSize);
  auto put = [&out](const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
  };
  put(&fh, sizeof fh);
  put(m_pInfo, infoSize);
  put(m_pBits, bitsSize);
  m_status = Status::Ok;
  return true;
}

bool CDib::TargaBytes(std::vector<uint8_t>& out) const {
  out.clear();
  const int bpp = Bpp();
  // The TGA size fields have 16 bits, hence the limit of 0xFFFF, and the pixels are copied
  // unconverted, so they must already be blue, green, red.
  if (!m_pInfo || !m_pBits || (bpp != 24 && bpp != 32) || (bpp == 32 && !HasByteOrderBgr(m_pInfo)) ||
      (m_pInfo->bmiHeader.biCompression != BI_RGB && m_pInfo->bmiHeader.biCompression != BI_BITFIELDS) ||
      Width() > 0xFFFF || Height() > 0xFFFF) {
    m_status = Status::NoImage;
    return false;
  }
  uint8_t header[tga::kHeaderSize] = {};
  header[2] = tga::kTypeTrueColour;
  header[12] = static_cast<uint8_t>(Width() & 0xFF);
  header[13] = static_cast<uint8_t>(Width() >> 8);
  header[14] = static_cast<uint8_t>(Height() & 0xFF);
  header[15] = static_cast<uint8_t>(Height() >> 8);
  header[16] = static_cast<uint8_t>(bpp);
  header[17] = bpp == 32 ? tga::kDescBottomLeft32 : 0;
  // TGA rows have no padding, so only the used part of each stride is copied: 15 of 16 bytes for 5
  // pixels of 24 bits.
  const size_t rowBytes = size_t(Width()) * size_t(bpp / 8);
  out.reserve(sizeof header + rowBytes * size_t(Height()));
  out.insert(out.end(), header, header + sizeof header);
  // The file's first row is the bottom row of the picture.
  for (int k = 0; k < Height(); ++k) {
    int row = TopDown() ? Height() - 1 - k : k;
    const uint8_t* p = m_pBits + int64_t(row) * Stride();
    out.insert(out.end(), p, p + rowBytes);
  }
  m_status = Status::Ok;
  return true;
}

BOOL CDib::Write(const char* path) const {
  std::vector<uint8_t> bytes;
  // On failure BmpBytes has already set m_status. Writing starts only once the whole image is
  // built in memory; a null path counts as CannotWrite.
  if (!BmpBytes(bytes)) return FALSE;
  bool ok = path && WriteFileAtomically(path, bytes.data(), bytes.size());
  m_status = ok ? Status::Ok : Status::CannotWrite;
  return ok ? TRUE : FALSE;
}

BOOL CDib::WriteTarga(const char* path) const {
  std::vector<uint8_t> bytes;
  if (!TargaBytes(bytes)) return FALSE;
  bool ok = path && WriteFileAtomically(path, bytes.data(), bytes.size());
  m_status = ok ? Status::Ok : Status::CannotWrite;
  return ok ? TRUE : FALSE;
}

const char* CDib::StatusText(Status status) {
  switch (status) {
    case Status::Ok: return "no error";
    case Status::CannotOpen: return "the file cannot be opened or read";
    case Status::NotThisFormat: return "not a BMP or TGA file";
    case Status::Truncated: return "the file is truncated";
    case Status::Corrupt: return "the file contradicts itself";
    case Status::Unsupported: return "an image kind that cannot be read";
    case Status::TooLarge: return "the image is too large";
    case Status::CannotWrite: return "the file cannot be written";
    case Status::NoImage: return "no image to write in that format";
  }
  return "unknown";
}
