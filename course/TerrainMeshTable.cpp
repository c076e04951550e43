// The THMap table build: the terrain polygons of the loaded, in-view patches
// go into one D3DX mesh, which is welded and copied into the compact arrays;
// then every face is filed into the grid cells its bounding rectangle
// overlaps.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "course/TerrainMesh.h"
#include "course/TerrainMeshIndex.h"
#include "course/TerrainMeshMath.h"
#include "platform/assettools/Log.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/d3d/D3DXMesh.h"
#include "platform/d3d/Display.h"
#include "platform/win/LargeMemory.h"
#include "platform/win/Number.h"
#include "shared/PolyObject.h"
#include "shared/TextureFlags.h"

using namespace terrain_mesh;

namespace {

// The write positions while the mesh is filled; they run on from patch to
// patch, so one build at a time.
DWORD* g_pIndexCursor = nullptr;
BYTE* g_pVertexCursor = nullptr;
DWORD* g_pAttributeCursor = nullptr;

// Where the next bucket goes in the table's block, and the block's end.
uint8_t* g_pBucketCursor = nullptr;
uint8_t* g_pBucketEnd = nullptr;

// Why the last build failed, for its log entry.
std::string g_buildProblem;

// Stores the reason and passes the result through, so a failing step can do both in one return.
// The public CreateTHMapTable clears the reason at its start and logs it at its end.
HRESULT Fail(HRESULT result, std::string why) {
  g_buildProblem = std::move(why);
  return result;
}

// The table's limits: a bucket counts its faces in 16 bits, and the table as
// a whole stays within what can be held (1 GiB of face indices, 2 GiB of
// bucket pointers).
constexpr int kMaxBucketFaces = 0xFFFF;
// Counts listings, not faces: a face filed in four cells spends four.
constexpr int64_t kMaxTableEntries = int64_t(1) << 28;
// This limit also keeps the product (rows + 1) * (columns + 1) within an int when m_bucketCount is
// set.
constexpr int64_t kMaxBuckets = int64_t(1) << 28;

// The low 8 or 16 bits of a truncated compact texture coordinate; 0 when it
// is out of int range.
int LowBits(double value, int bits) {
  int truncated;
  if (!TruncToInt(value, truncated)) return 0;
  // Masking the two's complement bits makes values wrap: with 8 bits, 300 gives 44 and -1 gives
  // 255.
  return static_cast<int>(static_cast<uint32_t>(truncated) & ((1u << bits) - 1));
}

// A bucket height bound: the int16 of a floored or ceiled height; false when
// the height has no int value.
bool HeightBound(double height, int16_t& bound) {
  int value;
  // On false `bound` keeps its old value, so callers have to look at the result before using it.
  if (!TruncToInt(height, value)) return false;
  bound = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
  return true;
}

// A bucket with room for `capacity` faces, none in it yet, taken from the
// table's block that the build sized for all of them; null when it has no
// room left.
THMapBucket* AllocTHMapBucket(int capacity) {
  // CreateTHMapTable adds up the block's size with this same formula. Change both together, or the
  // block runs out before the last bucket.
  const size_t size = sizeof(THMapBucket) + sizeof(int32_t) * static_cast<size_t>(capacity);
  if (capacity < 0 || !g_pBucketCursor || static_cast<size_t>(g_pBucketEnd - g_pBucketCursor) < size) return nullptr;
  auto* bucket = reinterpret_cast<THMapBucket*>(g_pBucketCursor);
  g_pBucketCursor += size;
  // The bounds start inverted, so the first face with usable heights replaces both.
  bucket->m_minHeight = 32767;
  bucket->m_maxHeight = -32768;
  bucket->m_faceCount = 0;
  return bucket;
}

}  // namespace

