// The course compiler's value types: the binary file handle, compiler
// vertices and faces, point tables, placed objects and bitmap references.
//
// Classes without a virtual table are byte-packed with asserted sizes. The
// point classes have a virtual table and are in-memory only, so they keep the
// declared field order but no packed layout (nothing stores them as bytes).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/d3d/D3DTypes.h"
#include "shared/CourseData.h"

// A float truncated toward zero into int32; values outside the int32 range
// saturate and NaN gives 0, so outside coordinates cannot make it undefined.
inline int32_t TruncToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

#pragma pack(push, 1)

// A binary file handle: the runtime's low-level handle (-1 when no file is
// open) and whether the destructor closes it.
class TFile {
public:
  int32_t m_hFile = -1;
  int32_t m_bOwnsHandle = 1;

  TFile() = default;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  // Closes a valid handle that the object owns.
  ~TFile();

  // Opens the file with the runtime's flags (platform/win/LowIo.h), binary
  // unless _O_TEXT is given, others allowed to read and write it, using the
  // low 16 bits of flags and permission. False, with nothing changed, when a
  // file is already open; false, with the handle still -1, when the open
  // fails. Ownership is not changed.
  bool Open(const char* name, int flags, int permission);
  bool IsOpen() const { return m_hFile != -1; }
};
static_assert(sizeof(TFile) == 8);

#pragma pack(pop)

// An open course file: its handle and its header, which it owns.
class CourseFileC : public TFile {
public:
  CourseFileC() { m_bOwnsHandle = 0; }
  CourseFileC(const CourseFileC&) = delete;
  CourseFileC& operator=(const CourseFileC&) = delete;
  // Deletes the header and closes a valid handle (-1 once closed).
  ~CourseFileC();

  tagCourse* GetCourse() const { return m_pCourse; }

  tagCourse* m_pCourse = nullptr;
};

#pragma pack(push, 1)

struct Vertex_s {
  uint8_t m_flag;
  float m_x, m_y, m_z;

  Vertex_s() {}  // sets nothing
  Vertex_s(float x, float y, float z, uint8_t flag) : m_flag(flag), m_x(x), m_y(y), m_z(z) {}
  Vertex_s(const Vertex_s&) = default;
  Vertex_s& operator=(const Vertex_s&) = default;
  void SetFlag(unsigned char flag) { m_flag = flag; }
};
static_assert(sizeof(Vertex_s) == 13);

#pragma pack(pop)

// A vertex of the compiler: position, normal, texture point and colour.
class Point3DClass {
public:
  static constexpr uint8_t kIsRef = 0x01;
  // Set once the point carries a texture point (constructed from a vertex or
  // SetTexturePt).
  static constexpr uint8_t kHasTexturePt = 0x02;

  // All zero, colour opaque white, no texture point.
  Point3DClass() = default;
  // Position, normal and texture point of the vertex; colour opaque white.
  explicit Point3DClass(const D3DVERTEX& vertex);
  Point3DClass(const Point3DClass&) = default;
  Point3DClass& operator=(const Point3DClass&) = default;
  virtual ~Point3DClass() = default;

