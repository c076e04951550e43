/*
 * Gathers triangles by texture type and then writes them out as one binary file. AddTriangle makes
 * the type current, and AddVertex uses that type to pick the point table and answer an index, so
 * the stored triangles hold indices into their own type's points. Write then goes through the
 * types in order, sending everything through DatOut, which buffers the bytes and fills in the
 * counts at the end. The caller adds all triangles first and calls Write afterwards.
 */
#include "course/TextureMeshWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "course/TerrainDatFormat.h"
#include "platform/assettools/Log.h"
#include "platform/coursecompiler/FastPointTbl.h"
#include "platform/win/AtomicFile.h"

namespace {

// A colour channel of 0 to 1 as a byte: times 255, truncated. Values out of
// range are held at the ends first, as converting them would be undefined.
uint32_t ChannelByte(float channel) {
  // The negated test also catches NaN, which compares false with everything, and gives 0. For
  // example 0.5 becomes 127.5 and is cut to 127.
  const float scaled = channel * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

// Alpha goes into the top byte, then red, green and blue: opaque pure red gives 0xFFFF0000.
uint32_t PackColor(const Point3DClass& p) {
  return ChannelByte(p.m_alpha) << 24 | ChannelByte(p.m_red) << 16 | ChannelByte(p.m_green) << 8 |
         ChannelByte(p.m_blue);
}

// Buffered output of the file; counts written ahead of what they count are
// patched in once everything else is out.
class DatOut {
public:
  explicit DatOut(AtomicFile& file) : m_file(file) { m_buffer.reserve(kBufferSize); }

  // Counts bytes still in the buffer too, so it is the offset at which the next byte will land,
  // provided the file was at its start when DatOut got it.
  uint64_t Position() const { return m_flushed + m_buffer.size(); }
  void Bytes(const void* data, size_t size) {
    if (m_buffer.size() + size > kBufferSize) Flush();
    // A block larger than the whole buffer goes straight to the file. The test above has then
    // already flushed, so the bytes keep their order.
    if (size > kBufferSize) {
      m_ok = m_ok && m_file.Write(data, size);
      m_flushed += size;
      return;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), p, p + size);
  }
  void U32(uint32_t value) { Bytes(&value, 4); }
  void F32(float value) { Bytes(&value, 4); }
  void PatchLater(uint64_t position, uint32_t value) { m_patches.push_back({position, value}); }

  // The flush has to come first, since patches seek back over bytes that must already be in the
  // file. Afterwards the file stands behind the last patch, so nothing more can be appended.
  bool Finish() {
    Flush();
    for (const Patch& p : m_patches)
      m_ok = m_ok && m_file.Seek(static_cast<long long>(p.position)) && m_file.Write(&p.value, 4);
    return m_ok;
  }

private:
  static constexpr size_t kBufferSize = 1 << 20;
  struct Patch {
    uint64_t position;
    uint32_t value;
  };
  void Flush() {
    // After one failure m_ok stops further writes, yet m_flushed still advances, so positions stay
    // consistent and only Finish needs checking.
    m_ok = m_ok && m_file.Write(m_buffer.data(), m_buffer.size());
    m_flushed += m_buffer.size();
    m_buffer.clear();
  }

  AtomicFile& m_file;
  std::vector<uint8_t> m_buffer;
  std::vector<Patch> m_patches;
  uint64_t m_flushed = 0;
  bool m_ok = true;
};

// A triangle's indices sorted ascending, and where it was added: sorting by
// both is a total order, so equal keys keep the order they were added in.
struct SortKey {
  int32_t k[3];
  uint32_t order;
  bool SameKey(const SortKey& o) const { return k[0] == o.k[0] && k[1] == o.k[1] && k[2] == o.k[2]; }
  bool operator<(const SortKey& o) const {
    for (int i = 0; i < 3; ++i)
      if (k[i] != o.k[i]) return k[i] < o.k[i];
    return order < o.order;
  }
};

// The middle value comes from comparisons alone: for 7, 2, 5 it is max(2, min(7, 5)) = 5, giving
// the key 2, 5, 7.
SortKey KeyOf(const INTEGERTRIANGLE& t, uint32_t order) {
  const int32_t lo = std::min({t.a, t.b, t.c}), hi = std::max({t.a, t.b, t.c});
  const int32_t mid = std::max(std::min(t.a, t.b), std::min(std::max(t.a, t.b), t.c));
  return SortKey{{lo, mid, hi}, order};
}

}  // namespace

TextureMeshWriter::TextureMeshWriter(int typeCount, double minX, double maxZ, double maxX, double minZ,
                                     int pointCount) {
  if (typeCount > kMaxTypes) Error("Too many texture types", false);
  m_nTypeCount = std::clamp(typeCount, 0, kMaxTypes);
  for (int t = 0; t < m_nTypeCount; ++t) {
    m_pPointTables[t] = new FastPointTbl(minX, maxZ, maxX, minZ, pointCount);
    // Starts without room; AddTriangle reserves it on the first triangle, so unused types cost
    // little.
    m_pTriangles[t] = new OBJArray<INTEGERTRIANGLE>(0, kTriangleGrowth);
  }
  // A type that never gets an accepted triangle is written under this name.
  m_names.assign(static_cast<size_t>(m_nTypeCount), CString(terraindat::kUnknownName));
  m_fBounds[0] = static_cast<float>(minX);
  m_fBounds[1] = terraindat::kNoMinY;
  m_fBounds[2] = static_cast<float>(minZ);
  m_fBounds[3] = static_cast<float>(maxX);
  m_fBounds[4] = terraindat::kNoMaxY;
  m_fBounds[5] = static_cast<float>(maxZ);
}

