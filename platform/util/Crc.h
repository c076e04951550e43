// A checksum value: the CRC-32 of zlib (crc32 started from 0).
#pragma once

#include "platform/win/Types.h"

class CrcC {
public:
  CrcC() = default;
  explicit CrcC(DWORD value) : m_val(value) {}

  DWORD GetVal() const { return m_val; }

  // The checksum of a block; 0 for an empty one.
  static DWORD MakeCRC(const void* data, unsigned long length);
  // The checksum of the bytes checksummed so far (`previous`) followed by
  // this block: MakeCRC(a + b) == Continue(MakeCRC(a), b).
  static DWORD Continue(DWORD previous, const void* data, unsigned long length);

private:
  DWORD m_val = 0;
};
static_assert(sizeof(CrcC) == 4);
