// Wavefront OBJ meshes: the records the program walks, the reader (OBJFile)
// and the writer (OBJFileWrite).
//
// What the reader takes from a file:
//   v x y z [r g b [a]]   a position, optionally with a colour of 0 to 1
//                         (four numbers: x y z w, w ignored)
//   vt u [v]              a texture coordinate pair, passed on as written
//   vn x y z              a normal
//   f c1 c2 c3 ...        a polygon, split into a fan (c1 c2 c3), (c1 c3 c4), ...;
//                         each corner p, p/t, p//n or p/t/n, 1-based, negative
//                         values counting back from the last record read
//   o NAME, g NAME        start an entity named by the rest of the line;
//                         `o` also starts an entity group
//   usemtl NAME           the following faces belong to the polygroup NAME
//                         (the rest of the line); NAME is the texture
// Keywords match ignoring case; '#' starts a comment; every other line (mtllib,
// s, l, ...) is skipped. Indices in a file count over the whole file; each
// entity gets its own copy of the records its faces use, in the order of
// first use, and its faces refer to those copies. Faces with the same texture
// in one entity share one polygroup. Entities without faces are dropped.
//
// Bad input never stops the read: a face with an index out of range, a bad
// corner or fewer than 3 corners is skipped, a record with missing or bad
// numbers is kept with 0 for them (so later indices still count right), and
// each is logged with Error() naming the file and the line. A file that
// cannot be opened, or that holds binary data, yields nothing, with a log entry.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/d3d/D3DTypes.h"
#include "platform/mfc/CString.h"

#pragma pack(push, 1)
// One position with its colour (1, 1, 1, 1 when the file gives none).
struct OBJPoint {
  float x, y, z;
  float r, g, b, a;
};
static_assert(sizeof(OBJPoint) == 28);

struct OBJuv {
  float u, v;
};
static_assert(sizeof(OBJuv) == 8);

struct OBJNormal {
  float x, y, z;
};
static_assert(sizeof(OBJNormal) == 12);

// One corner of a face: indices into the owning entity's arrays; -1 for a
// corner without texture coordinates or without a normal.
struct OBJFaceCorner {
  int32_t point;
  int32_t uv;
  int32_t normal;
};
static_assert(sizeof(OBJFaceCorner) == 12);

struct OBJFace {
  OBJFaceCorner corner[3];
};
static_assert(sizeof(OBJFace) == 36);

// The colour of one corner, each channel 0 to 1.
struct OBJColor {
  float r, g, b, a;
};
static_assert(sizeof(OBJColor) == 16);
#pragma pack(pop)

// The growable array of the OBJ records: an int32 lower bound (always 0 here),
// then the elements with their count, capacity and growth step. A growth step
// of 0 doubles the capacity. Copies copy element by element.
template <class T>
class OBJArray {
public:
  int32_t m_nLowerBound = 0;

  OBJArray() = default;
  OBJArray(int capacity, int growBy) : m_nGrowBy(growBy) { Reserve(capacity); }
  OBJArray(const OBJArray& other) : m_nLowerBound(other.m_nLowerBound), m_nGrowBy(other.m_nGrowBy) {
    Reserve(other.m_nMaxSize);
    std::uninitialized_copy(other.m_pData, other.m_pData + other.m_nSize, m_pData);
    m_nSize = other.m_nSize;
  }
  OBJArray(OBJArray&& other) noexcept { Swap(other); }
  OBJArray& operator=(const OBJArray& other) {
    if (this != &other) {
      OBJArray copy(other);
      Swap(copy);
    }
    return *this;
  }
  OBJArray& operator=(OBJArray&& other) noexcept {
    if (this != &other) {
      OBJArray moved(std::move(other));
      Swap(moved);
    }
    return *this;
  }
  ~OBJArray() { RemoveAll(); }

  int GetSize() const { return m_nSize; }
  int GetCapacity() const { return m_nMaxSize; }
  int GetGrowBy() const { return m_nGrowBy; }
  bool IsEmpty() const { return m_nSize == 0; }
  T* GetData() { return m_pData; }
  const T* GetData() const { return m_pData; }
  T& operator[](int i) {
    assert(i >= 0 && i < m_nSize);
    return m_pData[i];
  }
  const T& operator[](int i) const {
    assert(i >= 0 && i < m_nSize);
    return m_pData[i];
  }

