/*
 * Reads a .x image into a chain of mesh containers and a tree of frames, then turns the containers
 * into vertex and index buffers. LoadMeshHierarchy parses the image and walks the frames
 * recursively, and each Mesh object becomes a container holding its raw XMeshSource and the
 * combined matrix of the frames above it. GenerateMesh must follow: it builds the buffers from
 * those sources, grows the model box and drops the sources. The readers pull numbers through a
 * checked cursor that throws BadMesh on malformed data, and LoadMeshHierarchy turns that into a
 * logged E_FAIL.
 */
#include "platform/d3d/SkinnedMesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/assettools/Log.h"
#include "platform/d3d/XFile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

// A Mesh object as read, before GenerateMesh.
struct XMeshSource {
  // Texture coordinates share this index, while normals have an index list of their own.
  std::vector<D3DXVECTOR3> positions;
  std::vector<std::vector<uint32_t>> faces;
  std::vector<D3DXVECTOR3> normals;
  // Parallel to faces: ReadMesh makes sure that face f has the same corner count in both lists.
  std::vector<std::vector<uint32_t>> normalFaces;  // empty without MeshNormals
  std::vector<std::pair<float, float>> uvs;        // empty without MeshTextureCoords
  // When filled, it has one entry per face, and each entry is below the declared material count.
  std::vector<uint32_t> faceMaterials;             // empty without MeshMaterialList
};

namespace {

// Marks a corner without a normal. It cannot clash with a real index, because ReadFaces accepts
// only indices below a 32-bit count.
constexpr uint32_t kNoNormal = std::numeric_limits<uint32_t>::max();
// With at most 0xFFFF vertices the highest index is 0xFFFE, so 0xFFFF never appears in an index
// buffer.
constexpr uint32_t kMaxIndexedVertices = 0xFFFF;

// Thrown by Values::Fail and caught in LoadMeshHierarchy, so it does not reach that function's
// callers.
struct BadMesh : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Text(double n) { return FormatC("%g", n); }

// Reads the flattened values of one object in order.
class Values {
public:
  // Keeps only a reference, so the object must outlive the cursor.
  explicit Values(const xfile::Object& object) : m_object(object) {}