TextureMeshWriter::~TextureMeshWriter() {
  for (int t = 0; t < kMaxTypes; ++t) {
    delete m_pPointTables[t];
    delete m_pTriangles[t];
  }
}

int TextureMeshWriter::AddVertex(const D3DVERTEX& vertex, float r, float g, float b, float a) {
  if (m_nCurrentType < 0 || m_nCurrentType >= m_nTypeCount) return -1;
  // The bounds widen even if the triangle is later rejected for repeated indices.
  m_fBounds[1] = std::min(m_fBounds[1], vertex.y);
  m_fBounds[4] = std::max(m_fBounds[4], vertex.y);
  Point3DClass point(vertex);
  point.SetColor(r, g, b, a);
  return m_pPointTables[m_nCurrentType]->Add(point, 0, false)->UID1();
}

void TextureMeshWriter::AddTriangle(const char* name, int type, const D3DVERTEX& v0, const D3DVERTEX& v1,
                                    const D3DVERTEX& v2, const OBJColor& c0, const OBJColor& c1,
                                    const OBJColor& c2) {
  m_nCurrentType = type;
  if (type < 0 || type >= m_nTypeCount) {
    ++m_nDropped;
    return;
  }
  const int a = AddVertex(v0, c0.r, c0.g, c0.b, c0.a);
  const int b = AddVertex(v1, c1.r, c1.g, c1.b, c1.a);
  const int c = AddVertex(v2, c2.r, c2.g, c2.b, c2.a);
  // Corners that share a point leave no area. Their points stay in the table and are still
  // written, but the type's name is left as it was.
  if (a == b || b == c || a == c) return;
  OBJArray<INTEGERTRIANGLE>& list = *m_pTriangles[type];
  if (list.GetCapacity() == 0) list.Reserve(kInitialTriangles);
  list.Add(INTEGERTRIANGLE{a, b, c});
  // The last accepted triangle decides the name.
  m_names[static_cast<size_t>(type)] = name ? name : "";
}

bool TextureMeshWriter::Write(AtomicFile& file) {
  DatOut out(file);
  out.U32(terraindat::kFormatWord);
  // Both totals are unknown yet, so zeros hold their places: triangles first, vertices 4 bytes
  // later.
  const uint64_t totalsAt = out.Position();
  out.U32(0);
  out.U32(0);
  for (float b : m_fBounds) out.F32(b);
  out.U32(static_cast<uint32_t>(m_nTypeCount));

  uint32_t totalTriangles = 0, totalVertices = 0;
  std::vector<SortKey> keys;
  for (int t = 0; t < m_nTypeCount; ++t) {
    const CString& name = m_names[static_cast<size_t>(t)];
    out.U32(static_cast<uint32_t>(name.GetLength()));
    out.Bytes(name.c_str(), static_cast<size_t>(name.GetLength()));

    std::unique_ptr<PointTable> points(m_pPointTables[t]->CreatePointTbl());
    out.U32(static_cast<uint32_t>(points->GetItemsInContainer()));
    for (const Point3DClass* p : points->m_points) {
      float x, y, z, u, v;
      p->FloatXYZ(x, y, z);
      p->GetTexturePt(u, v);
      // Each point takes 32 bytes: 12 of position, 4 of colour, 8 of texture coordinates and 8
      // zero bytes.
      const float record[3] = {x, y, z};
      out.Bytes(record, sizeof record);
      out.U32(PackColor(*p));
      out.F32(u);
      out.F32(v);
      const uint8_t reserved[8] = {};
      out.Bytes(reserved, sizeof reserved);
      ++totalVertices;
    }
    points.reset();

    const OBJArray<INTEGERTRIANGLE>& list = *m_pTriangles[t];
    keys.clear();
    keys.reserve(static_cast<size_t>(list.GetSize()));
    for (int i = 0; i < list.GetSize(); ++i) keys.push_back(KeyOf(list[i], static_cast<uint32_t>(i)));
    std::sort(keys.begin(), keys.end());

    const uint64_t countAt = out.Position();
    // This count still includes duplicates; the patch below replaces it with the number really
    // written.
    out.U32(static_cast<uint32_t>(list.GetSize()));
    uint32_t written = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      // Sorting puts equal keys side by side, so comparing with the previous one is enough.
      // Triangles 3, 1, 2 and then 2, 1, 3 share the key 1, 2, 3, and just the first is written,
      // although the second winds the other way.
      if (i > 0 && keys[i].SameKey(keys[i - 1])) continue;
      const INTEGERTRIANGLE& tri = list[static_cast<int>(keys[i].order)];
      const int32_t indices[3] = {tri.a, tri.b, tri.c};
      out.Bytes(indices, sizeof indices);
      ++written;
    }
    out.PatchLater(countAt, written);
    totalTriangles += written;
  }
  out.PatchLater(totalsAt, totalTriangles);
  out.PatchLater(totalsAt + 4, totalVertices);
  m_nWrittenTriangles = totalTriangles;
  m_nWrittenVertices = totalVertices;
  return out.Finish();
}