// Drives the whole build: check the grid, count polygons, fill and weld the mesh, copy it into the
// compact arrays, file the faces, then build the index. Each step runs only while `result` is not
// negative, so the first failure skips the rest. The caller gets no result; a failure is only
// logged.
void CTerrainMesh::CreateTHMapTable(CourseManager* course, const D3DXVECTOR3& least, const D3DXVECTOR3& greatest,
                                    int highestLevel, int cellWidth, int cellDepth) {
  Release();
  m_maxPatchLevel = highestLevel;
  m_max = greatest;
  m_min = least;
  m_min.y = 0.0f;
  m_cellWidth = cellWidth;
  m_cellDepth = cellDepth;
  m_pCourse = course;
  m_useTHMap = false;
  g_buildProblem.clear();

  HRESULT result = S_OK;
  int columns = 0, rows = 0;
  // Tested first because the next branches divide by the cell size.
  if (cellWidth <= 0 || cellDepth <= 0) {
    result = Fail(E_FAIL, FormatC("the cell size %d by %d is not above 0", cellWidth, cellDepth));
  } else if (!TruncToInt((m_max.x - m_min.x) / static_cast<float>(cellWidth), columns) ||
             !TruncToInt((m_max.z - m_min.z) / static_cast<float>(cellDepth), rows) || columns < 0 || rows < 0) {
    result = Fail(E_FAIL, "the box's corners are not finite, out of range or the wrong way round");
  } else if ((int64_t(rows) + 1) * (int64_t(columns) + 1) > kMaxBuckets) {
    result = Fail(E_OUTOFMEMORY, FormatC("the grid of %d by %d cells is too large", columns + 1, rows + 1));
  } else if (!course || !course->IsOpen()) {
    result = Fail(E_FAIL, "no course is open");
  }
  // The quotients are truncated, so the grid's cells run from 0 to m_columns inclusive: a box 1000
  // wide with cells of 64 gives 15 here and 16 cells across.
  m_columns = columns;
  m_rows = rows;
  m_bucketCount = result < 0 ? 0 : (rows + 1) * (columns + 1);

  int polygons = 0, vertices = 0;
  ID3DXMesh* mesh = nullptr;
  if (result >= 0) result = GetPolyPointCount(polygons, vertices);
  // Patches can be loaded and still add nothing, when they are out of view, too high in level or
  // hold only transparent groups.
  if (result >= 0 && polygons == 0) result = Fail(E_FAIL, "no polygon of an in-view patch goes into it");
  if (result >= 0) result = CreateMesh(mesh, polygons, vertices);
  // Welding that could not save the face attributes leaves nothing to file.
  if (result >= 0 && !m_pAttributeBlock) result = Fail(E_FAIL, "the face attributes could not be kept");
  if (result >= 0) result = CreateInternalPointPolyLists(mesh);
  // The mesh lives only during the build, whatever step failed.
  if (mesh) mesh->Release();
  // The cursors pointed into the mesh's locked buffers, which are gone with the mesh.
  g_pIndexCursor = nullptr;
  g_pVertexCursor = nullptr;
  g_pAttributeCursor = nullptr;
  if (result >= 0) result = CreateTHMapTable();
  // Needs the filled buckets in their final order, since it copies short ones into its cell
  // records. It returns nothing: without an index the table still stands, and queries walk it
  // alone.
  if (result >= 0) BuildIndex();
  if (result < 0) {
    // Steps that return a lock's or unlock's result directly leave no reason behind.
    if (g_buildProblem.empty()) g_buildProblem = "a mesh operation failed";
    Error(FormatC("The terrain table was not built: %s (0x%08X).", g_buildProblem.c_str(),
                  static_cast<unsigned>(result)).c_str());
  }
  m_useTHMap = false;
}

bool CTerrainMesh::ShouldAddPatch(tagPatch* patch) {
  // The level is bits 2 to 4 of the flags, 0 to 7: flags of 0x14 give level 5.
  const int level = (patch->m_flags >> 2) & 7;
  return patch->IsInView() && level <= m_maxPatchLevel;
}

