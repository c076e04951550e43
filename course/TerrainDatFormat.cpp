/*
 * Turns the bytes of a terrain file into a header and a list of chunks that view those bytes in
 * place, stopping at the first thing that does not hold. ParseTerrainDat copies the header out,
 * has TerrainDatHeaderProblem judge it, then moves one ByteReader through the chunks, so a field
 * is located only after the counts before it were accepted. Vertex and Index decode single records
 * on demand, and the parser uses them for its own checks. The chunks own nothing: the caller must
 * keep the file's bytes alive and unchanged while it uses them.
 */
#include "course/TerrainDatFormat.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "platform/util/ByteReader.h"
#include "platform/win/Number.h"

namespace {

bool Finite(float v) { return std::isfinite(v); }

// `count` records of `size` bytes from the reader; false, reading nothing,
// when they do not fit in what is left.
bool Records(ByteReader& in, uint32_t count, size_t size, std::span<const uint8_t>& out) {
  // Dividing what is left avoids a product that could wrap. With 100 bytes left and 32-byte
  // records, 100 / 32 = 3, so a count of 4 is refused; `size` must not be 0.
  if (count > in.Remaining() / size) return false;
  out = std::span<const uint8_t>(in.Take(count * size), count * size);
  return true;
}

// The next u32; false when fewer than four bytes are left.
bool U32(ByteReader& in, uint32_t& value) {
  if (in.Remaining() < 4) return false;
  value = in.U32();
  return true;
}

}  // namespace

TerrainVertex TerrainDatChunk::Vertex(uint32_t i) const {
  TerrainVertex v;
  // Copied, not cast: chunk names of any length precede the vertices, so a record can start at any
  // alignment. `i` must be below vertexCount; it is not checked here.
  std::memcpy(&v, vertices.data() + size_t(i) * terraindat::kVertexSize, sizeof v);
  return v;
}

uint32_t TerrainDatChunk::Index(uint32_t triangle, int corner) const {
  // Neither argument is checked. Triangle 5, corner 2 reads the four bytes at 5 * 12 + 2 * 4 = 68.
  return bytes::LoadU32(triangles.data() + size_t(triangle) * terraindat::kTriangleSize + size_t(corner) * 4);
}

std::string TerrainDatHeaderProblem(const TerrainDatHeader& h) {
  if (h.m_word != terraindat::kFormatWord)
    return FormatC("not a terrain intermediate file (format word 0x%08X)", h.m_word);
  if (h.m_totalTriangles == 0) return "no terrain triangles";
  if (h.m_totalVertices == 0) return "no terrain vertices";
  const float extents[6] = {h.m_minX, h.m_minY, h.m_minZ, h.m_maxX, h.m_maxY, h.m_maxZ};
  // This has to precede the comparisons below: they are all false for a NaN, which would pass
  // them.
  for (float e : extents)
    if (!Finite(e)) return "extents that are not finite numbers";
  if (h.m_maxX - h.m_minX == 0.0f) return "a terrain without width in x";
  if (h.m_maxX < h.m_minX || h.m_maxY < h.m_minY || h.m_maxZ < h.m_minZ) return "extents whose maximum lies below their minimum";
  return std::string();
}

