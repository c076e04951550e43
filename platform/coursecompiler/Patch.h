// A patch being built from structure polygons: triangles of compiler points
// are collected with AddStructurePoly and turned into a poly object built in
// memory with PolyObjFromStructPolys.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "shared/CompilerTypes.h"
#include "shared/PolyObject.h"

class Patch_s {
public:
  // Most vertices one group holds: its triangles number them as uint16. A
  // texture whose triangles need more is split over further groups.
  static constexpr int kMaxGroupVertices = 65535;

  Patch_s() = default;
  Patch_s(const Patch_s&) = delete;
  Patch_s& operator=(const Patch_s&) = delete;
  // Deletes every point handed to AddStructurePoly.
  ~Patch_s();

  void SetFileOffset(int offset) { m_fileOffset = offset; }
  void GetCoords(float& x, float& z, float& w, float& d) const {
    x = m_x;
    z = m_z;
    w = static_cast<float>(m_width);
    d = static_cast<float>(m_depth);
  }
  // Width and depth truncated toward zero.
  void SetCoords(float x, float z, float w, float d) {
    m_x = x;
    m_z = z;
    SetWD(w, d);
  }
  void GetXZ(float& x, float& z) const {
    x = m_x;
    z = m_z;
  }
  void SetXZ(float x, float z, short w, short d) {
    m_x = x;
    m_z = z;
    m_width = w;
    m_depth = d;
  }
  void GetWD(float& w, float& d) const {
    w = static_cast<float>(m_width);
    d = static_cast<float>(m_depth);
  }
  void SetWD(float w, float d) {
    m_width = TruncToInt32(w);
    m_depth = TruncToInt32(d);
  }
  bool operator==(const Patch_s& other) const { return this == &other; }

  // Adds the triangle (p1, p2, p3) with a texture index. The patch takes
  // every point handed to it (made with new; each pointer once however often
  // it is passed) and reads its values only when the poly object is built,
  // so a point changed after it was added counts as changed. Returns 1, or 0
  // when a point is null (the triangle is then left out).
  int AddStructurePoly(Point3DClass* p1, Point3DClass* p2, Point3DClass* p3, int texture);

  // Builds a new poly object in memory from the triangles added so far, into
  // `object` (which is overwritten, not freed): one group per texture index
  // in the order of first use, each with the vertices of its triangles in
  // the order of first use. Corners given by the same point share a vertex,
  // and so do points closer than the duplicate thresholds on all three axes.
  // Extents cover every vertex; the name is empty. `object` is null, and the
  // answer false, when no triangle was added or memory ran out (logged).
  // The id is accepted and not used.
  bool PolyObjFromStructPolys(tagPolyObject*& object, int id);

  // Distances below which two points of a group share one vertex, per axis;
  // 0 (the start value) on any axis merges nothing beyond identical points.
  static void SetDuplicatePointThresholds(float x, float y, float z);
  static void GetDuplicatePointThresholds(float& x, float& y, float& z);

  int NumStructPolys() const { return static_cast<int>(m_triangles.size()); }

  int32_t m_fileOffset = 0;
  uint8_t m_lib04[12] = {};
  float m_x = 0;
  uint32_t m_lib14 = 0;
  float m_z = 0;
  int32_t m_width = 0;
  int32_t m_depth = 0;

private:
  struct Triangle {
    Point3DClass* corner[3];
    int texture;
  };
  void Take(Point3DClass* point);

  std::vector<Triangle> m_triangles;
  std::vector<std::unique_ptr<Point3DClass>> m_points;
  std::unordered_set<const Point3DClass*> m_taken;
};
