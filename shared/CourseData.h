// The course-data records that courses and libraries are made of: location
// records, the course (and library) header, position information, panoramas,
// patches with their tree records, and the terrain vertex.
//
// Every record is byte-packed and little-endian; the offsets in the comments
// are exact. Fields that an image keeps as "an offset on disk, a pointer in
// memory" are 32-bit byte offsets here, on disk and in memory alike: the
// accessors add the base (the header's start, the patch record's start) at
// each access, and nothing ever stores a pointer in these bytes. The
// accessors trust the offsets; a reader of an outside file checks them first
// (see LibraryC).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win/Types.h"

#pragma pack(push, 1)

// The location record of one stored item (19 bytes). A library file's
// directory is a run of these; a patch record starts with one.
struct tagDescriptor {
  int32_t m_cdLocation = 0;  // 0x00 CD location; also the cache id
  int32_t m_hdLocation = 0;  // 0x04 HD location
  int32_t m_location3 = 0;   // 0x08 third location; 0 makes the record null
  int32_t m_size = 0;        // 0x0C size of the item
  int16_t m_reserved = 0;    // 0x10 zero in new records
  uint8_t m_flags = 0;       // 0x12 bit 0 on HD (clear: on CD), bit 1 in RAM

  static constexpr uint8_t kOnHD = 0x01;
  static constexpr uint8_t kInRam = 0x02;

  tagDescriptor() = default;
  tagDescriptor(const tagDescriptor&) = default;
  tagDescriptor& operator=(const tagDescriptor&) = default;

  bool IsNull() const { return m_location3 == 0; }
  void SetLocations(int location) { m_cdLocation = m_hdLocation = m_location3 = location; }
  void SetSize(int size) { m_size = size; }
  void SetHDLocation(int location) { m_hdLocation = location; }
  void SetCDLocation(int location) { m_cdLocation = location; }
  void SetCacheId(int id) { m_cdLocation = id; }
  int GetCDLocation() const { return m_cdLocation; }

  bool IsOnHD() const { return (m_flags & kOnHD) != 0; }
  bool IsOnCD() const { return (m_flags & kOnHD) == 0; }
  bool IsInRam() const { return (m_flags & kInRam) != 0; }
  void SetLocToHD() { m_flags |= kOnHD; }
  void SetLocToCD() { m_flags &= static_cast<uint8_t>(~kOnHD); }
  void SetLocToRam() { m_flags |= kInRam; }
  void RemoveFromRam() { m_flags &= static_cast<uint8_t>(~kInRam); }

  // Leaves RAM; an item on HD moves back to CD unless HD location + offset
  // (a wrapping 32-bit sum) comes out below the offset.
  void SetToCD(int offset) {
    const bool wasOnHD = IsOnHD();
    RemoveFromRam();
    const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(m_hdLocation) + static_cast<uint32_t>(offset));
    if (wasOnHD && sum >= offset) SetLocToCD();
  }
};
static_assert(sizeof(tagDescriptor) == 19);

// The position information of a course (114 bytes), reached through the
// header's offset at 0x0E0: where the position and situation files copied
// into the course lie, as offsets from this record's start (0 when none).
struct CourseInfoHeader2 {
  uint32_t m_positionFile;   // 0x00
  uint32_t m_positionSize;   // 0x04
  uint32_t m_situationFile;  // 0x08
  uint32_t m_situationSize;  // 0x0C
  uint8_t m_zero[98];        // 0x10

  CourseInfoHeader2& operator=(const CourseInfoHeader2&) = default;

  // Offsets stay offsets (nothing in it is ever turned into a pointer), so
  // these leave the bytes as they are.
  void Fixup(intptr_t /*base*/) {}
  void FixupOffsets() { Fixup(reinterpret_cast<intptr_t>(this)); }
  void UnFixupOffsets() { Fixup(-reinterpret_cast<intptr_t>(this)); }
};
static_assert(sizeof(CourseInfoHeader2) == 114);

