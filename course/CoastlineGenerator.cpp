/*
 * Finds the edges that ocean triangles share with land and turns them into linked coastline
 * vectors, stored in one file per patch. A patch with a stored file is read back; otherwise
 * TracePatch compares its ocean faces with the land around them and ChainCoastlineSegments joins
 * the raw segments into vectors. GeneratePatchCoastlineConnectivityInfo must wait until every
 * patch is through, because a vector may continue in a later patch; only then are new files
 * written. CoastlineTables carries the vectors from step to step. CCourseBuilder's refresh methods
 * clear the folder first, so that patches are traced anew.
 */
#include "course/CoastlineGenerator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "course/CourseBuilder.h"
#include "platform/assettools/Log.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/d3d/Display.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/CourseExtraData.h"
#include "shared/PolyObject.h"
#include "shared/TextureFlags.h"

namespace {

// Lies above any real group number, so comparing a face's group with it is false and a missing
// group needs no test of its own.
constexpr DWORD kNoGroup = 0xFFFFFFFFu;

// From (0, 0, 0) to (3, 0, 4) the length is 5 and the direction (0.6, 0, 0.8). Ends that coincide
// give a zero direction instead of a division by zero. Height counts in the length, although
// corners are matched in x and z alone.
void SetDirectionAndLength(CoastlineSegment& s) {
  const float dx = s.m_end[0] - s.m_start[0], dy = s.m_end[1] - s.m_start[1], dz = s.m_end[2] - s.m_start[2];
  s.m_length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float scale = s.m_length > 0.0f ? 1.0f / s.m_length : 0.0f;
  s.m_direction[0] = dx * scale;
  s.m_direction[1] = dy * scale;
  s.m_direction[2] = dz * scale;
}

// Packed fields are copied, never bound to references.
void SwapEnds(CoastlineSegment& s) {
  // Leaves the direction and length as they were. Callers have to follow up:
  // ReverseCoastlineVector negates the direction, and the chaining computes both again.
  for (int a = 0; a < 3; ++a) {
    const float start = s.m_start[a];
    s.m_start[a] = s.m_end[a];
    s.m_end[a] = start;
  }
}

void SetLink(int32_t& patch, int32_t& vector, int32_t toPatch, int32_t toVector) {
  patch = toPatch;
  vector = toVector;
}

// Two marks are kept apart: kCoastNotLinked means the vector has not been placed yet, kCoastNoLink
// that it is placed and its chain ends there. Placing a vector overwrites both sides, so it cannot
// be picked a second time.
bool Unlinked(const CoastlineVector& v) { return v.m_prevPatch == kCoastNotLinked && v.m_nextPatch == kCoastNotLinked; }

}  // namespace

// --- tables

void CoastlineTables::ResetRecord(CoastlineVector& record) {
  // Zero would be a valid patch and vector number, so these fields get their own marks after the
  // clearing.
  std::memset(static_cast<void*>(&record), 0, sizeof(record));
  record.m_patch = record.m_vector = -1;
  record.m_prevPatch = record.m_prevVector = kCoastNotLinked;
  record.m_nextPatch = record.m_nextVector = kCoastNotLinked;
}

void CoastlineTables::Reset() {
  m_vectors.assign(CV_MAX_PATCHES_PER_COURSE, {});
  m_counts.assign(CV_MAX_PATCHES_PER_COURSE, 0);
}

// Creates the tables on first use, so a reference can be handed out at once. A patch number
// outside the table throws.
int& CoastlineTables::Count(int patch) {
  if (m_counts.empty()) Reset();
  return m_counts.at(static_cast<size_t>(patch));
}

// Cannot create anything, so tables not yet set up read as having no vectors.
int CoastlineTables::Count(int patch) const {
  return m_counts.empty() ? 0 : m_counts.at(static_cast<size_t>(patch));
}

// Grows the patch's list up to the index asked for, with reset records in between. A deque keeps
// references to its elements valid when it grows at the end, which callers rely on while they hold
// a record and ask for another. The upper bound is checked by an assert only.
CoastlineVector& CoastlineTables::Vector(int patch, int v) {
  if (m_vectors.empty()) Reset();
  assert(v >= 0 && v < CV_MAX_VECTORS_PER_PATCH);
  std::deque<CoastlineVector>& records = m_vectors.at(static_cast<size_t>(patch));
  while (records.size() <= static_cast<size_t>(v)) ResetRecord(records.emplace_back());
  return records[static_cast<size_t>(v)];
}

// Unlike the writable form this one never adds a record; an index that does not exist throws.
const CoastlineVector& CoastlineTables::Vector(int patch, int v) const {
  return m_vectors.at(static_cast<size_t>(patch)).at(static_cast<size_t>(v));
}

// --- comparisons

bool CoastPointsEqualXZ(const float* a, const float* b, float tolerance) {
  // The test is a square in x and z with its border excluded, and index 1, the height, is ignored.
  // A coordinate that is not a number fails every comparison, so it matches nothing.
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return dx > -tolerance && dx < tolerance && dz > -tolerance && dz < tolerance;
}

bool CoastVertsEqualXZ(const TerrainVertex* a, const TerrainVertex* b, float tolerance) {
  return CoastPointsEqualXZ(&a->x, &b->x, tolerance);
}

// Turns A to B, B to C into C to B, B to A: the order is reversed, then the ends of each segment.
// Lengths stay valid, so only the directions need a change of sign.
void ReverseCoastlineVector(CoastlineVector& vector) {
  const uint32_t count = vector.m_numSegments;
  const uint32_t n = std::min<uint32_t>(count, CV_MAX_SEGMENTS_PER_VECTOR);
  std::reverse(vector.m_segments, vector.m_segments + n);
  for (uint32_t i = 0; i < n; ++i) {
    CoastlineSegment& s = vector.m_segments[i];
    SwapEnds(s);
    for (int a = 0; a < 3; ++a) s.m_direction[a] = -s.m_direction[a];
  }
}

