#include "shared/PolyObject.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/win/Number.h"
#include "platform/win/LowIo.h"
#include "shared/CompilerTypes.h"

namespace {

struct OwnedGroup {
  bool created = false;
  std::vector<tagPolyTriangle> polys;
  std::vector<TerrainVertex> points;
  std::vector<uint8_t> extended;
};

// The side table of every object built in memory, by address. Keeping the
// arrays here, not behind pointers in the packed bytes, means a stored copy
// of those bytes can never carry an address.
class InMemoryObjects {
public:
  void Add(const tagPolyObject* object, int numGroups) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_objects[object].resize(static_cast<size_t>(numGroups));
  }
  // Forgets the object and frees its arrays; false when it was not listed.
  bool Release(const tagPolyObject* object) {
    std::vector<OwnedGroup> freed;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_objects.find(object);
    if (it == m_objects.end()) return false;
    freed.swap(it->second);
    m_objects.erase(it);
    return true;
  }
  bool Contains(const tagPolyObject* object) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_objects.count(object) != 0;
  }
  // Runs f on the object's groups (null when it is not listed) under the lock.
  template <class F>
  auto With(const tagPolyObject* object, F f) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_objects.find(object);
    return f(it == m_objects.end() ? nullptr : &it->second);
  }

private:
  std::mutex m_lock;
  std::unordered_map<const tagPolyObject*, std::vector<OwnedGroup>> m_objects;
};

InMemoryObjects& Registry() {
  static InMemoryObjects registry;
  return registry;
}

OwnedGroup* CreatedGroup(std::vector<OwnedGroup>* groups, int group) {
  if (!groups || group < 0 || static_cast<size_t>(group) >= groups->size()) return nullptr;
  OwnedGroup& g = (*groups)[static_cast<size_t>(group)];
  return g.created ? &g : nullptr;
}

template <class T>
void Put(std::vector<uint8_t>& out, size_t at, const T& value) {
  std::memcpy(out.data() + at, &value, sizeof(T));
}

}  // namespace

tagPolyObject::tagPolyObject()
    : m_minX(0), m_minY(0), m_minZ(0), m_maxX(0), m_maxY(0), m_maxZ(0), m_numGroups(0), m_lib20(0), m_nameEnd(0) {
  std::memset(m_name, 0, sizeof(m_name));
  std::memset(m_groups[0].m_lib1C, 0, sizeof(m_groups[0].m_lib1C));
}

tagPolyObject::~tagPolyObject() { Registry().Release(this); }

tagPolyObject& tagPolyObject::operator=(const tagPolyObject& other) {
  if (this != &other) std::memmove(static_cast<void*>(this), &other, sizeof(tagPolyObject));
  return *this;
}

void tagPolyObject::SetName(const char* name) {
  std::memset(m_name, 0, sizeof(m_name));
  if (name) {
    size_t n = strnlen(name, kNameLength);
    std::memcpy(m_name, name, n);
  }
  m_nameEnd = 0;
}

tagPolyGroup* tagPolyObject::CreateGroup(int group, int numPolys, int numPoints, int texture, const void* extendedInfo,
                                         int extendedSize) {
  if (group < 0 || group >= m_numGroups || numPolys < 0 || numPoints < 0 || extendedSize < 0) return nullptr;
  if (extendedSize > 0 && !extendedInfo) return nullptr;
  OwnedGroup fresh;
  try {
    fresh.polys.assign(static_cast<size_t>(numPolys), tagPolyTriangle{{0, 0, 0}});
    fresh.points.assign(static_cast<size_t>(numPoints), TerrainVertex{});
    const uint8_t* ext = static_cast<const uint8_t*>(extendedInfo);
    if (extendedSize > 0) fresh.extended.assign(ext, ext + extendedSize);
  } catch (const std::bad_alloc&) {
    Error(FormatC("Unable to allocate a poly group of %d polygons and %d vertices", numPolys, numPoints).c_str());
    return nullptr;
  }
  fresh.created = true;
  bool stored = Registry().With(this, [&](std::vector<OwnedGroup>* groups) {
    if (!groups || static_cast<size_t>(group) >= groups->size()) return false;
    (*groups)[static_cast<size_t>(group)] = std::move(fresh);
    return true;
  });
  if (!stored) return nullptr;
  tagPolyGroup* g = Group(group);
  std::memset(static_cast<void*>(g), 0, sizeof(tagPolyGroup));
  g->m_numPolys = numPolys;
  g->m_numPoints = numPoints;
  g->m_texture = texture;
  return g;
}

