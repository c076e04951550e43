// The coastline generator: finds where the ocean texture of a compiled
// course meets land in every patch, chains the pieces into coastline vectors
// of up to 128 segments, links the vectors of all patches end to end into
// super vectors and stores each patch's vectors in the file "cl_p%08i.dat" of
// the coastline folder (docs/qzk-format.md, coastline data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/d3d/D3DXMesh.h"
#include "platform/win/Types.h"
#include "shared/CompiledCourse.h"
#include "shared/CourseData.h"

class CDirect3DDevice8;
class CourseManager;
struct tagPolyObject;

constexpr int CV_MAX_SEGMENTS_PER_VECTOR = 128;
constexpr int CV_MAX_VECTORS_PER_PATCH = 16;
constexpr int CV_MAX_PATCHES_PER_COURSE = 1280;
constexpr int CV_MAX_SCRATCH_SEGMENTS = 2048;
// The patch mesh's room for poly groups.
constexpr int kCoastMaxGroups = 255;

// The tolerances of the tracing, the chaining and the linking.
constexpr float kCoastCornerTolerance = 1.0f;
constexpr float kCoastMinimumLength = 0.001f;
constexpr float kCoastChainTolerance = 0.1f;
constexpr float kCoastLinkTolerances[] = {0.001f, 1.0f, 6.0f, 60.0f, 256.0f};

// A link pair's values besides a neighbour's patch and vector number.
constexpr int32_t kCoastNotLinked = -2;
constexpr int32_t kCoastNoLink = -1;

#pragma pack(push, 1)

// One straight piece of coastline (40 bytes, also its layout in the file).
struct CoastlineSegment {
  float m_start[3];
  float m_end[3];
  float m_direction[3];  // (end - start) / length
  float m_length;        // the 3D distance from start to end
};
static_assert(sizeof(CoastlineSegment) == qzk::kCoastSegmentSize);

// A chain of segments inside one patch: the 44-byte header that the file
// holds, then room for 128 segments.
struct CoastlineVector {
  int32_t m_patch;         // 0
  int32_t m_vector;        // 4 number within the patch
  int32_t m_prevPatch;     // 8 the previous vector of the super vector
  int32_t m_prevVector;    // 12
  int32_t m_reserved16;    // 16
  int32_t m_nextPatch;     // 20 the next vector of the super vector
  int32_t m_nextVector;    // 24
  int32_t m_reserved28;    // 28
  uint32_t m_numSegments;  // 32
  float m_totalLength;     // 36 the sum of the segment lengths
  int32_t m_reserved40;    // 40
  CoastlineSegment m_segments[CV_MAX_SEGMENTS_PER_VECTOR];

  static constexpr size_t kHeaderSize = 44;

  const CoastlineSegment& First() const { return m_segments[0]; }
  const CoastlineSegment& Last() const { return m_segments[m_numSegments - 1]; }
};
static_assert(CoastlineVector::kHeaderSize == qzk::kCoastVectorHeaderSize);
static_assert(sizeof(CoastlineVector) == CoastlineVector::kHeaderSize + 128 * sizeof(CoastlineSegment));
static_assert(offsetof(CoastlineVector, m_numSegments) == qzk::kCoastSegmentCountField);

// The generator's working record of one patch: its terrain as a D3DX mesh,
// one attribute range per poly group, with the buffers kept locked.
struct CoastPatchMesh {
  ID3DXMesh* m_pMesh;
  int32_t m_numGroups;
  uint8_t m_groupTextures[kCoastMaxGroups];
  D3DXATTRIBUTERANGE m_ranges[kCoastMaxGroups];  // attribute id = group number
  DWORD* m_pAdjacency;                           // three per face; kNoAdjacentFace: no neighbour
  uint16_t* m_pIndices;                          // three per face
  DWORD* m_pAttributes;                          // one per face
  TerrainVertex* m_pVertices;
  // Two spare arrays, freed by ReleasePatchMesh when set.
  void* m_pSpare[2];
};
static_assert(sizeof(CoastPatchMesh) == 4 + kCoastMaxGroups + 20 * kCoastMaxGroups + 7 * sizeof(void*));

#pragma pack(pop)

// The generator's tables, reset at the start of every run: per patch up to
// 16 vector records and the number of vectors in use. Records are made when
// first asked for, in the reset state (patch and vector number -1, links -2,
// the rest 0), so the tables take room only for the patches that have a
// coastline.
class CoastlineTables {
public:
  void Reset();
  // The vectors in use in the patch (0 <= patch < CV_MAX_PATCHES_PER_COURSE).
  int& Count(int patch);
  int Count(int patch) const;
  // Record v (0 <= v < CV_MAX_VECTORS_PER_PATCH) of the patch.
  CoastlineVector& Vector(int patch, int v);
  const CoastlineVector& Vector(int patch, int v) const;

