// The extra data of a written course: reflection, lighting and coastline
// sections (docs/qzk-format.md, sections 5 to 7), computed from the course or
// taken from the files that cache them in their folders, one file a patch.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/coursecompiler/CourseSections.h"
#include "platform/coursecompiler/VertexLighting.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "shared/CourseExtraData.h"

namespace {

// One kind of extra data.
struct ExtraDataKind {
  // Passed to PutCourseExtraData to pick the section of the course that is replaced, while tag
  // goes into the section's own bytes through MakeExtraDataSection.
  int section;
  uint32_t tag;
  const char* name;    // "reflection", "lighting", "coastline"
  const char* prefix;  // of its cache files: prefix + "%08i.dat"
  // What is wrong with one patch's data of this course, "" when sound.
  std::function<std::string(const CourseManager&, int patch, std::span<const uint8_t>)> problem;
  // The data of every patch (empty: none); null when the compiler does not compute it.
  std::function<std::vector<std::vector<uint8_t>>(CourseManager&)> compute;
};

// The patch number is the only link between a cache file and its patch: patch 12 reads and writes
// the file whose name is the prefix followed by 00000012.dat.
std::string CacheFile(const std::string& folder, const ExtraDataKind& kind, int patch) {
  return ExtraDataFileName(folder, kind.prefix, patch);
}

void Log(const std::string& text) { Error(text.c_str(), false); }

// Copies the value's bytes as they lie in memory, so T must be a plain type without pointers, and
// its layout becomes part of the stored data.
template <class T>
void Append(std::vector<uint8_t>& out, const T& value) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// p is not checked: it must be from 0 to PatchCount() - 1. The reference points into the course's
// own table and ends with the course.
const tagPatch& PatchOf(const CourseManager& course, int p) { return course.GetPatchTablePtr()[p]; }

// --- reflection

std::vector<std::vector<uint8_t>> ComputeReflection(CourseManager& course) {
  // One entry a patch, indexed by patch number. An entry left empty means "no data" to
  // GenerateExtraData, so every early continue below is a valid result.
  std::vector<std::vector<uint8_t>> data(static_cast<size_t>(course.PatchCount()));
  for (int p = 0; p < course.PatchCount(); ++p) {
    course.LoadAPatch(p);
    tagPolyObject* poly = PatchOf(course, p).PolyObject();
    if (!poly) continue;
    std::vector<tagReflectionWater> surfaces;
    for (int g = 0; g < poly->m_numGroups; ++g) {
      const tagPolyGroup& group = *poly->Group(g);
      // Cut to the low 16 bits, the same part of m_texture that ReflectionProblem compares when
      // the data is read back.
      const uint16_t texture = static_cast<uint16_t>(group.m_texture);
      const uint32_t flags = course.GetRenderProps(texture);
      // A group counts when it has at least one of the water flags and is not marked
      // non-reflective. The test for points also guards points[0] and the division by m_numPoints
      // below.
      if ((flags & qzk::kReflectiveWater) == 0 || (flags & TextureRenderFlags::kNonReflective) != 0 || group.m_numPoints <= 0)
        continue;
      tagReflectionWater w{};
      w.m_texture = texture;
      w.m_group = static_cast<uint16_t>(g);
      w.m_waterFlags = flags & qzk::kReflectiveWater;
      w.m_numTriangles = static_cast<uint32_t>(group.m_numPolys);
      const TerrainVertex* points = poly->GetPoints(g);
      // Summed as double, so that adding many float heights does not lose the small differences
      // between them.
      double level = 0;
      const float first[3] = {points[0].x, points[0].y, points[0].z};
      // The box starts at the first point rather than at zero; otherwise a surface lying wholly at
      // x = 500 to 600 would get a box from 0 to 600.
      for (int a = 0; a < 3; ++a) w.m_min[a] = w.m_max[a] = first[a];
      for (int i = 0; i < group.m_numPoints; ++i) {
        const float at[3] = {points[i].x, points[i].y, points[i].z};
        for (int a = 0; a < 3; ++a) {
          // Packed fields: compared by value, not through std::min's references.
          if (at[a] < w.m_min[a]) w.m_min[a] = at[a];
          if (at[a] > w.m_max[a]) w.m_max[a] = at[a];
        }
        level += points[i].y;
      }
      // The level is the plain mean over the points, whatever the size of their triangles: heights
      // 10, 10 and 13 give 11.
      w.m_level = static_cast<float>(level / group.m_numPoints);
      surfaces.push_back(w);
    }
    // A patch without water stays an empty entry instead of a record with a count of 0, so it is
    // not counted as having data and gets no cache file.
    if (surfaces.empty()) continue;
    std::vector<uint8_t>& out = data[static_cast<size_t>(p)];
    // The layout is a 32-bit count followed by the records back to back; ReflectionProblem finds
    // record i at sizeof(count) + sizeof(w) * i.
    Append(out, static_cast<uint32_t>(surfaces.size()));
    for (const tagReflectionWater& w : surfaces) Append(out, w);
  }
  return data;
}

std::string ReflectionProblem(const CourseManager& course, int p, std::span<const uint8_t> bytes) {
  const tagPatch& patch = PatchOf(course, p);
  // This has to come first: the loop below reads the count and the records, and uses m_group as an
  // index, without bounds checks of its own.
  std::string problem = ReflectionDataProblem(bytes, patch.m_numGroups, course.GetNumTextures());
  if (!problem.empty()) return problem;
  // Cached data of another course names textures its groups do not have.
  const tagPolyObject* poly = patch.PolyObject();
  uint32_t count;
  std::memcpy(&count, bytes.data(), sizeof(count));
  for (uint32_t i = 0; i < count; ++i) {
    tagReflectionWater w;
    // Copied out because the records follow a 4-byte count in a plain byte buffer and need not be
    // aligned for the struct.
    std::memcpy(&w, bytes.data() + sizeof(count) + sizeof(w) * i, sizeof(w));
    if (!poly || (poly->Group(w.m_group)->m_texture & 0xFFFF) != w.m_texture)
      return FormatC("surface %u names texture %u, which group %u does not have", i, w.m_texture, w.m_group);
  }
  return "";
}

// --- lighting

// A position as a hash key; -0 and +0 are one position.
struct PositionKey {
  uint32_t bits[3];
  // Compares bits, in step with the hash. Two corners share a normal only when their coordinates
  // are exactly equal; the slightest difference makes two positions.
  bool operator==(const PositionKey&) const = default;
};
struct PositionHash {
  // Each coordinate is mixed in before the next multiplication, so the order of x, y and z matters
  // to the result. The last shift folds high bits into the low ones, which a hash table may use
  // alone to pick its bucket.
  size_t operator()(const PositionKey& k) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t b : k.bits) h = (h ^ b) * 0xFF51AFD7ED558CCDull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
PositionKey KeyOf(const TerrainVertex& v) {
  PositionKey key{};
  // -0.0f == 0.0f holds although their bits differ (0x80000000 and 0), so the comparison swaps
  // either zero for +0 before the bits are taken.
  const float at[3] = {v.x == 0.0f ? 0.0f : v.x, v.y == 0.0f ? 0.0f : v.y, v.z == 0.0f ? 0.0f : v.z};
  std::memcpy(key.bits, at, sizeof(key.bits));
  return key;
}

// Every terrain vertex of a patch in its order: group by group.
template <class Visit>
void ForEachVertex(tagPolyObject& poly, Visit visit) {
  for (int g = 0; g < poly.m_numGroups; ++g) {
    const TerrainVertex* points = poly.GetPoints(g);
    for (int i = 0; i < poly.Group(g)->m_numPoints; ++i) visit(points[i]);
  }
}

std::vector<std::vector<uint8_t>> ComputeLighting(CourseManager& course) {
  // The normal at a position is the sum of the face normals of every terrain
  // triangle of the course with a corner there, so patches and groups meet
  // without a seam.
  std::unordered_map<PositionKey, VectorC, PositionHash> normals;
  // This pass must cover the whole course before any vertex is lit: a corner on a patch border
  // also collects faces from the neighbouring patches, which may come later in the table.
  for (int p = 0; p < course.PatchCount(); ++p) {
    course.LoadAPatch(p);
    tagPolyObject* poly = PatchOf(course, p).PolyObject();
    if (!poly) continue;
    for (int g = 0; g < poly->m_numGroups; ++g) {
      const TerrainVertex* points = poly->GetPoints(g);
      const tagPolyTriangle* triangles = poly->GetPolys(g);
      for (int t = 0; t < poly->Group(g)->m_numPolys; ++t) {
        // The triangle's indices count from the start of its own group's points, not from the
        // start of the patch.
        const TerrainVertex* c[3] = {&points[triangles[t].v[0]], &points[triangles[t].v[1]], &points[triangles[t].v[2]]};
        auto at = [](const TerrainVertex* v) { return VectorC(v->x, v->y, v->z); };
        // Clockwise seen from above: (v1 - v0) x (v2 - v0) points up; larger faces weigh more.
        const VectorC n = Cross(at(c[1]) - at(c[0]), at(c[2]) - at(c[0]));
        // The cross product is as long as twice the triangle's area. Corners (0,0,0), (0,0,1),
        // (1,0,0) give (0,1,0); with sides of 10 they give (0,100,0), which weighs a hundred times
        // as much in the sum.
        for (const TerrainVertex* v : c) {
          // try_emplace starts a new position at zero and returns the running sum of one already
          // met, so one lookup serves both cases.
          VectorC& sum = normals.try_emplace(KeyOf(*v), 0.0f, 0.0f, 0.0f).first->second;
          sum = sum + n;
        }
      }
    }
  }
  std::vector<std::vector<uint8_t>> data(static_cast<size_t>(course.PatchCount()));
  for (int p = 0; p < course.PatchCount(); ++p) {
    tagPolyObject* poly = PatchOf(course, p).PolyObject();
    if (!poly || PatchOf(course, p).m_numVertices == 0) continue;
    std::vector<uint8_t>& out = data[static_cast<size_t>(p)];
    const uint32_t numVertices = PatchOf(course, p).m_numVertices;
    // The count leads the data, and LightingProblem later has it checked against the patch's
    // m_numVertices.
    Append(out, numVertices);
    // The colours carry no index: a colour belongs to its vertex by place alone, so this order
    // must stay that of the patch's vertices.
    ForEachVertex(*poly, [&](const TerrainVertex& v) {
      auto it = normals.find(KeyOf(v));
      // A vertex that no triangle uses has no entry and is lit with a zero normal. Other sums are
      // passed on at their full length, not scaled to 1 here.
      const VectorC normal = it == normals.end() ? VectorC(0.0f, 0.0f, 0.0f) : it->second;
      Append(out, ltLightVertex(VectorC(v.x, v.y, v.z), normal, 0xFFFFFFFFu));
    });
  }
  return data;
}

// The vertex count is the only thing of the course this check sees. It cannot tell which lights
// the cached colours were computed with.
std::string LightingProblem(const CourseManager& course, int p, std::span<const uint8_t> bytes) {
  return LightingDataProblem(bytes, PatchOf(course, p).m_numVertices);
}

// Takes the course and the patch only to fit ExtraDataKind::problem; the bytes are judged by
// themselves.
std::string CoastlineProblem(const CourseManager&, int, std::span<const uint8_t> bytes) {
  return CoastlineDataProblem(bytes);
}

// The common road of the three: the data computed anew (and stored in the
// folder when there is one) or read from the folder's files, then put into
// the course held in `courseFile`, which the log calls `path`.
bool GenerateExtraData(const ExtraDataKind& kind, std::vector<uint8_t>& courseFile, const std::string& path,
                       const char* folderPath, bool recalculate) {
  const std::string folder = folderPath ? folderPath : "";
  // A kind whose compute is null tests false here, so a request to recalculate it falls back to
  // reading the folder's files.
  const bool compute = recalculate && kind.compute;
  if (recalculate && !kind.compute)
    Log(FormatC("The %s data of %s is made by the course builder: the files in %s are used as they are.", kind.name,
                path.c_str(), folder.c_str()));
  // Computing works without a folder and merely skips the caching; reading has no other source, so
  // it stops here.
  if (!compute && folder.empty()) {
    Log(FormatC("No %s data folder is set: %s gets no %s data.", kind.name, path.c_str(), kind.name));
    return false;
  }
  std::vector<std::vector<uint8_t>> data;
  int patches = 0;
  {
    // The course is open only within this block and is gone before courseFile gets its new
    // section; data and patches are declared outside because they are needed afterwards.
    CourseManager course(nullptr);
    if (!course.InitFromBytes(courseFile, true)) {
      Log(FormatC("No %s data was added to %s: %s", kind.name, path.c_str(), course.GetError().c_str()));
      return false;
    }
    patches = course.PatchCount();
    if (compute) {
      data = kind.compute(course);
    } else {
      data.resize(static_cast<size_t>(patches));
      for (int p = 0; p < patches; ++p) {
        const std::string file = CacheFile(folder, kind, p);
        // A missing file is normal and not logged, since patches without data have none. The patch
        // keeps its empty entry.
        if (!tpath::Exists(file)) continue;
        std::vector<uint8_t> bytes;
        if (tpath::ReadWholeFile(file, bytes) != tpath::ReadStatus::Ok) {
          Log(FormatC("The cached %s data %s cannot be read: patch %d gets none.", kind.name, file.c_str(), p));
          continue;
        }
        // The check may look at the patch's groups, as ReflectionProblem does, so the patch is
        // loaded first. A file that fails costs only its own patch its data.
        course.LoadAPatch(p);
        const std::string problem = kind.problem(course, p, bytes);
        if (!problem.empty()) {
          Log(FormatC("The cached %s data %s does not fit patch %d of %s (%s): the patch gets none.", kind.name,
                      file.c_str(), p, path.c_str(), problem.c_str()));
          continue;
        }
        data[static_cast<size_t>(p)] = std::move(bytes);
      }
    }
  }
  int withData = 0;
  for (const std::vector<uint8_t>& d : data) withData += d.empty() ? 0 : 1;

  // Caching is a side job: a folder that cannot be made or a file that cannot be written is
  // logged, and the course still gets its data.
  if (compute && !folder.empty()) {
    if (!tpath::IsDirectory(folder) && !tpath::MakeDirs(folder)) {
      Log(FormatC("Unable to create the %s data folder %s: the data is not cached.", kind.name, folder.c_str()));
    } else {
      for (int p = 0; p < patches; ++p) {
        const std::string file = CacheFile(folder, kind, p);
        // The condition below is true only on failure: for an empty entry, a file that exists but
        // cannot be removed; for any other, a write that failed.
        const std::vector<uint8_t>& d = data[static_cast<size_t>(p)];
        // A patch without data leaves no file of an earlier course behind.
        if (d.empty() ? tpath::Exists(file) && !tpath::Remove(file) : !WriteFileAtomically(file, d.data(), d.size()))
          Log(FormatC("Unable to update the cached %s data %s.", kind.name, file.c_str()));
      }
    }
  }
  // The course stays as it was when no patch has data. After a computation the cache has been
  // updated by now, so old files are already removed.
  if (withData == 0) {
    if (compute)
      Log(FormatC("%s has nothing for %s data: none was generated.", path.c_str(), kind.name));
    else
      Log(FormatC("No cached %s data in %s for %s: the course has none.", kind.name, folder.c_str(), path.c_str()));
    return false;
  }
  // The whole table goes in, empty entries included, so that an entry's index remains its patch
  // number.
  if (!PutCourseExtraData(courseFile, path.c_str(), kind.section, MakeExtraDataSection(kind.tag, data))) {
    Log(FormatC("The %s data could not be added to %s.", kind.name, path.c_str()));
    return false;
  }
  if (compute)
    Log(FormatC("The %s data of %d patches of %s was generated%s%s.", kind.name, withData, path.c_str(),
                folder.empty() ? "" : " and stored in ", folder.c_str()));
  else
    Log(FormatC("The cached %s data of %d patches was taken from %s into %s.", kind.name, withData, folder.c_str(),
                path.c_str()));
  return true;
}

// The same on the course file at `coursePath`, rewritten whole when the data
// was added.
bool GenerateExtraData(const ExtraDataKind& kind, const char* coursePath, const char* folderPath, bool recalculate) {
  const std::string path = coursePath ? coursePath : "";
  std::vector<uint8_t> file;
  {
    CourseManager course(nullptr);
    if (!course.Init(path.c_str(), true)) {
      Log(FormatC("No %s data was added to %s: %s", kind.name, path.c_str(), course.GetError().c_str()));
      return false;
    }
    // A copy of its own, as the manager and its bytes end with this block. The steps below change
    // only this copy until the final write.
    file.assign(course.Bytes().begin(), course.Bytes().end());
  }
  // On failure the file at path has not been touched, since nothing is written before this call
  // succeeds.
  if (!GenerateExtraData(kind, file, path, folderPath, recalculate)) return false;
  if (!WriteFileAtomically(path, file.data(), file.size())) {
    Log(FormatC("The %s data could not be added to %s: %s", kind.name, path.c_str(), std::strerror(errno)));
    return false;
  }
  return true;
}

const ExtraDataKind kReflectionKind{qzk::kReflection, qzk::kReflectionTag, "reflection", qzk::kReflectionFilePrefix,
                                    ReflectionProblem, ComputeReflection};
const ExtraDataKind kLightingKind{qzk::kLighting, qzk::kLightingTag, "lighting", qzk::kLightingFilePrefix,
                                  LightingProblem, ComputeLighting};
// With no compute function, this kind's data can only come from files already in the folder.
const ExtraDataKind kCoastlineKind{qzk::kCoastline, qzk::kCoastlineTag, "coastline", qzk::kCoastlineFilePrefix,
                                   CoastlineProblem, nullptr};

}  // namespace