tagPolyTriangle* tagPolyObject::PolysOf(int group) {
  return Registry().With(this, [&](std::vector<OwnedGroup>* groups) -> tagPolyTriangle* {
    OwnedGroup* g = CreatedGroup(groups, group);
    return g ? g->polys.data() : nullptr;
  });
}

TerrainVertex* tagPolyObject::PointsOf(int group) {
  return Registry().With(this, [&](std::vector<OwnedGroup>* groups) -> TerrainVertex* {
    OwnedGroup* g = CreatedGroup(groups, group);
    return g ? g->points.data() : nullptr;
  });
}

uint8_t* tagPolyObject::ExtendedInfoOf(int group) {
  return Registry().With(this, [&](std::vector<OwnedGroup>* groups) -> uint8_t* {
    OwnedGroup* g = CreatedGroup(groups, group);
    return g && !g->extended.empty() ? g->extended.data() : nullptr;
  });
}

int tagPolyObject::ExtendedInfoSizeOf(int group) const {
  return Registry().With(this, [&](std::vector<OwnedGroup>* groups) {
    OwnedGroup* g = CreatedGroup(groups, group);
    return g ? static_cast<int>(g->extended.size()) : 0;
  });
}

bool tagPolyObject::IsBuiltInMemory() const { return Registry().Contains(this); }

size_t tagPolyObject::StoredSize() const {
  return Registry().With(this, [&](std::vector<OwnedGroup>* groups) -> size_t {
    if (!groups) return 0;
    size_t size = HeadAndGroupsSize(static_cast<int>(groups->size()));
    for (const OwnedGroup& g : *groups)
      size += g.polys.size() * sizeof(tagPolyTriangle) + g.points.size() * sizeof(TerrainVertex) + g.extended.size();
    return size;
  });
}

bool tagPolyObject::Write(TFile& file) const {
  std::vector<uint8_t> image;
  std::string problem;
  bool built = Registry().With(this, [&](std::vector<OwnedGroup>* groups) {
    if (!groups) {
      problem = "it was not built in memory";
      return false;
    }
    if (static_cast<size_t>(m_numGroups) != groups->size()) {
      problem = FormatC("its group count %d differs from the %zu groups it was made with", m_numGroups, groups->size());
      return false;
    }
    size_t size = HeadAndGroupsSize(m_numGroups);
    for (size_t i = 0; i < groups->size(); ++i) {
      const OwnedGroup& g = (*groups)[i];
      const tagPolyGroup* head = Group(static_cast<int>(i));
      if (static_cast<size_t>(head->m_numPolys) != g.polys.size() ||
          static_cast<size_t>(head->m_numPoints) != g.points.size()) {
        problem = FormatC("group %zu counts %d polygons and %d vertices but holds %zu and %zu", i, head->m_numPolys,
                          head->m_numPoints, g.polys.size(), g.points.size());
        return false;
      }
      size += g.polys.size() * sizeof(tagPolyTriangle) + g.points.size() * sizeof(TerrainVertex) + g.extended.size();
    }
    if (size > 0x7FFFFFFF) {
      problem = "it is larger than 2 GiB";
      return false;
    }
    image.assign(size, 0);
    std::memcpy(image.data(), this, kHeadSize);
    size_t at = HeadAndGroupsSize(m_numGroups);
    for (size_t i = 0; i < groups->size(); ++i) {
      const OwnedGroup& g = (*groups)[i];
      tagPolyGroup head;
      std::memcpy(&head, Group(static_cast<int>(i)), sizeof(head));
      auto place = [&](const void* data, size_t bytes) -> int32_t {
        if (bytes == 0) return 0;
        std::memcpy(image.data() + at, data, bytes);
        int32_t offset = static_cast<int32_t>(at);
        at += bytes;
        return offset;
      };
      head.m_polys = place(g.polys.data(), g.polys.size() * sizeof(tagPolyTriangle));
      head.m_points = place(g.points.data(), g.points.size() * sizeof(TerrainVertex));
      head.m_extInfo = place(g.extended.data(), g.extended.size());
      Put(image, HeadAndGroupsSize(static_cast<int>(i)), head);
    }
    return true;
  });
  if (!built) {
    Error(FormatC("Unable to write the 3D object %.24s: %s", m_name, problem.c_str()).c_str());
    return false;
  }
  return _write(file.m_hFile, image.data(), static_cast<unsigned int>(image.size())) ==
         static_cast<int>(image.size());
}

