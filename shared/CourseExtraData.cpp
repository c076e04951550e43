/*
 * Checks one patch's coastline, reflection and lighting data and builds cache file names. Each
 * check reads a leading 32-bit count, tests it, and only then relies on it for sizes or record
 * positions. The first problem met is returned as text. Coastline vectors vary in length, so their
 * size comes from a walk, which the coastline check compares with the bytes given.
 */
#include "shared/CourseExtraData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/CompiledCourse.h"

namespace {

// Copies with memcpy because the offset need not be aligned for a uint32_t. The caller must
// already know that four bytes exist at that offset.
uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, sizeof(value));
  return value;
}

}  // namespace

std::string ExtraDataFileName(const std::string& folder, const char* prefix, int patch) {
  return tpath::Join(folder, FormatC("%s%08i.dat", prefix, patch));
}

size_t CoastlineDataSize(std::span<const uint8_t> bytes, std::string* problem) {
  // Zero can stand for failure because even data with no vectors measures 4 bytes.
  auto fail = [&](const std::string& why) -> size_t {
    if (problem) *problem = why;
    return 0;
  };
  if (bytes.size() < sizeof(uint32_t))
    return fail(FormatC("truncated: %zu bytes hold no vector count", bytes.size()));
  const uint32_t vectors = Read32(bytes, 0);
  if (vectors > qzk::kMaxCoastVectors)
    return fail(FormatC("%u vectors, more than %u", vectors, qzk::kMaxCoastVectors));
  size_t at = sizeof(uint32_t);
  for (uint32_t v = 0; v < vectors; ++v) {
    // The offset never passes the end of the bytes, so this unsigned subtraction cannot wrap.
    if (bytes.size() - at < qzk::kCoastVectorHeaderSize)
      return fail(FormatC("truncated: vector %u of %u ends after %zu bytes", v, vectors, bytes.size()));
    const uint32_t segments = Read32(bytes, at + qzk::kCoastSegmentCountField);
    if (segments > qzk::kMaxCoastSegments)
      return fail(FormatC("vector %u has %u segments, more than %u", v, segments, qzk::kMaxCoastSegments));
    at += qzk::kCoastVectorHeaderSize;
    // The division rounds down, so a partly present last segment does not count as available.
    if ((bytes.size() - at) / qzk::kCoastSegmentSize < segments)
      return fail(FormatC("truncated: vector %u's %u segments end after %zu bytes", v, segments, bytes.size()));
    at += size_t{qzk::kCoastSegmentSize} * segments;
  }
  // Bytes after the last vector are no error here; CoastlineDataProblem is the one that refuses
  // them.
  return at;
}

std::string CoastlineDataProblem(std::span<const uint8_t> bytes) {
  std::string problem;
  const size_t size = CoastlineDataSize(bytes, &problem);
  if (size == 0) return problem;
  // A nonzero size proves that the count can be read.
  if (Read32(bytes, 0) == 0) return "no vectors";
  if (size != bytes.size()) return FormatC("%zu bytes, the vectors take %zu", bytes.size(), size);
  return "";
}

std::string ReflectionDataProblem(std::span<const uint8_t> bytes, int numGroups, int numTextures) {
  if (bytes.size() < sizeof(uint32_t)) return FormatC("truncated: %zu bytes hold no count", bytes.size());
  const uint32_t count = Read32(bytes, 0);
  // Clamping keeps a negative group count from turning into a huge unsigned limit; with no groups,
  // every count fails.
  if (count < 1 || count > static_cast<uint32_t>(std::max(numGroups, 0)))
    return FormatC("%u water surfaces, not 1 to the patch's %d groups", count, numGroups);
  if (bytes.size() != sizeof(uint32_t) + sizeof(tagReflectionWater) * size_t{count})
    return FormatC("%zu bytes, not 4 + 40 x %u", bytes.size(), count);
  // Starting at -1 lets group 0 come first. The strict ascent also rules out duplicates: groups 0,
  // 2, 2 fail at surface 2.
  int previous = -1;
  for (uint32_t i = 0; i < count; ++i) {
    tagReflectionWater w;
    std::memcpy(&w, bytes.data() + sizeof(uint32_t) + sizeof(w) * i, sizeof(w));
    if (w.m_group <= previous || w.m_group >= numGroups)
      return FormatC("surface %u names group %u (groups ascend below %d)", i, w.m_group, numGroups);
    previous = w.m_group;
    if (w.m_texture >= numTextures) return FormatC("surface %u names texture %u of %d", i, w.m_texture, numTextures);
    // At least one water bit must be set, and no other bit may be.
    if ((w.m_waterFlags & ~qzk::kReflectiveWater) != 0 || w.m_waterFlags == 0)
      return FormatC("surface %u has the water flags 0x%X", i, w.m_waterFlags);
    bool finite = std::isfinite(w.m_level);
    // Equal minimum and maximum pass, so a perfectly flat surface is accepted.
    for (int a = 0; a < 3; ++a) finite = finite && std::isfinite(w.m_min[a]) && std::isfinite(w.m_max[a]) && w.m_min[a] <= w.m_max[a];
    if (!finite) return FormatC("surface %u's level or box is not a finite box", i);
  }
  return "";
}

std::string LightingDataProblem(std::span<const uint8_t> bytes, uint32_t numVertices) {
  if (bytes.size() < sizeof(uint32_t)) return FormatC("truncated: %zu bytes hold no count", bytes.size());
  const uint32_t count = Read32(bytes, 0);
  if (count != numVertices) return FormatC("%u light values for the patch's %u vertices", count, numVertices);
  // Three vertices need exactly 16 bytes; a patch without vertices still needs its 4-byte count.
  if (bytes.size() != sizeof(uint32_t) + sizeof(uint32_t) * size_t{count})
    return FormatC("%zu bytes, not 4 + 4 x %u", bytes.size(), count);
  return "";
}
