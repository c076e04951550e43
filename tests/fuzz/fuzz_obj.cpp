// OBJFile: a mesh read from memory, then its textures, entities and groups
// walked and every face turned into vertices.
#include <cstdint>
#include <span>

#include "platform/assettools/ObjFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  const std::span<const uint8_t> in(data, size);
  unsigned long flags = size && (data[0] & 1) ? OBJFile::kReadVertexColours : 0;

  {
    OBJFile obj(in, flags, 2.0f, "fuzz.obj");
    CString name;
    while (obj.NextTexture(name)) {
    }
    CObjFileEntity* entity = nullptr;
    while (obj.NextEntity(entity, 0)) {
      for (int g = 0; g < entity->m_polyGroups.GetSize(); ++g) {
        const OBJPolyGroup& group = entity->m_polyGroups[g];
        for (int f = 0; f < group.m_faces.GetSize(); ++f) {
          D3DVERTEX v0, v1, v2;
          OBJColor c0, c1, c2;
          obj.FaceToD3DVert(entity, group.m_faces[f], v0, v1, v2, &c0, &c1, &c2);
        }
      }
    }
    float minX, maxZ, maxX, minZ;
    int count;
    obj.ComputeExtents(minX, maxZ, maxX, minZ, count);
  }
  {
    OBJFile obj(in, flags, 0.0f, "fuzz.obj");
    CObjFileEntity* entities[OBJFile::kMaxGroupEntities];
    int count = 0;
    bool more = true;
    // Every round with more to come hands out an entity, so this ends.
    for (size_t rounds = 0; more; ++rounds) {
      if (rounds > size + 2) __builtin_trap();
      obj.GetEntityGroup(entities, count, more);
    }
  }
  return 0;
}
