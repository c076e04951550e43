// A vector of three floats and the vector helpers built on it. The game's
// frame is left-handed: x right, y up, z forward.
#pragma once

class VectorC {
public:
  // Leaves x, y and z unset.
  VectorC() = default;
  VectorC(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

  // Turns the vector about the vertical axis by the angle in radians, the way
  // the game's rotation matrices do: +z turns towards +x
  // (x' = x cos a + z sin a, z' = -x sin a + z cos a).
  void RotateY(float angle);

  float x, y, z;
};
static_assert(sizeof(VectorC) == 12);

inline VectorC operator+(const VectorC& a, const VectorC& b) { return VectorC(a.x + b.x, a.y + b.y, a.z + b.z); }
inline VectorC operator-(const VectorC& a, const VectorC& b) { return VectorC(a.x - b.x, a.y - b.y, a.z - b.z); }
inline VectorC operator-(const VectorC& a) { return VectorC(-a.x, -a.y, -a.z); }
inline VectorC operator*(const VectorC& a, float s) { return VectorC(a.x * s, a.y * s, a.z * s); }
inline VectorC operator*(float s, const VectorC& a) { return a * s; }

inline float Dot(const VectorC& a, const VectorC& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// a x b = (ay bz - az by, az bx - ax bz, ax by - ay bx).
inline VectorC Cross(const VectorC& a, const VectorC& b) {
  return VectorC(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Length(const VectorC& a);
// The vector scaled to length 1; a zero vector stays zero.
VectorC Normalize(const VectorC& a);

// The unit direction for a light's rotation angles in degrees as the 3D
// modelling package gives them (rotations about x, y and z): the vector
// (0, 0, 1) is turned right-handedly about x, then about y, then about z,
// in the package's right-handed frame, and its z negated for the game's
// left-handed frame. It points from the scene towards a light so rotated;
// the light shines along its negation. Angles (0, 0, 0) give (0, 0, -1).
VectorC MayaAnglesToGameVector(float x, float y, float z);
