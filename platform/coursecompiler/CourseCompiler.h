// The course compiler: collects the terrain polygons, the trees, the
// panorama, the position and situation files and the galleries of one
// course and writes the compiled course (".QZK", docs/qzk-format.md).
//
// Coordinates handed to a GameCompiler are in course space already (the
// course builder moved the terrain's minimum corner to the origin), so its
// TranslatePoint leaves them alone. The patch grid has its origin at the
// course-space origin and squares of "patch width" units; Write clips every
// triangle at the patch borders.
//
// Same inputs in the same order give the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/Types.h"
#include "shared/CompilerTypes.h"
#include "shared/CourseData.h"
#include "shared/CompiledCourse.h"
#include "shared/Gallery.h"
#include "shared/PolyObject.h"

struct CourseCompilerState;

// Called by Write as it goes: percent runs from 0 to 100.
using CompileProgressCallback = void (*)(int percent);

class CourseCompiler {
public:
  // A course of the given GUID (null: GUID_NULL) covering the course-space
  // rectangle minX..maxX by minZ..maxZ, named `name` (cut to 39 characters;
  // null: ""), cut into square patches of `patchWidth` units. A patch width
  // of 0 or less becomes 2000; one above kMaxPatchWidth becomes
  // kMaxPatchWidth (logged).
  CourseCompiler(GUID* course, float minX, float minZ, float maxX, float maxZ, const char* name, int patchWidth);
  CourseCompiler(const CourseCompiler&) = default;
  CourseCompiler& operator=(const CourseCompiler&) = default;
  virtual ~CourseCompiler();

  static constexpr int kDefaultPatchWidth = 2000;
  // Cell bounds are int16 offsets from the patch corner.
  static constexpr int kMaxPatchWidth = qzk::kMaxPatchWidth;

  // Virtual operations, in slot order.
  virtual bool IsGameCompiler() const { return false; }
  // Moves a point into course space: subtracts the minimum x and z.
  virtual void TranslatePoint(float& x, float& y, float& z);
  virtual void TranslatePoint(Point3DClass* point);

  // The width in bytes of the indices AddTerrainPolys reads: 2 (uint16) or
  // 4 (uint32, the start value). Returns the previous size.
  int SetPolyIndexSize(int size);
  int GetPolyIndexSize() const { return m_polyIndexSize; }
  // Whether AddTerrainPolys gives each vertex the mean of its triangles'
  // normals (true, the start value) or the normal of the first triangle that
  // uses it. Returns the previous setting.
  bool ComputeNormals(bool on);
  bool ShouldComputeNormals() const { return m_computeNormals; }
  float GetMinX() const { return m_extents[0]; }
  float GetMinZ() const { return m_extents[2]; }

  // Adds `numTriangles` triangles over `numVertices` vertices with the
  // texture `texture` (an index into the texture list of the library
  // `library`; null: the course's first library). `indices` holds three
  // indices per triangle, each GetPolyIndexSize() bytes wide. Vertex
  // positions go through TranslatePoint. A triangle whose corners repeat an
  // index is left out. False, with a log entry and nothing added, when a
  // count is negative, an index is not below numVertices, the texture index
  // is negative or the course would use more than kMaxTextures textures or
  // kMaxLibraries libraries.
  bool AddTerrainPolys(int texture, GUID* library, int numVertices, const TerrainVertex* vertices, int numTriangles,
                       const void* indices);

  // Plants tree `treeIndex` of the library `library` at the centre of the
  // locator's extents (x and z; its minimum y), turned about the vertical
  // axis by `angle` radians. `second` is the tree's second object (none:
  // null). False, with a log entry, when the locator is null or the tree
  // cannot be read from the library.
  bool Add3DObject(tagPolyObject* locator, tagPolyObject* second, float angle, int treeIndex, GUID* library);

  // Gives every vertex added so far its second texture coordinates: its
  // position across the course rectangle, (x - minX) / width and
  // (z - minZ) / depth in course space. Called once after all polygons.
  void AssignTextureCoords();

  // Gives the course the sky domes of the library `library` as its panorama.
  // False, with a log entry, when the library cannot be read.
  bool AddPanorama(GUID* library);

  // Copies the position file (an ini file) into the course. A missing or
  // unreadable file leaves the course without positions; false then.
  bool SetPositionFileIni(const char* path);
  // Copies the situation file into the course; false when it cannot be read.
  bool SetSituationFile(const char* path);