// Transparent groups stay out, except skirts.
bool CTerrainMesh::TakesTexture(uint32_t texture) const {
  // One caller passes the whole texture value and the other only its low 16 bits. Masking here
  // gives both the same answer, which the counting and filling passes depend on.
  const DWORD flags = m_pCourse->GetRenderProps(static_cast<unsigned short>(texture & 0xFFFF));
  return !((flags & TextureRenderFlags::kAlpha) && !(flags & TextureRenderFlags::kClampU));
}

// The first of two passes over the patches. Its totals size the mesh's buffers, and CreateMesh
// then fills them through bare cursors, so both passes must choose patches and groups by the same
// tests.
HRESULT CTerrainMesh::GetPolyPointCount(int& polygons, int& vertices) {
  polygons = vertices = 0;
  int64_t faces = 0, points = 0;
  m_pCourse->BeginPatchIteration();
  while (tagPatch* patch = m_pCourse->GetNextLoadedPatch(nullptr)) {
    tagPolyObject* object = patch->PolyObject();
    if (!ShouldAddPatch(patch) || !object) continue;
    for (int g = 0; g < object->m_numGroups; ++g) {
      const tagPolyGroup* group = object->Group(g);
      if (!TakesTexture(static_cast<uint32_t>(group->m_texture))) continue;
      faces += group->m_numPolys;
      points += group->m_numPoints;
    }
  }
  // Counts beyond int range are refused by the mesh anyway.
  polygons = static_cast<int>(std::min<int64_t>(faces, INT32_MAX));
  vertices = static_cast<int>(std::min<int64_t>(points, INT32_MAX));
  return S_OK;
}

// From the moment the mesh is made it belongs to the caller, which releases it on failure as well.
// Fills the three buffers patch by patch, then unlocks them before welding.
HRESULT CTerrainMesh::CreateMesh(ID3DXMesh*& mesh, int faces, int vertices) {
  CDisplay* display = GetDisplay();
  HRESULT result = D3DXCreateMeshFVF(static_cast<DWORD>(faces), static_cast<DWORD>(vertices),
                                     D3DXMESH_32BIT | D3DXMESH_SYSTEMMEM, kTerrainVertexFVF,
                                     display ? display->Get3DDevice8() : nullptr, &mesh);
  if (result < 0) return Fail(result, FormatC("no mesh of %d faces and %d vertices could be made", faces, vertices));
  BYTE* indices = nullptr;
  if ((result = mesh->LockIndexBuffer(0, &indices)) < 0) return result;
  // D3DXMESH_32BIT makes the indices DWORDs; without that flag they would be 16 bits wide and this
  // cursor would be wrong.
  g_pIndexCursor = reinterpret_cast<DWORD*>(indices);
  if ((result = mesh->LockVertexBuffer(0, &g_pVertexCursor)) < 0) return result;
  if ((result = mesh->LockAttributeBuffer(0, &g_pAttributeCursor)) < 0) return result;

  // The number of vertices written so far, over all patches. Triangle corners count from their own
  // group's first vertex, so corner 3 of a group that starts after 100 vertices becomes index 103.
  DWORD vertexBase = 0;
  m_pCourse->BeginPatchIteration();
  int index = 0;
  while (tagPatch* patch = m_pCourse->GetNextLoadedPatch(&index)) {
    tagPolyObject* object = patch->PolyObject();
    if (!ShouldAddPatch(patch) || !object) continue;
    if ((result = AddPatchToMesh(mesh, object, index, vertexBase)) < 0) return result;
  }
  if ((result = mesh->UnlockIndexBuffer()) < 0) return result;
  if ((result = mesh->UnlockVertexBuffer()) < 0) return result;
  if ((result = mesh->UnlockAttributeBuffer()) < 0) return result;
  // The result is not passed on: if only the weld fails, the build goes on with the mesh as it is.
  // The caller tests m_pAttributeBlock for the part it cannot do without.
  WeldMeshVertices(mesh);
  return S_OK;
}

