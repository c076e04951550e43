// Crossing tests of 2-D segments, used by the terrain queries in the x-z plane.
#pragma once

enum IntersectFlag {
  DONT_INTERSECT = 0,  // apart, parallel or on one line (no single crossing point)
  DO_INTERSECT = 1,    // the segments cross or touch in one point
};

// Whether segment (x1, y1)-(x2, y2) and segment (x3, y3)-(x4, y4) cross. An end
// point lying on the other segment counts as a crossing. Parallel and
// collinear segments, zero-length ones among them, give DONT_INTERSECT.
// On a crossing, (x, y) receives the point (exactly the end point when the
// crossing is at one); otherwise they are left as they are.
IntersectFlag IntersectLine(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                            double y4, double& x, double& y);

// Whether segment (x1, z1)-(x2, z2) meets the axis-aligned square from
// (minX, minZ) to (maxX, maxZ), edges included; also when it lies wholly
// inside. False for a square whose least corner exceeds its greatest and for
// coordinates that are not finite.
bool LineIntersectsSquare(float x1, float z1, float x2, float z2, float minX, float minZ, float maxX, float maxZ);