  double Number(const char* what) {
    if (m_next >= m_object.values.size()) Fail(std::string("ends before its ") + what);
    const xfile::Value& v = m_object.values[m_next++];
    if (v.isString) Fail(std::string("has a string where its ") + what + " belongs");
    return v.number;
  }
  float Float(const char* what) { return static_cast<float>(Number(what)); }
  // A count or index: a whole number from 0 to limit.
  uint32_t Count(const char* what, uint64_t limit) {
    const double n = Number(what);
    // Written as !(n >= 0) so that NaN is refused too. The range is checked before the cast
    // because converting an out-of-range double to an integer is undefined.
    if (!(n >= 0) || n != std::floor(n) || n > static_cast<double>(limit))
      Fail(std::string("has a bad ") + what + " " + Text(n));
    return static_cast<uint32_t>(n);
  }
  // A count of items of `each` values each that must still follow.
  uint32_t ItemCount(const char* what, size_t each) { return Count(what, Remaining() / each); }
  std::string String(const char* what) {
    if (m_next >= m_object.values.size()) Fail(std::string("ends before its ") + what);
    const xfile::Value& v = m_object.values[m_next++];
    if (!v.isString) Fail(std::string("has a number where its ") + what + " belongs");
    return v.text;
  }
  size_t Remaining() const { return m_object.values.size() - m_next; }
  // The message names the object first, as in "Mesh oak has a bad vertex count -1".
  [[noreturn]] void Fail(const std::string& what) const {
    throw BadMesh(m_object.templateName + (m_object.name.empty() ? "" : " " + m_object.name) + " " + what);
  }

private:
  const xfile::Object& m_object;
  size_t m_next = 0;
};

// Layout: a face count, then for each face its corner count and that many indices. A face takes at
// least one value, hence the 1 passed to ItemCount, which stops a corrupt count from forcing a
// huge allocation. Faces with fewer than three corners are accepted here and skipped in Generate.
std::vector<std::vector<uint32_t>> ReadFaces(Values& values, uint32_t indexLimit, const char* what) {
  const uint32_t count = values.ItemCount(what, 1);
  std::vector<std::vector<uint32_t>> faces(count);
  for (auto& face : faces) {
    const uint32_t corners = values.ItemCount("face corner count", 1);
    face.reserve(corners);
    for (uint32_t k = 0; k < corners; ++k) {
      // Read with the widest limit so that an index past the end gets the more precise message
      // below.
      const uint32_t index = values.Count("face index", std::numeric_limits<uint32_t>::max());
      if (index >= indexLimit)
        values.Fail("uses index " + std::to_string(index) + " of " + std::to_string(indexLimit));
      face.push_back(index);
    }
  }
  return faces;
}

D3DXVECTOR3 ReadVector(Values& values, const char* what) {
  D3DXVECTOR3 v;
  v.x = values.Float(what);
  v.y = values.Float(what);
  v.z = values.Float(what);
  return v;
}

const xfile::Object* FindTopLevel(const xfile::Document& doc, const std::string& templateName,
                                  const std::string& name) {
  for (const auto& object : doc.objects)
    if (object->templateName == templateName && object->name == name) return object.get();
  return nullptr;
}

// Uses only the first four values and leaves the others unread. If there are several
// TextureFilename children, the last one wins.
SkinMaterial ReadMaterial(const xfile::Object& object) {
  Values values(object);
  SkinMaterial material;
  for (float& c : material.m_diffuse) c = values.Float("face colour");
  for (const auto& child : object.children) {
    if (child->templateName != "TextureFilename") continue;
    Values name(*child);
    material.m_textureFile = name.String("file name").c_str();
  }
  return material;
}

// Appends to source.faceMaterials and materials, so the caller clears both first. Afterwards
// faceMaterials is either empty or exactly faceCount long: with 5 faces and the indices 0, 1 it
// becomes 0, 1, 1, 1, 1.
void ReadMaterialList(const xfile::Document& doc, const xfile::Object& object, size_t faceCount,
                      XMeshSource& source, std::vector<SkinMaterial>& materials) {
  Values values(object);
  // The materials are child objects, not values, so the remaining values give no bound. The count
  // is checked against the children further down.
  const uint32_t numMaterials = values.Count("material count", std::numeric_limits<uint32_t>::max());
  const uint32_t numIndices = values.ItemCount("face index count", 1);
  if (numIndices > faceCount)
    values.Fail("has " + std::to_string(numIndices) + " face indices for " + std::to_string(faceCount) + " faces");
  for (uint32_t i = 0; i < numIndices; ++i)
    source.faceMaterials.push_back(values.Count("material index", std::numeric_limits<uint32_t>::max()));
  // Faces without an index take the last one.
  while (numIndices > 0 && source.faceMaterials.size() < faceCount) source.faceMaterials.push_back(source.faceMaterials.back());
  for (uint32_t m : source.faceMaterials)
    if (m >= numMaterials) values.Fail("uses material " + std::to_string(m) + " of " + std::to_string(numMaterials));
  for (const auto& child : object.children) {
    if (child->IsReference()) {
      const xfile::Object* target = FindTopLevel(doc, "Material", child->name);
      if (!target) values.Fail("refers to the unknown material " + child->name);
      materials.push_back(ReadMaterial(*target));
    } else if (child->templateName == "Material") {
      materials.push_back(ReadMaterial(*child));
    }
  }
  // Generate visits only the materials present, so a face whose index had no material behind it
  // would silently vanish from the mesh.
  if (materials.size() != numMaterials)
    values.Fail("declares " + std::to_string(numMaterials) + " materials and holds " + std::to_string(materials.size()));
  // Materials without face indices: every face takes the first one.
  if (numIndices == 0 && faceCount > 0 && numMaterials > 0) source.faceMaterials.assign(faceCount, 0);
}

// The caller takes ownership of the result. Until the release at the end, the unique_ptr frees the
// container if a reader throws.
SMeshContainer* ReadMesh(const xfile::Document& doc, const xfile::Object& object, const D3DXMATRIX& frameMatrix) {
  auto container = std::make_unique<SMeshContainer>();
  container->m_name = object.name;
  container->m_frameMatrix = frameMatrix;
  auto source = std::make_unique<XMeshSource>();
  Values values(object);
  const uint32_t numVertices = values.ItemCount("vertex count", 3);
  source->positions.reserve(numVertices);
  for (uint32_t i = 0; i < numVertices; ++i) source->positions.push_back(ReadVector(values, "vertices"));
  source->faces = ReadFaces(values, numVertices, "face count");

  for (const auto& child : object.children) {
    if (child->templateName == "MeshNormals") {
      Values normals(*child);
      const uint32_t count = normals.ItemCount("normal count", 3);
      source->normals.clear();
      for (uint32_t i = 0; i < count; ++i) source->normals.push_back(ReadVector(normals, "normals"));
      source->normalFaces = ReadFaces(normals, count, "face count");
      // Generate uses the same face and corner numbers for both lists, so a mismatch in faces or
      // corners would read out of bounds.
      if (source->normalFaces.size() != source->faces.size())
        normals.Fail("has " + std::to_string(source->normalFaces.size()) + " faces for " +
                     std::to_string(source->faces.size()));
      for (size_t f = 0; f < source->faces.size(); ++f)
        if (source->normalFaces[f].size() != source->faces[f].size())
          normals.Fail("face " + std::to_string(f) + " has another corner count than the mesh's");
    } else if (child->templateName == "MeshTextureCoords") {
      Values uvs(*child);
      const uint32_t count = uvs.ItemCount("coordinate count", 2);
      if (count != numVertices)
        uvs.Fail("has " + std::to_string(count) + " coordinates for " + std::to_string(numVertices) + " vertices");
      source->uvs.clear();
      for (uint32_t i = 0; i < count; ++i) {
        // Read into a local first, because the evaluation order of function arguments is
        // unspecified and u and v could be swapped.
        const float u = uvs.Float("coordinates");
        source->uvs.emplace_back(u, uvs.Float("coordinates"));
      }
    } else if (child->templateName == "MeshMaterialList") {
      source->faceMaterials.clear();
      container->m_materials.clear();
      ReadMaterialList(doc, *child, source->faces.size(), *source, container->m_materials);
    }
    // Skin weights, duplication indices and the rest are not used.
  }
  container->m_pSource = std::move(source);
  return container.release();
}

D3DXMATRIX ReadMatrix(const xfile::Object& object) {
  Values values(object);
  D3DXMATRIX m;
  for (auto& row : m.m)
    for (float& cell : row) cell = values.Float("matrix");
  return m;
}

// Reads a Frame (or the document's top level when frame is null): its
// matrix, its meshes (put in front of the mesh's chain) and its child frames.
void ReadFrameContents(const xfile::Document& doc, const std::vector<std::unique_ptr<xfile::Object>>& objects,
                       BoneJointC* joint, const D3DXMATRIX& parentMatrix, SkinnedMeshC& mesh,
                       BoneJointC*& firstChild) {
  // At the top level joint is null, so a matrix found there is ignored and the parent's is passed
  // on.
  D3DXMATRIX combined = parentMatrix;
  // The matrix is looked up in a pass of its own so that it also applies to meshes and frames
  // listed before it.
  if (joint)
    for (const auto& child : objects)
      if (child->templateName == "FrameTransformMatrix") {
        joint->m_matrix = joint->m_savedMatrix = ReadMatrix(*child);
        combined = MatrixMultiply(joint->m_matrix, parentMatrix);
      }
  BoneJointC* last = nullptr;
  for (const auto& child : objects) {
    if (child->templateName == "Mesh") {
      // AddMesh puts the container in front, so the chain runs in reverse file order. The mesh
      // owns it from here, so it is freed if a later object fails.
      mesh.AddMesh(ReadMesh(doc, *child, combined));
    } else if (child->templateName == "Frame") {
      auto* frame = new BoneJointC;
      frame->m_name = child->name;
      // Linked in file order, so the tree is complete even when a later sibling fails.
      if (last)
        last->m_pNext = frame;
      else
        firstChild = frame;
      last = frame;
      ReadFrameContents(doc, child->children, frame, combined, mesh, frame->m_pChild);
    }
  }
}

// The first point replaces the box. Merging it instead would keep the initial zeros and stretch
// the box to the origin.
void Grow(D3DXVECTOR3& min, D3DXVECTOR3& max, const D3DXVECTOR3& p, bool first) {
  if (first) {
    min = max = p;
    return;
  }
  min.x = std::fmin(min.x, p.x);
  min.y = std::fmin(min.y, p.y);
  min.z = std::fmin(min.z, p.z);
  max.x = std::fmax(max.x, p.x);
  max.y = std::fmax(max.y, p.y);
  max.z = std::fmax(max.z, p.z);
}

// Builds one container's buffers; false (with the reason) when it cannot.
bool Generate(SMeshContainer& container, std::string& problem) {
  // Needs a non-null m_pSource. On failure the attribute table may be partly rewritten, but
  // m_pSkinMesh stays as it was.
  const XMeshSource& src = *container.m_pSource;
  // Without materials one default is added, so the loop below runs once and picks up all faces as
  // material 0.
  if (container.m_materials.empty()) container.m_materials.push_back(SkinMaterial());
  const size_t numMaterials = container.m_materials.size();
  std::vector<D3DVERTEX> vertices;
  std::vector<uint16_t> indices;
  container.m_attributeTable.assign(numMaterials, D3DXATTRIBUTERANGE{});
  // Scans all faces once per material, which keeps the triangles and vertices of a material
  // contiguous, as its attribute range requires.
  for (size_t m = 0; m < numMaterials; ++m) {
    D3DXATTRIBUTERANGE& range = container.m_attributeTable[m];
    range.AttribId = static_cast<DWORD>(m);
    range.FaceStart = static_cast<DWORD>(indices.size() / 3);
    range.VertexStart = static_cast<DWORD>(vertices.size());
    // Corners with the same position and normal share a vertex. The map starts anew for each
    // material, so a corner used by two materials is stored twice and the vertex ranges do not
    // overlap. The uv follows from the position index and needs no place in the key.
    std::map<std::pair<uint32_t, uint32_t>, uint16_t> made;
    for (size_t f = 0; f < src.faces.size(); ++f) {
      const uint32_t material = src.faceMaterials.empty() ? 0 : src.faceMaterials[f];
      if (material != m || src.faces[f].size() < 3) continue;
      std::vector<uint16_t> corner;
      for (size_t k = 0; k < src.faces[f].size(); ++k) {
        const uint32_t p = src.faces[f][k];
        const uint32_t n = src.normalFaces.empty() ? kNoNormal : src.normalFaces[f][k];
        // The 0 is a placeholder, replaced by the real index once the vertex is built.
        auto [it, added] = made.try_emplace({p, n}, static_cast<uint16_t>(0));
        if (added) {
          if (vertices.size() >= kMaxIndexedVertices) {
            problem = "the mesh " + container.m_name + " has more vertices than 16-bit indices reach";
            return false;
          }
          D3DVERTEX v{};
          v.x = src.positions[p].x;
          v.y = src.positions[p].y;
          v.z = src.positions[p].z;
          if (n != kNoNormal) {
            v.nx = src.normals[n].x;
            v.ny = src.normals[n].y;
            v.nz = src.normals[n].z;
          }
          if (!src.uvs.empty()) {
            v.tu = src.uvs[p].first;
            v.tv = src.uvs[p].second;
          }
          it->second = static_cast<uint16_t>(vertices.size());
          vertices.push_back(v);
        }
        corner.push_back(it->second);
      }
      // Splits the polygon into a fan around its first corner: a quad 0 1 2 3 gives 0 1 2 and 0 2
      // 3, and n corners give n - 2 triangles.
      for (size_t k = 1; k + 1 < corner.size(); ++k) {
        indices.push_back(corner[0]);
        indices.push_back(corner[k]);
        indices.push_back(corner[k + 1]);
      }
    }
    // Counted in triangles, not in the file's polygons: one quad after 10 triangles gives
    // FaceStart 10 and FaceCount 2.
    range.FaceCount = static_cast<DWORD>(indices.size() / 3) - range.FaceStart;
    range.VertexCount = static_cast<DWORD>(vertices.size()) - range.VertexStart;
  }

  auto skin = std::make_unique<CSkinMesh>();
  skin->m_numVertices = static_cast<uint32_t>(vertices.size());
  skin->m_numFaces = static_cast<uint32_t>(indices.size() / 3);
  auto vb = std::make_shared<CVertexBuffer8>(vertices.size() * sizeof(D3DVERTEX));
  auto ib = std::make_shared<CIndexBuffer8>(indices.size() * sizeof(uint16_t));
  unsigned char* bytes = nullptr;
  if (!vertices.empty() && vb->Lock(0, 0, &bytes, 0) == S_OK) {
    std::memcpy(bytes, vertices.data(), vertices.size() * sizeof(D3DVERTEX));
    vb->Unlock();
  }
  if (!indices.empty() && ib->Lock(0, 0, &bytes, 0) == S_OK) {
    std::memcpy(bytes, indices.data(), indices.size() * sizeof(uint16_t));
    ib->Unlock();
  }
  skin->m_vertexBuffer = CVertexBuffer(vb);
  skin->m_indexBuffer = CIndexBuffer(ib);
  delete container.m_pSkinMesh;
  container.m_pSkinMesh = skin.release();
  return true;
}

}  // namespace