// Counts the corner pairs that coincide. Two make a shared edge; fewer give false, and a third
// sets invalid, since the triangles then overlap in more than an edge or have corners too close to
// tell apart.
bool CoastSegmentFromTriangles(const float* const ocean[3], const float* const other[3], CoastlineSegment& segment,
                               bool& invalid) {
  int matches = 0, start = -1, end = -1;
  bool matched[3] = {};
  invalid = false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (!CoastPointsEqualXZ(ocean[i], other[j], kCoastCornerTolerance)) continue;
      ++matches;
      matched[i] = true;
      if (matches == 1)
        start = i;
      else if (matches == 2)
        end = i;
      else
        invalid = true;
    }
  if (invalid || matches < 2) return false;
  int third = -1;
  for (int i = 0; i < 3; ++i)
    if (!matched[i]) third = i;
  // Also catches one ocean corner that matched two corners of the other triangle: start and end
  // are then the same corner, and their distance is zero.
  if (CoastPointsEqualXZ(ocean[end], ocean[start], kCoastMinimumLength) || third < 0) return false;

  const float* s = ocean[start];
  const float* e = ocean[end];
  const float* t = ocean[third];
  // Fixes the direction by the ocean's third corner, so that water lies on the same side of every
  // segment. In (x, z), an edge from (0, 0) to (1, 0) with the third corner at (0, 1) gives -1 and
  // stays; with it at (0, -1) the result is 1 and the ends are swapped.
  if ((e[2] - s[2]) * (t[0] - s[0]) - (t[2] - s[2]) * (e[0] - s[0]) > 0.0f) std::swap(s, e);
  // Both ends come from the ocean triangle, heights included, even where the land's corners differ
  // a little.
  std::memcpy(segment.m_start, s, sizeof(segment.m_start));
  std::memcpy(segment.m_end, e, sizeof(segment.m_end));
  SetDirectionAndLength(segment);
  return true;
}

// --- chaining and linking

void ChainCoastlineSegments(std::vector<CoastlineSegment>& scratch, CoastlineTables& tables, int patch) {
  // Length doubles as the taken mark: a used segment is set to 0. Segments that arrive at or below
  // the minimum are therefore never placed and not counted as left over. The scratch list is used
  // up by this function.
  auto isFree = [](const CoastlineSegment& s) { return s.m_length > kCoastMinimumLength; };
  size_t freeLeft = static_cast<size_t>(std::count_if(scratch.begin(), scratch.end(), isFree));
  // Taken segments never fit again, so every scan may start at the first free one.
  size_t firstFree = 0;
  auto take = [&](size_t i) {
    scratch[i].m_length = 0.0f;
    --freeLeft;
    while (firstFree < scratch.size() && !isFree(scratch[firstFree])) ++firstFree;
  };
  while (firstFree < scratch.size() && !isFree(scratch[firstFree])) ++firstFree;

  // A reference into the tables, so raising it adds the vector to the patch. Until then the record
  // at this index is open and not yet counted.
  int& count = tables.Count(patch);
  CoastlineVector* vector = &tables.Vector(patch, count);
  vector->m_patch = patch;
  vector->m_vector = count;
  // Counts the segments of the open vector; the record's own count is written only when it is
  // closed.
  uint32_t n = 0;
  // Closes the vector; false once the patch's vectors are full.
  auto close = [&]() {
    vector->m_numSegments = n;
    n = 0;
    // Stops before the next record is asked for, because its index would be past the permitted
    // range.
    if (++count == CV_MAX_VECTORS_PER_PATCH) return false;
    vector = &tables.Vector(patch, count);
    vector->m_patch = patch;
    vector->m_vector = count;
    return true;
  };

  bool full = false;
  // Each pass adds one segment, closes the vector, or both. A new vector starts with the first
  // free segment, then takes whatever fits at either end; after every addition the scan starts
  // over, because an end has moved.
  while (freeLeft > 0 && !full) {
    if (n == 0) {
      if (firstFree >= scratch.size()) {
        CoastlineLog(kCoastSkipped, "--> ERROR:  Couldn't locate a head/tail segment for vector %i for patch %i\n",
                     count, patch);
        return;
      }
      vector->m_segments[0] = scratch[firstFree];
      SetDirectionAndLength(vector->m_segments[0]);
      n = 1;
      take(firstFree);
    } else {
      const CoastlineSegment first = vector->m_segments[0];
      const CoastlineSegment last = vector->m_segments[n - 1];
      bool added = false;
      for (size_t i = firstFree; i < scratch.size() && !added; ++i) {
        const CoastlineSegment& s = scratch[i];
        if (!isFree(s)) continue;
        CoastlineSegment piece = s;
        bool atEnd = true;
        // The tail is tried before the head, and the stored direction before the reversed one.
        // With the tail at (10, 0), a piece from (20, 0) to (10, 0) fits only by its end, so it is
        // swapped and appended as (10, 0) to (20, 0).
        if (CoastPointsEqualXZ(s.m_start, last.m_end, kCoastChainTolerance)) {
        } else if (CoastPointsEqualXZ(s.m_end, last.m_end, kCoastChainTolerance)) {
          SwapEnds(piece);
        } else if (CoastPointsEqualXZ(s.m_end, first.m_start, kCoastChainTolerance)) {
          atEnd = false;
        } else if (CoastPointsEqualXZ(s.m_start, first.m_start, kCoastChainTolerance)) {
          SwapEnds(piece);
          atEnd = false;
        } else {
          continue;
        }
        // Works on the copy, and is needed because swapped ends leave the old direction pointing
        // backwards.
        SetDirectionAndLength(piece);
        if (atEnd) {
          vector->m_segments[n] = piece;
        } else {
          // Shifts the whole vector by one to free the first place. There is room, since a vector
          // that reaches its limit is closed at the end of the pass.
          std::memmove(static_cast<void*>(vector->m_segments + 1), vector->m_segments, n * sizeof(CoastlineSegment));
          vector->m_segments[0] = piece;
        }
        ++n;
        take(i);
        added = true;
      }
      // Nothing fits at either end any more, so this chain is finished; the next pass begins a new
      // one from what is left.
      if (!added) {
        full = !close();
        continue;
      }
    }
    // A coast longer than one vector carries on in the next. The cut leaves two ends that meet,
    // which the later linking can join again.
    if (n == CV_MAX_SEGMENTS_PER_VECTOR) {
      CoastlineLog(kCoastNote, "----> NOTE:  This coastline vector artifically closed due to segment count (see above)\n");
      full = !close();
    }
  }
  // Closes the vector still open when the free segments run out. With n at 0 the open record is
  // empty and stays uncounted.
  if (n > 0) close();
  if (count == CV_MAX_VECTORS_PER_PATCH && freeLeft > 0) {
    CoastlineLog(kCoastSkipped,
                 "--> Patch %i requires more vectors than the current maximum allowable of %i (CV_MAX_VECTORS_PER_PATCH)\n",
                 patch, CV_MAX_VECTORS_PER_PATCH);
    CoastlineLog(kCoastSkipped, "Patch %i: %zu coastline segments were dropped.", patch, freeLeft);
  }
}

