// The per-patch data of the extra-data sections of a compiled course
// (docs/qzk-format.md, sections 5 to 7) and of the files that cache it in
// their folders: reflection, lighting and coastline data, with the checks
// that the compiler, the reader and qzkcheck share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "shared/TextureFlags.h"

#pragma pack(push, 1)

// One reflective water surface of a patch (40 bytes): a terrain group whose
// texture is a pond, stream or ocean and not non-reflective.
struct tagReflectionWater {
  uint16_t m_texture;       // 0x00 course texture index
  uint16_t m_group;         // 0x02 the patch's terrain group
  uint32_t m_waterFlags;    // 0x04 its render flags AND kReflectiveWater
  uint32_t m_numTriangles;  // 0x08 the group's triangles
  float m_level;            // 0x0C the mean height of the group's vertices
  float m_min[3];           // 0x10 the box of the group's vertices
  float m_max[3];           // 0x1C
};
static_assert(sizeof(tagReflectionWater) == 40);

#pragma pack(pop)

namespace qzk {
constexpr uint32_t kReflectiveWater =
    TextureRenderFlags::kPond | TextureRenderFlags::kStream | TextureRenderFlags::kOcean;
// The files that cache each patch's data in its folder: prefix + "%08i.dat".
constexpr const char* kReflectionFilePrefix = "rf_p";
constexpr const char* kLightingFilePrefix = "lt_p";
constexpr const char* kCoastlineFilePrefix = "cl_p";
}  // namespace qzk

// The cache file of a patch: folder / prefix + the patch number in 8 digits + ".dat".
std::string ExtraDataFileName(const std::string& folder, const char* prefix, int patch);

// The bytes that the coastline data at the start of `bytes` takes. 0, with
// `problem` (when given) saying why, when the vector count is above 16, a
// vector's segment count is above 128 or the bytes end before the counts
// say. A count of 0 vectors takes 4 bytes.
size_t CoastlineDataSize(std::span<const uint8_t> bytes, std::string* problem = nullptr);

// What is wrong with one patch's data ("" when it is sound), for a patch of
// `numGroups` terrain groups and `numVertices` terrain vertices in a course
// of `numTextures` textures:
//  - coastline: 1 to 16 vectors of at most 128 segments, exactly the bytes;
//  - reflection: uint32 count n (1 to numGroups), then n tagReflectionWater
//    with groups ascending below numGroups, textures below numTextures,
//    finite values and each box's minimum not above its maximum;
//  - lighting: uint32 count equal to numVertices, then one ARGB word each.
std::string CoastlineDataProblem(std::span<const uint8_t> bytes);
std::string ReflectionDataProblem(std::span<const uint8_t> bytes, int numGroups, int numTextures);
std::string LightingDataProblem(std::span<const uint8_t> bytes, uint32_t numVertices);
