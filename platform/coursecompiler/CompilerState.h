// What a course compiler has collected, shared by the compiler's operations
// (CourseCompiler.cpp) and the writer that lays the course out
// (CourseWriter.cpp). Not for other users.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Types.h"
#include "shared/CourseData.h"
#include "shared/CompiledCourse.h"
#include "shared/Gallery.h"

// One library the course uses, read once when it is first named.
struct CompilerLibrary {
  GUID guid{};
  bool read = false;  // its file was found and passed the reader's checks
  std::string name;
  int numTextures = 0;
  std::vector<tagCourseTexture> textures;  // library and slot fields not yet set
  int numSkyDomes = 0;
  // Per tree: the extents of its high level of detail (min x, y, z, max x,
  // y, z); valid[i] false when the tree's object could not be read.
  std::vector<std::array<float, 6>> treeExtents;
  std::vector<bool> treeValid;
  int highestTextureUsed = -1;
  // Whether a tree of it was asked for although the file could not be read
  // (told once, not once a tree).
  bool unreadTreesTold = false;
};

struct CompilerTriangle {
  uint32_t v[3];         // indices into CourseCompilerState::vertices
  uint16_t library;      // slot in CourseCompilerState::libraries
  uint16_t texture;      // texture index in that library
};

struct CompilerTree {
  float x, y, z;
  float angle;
  int32_t treeIndex;
  int16_t library;
  float box[6];  // min x, y, z, max x, y, z
};

struct CompilerGallery {
  bool added = false;
  std::vector<GallerySection> sections;
};

struct CourseCompilerState {
  GUID guid{};
  std::string name;
  int patchWidth = 2000;
  float area[4] = {};  // the course rectangle in course space: min x, min z, max x, max z
  float positionScale = 1.0f;

  std::vector<TerrainVertex> vertices;
  std::vector<float> normals;  // three per vertex
  std::vector<CompilerTriangle> triangles;
  std::vector<CompilerLibrary> libraries;
  std::vector<CompilerTree> trees;
  bool hasPositionFile = false;
  std::vector<uint8_t> positionFile;
  bool hasSituationFile = false;
  std::vector<uint8_t> situationFile;
  bool hasPanorama = false;
  int16_t panoramaLibrary = 0;
  int16_t panoramaSkyDomes = 0;
  std::array<CompilerGallery, qzk::kMaxGalleries> galleries;
};

// Lays the course out and returns its bytes; false, with a log entry, when
// it does not fit the format's limits. `progress` may be null.
bool BuildCourseFile(const CourseCompilerState& state, std::vector<uint8_t>& file, void (*progress)(int));
