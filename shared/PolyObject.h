// Poly objects: the 3D geometry of library items and course patches, a
// 61-byte head followed by its groups of triangles over TerrainVertex
// vertices.
//
// Two forms exist.
//  - The stored form, as in a library or course file: the group fields at
//    0x04, 0x0C and 0x18 hold byte offsets from the object's start, which
//    GetPolys, GetPoints and GetExtendedInfo resolve. Check outside bytes
//    with CheckStoredPolyObject before walking them.
//  - The in-memory form, made by CreateEmptyPolyObject and filled with
//    CreateGroup. Its arrays are never reachable through the packed bytes
//    (those offset fields stay 0): the object is registered with a side
//    table of owned arrays, which PolysOf, PointsOf and ExtendedInfoOf give.
//    Write stores such an object in the stored form; DeletePolyObject frees
//    it with its arrays. `new` and `delete` are not available for the
//    record, so an object of either form can never be freed the wrong way.
//
// Stored form written by Write, with no padding anywhere:
//   head (61 bytes), groups (44 bytes each),
//   then for each group in turn: its triangles (3 x uint16 each), its
//   vertices (32 bytes each), its extended information.
//   An empty array is recorded with offset 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/CourseData.h"

class TFile;

#pragma pack(push, 1)

// One triangle: three vertex indices in its group's own numbering.
struct tagPolyTriangle {
  uint16_t v[3];
};
static_assert(sizeof(tagPolyTriangle) == 6);

// A group of triangles with one texture (44 bytes).
struct tagPolyGroup {
  int32_t m_lib00;      // 0x00 the course data's own; 0 in what we build
  int32_t m_polys;      // 0x04 offset of tagPolyTriangle[m_numPolys] (stored form)
  int32_t m_numPolys;   // 0x08 triangle count
  int32_t m_points;     // 0x0C offset of TerrainVertex[m_numPoints] (stored form)
  int32_t m_numPoints;  // 0x10 vertex count
  int32_t m_texture;    // 0x14 texture index; only the low 16 bits are used
  int32_t m_extInfo;    // 0x18 offset of the extended information (stored form)
  uint8_t m_lib1C[16];  // 0x1C the course data's own; 0 in what we build
};
static_assert(sizeof(tagPolyGroup) == 44);

struct tagPolyObject {
  float m_minX, m_minY, m_minZ;  // 0x00 extents
  float m_maxX, m_maxY, m_maxZ;  // 0x0C
  int32_t m_numGroups;           // 0x18
  uint8_t m_lib1C[4];            // 0x1C the course data's own; left unset by the constructor
  int32_t m_lib20;               // 0x20 the course data's own; 0 after construction
  char m_name[24];               // 0x24
  uint8_t m_nameEnd;             // 0x3C always 0, so the name is always terminated
  tagPolyGroup m_groups[1];      // 0x3D the first of m_numGroups groups

  static constexpr size_t kHeadSize = 0x3D;
  static constexpr size_t kNameLength = 24;

  // Bytes of a stored object's head and groups.
  static constexpr size_t HeadAndGroupsSize(int numGroups) {
    return kHeadSize + sizeof(tagPolyGroup) * static_cast<size_t>(numGroups);
  }

  // Zeroes the extents, the group count, 0x20, the name with its terminator
  // and the first group's bytes 0x1C-0x2B; leaves the rest as it is.
  tagPolyObject();
  // Frees the arrays of an object built in memory; nothing for any other.
  ~tagPolyObject();
  tagPolyObject(const tagPolyObject&) = default;
  // Copies the head and the first group (105 bytes); the arrays of an object
  // built in memory stay with it.
  tagPolyObject& operator=(const tagPolyObject& other);

  static void* operator new(size_t) = delete;
  static void* operator new[](size_t) = delete;
  static void operator delete(void*) = delete;
  static void operator delete[](void*) = delete;