tagPolyObject* CreateEmptyPolyObject(int numGroups) {
  if (numGroups < 0) return nullptr;
  const size_t bytes = std::max(sizeof(tagPolyObject), tagPolyObject::HeadAndGroupsSize(numGroups));
  void* memory = ::operator new(bytes, std::nothrow);
  if (!memory) return nullptr;
  tagPolyObject* object = ::new (memory) tagPolyObject();
  // What the constructor leaves unset is zero in everything we build.
  std::memset(object->m_lib1C, 0, sizeof(object->m_lib1C));
  std::memset(static_cast<void*>(object->Group(0)), 0, bytes - tagPolyObject::kHeadSize);
  object->m_numGroups = numGroups;
  try {
    Registry().Add(object, numGroups);
  } catch (const std::bad_alloc&) {
    object->~tagPolyObject();
    ::operator delete(memory);
    return nullptr;
  }
  return object;
}

void DeletePolyObject(tagPolyObject* object) {
  if (!object) return;
  const bool owned = Registry().Release(object);
  assert(owned && "DeletePolyObject takes only objects made by CreateEmptyPolyObject");
  if (!owned) return;
  object->~tagPolyObject();
  ::operator delete(static_cast<void*>(object));
}

bool CheckStoredPolyObject(const void* bytes, size_t size, std::string* problem) {
  auto fail = [&](std::string text) {
    if (problem) *problem = std::move(text);
    return false;
  };
  const uint8_t* base = static_cast<const uint8_t*>(bytes);
  if (!base || size < tagPolyObject::kHeadSize)
    return fail(FormatC("truncated: %zu bytes hold no 3D object head of %zu", size, tagPolyObject::kHeadSize));
  int32_t numGroups;
  std::memcpy(&numGroups, base + offsetof(tagPolyObject, m_numGroups), sizeof(numGroups));
  if (numGroups < 0) return fail(FormatC("negative group count %d", numGroups));
  if (static_cast<uint64_t>(numGroups) > (size - tagPolyObject::kHeadSize) / sizeof(tagPolyGroup))
    return fail(FormatC("truncated: %d groups do not fit in %zu bytes", numGroups, size));
  auto inside = [&](int32_t offset, int32_t count, size_t element) {
    if (count == 0) return true;
    if (offset < 0) return false;
    const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * element;
    return end <= size;
  };
  for (int i = 0; i < numGroups; ++i) {
    tagPolyGroup g;
    std::memcpy(&g, base + tagPolyObject::HeadAndGroupsSize(i), sizeof(g));
    if (g.m_numPolys < 0 || g.m_numPoints < 0)
      return fail(FormatC("group %d has a negative count (%d polygons, %d vertices)", i, g.m_numPolys, g.m_numPoints));
    if (!inside(g.m_polys, g.m_numPolys, sizeof(tagPolyTriangle)))
      return fail(FormatC("group %d: %d polygons at offset %d run outside the %zu bytes", i, g.m_numPolys, g.m_polys, size));
    if (!inside(g.m_points, g.m_numPoints, sizeof(TerrainVertex)))
      return fail(FormatC("group %d: %d vertices at offset %d run outside the %zu bytes", i, g.m_numPoints, g.m_points, size));
    if (g.m_extInfo < 0 || static_cast<size_t>(g.m_extInfo) > size)
      return fail(FormatC("group %d: extended information at offset %d lies outside the %zu bytes", i, g.m_extInfo, size));
    for (int t = 0; t < g.m_numPolys; ++t) {
      tagPolyTriangle tri;
      std::memcpy(&tri, base + g.m_polys + static_cast<size_t>(t) * sizeof(tri), sizeof(tri));
      for (int k = 0; k < 3; ++k)
        if (tri.v[k] >= g.m_numPoints)
          return fail(FormatC("group %d: polygon %d uses vertex %u of %d", i, t, static_cast<unsigned>(tri.v[k]),
                              g.m_numPoints));
    }
  }
  return true;
}
