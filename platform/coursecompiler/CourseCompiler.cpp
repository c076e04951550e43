/*
 * Gathers terrain, trees, a panorama, galleries and two attached files in memory, then has
 * BuildCourseFile turn them into the bytes of one course file. The adding methods check their
 * input, refuse bad input with false, and store the rest in one CourseCompilerState. Terrain and
 * trees name a library by GUID; LibrarySlot turns it into a small slot number and reads the
 * library the first time. Positions pass through TranslatePoint, so what is stored lies in course
 * space. Index size and normal mode apply to later AddTerrainPolys calls, AssignTextureCoords
 * belongs after the last of those, and AddGallery must come before AddGallerySection. Write runs
 * Compile and saves its result.
 */
#include "platform/coursecompiler/CourseCompiler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/assettools/Log.h"
#include "platform/coursecompiler/CompilerState.h"
#include "platform/coursedata/LibraryC.h"
#include "platform/util/Guid.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace {

// The library file's textures, trees and sky domes, as the course needs them.
CompilerLibrary ReadLibrary(const GUID& guid) {
  // The guid is set before any early return, so a library that fails to load still gets a slot
  // that LibrarySlot finds again. Its file is then not tried a second time, and `read` stays false
  // for the callers that need its contents.
  CompilerLibrary library;
  library.guid = guid;
  const std::string path = RegisteredLibraryPath(guid);
  if (path.empty()) {
    Error(FormatC("Unable to find the library %s in the registry: its textures get no render properties",
                  CGUIDUtils::ToString(guid).c_str())
              .c_str());
    return library;
  }
  LibraryC reader;
  if (!reader.Open(path.c_str())) {
    Error(FormatC("Unable to read the library %s (%s): %s", CGUIDUtils::ToString(guid).c_str(), path.c_str(),
                  reader.GetError().c_str())
              .c_str());
    return library;
  }
  library.read = true;
  library.name = reader.Name();
  // The smallest of three counts wins, so the loop below has a texture entry and a name for each
  // index it reads. With 12 in the header, 11 table entries and 12 names, the count goes 12, then
  // min(12, 11 - 1) = 10, then stays 10.
  library.numTextures = std::max(0, static_cast<int>(reader.Header().m_numTextures));
  // The texture table has one entry more (out of bounds) than there are textures.
  library.numTextures = std::min(library.numTextures, std::max(0, reader.TextureEntryCount() - 1));
  library.numTextures = std::min(library.numTextures, reader.RecordCount(libfile::kTextureNames));
  for (int i = 0; i < library.numTextures; ++i) {
    tagCourseTexture t{};
    const LibTextureRecord record = reader.TextureRecord(i);
    static_assert(sizeof(t.m_renderProps) == sizeof(record.m_renderProps));
    std::memcpy(t.m_renderProps, &record.m_renderProps, sizeof(t.m_renderProps));
    t.m_typeWord = reader.LieRecord(i, 0).m_typeWord;
    const std::span<const uint8_t> name = reader.Payload(libfile::kTextureNames, i);
    // The length is bounded by the payload, because a stored name may fill it without a
    // terminating zero.
    const size_t length = strnlen(reinterpret_cast<const char*>(name.data()), name.size());
    CopyNameField(t.m_name, std::string_view(reinterpret_cast<const char*>(name.data()), length));
    library.textures.push_back(t);
  }
  // An unreadable tree still adds an entry to both lists, so that a tree index means the same in
  // the library file and in treeExtents and treeValid.
  const int numTrees = reader.RecordCount(libfile::kTreesHigh);
  for (int i = 0; i < numTrees; ++i) {
    const std::span<const uint8_t> bytes = reader.Payload(libfile::kTreesHigh, i);
    std::array<float, 6> extents{};
    // The check has to come before the copy, which takes kHeadSize bytes from the payload. Only
    // the head is copied, since the extents are all that is needed from the object.
    const bool valid = CheckStoredPolyObject(bytes.data(), bytes.size());
    if (valid) {
      tagPolyObject head;
      std::memcpy(static_cast<void*>(&head), bytes.data(), tagPolyObject::kHeadSize);
      extents = {head.m_minX, head.m_minY, head.m_minZ, head.m_maxX, head.m_maxY, head.m_maxZ};
    }
    library.treeExtents.push_back(extents);
    library.treeValid.push_back(valid);
  }
  library.numSkyDomes = std::max(0, static_cast<int>(reader.RecordCount(libfile::kSkyDomes)));
  return library;
}