// Builds doubly linked chains of vectors over the whole course. Every link must be kCoastNotLinked
// on entry. A pass starts a chain, adds one vector to its head or tail, or ends the chain when
// nothing fits; the work stops when all are placed.
void GeneratePatchCoastlineConnectivityInfo(CoastlineTables& tables, int patchCount) {
  int remaining = 0;
  for (int p = 0; p < patchCount; ++p) remaining += tables.Count(p);
  CoastlineVector* head = nullptr;
  CoastlineVector* tail = nullptr;
  auto firstUnlinked = [&]() -> CoastlineVector* {
    for (int p = 0; p < patchCount; ++p)
      for (int i = 0; i < tables.Count(p); ++i)
        if (Unlinked(tables.Vector(p, i))) return &tables.Vector(p, i);
    return nullptr;
  };
  while (remaining > 0) {
    if (!head) {
      head = tail = firstUnlinked();
      if (!head) break;
      // Marks the vector as placed with no neighbour on either side. If nothing joins it, this is
      // already its final state, a chain of one.
      SetLink(head->m_prevPatch, head->m_prevVector, kCoastNoLink, kCoastNoLink);
      SetLink(head->m_nextPatch, head->m_nextVector, kCoastNoLink, kCoastNoLink);
      --remaining;
      continue;
    }
    // A vector without segments has no ends to meet.
    const bool tailEnds = tail->m_numSegments > 0, headEnds = head->m_numSegments > 0;
    CoastlineVector* found = nullptr;
    bool append = false, reverse = false;
    // The whole course is searched with one tolerance before the next is tried, so a match under
    // an earlier tolerance wins even when it lies in a later patch.
    for (float tolerance : kCoastLinkTolerances) {
      for (int p = 0; p < patchCount && !found; ++p)
        for (int i = 0; i < tables.Count(p) && !found; ++i) {
          CoastlineVector& v = tables.Vector(p, i);
          // Vectors without segments are passed over as partners, yet they count in remaining;
          // firstUnlinked picks them up later as chains of their own.
          if (!Unlinked(v) || v.m_numSegments == 0) continue;
          if (tailEnds && CoastPointsEqualXZ(v.First().m_start, tail->Last().m_end, tolerance)) {
            append = true, reverse = false;
          } else if (tailEnds && CoastPointsEqualXZ(v.Last().m_end, tail->Last().m_end, tolerance)) {
            append = true, reverse = true;
          } else if (headEnds && CoastPointsEqualXZ(v.Last().m_end, head->First().m_start, tolerance)) {
            append = false, reverse = false;
          } else if (headEnds && CoastPointsEqualXZ(v.First().m_start, head->First().m_start, tolerance)) {
            append = false, reverse = true;
          } else {
            continue;
          }
          found = &v;
        }
      if (found) break;
    }
    if (!found) {
      head = tail = nullptr;  // the super vector is complete
      continue;
    }
    // Has to come before the vector becomes head or tail, since the next pass compares against its
    // first start or last end.
    if (reverse) ReverseCoastlineVector(*found);
    if (append) {
      // Both sides of the joint are written, and the new outer side is closed with kCoastNoLink.
      // The old tail's kCoastNoLink is replaced here, while its other link stays as it is.
      SetLink(tail->m_nextPatch, tail->m_nextVector, found->m_patch, found->m_vector);
      SetLink(found->m_prevPatch, found->m_prevVector, tail->m_patch, tail->m_vector);
      SetLink(found->m_nextPatch, found->m_nextVector, kCoastNoLink, kCoastNoLink);
      tail = found;
    } else {
      SetLink(head->m_prevPatch, head->m_prevVector, found->m_patch, found->m_vector);
      SetLink(found->m_nextPatch, found->m_nextVector, head->m_patch, head->m_vector);
      SetLink(found->m_prevPatch, found->m_prevVector, kCoastNoLink, kCoastNoLink);
      head = found;
    }
    --remaining;
  }
}

// --- the patch mesh