HRESULT CTerrainMesh::AddPatchToMesh(ID3DXMesh* /*mesh*/, tagPolyObject* object, int patchIndex,
                                     DWORD& vertexBase) {
  for (int g = 0; g < object->m_numGroups; ++g) {
    const tagPolyGroup* group = object->Group(g);
    const DWORD texture = static_cast<DWORD>(group->m_texture) & 0xFFFF;
    if (!TakesTexture(texture)) continue;
    const auto count = static_cast<DWORD>(group->m_numPoints);
    const int polygons = group->m_numPolys;
    // Copies the group's points as they lie, so their layout has to match TerrainVertex.
    std::memcpy(g_pVertexCursor, object->GetPoints(g), sizeof(TerrainVertex) * count);
    g_pVertexCursor += sizeof(TerrainVertex) * count;
    const auto* triangles = reinterpret_cast<const uint8_t*>(object->GetPolys(g));
    for (int t = 0; t < polygons; ++t) {
      tagPolyTriangle triangle;
      std::memcpy(&triangle, triangles + sizeof(tagPolyTriangle) * static_cast<size_t>(t), sizeof(triangle));
      const DWORD i0 = triangle.v[0], i1 = triangle.v[1], i2 = triangle.v[2];
      // Checked before the base is added: afterwards a corner outside its group could pass for a
      // vertex of another group. One bad triangle, or one with a repeated corner, ends the whole
      // build.
      if (i0 >= count || i1 >= count || i2 >= count || i0 == i1 || i1 == i2 || i0 == i2)
        return Fail(D3DXERR_INVALIDMESH,
                    FormatC("patch %d, group %d, triangle %d: corners %u, %u, %u of %u vertices", patchIndex, g, t,
                            i0, i1, i2, count));
      g_pIndexCursor[0] = vertexBase + i0;
      g_pIndexCursor[1] = vertexBase + i1;
      g_pIndexCursor[2] = vertexBase + i2;
      g_pIndexCursor += 3;
    }
    // Patch index in the high half, texture in the low: patch 3 with texture 0x12 gives
    // 0x00030012.
    const DWORD attribute = (static_cast<DWORD>(patchIndex) & 0xFFFF) << 16 | texture;
    for (int t = 0; t < polygons; ++t) *g_pAttributeCursor++ = attribute;
    vertexBase += count;
  }
  return S_OK;
}

// Keeps a copy of the face attributes, then merges vertices that lie close together. The copy is
// what later ties a face to its patch and texture, because the mesh's own attributes are
// overwritten.
HRESULT CTerrainMesh::WeldMeshVertices(ID3DXMesh* mesh) {
  DWORD* attributes = nullptr;
  HRESULT result = mesh->LockAttributeBuffer(0, &attributes);
  if (result < 0) return result;
  const DWORD faces = mesh->GetNumFaces();
  m_pAttributeBlock = static_cast<DWORD*>(AllocateLarge(sizeof(DWORD) * faces));
  if (!m_pAttributeBlock) {
    mesh->UnlockAttributeBuffer();
    return E_OUTOFMEMORY;
  }
  m_pFaceAttributes = m_pAttributeBlock;
  std::memcpy(m_pAttributeBlock, attributes, sizeof(DWORD) * faces);
  // Welding keeps the faces in order, so the saved attributes still pair
  // with them by position.
  std::memset(attributes, 0, sizeof(DWORD) * faces);
  const D3DXWELDEPSILONS epsilons{0.1f, 0.1f, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.0f},
                                  D3DXWELDEPSILONS_WELDALL};
  // The attributes are all zero by now, so the weld sees one attribute group and not one per patch
  // and texture.
  result = D3DXWeldVertices(mesh, &epsilons, nullptr, nullptr, nullptr, nullptr);
  mesh->UnlockAttributeBuffer();
  return result;
}

