/*
 * Measures coastline data without decoding it: one position moves from the vector count over each
 * header and its segments, and each count and length is checked before the position moves past it.
 */
#include "shared/CoastlineData.h"

#include <cstring>

#include "platform/win/Number.h"
#include "shared/CompiledCourse.h"

size_t CoastlineDataSize(std::span<const uint8_t> bytes, std::string* problem) {
  auto fail = [&](const std::string& why) -> size_t {
    if (problem) *problem = why;
    return 0;
  };
  auto read32 = [&](size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
  };
  if (bytes.size() < sizeof(uint32_t))
    return fail(FormatC("truncated: %zu bytes hold no vector count", bytes.size()));
  const uint32_t vectors = read32(0);
  if (vectors > qzk::kMaxCoastVectors)
    return fail(FormatC("%u vectors, more than %u", vectors, qzk::kMaxCoastVectors));
  size_t at = sizeof(uint32_t);
  for (uint32_t v = 0; v < vectors; ++v) {
    // `at` never passes the end of the bytes, so this subtraction cannot wrap.
    if (bytes.size() - at < qzk::kCoastVectorHeaderSize)
      return fail(FormatC("truncated: vector %u of %u ends after %zu bytes", v, vectors, bytes.size()));
    const uint32_t segments = read32(at + qzk::kCoastSegmentCountField);
    if (segments > qzk::kMaxCoastSegments)
      return fail(FormatC("vector %u has %u segments, more than %u", v, segments, qzk::kMaxCoastSegments));
    at += qzk::kCoastVectorHeaderSize;
    // Compares whole segments left with the count: 100 bytes left hold 2 segments of 40, so a
    // count of 3 fails.
    if ((bytes.size() - at) / qzk::kCoastSegmentSize < segments)
      return fail(FormatC("truncated: vector %u's %u segments end after %zu bytes", v, segments, bytes.size()));
    at += size_t{qzk::kCoastSegmentSize} * segments;
  }
  // Bytes after the last vector are neither counted nor refused.
  return at;
}