bool CourseCompiler::GenerateReflectionData(const char* coursePath, const char* folder, bool recalculate) {
  return GenerateExtraData(kReflectionKind, coursePath, folder, recalculate);
}

// The lights are those of the global light list; the position file's folder
// does not change them.
bool CourseCompiler::GenerateLightingData(const char* coursePath, const char* folder, const char* /*positionFolder*/,
                                          bool recalculate) {
  // When recalculating, the lights must be in the global list before this call. Otherwise the list
  // plays no part: the cached colours go in as stored, so changed lights need recalculate set.
  return GenerateExtraData(kLightingKind, coursePath, folder, recalculate);
}

bool CourseCompiler::GenerateCoastlineData(const char* coursePath, const char* folder, bool recalculate) {
  // Setting recalculate adds a log entry and nothing more; the folder's files are used either way,
  // and without a folder the call returns false.
  return GenerateExtraData(kCoastlineKind, coursePath, folder, recalculate);
}

bool CourseCompiler::GenerateReflectionData(std::vector<uint8_t>& course, const char* name, const char* folder,
                                            bool recalculate) {
  // The buffer is changed in place and no course file is written, so a caller can add several
  // kinds of data in turn and save once. A null name only leaves the name in the log empty.
  return GenerateExtraData(kReflectionKind, course, name ? name : "", folder, recalculate);
}

bool CourseCompiler::GenerateLightingData(std::vector<uint8_t>& course, const char* name, const char* folder,
                                          const char* /*positionFolder*/, bool recalculate) {
  // The same need for lights in the global list holds here when recalculating.
  return GenerateExtraData(kLightingKind, course, name ? name : "", folder, recalculate);
}

bool CourseCompiler::GenerateCoastlineData(std::vector<uint8_t>& course, const char* name, const char* folder,
                                           bool recalculate) {
  return GenerateExtraData(kCoastlineKind, course, name ? name : "", folder, recalculate);
}
