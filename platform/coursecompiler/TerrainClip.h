// Clipping a terrain triangle to the closed square of a patch.
#pragma once

#include <vector>

#include "shared/CourseData.h"

// The part of triangle (a, b, c) inside x0 <= x <= x1, z0 <= z <= z1, as a
// convex polygon in the triangle's winding (empty when nothing is inside;
// fewer than three corners when only an edge or a corner touches).
// Corners inside stay as they are; a corner made on a border line gets that
// line's x or z exactly and every other value interpolated along the cut
// edge. The cut point of an edge is worked out from its two ends in one
// fixed order, so two triangles sharing the edge get the same bytes.
void ClipTriangleToSquare(const TerrainVertex& a, const TerrainVertex& b, const TerrainVertex& c, float x0, float z0,
                          float x1, float z1, std::vector<TerrainVertex>& polygon);

// A point of edge (a, b) at `t` from a towards b: every float interpolated,
// each colour channel rounded to the nearest of 0 to 255.
TerrainVertex InterpolateVertex(const TerrainVertex& a, const TerrainVertex& b, float t);