bool ParseTerrainDat(std::span<const uint8_t> bytes, TerrainDat& dat, std::string& problem) {
  // Drops the chunks of an earlier parse. After a failure `dat` can still hold the header and the
  // chunks accepted so far, so use it only on true.
  dat = TerrainDat{};
  if (bytes.size() < sizeof(TerrainDatHeader)) {
    problem = FormatC("truncated: %zu bytes, the header alone takes %zu", bytes.size(), sizeof(TerrainDatHeader));
    return false;
  }
  std::memcpy(&dat.header, bytes.data(), sizeof dat.header);
  problem = TerrainDatHeaderProblem(dat.header);
  if (!problem.empty()) return false;
  const TerrainDatHeader& h = dat.header;

  ByteReader in(bytes.subspan(sizeof h));
  // Each chunk holds at least its three counts.
  if (h.m_chunkCount > in.Remaining() / 12) {
    problem = FormatC("truncated: %u chunks cannot fit in the %zu bytes after the header", h.m_chunkCount,
                      in.Remaining());
    return false;
  }
  // The bound above keeps this reservation in proportion to the input: a 100-byte file has 60
  // bytes after its header, so room for at most 5 chunks.
  dat.chunks.reserve(h.m_chunkCount);
  // The sums are 64-bit so that they cannot wrap round to match the header's 32-bit totals.
  uint64_t vertexSum = 0, triangleSum = 0;
  for (uint32_t c = 0; c < h.m_chunkCount; ++c) {
    TerrainDatChunk chunk;
    uint32_t nameLength = 0;
    std::span<const uint8_t> name;
    const size_t at = sizeof h + in.Offset();
    if (!U32(in, nameLength) || !Records(in, nameLength, 1, name)) {
      problem = FormatC("truncated: the name of chunk %u (at byte %zu) reaches past the end", c, at);
      return false;
    }
    chunk.name = std::string_view(reinterpret_cast<const char*>(name.data()), name.size());
    // The name has no terminator, hence the explicit precision; 60 bytes at most go into a
    // message.
    const std::string label = FormatC("chunk %u (\"%.*s\")", c, int(chunk.name.size() < 60 ? chunk.name.size() : 60),
                                      chunk.name.data());
    if (!U32(in, chunk.vertexCount) || !Records(in, chunk.vertexCount, terraindat::kVertexSize, chunk.vertices)) {
      problem = FormatC("truncated: %s has %u vertices of 32 bytes, %zu bytes are left", label.c_str(),
                        chunk.vertexCount, in.Remaining());
      return false;
    }
    if (!U32(in, chunk.triangleCount) ||
        !Records(in, chunk.triangleCount, terraindat::kTriangleSize, chunk.triangles)) {
      problem = FormatC("truncated: %s has %u triangles of 12 bytes, %zu bytes are left", label.c_str(),
                        chunk.triangleCount, in.Remaining());
      return false;
    }
    if (chunk.vertexCount > uint32_t(INT32_MAX) || chunk.triangleCount > uint32_t(INT32_MAX)) {
      problem = FormatC("%s holds more vertices or triangles than the course compiler takes", label.c_str());
      return false;
    }
    for (uint32_t i = 0; i < chunk.vertexCount; ++i) {
      const TerrainVertex v = chunk.Vertex(i);
      if (!Finite(v.x) || !Finite(v.y) || !Finite(v.z) || !Finite(v.u) || !Finite(v.v)) {
        problem = FormatC("%s: vertex %u is not a finite number", label.c_str(), i);
        return false;
      }
      // The extents are inclusive, so a vertex exactly on a bound passes.
      if (v.x < h.m_minX || v.x > h.m_maxX || v.y < h.m_minY || v.y > h.m_maxY || v.z < h.m_minZ || v.z > h.m_maxZ) {
        problem = FormatC("%s: vertex %u (%g, %g, %g) lies outside the extents", label.c_str(), i, double(v.x),
                          double(v.y), double(v.z));
        return false;
      }
    }
    // A chunk without vertices can have no triangles, since even index 0 fails here; a chunk with
    // neither is accepted.
    for (uint32_t t = 0; t < chunk.triangleCount; ++t)
      for (int k = 0; k < 3; ++k)
        if (chunk.Index(t, k) >= chunk.vertexCount) {
          problem = FormatC("%s: triangle %u uses vertex %u of %u", label.c_str(), t, chunk.Index(t, k),
                            chunk.vertexCount);
          return false;
        }
    vertexSum += chunk.vertexCount;
    triangleSum += chunk.triangleCount;
    dat.chunks.push_back(chunk);
  }
  if (!in.AtEnd()) {
    problem = FormatC("%zu bytes follow the last chunk", in.Remaining());
    return false;
  }
  if (vertexSum != h.m_totalVertices || triangleSum != h.m_totalTriangles) {
    problem = FormatC("the header counts %u triangles and %u vertices, the chunks hold %llu and %llu",
                      h.m_totalTriangles, h.m_totalVertices, static_cast<unsigned long long>(triangleSum),
                      static_cast<unsigned long long>(vertexSum));
    return false;
  }
  return true;
}
