#include "course/ColorPasses.h"

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "course/TerrainMesh.h"
#include "platform/coursedata/CourseManager.h"
#include "platform/util/FileMapper.h"
#include "platform/util/StableSort.h"
#include "shared/CompiledCourse.h"
#include "shared/PolyObject.h"

namespace {

// The single-precision 1/255 of the channel conversion.
constexpr float kByteToFloat = 0.003921569f;
// The tolerances of the sort and of the runs, compared with the differences
// of the single-precision coordinates.
constexpr float kSortTolerance = 0.01f;
constexpr float kRunTolerance = 0.02f;
constexpr float kEdgeTolerance = 0.0001f;
// Where the channels lie in an ARGB word: alpha, red, green, blue.
constexpr int kChannelShift[4] = {24, 16, 8, 0};

uint32_t Channel(uint32_t color, int channel) { return (color >> kChannelShift[channel]) & 0xFFu; }

bool IsSkirt(const CourseManager& course, int32_t texture) {
  const tagCourseTexture* record = course.GetTextureInfo(static_cast<unsigned short>(texture & 0xFFFF));
  return record && (record->RenderFlags() & kSkirtFlag) != 0;
}

// Calls visit(vertices, count) for every group of every patch, in table and
// group order, that is a skirt group (skirts) or is not one (!skirts). The
// reader has checked every group's arrays against the file.
template <class Visit>
void ForEachGroup(CourseManager& course, bool skirts, Visit&& visit) {
  for (int i = 0; i < course.PatchCount(); ++i) {
    if (!course.LoadAPatch(i)) continue;
    tagPolyObject* object = course.GetPatchTablePtr()[i].PolyObject();
    if (!object) continue;
    for (int g = 0; g < object->m_numGroups; ++g) {
      const tagPolyGroup* group = object->Group(g);
      if (group->m_numPoints <= 0 || IsSkirt(course, group->m_texture) != skirts) continue;
      visit(object->GetPoints(g), static_cast<size_t>(group->m_numPoints));
    }
  }
}

// Gives every member of a run of two or more the mean of their colours;
// true when a colour changed.
bool AverageRun(std::span<const SeamVertex> run) {
  if (run.size() < 2) return false;
  float sum[4] = {};
  for (const SeamVertex& member : run)
    for (int c = 0; c < 4; ++c) sum[c] += ChannelToFloat(Channel(member.vertex->color, c));
  const float scale = 1.0f / static_cast<float>(run.size());
  uint32_t color = 0;
  for (int c = 0; c < 4; ++c) color |= ChannelToByte(sum[c] * scale) << kChannelShift[c];
  bool changed = false;
  for (const SeamVertex& member : run) {
    changed = changed || member.vertex->color != color;
    member.vertex->color = color;
  }
  return changed;
}

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t) {
  return D3DXVECTOR3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

}  // namespace

float ChannelToFloat(uint32_t byte) { return static_cast<float>(byte) * kByteToFloat; }

