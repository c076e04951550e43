// Courses with a coast for the coastline tests and benchmark: a square grid
// of triangles whose textures are land inside a few wavy islands, ocean
// around them and, optionally, alpha ocean in a band, fed straight into a
// course compiler.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win/Types.h"

class CourseCompiler;

namespace testing_support {

// The textures of the island library, in its order.
enum IslandTexture { kIslandOcean = 0, kIslandLand = 1, kIslandAlphaOcean = 2 };
// Their render flags: Ocean, none, Ocean and Alpha.
std::vector<uint32_t> IslandLibraryFlags();

// cells x cells cells of `spacing` units from the origin, each two triangles
// A (x0,z0) (x0,z1) (x1,z0) and B (x1,z0) (x0,z1) (x1,z1), clockwise seen
// from above. A triangle is land when its centroid lies inside an island
// (a circle whose radius swings by a seventh with five bays), else alpha
// ocean when the centroid's x lies in [alphaFrom, alphaTo), else ocean;
// `texture`, when set, decides instead (it gets the centroid).
struct IslandGrid {
  struct Island {
    double x, z, radius;
  };
  int cells = 48;
  float spacing = 10.0f;
  std::vector<Island> islands;
  double alphaFrom = 0.0, alphaTo = 0.0;
  std::function<int(double x, double z)> texture;

  float Size() const { return static_cast<float>(cells) * spacing; }
  float Height(float x, float z) const;
  int TextureAt(double x, double z) const;
};

// Every triangle of the grid in the order FeedIslandGrid hands them over
// (cells row by row along x, A before B): its corners (x, y, z) and texture.
void ForEachIslandTriangle(const IslandGrid& grid, const std::function<void(const float (&corners)[3][3], int texture)>& visit);

// Adds the grid to the compiler, one AddTerrainPolys per texture present,
// with the textures of the library `library`. False when a call was refused.
bool FeedIslandGrid(CourseCompiler& compiler, const IslandGrid& grid, GUID* library);

}  // namespace testing_support
