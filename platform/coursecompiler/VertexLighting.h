// The course compiler's vertex lighting: the one formula that gives the
// course's vertices and the trees' their lit colours from the lights in the
// global list (ltAddLight). docs/lighting.md gives it with one vertex worked
// by hand.
#pragma once

#include <cstdint>

#include "platform/coursecompiler/Light.h"
#include "platform/mfc/CString.h"
#include "platform/util/Vector.h"

struct tagPolyObject;

// The colour of a vertex lit in the manner of Direct3D 8's fixed function
// with directional lights. For each light of the global list, with N the
// unit normal and L the unit vector towards the light (its direction
// negated), t = N . L:
//   s = max(t, 0) for Lambert type "Dot Product", (1 + t) / 2 for
//       "(1 + Dot) / 2" (kept within 0 to 1);
//   g = s for contrast function "None", h(s) = s * s * (3 - 2 s) for
//       "Hermite function", lo + (hi - lo) * h(s) per channel for "Hermite
//       spread to clamp range" (lo, hi: the clamp colours);
//   the light adds ambient + diffuse * g to each of red, green and blue.
// Each channel of the sum is then clamped to the clamp colours
// (BaseLightC::SetClampValues; the maximum wins where the minimum lies above
// it). Alpha is the vertex's own. Unknown Lambert types count as "Dot
// Product", unknown contrast functions as "None"; a zero normal or light
// direction gives t = 0.
// With BaseLightC::VertexColorOnly on, the vertex keeps its own colour.
// With no light in the list (every course light disabled), the light of a
// new document's first course light lights the vertex: white, ambient 25 of
// 255, angles (0, -0.7071068, 0.7071068), "Dot Product", "Hermite spread to
// clamp range". Every light is directional, so the position does not change
// the result.
LightColorC ltLightVertexColor(const VectorC& position, const VectorC& normal, const LightColorC& ownColor);

// ltLightVertexColor on packed ARGB colours, as vertices hold them: a
// channel byte b is b / 255; a channel c becomes 255 when c >= 1, 0 when
// c <= 0, else c * 255 + 0.5 truncated.
uint32_t ltLightVertex(const VectorC& position, const VectorC& normal, uint32_t ownColor);

// The leaf flags a tree's lighting takes, one per group of its poly object;
// groups from this number on are never leaves.
constexpr int kTreeLeafFlagCount = 256;

// Gives every vertex of a tree's poly object (built in memory) its lit
// colour (ltLightVertex) from the lights in the global list. The normal of a
// vertex of a leaf group (leafFlags[group] set) is the direction from the
// centre of the object's extents to the vertex: leaf cards are seen from both
// sides, so the crown is lit as one round body. In any other group it is the
// sum of the face normals of the group's triangles that use the vertex
// (clockwise corners, Direct3D's front face), normalised; triangles with an
// index outside their group are left out. leafFlags may be null (no leaves).
// The compiled course and tree index (-1: the library's own tree, the only
// use) are taken as callers pass them; the lighting depends on neither.
// False, with nothing changed, for a null object or one not built in memory.
bool GenerateSpecificTreeLightingValues(const CString& coursePath, tagPolyObject* poly, int treeIndex,
                                        const bool* leafFlags);
