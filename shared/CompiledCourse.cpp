/*
 * Checksums a course file in three chained runs, so the stored checksum counts as zero without the
 * caller's bytes being copied or changed.
 */
#include "shared/CompiledCourse.h"

#include "platform/util/Crc.h"

DWORD CourseFileChecksum(std::span<const uint8_t> bytes) {
  constexpr size_t at = offsetof(tagCourse, m_checksum);
  if (bytes.size() < qzk::kHeaderSize) return CrcC::MakeCRC(bytes.data(), static_cast<unsigned long>(bytes.size()));
  const uint8_t zero[4] = {};
  DWORD crc = CrcC::MakeCRC(bytes.data(), at);
  crc = CrcC::Continue(crc, zero, sizeof(zero));
  return CrcC::Continue(crc, bytes.data() + at + 4, static_cast<unsigned long>(bytes.size() - at - 4));
}