  // The same object.
  virtual bool operator==(const Point3DClass& other) const { return this == &other; }
  virtual void FloatXYZ(float& x, float& y, float& z) const {
    x = m_x;
    y = m_y;
    z = m_z;
  }
  virtual void CoordXYZ(int& x, int& y, int& z) const {
    x = CoordX();
    y = CoordY();
    z = CoordZ();
  }
  virtual int CoordX() const { return TruncToInt32(m_x); }
  virtual int CoordY() const { return TruncToInt32(m_y); }
  virtual int CoordZ() const { return TruncToInt32(m_z); }
  virtual float FloatX() const { return m_x; }
  virtual float FloatY() const { return m_y; }
  virtual float FloatZ() const { return m_z; }
  // Patch in the high 16 bits, patch id in the low 16 bits.
  virtual int UID1() const { return static_cast<int>((static_cast<uint32_t>(m_patch) << 16) | m_patchId); }
  virtual void SetUID(int uid) {
    m_patch = static_cast<uint16_t>(static_cast<uint32_t>(uid) >> 16);
    m_patchId = static_cast<uint16_t>(static_cast<uint32_t>(uid) & 0xFFFF);
  }
  virtual void SetCoordXYZ(float x, float y, float z) {
    m_x = x;
    m_y = y;
    m_z = z;
  }
  // Adds a polygon's normal to the point's normal.
  virtual void AddPolyNorm(float nx, float ny, float nz) {
    m_nx += nx;
    m_ny += ny;
    m_nz += nz;
  }
  virtual void SetNormal(float nx, float ny, float nz) {
    m_nx = nx;
    m_ny = ny;
    m_nz = nz;
  }
  virtual bool HasTexturePt() const { return (m_flags & kHasTexturePt) != 0; }
  virtual void SetTexturePt(float u, float v) {
    m_u = u;
    m_v = v;
    m_flags |= kHasTexturePt;
  }
  virtual bool IsTextPtEqual(float u, float v) const { return m_u == u && m_v == v; }
  virtual void OffsetTexturePts(float du, float dv) {
    m_u += du;
    m_v += dv;
  }
  virtual void GetTexturePt(float& u, float& v) const {
    u = m_u;
    v = m_v;
  }

  // The position, the normal and u, v.
  void Get(D3DVERTEX& vertex) const {
    // Through locals: the vertex is a packed record, perhaps unaligned.
    float x, y, z, u, v;
    FloatXYZ(x, y, z);
    GetTexturePt(u, v);
    vertex = D3DVERTEX{x, y, z, m_nx, m_ny, m_nz, u, v};
  }
  void SetColor(float r, float g, float b, float a) {
    m_red = r;
    m_green = g;
    m_blue = b;
    m_alpha = a;
  }
  void SetPatchId(uint16_t id) { m_patchId = id; }
  uint16_t GetPatchId() const { return m_patchId; }
  void SetPatch(uint16_t patch) { m_patch = patch; }
  uint16_t GetPatch() const { return m_patch; }
  int IsFlagSet(unsigned short mask) const { return m_flags & mask; }
  void SetFlag(unsigned short mask) { m_flags |= static_cast<uint8_t>(mask & 0xFF); }
  bool isRef() const { return (m_flags & kIsRef) != 0; }

  uint16_t m_patchId = 0;
  uint16_t m_patch = 0;
  uint8_t m_flags = 0;
  float m_x = 0, m_y = 0, m_z = 0;
  float m_nx = 0, m_ny = 0, m_nz = 0;
  float m_u = 0, m_v = 0;
  float m_red = 1, m_green = 1, m_blue = 1, m_alpha = 1;
  uint16_t m_lib = 0;
};

// A point that stands for another: reads go to that point; the operations
// that would change a position or texture point through a reference are
// refused with the log entry "Virtual Func".
class Point3DRef : public Point3DClass {
public:
  // A reference to `point` (not owned).
  explicit Point3DRef(Point3DClass* point) : m_pRef(point) { m_flags |= kIsRef; }
  Point3DRef(const Point3DRef&) = default;
  Point3DRef& operator=(const Point3DRef&) = default;

  Point3DClass* GetRef() const { return m_pRef; }

