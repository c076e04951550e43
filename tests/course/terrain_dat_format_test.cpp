/*
 * Checks the reader of the terrain intermediate file against one small valid file held in memory.
 * The tests pin the header's layout, read the valid file back, cut it at each shorter length, and
 * damage it one way at a time. The damaging tests patch bytes at fixed offsets, so the offset
 * constants must follow any change to SmallTerrainDat. A refusal is judged by its message as well
 * as by the false result, since a file can be refused for a reason other than the one intended.
 */
#include "course/TerrainDatFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/course/CourseWorld.h"

using namespace testing_support;

namespace {

// For tests that care only about the verdict and the reason; the parsed result is dropped.
bool Parse(const std::vector<uint8_t>& bytes, std::string& problem) {
  TerrainDat dat;
  return ParseTerrainDat(bytes, dat, problem);
}

// Copies in the machine's own byte order, and through memcpy, so the offset need not be aligned.
// There is no bounds check: at + 4 must not pass the end of the buffer.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
void PutF32(std::vector<uint8_t>& bytes, size_t at, float v) { std::memcpy(bytes.data() + at, &v, 4); }

// Offsets in SmallTerrainDat.
constexpr size_t kChunkCount = 36;
// Chunk 0 starts right after the 40 byte header. Its name length takes 4 bytes and the name
// moss.tga 8, which puts the vertex count at 52 and the first vertex at 56.
constexpr size_t kGrassNameLength = 40;
constexpr size_t kGrassVertexCount = 52;
constexpr size_t kGrassFirstVertex = 56;
// Four vertices of 32 bytes follow byte 56, so the triangle count lies at 184 and the first index
// at 188.
constexpr size_t kGrassTriangleCount = 56 + 4 * 32;
constexpr size_t kGrassFirstIndex = kGrassTriangleCount + 4;

}  // namespace

TEST(TerrainDatFormat, HeaderFieldsAtTheirOffsets) {
  EXPECT_EQ(offsetof(TerrainDatHeader, m_word), 0u);
  EXPECT_EQ(offsetof(TerrainDatHeader, m_totalTriangles), 4u);
  EXPECT_EQ(offsetof(TerrainDatHeader, m_totalVertices), 8u);
  EXPECT_EQ(offsetof(TerrainDatHeader, m_minX), 12u);
  EXPECT_EQ(offsetof(TerrainDatHeader, m_minY), 16u);
  EXPECT_EQ(offsetof(TerrainDatHeader, m_minZ), 20u);
  EXPECT_EQ(offsetof(TerrainDatHeader, m_maxX), 24u);
  EXPECT_EQ(offsetof(TerrainDatHeader, m_maxY), 28u);
  EXPECT_EQ(offsetof(TerrainDatHeader, m_maxZ), 32u);
  EXPECT_EQ(offsetof(TerrainDatHeader, m_chunkCount), 36u);
}

TEST(TerrainDatFormat, ReadsTheChunksOfAValidFile) {
  const std::vector<uint8_t> bytes = SmallTerrainDat();
  TerrainDat dat;
  std::string problem;
  ASSERT_TRUE(ParseTerrainDat(bytes, dat, problem)) << problem;
  EXPECT_EQ(dat.header.m_totalTriangles, 3u);
  EXPECT_EQ(dat.header.m_minX, -20.0f);
  EXPECT_EQ(dat.header.m_maxZ, 30.0f);
  // Fatal, because the lines below index the three chunks.
  ASSERT_EQ(dat.chunks.size(), 3u);
  EXPECT_EQ(dat.chunks[0].name, "moss.tga");
  EXPECT_EQ(dat.chunks[0].vertexCount, 4u);
  EXPECT_EQ(dat.chunks[0].triangleCount, 3u);
  EXPECT_EQ(dat.chunks[0].Vertex(2).z, 10.0f);
  EXPECT_EQ(dat.chunks[0].Vertex(3).v, 1.0f);
  // The first argument is the triangle, the second its corner.
  EXPECT_EQ(dat.chunks[0].Index(1, 0), 1u);
  EXPECT_EQ(dat.chunks[0].Index(1, 2), 3u);
  EXPECT_EQ(dat.chunks[1].name, "unknown");
  EXPECT_EQ(dat.chunks[1].vertexCount, 2u);
  // A chunk may hold vertices without triangles, or nothing at all as the next one does, and the
  // file is still valid.
  EXPECT_EQ(dat.chunks[1].triangleCount, 0u);
  EXPECT_EQ(dat.chunks[2].vertexCount, 0u);
}