bool BuildPatchMesh(CDirect3DDevice8* device, CoastPatchMesh& mesh, tagPolyObject& poly) {
  // On failure the mesh keeps whatever was created or locked so far, and the caller has to pass it
  // to ReleasePatchMesh. On success the three buffers stay locked so that the tracing can read
  // them directly.
  if (mesh.m_pMesh) ReleasePatchMesh(mesh);
  if (poly.m_numGroups < 0 || poly.m_numGroups > kCoastMaxGroups) return false;
  mesh.m_numGroups = poly.m_numGroups;
  // Sums in 64 bits with negative counts taken as 0, so the totals cannot wrap round before they
  // are checked against the limit.
  uint64_t faces = 0, vertices = 0;
  for (int g = 0; g < poly.m_numGroups; ++g) {
    const tagPolyGroup& group = *poly.Group(g);
    const int numPolys = group.m_numPolys, numPoints = group.m_numPoints;
    mesh.m_groupTextures[g] = static_cast<uint8_t>(group.m_texture);
    faces += static_cast<uint64_t>(std::max(0, numPolys));
    vertices += static_cast<uint64_t>(std::max(0, numPoints));
  }
  if (faces > kMaxMeshElements || vertices > kMaxMeshElements) return false;
  ID3DXMesh* made = nullptr;
  if (D3DXCreateMeshFVF(static_cast<DWORD>(faces), static_cast<DWORD>(vertices), D3DXMESH_SYSTEMMEM,
                        kTerrainVertexFVF, device, &made) != S_OK)
    return false;
  mesh.m_pMesh = made;
  BYTE* indices = nullptr;
  BYTE* vertexBytes = nullptr;
  if (mesh.m_pMesh->LockIndexBuffer(0, &indices) != S_OK) return false;
  // Each pointer is stored as soon as its lock succeeds, because ReleasePatchMesh unlocks just the
  // buffers whose pointers are set.
  mesh.m_pIndices = reinterpret_cast<uint16_t*>(indices);
  if (mesh.m_pMesh->LockVertexBuffer(0, &vertexBytes) != S_OK) return false;
  mesh.m_pVertices = reinterpret_cast<TerrainVertex*>(vertexBytes);
  DWORD* attributes = nullptr;
  if (mesh.m_pMesh->LockAttributeBuffer(0, &attributes) != S_OK) return false;
  mesh.m_pAttributes = attributes;

  DWORD firstFace = 0, firstVertex = 0;
  for (int g = 0; g < poly.m_numGroups; ++g) {
    const tagPolyGroup& group = *poly.Group(g);
    const int polys = group.m_numPolys, points = group.m_numPoints;
    const DWORD numPolys = static_cast<DWORD>(std::max(0, polys));
    const DWORD numPoints = static_cast<DWORD>(std::max(0, points));
    if (numPoints > 0) std::memcpy(mesh.m_pVertices + firstVertex, poly.GetPoints(g), numPoints * sizeof(TerrainVertex));
    const tagPolyTriangle* triangles = numPolys > 0 ? poly.GetPolys(g) : nullptr;
    for (DWORD t = 0; t < numPolys; ++t) {
      // Indices count from the start of their own group, so the group's first vertex is added:
      // after a group of 100 points, index 5 of the next one becomes 105.
      for (int k = 0; k < 3; ++k)
        mesh.m_pIndices[3 * (firstFace + t) + static_cast<DWORD>(k)] = static_cast<uint16_t>(triangles[t].v[k] + firstVertex);
      // The group number is the attribute, which lets TraceOceanFaces tell from a neighbouring
      // face which group it belongs to.
      mesh.m_pAttributes[firstFace + t] = static_cast<DWORD>(g);
    }
    // The faces of a group lie one after another, so this range is enough to walk the ocean faces
    // alone.
    mesh.m_ranges[g] = D3DXATTRIBUTERANGE{static_cast<DWORD>(g), firstFace, numPolys, firstVertex, numPoints};
    firstFace += numPolys;
    firstVertex += numPoints;
  }
  DWORD* adjacency = mesh.m_pAdjacency;
  const bool adjacent = GeneratePatchMeshAdjacency(mesh, adjacency);
  // Stored even when the adjacency failed, so that ReleasePatchMesh frees the array.
  mesh.m_pAdjacency = adjacency;
  return adjacent;
}

// Fills three entries per face, one for each edge. A null array is allocated here and becomes the
// caller's to delete; one that is passed in must already have that size. The distance of 0 lets
// only vertices at the same position count as shared.
bool GeneratePatchMeshAdjacency(CoastPatchMesh& mesh, DWORD*& adjacency) {
  if (!mesh.m_pMesh) return false;
  const size_t entries = 3 * static_cast<size_t>(mesh.m_pMesh->GetNumFaces());
  if (!adjacency) {
    adjacency = new (std::nothrow) DWORD[entries];
    if (!adjacency) return false;
    std::fill(adjacency, adjacency + entries, kNoAdjacentFace);
  }
  return mesh.m_pMesh->GenerateAdjacency(0.0f, adjacency) == S_OK;
}

// Unlocks before releasing the mesh, then clears every pointer, so a second call finds nothing to
// do. The adjacency comes from new[] and the spare blocks go to free, so the two kinds must not be
// mixed.
void ReleasePatchMesh(CoastPatchMesh& mesh) {
  if (mesh.m_pMesh) {
    if (mesh.m_pIndices) mesh.m_pMesh->UnlockIndexBuffer();
    if (mesh.m_pVertices) mesh.m_pMesh->UnlockVertexBuffer();
    if (mesh.m_pAttributes) mesh.m_pMesh->UnlockAttributeBuffer();
    mesh.m_pMesh->Release();
  }
  mesh.m_pMesh = nullptr;
  mesh.m_pIndices = nullptr;
  mesh.m_pVertices = nullptr;
  mesh.m_pAttributes = nullptr;
  delete[] mesh.m_pAdjacency;
  mesh.m_pAdjacency = nullptr;
  for (int i = 0; i < 2; ++i) {
    std::free(mesh.m_pSpare[i]);
    mesh.m_pSpare[i] = nullptr;
  }
}

// --- the run

namespace {

// An address instead of pointers: patch, then group, then triangle, which Corners looks up in the
// loaded course.
struct LandTriangle {
  uint32_t patch;
  uint16_t group;
  uint16_t triangle;
};

// The land triangles of the course (every group whose texture is neither
// ocean texture), numbered in patch, group and triangle order, with a grid
// over their corners in x and z.
class LandIndex {
public:
  // Reads nothing yet. The grid is built by the first ForEachNear, so a literal search or a course
  // that needs no such lookup does not pay for it.
  LandIndex(CourseManager& course, int oceanTexture, int alphaOceanTexture)
      : m_course(course), m_ocean(oceanTexture), m_alphaOcean(alphaOceanTexture) {}

  // Calls visit(corners, id) for every land triangle of the course in order.
  template <class Visit>
  void ForEachLiteral(Visit visit) {
    // Walks the course anew on each call. The numbers agree with the positions in m_triangles,
    // since Build goes through the groups in the same order.
    uint32_t id = 0;
    ForEachLandGroup([&](int, int g, tagPolyObject& poly) {
      const tagPolyTriangle* triangles = poly.GetPolys(g);
      const TerrainVertex* points = poly.GetPoints(g);
      for (int t = 0; t < poly.Group(g)->m_numPolys; ++t) {
        const float* corners[3] = {&points[triangles[t].v[0]].x, &points[triangles[t].v[1]].x,
                                   &points[triangles[t].v[2]].x};
        visit(corners, id++);
      }
    });
  }

