// Courses for the terrain lookup mesh tests: triangles compiled into a
// course over a registered library whose textures carry the render flags a
// test needs, opened with every patch loaded and in view.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "course/TerrainMesh.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/d3d/Display.h"
#include "shared/CourseData.h"
#include "shared/TextureFlags.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

// What every terrain mesh test needs: a scratch folder with a registry of its
// own, the log captured, and the display with its device for the mesh.
class TerrainTestEnv {
public:
  TerrainTestEnv();
  TempDir dir;
  ScopedEnv registry;
  LogCapture log;
  CDisplay display;
};

inline TerrainVertex Corner(float x, float y, float z, uint32_t color = 0xFF808080u, float u = 0.0f, float v = 0.0f) {
  return TerrainVertex{x, y, z, color, u, v, 0.0f, 0.0f};
}

struct CourseTriangle {
  TerrainVertex corner[3];
  int texture = 0;
};

// A flat triangle at height y with corners (x, z) in the order given.
CourseTriangle Flat(float y, float x0, float z0, float x1, float z1, float x2, float z2, int texture = 0);

struct CourseOptions {
  // Texture i of the course's library has renderFlags[i].
  std::vector<uint32_t> renderFlags = {TextureRenderFlags::kWrap};
  float size = 100.0f;  // the course covers (0, 0) to (size, size)
  int patchWidth = 1000;
};

// Compiles the triangles (each on three vertices of its own, one
// AddTerrainPolys per texture in texture order, their colours as given, not
// lit) into "name.QZK" in the folder; returns its path. Failures are reported through gtest.
std::string WriteTriangleCourse(const TempDir& dir, const std::string& name, const std::vector<CourseTriangle>& triangles,
                                const CourseOptions& options = {});

// Marks every patch of an open course loaded and in view.
void LoadAllInView(CourseManager& course);
// Opens the course file or bytes and loads every patch in view; false (with
// the reader's error as a gtest failure) when it cannot be opened.
bool OpenInView(CourseManager& course, const std::string& path);
bool OpenInView(CourseManager& course, std::span<uint8_t> bytes);

// The highest patch level a table takes: every patch counts.
constexpr int kAnyLevel = 0x7FFFFFFF;

// The mesh's table over (0, 0) to (size, size) with square cells.
inline void BuildOver(CTerrainMesh& mesh, CourseManager& course, float size, int cell) {
  mesh.CreateTHMapTable(&course, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{size, 0, size}, kAnyLevel, cell, cell);
}

}  // namespace testing_support
