// The device-wrapper's skinned meshes, loaded from DirectX ".x" files: a
// SkinnedMeshC holds a chain of SMeshContainer (one per Mesh object), each
// with its CSkinMesh (vertex and index buffers), its attribute table and its
// materials in the file's order; the frames form a tree of BoneJointC.
// Skin weights and animations are read past and not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/D3DTypes.h"
#include "platform/d3d/DeviceObjects.h"
#include "platform/mfc/CString.h"

class MotionC;
struct XMeshSource;

#pragma pack(push, 1)
// One entry of a container's attribute table: the faces and vertices of the
// generated mesh that use one material.
struct D3DXATTRIBUTERANGE {
  DWORD AttribId;
  DWORD FaceStart;
  DWORD FaceCount;
  DWORD VertexStart;
  DWORD VertexCount;
};
static_assert(sizeof(D3DXATTRIBUTERANGE) == 20);
#pragma pack(pop)

// A material of a mesh container.
struct SkinMaterial {
  float m_diffuse[4] = {1, 1, 1, 1};  // the file's face colour
  uint8_t m_textureIndex = 0;
  CString m_textureFile;  // the TextureFilename as stored; empty without one
};

// The flexible vertex format GenerateMesh builds: position, normal, one uv pair.
constexpr unsigned long kMeshVertexFVF = 0x112;

class CSkinMesh {
public:
  CSkinMesh() = default;
  ~CSkinMesh() { Release(); }
  CSkinMesh(const CSkinMesh&) = delete;
  CSkinMesh& operator=(const CSkinMesh&) = delete;

  uint32_t GetNumVertices() const { return m_numVertices; }
  uint32_t GetNumFaces() const { return m_numFaces; }
  uint32_t GetNumUsedBones() const { return m_numUsedBones; }
  uint32_t GetNumOriginalBones() const { return m_numOriginalBones; }
  void* GetPoints() const { return nullptr; }  // no skin points are kept

  // The buffer's Lock/Unlock, or E_FAIL without a valid buffer.
  HRESULT LockVertexBuffer(unsigned offset, unsigned size, unsigned char** data, unsigned long flags) {
    return m_vertexBuffer ? m_vertexBuffer->Lock(offset, size, data, flags) : E_FAIL;
  }
  HRESULT UnlockVertexBuffer() { return m_vertexBuffer ? m_vertexBuffer->Unlock() : E_FAIL; }
  HRESULT LockIndexBuffer(unsigned offset, unsigned size, unsigned char** data, unsigned long flags) {
    return m_indexBuffer ? m_indexBuffer->Lock(offset, size, data, flags) : E_FAIL;
  }
  HRESULT UnlockIndexBuffer() { return m_indexBuffer ? m_indexBuffer->Unlock() : E_FAIL; }
  // Frees the buffers' bytes.
  void Release();

  uint32_t m_numVertices = 0;
  uint32_t m_numFaces = 0;
  uint32_t m_numUsedBones = 0;
  uint32_t m_numOriginalBones = 0;
  CVertexBuffer m_vertexBuffer;  // D3DVERTEX[m_numVertices]
  CIndexBuffer m_indexBuffer;    // uint16 triangles, 3 x m_numFaces
};

// One mesh of the hierarchy. Deleting a container deletes the chain behind it.
class SMeshContainer {
public:
  SMeshContainer();
  virtual ~SMeshContainer();
  SMeshContainer(const SMeshContainer&) = delete;
  SMeshContainer& operator=(const SMeshContainer&) = delete;

  uint32_t GetNumMaterials() const { return static_cast<uint32_t>(m_materials.size()); }

  CSkinMesh* m_pSkinMesh = nullptr;                    // owned; null until GenerateMesh
  std::vector<D3DXATTRIBUTERANGE> m_attributeTable;    // one entry per material
  std::vector<SkinMaterial> m_materials;
  SMeshContainer* m_pNext = nullptr;                   // owned
  std::string m_name;                                  // the Mesh object's name
  D3DXMATRIX m_frameMatrix = kIdentityMatrix;          // the frames' matrices combined
  std::unique_ptr<XMeshSource> m_pSource;              // the mesh as read, until GenerateMesh
};