  // Calls visit(corners, id) for the land triangles that have a corner
  // within reach (1.0 in x and z) of one of the face's corners, in the
  // literal order: the others cannot match any corner.
  template <class Visit>
  void ForEachNear(const float* const face[3], Visit visit) {
    if (!m_built) Build();
    m_candidates.clear();
    // An entry of m_seen equal to the stamp means the triangle is already a candidate for this
    // face. Raising the stamp forgets the last face without clearing the array; it is raised
    // before use, so the initial zeros match nothing.
    ++m_stamp;
    for (int k = 0; k < 3; ++k) {
      // Such a corner can match nothing, and m_cellsX is 0 when there is no land to look up.
      if (!std::isfinite(face[k][0]) || !std::isfinite(face[k][2]) || m_cellsX == 0) continue;
      // Any corner that matches lies strictly within 1.0; a little more keeps the rounding of the cell arithmetic out.
      constexpr double kReach = kCoastCornerTolerance + 1e-3;
      const size_t x0 = Cell(face[k][0] - kReach, m_minX, m_cellsX), x1 = Cell(face[k][0] + kReach, m_minX, m_cellsX);
      const size_t z0 = Cell(face[k][2] - kReach, m_minZ, m_cellsZ), z1 = Cell(face[k][2] + kReach, m_minZ, m_cellsZ);
      for (size_t cz = z0; cz <= z1; ++cz)
        for (size_t cx = x0; cx <= x1; ++cx) {
          const size_t cell = cz * m_cellsX + cx;
          for (uint32_t e = m_cellStart[cell]; e < m_cellStart[cell + 1]; ++e) {
            const uint32_t id = m_entries[e];
            if (m_seen[id] == m_stamp) continue;
            m_seen[id] = m_stamp;
            m_candidates.push_back(id);
          }
        }
    }
    // Candidates arrive in the order of the cells. Sorting by number brings back the literal
    // order, which matters because the chaining depends on the order of the segments.
    std::sort(m_candidates.begin(), m_candidates.end());
    for (uint32_t id : m_candidates) {
      const float* corners[3];
      Corners(m_triangles[id], corners);
      visit(corners, id);
    }
  }

private:
  bool IsLand(const tagPolyGroup& group) const {
    const int texture = group.m_texture & 0xFFFF;
    return texture != m_ocean && texture != m_alphaOcean;
  }

  // Calls visit(patch, group, poly) for every land group, loading each patch
  // in turn.
  template <class Visit>
  void ForEachLandGroup(Visit visit) {
    for (int q = 0; q < m_course.PatchCount(); ++q) {
      m_course.LoadAPatch(q);
      tagPolyObject* poly = m_course.GetPatchTablePtr()[q].PolyObject();
      if (!poly) continue;
      for (int g = 0; g < poly->m_numGroups; ++g)
        if (IsLand(*poly->Group(g))) visit(q, g, *poly);
    }
  }

  // The pointers lead into the patch's own points, so they hold only as long as its poly object
  // stays loaded.
  void Corners(const LandTriangle& t, const float* corners[3]) {
    tagPolyObject* poly = m_course.GetPatchTablePtr()[t.patch].PolyObject();
    const tagPolyTriangle& triangle = poly->GetPolys(t.group)[t.triangle];
    const TerrainVertex* points = poly->GetPoints(t.group);
    for (int k = 0; k < 3; ++k) corners[k] = &points[triangle.v[k]].x;
  }

  // Clamps to the grid: with origin 0 and cells of 2, coordinate 5 is in cell 2, -3 in cell 0, and
  // anything past the far edge in the last one. The negated comparison also sends a value that is
  // not a number to cell 0.
  size_t Cell(double coordinate, double origin, size_t cells) const {
    const double c = std::floor((coordinate - origin) / m_cellSize);
    if (!(c > 0.0)) return 0;
    return c >= static_cast<double>(cells - 1) ? cells - 1 : static_cast<size_t>(c);
  }

