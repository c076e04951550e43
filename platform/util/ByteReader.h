// Little-endian values from bytes, the one way every reader of outside files
// takes them apart. The loads read at a pointer whose bytes the caller has
// checked; ByteReader walks a span and checks each read against its end,
// throwing ByteReader::Truncated, which a reader's public entry catches once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/win/Types.h"

namespace bytes {

inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t LoadS32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }
// Floats are stored as their IEEE bytes, which the program's little-endian
// memory holds in the same order.
inline float LoadF32(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}
inline double LoadF64(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}

}  // namespace bytes

class ByteReader {
public:
  // A read past the end: "truncated at byte <size of the bytes>".
  struct Truncated : std::runtime_error {
    explicit Truncated(size_t size) : std::runtime_error("truncated at byte " + std::to_string(size)) {}
  };

  explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  ByteReader(const uint8_t* data, size_t size) : m_bytes(data, size) {}

  size_t Size() const { return m_bytes.size(); }
  size_t Offset() const { return m_pos; }
  size_t Remaining() const { return m_bytes.size() - m_pos; }
  bool AtEnd() const { return m_pos == m_bytes.size(); }

  // The next n bytes, moved past.
  const uint8_t* Take(size_t n) {
    if (n > Remaining()) throw Truncated(Size());
    const uint8_t* p = m_bytes.data() + m_pos;
    m_pos += n;
    return p;
  }
  void Skip(size_t n) { Take(n); }
  // Continues at the offset from the start; the end itself is allowed.
  void Seek(size_t offset) {
    if (offset > Size()) throw Truncated(Size());
    m_pos = offset;
  }
  // The n bytes at the offset from the start, without moving.
  std::span<const uint8_t> At(size_t offset, size_t n) const {
    if (offset > Size() || n > Size() - offset) throw Truncated(Size());
    return m_bytes.subspan(offset, n);
  }

  uint8_t U8() { return *Take(1); }
  uint16_t U16() { return bytes::LoadU16(Take(2)); }
  uint32_t U32() { return bytes::LoadU32(Take(4)); }
  int32_t S32() { return bytes::LoadS32(Take(4)); }
  float F32() { return bytes::LoadF32(Take(4)); }
  double F64() { return bytes::LoadF64(Take(8)); }

private:
  std::span<const uint8_t> m_bytes;
  size_t m_pos = 0;
};