HRESULT CTerrainMesh::CreateInternalPointPolyLists(ID3DXMesh* mesh) {
  m_faceCount = static_cast<int32_t>(mesh->GetNumFaces());
  // Asked of the mesh, not taken from the earlier totals, because welding can leave fewer
  // vertices.
  m_vertexCount = static_cast<int32_t>(mesh->GetNumVertices());
  m_pVertices = static_cast<THMapVertex*>(AllocateLarge(sizeof(THMapVertex) * static_cast<size_t>(m_vertexCount)));
  m_pFaces = static_cast<int32_t*>(AllocateLarge(3 * sizeof(int32_t) * static_cast<size_t>(m_faceCount)));
  if (!m_pVertices || !m_pFaces) return Fail(E_OUTOFMEMORY, "no room for the compact arrays");

  BYTE* bytes = nullptr;
  HRESULT result = mesh->LockVertexBuffer(0, &bytes);
  if (result < 0) return result;
  for (int32_t i = 0; i < m_vertexCount; ++i) {
    TerrainVertex v;
    std::memcpy(&v, bytes + sizeof(TerrainVertex) * static_cast<size_t>(i), sizeof(v));
    THMapVertex& out = m_pVertices[i];
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
    // One byte stands for the whole colour; ShadeColor spreads it into a grey again, 0x80 becoming
    // 0x01808080.
    out.shade = static_cast<uint8_t>(v.color & 0xFF);
    // Steps of 1/255, rounded by the added half: 0.5 gives 128 and 1.0 gives 255. Larger values
    // wrap, 2.0 giving 254.
    out.u = static_cast<uint8_t>(LowBits(static_cast<double>(v.u * 255) + 0.5, 8));
    // Steps of 1/50, kept as a signed 16-bit number: 1.5 gives 75.
    out.v = static_cast<int16_t>(static_cast<uint16_t>(LowBits(static_cast<double>(v.v * 50) + 0.5, 16)));
  }
  if ((result = mesh->UnlockVertexBuffer()) < 0) return result;

  if ((result = mesh->LockIndexBuffer(0, &bytes)) < 0) return result;
  const size_t indices = 3 * static_cast<size_t>(m_faceCount);
  for (size_t i = 0; i < indices; ++i) {
    DWORD index;
    std::memcpy(&index, bytes + sizeof(DWORD) * i, sizeof(index));
    m_pFaces[i] = static_cast<int32_t>(index);
  }
  return mesh->UnlockIndexBuffer();
}