  // The argument is the referenced point.
  bool operator==(const Point3DClass& other) const override { return m_pRef == &other; }
  void FloatXYZ(float& x, float& y, float& z) const override { m_pRef->FloatXYZ(x, y, z); }
  void CoordXYZ(int& x, int& y, int& z) const override { m_pRef->CoordXYZ(x, y, z); }
  int CoordX() const override { return m_pRef->CoordX(); }
  int CoordY() const override { return m_pRef->CoordY(); }
  int CoordZ() const override { return m_pRef->CoordZ(); }
  void SetCoordXYZ(float, float, float) override { VirtualError(); }
  void AddPolyNorm(float, float, float) override { VirtualError(); }
  bool HasTexturePt() const override { return m_pRef->HasTexturePt(); }
  void SetTexturePt(float u, float v) override { m_pRef->SetTexturePt(u, v); }
  bool IsTextPtEqual(float u, float v) const override { return m_pRef->IsTextPtEqual(u, v); }
  void OffsetTexturePts(float, float) override { VirtualError(); }
  void GetTexturePt(float& u, float& v) const override { m_pRef->GetTexturePt(u, v); }

  virtual void SetPatchCoords(int, int) {}
  // The referenced point's address taken as a 32-bit number.
  virtual uint32_t UID() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pRef)); }

  // Logs "Virtual Func" (not fatal).
  static void VirtualError();

  Point3DClass* m_pRef;
};

// The compiler's table of points (not owned) with their extents.
class PointTable {
public:
  // Lower bound 0; room for n + 1 points, none held, growth step n / 2 (at
  // least 1); extents reset; reading position 0.
  explicit PointTable(int n);
  PointTable(const PointTable&) = default;
  PointTable& operator=(const PointTable&) = default;
  ~PointTable() = default;

  // Minima at the largest float, maxima at the lowest, ranges 0.
  void ResetMinMax();

  float MinX() const { return m_minX; }
  float MaxX() const { return m_maxX; }
  float MinY() const { return m_minY; }
  float MaxY() const { return m_maxY; }
  float MinZ() const { return m_minZ; }
  float MaxZ() const { return m_maxZ; }
  int RangeX() const { return m_rangeX; }
  int RangeY() const { return m_rangeY; }
  int RangeZ() const { return m_rangeZ; }
  void BeginReadingStructs() { m_readPos = static_cast<int32_t>(m_points.size()); }

  int GetItemsInContainer() const { return static_cast<int>(m_points.size()); }
  int Capacity() const { return m_capacity; }
  int GrowthStep() const { return m_growBy; }
  int ReadingPosition() const { return m_readPos; }

  int32_t m_lowerBound = 0;
  std::vector<Point3DClass*> m_points;
  int32_t m_capacity = 0;
  int32_t m_growBy = 1;
  float m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0, m_minZ = 0, m_maxZ = 0;
  int32_t m_rangeX = 0, m_rangeY = 0, m_rangeZ = 0;
  int32_t m_readPos = 0;
};

#pragma pack(push, 1)

// Two int16 shadow coordinates.
struct tagShadowCoord1 {
  int16_t a;
  int16_t b;
};
static_assert(sizeof(tagShadowCoord1) == 4);

// A triangle of the compiler.
class FaceClass {
public:
  FaceClass() {}  // sets nothing
  FaceClass(const FaceClass&) = default;
  FaceClass& operator=(const FaceClass&) = default;

  int NumPoints() const { return 3; }
  void SetFlag(unsigned short mask) { m_flags |= static_cast<uint8_t>(mask & 0xFF); }
  void ClearFlag(unsigned short mask) { m_flags &= static_cast<uint8_t>(~(mask & 0xFF)); }
  int IsFlagSet(unsigned short mask) const { return m_flags & mask; }
  void SetId(short id) { m_id = id; }
  short GetId() const { return m_id; }
  void SetPatch(short patch) { m_patch = patch; }
  short GetPatch() const { return m_patch; }
  bool isRef() const { return false; }
  FaceClass* GetFaceRef() const { return nullptr; }
  // Shadow id i, i = 0 to 2.
  void SetShadowId(int i, unsigned char id) { m_shadowId[i] = id; }
  unsigned char GetShadowId(int i) const { return m_shadowId[i]; }
  // Shadow point 3 s + p, s and p = 0 to 2.
  void SetShadowPoint(int s, int p, short a, short b) { m_shadow[3 * s + p] = tagShadowCoord1{a, b}; }
  tagShadowCoord1 GetShadowPoint(int s, int p) const { return m_shadow[3 * s + p]; }
  bool operator==(const FaceClass& other) const { return this == &other; }