  void Build() {
    // Set first, so that a course without land is not scanned again for every face.
    m_built = true;
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    ForEachLandGroup([&](int q, int g, tagPolyObject& poly) {
      const TerrainVertex* points = poly.GetPoints(g);
      for (int i = 0; i < poly.Group(g)->m_numPoints; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].z)) continue;
        lo[0] = std::min(lo[0], double{points[i].x});
        hi[0] = std::max(hi[0], double{points[i].x});
        lo[1] = std::min(lo[1], double{points[i].z});
        hi[1] = std::max(hi[1], double{points[i].z});
      }
      for (int t = 0; t < poly.Group(g)->m_numPolys; ++t)
        m_triangles.push_back(LandTriangle{static_cast<uint32_t>(q), static_cast<uint16_t>(g), static_cast<uint16_t>(t)});
    });
    m_seen.assign(m_triangles.size(), 0);
    // Leaves both cell counts at 0, the sign for ForEachNear to skip its search.
    if (m_triangles.empty() || lo[0] > hi[0]) return;

    // About one triangle a cell, cells no smaller than the reach of a match.
    const double width = hi[0] - lo[0], depth = hi[1] - lo[1];
    // A million triangles on 4,000 by 4,000 units give cells of 4 units. The lower bound keeps a
    // match's reach within a few cells, however dense the land is.
    m_cellSize = std::max(2.0 * kCoastCornerTolerance, std::sqrt(width * depth / static_cast<double>(m_triangles.size())));
    // Limits the grid for long, thin land. Ten triangles along 100,000 units with no depth would
    // give 50,001 cells of 2 units; the limit of 1,064 doubles the size up to 128, for 782 cells.
    const double maxCells = 4.0 * static_cast<double>(m_triangles.size()) + 1024.0;
    while ((width / m_cellSize + 1.0) * (depth / m_cellSize + 1.0) > maxCells) m_cellSize *= 2.0;
    m_minX = lo[0];
    m_minZ = lo[1];
    m_cellsX = static_cast<size_t>(width / m_cellSize) + 1;
    m_cellsZ = static_cast<size_t>(depth / m_cellSize) + 1;

    // Each triangle goes into the cells of its corners, once each; the
    // triangles are visited in order, so every cell lists them in order.
    m_cellStart.assign(m_cellsX * m_cellsZ + 1, 0);
    // Runs twice over the triangles, first to count and then to fill. Both passes must name the
    // same cells, or the entries would overrun their places.
    auto forEachCell = [&](const LandTriangle& t, auto use) {
      const float* corners[3];
      Corners(t, corners);
      size_t cells[3];
      int n = 0;
      for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(corners[k][0]) || !std::isfinite(corners[k][2])) continue;
        const size_t cell = Cell(corners[k][2], m_minZ, m_cellsZ) * m_cellsX + Cell(corners[k][0], m_minX, m_cellsX);
        if (std::find(cells, cells + n, cell) != cells + n) continue;
        cells[n++] = cell;
        use(cell);
      }
    };
    // Counts go one place further on, so that the running sum turns them into starts: counts of 2,
    // 0 and 3 become 0, 2, 2, 5. Cell c then holds the entries from m_cellStart[c] up to
    // m_cellStart[c + 1].
    for (const LandTriangle& t : m_triangles) forEachCell(t, [&](size_t cell) { ++m_cellStart[cell + 1]; });
    for (size_t c = 1; c < m_cellStart.size(); ++c) m_cellStart[c] += m_cellStart[c - 1];
    m_entries.resize(m_cellStart.back());
    // A copy of the starts that moves forward as entries are written; m_cellStart itself has to
    // stay unchanged for the lookups.
    std::vector<uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (size_t id = 0; id < m_triangles.size(); ++id)
      forEachCell(m_triangles[id], [&](size_t cell) { m_entries[fill[cell]++] = static_cast<uint32_t>(id); });
  }

  CourseManager& m_course;
  int m_ocean, m_alphaOcean;
  bool m_built = false;
  std::vector<LandTriangle> m_triangles;
  double m_minX = 0, m_minZ = 0, m_cellSize = 1;
  size_t m_cellsX = 0, m_cellsZ = 0;
  std::vector<uint32_t> m_cellStart;
  std::vector<uint32_t> m_entries;
  std::vector<uint32_t> m_seen;
  uint32_t m_stamp = 0;
  std::vector<uint32_t> m_candidates;
};

// Holds what the patches of one run share: the land index, whose grid is built at most once, and a
// scratch list emptied for each traced patch.
class CoastlineRun {
public:
  CoastlineRun(CourseManager& course, CoastlineTables& tables, CDirect3DDevice8* device, int ocean, int alphaOcean,
               CoastlineSearch search)
      : m_course(course), m_tables(tables), m_device(device), m_ocean(ocean), m_alphaOcean(alphaOcean),
        m_search(search), m_land(course, ocean, alphaOcean) {}

  // Expects the patch to be loaded. Whenever it gives up early, the patch simply keeps a count of
  // 0 and the run goes on with the next.
  void TracePatch(int p) {
    tagPolyObject* poly = m_course.GetPatchTablePtr()[p].PolyObject();
    if (!poly) return;
    if (poly->m_numGroups > kCoastMaxGroups) {
      CoastlineLog(kCoastSkipped, "Patch %i has %i poly groups, more than the %i the coastline generator holds: it gets no coastline.",
                   p, poly->m_numGroups, kCoastMaxGroups);
      return;
    }
    // A patch without ocean gets no vectors; its mesh is not needed.
    bool hasOcean = false;
    for (int g = 0; g < poly->m_numGroups; ++g) hasOcean |= (poly->Group(g)->m_texture & 0xFFFF) == m_ocean;
    if (!hasOcean) return;

    std::unique_ptr<CoastPatchMesh> mesh(new (std::nothrow) CoastPatchMesh{});
    if (!mesh) {
      CoastlineLog(kCoastSkipped, "Can't generate mesh for patch %i in GenerateCoastlineVectors()!\n", p);
      return;
    }
    if (!m_device || !BuildPatchMesh(m_device, *mesh, *poly)) {
      CoastlineLog(kCoastSkipped, "Can't generate mesh for patch %i in GenerateCoastlineVectors()!\n", p);
      ReleasePatchMesh(*mesh);
      return;
    }
    DWORD oceanGroup = kNoGroup, alphaGroup = kNoGroup;
    for (int g = 0; g < mesh->m_numGroups; ++g) {
      if (mesh->m_groupTextures[g] == m_ocean) oceanGroup = static_cast<DWORD>(g);
      if (mesh->m_groupTextures[g] == m_alphaOcean) alphaGroup = static_cast<DWORD>(g);
    }
    m_scratch.clear();
    m_scratchFull = false;
    if (oceanGroup != kNoGroup) {
      const D3DXATTRIBUTERANGE range = mesh->m_ranges[oceanGroup];
      TraceOceanFaces(p, *mesh, range, alphaGroup);
    }
    // Can be released before the chaining, because segments hold copies of their coordinates and
    // no pointers into the mesh.
    ReleasePatchMesh(*mesh);

    ChainCoastlineSegments(m_scratch, m_tables, p);
    for (int i = 0; i < m_tables.Count(p); ++i) {
      CoastlineVector& v = m_tables.Vector(p, i);
      v.m_patch = p;
      // Summed here because the chaining fills only the lengths of single segments.
      v.m_totalLength = 0.0f;
      for (uint32_t s = 0; s < v.m_numSegments; ++s) v.m_totalLength += v.m_segments[s].m_length;
      v.m_reserved40 = 0;
    }
  }

private:
  void TraceOceanFaces(int p, const CoastPatchMesh& mesh, const D3DXATTRIBUTERANGE& ocean, DWORD alphaGroup) {
    auto corner = [&](DWORD face, int k) { return &mesh.m_pVertices[mesh.m_pIndices[3 * face + static_cast<DWORD>(k)]].x; };
    for (DWORD f = ocean.FaceStart; f < ocean.FaceStart + ocean.FaceCount; ++f) {
      const float* face[3] = {corner(f, 0), corner(f, 1), corner(f, 2)};
      const DWORD* adjacent = mesh.m_pAdjacency + 3 * static_cast<size_t>(f);
      // A face with neighbours on all three edges can meet land only through them. One with an
      // open edge may touch land in another patch, or land whose corners are close but not
      // identical, so it is compared with the course's land, this patch included.
      const bool interior = adjacent[0] != kNoAdjacentFace && adjacent[1] != kNoAdjacentFace && adjacent[2] != kNoAdjacentFace;
      // A segment goes to the scratch list, an overlap of three or more matches only leaves a
      // note, and triangles without a common edge are passed over in silence.
      auto compare = [&](const float* const other[3], uint32_t neighbor) {
        CoastlineSegment segment;
        bool invalid = false;
        if (CoastSegmentFromTriangles(face, other, segment, invalid))
          AddSegment(p, segment);
        else if (invalid)
          CoastlineLog(kCoastNote, "--> Invalid vector data for poly %i, patch %i, neighbor %i\n", static_cast<int>(f), p,
                       static_cast<int>(neighbor));
      };
      if (interior) {
        for (int e = 0; e < 3; ++e) {
          const DWORD neighbor = adjacent[e];
          const DWORD group = mesh.m_pAttributes[neighbor];
          // An edge between two ocean faces, plain or alpha, is open water and no coast.
          if (group == ocean.AttribId || group == alphaGroup) continue;
          const float* other[3] = {corner(neighbor, 0), corner(neighbor, 1), corner(neighbor, 2)};
          compare(other, neighbor);
        }
      } else if (m_search == CoastlineSearch::kLiteral) {
        // Compares the face with every land triangle of the course. The other branch visits only
        // those near enough to match, in the same order, so the segments come out alike.
        m_land.ForEachLiteral(compare);
      } else {
        m_land.ForEachNear(face, compare);
      }
    }
  }

