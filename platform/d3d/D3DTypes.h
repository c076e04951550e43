// The few Direct3D value types that the OBJ reader and writer exchange with
// their callers: a three-float vector, the untransformed lit-by-normal vertex
// (position, normal, one texture coordinate pair) and the packed ARGB colour.
#pragma once

#include <cstdint>

#include "platform/win/Types.h"

// A colour as one 32-bit word: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using D3DCOLOR = DWORD;

// Packs four channels of 0 to 255 into a D3DCOLOR.
constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}

#pragma pack(push, 1)
struct D3DVECTOR {
  float x, y, z;
};
static_assert(sizeof(D3DVECTOR) == 12);

struct D3DVERTEX {
  float x, y, z;     // position
  float nx, ny, nz;  // normal
  float tu, tv;      // texture coordinates
};
static_assert(sizeof(D3DVERTEX) == 32);
#pragma pack(pop)

#pragma pack(push, 1)
struct D3DXVECTOR3 {
  float x, y, z;
};
static_assert(sizeof(D3DXVECTOR3) == 12);

// A row-major 4x4 matrix; points are row vectors (p' = p M).
struct D3DXMATRIX {
  float m[4][4];
};
static_assert(sizeof(D3DXMATRIX) == 64);
#pragma pack(pop)

constexpr D3DXMATRIX kIdentityMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// a times b.
D3DXMATRIX MatrixMultiply(const D3DXMATRIX& a, const D3DXMATRIX& b);
// The point p times m (row vector, w = 1, no division).
D3DXVECTOR3 TransformCoord(const D3DXVECTOR3& p, const D3DXMATRIX& m);