// Looks at the position only; texture coordinates are not tested.
bool IsFinite(const TerrainVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// (q - p) x (r - p): points up for a triangle that runs clockwise seen from
// above with x to the right and z upwards.
void FaceNormal(const TerrainVertex& p, const TerrainVertex& q, const TerrainVertex& r, float n[3]) {
  // Example: p (0,0,0), q (0,0,1), r (1,0,0) gives a = (0,0,1), b = (1,0,0) and n = (0,1,0), which
  // is up. The result is not normalised: its length is twice the triangle's area, so larger
  // triangles weigh more where normals are summed.
  const double ax = q.x - p.x, ay = q.y - p.y, az = q.z - p.z;
  const double bx = r.x - p.x, by = r.y - p.y, bz = r.z - p.z;
  n[0] = static_cast<float>(ay * bz - az * by);
  n[1] = static_cast<float>(az * bx - ax * bz);
  n[2] = static_cast<float>(ax * by - ay * bx);
}

// A null or empty path gives false without touching `bytes`.
bool ReadFileBytes(const char* path, std::vector<uint8_t>& bytes) {
  return path && *path && tpath::ReadWholeFile(path, bytes) == tpath::ReadStatus::Ok;
}

}  // namespace

CourseCompiler::CourseCompiler(GUID* course, float minX, float minZ, float maxX, float maxZ, const char* name,
                               int patchWidth)
    : m_state(std::make_shared<CourseCompilerState>()) {
  // The layout is min x, y, z, then max x, y, z. Slots 1 and 4, the heights, are not set here
  // because the rectangle has none.
  m_extents[0] = minX;
  m_extents[2] = minZ;
  m_extents[3] = maxX;
  m_extents[5] = maxZ;
  CourseCompilerState& s = *m_state;
  if (course) s.guid = *course;
  // Keeps at most 39 characters; a null name becomes an empty one.
  s.name = name ? std::string(name, strnlen(name, 39)) : std::string();
  if (patchWidth <= 0) patchWidth = kDefaultPatchWidth;
  if (patchWidth > kMaxPatchWidth) {
    Error(FormatC("The patch width %d is more than the course format holds; %d is used", patchWidth, kMaxPatchWidth)
              .c_str());
    patchWidth = kMaxPatchWidth;
  }
  s.patchWidth = patchWidth;
  // Both kinds of compiler work in course space, where the rectangle's
  // minimum corner is the origin.
  const float width = maxX - minX, depth = maxZ - minZ;
  s.area[0] = 0.0f;
  s.area[1] = 0.0f;
  // A rectangle from x = 100 to 1100 becomes 0 to 1000. A reversed, empty or non-finite side
  // becomes 0, which AssignTextureCoords tests for before it divides.
  s.area[2] = std::isfinite(width) && width > 0.0f ? width : 0.0f;
  s.area[3] = std::isfinite(depth) && depth > 0.0f ? depth : 0.0f;
}

CourseCompiler::~CourseCompiler() = default;

GameCompiler::~GameCompiler() = default;

// Moves the point so that the rectangle's minimum corner becomes the origin: with a minimum x of
// 100, x = 150 becomes 50. The height is left as it is, and nothing is scaled.
void CourseCompiler::TranslatePoint(float& x, float&, float& z) {
  x -= m_extents[0];
  z -= m_extents[2];
}