  // Appends a copy and returns its index.
  int Add(const T& value) {
    if (m_nSize == m_nMaxSize) Grow();
    ::new (static_cast<void*>(m_pData + m_nSize)) T(value);
    return m_nSize++;
  }
  // Appends a default element and returns it.
  T& AddNew() {
    if (m_nSize == m_nMaxSize) Grow();
    ::new (static_cast<void*>(m_pData + m_nSize)) T();
    return m_pData[m_nSize++];
  }
  // Changes the count; a smaller count keeps the storage for later elements.
  void SetSize(int count) {
    assert(count >= 0);
    if (count < m_nSize) {
      std::destroy(m_pData + count, m_pData + m_nSize);
      m_nSize = count;
      return;
    }
    if (count > m_nMaxSize) Reserve(count);
    std::uninitialized_value_construct(m_pData + m_nSize, m_pData + count);
    m_nSize = count;
  }
  // Destroys the elements and frees the storage.
  void RemoveAll() {
    std::destroy(m_pData, m_pData + m_nSize);
    std::free(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
  }
  void Reserve(int capacity) {
    if (capacity <= m_nMaxSize) return;
    if (size_t(capacity) > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    T* data;
    if constexpr (std::is_trivially_copyable_v<T>) {
      // realloc can grow large blocks in place, which keeps a fixed growth
      // step cheap for big meshes.
      data = static_cast<T*>(std::realloc(m_pData, size_t(capacity) * sizeof(T)));
      if (!data) throw std::bad_alloc();
    } else {
      data = static_cast<T*>(std::malloc(size_t(capacity) * sizeof(T)));
      if (!data) throw std::bad_alloc();
      std::uninitialized_move(m_pData, m_pData + m_nSize, data);
      std::destroy(m_pData, m_pData + m_nSize);
      std::free(m_pData);
    }
    m_pData = data;
    m_nMaxSize = capacity;
  }

private:
  void Grow() {
    int64_t step = m_nGrowBy > 0 ? m_nGrowBy : (m_nMaxSize > 4 ? m_nMaxSize : 4);
    int64_t capacity = int64_t(m_nMaxSize) + step;
    if (capacity > INT32_MAX) throw std::bad_alloc();
    Reserve(static_cast<int>(capacity));
  }
  void Swap(OBJArray& other) noexcept {
    std::swap(m_nLowerBound, other.m_nLowerBound);
    std::swap(m_pData, other.m_pData);
    std::swap(m_nSize, other.m_nSize);
    std::swap(m_nMaxSize, other.m_nMaxSize);
    std::swap(m_nGrowBy, other.m_nGrowBy);
  }

  T* m_pData = nullptr;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;
};

// The faces of one material.
struct OBJPolyGroup {
  static constexpr int kInitialFaces = 1001;
  static constexpr int kFaceGrowth = 1000;

  OBJPolyGroup() : m_faces(kInitialFaces, kFaceGrowth) {}

  OBJArray<OBJFace> m_faces;
  CString m_name;  // the material (texture) name
};

// One object of an OBJ file.
class CObjFileEntity {
public:
  CObjFileEntity() = default;
  ~CObjFileEntity() = default;
  CObjFileEntity(const CObjFileEntity&) = default;
  CObjFileEntity& operator=(const CObjFileEntity&) = default;

  // Sets the count of all four arrays to 0 and keeps their storage.
  void Flush() {
    m_points.SetSize(0);
    m_uvs.SetSize(0);
    m_normals.SetSize(0);
    m_polyGroups.SetSize(0);
  }
  // The number of faces over all polygroups.
  int FaceCount() const;

  OBJArray<OBJPoint> m_points;
  OBJArray<OBJuv> m_uvs;
  OBJArray<OBJNormal> m_normals;
  OBJArray<OBJPolyGroup> m_polyGroups;
  CString m_name;
};

// An OBJ file, read whole when it is constructed.
class OBJFile {
public:
  // Option flags. With kReadVertexColours the colours of `v` records reach
  // the points and FaceToD3DVert; without it every colour is white.
  static constexpr unsigned long kReadVertexColours = 0x1;
  // The most entities that GetEntityGroup hands out at once.
  static constexpr int kMaxGroupEntities = 100;
  // The token buffer: a token is at most kTokenSize - 1 characters; a longer
  // one is cut to that length, its rest skipped, and the cut is logged.
  static constexpr int kTokenSize = 100;

  // Opens and reads the file. Positions are multiplied by the scale; a scale
  // of 0 or less means 1. A file that cannot be read yields nothing.
  OBJFile(const char* path, unsigned long flags, float scale);
  // Reads the bytes of a whole file in memory; the name is the file's in
  // the log entries.
  OBJFile(std::span<const uint8_t> bytes, unsigned long flags, float scale, const char* name = "");
  ~OBJFile();
  OBJFile(const OBJFile&) = delete;
  OBJFile& operator=(const OBJFile&) = delete;

  // True when any bit of the mask is set in the option flags.
  bool IsFlagSet(unsigned long mask) const { return (m_nFlags & mask) != 0; }
  // Reverses the winding of every face that FaceToD3DVert gives from now on.
  void ForceAllBackfacing(bool on) { m_bForceBackfacing = on; }
  // Whether FaceToD3DVert reverses the winding: its vertex 1 is then the
  // face's corner 2 and its vertex 2 the face's corner 1.
  bool IsForcingBackfacing() const { return m_bForceBackfacing; }

  // The next material name of the file (each distinct name once, in the
  // order of their first `usemtl`); false when none is left.
  bool NextTexture(CString& name);
  // The next entity, owned by the file and valid while it lives; true when
  // one was given. When none is left, `entity` is an empty entity and the
  // answer is false. The integer is not used.
  bool NextEntity(CObjFileEntity*& entity, int reserved);
  // The next entity group: the entities from one `o` line to the next (every
  // entity before the first `o` is a group of its own), at most
  // kMaxGroupEntities at a time. `entities` must hold kMaxGroupEntities
  // pointers; `count` is how many were given (0 when none is left) and `more`
  // whether entities follow.
  void GetEntityGroup(CObjFileEntity** entities, int& count, bool& more);
  // The three vertices (position, normal, texture coordinates; 0 where the
  // corner has none) and corner colours of a face of the entity, in the
  // face's winding, reversed while ForceAllBackfacing is on. Colour pointers
  // may be null. False, with zeroed vertices, when an index lies outside the
  // entity's arrays.
  bool FaceToD3DVert(CObjFileEntity* entity, const OBJFace& face, D3DVERTEX& v0, D3DVERTEX& v1, D3DVERTEX& v2,
                     OBJColor* c0, OBJColor* c1, OBJColor* c2);
  // The horizontal extents of every position of the file (scaled), and the
  // number of positions; all 0 for a file without positions.
  void ComputeExtents(float& minX, float& maxZ, float& maxX, float& minZ, int& count);

protected:
  // Reads the next whitespace-delimited token of the stream into m_szToken;
  // 1, or EOF at the end of the data.
  int NextTag();
  // Whether the current token is the text, ignoring case.
  bool IsTag(const char* text) const;

  // The bytes the token functions read next (the file's while it is parsed).
  void ReadFrom(std::span<const uint8_t> bytes);

  char m_szToken[kTokenSize] = {};
  uint32_t m_nFlags = 0;

private:
  struct Parser;
  friend struct Parser;

  void Parse(std::span<const uint8_t> bytes);
  int Getc();
  void Ungetc(int c);
  bool ReadToken(bool stayOnLine);
  void SkipToLineEnd();
  void SkipLine();
  CString RestOfLine();
  void Clear();

  CString m_strPath;
  std::span<const uint8_t> m_input;
  size_t m_nInput = 0;
  float m_fScale = 1.0f;
  int m_nLine = 1;
  int m_nTokenLine = 1;
  int m_nPending = -2;  // one character pushed back, -2 for none
  bool m_bBinary = false;
  std::vector<std::unique_ptr<CObjFileEntity>> m_entities;
  std::vector<int> m_groupOf;  // entity group number of each entity
  size_t m_nNextEntity = 0;
  std::vector<CString> m_textures;
  size_t m_nNextTexture = 0;
  float m_fMinX = 0, m_fMaxX = 0, m_fMinZ = 0, m_fMaxZ = 0;
  int m_nPointCount = 0;
  CObjFileEntity m_empty;
  bool m_bForceBackfacing = false;
};

// An OBJ file assembled in memory and written whole. AddTexture and AddFace
// fill an entity of the writer's own, put into m_entities when it is first
// needed; callers may add entities of their own to m_entities as well.
class OBJFileWrite {
public:
  static constexpr int32_t kOwnsEntities = 2;

  OBJFileWrite() = default;
  // With the ownership mode kOwnsEntities, deletes every entity of m_entities.
  ~OBJFileWrite();
  // A copy of a writer that owns its entities owns copies of them; any other
  // copy shares the entity pointers.
  OBJFileWrite(const OBJFileWrite& other);
  OBJFileWrite& operator=(const OBJFileWrite& other);

  // The index of the texture, added as a polygroup of the writer's entity
  // when no texture of that exact name was added before.
  int AddTexture(const CString& name);
  // Adds one triangle with the texture of that index. With shareVertices,
  // corners whose position, texture coordinates or normal are bit for bit
  // equal to one added before share that record; otherwise every corner gets
  // records of its own. False, with a log entry, for an unknown texture.
  bool AddFace(int texture, const D3DVERTEX& v0, const D3DVERTEX& v1, const D3DVERTEX& v2, bool shareVertices);
  // Writes every entity of m_entities (written whole or not at all). False,
  // with a log entry, when the file cannot be written, a name holds a line
  // break, a number is not finite or a face refers outside its entity.
  bool Write(const CString& path);

  int32_t m_nReserved = 0;
  std::vector<CObjFileEntity*> m_entities;
  int32_t m_nOwnership = kOwnsEntities;

private:
  struct Key {
    uint32_t w[3];
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = 1469598103934665603ull;
      for (uint32_t x : k.w) h = (h ^ x) * 1099511628211ull;
      return size_t(h);
    }
  };
  CObjFileEntity* Own();
  void CopyFrom(const OBJFileWrite& other);

  CObjFileEntity* m_pOwn = nullptr;  // the entity AddTexture and AddFace fill
  std::unordered_map<Key, int, KeyHash> m_points, m_uvs, m_normals;
};
