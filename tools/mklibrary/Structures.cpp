#include "tools/mklibrary/Structures.h"

#include <algorithm>
#include <cmath>

#include "platform/assettools/ObjFile.h"
#include "platform/win/Path.h"

namespace mklibrary {
namespace {

// Texture coordinates repeat every this many units.
constexpr float kTextureUnit = 200.0f;

struct P3 {
  float x, y, z;
};

P3 Lerp(P3 a, P3 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }
P3 Sub(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 Cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

P3 Normalised(P3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Adding zero turns -0 into 0, so equal normals are written alike.
  return length > 0 ? P3{v.x / length + 0.0f, v.y / length + 0.0f, v.z / length + 0.0f} : P3{0, 1, 0};
}

D3DVERTEX Vertex(P3 p, P3 n, float u, float v) { return {p.x, p.y, p.z, n.x, n.y, n.z, u, v}; }

class Builder {
public:
  explicit Builder(OBJFileWrite& obj) : m_obj(obj) {}

  // A quad a-b-c-d (counter-clockwise seen from outside) split into a grid of
  // grid x grid quads, two triangles each; u runs along a-b, v along a-d.
  bool Quad(int texture, P3 a, P3 b, P3 c, P3 d, float uLength, float vLength, int grid) {
    const P3 n = Normalised(Cross(Sub(b, a), Sub(d, a)));
    for (int j = 0; j < grid; ++j)
      for (int i = 0; i < grid; ++i) {
        const float g = float(grid);
        const float s0 = float(i) / g, s1 = float(i + 1) / g, t0 = float(j) / g, t1 = float(j + 1) / g;
        auto at = [&](float s, float t) {
          const P3 p = Lerp(Lerp(a, b, s), Lerp(d, c, s), t);
          return Vertex(p, n, s * uLength / kTextureUnit, t * vLength / kTextureUnit);
        };
        const D3DVERTEX v00 = at(s0, t0), v10 = at(s1, t0), v11 = at(s1, t1), v01 = at(s0, t1);
        if (!m_obj.AddFace(texture, v00, v10, v11, true) || !m_obj.AddFace(texture, v00, v11, v01, true)) return false;
      }
    return true;
  }

  bool Triangle(int texture, P3 a, P3 b, P3 c, float width, float height) {
    const P3 n = Normalised(Cross(Sub(b, a), Sub(c, a)));
    return m_obj.AddFace(texture, Vertex(a, n, 0, 0), Vertex(b, n, width / kTextureUnit, 0),
                         Vertex(c, n, width / 2 / kTextureUnit, height / kTextureUnit), true);
  }

private:
  OBJFileWrite& m_obj;
};

// An object of one texture, named by the texture's file title: the way a
// designer's exporter writes each part of a building, and the way the course
// builder expects it (an object whose polygroups differ in name is logged).
int NamedPart(OBJFileWrite& obj, const std::string& texture) {
  std::string title;
  tpath::SplitPath(texture, nullptr, nullptr, &title, nullptr);
  const int index = obj.AddTexture(CString(texture.c_str()));
  obj.m_entities.back()->m_name = CString(title.c_str());
  return index;
}

}  // namespace

bool WriteStructure(const StructurePlan& spec, const std::string& path, const std::string& wallTexture,
                    const std::string& roofTexture, std::string* error) {
  OBJFileWrite obj, roofPart;
  const int wall = NamedPart(obj, wallTexture);
  const int roof = NamedPart(roofPart, roofTexture);
  Builder b(obj);
  Builder r(roofPart);
  const int grid = std::max(1, spec.grid);
  const float x0 = spec.x - spec.width / 2, x1 = spec.x + spec.width / 2, z0 = spec.z - spec.depth / 2,
              z1 = spec.z + spec.depth / 2;
  const float base = spec.y, h = spec.y + spec.wallHeight, top = spec.y + spec.wallHeight + spec.roofHeight;
  const float zm = spec.z;
  // Walls: the ridge runs along x, so the walls at x0 and x1 carry the gables.
  bool ok = b.Quad(wall, {x0, base, z1}, {x1, base, z1}, {x1, h, z1}, {x0, h, z1}, spec.width, spec.wallHeight, grid) &&
            b.Quad(wall, {x1, base, z0}, {x0, base, z0}, {x0, h, z0}, {x1, h, z0}, spec.width, spec.wallHeight, grid) &&
            b.Quad(wall, {x1, base, z1}, {x1, base, z0}, {x1, h, z0}, {x1, h, z1}, spec.depth, spec.wallHeight, grid) &&
            b.Quad(wall, {x0, base, z0}, {x0, base, z1}, {x0, h, z1}, {x0, h, z0}, spec.depth, spec.wallHeight, grid) &&
            b.Triangle(wall, {x1, h, z1}, {x1, h, z0}, {x1, top, zm}, spec.depth, spec.roofHeight) &&
            b.Triangle(wall, {x0, h, z0}, {x0, h, z1}, {x0, top, zm}, spec.depth, spec.roofHeight);
  const float slope = std::sqrt(spec.roofHeight * spec.roofHeight + spec.depth * spec.depth / 4);
  ok = ok && r.Quad(roof, {x0, h, z1}, {x1, h, z1}, {x1, top, zm}, {x0, top, zm}, spec.width, slope, grid) &&
       r.Quad(roof, {x1, h, z0}, {x0, h, z0}, {x0, top, zm}, {x1, top, zm}, spec.width, slope, grid);
  if (!ok) {
    *error = path + ": the mesh could not be built";
    return false;
  }
  // The roof's object follows the walls' in the one file; the walls' writer
  // owns it from here.
  obj.m_entities.insert(obj.m_entities.end(), roofPart.m_entities.begin(), roofPart.m_entities.end());
  roofPart.m_entities.clear();
  if (!obj.Write(CString(path.c_str()))) {
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace mklibrary
