/*
 * Computes vertex colours from the global light list and the shared clamp colours.
 * GenerateSpecificTreeLightingValues works out a normal for each vertex and passes it to
 * ltLightVertex, which unpacks the packed colour, calls ltLightVertexColor and packs the result.
 * There AddLight sums the contribution of each light, and only the finished sum is clamped. Lights
 * and clamp colours must therefore be in place before the call.
 */
#include "platform/coursecompiler/VertexLighting.h"

#include <algorithm>
#include <vector>

#include "shared/PolyObject.h"

namespace {

// What the formula reads of a light.
struct SunValues {
  LightColorC diffuse, ambient;
  VectorC direction;  // the way the light shines
  int contrast, lambert;
};

SunValues ValuesOf(const BaseLightC& light) {
  return SunValues{light.GetDiffuse(), light.GetAmbient(), light.GetDirection(), light.GetContrastFunction(),
                   light.GetLambertType()};
}

// A new document's first course light, built as its light page builds it.
const SunValues& DefaultCourseLight() {
  static const SunValues light{{1.0f, 1.0f, 1.0f, 1.0f},
                               {25.0f / 255.0f, 25.0f / 255.0f, 25.0f / 255.0f, 0.0f},
                               -MayaAnglesToGameVector(0.0f, -0.7071068f, 0.7071068f),
                               kContrastHermiteSpread,
                               kLambertDotProduct};
  return light;
}

// Smooth curve that leaves 0, 0.5 and 1 unchanged and bends the values between: 0.25 becomes
// 0.0625 * 2.5 = 0.15625. It expects s from 0 to 1, which Clamp01 ensures.
float Hermite(float s) { return s * s * (3.0f - 2.0f * s); }

// Not a number counts as 0.
float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return std::min(v, 1.0f);
}

// ambient + diffuse * g of one light, added to the sum.
void AddLight(const SunValues& light, const VectorC& unitNormal, float sum[3]) {
  // The direction points away from the light, so it is negated; a surface facing the light then
  // gives t = 1.
  const float t = Dot(unitNormal, Normalize(-light.direction));
  // The half-dot form lights surfaces turned away as well: t = -0.5 gives 0.25, where the plain
  // dot product is cut to 0.
  const float s = Clamp01(light.lambert == kLambertHalfDot ? (1.0f + t) / 2.0f : t);
  const float lo[3] = {BaseLightC::GetClampMin().r, BaseLightC::GetClampMin().g, BaseLightC::GetClampMin().b};
  const float hi[3] = {BaseLightC::GetClampMax().r, BaseLightC::GetClampMax().g, BaseLightC::GetClampMax().b};
  const float diffuse[3] = {light.diffuse.r, light.diffuse.g, light.diffuse.b};
  const float ambient[3] = {light.ambient.r, light.ambient.g, light.ambient.b};
  for (int c = 0; c < 3; ++c) {
    float g = s;
    if (light.contrast == kContrastHermite) g = Hermite(s);
    // With clamps 0.2 and 0.8, s = 0.25 gives 0.2 + 0.6 * 0.15625 = 0.29375, so even s = 0 keeps
    // the minimum of 0.2.
    if (light.contrast == kContrastHermiteSpread) g = lo[c] + (hi[c] - lo[c]) * Hermite(s);
    sum[c] += ambient[c] + diffuse[c] * g;
  }
}

float ToChannel(uint32_t color, int shift) { return static_cast<float>((color >> shift) & 0xFFu) / 255.0f; }

// Rounding to nearest undoes ToChannel exactly, so alpha, and the whole colour in
// vertex-colour-only mode, survives the round trip.
uint32_t ToByte(float c) {
  if (c >= 1.0f) return 255;
  if (!(c > 0.0f)) return 0;
  return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

}  // namespace

LightColorC ltLightVertexColor(const VectorC&, const VectorC& normal, const LightColorC& ownColor) {
  if (BaseLightC::IsVertexColorOnly()) return ownColor;
  const VectorC unitNormal = Normalize(normal);
  float sum[3] = {0.0f, 0.0f, 0.0f};
  const std::vector<BaseLightC*>& lights = ltGetLights();
  // The default light stands in only while the list is empty; one added light replaces it.
  if (lights.empty()) AddLight(DefaultCourseLight(), unitNormal, sum);
  for (const BaseLightC* light : lights) AddLight(ValuesOf(*light), unitNormal, sum);
  const LightColorC& lo = BaseLightC::GetClampMin();
  const LightColorC& hi = BaseLightC::GetClampMax();
  // The own colour supplies only the alpha here, which is not clamped.
  return LightColorC{std::min(std::max(sum[0], lo.r), hi.r), std::min(std::max(sum[1], lo.g), hi.g),
                     std::min(std::max(sum[2], lo.b), hi.b), ownColor.a};
}

uint32_t ltLightVertex(const VectorC& position, const VectorC& normal, uint32_t ownColor) {
  const LightColorC own{ToChannel(ownColor, 16), ToChannel(ownColor, 8), ToChannel(ownColor, 0),
                        ToChannel(ownColor, 24)};
  const LightColorC lit = ltLightVertexColor(position, normal, own);
  return (ToByte(lit.a) << 24) | (ToByte(lit.r) << 16) | (ToByte(lit.g) << 8) | ToByte(lit.b);
}

bool GenerateSpecificTreeLightingValues(const CString&, tagPolyObject* poly, int, const bool* leafFlags) {
  if (!poly || !poly->IsBuiltInMemory()) return false;
  // Middle of the whole object's extents, not of one group, so the extents must already be set.
  const VectorC centre((poly->m_minX + poly->m_maxX) / 2.0f, (poly->m_minY + poly->m_maxY) / 2.0f,
                       (poly->m_minZ + poly->m_maxZ) / 2.0f);
  std::vector<VectorC> normals;
  for (int group = 0; group < poly->m_numGroups; ++group) {
    TerrainVertex* points = poly->PointsOf(group);
    const tagPolyTriangle* triangles = poly->PolysOf(group);
    const int numPoints = poly->Group(group)->m_numPoints;
    const int numPolys = poly->Group(group)->m_numPolys;
    if (!points || numPoints <= 0) continue;
    auto at = [&](int i) { return VectorC(points[i].x, points[i].y, points[i].z); };
    // Groups beyond the flag array, or a null array, count as not leaves.
    const bool leaf = leafFlags && group < kTreeLeafFlagCount && leafFlags[group];
    normals.assign(static_cast<size_t>(numPoints), VectorC(0.0f, 0.0f, 0.0f));
    if (leaf) {
      // Leaf normals point outward from the centre, which shades the leaves like one rounded
      // volume instead of separate flat faces.
      for (int i = 0; i < numPoints; ++i) normals[static_cast<size_t>(i)] = at(i) - centre;
    } else if (triangles) {
      for (int t = 0; t < numPolys; ++t) {
        const uint16_t* v = triangles[t].v;
        // A triangle with an index outside the group is skipped, as it would read and write past
        // the arrays.
        if (v[0] >= numPoints || v[1] >= numPoints || v[2] >= numPoints) continue;
        // Unnormalised, so larger faces weigh more.
        const VectorC n = Cross(at(v[1]) - at(v[0]), at(v[2]) - at(v[0]));
        for (int k = 0; k < 3; ++k) normals[v[k]] = normals[v[k]] + n;
      }
    }
    // Runs after all normals are summed, since a vertex may collect from several triangles.
    for (int i = 0; i < numPoints; ++i)
      points[i].color = ltLightVertex(at(i), normals[static_cast<size_t>(i)], points[i].color);
  }
  return true;
}
