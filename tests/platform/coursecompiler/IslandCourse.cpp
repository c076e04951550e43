/*
 * Builds test terrain with a coast: land in wavy islands, ocean around them and an optional band
 * of alpha ocean. A single walk over the cells gives each triangle the texture at its centroid.
 * Both the visitor function and the one that feeds a compiler go through that walk, so they agree
 * on the texture of every triangle and differ only in where it goes.
 */
#include "tests/platform/coursecompiler/IslandCourse.h"

#include <cmath>
#include <cstddef>

#include "platform/coursecompiler/CourseCompiler.h"
#include "shared/TextureFlags.h"

namespace testing_support {

std::vector<uint32_t> IslandLibraryFlags() {
  return {TextureRenderFlags::kOcean, 0, TextureRenderFlags::kOcean | TextureRenderFlags::kAlpha};
}

float IslandGrid::Height(float x, float z) const { return 2.0f * std::sin(x / 50.0f) + 3.0f * std::cos(z / 70.0f); }

int IslandGrid::TextureAt(double x, double z) const {
  if (texture) return texture(x, z);
  for (const Island& island : islands) {
    const double dx = x - island.x, dz = z - island.z;
    // The radius runs from 6/7 to 8/7 of the island's, so a radius of 70 gives a coast 60 to 80
    // units from the centre.
    const double radius = island.radius * (1.0 + std::sin(5.0 * std::atan2(dz, dx)) / 7.0);
    if (dx * dx + dz * dz < radius * radius) return kIslandLand;
  }
  // The band is half open, so the default of 0 to 0 holds no point and leaves plain ocean.
  return x >= alphaFrom && x < alphaTo ? kIslandAlphaOcean : kIslandOcean;
}

namespace {

// The grid vertex (gx, gz) and the corners of the two triangles of a cell.
struct GridCorner {
  int gx, gz;
};
constexpr GridCorner kTriangleA[3] = {{0, 0}, {0, 1}, {1, 0}};
constexpr GridCorner kTriangleB[3] = {{1, 0}, {0, 1}, {1, 1}};

template <class Visit>
void ForEachCellTriangle(const IslandGrid& grid, Visit visit) {
  for (int cz = 0; cz < grid.cells; ++cz)
    for (int cx = 0; cx < grid.cells; ++cx)
      for (const GridCorner* shape : {kTriangleA, kTriangleB}) {
        int gx[3], gz[3];
        double sx = 0, sz = 0;
        for (int k = 0; k < 3; ++k) {
          gx[k] = cx + shape[k].gx;
          gz[k] = cz + shape[k].gz;
          sx += static_cast<double>(gx[k]) * grid.spacing;
          sz += static_cast<double>(gz[k]) * grid.spacing;
        }
        visit(gx, gz, grid.TextureAt(sx / 3.0, sz / 3.0));
      }
}

}  // namespace

void ForEachIslandTriangle(const IslandGrid& grid,
                           const std::function<void(const float (&corners)[3][3], int texture)>& visit) {
  ForEachCellTriangle(grid, [&](const int* gx, const int* gz, int texture) {
    float corners[3][3];
    for (int k = 0; k < 3; ++k) {
      corners[k][0] = static_cast<float>(gx[k]) * grid.spacing;
      corners[k][2] = static_cast<float>(gz[k]) * grid.spacing;
      corners[k][1] = grid.Height(corners[k][0], corners[k][2]);
    }
    visit(corners, texture);
  });
}

bool FeedIslandGrid(CourseCompiler& compiler, const IslandGrid& grid, GUID* library) {
  const int previous = compiler.SetPolyIndexSize(4);
  const size_t side = static_cast<size_t>(grid.cells) + 1;
  bool ok = true;
  // A call takes triangles of one texture, so the grid is walked once for each. A triangle whose
  // `texture` callback returns a value outside 0 to 2 matches no pass and is not fed.
  for (int texture = kIslandOcean; texture <= kIslandAlphaOcean; ++texture) {
    std::vector<TerrainVertex> vertices;
    // -1 marks a grid vertex that this texture has not used yet. The slots start afresh each time
    // because indices count from the first vertex of their own call.
    std::vector<int64_t> slot(side * side, -1);
    std::vector<uint32_t> indices;
    ForEachCellTriangle(grid, [&](const int* gx, const int* gz, int t) {
      if (t != texture) return;
      for (int k = 0; k < 3; ++k) {
        int64_t& s = slot[static_cast<size_t>(gz[k]) * side + static_cast<size_t>(gx[k])];
        if (s < 0) {
          const float x = static_cast<float>(gx[k]) * grid.spacing, z = static_cast<float>(gz[k]) * grid.spacing;
          vertices.push_back(TerrainVertex{x, grid.Height(x, z), z, 0xFF808080u, x / 64.0f, z / 64.0f, 0.0f, 0.0f});
          s = static_cast<int64_t>(vertices.size()) - 1;
        }
        indices.push_back(static_cast<uint32_t>(s));
      }
    });
    if (indices.empty()) continue;
    // The call stands before `&& ok`, so a refused texture does not keep the later ones from being
    // added.
    ok = compiler.AddTerrainPolys(texture, library, static_cast<int>(vertices.size()), vertices.data(),
                                  static_cast<int>(indices.size() / 3), indices.data()) && ok;
  }
  compiler.SetPolyIndexSize(previous);
  return ok;
}

}  // namespace testing_support
