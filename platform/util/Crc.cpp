/*
 * Runs zlib's CRC-32 over a block, feeding each piece's result into the next call so that the
 * split does not show.
 */
#include "platform/util/Crc.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>

DWORD CrcC::MakeCRC(const void* data, unsigned long length) { return Continue(0, data, length); }

DWORD CrcC::Continue(DWORD previous, const void* data, unsigned long length) {
  // An empty block skips the loop and returns `previous` unchanged.
  assert(data || length == 0);
  uLong crc = previous;
  const Bytef* p = static_cast<const Bytef*>(data);
  // zlib takes 32-bit lengths; longer blocks go in pieces.
  constexpr unsigned long kPiece = 1UL << 30;
  while (length > 0) {
    unsigned long n = std::min(length, kPiece);
    crc = crc32(crc, p, static_cast<uInt>(n));
    p += n;
    length -= n;
  }
  return static_cast<DWORD>(crc);
}