// The header of a course or library image (804 bytes). A new header is all
// zero bytes. The comments give each field's meaning in a compiled course
// and, after "library:", in a finished library file; there every directory
// offset is the file offset of that section's first tagDescriptor.
struct tagCourse {
  uint16_t m_version;          // 0x000 the version is the low 15 bits; library: 0
  GUID m_guid;                 // 0x002 course or library GUID
  uint32_t m_checksum;         // 0x012 ComputeCRC of the image; library: of the header part
  char m_name[40];             // 0x016 NUL-terminated; library: at most 38 characters
  uint32_t m_headerSize;       // 0x03E library: header-part size = file offset of the data area
  uint32_t m_dataSize;         // 0x042 library: sum of the sizes of all directory records
  int16_t m_numPatches;        // 0x046 patch count
  int16_t m_num3DObjects;      // 0x048 3D-object count; library: trees
  uint8_t m_unused04A[2];      // 0x04A
  int16_t m_numLastDescItems;  // 0x04C items of the table at 0x0CC; library: grass-effect textures
  uint8_t m_unused04E[2];      // 0x04E
  int16_t m_numTextures;       // 0x050 texture count; library: terrain textures (n)
  int16_t m_numStructures;     // 0x052 library: structures
  int16_t m_numTextureEntries; // 0x054 library: texture-table entries (n + 1)
  uint8_t m_unused056[2];      // 0x056
  int16_t m_numLieBitmaps;     // 0x058 library: lie-indicator bitmaps
  uint8_t m_unused05A[8];      // 0x05A
  int16_t m_numSounds;         // 0x062 library: sounds
  uint8_t m_unused064[4];      // 0x064
  int16_t m_numSkyDomes;       // 0x068 library: sky domes
  uint8_t m_unused06A[2];      // 0x06A
  uint32_t m_firstDesc;        // 0x06C GetFirstDesc; library: trees, high LOD (pass 0) directory
  uint32_t m_treeLowDesc;      // 0x070 library: trees, low LOD (pass 2) directory
  uint32_t m_treeMediumDesc;   // 0x074 library: trees, medium LOD (pass 1) directory
  uint32_t m_treeAnimDesc;     // 0x078 library: trees, animation (pass 3) directory
  uint32_t m_textureNameDesc;  // 0x07C library: terrain texture names (pass 1) directory
  uint32_t m_textureImageDesc; // 0x080 library: terrain texture images (pass 0) directory
  uint32_t m_skyDomeDesc;      // 0x084 library: sky domes directory
  uint32_t m_treeMeshDesc;     // 0x088 library: trees, medium ".x" mesh (pass 4) directory
  uint8_t m_unused08C[4];      // 0x08C
  uint32_t m_lightingDesc;     // 0x090 compiled course: file offset of the lighting descriptor
  uint32_t m_textureThumbDesc; // 0x094 library: texture thumbnails directory
  uint32_t m_treeThumbDesc;    // 0x098 library: tree thumbnails directory
  uint32_t m_structThumbDesc;  // 0x09C library: structure thumbnails directory
  uint8_t m_unused0A0[24];     // 0x0A0
  uint32_t m_lieBitmapDesc;    // 0x0B8 library: lie-indicator bitmaps directory
  uint32_t m_structureDesc;    // 0x0BC library: structures directory
  uint32_t m_soundDesc;        // 0x0C0 library: sounds directory
  uint8_t m_unused0C4[8];      // 0x0C4
  uint32_t m_lastDesc;         // 0x0CC GetLastDesc; library: grass-effect textures directory
  uint8_t m_unused0D0[16];     // 0x0D0
  uint32_t m_positionInfo;     // 0x0E0 offset of the CourseInfoHeader2
  uint32_t m_descEnd;          // 0x0E4 end of the descriptors; library: texture table offset
  float m_maxX;                // 0x0E8
  float m_maxY;                // 0x0EC
  float m_maxZ;                // 0x0F0
  uint8_t m_unused0F4[16];     // 0x0F4
  uint32_t m_patchTable;       // 0x104 offset of tagPatch[patch count]
  uint8_t m_unused108[528];    // 0x108
  float m_minX;                // 0x318
  float m_minY;                // 0x31C
  float m_minZ;                // 0x320