// Files the faces in two passes: the first counts the faces of each entry, the second writes them
// into buckets of exactly that size. Both must visit the same entries, so they share FaceCells and
// ForEachEntry with the same arguments.
HRESULT CTerrainMesh::CreateTHMapTable() {
  std::unique_ptr<int32_t[]> counts(new (std::nothrow) int32_t[static_cast<size_t>(m_bucketCount)]());
  if (!counts) return Fail(E_OUTOFMEMORY, "no room for the cell counts");
  // Shared by all faces, so it limits the total over the table.
  int64_t budget = kMaxTableEntries;
  for (int f = 0; f < m_faceCount; ++f) {
    FaceCellRange range;
    if (!FaceCells(f, range)) continue;
    // A row's stride is m_columns, though its cells run up to column m_columns. With 15 columns,
    // row 2 column 15 and row 3 column 0 both have index 45 and share a bucket. BuildIndex finds
    // buckets by the same formula.
    if (!ForEachEntry(range.r0, range.r1, range.c0, range.c1, m_columns, m_bucketCount, budget,
                      [&](int index) { ++counts[static_cast<size_t>(index)]; }))
      return Fail(E_OUTOFMEMORY, "its cells would hold more than 2^28 faces");
  }
  for (int32_t i = 0; i < m_bucketCount; ++i)
    if (counts[static_cast<size_t>(i)] > kMaxBucketFaces)
      return Fail(E_FAIL, FormatC("table entry %d would hold %d faces, more than %d", i,
                                  counts[static_cast<size_t>(i)], kMaxBucketFaces));

  // One block: the table, then every bucket at its exact size.
  size_t bucketBytes = 0;
  // Entries without faces get no bucket, and their pointer stays null.
  for (int32_t i = 0; i < m_bucketCount; ++i)
    if (counts[static_cast<size_t>(i)] > 0)
      bucketBytes += sizeof(THMapBucket) + sizeof(int32_t) * static_cast<size_t>(counts[static_cast<size_t>(i)]);
  const size_t tableBytes = sizeof(THMapBucket*) * static_cast<size_t>(m_bucketCount);
  // Zeroed: no index yet.
  auto* block = static_cast<uint8_t*>(AllocateLarge(kTableHeader + tableBytes + bucketBytes));
  if (!block) return Fail(E_OUTOFMEMORY, "no room for the table");
  // The table starts kTableHeader bytes into the block, not at its start. BuildIndex steps back by
  // the same amount to store the index's address.
  m_ppBuckets = reinterpret_cast<THMapBucket**>(block + kTableHeader);
  g_pBucketCursor = reinterpret_cast<uint8_t*>(m_ppBuckets) + tableBytes;
  g_pBucketEnd = g_pBucketCursor + bucketBytes;
  for (int f = 0; f < m_faceCount; ++f) {
    FaceCellRange range;
    if (!FaceCells(f, range)) continue;
    int16_t low = 0, high = 0;
    // Rounded outwards so the bounds enclose the face: heights from 12.3 to 17.8 give 12 and 18.
    const bool hasLow = HeightBound(std::floor(range.minY), low), hasHigh = HeightBound(std::ceil(range.maxY), high);
    bool allocated = true;
    // Renewed for each face, since the first pass has already held the total to this limit; the
    // visit therefore cannot stop early.
    int64_t unlimited = kMaxTableEntries;
    ForEachEntry(range.r0, range.r1, range.c0, range.c1, m_columns, m_bucketCount, unlimited, [&](int index) {
      THMapBucket*& bucket = m_ppBuckets[index];
      if (!bucket) bucket = AllocTHMapBucket(counts[static_cast<size_t>(index)]);
      if (!bucket) {
        // The visitor cannot end the walk, so the failure is noted here and acted on after it.
        allocated = false;
        return;
      }
      // Faces go in by rising number; the MoveTypeFirstInList calls below then change that order.
      bucket->m_faces[bucket->m_faceCount++] = f;
      if (hasLow && low < bucket->m_minHeight) bucket->m_minHeight = low;
      if (hasHigh && high > bucket->m_maxHeight) bucket->m_maxHeight = high;
    });
    if (!allocated) {
      g_pBucketCursor = g_pBucketEnd = nullptr;
      FreeLookupTable();
      return Fail(E_OUTOFMEMORY, "no room for a cell");
    }
  }
  g_pBucketCursor = g_pBucketEnd = nullptr;
  // The last call decides what stands at the front, so tournament-only faces lead their bucket.
  // Reordering these calls changes the order in which a bucket's faces are met.
  MoveTypeFirstInList(TextureRenderFlags::kClampU);
  MoveTypeFirstInList(TextureRenderFlags::kStructure);
  MoveTypeFirstInList(TextureRenderFlags::kTournamentOnly);
  return S_OK;
}

// Brings the faces with a flag of `mask` to the front of each bucket by swapping in place. The
// faces swapped away lose their order: a, b, M becomes M, b, a.
void CTerrainMesh::MoveTypeFirstInList(DWORD mask) {
  auto matches = [&](int32_t face) { return (FaceFlags(face) & mask) != 0; };
  for (int32_t i = 0; i < m_bucketCount; ++i) {
    THMapBucket* bucket = m_ppBuckets[i];
    if (!bucket) continue;
    const int n = bucket->m_faceCount;
    // The first k faces match, and those from k up to j do not. Each swap puts a match at k, and
    // moving k on keeps this true.
    int k = 0;
    while (k < n && matches(bucket->m_faces[k])) ++k;
    for (int j = k + 1; j < n; ++j)
      if (matches(bucket->m_faces[j])) {
        const int32_t face = bucket->m_faces[j];
        bucket->m_faces[j] = bucket->m_faces[k];
        bucket->m_faces[k] = face;
        ++k;
      }
  }
}
