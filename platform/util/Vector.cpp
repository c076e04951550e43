#include "platform/util/Vector.h"

#include <cmath>

namespace {
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
}  // namespace

void VectorC::RotateY(float angle) {
  double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
  double nx = x * c + z * s;
  double nz = -x * s + z * c;
  x = static_cast<float>(nx);
  z = static_cast<float>(nz);
}

float Length(const VectorC& a) {
  return static_cast<float>(std::sqrt(static_cast<double>(a.x) * a.x + static_cast<double>(a.y) * a.y +
                                      static_cast<double>(a.z) * a.z));
}

VectorC Normalize(const VectorC& a) {
  float length = Length(a);
  if (length == 0.0f) return VectorC(0.0f, 0.0f, 0.0f);
  return VectorC(a.x / length, a.y / length, a.z / length);
}

VectorC MayaAnglesToGameVector(float x, float y, float z) {
  double ax = x * kRadiansPerDegree, ay = y * kRadiansPerDegree, az = z * kRadiansPerDegree;
  // (0, 0, 1) about x: (0, -sin ax, cos ax).
  double vx = 0.0, vy = -std::sin(ax), vz = std::cos(ax);
  // About y: x' = x cos + z sin, z' = -x sin + z cos.
  double tx = vx * std::cos(ay) + vz * std::sin(ay);
  double tz = -vx * std::sin(ay) + vz * std::cos(ay);
  vx = tx;
  vz = tz;
  // About z: x' = x cos - y sin, y' = x sin + y cos.
  tx = vx * std::cos(az) - vy * std::sin(az);
  double ty = vx * std::sin(az) + vy * std::cos(az);
  return VectorC(static_cast<float>(tx), static_cast<float>(ty), static_cast<float>(-vz));
}