void CourseCompiler::TranslatePoint(Point3DClass* point) {
  if (!point) return;
  float x, y, z;
  point->FloatXYZ(x, y, z);
  TranslatePoint(x, y, z);
  point->SetCoordXYZ(x, y, z);
}

// Returns the old size so that a caller can put it back. The value is not checked here;
// AddTerrainPolys refuses anything but 2 or 4.
int CourseCompiler::SetPolyIndexSize(int size) {
  const int previous = m_polyIndexSize;
  m_polyIndexSize = size;
  return previous;
}

// Affects only later AddTerrainPolys calls; normals already stored are not computed again. Returns
// the old setting so that it can be restored.
bool CourseCompiler::ComputeNormals(bool on) {
  const bool previous = m_computeNormals;
  m_computeNormals = on;
  return previous;
}

// Counts vertices that no triangle uses as well, whereas NumTriangles leaves out the triangles
// dropped for a repeated corner.
int CourseCompiler::NumVertices() const { return static_cast<int>(m_state->vertices.size()); }
int CourseCompiler::NumTriangles() const { return static_cast<int>(m_state->triangles.size()); }
int CourseCompiler::PatchWidth() const { return m_state->patchWidth; }

namespace {
// The slot of a library, read and added when it is new; null names the
// first. -1 when there is none or every slot is taken.
int LibrarySlot(CourseCompilerState& state, const GUID* library) {
  std::vector<CompilerLibrary>& libraries = state.libraries;
  if (!library) return libraries.empty() ? -1 : 0;
  // The search comes before the limit check, so a known library is still found when all slots are
  // taken.
  for (size_t i = 0; i < libraries.size(); ++i)
    if (libraries[i].guid == *library) return static_cast<int>(i);
  if (libraries.size() >= static_cast<size_t>(qzk::kMaxLibraries)) return -1;
  // Growing the vector can move its elements, so references to a library must be taken after this
  // call, as the callers do.
  libraries.push_back(ReadLibrary(*library));
  return static_cast<int>(libraries.size()) - 1;
}
}  // namespace

