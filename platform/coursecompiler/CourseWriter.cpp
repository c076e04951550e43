// Lays a compiled course out byte by byte (docs/qzk-format.md): the patch
// grid, the pieces of every triangle in every patch, the groups, the cells,
// the tables and the sections, and the checksum.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/assettools/Log.h"
#include "platform/coursecompiler/CompilerState.h"
#include "platform/coursecompiler/TerrainClip.h"
#include "platform/coursecompiler/VertexLighting.h"
#include "platform/util/Guid.h"
#include "platform/win/Number.h"
#include "shared/PolyObject.h"

namespace {

// Beyond this a float no longer holds every whole number, and patch borders
// would not be exact.
constexpr double kMaxCoordinate = 16777216.0;

// An empty vector's data with size 0 adds nothing, so callers need no test for empty lists.
void Append(std::vector<uint8_t>& out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// Writes the record's bytes as they lie in memory, so the layout of T is the layout in the file.
// Changing a member's type or order changes the format.
template <class T>
void AppendRecord(std::vector<uint8_t>& out, const T& record) {
  Append(out, &record, sizeof(T));
}

// Counts from the start of the buffer, so it aligns offsets in the file, not offsets within a
// block.
void PadTo4(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// Overwrites bytes already there and never grows the buffer. The space has to be reserved first,
// as is done for the patch table and the group records.
template <class T>
void PutAt(std::vector<uint8_t>& out, size_t at, const T& value) {
  std::memcpy(out.data() + at, &value, sizeof(T));
}

// Subtracts in 64 bits with a sign, so that a target ahead of its base would come out negative and
// not wrap: target 260 and base 100 give 160, the reverse gives -160.
int32_t Relative(size_t target, size_t base) { return static_cast<int32_t>(static_cast<int64_t>(target) - static_cast<int64_t>(base)); }

// The lights in the global list at the time of writing (the course lights)
// give every vertex its colour from its normal, before the triangles are cut,
// so that a cut corner takes the colour between its lit ends.
void LightCourseVertices(std::vector<TerrainVertex>& vertices, const std::vector<float>& normals) {
  // `normals` runs parallel to `vertices` with three floats each: vertex 2 has its normal at 6, 7
  // and 8. The vertex's present colour is an input to the lighting too, so running this twice on
  // the same vertices could light them twice.
  for (size_t i = 0; i < vertices.size(); ++i) {
    TerrainVertex& v = vertices[i];
    const VectorC normal{normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
    v.color = ltLightVertex(VectorC{v.x, v.y, v.z}, normal, v.color);
  }
}

// 32 bytes of a vertex as a hash key.
struct VertexKey {
  uint64_t w[4];
  // Compares bits, not values. Vertices at one position but with different colours stay apart, and
  // so do 0.0 and -0.0.
  bool operator==(const VertexKey& o) const { return std::memcmp(w, o.w, sizeof(w)) == 0; }
};
// Each word is mixed into the state left by the words before it, so the same words in another
// order generally hash differently. The last shift folds high bits into the low ones, which matter
// most for picking a bucket.
struct VertexKeyHash {
  size_t operator()(const VertexKey& k) const {
    uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (uint64_t v : k.w) {
      h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
      h *= 0xFF51AFD7ED558CCDULL;
    }
    return static_cast<size_t>(h ^ (h >> 33));
  }
};
VertexKey KeyOf(const TerrainVertex& v) {
  // The key has to cover the whole vertex: with a larger TerrainVertex the copy below would
  // overrun the key, and with a smaller one part of the key would be left unset.
  static_assert(sizeof(VertexKey) == sizeof(TerrainVertex));
  VertexKey k;
  std::memcpy(k.w, &v, sizeof(v));
  return k;
}

// One group of a patch: triangles of a single texture with their own vertex list. `index` maps the
// bytes of a vertex to its place in `vertices`, so each distinct vertex is stored once, and the
// triangles refer to those places. Vertices should be added through Use, or the map and the list
// fall out of step.
struct GroupBuild {
  uint16_t texture = 0;
  std::vector<TerrainVertex> vertices;
  std::vector<tagPolyTriangle> triangles;
  std::unordered_map<VertexKey, uint16_t, VertexKeyHash> index;

  // Vertices the triangle would add.
  int NewVertices(const TerrainVertex* corner[3]) const {
    int count = 0;
    for (int i = 0; i < 3; ++i) {
      bool repeated = false;
      // A corner equal to an earlier corner of the same triangle is counted once. For corners A,
      // B, B with A already in the group the result is 1.
      for (int j = 0; j < i; ++j) repeated = repeated || std::memcmp(corner[j], corner[i], sizeof(TerrainVertex)) == 0;
      if (!repeated && index.find(KeyOf(*corner[i])) == index.end()) ++count;
    }
    return count;
  }
  // Returns the place of the vertex in the group, adding it if it is new. The place is the list's
  // size before the push, so the first vertex gets 0. It is held in 16 bits, so the caller has to
  // check the room with NewVertices first.
  uint16_t Use(const TerrainVertex& v) {
    auto [it, added] = index.emplace(KeyOf(v), static_cast<uint16_t>(vertices.size()));
    if (added) vertices.push_back(v);
    return it->second;
  }
};

// Tests the cross product of two edges against exactly zero, without a tolerance. Very thin
// slivers are therefore kept, and dropping them would open gaps between neighbouring pieces.
bool ZeroArea(const TerrainVertex& p, const TerrainVertex& q, const TerrainVertex& r) {
  const double ax = q.x - p.x, ay = q.y - p.y, az = q.z - p.z;
  const double bx = r.x - p.x, by = r.y - p.y, bz = r.z - p.z;
  return ay * bz - az * by == 0.0 && az * bx - ax * bz == 0.0 && ax * by - ay * bx == 0.0;
}

// Maps world coordinates to patches. Columns and rows are numbered from 0 inside the grid, while
// col0 and row0 tie them to the origin and may be negative. Neighbouring patches compute their
// common border from the same whole number, so both get the identical float and cuts meet exactly.
struct Grid {
  int patchWidth = 0;
  int64_t col0 = 0, row0 = 0;  // the grid's first column and row, in patch widths from the origin
  int columns = 1, rows = 1;

  // With col0 -2 and a patch width of 100, column 1 starts at -100. Passing `columns` itself gives
  // the far border of the grid.
  float X(int column) const { return static_cast<float>((col0 + column) * patchWidth); }
  float Z(int row) const { return static_cast<float>((row0 + row) * patchWidth); }
  int Count() const { return columns * rows; }
  // The column holding x; on a border line the lower one. Clamped to the grid.
  int ColumnOf(double x) const { return Clamp(Cell(x, col0), columns); }
  int RowOf(double z) const { return Clamp(Cell(z, row0), rows); }
  // The first and last column a range of x reaches (both borders included).
  void Columns(double lo, double hi, int& first, int& last) const {
    // A range that starts on a border line also takes in the column below it. With width 100 and
    // col0 0, the range 200 to 250 gives columns 1 to 2. CollectPieces later decides which side
    // keeps a piece lying on the line.
    first = Clamp(static_cast<int64_t>(std::floor(lo / patchWidth)) - col0 - (OnLine(lo) ? 1 : 0), columns);
    last = Clamp(static_cast<int64_t>(std::floor(hi / patchWidth)) - col0, columns);
  }
  void Rows(double lo, double hi, int& first, int& last) const {
    first = Clamp(static_cast<int64_t>(std::floor(lo / patchWidth)) - row0 - (OnLine(lo) ? 1 : 0), rows);
    last = Clamp(static_cast<int64_t>(std::floor(hi / patchWidth)) - row0, rows);
  }

private:
  // An exact test, with no tolerance: only a value equal to a multiple of the patch width counts
  // as on the line.
  bool OnLine(double v) const { return std::floor(v / patchWidth) * patchWidth == v; }
  int64_t Cell(double v, int64_t first) const {
    int64_t c = static_cast<int64_t>(std::floor(v / patchWidth));
    // With width 100, 250 falls in cell 2 and so does 200 at first, but being on the line it moves
    // down to 1. On the grid's very first line this gives -1, which Clamp brings back to 0.
    if (OnLine(v)) --c;
    return c - first;
  }
  static int Clamp(int64_t v, int count) { return static_cast<int>(std::clamp<int64_t>(v, 0, count - 1)); }
};

// The grid over the course rectangle and everything placed on it.
bool MakeGrid(const CourseCompilerState& s, Grid& grid) {
  // The rectangle is stored as min x, min z, max x, max z. Starting from it makes the grid cover
  // the whole rectangle even where nothing was placed.
  double lo[2] = {s.area[0], s.area[1]}, hi[2] = {s.area[2], s.area[3]};
  for (const TerrainVertex& v : s.vertices) {
    lo[0] = std::min(lo[0], static_cast<double>(v.x));
    hi[0] = std::max(hi[0], static_cast<double>(v.x));
    lo[1] = std::min(lo[1], static_cast<double>(v.z));
    hi[1] = std::max(hi[1], static_cast<double>(v.z));
  }
  for (const CompilerTree& t : s.trees) {
    lo[0] = std::min(lo[0], static_cast<double>(t.x));
    hi[0] = std::max(hi[0], static_cast<double>(t.x));
    lo[1] = std::min(lo[1], static_cast<double>(t.z));
    hi[1] = std::max(hi[1], static_cast<double>(t.z));
  }
  // The test is written as a negated "less than", so that a NaN in the rectangle, which min and
  // max above would keep, is refused as well.
  for (int a = 0; a < 2; ++a)
    if (!(std::fabs(lo[a]) < kMaxCoordinate && std::fabs(hi[a]) < kMaxCoordinate)) {
      Error(FormatC("The course reaches coordinates beyond %.0f, more than a course can hold", kMaxCoordinate).c_str());
      return false;
    }
  const double w = s.patchWidth;
  grid.patchWidth = s.patchWidth;
  // Rounds outward: with width 100, an extent from -30 to 250 gives c0 -1 and c1 3, so four
  // columns. An extent ending exactly on 200 gives c1 2 and adds no empty column behind the line.
  const int64_t c0 = static_cast<int64_t>(std::floor(lo[0] / w)), c1 = static_cast<int64_t>(std::ceil(hi[0] / w));
  const int64_t r0 = static_cast<int64_t>(std::floor(lo[1] / w)), r1 = static_cast<int64_t>(std::ceil(hi[1] / w));
  // An extent of zero size on a border line gives c1 equal to c0. The minimum of 1 still leaves a
  // patch to hold what lies there.
  const int64_t columns = std::max<int64_t>(1, c1 - c0), rows = std::max<int64_t>(1, r1 - r0);
  // The product is taken in 64 bits, since a wide course with a small patch width could overflow
  // an int before the limit is seen.
  if (columns * rows > qzk::kMaxPatches) {
    Error(FormatC("The course needs %lld patches of width %d, more than %d: use a larger patch width",
                  static_cast<long long>(columns * rows), s.patchWidth, qzk::kMaxPatches)
              .c_str());
    return false;
  }
  grid.col0 = c0;
  grid.row0 = r0;
  grid.columns = static_cast<int>(columns);
  grid.rows = static_cast<int>(rows);
  return true;
}

// The course texture index of every library texture: each library's run of
// indices, libraries in slot order.
bool MakeTextureTable(const CourseCompilerState& s, std::vector<int>& base, std::vector<tagCourseTexture>& textures) {
  base.clear();
  textures.clear();
  for (size_t slot = 0; slot < s.libraries.size(); ++slot) {
    const CompilerLibrary& lib = s.libraries[slot];
    // A texture's course index is this base plus its index in the library, which is how
    // BuildCourseFile computes it for each triangle.
    base.push_back(static_cast<int>(textures.size()));
    // The run has to reach the highest texture in use, or an index would fall into the next
    // library's run. A library of 5 textures used up to number 7 gets 8 places. One that was not
    // read is counted by its use alone.
    const int count = std::max(lib.read ? lib.numTextures : 0, lib.highestTextureUsed + 1);
    if (static_cast<int>(textures.size()) + count > qzk::kMaxTextures) {
      Error(FormatC("The course uses more than %d textures", qzk::kMaxTextures).c_str());
      return false;
    }
    for (int k = 0; k < count; ++k) {
      tagCourseTexture t{};
      if (k < static_cast<int>(lib.textures.size())) {
        t = lib.textures[static_cast<size_t>(k)];
      } else if (lib.read) {
        // Reported but not fatal: the place keeps a zeroed record, so the indices after it still
        // fit. For a library that was not read the same happens without a message.
        Error(FormatC("Texture %d is not in the library %s (%d textures): it gets no render properties", k,
                      lib.name.c_str(), lib.numTextures)
                  .c_str());
      }
      t.m_library = static_cast<int16_t>(slot);
      t.m_libraryTexture = static_cast<int16_t>(k);
      textures.push_back(t);
    }
  }
  return true;
}

// One patch laid out, before it is placed in the file.
struct PatchBuild {
  std::vector<GroupBuild> groups;
  // For each cell, the triangles that may touch it. A triangle's number counts through all groups
  // of the patch, not within its own group.
  std::vector<tagCellTriangle> cells[qzk::kCellsPerPatch];
  // Points into the compiler state's own tree list, which must not change while the file is built.
  std::vector<const CompilerTree*> trees;
  // Sums over the groups. A vertex used by two groups is stored in both and counts twice.
  uint32_t numTriangles = 0, numVertices = 0;
};

// The pieces of the patch's triangles, sorted into groups.
void CollectPieces(const CourseCompilerState& s, const std::vector<TerrainVertex>& vertices,
                   const std::vector<uint16_t>& courseTexture, const std::vector<uint32_t>& triangles, const Grid& grid,
                   int column, int row, PatchBuild& patch) {
  const float x0 = grid.X(column), x1 = grid.X(column + 1), z0 = grid.Z(row), z1 = grid.Z(row + 1);
  // The last column and row have no neighbour beyond them, so pieces on their outer border must
  // stay here.
  const bool lastColumn = column == grid.columns - 1, lastRow = row == grid.rows - 1;
  // An ordered map, so the groups come out by rising texture index and do not depend on hash
  // order.
  std::map<uint16_t, std::vector<GroupBuild>> byTexture;
  std::vector<TerrainVertex> polygon;
  for (uint32_t t : triangles) {
    const CompilerTriangle& tri = s.triangles[t];
    ClipTriangleToSquare(vertices[tri.v[0]], vertices[tri.v[1]], vertices[tri.v[2]], x0, z0, x1, z1, polygon);
    // The patch was chosen by the triangle's bounding box, so the triangle itself may miss the
    // square or only touch it.
    if (polygon.size() < 3) continue;
    // Finds a piece lying wholly on the border to the next column or row, such as a wall standing
    // on the line. Both patches were given the triangle. This one drops the piece and the next
    // keeps it on its low border, so it is not stored twice.
    bool allOnX1 = !lastColumn, allOnZ1 = !lastRow;
    for (const TerrainVertex& v : polygon) {
      allOnX1 = allOnX1 && v.x == x1;
      allOnZ1 = allOnZ1 && v.z == z1;
    }
    if (allOnX1 || allOnZ1) continue;  // the next patch's
    const uint16_t texture = courseTexture[t];
    std::vector<GroupBuild>& groups = byTexture[texture];
    // Splits the clipped polygon into a fan around corner 0: five corners give the triangles 0 1
    // 2, 0 2 3 and 0 3 4. This relies on the polygon being convex, as a triangle cut by a square
    // is.
    for (size_t i = 1; i + 1 < polygon.size(); ++i) {
      const TerrainVertex* corner[3] = {&polygon[0], &polygon[i], &polygon[i + 1]};
      if (ZeroArea(*corner[0], *corner[1], *corner[2])) continue;
      // Only the newest group of the texture is tried. If the triangle's new vertices would take
      // it past the limit, another group with the same texture starts and repeats any shared
      // vertices. A triangle thus never spans two groups.
      if (groups.empty() ||
          groups.back().vertices.size() + static_cast<size_t>(groups.back().NewVertices(corner)) > qzk::kMaxGroupVertices) {
        groups.emplace_back();
        groups.back().texture = texture;
      }
      GroupBuild& g = groups.back();
      tagPolyTriangle out;
      for (int k = 0; k < 3; ++k) out.v[k] = g.Use(*corner[k]);
      if (out.v[0] == out.v[1] || out.v[1] == out.v[2] || out.v[0] == out.v[2]) continue;
      g.triangles.push_back(out);
    }
  }
  for (auto& [texture, groups] : byTexture)
    for (GroupBuild& g : groups)
      if (!g.triangles.empty()) patch.groups.push_back(std::move(g));
  // Counted only after the move, from the groups the patch really keeps.
  for (const GroupBuild& g : patch.groups) {
    patch.numTriangles += static_cast<uint32_t>(g.triangles.size());
    patch.numVertices += static_cast<uint32_t>(g.vertices.size());
  }
}

// Enters each triangle in every cell its bounding box meets, so a cell may list a triangle that
// passes beside it but never misses one that crosses it. Needs the finished groups from
// CollectPieces, and has to run before WritePatchBlock, which writes these lists. Returns false
// when a cell's list is too long.
bool MakeCells(const Grid& grid, int column, int row, PatchBuild& patch) {
  const double x0 = grid.X(column), z0 = grid.Z(row);
  const int w = grid.patchWidth;
  // Runs on across the groups. WritePatchBlock writes the triangles in the same order, so this
  // number is also the position in the patch's triangle array.
  uint32_t t = 0;
  for (size_t g = 0; g < patch.groups.size(); ++g) {
    const GroupBuild& group = patch.groups[g];
    for (const tagPolyTriangle& tri : group.triangles) {
      double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
      for (uint16_t i : tri.v) {
        const TerrainVertex& v = group.vertices[i];
        // Cell limits are measured from the patch corner, so the box is too. The subtraction is in
        // double, as x0 is one.
        lo[0] = std::min(lo[0], v.x - x0);
        hi[0] = std::max(hi[0], v.x - x0);
        lo[1] = std::min(lo[1], v.z - z0);
        hi[1] = std::max(hi[1], v.z - z0);
      }
      for (int cz = 0; cz < qzk::kCellsPerSide; ++cz) {
        // Strict comparisons: a box that only touches a cell's limit is still listed there.
        if (hi[1] < qzk::CellLow(cz, w) || lo[1] > qzk::CellHigh(cz, w)) continue;
        for (int cx = 0; cx < qzk::kCellsPerSide; ++cx) {
          if (hi[0] < qzk::CellLow(cx, w) || lo[0] > qzk::CellHigh(cx, w)) continue;
          // Cells are stored row by row. The casts to 16 and 8 bits rely on BuildCourseFile having
          // checked the patch's triangle and group counts before this call.
          patch.cells[cz * qzk::kCellsPerSide + cx].push_back(
              tagCellTriangle{static_cast<uint16_t>(t), static_cast<uint8_t>(g)});
        }
      }
      ++t;
    }
  }
  for (int k = 0; k < qzk::kCellsPerPatch; ++k)
    if (patch.cells[k].size() > qzk::kMaxCellTriangles) {
      Error(FormatC("Patch (%d, %d): cell %d lists %zu triangles, more than %d: use a smaller patch width", column, row,
                    k, patch.cells[k].size(), qzk::kMaxCellTriangles)
                .c_str());
      return false;
    }
  return true;
}

// Appends the patch's data block and fills its record.
void WritePatchBlock(const Grid& grid, int column, int row, const PatchBuild& patch, size_t recordAt,
                     std::vector<uint8_t>& out) {
  // Align first, then take the block's start, or the padding would count as part of the block.
  PadTo4(out);
  const size_t block = out.size();
  const int numGroups = static_cast<int>(patch.groups.size());

  tagPolyObject head;
  head.m_numGroups = numGroups;
  std::memset(head.m_lib1C, 0, sizeof(head.m_lib1C));
  // The first vertex sets the extents and the others widen them. Without any vertex they are never
  // set, which is why BuildCourseFile passes over patches without groups when it gathers the
  // course extents.
  bool first = true;
  for (const GroupBuild& g : patch.groups)
    for (const TerrainVertex& v : g.vertices) {
      if (first)
        head.SetExtents(v.x, v.y, v.z);
      else
        head.UpdateExtents(v.x, v.y, v.z);
      first = false;
    }
  Append(out, &head, tagPolyObject::kHeadSize);
  const size_t groupsAt = out.size();
  // Room for the group records, which can be filled only once the places of the vertices and
  // triangles are known.
  out.resize(out.size() + sizeof(tagPolyGroup) * static_cast<size_t>(numGroups), 0);
  PadTo4(out);
  const size_t verticesAt = out.size();
  for (const GroupBuild& g : patch.groups) Append(out, g.vertices.data(), g.vertices.size() * sizeof(TerrainVertex));
  const size_t trianglesAt = out.size();
  for (const GroupBuild& g : patch.groups) Append(out, g.triangles.data(), g.triangles.size() * sizeof(tagPolyTriangle));
  PadTo4(out);

  // Both positions step through the arrays in the order they were just written. If the first group
  // has 10 vertices of 32 bytes, the second group's points begin 320 bytes later.
  size_t vertexAt = verticesAt, triangleAt = trianglesAt;
  for (int i = 0; i < numGroups; ++i) {
    const GroupBuild& g = patch.groups[static_cast<size_t>(i)];
    tagPolyGroup group{};
    // Offsets in a group record count from the block's start, whereas those in the patch record
    // further down count from the record itself.
    group.m_polys = Relative(triangleAt, block);
    group.m_numPolys = static_cast<int32_t>(g.triangles.size());
    group.m_points = Relative(vertexAt, block);
    group.m_numPoints = static_cast<int32_t>(g.vertices.size());
    group.m_texture = g.texture;
    PutAt(out, groupsAt + sizeof(tagPolyGroup) * static_cast<size_t>(i), group);
    vertexAt += g.vertices.size() * sizeof(TerrainVertex);
    triangleAt += g.triangles.size() * sizeof(tagPolyTriangle);
  }

  const size_t textureTableAt = out.size();
  for (const GroupBuild& g : patch.groups) AppendRecord(out, tagGroupTexture{g.texture, 0});
  const size_t firstVertexAt = out.size();
  // The first vertex of each group within the patch's joined vertex array: groups of 10, 4 and 7
  // vertices give 0, 10 and 14.
  int32_t running = 0;
  for (const GroupBuild& g : patch.groups) {
    AppendRecord(out, running);
    running += static_cast<int32_t>(g.vertices.size());
  }
  const size_t cellsAt = out.size();
  // The lists follow each other without offsets. The start of a cell's list is the sum of the
  // counts of the cells before it, taken from m_cellTriangleCount.
  for (const auto& cell : patch.cells) Append(out, cell.data(), cell.size() * sizeof(tagCellTriangle));
  PadTo4(out);
  const size_t treesAt = out.size();
  for (const CompilerTree* t : patch.trees) {
    TreeRecord r{};
    r.m_x = t->x;
    r.m_y = t->y;
    r.m_z = t->z;
    r.m_library = t->library;
    // Copies the bytes of the angle as they are, with no conversion to another number type.
    std::memcpy(r.m_rotation, &t->angle, sizeof(r.m_rotation));
    r.m_compareId = t->treeIndex;
    r.m_minX = t->box[0];
    r.m_minY = t->box[1];
    r.m_minZ = t->box[2];
    r.m_maxX = t->box[3];
    r.m_maxY = t->box[4];
    r.m_maxZ = t->box[5];
    AppendRecord(out, r);
  }

  tagPatch p;
  // Clears the record first, so that members not set below, and any padding, reach the file as
  // zeros.
  std::memset(static_cast<void*>(&p), 0, sizeof(p));
  p.m_desc.SetLocations(static_cast<int>(block));
  // The size is taken here because the tree records were the last part of the block.
  p.m_desc.SetSize(static_cast<int>(out.size() - block));
  p.m_x = static_cast<int32_t>(grid.X(column));
  p.m_z = static_cast<int32_t>(grid.Z(row));
  p.m_width = static_cast<uint16_t>(grid.patchWidth);
  p.m_depth = static_cast<uint16_t>(grid.patchWidth);
  p.m_column = static_cast<int16_t>(column);
  p.m_row = static_cast<int16_t>(row);
  p.m_numGroups = static_cast<uint16_t>(numGroups);
  p.m_numTriangles = patch.numTriangles;
  p.m_numVertices = patch.numVertices;
  p.m_numTrees = static_cast<int16_t>(patch.trees.size());
  // This copy of the count has only 16 bits and stops at 65535: 70000 vertices are stored as 65535
  // here and in full in m_numVertices.
  p.m_numPoints[0] = static_cast<uint16_t>(std::min<uint32_t>(patch.numVertices, 0xFFFF));
  p.m_numPoints[1] = static_cast<uint16_t>(patch.numTriangles);
  p.m_numPoints[2] = static_cast<uint16_t>(numGroups);
  p.m_triangles = Relative(trianglesAt, recordAt);
  p.m_vertices = Relative(verticesAt, recordAt);
  p.m_groupTextures = Relative(textureTableAt, recordAt);
  p.m_groupFirstVertex = Relative(firstVertexAt, recordAt);
  p.m_polyObject = Relative(block, recordAt);
  // Zero stands for no trees. Otherwise the offset would point just past the block's last data.
  p.m_trees = patch.trees.empty() ? 0 : Relative(treesAt, recordAt);
  p.m_cellTriangles = Relative(cellsAt, recordAt);
  for (int k = 0; k < qzk::kCellsPerPatch; ++k) {
    // Undoes the cell numbering of MakeCells. The limits come from the same CellLow and CellHigh
    // calls, so the stored cells match the lists.
    const int cx = k % qzk::kCellsPerSide, cz = k / qzk::kCellsPerSide;
    p.m_cellTriangleCount[k] = static_cast<int16_t>(patch.cells[k].size());
    p.m_cellMinX[k] = static_cast<int16_t>(qzk::CellLow(cx, grid.patchWidth));
    p.m_cellMaxX[k] = static_cast<int16_t>(qzk::CellHigh(cx, grid.patchWidth));
    p.m_cellMinZ[k] = static_cast<int16_t>(qzk::CellLow(cz, grid.patchWidth));
    p.m_cellMaxZ[k] = static_cast<int16_t>(qzk::CellHigh(cz, grid.patchWidth));
  }
  PutAt(out, recordAt, p);
}

// Overwrites the section's slot in the descriptor area, which BuildCourseFile reserves as zeros.
// Sections that are never put there keep a zeroed descriptor.
void PutDescriptor(std::vector<uint8_t>& out, int section, size_t at, size_t size) {
  tagDescriptor d;
  d.SetLocations(static_cast<int>(at));
  d.SetSize(static_cast<int>(size));
  PutAt(out, qzk::DescriptorOffset(section), d);
}

// Writes a small header followed by the two embedded files, position first. Offsets count from the
// start of the section: with a position file of 100 bytes, the situation file begins 100 bytes
// after the header. The header is written even when neither file is present.
void AppendPositionSection(const CourseCompilerState& s, std::vector<uint8_t>& out) {
  CourseInfoHeader2 info{};
  const size_t infoSize = sizeof(info);
  if (s.hasPositionFile) {
    info.m_positionFile = static_cast<uint32_t>(infoSize);
    info.m_positionSize = static_cast<uint32_t>(s.positionFile.size());
  }
  if (s.hasSituationFile) {
    info.m_situationFile = static_cast<uint32_t>(infoSize + s.positionFile.size());
    info.m_situationSize = static_cast<uint32_t>(s.situationFile.size());
  }
  AppendRecord(out, info);
  Append(out, s.positionFile.data(), s.positionFile.size());
  Append(out, s.situationFile.data(), s.situationFile.size());
}

// Reserves a table with one entry per possible gallery, then appends the data of those that were
// added and fills in their entries. Entries of the others stay zero, so a gallery's number is its
// place in the table.
void AppendGallerySection(const CourseCompilerState& s, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  out.resize(out.size() + qzk::kGalleryTableSize, 0);
  for (int g = 0; g < qzk::kMaxGalleries; ++g) {
    const CompilerGallery& gallery = s.galleries[static_cast<size_t>(g)];
    if (!gallery.added) continue;
    const size_t at = out.size();
    AppendRecord(out, static_cast<int32_t>(gallery.sections.size()));
    for (const GallerySection& section : gallery.sections) AppendRecord(out, section);
    // The offset counts from the section's start, and the size includes the leading 4-byte count.
    // An added gallery without sections therefore has size 4, not 0.
    PutAt(out, start + sizeof(tagGalleryEntry) * static_cast<size_t>(g),
          tagGalleryEntry{static_cast<uint32_t>(at - start), static_cast<uint32_t>(out.size() - at)});
  }
}

}  // namespace

// Works from the front of the file to the back, then returns to fill in the header. Grid and
// texture table come first, as all else depends on them, then the small sections, then one patch
// after another, and last the totals and the checksum. After a false return `out` may hold an
// unfinished course and must not be used. `progress` may be null.
bool BuildCourseFile(const CourseCompilerState& s, std::vector<uint8_t>& out, void (*progress)(int)) {
  if (progress) progress(0);
  Grid grid;
  if (!MakeGrid(s, grid)) return false;
  std::vector<int> textureBase;
  std::vector<tagCourseTexture> textures;
  if (!MakeTextureTable(s, textureBase, textures)) return false;

  // The state is const, so the lighting works on a copy. From here on the lit copy is used for the
  // triangles, while MakeGrid used the original positions, which lighting leaves alone.
  std::vector<TerrainVertex> vertices = s.vertices;
  LightCourseVertices(vertices, s.normals);

  // Which triangles reach which patch.
  std::vector<uint16_t> courseTexture(s.triangles.size());
  // Patches are numbered row by row. The same numbering is used for the trees, the patch table and
  // the loop that writes the blocks.
  std::vector<std::vector<uint32_t>> byPatch(static_cast<size_t>(grid.Count()));
  for (size_t t = 0; t < s.triangles.size(); ++t) {
    const CompilerTriangle& tri = s.triangles[t];
    courseTexture[t] = static_cast<uint16_t>(textureBase[tri.library] + tri.texture);
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (uint32_t i : tri.v) {
      lo[0] = std::min(lo[0], static_cast<double>(vertices[i].x));
      hi[0] = std::max(hi[0], static_cast<double>(vertices[i].x));
      lo[1] = std::min(lo[1], static_cast<double>(vertices[i].z));
      hi[1] = std::max(hi[1], static_cast<double>(vertices[i].z));
    }
    int c0, c1, r0, r1;
    grid.Columns(lo[0], hi[0], c0, c1);
    grid.Rows(lo[1], hi[1], r0, r1);
    // Goes by the bounding box, so a long diagonal triangle is also listed in patches it never
    // enters. CollectPieces drops it there after clipping.
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) byPatch[static_cast<size_t>(r * grid.columns + c)].push_back(static_cast<uint32_t>(t));
  }
  // Unlike a triangle, a tree belongs to exactly one patch. On a border line it goes to the lower
  // column or row.
  std::vector<std::vector<const CompilerTree*>> treesOf(static_cast<size_t>(grid.Count()));
  for (const CompilerTree& t : s.trees)
    treesOf[static_cast<size_t>(grid.RowOf(t.z) * grid.columns + grid.ColumnOf(t.x))].push_back(&t);

  // Header, section descriptors, patch table, sections 0 to 4.
  out.assign(qzk::kPatchTableOffset + sizeof(tagPatch) * static_cast<size_t>(grid.Count()), 0);
  const size_t texturesAt = out.size();
  for (const tagCourseTexture& t : textures) AppendRecord(out, t);
  PutDescriptor(out, qzk::kTextures, texturesAt, out.size() - texturesAt);
  const size_t librariesAt = out.size();
  for (size_t slot = 0; slot < s.libraries.size(); ++slot) {
    const CompilerLibrary& lib = s.libraries[slot];
    tagCourseLibrary record{};
    record.m_guid = lib.guid;
    CopyNameField(record.m_name, lib.name);
    record.m_firstTexture = static_cast<int16_t>(textureBase[slot]);
    // A library's run ends where the next one begins: bases 0 and 8 with 11 textures in all give
    // counts of 8 and 3. This includes the places added for textures the library lacks.
    const size_t end = slot + 1 < s.libraries.size() ? static_cast<size_t>(textureBase[slot + 1]) : textures.size();
    record.m_numTextures = static_cast<int16_t>(end - static_cast<size_t>(textureBase[slot]));
    AppendRecord(out, record);
  }
  PutDescriptor(out, qzk::kLibraries, librariesAt, out.size() - librariesAt);
  const size_t positionAt = out.size();
  AppendPositionSection(s, out);
  PutDescriptor(out, qzk::kPosition, positionAt, out.size() - positionAt);
  if (s.hasPanorama) {
    const size_t at = out.size();
    AppendRecord(out, tagPanorama(s.panoramaLibrary, 0, s.panoramaSkyDomes));
    PutDescriptor(out, qzk::kPanorama, at, out.size() - at);
  }
  if (std::any_of(s.galleries.begin(), s.galleries.end(), [](const CompilerGallery& g) { return g.added; })) {
    const size_t at = out.size();
    AppendGallerySection(s, out);
    PutDescriptor(out, qzk::kGalleries, at, out.size() - at);
  }
  PadTo4(out);
  // The end of all that precedes the patches. It is stored as m_headerSize, and PutCourseExtraData
  // starts from it when it looks for the end of the patches.
  const size_t headerPart = out.size();

  // The patches.
  uint64_t totalTriangles = 0, totalVertices = 0;
  int lastPercent = 0;
  for (int row = 0; row < grid.rows; ++row)
    for (int column = 0; column < grid.columns; ++column) {
      const int index = row * grid.columns + column;
      PatchBuild patch;
      CollectPieces(s, vertices, courseTexture, byPatch[static_cast<size_t>(index)], grid, column, row, patch);
      // Swapping with an empty vector gives the list's memory back, which clear() would not do.
      // The list is not needed again, and the output grows as the lists go.
      std::vector<uint32_t>().swap(byPatch[static_cast<size_t>(index)]);
      // This limit and the next must be checked before MakeCells, which narrows triangle numbers
      // to 16 bits and group numbers to 8.
      if (patch.numTriangles > qzk::kMaxPatchTriangles) {
        Error(FormatC("Patch (%d, %d) holds %u triangles, more than %d: use a smaller patch width", column, row,
                      patch.numTriangles, qzk::kMaxPatchTriangles)
                  .c_str());
        return false;
      }
      if (patch.groups.size() > qzk::kMaxGroupsPerPatch) {
        Error(FormatC("Patch (%d, %d) needs %zu groups of textures, more than %d: use a smaller patch width", column,
                      row, patch.groups.size(), qzk::kMaxGroupsPerPatch)
                  .c_str());
        return false;
      }
      if (!MakeCells(grid, column, row, patch)) return false;
      patch.trees = treesOf[static_cast<size_t>(index)];
      WritePatchBlock(grid, column, row, patch, qzk::kPatchTableOffset + sizeof(tagPatch) * static_cast<size_t>(index),
                      out);
      // Checked after each patch, so that an oversized course stops early and no later offset is
      // taken from a buffer already past the limit.
      if (out.size() > qzk::kMaxFileSize) {
        Error("The course is larger than 2 GB, more than a course file can hold");
        return false;
      }
      totalTriangles += patch.numTriangles;
      totalVertices += patch.numVertices;
      // Reported only when the whole number changes. With 300 patches the first two give 0 and
      // stay silent, and the third reports 1.
      const int percent = static_cast<int>(100LL * (index + 1) / grid.Count());
      if (progress && percent != lastPercent) progress(percent);
      lastPercent = percent;
    }

  // The header.
  tagCourse h;
  h.m_version = qzk::kVersion;
  h.m_guid = s.guid;
  CopyNameField(h.m_name, s.name);
  h.m_headerSize = static_cast<uint32_t>(headerPart);
  h.m_numPatches = static_cast<int16_t>(grid.Count());
  h.m_num3DObjects = static_cast<int16_t>(s.trees.size());
  h.m_numLastDescItems = qzk::kSectionCount;
  h.m_numTextures = static_cast<int16_t>(textures.size());
  h.m_firstDesc = qzk::kFirstDescriptor;
  h.m_lightingDesc = qzk::DescriptorOffset(qzk::kLighting);
  h.m_lastDesc = qzk::DescriptorOffset(qzk::kSectionCount - 1);
  h.m_positionInfo = static_cast<uint32_t>(positionAt);
  h.m_descEnd = qzk::kDescriptorsEnd;
  h.m_patchTable = qzk::kPatchTableOffset;
  CourseFileInfo info{};
  info.m_tag = qzk::kTag;
  info.m_fileSize = static_cast<uint32_t>(out.size());
  info.m_patchWidth = grid.patchWidth;
  info.m_columns = static_cast<int16_t>(grid.columns);
  info.m_rows = static_cast<int16_t>(grid.rows);
  info.m_gridX = static_cast<int32_t>(grid.X(0));
  info.m_gridZ = static_cast<int32_t>(grid.Z(0));
  info.m_positionScale = s.positionScale;
  info.m_numLibraries = static_cast<int16_t>(s.libraries.size());
  info.m_numTriangles = static_cast<uint32_t>(totalTriangles);
  info.m_numVertices = static_cast<uint32_t>(totalVertices);
  SetCourseFileInfo(h, info);

  // Extents and the descriptor sum, from what was laid out.
  float lo[3] = {s.area[0], 0.0f, s.area[1]}, hi[3] = {s.area[2], 0.0f, s.area[3]};
  // The course rectangle gives starting values for x and z but none for height. This marks whether
  // a real height has been seen yet.
  bool anyVertex = false;
  uint64_t sizes = 0;
  for (int i = 0; i < qzk::kSectionCount; ++i) {
    tagDescriptor d;
    std::memcpy(static_cast<void*>(&d), out.data() + qzk::DescriptorOffset(i), sizeof(d));
    // Sections that were not written have zeroed descriptors and add nothing to the sum.
    sizes += static_cast<uint32_t>(d.m_size);
  }
  for (int i = 0; i < grid.Count(); ++i) {
    tagPatch p;
    std::memcpy(static_cast<void*>(&p), out.data() + qzk::kPatchTableOffset + sizeof(tagPatch) * static_cast<size_t>(i),
                sizeof(p));
    sizes += static_cast<uint32_t>(p.m_desc.m_size);
    if (p.m_numGroups == 0) continue;
    tagPolyObject object;
    // Reads back the extents that WritePatchBlock stored at the head of the block. Only kHeadSize
    // bytes are copied, the same part that was written.
    std::memcpy(static_cast<void*>(&object), out.data() + p.m_desc.m_cdLocation, tagPolyObject::kHeadSize);
    const float objectLo[3] = {object.m_minX, object.m_minY, object.m_minZ};
    const float objectHi[3] = {object.m_maxX, object.m_maxY, object.m_maxZ};
    for (int a = 0; a < 3; ++a) {
      // For height, the first patch with groups replaces the starting 0 instead of being compared
      // with it. Terrain between 20 and 35 gives a minimum of 20, where a plain min would give 0.
      // x and z always widen the rectangle.
      lo[a] = anyVertex || a != 1 ? std::min(lo[a], objectLo[a]) : objectLo[a];
      hi[a] = anyVertex || a != 1 ? std::max(hi[a], objectHi[a]) : objectHi[a];
    }
    anyVertex = true;
  }
  h.m_dataSize = static_cast<uint32_t>(sizes);
  h.m_minX = lo[0];
  h.m_minY = lo[1];
  h.m_minZ = lo[2];
  h.m_maxX = hi[0];
  h.m_maxY = hi[1];
  h.m_maxZ = hi[2];
  PutAt(out, 0, h);
  // Must stay the last write to the buffer: any byte changed afterwards could leave the stored
  // checksum out of date.
  PutAt(out, offsetof(tagCourse, m_checksum), CourseFileChecksum(out));
  if (progress && lastPercent != 100) progress(100);
  return true;
}
