// Courses for the tests of the compiler, the reader and the checker: a
// height field fed straight into a compiler, and a walk of a written course
// by the literal offsets of docs/qzk-format.md (not through the program's
// records or reader), so that the tests do not share a layout mistake with
// the code they test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Types.h"
#include "tests/support/TestSupport.h"

class CourseCompiler;

namespace testing_support {

// A square height field of cells x cells cells of `spacing` units, the
// origin at (0, 0); every cell is two triangles (clockwise seen from above,
// x to the right, z upwards) of the texture TextureOf.
struct HeightField {
  int cells = 200;
  float spacing = 10.0f;
  int textures = 4;

  float Height(float x, float z) const;  // at the grid's vertices
  int TextureOf(int cellX, int cellZ) const;
  // The height of the triangulated field at any (x, z) inside it: the plane
  // of the grid triangle holding the point.
  double Interpolated(double x, double z) const;
  int TextureAt(double x, double z) const;
  float Size() const { return static_cast<float>(cells) * spacing; }
};

// Adds the field to the compiler, one AddTerrainPolys per texture, with
// 4-byte indices for even textures and 2-byte ones for odd (when their
// vertices fit). Restores the
// index size. False when a call was refused.
bool FeedHeightField(CourseCompiler& compiler, const HeightField& field, GUID* library);

// Compiles the field into "name.QZK" in the folder, with patches of
// patchWidth, over a library written there as "name.QZB" and registered,
// whose texture i has renderFlags[i]; returns the course's path. Failures
// are reported through gtest.
std::string WriteHeightFieldCourse(const TempDir& dir, const std::string& name, const HeightField& field,
                                   const std::vector<uint32_t>& renderFlags, int patchWidth);

// One triangle of a written course, as the walk finds it.
struct WalkedTriangle {
  int patch = 0;
  int group = 0;
  int texture = 0;
  float x[3], y[3], z[3];
  uint32_t color[3];
};

// The file offsets of the patch records, in table order (the table's offset
// at 0x104, the patch count at 0x046, 310 bytes a record).
std::vector<size_t> PatchRecords(const std::vector<uint8_t>& course);

// The file offsets of every tree record's rotation, patch by patch: a patch
// record's tree count at 0x02F, its trees at the offset at 0x08D from the
// record, 52 bytes each, the rotation at 0x10.
std::vector<size_t> TreeRotationOffsets(const std::vector<uint8_t>& course);

// Every patch's triangles in the order of its triangle table.
void ForEachCourseTriangle(const std::vector<uint8_t>& course, const std::function<void(const WalkedTriangle&)>& visit);

// The triangle under (x, z) by the patch grid and the 16 cells, as the
// format describes the walk: the first patch in table order whose square
// holds the point, its cells holding it, their entries in order. False when
// none holds the point. `height` is the triangle's plane at the point.
bool FindCourseTriangle(const std::vector<uint8_t>& course, double x, double z, WalkedTriangle& found, double& height);

// Literal little-endian reads.
int16_t Get16s(const std::vector<uint8_t>& bytes, size_t at);
int32_t Get32s(const std::vector<uint8_t>& bytes, size_t at);
float GetFloat(const std::vector<uint8_t>& bytes, size_t at);

// A GUID for test courses and libraries.
GUID TestGuid(uint8_t last);

// The stored bytes of a one-triangle poly object whose extents run from
// (lo x, lo y, lo z) to (hi x, hi y, hi z), written through `scratchFile`.
std::vector<uint8_t> StoredBoxObject(const float lo[3], const float hi[3], const std::string& scratchFile);

// Registers `path` as the file of the library `guid` in the registry now in
// use (point TALLOWMERE_REGISTRY at a scratch folder first).
void RegisterLibraryFile(const GUID& guid, const std::string& path);
// Writes a library file with one terrain texture per render-flags word
// (named "tex0.tga", "tex1.tga", ...) and, when `tree` is not empty, one tree
// whose three levels are that stored poly object; registers it and returns
// its GUID.
GUID WriteRegisteredLibrary(const std::string& path, const std::vector<uint32_t>& renderFlags,
                            const std::vector<uint8_t>& tree = {});

// Every problem that qzkcheck finds in the course (its full check with the
// checksum), one a line; "" for a sound course.
std::string CourseProblems(const std::vector<uint8_t>& bytes);

// A tree of a tree course: where it stands (its locator's centre and least
// y) and its turn.
struct TreeSpot {
  float x, y, z;
  float angle;
};

// Writes a course of width by depth units (from the origin) in patches of
// patchWidth, its ground two flat triangles, with tree 0 of a library of its
// own (registered; a tree whose extents run from (-1, 0, -1) to (1, 4, 1))
// at each spot, in the order given; returns its path ("name.QZK" in the
// folder). Failures are reported through gtest.
std::string WriteTreeCourse(const TempDir& dir, const std::string& name, float width, float depth, int patchWidth,
                            const std::vector<TreeSpot>& trees);

}  // namespace testing_support