// All checks run before the first vertex is stored, so a refused batch leaves no partial terrain
// behind. A library named for the first time by such a batch does keep its slot.
bool CourseCompiler::AddTerrainPolys(int texture, GUID* library, int numVertices, const TerrainVertex* vertices,
                                     int numTriangles, const void* indices) {
  auto refuse = [](const std::string& why) {
    Error(("AddTerrainPolys: " + why).c_str());
    return false;
  };
  if (numVertices < 0 || numTriangles < 0)
    return refuse(FormatC("negative counts (%d vertices, %d triangles)", numVertices, numTriangles));
  if ((numVertices > 0 && !vertices) || (numTriangles > 0 && !indices)) return refuse("no vertices or indices given");
  if (m_polyIndexSize != 2 && m_polyIndexSize != 4)
    return refuse(FormatC("the index size %d is neither 2 nor 4", m_polyIndexSize));
  // Triangles store the texture index in 16 bits.
  if (texture < 0 || texture > 0xFFFF) return refuse(FormatC("the texture index %d is out of range", texture));
  CourseCompilerState& s = *m_state;
  // Keeps the total within a signed 32-bit int, so NumVertices can return it and `base` plus an
  // index cannot wrap.
  if (s.vertices.size() + static_cast<size_t>(numVertices) > 0x7FFFFFFF)
    return refuse("the course holds too many vertices");
  if (!library && s.libraries.empty()) return refuse("no library given");
  const int slot = LibrarySlot(s, library);
  if (slot < 0) return refuse(FormatC("the course uses more than %d libraries", kMaxLibraries));

  std::vector<uint32_t> corners(static_cast<size_t>(numTriangles) * 3);
  for (size_t i = 0; i < corners.size(); ++i) {
    uint32_t index;
    // The caller's buffer is read with memcpy because a void pointer promises no alignment. Both
    // widths end up as 32-bit values, so the code below handles a single format.
    if (m_polyIndexSize == 2) {
      uint16_t narrow;
      std::memcpy(&narrow, static_cast<const uint8_t*>(indices) + 2 * i, sizeof(narrow));
      index = narrow;
    } else {
      std::memcpy(&index, static_cast<const uint8_t*>(indices) + 4 * i, sizeof(index));
    }
    // The cast is sound because negative counts were refused above; with 0 vertices each index
    // fails. Dividing by 3 turns a corner number into a triangle number: corner 7 is in triangle
    // 2.
    if (index >= static_cast<uint32_t>(numVertices))
      return refuse(FormatC("triangle %zu uses vertex %u of %d", i / 3, index, numVertices));
    corners[i] = index;
  }
  for (int i = 0; i < numVertices; ++i)
    if (!IsFinite(vertices[i])) return refuse(FormatC("vertex %d has a position that is not a number", i));

  // Indices in a batch start at 0, while stored triangles count over the whole course. With 100
  // vertices present, index 2 becomes 102.
  const uint32_t base = static_cast<uint32_t>(s.vertices.size());
  for (int i = 0; i < numVertices; ++i) {
    TerrainVertex v = vertices[i];
    TranslatePoint(v.x, v.y, v.z);
    s.vertices.push_back(v);
  }
  // Normals are summed for this batch alone. Vertices at the same position in another call are
  // separate records, so shading is not smoothed across batches.
  std::vector<float> normals(static_cast<size_t>(numVertices) * 3, 0.0f);
  std::vector<bool> hasNormal(static_cast<size_t>(numVertices), false);
  for (int t = 0; t < numTriangles; ++t) {
    const uint32_t* c = &corners[static_cast<size_t>(t) * 3];
    // A triangle that names a vertex twice has no area and is dropped, without failing the batch.
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
    s.triangles.push_back(CompilerTriangle{{base + c[0], base + c[1], base + c[2]}, static_cast<uint16_t>(slot),
                                           static_cast<uint16_t>(texture)});
    float n[3];
    FaceNormal(s.vertices[base + c[0]], s.vertices[base + c[1]], s.vertices[base + c[2]], n);
    for (int k = 0; k < 3; ++k) {
      float* target = &normals[static_cast<size_t>(c[k]) * 3];
      // With m_computeNormals on, a vertex sums the normals of all its triangles, weighted by
      // area. With it off, it takes the normal of the first triangle that uses it and ignores
      // later ones.
      if (m_computeNormals || !hasNormal[c[k]])
        for (int a = 0; a < 3; ++a) target[a] += n[a];
      hasNormal[c[k]] = true;
    }
  }
  for (int i = 0; i < numVertices; ++i) {
    float* n = &normals[static_cast<size_t>(i) * 3];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Vertices without a usable sum, such as those no triangle uses or whose length overflows,
    // point straight up instead of being divided by zero or infinity.
    if (length > 0.0f && std::isfinite(length)) {
      for (int a = 0; a < 3; ++a) n[a] /= length;
    } else {
      n[0] = 0.0f;
      n[1] = 1.0f;
      n[2] = 0.0f;
    }
  }
  // Keeps the normals parallel to the vertices: those of vertex i start at 3 * i.
  s.normals.insert(s.normals.end(), normals.begin(), normals.end());
  CompilerLibrary& lib = s.libraries[static_cast<size_t>(slot)];
  lib.highestTextureUsed = std::max(lib.highestTextureUsed, texture);
  return true;
}

// Spreads the second coordinate pair over the whole course: on a width of 1000, x = 250 gives u2 =
// 0.25. Vertices outside the rectangle get values outside 0 to 1. Only vertices already added are
// set.
void CourseCompiler::AssignTextureCoords() {
  CourseCompilerState& s = *m_state;
  const float width = s.area[2] - s.area[0], depth = s.area[3] - s.area[1];
  for (TerrainVertex& v : s.vertices) {
    v.u2 = width > 0.0f ? (v.x - s.area[0]) / width : 0.0f;
    v.v2 = depth > 0.0f ? (v.z - s.area[1]) / depth : 0.0f;
  }
}

