// The course data's conversion of a loaded DirectX mesh into a poly object.
#pragma once

class SkinnedMeshC;
struct tagPolyObject;

// One group per material that has faces, container by container: its
// triangles, its vertices placed by the frames' matrices (white, both uv
// pairs the mesh's), texture index the material's attribute id. Null (logged)
// without a mesh with faces or when memory cannot be had.
tagPolyObject* PolyObjectFromMesh(SkinnedMeshC* mesh);