// One frame of the hierarchy; deleting it deletes its children and the
// siblings behind it.
class BoneJointC {
public:
  BoneJointC() = default;
  ~BoneJointC();
  BoneJointC(const BoneJointC&) = delete;
  BoneJointC& operator=(const BoneJointC&) = delete;

  // j becomes the first child, or is inserted right behind the first child.
  void AddJoint(BoneJointC* j);
  // Depth first, children before siblings: the first frame of that exact name; null when none.
  BoneJointC* FindFrame(const char* name);
  // For this frame and its following siblings, and their children: the
  // current matrix := the saved one, the second := identity.
  void ResetMatrix();

  std::string m_name;
  D3DXMATRIX m_matrix = kIdentityMatrix;        // the FrameTransformMatrix
  D3DXMATRIX m_matrix2 = kIdentityMatrix;
  D3DXMATRIX m_savedMatrix = kIdentityMatrix;
  BoneJointC* m_pNext = nullptr;   // owned
  BoneJointC* m_pChild = nullptr;  // owned
};

class SkinnedMeshC : public CDXObject {
public:
  SkinnedMeshC() = default;
  ~SkinnedMeshC() override;
  SkinnedMeshC(const SkinnedMeshC&) = delete;
  SkinnedMeshC& operator=(const SkinnedMeshC&) = delete;

  // c goes in front of the chain.
  void AddMesh(SMeshContainer* c) {
    c->m_pNext = m_pFirst;
    m_pFirst = c;
    ++m_numContainers;
  }
  void UpdateWorldMat(const D3DXMATRIX& m) { m_worldMatrix = m; }
  void GetExtents(D3DXVECTOR3& min, D3DXVECTOR3& max) const {
    min = m_extentsMin;
    max = m_extentsMax;
  }
  void GetModelExtents(D3DXVECTOR3& min, D3DXVECTOR3& max) const {
    min = m_modelMin;
    max = m_modelMax;
  }
  MotionC* GetBoundMotion() const { return m_pBoundMotion; }
  void SetLefty(bool lefty) { m_bLefty = lefty; }
  bool IsLefty() const { return m_bLefty; }

  SMeshContainer* m_pFirst = nullptr;  // owned chain
  int32_t m_numContainers = 0;
  BoneJointC* m_pRootFrame = nullptr;  // owned; the top-level frames as siblings
  D3DXMATRIX m_worldMatrix = kIdentityMatrix;
  D3DXVECTOR3 m_extentsMin{}, m_extentsMax{};
  D3DXVECTOR3 m_modelMin{}, m_modelMax{};
  MotionC* m_pBoundMotion = nullptr;  // never set: animations are not loaded
  bool m_bLefty = false;
};

class SkinnedMeshManagerC {
public:
  explicit SkinnedMeshManagerC(int mode = 1) : m_mode(mode) {}

  void* GetDevice() const { return nullptr; }  // no device
  void SetSkinToCopy(SkinnedMeshC* skin) { m_pSkinToCopy = skin; }
  // Sets the flag; the previous value.
  bool Force2BoneInfluence(bool on) {
    const bool previous = m_bForce2Bones;
    m_bForce2Bones = on;
    return previous;
  }

  // Reads a ".x" file: `data` is its image of `size` bytes, or with size 0
  // the file's path. A new mesh with one container per Mesh object
  // (without buffers until GenerateMesh) and the frame tree. 0 on success;
  // otherwise E_FAIL, mesh untouched, and the reason logged and kept in
  // GetLastProblem ("oak.x: truncated ...").
  HRESULT LoadMeshHierarchy(const unsigned char* data, SkinnedMeshC*& mesh, unsigned long size);
  // Builds every container's mesh in vertex format fvf (only 0x112): per
  // material in order, its faces as triangles and the vertices they use. 0 on
  // success; E_FAIL for another format, no mesh, or a mesh too large for
  // 16-bit indices (logged).
  HRESULT GenerateMesh(unsigned short options, SkinnedMeshC* mesh, unsigned long fvf);

  const std::string& GetLastProblem() const { return m_problem; }

private:
  int m_mode;
  SkinnedMeshC* m_pSkinToCopy = nullptr;
  bool m_bForce2Bones = false;
  std::string m_problem;
};
