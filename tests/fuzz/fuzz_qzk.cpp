// CourseManager: a compiled course attached from bytes (without the checksum,
// so that the fuzzer gets past it) and, when it passes the checks, every
// patch loaded and walked through its cells, groups, trees and textures the
// way the terrain queries and the colour passes walk it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/coursedata/CourseCheck.h"
#include "platform/coursedata/CourseManager.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  // The full check must never read outside the bytes either.
  CourseCheckOptions full;
  full.full = true;
  ValidateCourseFile(std::span<const uint8_t>(data, size), full);

  std::vector<uint8_t> bytes(data, data + size);
  CourseManager course(nullptr);
  if (!course.InitFromBytes(bytes, false)) return 0;
  volatile uint32_t sink = 0;
  for (int t = 0; t < course.GetNumTextures(); ++t) sink = sink + course.GetRenderProps(static_cast<unsigned short>(t));
  const CourseInfoHeader2* info = course.GetPositionInfo();
  sink = sink + info->m_positionSize;
  for (int i = 0; i < course.PatchCount(); ++i) {
    tagPatch& patch = course.GetPatchTablePtr()[i];
    course.LoadAPatch(i);
    course.LoadPatchTerrainOnly(patch);
    const auto* entries = reinterpret_cast<const tagCellTriangle*>(patch.CellTriangleList());
    int entry = 0;
    for (int k = 0; k < 16; ++k)
      for (int e = 0; e < patch.m_cellTriangleCount[k]; ++e, ++entry) {
        const tagCellTriangle c = entries[entry];
        int32_t first;
        std::memcpy(&first, patch.GroupFirstVertexTable() + 4 * c.m_group, sizeof(first));
        const uint8_t texture = patch.GroupTextureTable()[4 * c.m_group];
        const auto* tri = reinterpret_cast<const uint8_t*>(patch.TriangleTable()) + 6 * c.m_triangle;
        for (int corner = 0; corner < 3; ++corner) {
          uint16_t index;
          std::memcpy(&index, tri + 2 * corner, sizeof(index));
          sink = sink + patch.Vertices()[first + index].color;
        }
        const tagCourseTexture* record = course.GetTextureInfo(texture);
        if (record) sink = sink + record->RenderFlags();
      }
    tagPolyObject* object = course.PolyObjectOf(patch);
    for (int g = 0; g < object->m_numGroups; ++g) {
      const TerrainVertex* points = object->GetPoints(g);
      for (int v = 0; v < object->Group(g)->m_numPoints; ++v) sink = sink + points[v].color;
    }
    const TreeRecord* trees = patch.Trees();
    for (int t = 0; t < patch.m_numTrees; ++t) sink = sink + static_cast<uint32_t>(trees[t].m_compareId);
  }
  course.BeginPatchIteration();
  while (course.GetNextLoadedPatch(nullptr)) {
  }
  course.UpdateChecksum();
  return 0;
}
