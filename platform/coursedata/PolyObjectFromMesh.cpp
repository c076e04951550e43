/*
 * Turns each attribute range that has faces, in any container with a skin mesh, into one group of
 * a new poly object. The ranges are collected first because the object is created with its number
 * of groups; a second pass then locks each container's buffers, copies placed vertices and rebased
 * triangles, and unlocks them. A group that cannot be made ends the work and deletes the object,
 * so the caller gets a complete object or null.
 */
#include "platform/coursedata/PolyObjectFromMesh.h"

#include <vector>

#include "platform/assettools/Log.h"
#include "platform/d3d/SkinnedMesh.h"
#include "shared/PolyObject.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Borrowed pointers into the mesh's containers and their attribute tables; they hold only while
// those stay unchanged.
struct Range {
  SMeshContainer* container;
  const D3DXATTRIBUTERANGE* range;
};
}  // namespace

tagPolyObject* PolyObjectFromMesh(SkinnedMeshC* mesh) {
  std::vector<Range> ranges;
  if (mesh)
    for (SMeshContainer* c = mesh->m_pFirst; c; c = c->m_pNext)
      if (c->m_pSkinMesh)
        for (const D3DXATTRIBUTERANGE& r : c->m_attributeTable)
          if (r.FaceCount > 0) ranges.push_back(Range{c, &r});
  if (ranges.empty()) {
    Error("The DirectX mesh has no faces to make a 3D object of");
    return nullptr;
  }
  tagPolyObject* object = CreateEmptyPolyObject(static_cast<int>(ranges.size()));
  if (!object) return nullptr;
  // Lives across groups: only the first vertex of the whole object sets the extents, later groups
  // go on updating them.
  bool first = true;
  for (size_t g = 0; g < ranges.size(); ++g) {
    CSkinMesh* skin = ranges[g].container->m_pSkinMesh;
    const D3DXATTRIBUTERANGE& r = *ranges[g].range;
    const D3DXMATRIX& frame = ranges[g].container->m_frameMatrix;
    unsigned char* vbytes = nullptr;
    unsigned char* ibytes = nullptr;
    const bool locked = skin->LockVertexBuffer(0, 0, &vbytes, 0) == S_OK;
    const bool lockedIndices = skin->LockIndexBuffer(0, 0, &ibytes, 0) == S_OK;
    const bool inRange = r.VertexStart + r.VertexCount <= skin->GetNumVertices() &&
                         r.FaceStart + r.FaceCount <= skin->GetNumFaces();
    tagPolyGroup* group =
        locked && lockedIndices && inRange
            ? object->CreateGroup(static_cast<int>(g), static_cast<int>(r.FaceCount), static_cast<int>(r.VertexCount),
                                  static_cast<int>(r.AttribId), nullptr, 0)
            : nullptr;
    if (group) {
      const auto* vertices = reinterpret_cast<const D3DVERTEX*>(vbytes) + r.VertexStart;
      const auto* indices = reinterpret_cast<const uint16_t*>(ibytes) + 3 * r.FaceStart;
      TerrainVertex* points = object->PointsOf(static_cast<int>(g));
      for (DWORD i = 0; i < r.VertexCount; ++i) {
        const D3DXVECTOR3 p = TransformCoord(D3DXVECTOR3{vertices[i].x, vertices[i].y, vertices[i].z}, frame);
        points[i] = TerrainVertex{p.x, p.y, p.z, kWhite, vertices[i].tu, vertices[i].tv, vertices[i].tu, vertices[i].tv};
        if (first)
          object->SetExtents(p.x, p.y, p.z);
        else
          object->UpdateExtents(p.x, p.y, p.z);
        first = false;
      }
      // Mesh indices count from the start of the vertex buffer, a group's from its own first
      // vertex: with VertexStart 100, index 103 becomes 3.
      tagPolyTriangle* triangles = object->PolysOf(static_cast<int>(g));
      for (DWORD t = 0; t < r.FaceCount; ++t)
        for (int k = 0; k < 3; ++k)
          triangles[t].v[k] = static_cast<uint16_t>(indices[3 * t + static_cast<DWORD>(k)] - r.VertexStart);
    }
    // Each buffer is unlocked only if its own lock succeeded, and before the failure exit below,
    // so no path leaves one locked.
    if (locked) skin->UnlockVertexBuffer();
    if (lockedIndices) skin->UnlockIndexBuffer();
    if (!group) {
      DeletePolyObject(object);
      Error("Unable to make a 3D object of the DirectX mesh");
      return nullptr;
    }
  }
  return object;
}