  static constexpr uint16_t kVersionMask = 0x7FFF;

  tagCourse() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
  tagCourse(const tagCourse&) = default;
  tagCourse& operator=(const tagCourse&) = default;

  float MinX() const { return m_minX; }
  float MinY() const { return m_minY; }
  float MinZ() const { return m_minZ; }
  float MaxX() const { return m_maxX; }
  float MaxY() const { return m_maxY; }
  float MaxZ() const { return m_maxZ; }

  int GetVersion() const { return m_version & kVersionMask; }

  // The descriptors at the offsets 0x06C and 0x0CC from the header's start;
  // the header must be the start of its image.
  tagDescriptor* GetFirstDesc() { return At<tagDescriptor>(m_firstDesc); }
  tagDescriptor* GetLastDesc() { return At<tagDescriptor>(m_lastDesc); }

  // The number of a descriptor: its byte distance from the first descriptor
  // divided by 19, truncated toward zero (negative before the first).
  int GetDescNum(const tagDescriptor* desc) {
    const intptr_t distance = reinterpret_cast<intptr_t>(desc) - reinterpret_cast<intptr_t>(GetFirstDesc());
    return static_cast<int>(distance / static_cast<intptr_t>(sizeof(tagDescriptor)));
  }

  // Offsets are never turned into pointers, so the fix-up leaves the bytes as
  // they are, whatever the base.
  void Fixup(intptr_t /*base*/) {}
  void FixupOffsets() { Fixup(reinterpret_cast<intptr_t>(this)); }
  void UnFixupOffsets() { Fixup(-reinterpret_cast<intptr_t>(this)); }

  // The checksum of an image: zlib's CRC-32 (crc32 from 0) of the `size`
  // bytes at `image`, exactly as handed over. The library writer hands it the
  // header part read back with the checksum field zero.
  static DWORD ComputeCRC(const void* image, size_t size);

private:
  template <class T>
  T* At(uint32_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(this) + offset);
  }
};
static_assert(sizeof(tagCourse) == 804);

// Three int16 values in the order of the three-argument constructor.
struct tagPanorama {
  int16_t m_a;
  int16_t m_b;
  int16_t m_c;

  tagPanorama() {}  // sets nothing
  tagPanorama(int16_t a, int16_t b, int16_t c) : m_a(a), m_b(b), m_c(c) {}
  tagPanorama(const tagPanorama&) = default;
  tagPanorama& operator=(const tagPanorama&) = default;
};
static_assert(sizeof(tagPanorama) == 6);

// The vertex of terrain and poly objects: XYZ | DIFFUSE | TEX2 (code 0x242).
struct TerrainVertex {
  float x, y, z;   // 0x00
  uint32_t color;  // 0x0C ARGB
  float u, v;      // 0x10 first texture coordinate set
  float u2, v2;    // 0x18 second set
};
static_assert(sizeof(TerrainVertex) == 32);

constexpr uint32_t kTerrainVertexFVF = 0x242;

// One tree of a loaded patch (52 bytes).
struct TreeRecord {
  float m_x, m_y, m_z;   // 0x00 position in course space
  int16_t m_library;     // 0x0C entry of the course's library table
  int16_t m_zero0E;      // 0x0E
  uint8_t m_rotation[4]; // 0x10 float radians about the vertical axis; copied whole by Copy Tree Rotations
  int32_t m_compareId;   // 0x14 the tree's index in its library; compared by Copy Tree Rotations
  uint8_t m_lib18[4];    // 0x18 zero
  float m_minX, m_minY, m_minZ;  // 0x1C bounding box minimum
  float m_maxX, m_maxY, m_maxZ;  // 0x28 bounding box maximum
};
static_assert(sizeof(TreeRecord) == 52);

struct tagPolyObject;