  void SetExtents(float x, float y, float z) {
    m_minX = m_maxX = x;
    m_minY = m_maxY = y;
    m_minZ = m_maxZ = z;
  }
  // Per axis: below the minimum moves the minimum, else above the maximum
  // moves the maximum.
  void UpdateExtents(float x, float y, float z) {
    if (x < m_minX)
      m_minX = x;
    else if (x > m_maxX)
      m_maxX = x;
    if (y < m_minY)
      m_minY = y;
    else if (y > m_maxY)
      m_maxY = y;
    if (z < m_minZ)
      m_minZ = z;
    else if (z > m_maxZ)
      m_maxZ = z;
  }
  float Width() const { return m_maxX - m_minX; }
  float Height() const { return m_maxY - m_minY; }
  float Depth() const { return m_maxZ - m_minZ; }

  char* Name() { return m_name; }
  const char* Name() const { return m_name; }
  // Copies at most 24 characters, NUL-padded to 24 (null: an empty name).
  void SetName(const char* name);

  // Group i (0 <= i < m_numGroups) of this object's bytes.
  tagPolyGroup* Group(int i) { return reinterpret_cast<tagPolyGroup*>(Bytes() + kHeadSize + sizeof(tagPolyGroup) * static_cast<size_t>(i)); }
  const tagPolyGroup* Group(int i) const { return const_cast<tagPolyObject*>(this)->Group(i); }

  // Stored form: the object's address plus group i's offset field.
  tagPolyTriangle* GetPolys(int i) { return reinterpret_cast<tagPolyTriangle*>(Bytes() + Group(i)->m_polys); }
  TerrainVertex* GetPoints(int i) { return reinterpret_cast<TerrainVertex*>(Bytes() + Group(i)->m_points); }
  uint8_t* GetExtendedInfo(int i) { return Bytes() + Group(i)->m_extInfo; }

  // Fills group `group` of an object built in memory: owned, zeroed arrays
  // of numPolys triangles and numPoints vertices, the counts, the texture
  // index and a copy of the extendedSize bytes of extended information.
  // Null (nothing changed) for an object not built in memory, a group out of
  // range, a negative count or size, or memory that cannot be had.
  tagPolyGroup* CreateGroup(int group, int numPolys, int numPoints, int texture, const void* extendedInfo,
                            int extendedSize);

  // In-memory form: the arrays of a group made by CreateGroup; null for an
  // object not built in memory, a group out of range or never created.
  tagPolyTriangle* PolysOf(int group);
  TerrainVertex* PointsOf(int group);
  uint8_t* ExtendedInfoOf(int group);
  int ExtendedInfoSizeOf(int group) const;
  // Whether CreateEmptyPolyObject made this object (and it still lives).
  bool IsBuiltInMemory() const;

  // The size of the stored form of an object built in memory, 0 for others.
  size_t StoredSize() const;
  // Stores an object built in memory in the stored form at the file's
  // position. False, with a log entry and nothing written, for an object not
  // built in memory or whose group counts no longer match its arrays; false
  // when the file takes fewer bytes.
  bool Write(TFile& file) const;

private:
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
};
static_assert(sizeof(tagPolyObject) == 105);
static_assert(offsetof(tagPolyObject, m_groups) == tagPolyObject::kHeadSize);

#pragma pack(pop)

// A new object built in memory with room for numGroups groups (all zero,
// group count set); null for a negative count or when memory cannot be had.
tagPolyObject* CreateEmptyPolyObject(int numGroups);
// Frees an object made by CreateEmptyPolyObject with its arrays; null is
// ignored. Any other pointer is a caller's mistake.
void DeletePolyObject(tagPolyObject* object);

// Checks that `size` bytes hold a whole stored poly object: the head and all
// groups, every array inside the bytes, every vertex index below its group's
// vertex count and extended information starting inside. On failure `problem`
// (when given) says what is wrong.
bool CheckStoredPolyObject(const void* bytes, size_t size, std::string* problem = nullptr);
