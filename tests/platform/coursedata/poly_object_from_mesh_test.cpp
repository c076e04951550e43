/*
 * Loads a text mesh through the skinned-mesh manager, converts it to a poly object and checks its
 * groups, triangles, placed vertices and bounds. The order counts: the hierarchy is loaded, the
 * mesh generated and the attribute ids set before the conversion, which takes each group's texture
 * number from the attribute table.
 */
#include "platform/coursedata/PolyObjectFromMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/d3d/SkinnedMesh.h"
#include "shared/PolyObject.h"
#include "tests/support/XFileBuilder.h"

using namespace testing_support;

namespace {

TEST(PolyObjectFromMesh, OneGroupPerMaterialPlacedByTheFrames) {
  SkinnedMeshManagerC manager(0);
  SkinnedMeshC* loaded = nullptr;
  const size_t size = std::strlen(kTextTreeX);
  ASSERT_EQ(manager.LoadMeshHierarchy(reinterpret_cast<const unsigned char*>(kTextTreeX), loaded, static_cast<unsigned long>(size)), S_OK);
  // Owns the mesh from here on, so an assertion that returns early still frees it; loaded keeps
  // pointing at it for GenerateMesh.
  std::unique_ptr<SkinnedMeshC> mesh(loaded);
  ASSERT_EQ(manager.GenerateMesh(1, loaded, kMeshVertexFVF), S_OK);
  mesh->m_pFirst->m_attributeTable[0].AttribId = 4;
  mesh->m_pFirst->m_attributeTable[1].AttribId = 255;
  tagPolyObject* poly = PolyObjectFromMesh(mesh.get());
  ASSERT_NE(poly, nullptr);
  ASSERT_EQ(static_cast<int>(poly->m_numGroups), 2);
  // Packed fields are compared through copies.
  tagPolyGroup g0, g1;
  std::memcpy(&g0, poly->Group(0), sizeof g0);
  std::memcpy(&g1, poly->Group(1), sizeof g1);
  EXPECT_EQ(static_cast<int>(g0.m_texture), 4);
  EXPECT_EQ(static_cast<int>(g0.m_numPolys), 1);
  EXPECT_EQ(static_cast<int>(g0.m_numPoints), 3);
  EXPECT_EQ(static_cast<int>(g1.m_texture), 255);
  EXPECT_EQ(static_cast<int>(g1.m_numPolys), 2);
  // Corner numbers count within the group: this triangle starts at 0 although group 0 already has
  // three points.
  const tagPolyTriangle* t = poly->PolysOf(1);
  EXPECT_EQ(t[1].v[0], 0);
  EXPECT_EQ(t[1].v[1], 2);
  EXPECT_EQ(t[1].v[2], 3);
  const TerrainVertex& p = poly->PointsOf(1)[2];
  EXPECT_FLOAT_EQ(p.x, 11.0f);
  EXPECT_FLOAT_EQ(p.y, 3.0f);
  EXPECT_FLOAT_EQ(p.u, 1.0f);
  EXPECT_EQ(p.color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(static_cast<float>(poly->m_minX), 10.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(poly->m_maxY), 4.0f);
  // The caller owns the converted object and gives it back through DeletePolyObject.
  DeletePolyObject(poly);
  EXPECT_EQ(PolyObjectFromMesh(nullptr), nullptr);
}

}  // namespace
