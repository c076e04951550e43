/*
 * Checks that the vertex fields lie 4 bytes apart, from 0 to 28, and that a colour packs with
 * alpha in the top byte.
 */
#include "platform/d3d/D3DTypes.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(D3DTypes, VertexFieldOffsets) {
  EXPECT_EQ(offsetof(D3DVERTEX, x), 0u);
  EXPECT_EQ(offsetof(D3DVERTEX, y), 4u);
  EXPECT_EQ(offsetof(D3DVERTEX, z), 8u);
  EXPECT_EQ(offsetof(D3DVERTEX, nx), 12u);
  EXPECT_EQ(offsetof(D3DVERTEX, ny), 16u);
  EXPECT_EQ(offsetof(D3DVERTEX, nz), 20u);
  EXPECT_EQ(offsetof(D3DVERTEX, tu), 24u);
  EXPECT_EQ(offsetof(D3DVERTEX, tv), 28u);
  EXPECT_EQ(offsetof(D3DVECTOR, z), 8u);
}

TEST(D3DTypes, ColourPacksAlphaRedGreenBlue) {
  // In the last case 0x1FF is cut to 0xFF and 0x100 to 0; uncut, the extra red bit would spill
  // into alpha.
  struct Case { unsigned a, r, g, b; D3DCOLOR packed; } cases[] = {
      {0xFF, 0x00, 0x00, 0x00, 0xFF000000u},
      {0x00, 0xFF, 0x00, 0xFF, 0x00FF00FFu},
      {0x12, 0x34, 0x56, 0x78, 0x12345678u},
      {0x1FF, 0x100, 0, 0, 0xFF000000u},  // channels are cut to 8 bits
  };
  for (const Case& c : cases) EXPECT_EQ(D3DCOLOR_ARGB(c.a, c.r, c.g, c.b), c.packed);
}
