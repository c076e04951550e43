// The terrain intermediate file (".dat"): the designer's terrain OBJ turned
// into one chunk of vertices and triangles per terrain texture of the
// library. Little-endian, no padding:
//
//   header (40 bytes)   format word, total triangles, total vertices,
//                       min x, y, z, max x, y, z (f32), chunk count
//   chunk, repeated     u32 name length L, L name bytes (no terminator),
//                       u32 vertex count NV, NV 32-byte vertices
//                       (x, y, z, ARGB colour, u, v, 8 zero bytes),
//                       u32 triangle count NT, NT triples of u32 indices
//
// ParseTerrainDat checks a whole file before anything uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/CourseData.h"

namespace terraindat {
constexpr uint32_t kFormatWord = 0x05092001;
constexpr size_t kVertexSize = 32;
constexpr size_t kTriangleSize = 12;
// The name of a chunk whose texture got no triangle.
constexpr const char* kUnknownName = "unknown";
// The y bounds of a file without vertices.
constexpr float kNoMinY = 1.0e10f;
constexpr float kNoMaxY = -1.0e10f;
}  // namespace terraindat

#pragma pack(push, 1)
struct TerrainDatHeader {
  uint32_t m_word;            // 0x00 terraindat::kFormatWord
  uint32_t m_totalTriangles;  // 0x04 the sum over the chunks
  uint32_t m_totalVertices;   // 0x08 the sum over the chunks
  float m_minX, m_minY, m_minZ;  // 0x0C
  float m_maxX, m_maxY, m_maxZ;  // 0x18
  uint32_t m_chunkCount;      // 0x24 one per terrain texture, in list order
};
#pragma pack(pop)
static_assert(sizeof(TerrainDatHeader) == 40);
static_assert(sizeof(TerrainVertex) == terraindat::kVertexSize);

// One chunk of a checked file; the spans point into the file's bytes.
struct TerrainDatChunk {
  std::string_view name;
  uint32_t vertexCount = 0;
  std::span<const uint8_t> vertices;   // vertexCount records of 32 bytes
  uint32_t triangleCount = 0;
  std::span<const uint8_t> triangles;  // triangleCount triples of u32

  TerrainVertex Vertex(uint32_t i) const;
  uint32_t Index(uint32_t triangle, int corner) const;
};

struct TerrainDat {
  TerrainDatHeader header{};
  std::vector<TerrainDatChunk> chunks;
};

// Why a header makes no usable file, "" when it does: the format word, both
// totals above 0, finite extents with some width in x.
std::string TerrainDatHeaderProblem(const TerrainDatHeader& header);

// Checks the whole file and lists its chunks. False, with the reason, when
// the header is not usable, a count or length reaches past the end, bytes
// follow the last chunk, the totals are not the sums, an index is not below
// its chunk's vertex count, or a vertex is not finite or lies outside the
// extents. Nothing past the end of `bytes` is read.
bool ParseTerrainDat(std::span<const uint8_t> bytes, TerrainDat& dat, std::string& problem);