  int16_t m_id;
  int16_t m_patch;
  uint32_t m_lib[3];  // the compiler's own (its three points)
  uint8_t m_flags;
  uint8_t m_shadowId[3];
  tagShadowCoord1 m_shadow[9];
  uint8_t m_libEnd[2];
};
static_assert(sizeof(FaceClass) == 58);

// An object placed on the course.
class CourseObject_c {
public:
  CourseObject_c() {}  // sets nothing
  CourseObject_c(const CourseObject_c&) = default;
  CourseObject_c& operator=(const CourseObject_c&) = default;

  int GetId() const { return m_id; }
  void SetId(unsigned short id) { m_id = static_cast<int16_t>(id); }
  int GetHeight() const { return m_height; }
  int GetX() const { return m_x; }
  int GetZ() const { return m_z; }
  // Numerator x height / denominator, truncated toward zero; 0 for a zero
  // denominator.
  int GetWidth() const {
    if (m_widthDen == 0) return 0;
    return (static_cast<int>(m_widthNum) * m_height) / m_widthDen;
  }
  void MakeStructObject() { m_structure = 1; }
  int IsStructObject() const { return m_structure; }
  bool operator<(const CourseObject_c& other) const { return m_id < other.m_id; }

  int16_t m_height;
  int16_t m_id;
  uint8_t m_lib04[4];
  int16_t m_widthNum;
  int16_t m_widthDen;
  int32_t m_x;
  int32_t m_lib10;
  int32_t m_z;
  uint8_t m_structure;
};
static_assert(sizeof(CourseObject_c) == 25);

// A reference to a bitmap of a library: two values.
class BitmapInfoC {
public:
  BitmapInfoC() {}  // sets nothing
  BitmapInfoC(int first, int second) : m_first(first), m_second(second) {}
  BitmapInfoC(const BitmapInfoC&) = default;
  BitmapInfoC& operator=(const BitmapInfoC&) = default;

  int operator==(const BitmapInfoC& other) const { return m_first == other.m_first && m_second == other.m_second ? 1 : 0; }

  int32_t m_first;
  int32_t m_second;
};
static_assert(sizeof(BitmapInfoC) == 8);

class Object3DInfoC : public BitmapInfoC {
public:
  Object3DInfoC() {}  // sets nothing
  Object3DInfoC(int first, int second) : BitmapInfoC(first, second) {}
  Object3DInfoC(const Object3DInfoC&) = default;
  Object3DInfoC& operator=(const Object3DInfoC&) = default;

  uint32_t m_lib[3];
};
static_assert(sizeof(Object3DInfoC) == 20);

#pragma pack(pop)

// The course files a compiler reads its libraries from: 74 slots, of which
// the first Count() are in use.
class LibraryManagerC {
public:
  static constexpr int kMaxCourseFiles = 74;

  LibraryManagerC() = default;
  // Copies the count and the library fields; each course file of the copy
  // gets its own copy of the header and no handle, so that the two never
  // delete one header or close one handle twice.
  LibraryManagerC(const LibraryManagerC& other) { *this = other; }
  LibraryManagerC& operator=(const LibraryManagerC& other);

  int Count() const { return m_count; }
  // Course file i, 0 <= i < kMaxCourseFiles.
  CourseFileC& GetCourseFile(int i) { return m_files[i]; }
  const CourseFileC& GetCourseFile(int i) const { return m_files[i]; }

  CourseFileC m_files[kMaxCourseFiles];
  uint32_t m_lib[2] = {};
  int32_t m_count = 0;
};

// A sound a course uses: its id in a library.
struct SoundInfoS {
  int32_t m_id = 0;
  int32_t m_library = 0;
};