// The locator only marks a place; the object planted there is the library's tree `treeIndex`,
// whose stored extents give the box.
bool CourseCompiler::Add3DObject(tagPolyObject* locator, tagPolyObject* /*second*/, float angle, int treeIndex,
                                 GUID* library) {
  if (!locator) {
    Error("Add3DObject: no locator object");
    return false;
  }
  CourseCompilerState& s = *m_state;
  if (!library && s.libraries.empty()) {
    Error("Add3DObject: no library given");
    return false;
  }
  const int slot = LibrarySlot(s, library);
  if (slot < 0) {
    Error(FormatC("Add3DObject: the course uses more than %d libraries", kMaxLibraries).c_str());
    return false;
  }
  CompilerLibrary& lib = s.libraries[static_cast<size_t>(slot)];
  if (!lib.read) {
    if (!lib.unreadTreesTold)
      Error(FormatC("Add3DObject: the library %s cannot be read (see above); none of its trees is planted",
                    CGUIDUtils::ToString(lib.guid).c_str())
                .c_str());
    // Set after the first message, so a course with many trees of an unreadable library logs this
    // once.
    lib.unreadTreesTold = true;
    return false;
  }
  // The range test must come first, since treeValid is indexed with the same number and has the
  // same length as treeExtents.
  if (treeIndex < 0 || static_cast<size_t>(treeIndex) >= lib.treeExtents.size() ||
      !lib.treeValid[static_cast<size_t>(treeIndex)]) {
    Error(FormatC("Add3DObject: the library %s has no readable tree %d", CGUIDUtils::ToString(lib.guid).c_str(),
                  treeIndex)
              .c_str());
    return false;
  }
  CompilerTree tree{};
  // The tree stands at the centre of the locator's footprint, on its lowest point: x from 10 to 14
  // plants it at 12.
  tree.x = 0.5f * (locator->m_minX + locator->m_maxX);
  tree.y = locator->m_minY;
  tree.z = 0.5f * (locator->m_minZ + locator->m_maxZ);
  TranslatePoint(tree.x, tree.y, tree.z);
  // Tested after the translation, so a non-finite locator extent or course corner is caught too.
  if (!std::isfinite(tree.x) || !std::isfinite(tree.y) || !std::isfinite(tree.z) || !std::isfinite(angle)) {
    Error("Add3DObject: the locator's position or the angle is not a number");
    return false;
  }
  tree.angle = angle;
  tree.treeIndex = treeIndex;
  tree.library = static_cast<int16_t>(slot);
  // A box that holds the tree whatever its rotation, so that copying a
  // rotation never leaves it wrong.
  const std::array<float, 6>& e = lib.treeExtents[static_cast<size_t>(treeIndex)];
  // The radius is the distance from the tree's own origin to its farthest footprint corner.
  // Extents of x -3 to 1 and z -4 to 2 give 5, from the corner (-3, -4). Turning about the
  // vertical axis cannot leave that circle, and heights do not change, so y uses the extents
  // directly.
  float radius = 0.0f;
  for (float x : {e[0], e[3]})
    for (float z : {e[2], e[5]}) radius = std::max(radius, std::sqrt(x * x + z * z));
  tree.box[0] = tree.x - radius;
  tree.box[1] = tree.y + e[1];
  tree.box[2] = tree.z - radius;
  tree.box[3] = tree.x + radius;
  tree.box[4] = tree.y + e[4];
  tree.box[5] = tree.z + radius;
  s.trees.push_back(tree);
  return true;
}

