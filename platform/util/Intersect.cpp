#include "platform/util/Intersect.h"

#include <cmath>

IntersectFlag IntersectLine(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                            double y4, double& x, double& y) {
  // p1 + t (p2 - p1) = p3 + u (p4 - p3), solved with cross products; t and u
  // are kept as fractions over d so the range tests are exact.
  double rx = x2 - x1, ry = y2 - y1;
  double sx = x4 - x3, sy = y4 - y3;
  double qx = x3 - x1, qy = y3 - y1;
  double d = rx * sy - ry * sx;
  double tn = qx * sy - qy * sx;
  double un = qx * ry - qy * rx;
  if (d < 0) {
    d = -d;
    tn = -tn;
    un = -un;
  }
  // Written so that NaN fails too.
  if (!(d > 0 && tn >= 0 && tn <= d && un >= 0 && un <= d)) return DONT_INTERSECT;
  if (tn == 0) {
    x = x1;
    y = y1;
  } else if (tn == d) {
    x = x2;
    y = y2;
  } else if (un == 0) {
    x = x3;
    y = y3;
  } else if (un == d) {
    x = x4;
    y = y4;
  } else {
    double t = tn / d;
    x = x1 + t * rx;
    y = y1 + t * ry;
  }
  return DO_INTERSECT;
}

namespace {
// One slab of the clip: narrows [t0, t1] to where p t <= q; false when empty.
bool Clip(double p, double q, double& t0, double& t1) {
  if (p == 0) return q >= 0;
  double r = q / p;
  if (p < 0) {
    if (r > t1) return false;
    if (r > t0) t0 = r;
  } else {
    if (r < t0) return false;
    if (r < t1) t1 = r;
  }
  return true;
}
}  // namespace

bool LineIntersectsSquare(float x1, float z1, float x2, float z2, float minX, float minZ, float maxX, float maxZ) {
  const float all[] = {x1, z1, x2, z2, minX, minZ, maxX, maxZ};
  for (float v : all)
    if (!std::isfinite(v)) return false;
  if (minX > maxX || minZ > maxZ) return false;
  double dx = static_cast<double>(x2) - x1, dz = static_cast<double>(z2) - z1;
  double t0 = 0, t1 = 1;
  return Clip(-dx, static_cast<double>(x1) - minX, t0, t1) && Clip(dx, static_cast<double>(maxX) - x1, t0, t1) &&
         Clip(-dz, static_cast<double>(z1) - minZ, t0, t1) && Clip(dz, static_cast<double>(maxZ) - z1, t0, t1);
}