  // Starts gallery `gallery` (0 to kMaxGalleries - 1) with `numSections`
  // sections, replacing one of that number added before. False, with a log
  // entry, for an index or a section count out of range.
  bool AddGallery(int gallery, int numSections);
  // Stores section `section` of gallery `gallery`. False, with a log entry,
  // when the gallery was not added or the section is outside its count.
  bool AddGallerySection(int gallery, int section, const GallerySection& record);

  // Writes the compiled course to `path` through a temporary file in its
  // folder that is renamed over it at the end. Every vertex takes the colour
  // that the lights in the global list (ltAddLight) give it from its normal
  // (ltLightVertex, docs/lighting.md). False, with a log entry and
  // the previous file at `path` untouched, when the course cannot be laid
  // out (a patch over the format's limits) or the file cannot be written.
  bool Write(const char* path, CompileProgressCallback progress = nullptr);
  // Lays the course out as Write does into `file` instead of a file, so that
  // the course builder can complete it before writing it once. `name` names
  // the course in the log. False, with a log entry, when it cannot be laid
  // out.
  bool Compile(const char* name, std::vector<uint8_t>& file, CompileProgressCallback progress = nullptr);

  // The extra data of a written course (docs/qzk-format.md, sections 5 to
  // 7), cached in `folder` one file a patch: `recalculate` computes it anew
  // and stores it there (with no folder, "" or null, it is not stored),
  // otherwise the folder's files that fit the course are used. The coastline
  // is never computed here: the course builder makes its files. The course
  // at `coursePath` is rewritten with the data's section (temporary file +
  // rename). The log tells what was generated or taken from the cache. False,
  // with a log entry and the course untouched, when there is no data.
  static bool GenerateReflectionData(const char* coursePath, const char* folder, bool recalculate);
  static bool GenerateLightingData(const char* coursePath, const char* folder, const char* positionFolder,
                                   bool recalculate);
  static bool GenerateCoastlineData(const char* coursePath, const char* folder, bool recalculate);
  // The same over a course held in memory, named `name` in the log: `course`
  // gets the data's section in place of the file.
  static bool GenerateReflectionData(std::vector<uint8_t>& course, const char* name, const char* folder,
                                     bool recalculate);
  static bool GenerateLightingData(std::vector<uint8_t>& course, const char* name, const char* folder,
                                   const char* positionFolder, bool recalculate);
  static bool GenerateCoastlineData(std::vector<uint8_t>& course, const char* name, const char* folder,
                                    bool recalculate);

  // Limits of the format (docs/qzk-format.md).
  static constexpr int kMaxTextures = qzk::kMaxTextures;
  static constexpr int kMaxLibraries = qzk::kMaxLibraries;
  static constexpr int kMaxGalleries = qzk::kMaxGalleries;
  static constexpr int kMaxGallerySections = 1000;

  // What has been added (for the course builder's tests and the tools).
  int NumVertices() const;
  int NumTriangles() const;
  int PatchWidth() const;

protected:
  virtual float GetPositionScale() { return 1.0f; }

  // The fields the Parts name, then the library's state. Copies share the
  // state, as copies of the closed libraries' classes share what their
  // pointers point at.
  uint32_t m_lib[6] = {};
  int32_t m_polyIndexSize = 4;
  bool m_computeNormals = true;
  float m_extents[6] = {};  // min x, min y, min z, max x, max y, max z
  std::shared_ptr<CourseCompilerState> m_state;
};

class GameCompiler : public CourseCompiler {
public:
  // See CourseCompiler; the position scale starts at 1.
  GameCompiler(GUID* course, float minX, float minZ, float maxX, float maxZ, const char* name, int patchWidth)
      : CourseCompiler(course, minX, minZ, maxX, maxZ, name, patchWidth) {}
  GameCompiler(const GameCompiler&) = default;
  GameCompiler& operator=(const GameCompiler&) = default;
  ~GameCompiler() override;

  bool IsGameCompiler() const override { return true; }
  // Points reach a game compiler in course space already.
  void TranslatePoint(float&, float&, float&) override {}
  void TranslatePoint(Point3DClass*) override {}
  // The factor from designer units to course units, kept in the course.
  float GetPositionScale() override { return m_positionScale; }
  void SetScale(float scale) { m_positionScale = scale; }

private:
  float m_positionScale = 1.0f;
};
