// The two colour passes over a written course, run at the end of Create
// Course. Each opens the course read-write, changes vertex colours in place
// (the poly objects' vertices, which the terrain tables share), stores the
// new checksum and closes the course, leaving it valid for qzkcheck.
//
//  1. AverageSeamVertexColors: every run of coincident non-skirt vertices
//     (sorted by CompareVertexXZ, each next vertex within 0.02 in x and z of
//     the one before) takes the mean of their colours.
//  2. ColorFlaggedPolysFromTerrain: every vertex of a skirt group (texture
//     render flag 0x80) takes the colour of the terrain beneath it, found by
//     the mapped-mode height query and interpolated along a scan line; it
//     keeps its alpha.
//
// A course that cannot be opened is left as it is (the reader logs why).
// The file mapper's mode and g_pCurrentCourse are as they were afterwards.
#pragma once

#include <cstdint>
#include <span>

#include "platform/d3d/D3DTypes.h"
#include "shared/CourseData.h"

struct TerrainHeightInfo;

// An entry of the averaging pass's vertex list: the vertex and its x and z,
// kept beside the pointer so that the sort reads no vertex.
struct SeamVertex {
  float x, z;
  TerrainVertex* vertex;
};

// The render flag of skirt polygons and the mask the skirt pass queries with
// (structures, tournament-only objects and skirts give no terrain).
constexpr uint32_t kSkirtFlag = 0x80;
constexpr uint32_t kTerrainBeneathMask = 0x14080;

// A colour channel byte as a float (byte times the single-precision 1/255),
// and back: 255 from 1 up, 0 from 0 down, else c * 255 + 0.5 truncated.
float ChannelToFloat(uint32_t byte);
uint32_t ChannelToByte(float c);

// The order of the vertex list: x values closer than 0.01 count as equal
// and the vertices are then ordered by z (closer than 0.01: 0). -1, 0 or 1.
int CompareVertexXZ(const SeamVertex* a, const SeamVertex* b);

// The position of p along a-b measured by z; when a-b runs along x (z
// within 0.0001) -1 unless allowX, else measured by x; 1 when a and b are
// (nearly) one point.
float EdgeParameter(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p, bool allowX);

// Gives the skirt vertex the colour of the terrain triangle of `info` under
// it, interpolated along the scan line through it; black (with its own
// alpha) when the scan line meets the triangle's edges fewer than twice or
// the vertex lies outside the two crossings.
void InterpolateTerrainColor(TerrainVertex& p, const TerrainHeightInfo& info);

// The passes, on the course file at `path`.
void AverageSeamVertexColors(const char* path);
void ColorFlaggedPolysFromTerrain(const char* path);
// The passes on a course held in memory, which they change in place.
void AverageSeamVertexColorsInMemory(std::span<uint8_t> course);
void ColorFlaggedPolysFromTerrainInMemory(std::span<uint8_t> course);