// Every prefix of a valid file is refused as truncated; each is read from a
// buffer of exactly its length, so a read past its end shows under ASan.
TEST(TerrainDatFormat, EveryTruncationIsRefused) {
  const std::vector<uint8_t> whole = SmallTerrainDat();
  for (size_t n = 0; n < whole.size(); ++n) {
    // An empty prefix still gets one byte of storage, but the span passed on has length 0.
    std::unique_ptr<uint8_t[]> prefix(new uint8_t[n ? n : 1]);
    if (n) std::memcpy(prefix.get(), whole.data(), n);
    TerrainDat dat;
    std::string problem;
    ASSERT_FALSE(ParseTerrainDat(std::span<const uint8_t>(prefix.get(), n), dat, problem)) << n;
    // rfind with position 0 can match only at the start, so the message has to begin with the
    // word.
    EXPECT_EQ(problem.rfind("truncated", 0), 0u) << n << ": " << problem;
  }
}

// Several rows sit right on a limit: a maximum x of -20 equals the minimum, index 4 is the first
// one past four vertices, and a header count of 2 is one short of the 3 triangles present.
TEST(TerrainDatFormat, RefusesCorruptionsWithTheirReason) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*corrupt)(std::vector<uint8_t>&);
    const char* problem;
  } const kCases[] = {
      {"format word", [](std::vector<uint8_t>& b) { PutU32(b, 0, 0x05092002); },
       "not a terrain intermediate file (format word 0x05092002)"},
      {"no triangles", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0); }, "no terrain triangles"},
      {"no vertices", [](std::vector<uint8_t>& b) { PutU32(b, 8, 0); }, "no terrain vertices"},
      {"no width", [](std::vector<uint8_t>& b) { PutF32(b, 24, -20); }, "a terrain without width in x"},
      {"NaN extent", [](std::vector<uint8_t>& b) { PutF32(b, 16, std::numeric_limits<float>::quiet_NaN()); },
       "extents that are not finite numbers"},
      {"reversed extents", [](std::vector<uint8_t>& b) { PutF32(b, 32, -1); },
       "extents whose maximum lies below their minimum"},
      {"chunk count 0xFFFFFFFF", [](std::vector<uint8_t>& b) { PutU32(b, kChunkCount, 0xFFFFFFFFu); },
       "truncated: 4294967295 chunks cannot fit"},
      {"name length 0xFFFFFFFF", [](std::vector<uint8_t>& b) { PutU32(b, kGrassNameLength, 0xFFFFFFFFu); },
       "truncated: the name of chunk 0 (at byte 40) reaches past the end"},
      {"vertex count 0xFFFFFFFF", [](std::vector<uint8_t>& b) { PutU32(b, kGrassVertexCount, 0xFFFFFFFFu); },
       "truncated: chunk 0 (\"moss.tga\") has 4294967295 vertices of 32 bytes"},
      {"vertex count one too many", [](std::vector<uint8_t>& b) { PutU32(b, kGrassVertexCount, 5); },
       "chunk 0 (\"moss.tga\")"},
      {"triangle count 0xFFFFFFFF", [](std::vector<uint8_t>& b) { PutU32(b, kGrassTriangleCount, 0xFFFFFFFFu); },
       "truncated: chunk 0 (\"moss.tga\") has 4294967295 triangles of 12 bytes"},
      {"index out of range", [](std::vector<uint8_t>& b) { PutU32(b, kGrassFirstIndex + 4, 4); },
       "chunk 0 (\"moss.tga\"): triangle 0 uses vertex 4 of 4"},
      {"index 0xFFFFFFFF", [](std::vector<uint8_t>& b) { PutU32(b, kGrassFirstIndex, 0xFFFFFFFFu); },
       "chunk 0 (\"moss.tga\"): triangle 0 uses vertex 4294967295 of 4"},
      {"NaN vertex", [](std::vector<uint8_t>& b) { PutF32(b, kGrassFirstVertex + 4, std::numeric_limits<float>::quiet_NaN()); },
       "chunk 0 (\"moss.tga\"): vertex 0 is not a finite number"},
      {"vertex outside", [](std::vector<uint8_t>& b) { PutF32(b, kGrassFirstVertex, 11); },
       "chunk 0 (\"moss.tga\"): vertex 0 (11, 5, 0) lies outside the extents"},
      {"bytes after the chunks", [](std::vector<uint8_t>& b) { b.push_back(0); }, "1 bytes follow the last chunk"},
      {"totals not the sums", [](std::vector<uint8_t>& b) { PutU32(b, 4, 2); },
       "the header counts 2 triangles and 6 vertices, the chunks hold 3 and 6"},
  };
  for (const Case& c : kCases) {
    // A fresh copy for each row, so damage does not add up.
    std::vector<uint8_t> bytes = SmallTerrainDat();
    c.corrupt(bytes);
    std::string problem;
    EXPECT_FALSE(Parse(bytes, problem)) << c.what;
    // Only a part of the message is compared. With five vertices claimed, the fifth is read from
    // the bytes of the triangle list, so that row asks just for the chunk's name and not for a
    // particular complaint.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}
