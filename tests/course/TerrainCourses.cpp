/*
 * Compiles hand-made triangles into course files for terrain tests and opens courses with their
 * patches loaded. A test builds triangles, has them written into a scratch folder beside a newly
 * registered library, and hands the returned path to an opener, which must initialise the manager
 * before any patch is loaded. Compile errors show up as gtest failures while the path is still
 * returned; the openers also return false.
 */
#include "tests/course/TerrainCourses.h"

#include <gtest/gtest.h>

#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursecompiler/Light.h"
#include "tests/platform/coursecompiler/CourseFixtures.h"

namespace testing_support {

TerrainTestEnv::TerrainTestEnv() : registry("TALLOWMERE_REGISTRY", dir.file("registry").c_str()) {
  display.CreateREF();
}

CourseTriangle Flat(float y, float x0, float z0, float x1, float z1, float x2, float z2, int texture) {
  return CourseTriangle{{Corner(x0, y, z0), Corner(x1, y, z1), Corner(x2, y, z2)}, texture};
}

std::string WriteTriangleCourse(const TempDir& dir, const std::string& name, const std::vector<CourseTriangle>& triangles,
                                const CourseOptions& options) {
  GUID library = WriteRegisteredLibrary(dir.file(name + ".QZB"), options.renderFlags);
  GUID id = TestGuid(9);
  // The corners keep the colours they are given: no lighting.
  const bool colorOnly = BaseLightC::IsVertexColorOnly();
  // The switch is static on BaseLightC, so it is set before the compiler runs and put back after
  // Write; otherwise courses compiled later in the process would inherit it.
  BaseLightC::VertexColorOnly(true);
  GameCompiler compiler(&id, 0.0f, 0.0f, options.size, options.size, name.c_str(), options.patchWidth);
  compiler.SetPolyIndexSize(4);
  for (int texture = 0; texture < static_cast<int>(options.renderFlags.size()); ++texture) {
    std::vector<TerrainVertex> vertices;
    std::vector<uint32_t> indices;
    for (const CourseTriangle& t : triangles) {
      // A triangle's texture must be below renderFlags.size(), since a larger number matches no
      // round of the outer loop.
      if (t.texture != texture) continue;
      for (const TerrainVertex& v : t.corner) {
        // The index is taken before the push, so triangle k of a texture gets 3k, 3k + 1 and 3k +
        // 2.
        indices.push_back(static_cast<uint32_t>(vertices.size()));
        vertices.push_back(v);
      }
    }
    if (vertices.empty()) continue;
    EXPECT_TRUE(compiler.AddTerrainPolys(texture, &library, static_cast<int>(vertices.size()), vertices.data(),
                                         static_cast<int>(indices.size() / 3), indices.data()));
  }
  const std::string path = dir.file(name + ".QZK");
  EXPECT_TRUE(compiler.Write(path.c_str()));
  BaseLightC::VertexColorOnly(colorOnly);
  return path;
}

void LoadAllInView(CourseManager& course) {
  for (int i = 0; i < course.PatchCount(); ++i) {
    course.LoadAPatch(i);
    course.GetPatchTablePtr()[i].MakeInView(true);
  }
}

bool OpenInView(CourseManager& course, const std::string& path) {
  if (!course.Init(path.c_str(), true)) {
    ADD_FAILURE() << course.GetError();
    return false;
  }
  LoadAllInView(course);
  return true;
}

bool OpenInView(CourseManager& course, std::span<uint8_t> bytes) {
  if (!course.InitFromBytes(bytes, true)) {
    ADD_FAILURE() << course.GetError();
    return false;
  }
  LoadAllInView(course);
  return true;
}

}  // namespace testing_support