  void AddSegment(int p, const CoastlineSegment& segment) {
    if (m_scratch.size() < CV_MAX_SCRATCH_SEGMENTS) {
      m_scratch.push_back(segment);
      return;
    }
    // The flag keeps this to one message for each patch, however many segments follow.
    if (!m_scratchFull)
      CoastlineLog(kCoastSkipped, "Patch %i has more than %i raw coastline segments: the rest are dropped.", p,
                   CV_MAX_SCRATCH_SEGMENTS);
    m_scratchFull = true;
  }

  CourseManager& m_course;
  CoastlineTables& m_tables;
  CDirect3DDevice8* m_device;
  int m_ocean, m_alphaOcean;
  CoastlineSearch m_search;
  LandIndex m_land;
  std::vector<CoastlineSegment> m_scratch;
  bool m_scratchFull = false;
};

// Reads a stored coastline file into the patch's records; false, with the
// reason, when it cannot be read or its counts are wrong.
bool ReadCoastlineFile(const std::string& path, CoastlineTables& tables, int p, std::string& why) {
  std::vector<uint8_t> bytes;
  if (tpath::ReadWholeFile(path, bytes) != tpath::ReadStatus::Ok) {
    why = "it cannot be read";
    return false;
  }
  // Has to come before the copying: the loop below does no bounds checks and relies on the counts
  // having been checked against the size of the file.
  if (CoastlineDataSize(bytes, &why) == 0) return false;
  uint32_t vectors;
  std::memcpy(&vectors, bytes.data(), sizeof(vectors));
  size_t at = sizeof(uint32_t);
  for (uint32_t v = 0; v < vectors; ++v) {
    CoastlineVector& record = tables.Vector(p, static_cast<int>(v));
    // The header comes first because it brings m_numSegments, which tells how many segment bytes
    // follow and where the next vector begins.
    std::memcpy(static_cast<void*>(&record), bytes.data() + at, CoastlineVector::kHeaderSize);
    at += CoastlineVector::kHeaderSize;
    std::memcpy(static_cast<void*>(record.m_segments), bytes.data() + at, record.m_numSegments * sizeof(CoastlineSegment));
    at += record.m_numSegments * sizeof(CoastlineSegment);
  }
  // Set last, once all the records are filled.
  tables.Count(p) = static_cast<int>(vectors);
  return true;
}

// Writes what ReadCoastlineFile reads: a four-byte vector count, then for each vector its header
// and only the segments in use. A change to one has to be made in the other.
std::vector<uint8_t> CoastlineFileBytes(const CoastlineTables& tables, int p) {
  std::vector<uint8_t> bytes;
  auto append = [&](const void* data, size_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), b, b + size);
  };
  const uint32_t vectors = static_cast<uint32_t>(tables.Count(p));
  append(&vectors, sizeof(vectors));
  for (int v = 0; v < tables.Count(p); ++v) {
    const CoastlineVector& record = tables.Vector(p, v);
    append(&record, CoastlineVector::kHeaderSize);
    append(record.m_segments, record.m_numSegments * sizeof(CoastlineSegment));
  }
  return bytes;
}

}  // namespace

std::string CoastlineFileName(const std::string& folder, int patch) {
  return ExtraDataFileName(folder, qzk::kCoastlineFilePrefix, patch);
}

void CoastlineLog(int level, const char* format, ...) {
  // Notes end here, before any formatting; only messages about skipped work reach the log.
  if (level != kCoastSkipped) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatCV(format, args);
  va_end(args);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  Error(text.c_str(), false);
}