void CSkinMesh::Release() {
  if (m_vertexBuffer) m_vertexBuffer->Release();
  if (m_indexBuffer) m_indexBuffer->Release();
}

// Defined here, as is the destructor, because the unique_ptr member needs the complete
// XMeshSource, which the header only declares.
SMeshContainer::SMeshContainer() = default;

SMeshContainer::~SMeshContainer() {
  delete m_pSkinMesh;
  // The chain is freed one by one, so a long chain does not recurse.
  SMeshContainer* next = m_pNext;
  while (next) {
    SMeshContainer* after = next->m_pNext;
    // Cutting the link first keeps the deleted container's own destructor from freeing the rest of
    // the chain.
    next->m_pNext = nullptr;
    delete next;
    next = after;
  }
}

// Siblings are freed in a loop and children by recursion, so the recursion depth follows the
// nesting of the frames, not their number.
BoneJointC::~BoneJointC() {
  delete m_pChild;
  BoneJointC* next = m_pNext;
  while (next) {
    BoneJointC* after = next->m_pNext;
    next->m_pNext = nullptr;
    delete next;
    next = after;
  }
}

// Takes ownership of j. With children A, B, adding C gives A, C, B. In that case j's own sibling
// link is overwritten, so j should come without siblings.
void BoneJointC::AddJoint(BoneJointC* j) {
  if (!m_pChild) {
    m_pChild = j;
    return;
  }
  j->m_pNext = m_pChild->m_pNext;
  m_pChild->m_pNext = j;
}

