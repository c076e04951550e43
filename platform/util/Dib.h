// A device-independent bitmap: an info header with its colour table (or its
// three colour masks) and the pixel bits, loaded from BMP and TGA files and
// written as BMP (or, for true-colour images, as TGA).
//
// Rows are numbered as they are stored: row 0 is the first stored row. A
// bottom-up image (positive height, TopDown() false) stores the bottom row of
// the picture first, a top-down one the top row.
//
// In memory:
// - A BMP keeps its bit depth (1, 4, 8, 16, 24 or 32), its row order and its
//   compression (BI_RGB, or BI_BITFIELDS with the three masks behind the
//   header). The colour table of a 1-, 4- or 8-bit image always has all
//   2^bpp entries (biClrUsed 0); entries the file did not give are black.
// - A TGA becomes a bottom-up BI_RGB image whatever its origin, so row 0 is
//   always the bottom row of the picture and column 0 its left column: 24 bits
//   (blue, green, red) for 15/16-bit files without alpha and 24-bit files,
//   32 bits (blue, green, red, alpha) for 32-bit files and 16-bit files with an
//   alpha bit. A 32-bit result has the alpha flag set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/win/BitmapTypes.h"
#include "platform/win/Types.h"

class CDib {
public:
  // Why the last Load, LoadTarga, Create or Write failed.
  enum class Status {
    Ok,
    CannotOpen,     // the file cannot be opened or read
    NotThisFormat,  // no BMP (or no TGA) signature or header
    Truncated,      // the header or the data reach past the end of the file
    Corrupt,        // values that contradict each other (an RLE run past the last pixel ...)
    Unsupported,    // a valid file of a kind this class does not read (RLE BMP, colour-mapped TGA ...)
    TooLarge,       // dimensions beyond kMaxDimension or pixels beyond kMaxBitsBytes
    CannotWrite,    // the target cannot be written
    NoImage,        // nothing loaded, or the image cannot be written in that format
  };

  static constexpr int kMaxDimension = 32768;
  static constexpr int64_t kMaxBitsBytes = int64_t(1) << 28;

  CDib();
  ~CDib();
  // Copies are deep: the copy owns its own header and bits. An image whose
  // memory belongs to a resource, or is shared (ShareMemory), shares that
  // memory (it is never freed by the copy).
  CDib(const CDib& other);
  CDib& operator=(const CDib& other);

  // The header with its colour table; null when nothing is loaded.
  BITMAPINFO* Info() const { return m_pInfo; }
  const BITMAPINFOHEADER* InfoHeader() const { return m_pInfo ? &m_pInfo->bmiHeader : nullptr; }
  // The pixel bits, row 0 first, each row padded to a multiple of 4 bytes.
  unsigned char* Bits() const { return m_pBits; }
  // Whether the pixels carry an alpha channel (a 32-bit or alpha-bit TGA).
  bool HasAlpha() const { return m_bAlpha; }

  // Reads a BMP file; a file without the BMP signature is read as a TGA, so
  // any picture that a texture names loads. Non-zero on success; on failure
  // the image is empty and LastStatus() says why.
  BOOL Load(const char* path);
  // The same over the bytes of a whole file in memory.
  BOOL Load(std::span<const uint8_t> bytes);
  // Reads a TGA file (image types 2 and 10; 15, 16, 24 and 32 bits; any
  // origin). Non-zero on success; on failure the image is empty.
  BOOL LoadTarga(const char* path);
  BOOL LoadTarga(std::span<const uint8_t> bytes);
  // What LoadTarga would answer for the file, without decoding its pixels:
  // Ok when it would load, with *alpha telling whether the image would have
  // an alpha channel; otherwise the status its failure would leave. Only the
  // header is read, plus the packets of an RLE file, so a large picture costs
  // next to nothing.
  static Status ProbeTarga(const char* path, bool* alpha);
  static Status ProbeTarga(std::span<const uint8_t> bytes, bool* alpha);
  // Stores the image as a BMP file (written whole or not at all). Non-zero on
  // success; fails when no header is loaded or the file cannot be written.
  BOOL Write(const char* path) const;
  // Stores a 24- or 32-bit image as an uncompressed TGA with its origin at the
  // bottom left (image descriptor 8 for 32 bits, 0 for 24). Non-zero on success.
  BOOL WriteTarga(const char* path) const;
  // The bytes Write and WriteTarga store; false (and none) when the image
  // cannot be written in that format.
  bool BmpBytes(std::vector<uint8_t>& out) const;
  bool TargaBytes(std::vector<uint8_t>& out) const;
  // Makes an empty bottom-up BI_RGB image of the size and depth (1, 4, 8, 16,
  // 24 or 32), its bits and colour table zero, the alpha flag clear.
  // False for a depth or size this class does not hold.
  bool Create(int width, int height, int bpp);

  // Points the image at memory that belongs to a resource: it is never freed
  // or written through by this class. Either pointer may be null (a raw TGA
  // resource has bits only).
  void AttachResource(BITMAPINFO* info, unsigned char* bits);
  // Points the image at the other's header and bits without copying them:
  // like a resource's, this image never frees them or writes through them,
  // and `owner` keeps them alive and unchanged while this image or a copy of
  // it uses them. Loading another picture into the image lets them go.
  void ShareMemory(const CDib& other, std::shared_ptr<const void> owner);
  // The memory belongs to a resource or is shared (ShareMemory).
  bool IsResourceOwned() const { return m_bResource != 0; }
  // Frees what the image owns and empties it.
  void Free();

  // The size and depth of the image; 0 when no header is loaded.
  int Width() const;
  int Height() const;
  int Bpp() const;
  // True when row 0 is the top row of the picture (negative stored height).
  bool TopDown() const;
  // Bytes from one stored row to the next; 0 when no header is loaded.
  int Stride() const;

  // The blue, green, red bytes (in that order) of the pixel at column x of
  // stored row y: inside the bits for 24- and 32-bit images (the alpha byte
  // follows at [3] for 32 bits), the colour-table entry for 1-, 4- and 8-bit
  // images. Null outside the image and for pixels that hold no such bytes
  // (16 bits, masks other than 8-8-8).
  unsigned char* GetPixel(int x, int y) const;
  // The pixel's red, green, blue and alpha for any depth; alpha is 255 for
  // images without an alpha channel. False outside the image.
  bool GetPixelRGBA(int x, int y, uint8_t rgba[4]) const;

  Status LastStatus() const { return m_status; }
  static const char* StatusText(Status status);

private:
  // Decodes the bytes of a file read with readStatus (BMP by its signature,
  // else TGA, or TGA only) into the image.
  bool Take(std::span<const uint8_t> bytes, bool bmpOrTga, Status readStatus);
  bool Adopt(unsigned char* info, size_t infoSize, unsigned char* bits, size_t bitsSize, bool alpha);
  void CopyFrom(const CDib& other);

  // Bookkeeping of our own: the byte sizes of the owned header block and bits.
  size_t m_nInfoSize = 0;
  size_t m_nBitsSize = 0;
  mutable Status m_status = Status::Ok;
  BITMAPINFO* m_pInfo = nullptr;
  unsigned char* m_pBits = nullptr;
  uint8_t m_bResource = 0;  // the memory belongs to a resource, or to m_owner
  std::shared_ptr<const void> m_owner;  // keeps shared memory alive
  bool m_bAlpha = false;
};