namespace {

bool HasCoastlineFolder(const std::string& coursePath, const std::string& folder) {
  if (!folder.empty()) return true;
  CoastlineLog(kCoastSkipped, "The coastline of %s was not generated: no coastline folder was given.", coursePath.c_str());
  return false;
}

// The generator over an open course, which the log calls coursePath.
bool GenerateCoastlineVectors(CourseManager& course, const std::string& coursePath, const std::string& folder,
                              CoastlineSearch search) {
  CoastlineTables tables;
  tables.Reset();

  // Where several textures qualify, the last one of each kind counts. Without an alpha ocean the
  // value stays -1, which no 16-bit texture number equals, so nothing is taken for it by mistake.
  int ocean = -1, alphaOcean = -1;
  for (int t = 0; t < course.GetNumTextures(); ++t) {
    const uint32_t flags = course.GetTextureInfo(static_cast<unsigned short>(t))->RenderFlags();
    if ((flags & TextureRenderFlags::kOcean) == 0) continue;
    if (flags & TextureRenderFlags::kAlpha)
      alphaOcean = t;
    else
      ocean = t;
  }
  if (ocean < 0) {
    CoastlineLog(kCoastSkipped, "No ocean textures found on %s\n", coursePath.c_str());
    return false;
  }
  const int patches = course.PatchCount();
  // A count equal to the maximum is refused as well, so a course must stay below it.
  if (patches >= CV_MAX_PATCHES_PER_COURSE) {
    CoastlineLog(kCoastSkipped, "--> Need to adjust CV_MAX_PATCHES_PER_COURSE (%i) to process %s (%i patches)\n",
                 CV_MAX_PATCHES_PER_COURSE, coursePath.c_str(), patches);
    return false;
  }

  CDisplay* display = GetDisplay();
  // Without a display the device is null. Patches with ocean that need tracing are then logged and
  // skipped, while stored files are still read.
  CoastlineRun run(course, tables, display ? display->Get3DDevice8() : nullptr, ocean, alphaOcean, search);
  std::vector<bool> stored(static_cast<size_t>(patches), false);
  for (int p = 0; p < patches; ++p) {
    course.LoadAPatch(p);
    const std::string file = CoastlineFileName(folder, p);
    // An empty file counts as none, so its patch is traced and the file written again.
    if (tpath::FileSize(file) > 0) {
      // Set before the reading, so that a file which turns out unreadable is not overwritten at
      // the end.
      stored[static_cast<size_t>(p)] = true;
      std::string why;
      if (!ReadCoastlineFile(file, tables, p, why)) {
        CoastlineLog(kCoastSkipped,
                     "--> Problem reading patch #%03i's coastline info from file [%s] in GenerateCoastlineVectors().\n",
                     p, file.c_str());
        CoastlineLog(kCoastSkipped, "%s: %s; the patch has no coastline this run.", file.c_str(), why.c_str());
        // Drops whatever the failed reading may have left in the records.
        tables.Count(p) = 0;
      }
      continue;
    }
    run.TracePatch(p);
  }

  for (int p = 0; p < patches; ++p)
    for (int i = 0; i < tables.Count(p); ++i) {
      CoastlineVector& v = tables.Vector(p, i);
      // Links that came from stored files are cleared too, since the linking takes in the whole
      // course and treats any other value as already placed.
      v.m_prevPatch = v.m_prevVector = v.m_nextPatch = v.m_nextVector = kCoastNotLinked;
      v.m_reserved16 = v.m_reserved28 = 0;
    }
  // Comes before the writing because it sets the links and may reverse the segments of a vector.
  GeneratePatchCoastlineConnectivityInfo(tables, patches);

  for (int p = 0; p < patches; ++p) {
    // A patch without vectors gets no file, so the next run looks at it again.
    if (stored[static_cast<size_t>(p)] || tables.Count(p) == 0) continue;
    const std::string file = CoastlineFileName(folder, p);
    const std::vector<uint8_t> bytes = CoastlineFileBytes(tables, p);
    if (!WriteFileAtomically(file, bytes.data(), bytes.size()))
      CoastlineLog(kCoastSkipped, "Unable to write the coastline file %s.", file.c_str());
  }
  // Means that the run went through; patches that were skipped or could not be written show only
  // in the log.
  return true;
}

bool NotOpened(const std::string& coursePath, const CourseManager& course) {
  CoastlineLog(kCoastSkipped, "The coastline of %s was not generated: %s", coursePath.c_str(), course.GetError().c_str());
  return false;
}

}  // namespace

bool GenerateCoastlineVectors(const std::string& coursePath, const std::string& folder, CoastlineSearch search) {
  if (!HasCoastlineFolder(coursePath, folder)) return false;
  CourseManager course(nullptr);
  if (!course.Init(coursePath.c_str(), true)) return NotOpened(coursePath, course);
  return GenerateCoastlineVectors(course, coursePath, folder, search);
}

// Works on a course already in memory; the name serves only for the messages.
bool GenerateCoastlineVectors(std::span<uint8_t> file, const std::string& name, const std::string& folder,
                              CoastlineSearch search) {
  if (!HasCoastlineFolder(name, folder)) return false;
  CourseManager course(nullptr);
  if (!course.InitFromBytes(file, true)) return NotOpened(name, course);
  return GenerateCoastlineVectors(course, name, folder, search);
}

// Clearing comes first because stored files take precedence over tracing, and old ones would
// otherwise be kept. If the folder cannot be had, nothing is generated.
void CCourseBuilder::RefreshCoastlineFiles(std::string coursePath, std::string folder) {
  if (ClearCoastlineFolder(coursePath, folder)) GenerateCoastlineVectors(coursePath, folder);
}

void CCourseBuilder::RefreshCoastlineFiles(std::span<uint8_t> course, std::string name, std::string folder) {
  if (ClearCoastlineFolder(name, folder)) GenerateCoastlineVectors(course, name, folder);
}

// Makes the folder when it is missing and returns false only when there is none to use. A file
// that cannot be deleted is logged and does not stop the run.
bool CCourseBuilder::ClearCoastlineFolder(const std::string& coursePath, const std::string& folder) {
  if (folder.empty()) {
    Error(FormatC("No \"Coastline Dir\" is set: the coastline of %s was not generated.", coursePath.c_str()).c_str(),
          false);
    return false;
  }
  if (!tpath::IsDirectory(folder) && !tpath::MakeDirs(folder)) {
    Error(FormatC("Unable to create the coastline folder %s: the coastline of %s was not generated.", folder.c_str(),
                  coursePath.c_str())
              .c_str(),
          false);
    return false;
  }
  // The pattern limits the deletion to coastline files; anything else in the folder is left alone.
  for (const std::string& name : tpath::FindFiles(folder, "cl_p*.dat")) {
    const std::string path = tpath::Join(folder, name);
    if (!tpath::Remove(path)) Error(FormatC("Unable to delete the old coastline file %s.", path.c_str()).c_str(), false);
  }
  return true;
}