uint32_t ChannelToByte(float c) {
  if (c >= 1.0f) return 255;
  if (!(c > 0.0f)) return 0;
  return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

int CompareVertexXZ(const SeamVertex* a, const SeamVertex* b) {
  if (std::fabs(a->x - b->x) >= kSortTolerance) return a->x < b->x ? -1 : 1;
  if (std::fabs(a->z - b->z) < kSortTolerance) return 0;
  return a->z < b->z ? -1 : 1;
}

float EdgeParameter(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p, bool allowX) {
  if (std::fabs(a.z - b.z) > kEdgeTolerance) return (p.z - a.z) / (b.z - a.z);
  if (!allowX) return -1.0f;
  if (std::fabs(a.x - b.x) > kEdgeTolerance) return (p.x - a.x) / (b.x - a.x);
  return 1.0f;
}

void InterpolateTerrainColor(TerrainVertex& p, const TerrainHeightInfo& info) {
  const uint32_t alpha = p.color >> 24;
  D3DXVECTOR3 corner[4];
  float color[4][3];
  for (int k = 0; k < 3; ++k) {
    const TerrainHeightInfo::Vertex& v = info.vertex[k];
    corner[k] = D3DXVECTOR3{v.x, v.y, v.z};
    for (int c = 0; c < 3; ++c) color[k][c] = ChannelToFloat(Channel(v.color, c + 1));
  }
  corner[3] = corner[0];
  std::memcpy(color[3], color[0], sizeof(color[0]));

  // Where the scan line through p (constant z) crosses the triangle's edges.
  const D3DXVECTOR3 at{p.x, p.y, p.z};
  D3DXVECTOR3 crossing[2];
  float crossingColor[2][3];
  int crossings = 0;
  for (int k = 0; k < 3 && crossings < 2; ++k) {
    const float t = EdgeParameter(corner[k], corner[k + 1], at, false);
    if (!(t >= 0.0f && t <= 1.0f)) continue;
    crossing[crossings] = Lerp(corner[k], corner[k + 1], t);
    for (int c = 0; c < 3; ++c) crossingColor[crossings][c] = color[k][c] + t * (color[k + 1][c] - color[k][c]);
    ++crossings;
  }

  uint32_t rgb[3] = {0, 0, 0};
  if (crossings == 2) {
    const float s = EdgeParameter(crossing[0], crossing[1], at, true);
    if (s >= 0.0f && s <= 1.0f)
      for (int c = 0; c < 3; ++c)
        rgb[c] = ChannelToByte(crossingColor[0][c] + s * (crossingColor[1][c] - crossingColor[0][c]));
  }
  p.color = alpha << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
}

namespace {

// The passes over an open course, changed in place.
void AverageSeams(CourseManager& course) {
  // Room for the patches' first point counts; the list grows past them when
  // a patch holds more vertices than that saturated count says.
  size_t room = 0;
  for (int i = 0; i < course.PatchCount(); ++i) room += course.GetPatchTablePtr()[i].m_numPoints[0];
  std::vector<SeamVertex> list;
  list.reserve(room);
  ForEachGroup(course, false, [&list](TerrainVertex* vertices, size_t count) {
    for (size_t v = 0; v < count; ++v) list.push_back(SeamVertex{vertices[v].x, vertices[v].z, &vertices[v]});
  });

  StableMergeSort(std::span<SeamVertex>(list),
                  [](const SeamVertex& a, const SeamVertex& b) { return CompareVertexXZ(&a, &b) < 0; });

  // A run grows while each next vertex lies within the tolerance of the one
  // that joined last, so a chain of close vertices is one run.
  bool changed = false;
  size_t start = 0;
  for (size_t i = 1; i <= list.size(); ++i) {
    if (i < list.size() && std::fabs(list[i].x - list[i - 1].x) < kRunTolerance &&
        std::fabs(list[i].z - list[i - 1].z) < kRunTolerance)
      continue;
    changed = AverageRun(std::span<const SeamVertex>(list).subspan(start, i - start)) || changed;
    start = i;
  }
  if (changed) course.UpdateChecksum();
}

void ColorSkirts(CourseManager& course) {
  CTerrainMesh mesh;
  TerrainHeightInfo info;
  std::memset(&info, 0, sizeof(info));
  const ScopedCurrentCourse current(&course);
  mesh.UseTHMap(true);

  bool changed = false;
  ForEachGroup(course, true, [&](TerrainVertex* vertices, size_t count) {
    for (size_t v = 0; v < count; ++v) {
      TerrainVertex& vertex = vertices[v];
      if (!mesh.TerrainHeightFromTable(vertex.x, vertex.z, kTerrainBeneathMask, info)) continue;
      const uint32_t before = vertex.color;
      InterpolateTerrainColor(vertex, info);
      changed = changed || vertex.color != before;
    }
  });
  mesh.UseTHMap(false);
  if (changed) course.UpdateChecksum();
}

// A pass on the course file, mapped for writing, or on bytes in memory.
template <class Pass>
void OnFile(const char* path, Pass pass) {
  const FileMapperC::ScopedMode mode(true);
  CourseManager course(nullptr);
  if (course.Init(path, true)) pass(course);
}

template <class Pass>
void OnBytes(std::span<uint8_t> file, Pass pass) {
  CourseManager course(nullptr);
  if (course.InitFromBytes(file, true)) pass(course);
}

}  // namespace

void AverageSeamVertexColors(const char* path) { OnFile(path, AverageSeams); }
void ColorFlaggedPolysFromTerrain(const char* path) { OnFile(path, ColorSkirts); }
void AverageSeamVertexColorsInMemory(std::span<uint8_t> course) { OnBytes(course, AverageSeams); }
void ColorFlaggedPolysFromTerrainInMemory(std::span<uint8_t> course) { OnBytes(course, ColorSkirts); }