class SoundTableC {
public:
  int Count() const { return static_cast<int>(m_sounds.size()); }
  std::vector<SoundInfoS> m_sounds;
};

// A growable array with the lower bound the compiler keeps before it.
template <class T>
struct BoundedArrayC {
  int32_t m_lowerBound = 0;
  std::vector<T> m_items;
};

// The compiler's lists of what a course uses.
class BmpListC {
public:
  BmpListC() = default;
  // Copy the fields, the arrays element by element and the library manager.
  BmpListC(const BmpListC&) = default;
  BmpListC& operator=(const BmpListC&) = default;

  int TerrainCount() const { return static_cast<int>(m_terrain.m_items.size()); }
  int ObjectCount() const { return static_cast<int>(m_objects.m_items.size()); }
  int TournamentObjectCount() const { return static_cast<int>(m_tournament.m_items.size()); }
  int NumSurfStructures() const { return static_cast<int>(m_surfStructures.m_items.size()); }
  SoundTableC& GetSounds() { return m_sounds; }

  uint32_t m_lib[9] = {};
  BoundedArrayC<BitmapInfoC> m_terrain;
  BoundedArrayC<Object3DInfoC> m_objects;
  BoundedArrayC<BitmapInfoC> m_tournament;
  BoundedArrayC<BitmapInfoC> m_surfStructures;
  BoundedArrayC<BitmapInfoC> m_fifth;
  SoundTableC m_sounds;
  LibraryManagerC m_libraries;
  uint32_t m_libEnd[3] = {};
};

class CFile;
class CString;

// The base of the compiler's post-processing data: a string array it owns.
class PostData {
public:
  PostData() = default;
  PostData(const PostData& other) { *this = other; }
  // Copies the strings (the copy owns its own array).
  PostData& operator=(const PostData& other);
  virtual ~PostData();

  // Virtual operations, in slot order. The base generates nothing (false)
  // and does not move the file.
  virtual bool GenerateData(CString& coursePath, CString& folder, CString& extra);
  virtual void SeekToDesc(CFile& file, tagCourse& header);
  virtual const char* GetFilePrefix() const { return ""; }

  // Replaces the strings by `count` empty ones.
  void AllocStrings(int count);
  int NumStrings() const { return m_numStrings; }
  CString& String(int i);

  int32_t m_lib = 0;

private:
  CString* m_strings = nullptr;
  int m_numStrings = 0;
};

#pragma pack(push, 1)

// The lighting records; their meaning is the lighting generator's.
struct LightingRecordA {
  uint8_t m_bytes[22];
};
static_assert(sizeof(LightingRecordA) == 22);
struct LightingRecordB {
  uint8_t m_bytes[76];
};
static_assert(sizeof(LightingRecordB) == 76);

struct LightingBlock {
  static constexpr int kRecords = 1024;
  uint8_t m_lib[4];
  LightingRecordA m_a[kRecords];
  LightingRecordB m_b[kRecords];
};
static_assert(sizeof(LightingBlock) == 4 + 1024 * 22 + 1024 * 76);

struct LightingHalf {
  static constexpr int kBlocks = 4;
  uint8_t m_header[28];
  LightingBlock m_blocks[kBlocks];
};
static_assert(sizeof(LightingHalf) == 28 + 4 * sizeof(LightingBlock));

#pragma pack(pop)

// The lighting data of a course: two halves of record blocks, kept on the
// heap (they are 800 KB).
class Lighting : public PostData {
public:
  Lighting();
  Lighting(const Lighting& other);
  Lighting& operator=(const Lighting& other);
  ~Lighting() override = default;

  // Seeks the file from its beginning to the header's lighting offset (0x090).
  void SeekToDesc(CFile& file, tagCourse& header) override;

  LightingHalf& Half(int i) { return m_halves[static_cast<size_t>(i)]; }

private:
  std::unique_ptr<LightingHalf[]> m_halves;
};