// One square patch of a compiled course (310 bytes). The table offsets are
// from the start of this record.
struct tagPatch {
  tagDescriptor m_desc;          // 0x000 where the patch's data is stored
  int32_t m_x;                   // 0x013 corner x (world units)
  int32_t m_z;                   // 0x017 corner z
  uint16_t m_width;              // 0x01B covers x0 .. x0 + width inclusive
  uint16_t m_depth;              // 0x01D covers z0 .. z0 + depth inclusive
  int16_t m_column;              // 0x01F the patch's column of the course grid
  int16_t m_row;                 // 0x021 its row
  uint16_t m_numGroups;          // 0x023 terrain groups
  uint32_t m_numTriangles;       // 0x025 terrain triangles, exact
  uint32_t m_numVertices;        // 0x029 terrain vertices, exact
  uint8_t m_lib02D[2];           // 0x02D
  int16_t m_numTrees;            // 0x02F
  uint8_t m_lib031[2];           // 0x031
  uint16_t m_numPoints[4];       // 0x033 the colour passes size their buffers by [0]
  uint8_t m_lib03B[10];          // 0x03B
  int32_t m_triangles;           // 0x045 three uint16 vertex indices per triangle
  uint8_t m_lib049[16];          // 0x049
  int32_t m_vertices;            // 0x059 TerrainVertex[]
  uint8_t m_lib05D[20];          // 0x05D
  int32_t m_groupTextures;       // 0x071 4-byte entries per group, first byte the texture index
  int32_t m_groupFirstVertex;    // 0x075 int32 per group: index of its first vertex
  uint8_t m_lib079[8];           // 0x079
  int32_t m_polyObject;          // 0x081 the patch's tagPolyObject while loaded
  uint8_t m_lib085[8];           // 0x085
  int32_t m_trees;               // 0x08D the TreeRecords while loaded; 0 when none
  int32_t m_cellTriangles;       // 0x091 3-byte entries {uint16 triangle, uint8 group}
  uint8_t m_flags;               // 0x095 bit 0 in view; bits 2-4 detail level
  int16_t m_cellTriangleCount[16]; // 0x096
  int16_t m_cellMinX[16];        // 0x0B6 relative to the corner
  int16_t m_cellMaxZ[16];        // 0x0D6
  int16_t m_cellMaxX[16];        // 0x0F6
  int16_t m_cellMinZ[16];        // 0x116

  static constexpr uint8_t kInView = 0x01;

  tagPatch() : m_desc() {}  // the rest is left as it is
  tagPatch(const tagPatch&) = default;
  tagPatch& operator=(const tagPatch&) = default;

  // The largest of the four point counts.
  int GetNumPoints() const {
    uint16_t most = m_numPoints[0];
    for (int i = 1; i < 4; ++i)
      if (m_numPoints[i] > most) most = m_numPoints[i];
    return most;
  }
  void MakeInView(bool inView) { m_flags = static_cast<uint8_t>((m_flags & ~kInView) | (inView ? kInView : 0)); }
  bool IsInView() const { return (m_flags & kInView) != 0; }

  // The tables, each the record's address plus its offset; the patch must
  // have been loaded (its offsets filled) by the course reader.
  const uint8_t* TriangleTable() const { return At(m_triangles); }
  const TerrainVertex* Vertices() const { return reinterpret_cast<const TerrainVertex*>(At(m_vertices)); }
  const uint8_t* GroupTextureTable() const { return At(m_groupTextures); }
  const uint8_t* GroupFirstVertexTable() const { return At(m_groupFirstVertex); }
  const uint8_t* CellTriangleList() const { return At(m_cellTriangles); }
  // Null when the offset is 0 (not loaded, or no trees).
  tagPolyObject* PolyObject() const { return m_polyObject ? reinterpret_cast<tagPolyObject*>(At(m_polyObject)) : nullptr; }
  TreeRecord* Trees() const { return m_trees ? reinterpret_cast<TreeRecord*>(At(m_trees)) : nullptr; }

private:
  uint8_t* At(int32_t offset) const {
    return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(this)) + offset;
  }
};
static_assert(sizeof(tagPatch) == 310);

#pragma pack(pop)