  // The reset state of a record.
  static void ResetRecord(CoastlineVector& record);

private:
  std::vector<std::deque<CoastlineVector>> m_vectors;  // deques: records stay where they are
  std::vector<int> m_counts;
};

// True when the x difference and the z difference of the two points (each
// starting with x, y, z floats) both lie strictly between -tolerance and
// +tolerance; y is not compared.
bool CoastPointsEqualXZ(const float* a, const float* b, float tolerance);
// The same test on two mesh vertices.
bool CoastVertsEqualXZ(const TerrainVertex* a, const TerrainVertex* b, float tolerance);

// Reverses the vector in place: the segments in reverse order, each with its
// start and end swapped and its direction negated; the header (segment count
// and total length included) stays.
void ReverseCoastlineVector(CoastlineVector& vector);

// The segment where an ocean triangle meets another triangle. Each pair of
// an ocean corner and a corner of the other (ocean corners outside, in
// order) that lies within 1.0 in x and z is a match: the first match's ocean
// corner starts the segment, the second's ends it. With exactly two matches
// whose ends are not within 0.001, the segment is oriented so that
// (e.z - s.z)(t.x - s.x) - (t.z - s.z)(e.x - s.x) is not positive (s start, e
// end, t the ocean corner that matched nothing) and true is returned.
// `invalid` is set when three or more pairs matched.
bool CoastSegmentFromTriangles(const float* const ocean[3], const float* const other[3], CoastlineSegment& segment,
                               bool& invalid);

// Chains the patch's raw segments into its vector records (the patch must
// have no vectors yet): up to 128 segments a vector, up to 16 vectors; the
// segments are used up (their lengths set to 0). Logs the segments dropped
// because the patch's vectors are full.
void ChainCoastlineSegments(std::vector<CoastlineSegment>& scratch, CoastlineTables& tables, int patch);

// Links the vectors of patches 0 to patchCount - 1 into super vectors; the
// link fields of every vector must be -2 (unlinked) on entry.
void GeneratePatchCoastlineConnectivityInfo(CoastlineTables& tables, int patchCount);

// Builds the patch's terrain mesh on the device (16-bit indices, the
// terrain vertex format), locks its buffers and makes its adjacency. False,
// with the record holding what was made so far (free it with
// ReleasePatchMesh), when the object has more groups than the record holds,
// the mesh or a lock cannot be had, or the adjacency cannot be made.
bool BuildPatchMesh(CDirect3DDevice8* device, CoastPatchMesh& mesh, tagPolyObject& poly);
// Fills `adjacency` (allocated when null: three entries per face) by
// position, with epsilon 0. False when it cannot be made.
bool GeneratePatchMeshAdjacency(CoastPatchMesh& mesh, DWORD*& adjacency);
// Unlocks and releases the mesh and frees the record's arrays.
void ReleasePatchMesh(CoastPatchMesh& mesh);

// Where the land triangles compared with an ocean face on a patch border
// come from: every land triangle of the course, in patch, group and triangle
// order (the literal search), or only those near the face, found through a
// grid and taken in that same order (the indexed search). Both give the same
// segments in the same order.
enum class CoastlineSearch { kIndexed, kLiteral };

// Traces, chains and links the coastline of the course at `coursePath` into
// the files "cl_p%08i.dat" of `folder`. A patch whose file exists and is not
// empty is read back instead of traced and its file is not rewritten. False,
// with a log entry and no file written, when the folder is "", the course
// cannot be opened, has no ocean texture or has 1280 patches or more; true
// otherwise (also when the course has no coastline).
bool GenerateCoastlineVectors(const std::string& coursePath, const std::string& folder,
                              CoastlineSearch search = CoastlineSearch::kIndexed);
// The same over a course held in memory, named `name` in the log.
bool GenerateCoastlineVectors(std::span<uint8_t> course, const std::string& name, const std::string& folder,
                              CoastlineSearch search = CoastlineSearch::kIndexed);

// Levels of CoastlineLog: what the generator skipped goes to the log; its
// notes are not written anywhere.
enum CoastlineLogLevel { kCoastSkipped = 0, kCoastNote = 1 };
void CoastlineLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The name of patch p's coastline file in the folder.
std::string CoastlineFileName(const std::string& folder, int patch);