// The search covers this frame and the siblings behind it, not just its children. The name must
// not be null, since it is compared with a std::string.
BoneJointC* BoneJointC::FindFrame(const char* name) {
  for (BoneJointC* frame = this; frame; frame = frame->m_pNext) {
    if (frame->m_name == name) return frame;
    if (frame->m_pChild)
      if (BoneJointC* found = frame->m_pChild->FindFrame(name)) return found;
  }
  return nullptr;
}

// Loading stores the file's matrix in both m_matrix and m_savedMatrix, so this undoes later
// changes to m_matrix. A frame without a FrameTransformMatrix returns to identity.
void BoneJointC::ResetMatrix() {
  for (BoneJointC* frame = this; frame; frame = frame->m_pNext) {
    frame->m_matrix = frame->m_savedMatrix;
    frame->m_matrix2 = kIdentityMatrix;
    if (frame->m_pChild) frame->m_pChild->ResetMatrix();
  }
}

SkinnedMeshC::~SkinnedMeshC() {
  delete m_pFirst;
  delete m_pRootFrame;
}

HRESULT SkinnedMeshManagerC::LoadMeshHierarchy(const unsigned char* data, SkinnedMeshC*& mesh, unsigned long size) {
  m_problem.clear();
  std::string label = "the .x image";
  std::vector<uint8_t> bytes;
  // Here data is a zero-terminated path, which also becomes the label of the error messages.
  if (size == 0) {
    label = data ? reinterpret_cast<const char*>(data) : "";
    if (!data || tpath::ReadWholeFile(label, bytes) != tpath::ReadStatus::Ok) {
      m_problem = label + ": cannot be opened";
      Error(m_problem.c_str());
      return E_FAIL;
    }
  } else {
    bytes.assign(data, data + size);
  }

  xfile::Document doc;
  std::string problem;
  // Owns the partly built hierarchy, so every failing return frees it.
  auto loaded = std::make_unique<SkinnedMeshC>();
  bool ok = xfile::Parse(bytes.data(), bytes.size(), doc, problem);
  if (ok) {
    try {
      ReadFrameContents(doc, doc.objects, nullptr, kIdentityMatrix, *loaded, loaded->m_pRootFrame);
      // A document with frames but no Mesh object counts as a failure.
      if (!loaded->m_pFirst) {
        problem = "holds no mesh";
        ok = false;
      }
    } catch (const BadMesh& bad) {
      problem = bad.what();
      ok = false;
    }
  }
  if (!ok) {
    m_problem = label + ": " + problem;
    Error(m_problem.c_str());
    return E_FAIL;
  }
  // The caller now owns the mesh. The pointer's previous value is overwritten, not deleted.
  mesh = loaded.release();
  return S_OK;
}

HRESULT SkinnedMeshManagerC::GenerateMesh(unsigned short /*options*/, SkinnedMeshC* mesh, unsigned long fvf) {
  m_problem.clear();
  // This failure logs nothing and leaves GetLastProblem empty.
  if (!mesh || fvf != kMeshVertexFVF) return E_FAIL;
  bool first = true;
  for (SMeshContainer* c = mesh->m_pFirst; c; c = c->m_pNext) {
    // A container without a source was already generated and keeps its buffers.
    if (!c->m_pSource) continue;
    if (!Generate(*c, m_problem)) {
      Error(m_problem.c_str());
      return E_FAIL;
    }
    for (const D3DXVECTOR3& p : c->m_pSource->positions) {
      // The box is measured with the frame matrices applied, while the vertex buffers keep the
      // mesh's own coordinates. Positions that no face uses count too.
      Grow(mesh->m_modelMin, mesh->m_modelMax, TransformCoord(p, c->m_frameMatrix), first);
      first = false;
    }
    c->m_pSource.reset();
  }
  mesh->m_extentsMin = mesh->m_modelMin;
  mesh->m_extentsMax = mesh->m_modelMax;
  return S_OK;
}
