/*
 * Multiplies matrices and moves points under the row-vector convention: a point transformed by the
 * product of a and b goes through a first, then b. Translation sits in the fourth row.
 */
#include "platform/d3d/D3DTypes.h"

D3DXMATRIX MatrixMultiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

D3DXVECTOR3 TransformCoord(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
  return D3DXVECTOR3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                     p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                     p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