// A course holds one panorama, so a later successful call replaces the earlier one. A refused call
// leaves the earlier one in place.
bool CourseCompiler::AddPanorama(GUID* library) {
  CourseCompilerState& s = *m_state;
  if (!library && s.libraries.empty()) {
    Error("AddPanorama: no library given");
    return false;
  }
  const int slot = LibrarySlot(s, library);
  if (slot < 0 || !s.libraries[static_cast<size_t>(slot)].read) {
    Error("AddPanorama: the library cannot be read; the course has no panorama");
    return false;
  }
  s.hasPanorama = true;
  s.panoramaLibrary = static_cast<int16_t>(slot);
  // Capped at 0x7FFF because the field is a signed 16-bit number.
  s.panoramaSkyDomes = static_cast<int16_t>(std::min(s.libraries[static_cast<size_t>(slot)].numSkyDomes, 0x7FFF));
  return true;
}

bool CourseCompiler::SetPositionFileIni(const char* path) {
  CourseCompilerState& s = *m_state;
  // A failed read also discards a file set earlier, so the flag and the bytes agree. Unlike
  // SetSituationFile, this logs nothing; the caller learns of it from the result alone.
  s.hasPositionFile = ReadFileBytes(path, s.positionFile);
  if (!s.hasPositionFile) s.positionFile.clear();
  return s.hasPositionFile;
}

bool CourseCompiler::SetSituationFile(const char* path) {
  CourseCompilerState& s = *m_state;
  // As with the position file, failure drops what an earlier call had stored.
  s.hasSituationFile = ReadFileBytes(path, s.situationFile);
  if (!s.hasSituationFile) {
    s.situationFile.clear();
    Error(FormatC("Unable to read the situation file %s", path ? path : "").c_str());
  }
  return s.hasSituationFile;
}

bool CourseCompiler::AddGallery(int gallery, int numSections) {
  if (gallery < 0 || gallery >= kMaxGalleries || numSections < 0 || numSections > kMaxGallerySections) {
    Error(FormatC("AddGallery: gallery %d with %d sections is out of range", gallery, numSections).c_str());
    return false;
  }
  CompilerGallery& g = m_state->galleries[static_cast<size_t>(gallery)];
  g.added = true;
  // Adding a gallery again discards its earlier sections. Sections hold default records until
  // AddGallerySection fills them, and a count of 0 is accepted.
  g.sections.assign(static_cast<size_t>(numSections), GallerySection());
  return true;
}

bool CourseCompiler::AddGallerySection(int gallery, int section, const GallerySection& record) {
  // The range tests stand before the array access in the same condition, so a bad gallery number
  // is not used as an index.
  if (gallery < 0 || gallery >= kMaxGalleries || !m_state->galleries[static_cast<size_t>(gallery)].added) {
    Error(FormatC("AddGallerySection: gallery %d was not added", gallery).c_str());
    return false;
  }
  CompilerGallery& g = m_state->galleries[static_cast<size_t>(gallery)];
  if (section < 0 || static_cast<size_t>(section) >= g.sections.size()) {
    Error(FormatC("AddGallerySection: gallery %d has no section %d", gallery, section).c_str());
    return false;
  }
  // Overwrites the record, so sections may be filled in any order and set more than once.
  g.sections[static_cast<size_t>(section)] = record;
  return true;
}

bool CourseCompiler::Write(const char* path, CompileProgressCallback progress) {
  if (!path || !*path) {
    Error("Unable to write the course: no file name");
    return false;
  }
  std::vector<uint8_t> file;
  // The whole course is built in memory first, so a course that cannot be built leaves an existing
  // file at the path untouched. Compile has already logged the failure.
  if (!Compile(path, file, progress)) return false;
  if (!WriteFileAtomically(path, file.data(), file.size())) {
    Error(FormatC("Unable to write the course %s: %s", path, std::strerror(errno)).c_str());
    return false;
  }
  return true;
}

bool CourseCompiler::Compile(const char* name, std::vector<uint8_t>& file, CompileProgressCallback progress) {
  // The scale is fetched at each compile, so the writer sees the value in force now. `name` serves
  // only the log message, and the collected state is passed as const, so it can be compiled again.
  m_state->positionScale = GetPositionScale();
  if (!BuildCourseFile(*m_state, file, progress)) {
    Error(FormatC("The course %s was not written", name ? name : "").c_str());
    return false;
  }
  return true;
}
