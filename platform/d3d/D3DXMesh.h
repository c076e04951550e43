// The D3DX mesh services that course building uses: a mesh of triangles
// over one vertex buffer (16- or 32-bit indices, one attribute per face),
// created on the display's device, its locks, adjacency by position, and
// welding of coincident vertices that keeps the faces in number and order.
//
// Vertex formats: D3DFVF_XYZ, optionally with D3DFVF_NORMAL, D3DFVF_DIFFUSE,
// D3DFVF_SPECULAR and up to eight two-float texture coordinate sets, laid
// out in that order (0x242 is the 32-byte TerrainVertex).
//
// Adjacency and welding find coincident vertices through a hash of their
// positions, so both run in time linear in the mesh's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/Types.h"

class CDirect3DDevice8;
class ID3DXBuffer;

// Mesh options; only the index size matters here (every buffer is in memory).
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
constexpr DWORD D3DXMESH_SYSTEMMEM = D3DXMESH_VB_SYSTEMMEM | D3DXMESH_IB_SYSTEMMEM;

// Flexible vertex format bits.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;

// The "no neighbour" entry of an adjacency array.
constexpr DWORD kNoAdjacentFace = 0xFFFFFFFFu;

constexpr HRESULT D3DXERR_INVALIDMESH = static_cast<HRESULT>(0x88760B55u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

// Welds all vertices at the same location, whatever their other components.
constexpr DWORD D3DXWELDEPSILONS_WELDALL = 0x1;

// One attribute's run of faces and vertices in a mesh, as D3DX lays it out.
struct D3DXATTRIBUTERANGE {
  DWORD AttribId;
  DWORD FaceStart;
  DWORD FaceCount;
  DWORD VertexStart;
  DWORD VertexCount;
};
static_assert(sizeof(D3DXATTRIBUTERANGE) == 20);

// How far apart the components of two vertices at the same location may be
// for them to be welded (each component differs by at most its epsilon).
struct D3DXWELDEPSILONS {
  float SkinWeights;   // no supported format carries skin weights
  float Normal;
  float Texcoords[8];  // per texture coordinate set
  DWORD Flags;
};

class ID3DXMesh {
public:
  ID3DXMesh(const ID3DXMesh&) = delete;
  ID3DXMesh& operator=(const ID3DXMesh&) = delete;

  DWORD GetNumFaces() const { return m_numFaces; }
  DWORD GetNumVertices() const { return m_numVertices; }

  // Each lock gives the whole buffer (vertices of the format's size; three
  // 16- or 32-bit indices per face; one DWORD attribute per face) and counts
  // once; flags are accepted and ignored. D3DERR_INVALIDCALL for a null
  // pointer, or for an unlock without a lock.
  HRESULT LockVertexBuffer(DWORD flags, BYTE** data);
  HRESULT UnlockVertexBuffer();
  HRESULT LockIndexBuffer(DWORD flags, BYTE** data);
  HRESULT UnlockIndexBuffer();
  HRESULT LockAttributeBuffer(DWORD flags, DWORD** data);
  HRESULT UnlockAttributeBuffer();

  // Fills three entries per face (edges v0-v1, v1-v2, v2-v0) with the face
  // across each edge, kNoAdjacentFace where there is none. Vertices whose
  // coordinates each differ by at most epsilon are one point (each vertex
  // joins the lowest-numbered earlier point within epsilon of it); two faces
  // are adjacent across an edge when they share its two points, in either
  // order, and an edge gets the lowest-numbered other face that shares it.
  // An edge whose two ends are one point has no neighbour. Works while the
  // buffers are locked. D3DERR_INVALIDCALL for a null array or an epsilon
  // that is negative or not finite, D3DXERR_INVALIDMESH (array unchanged)
  // when an index is not below the vertex count.
  HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency);

  // Frees the mesh; 0 (the references left).
  ULONG Release();

private:
  ID3DXMesh() = default;
  ~ID3DXMesh() = default;
  friend HRESULT D3DXCreateMeshFVF(DWORD, DWORD, DWORD, DWORD, CDirect3DDevice8*, ID3DXMesh**);
  friend HRESULT D3DXWeldVertices(ID3DXMesh*, const D3DXWELDEPSILONS*, const DWORD*, DWORD*, DWORD*, ID3DXBuffer**);

  bool Uses32BitIndices() const { return (m_options & D3DXMESH_32BIT) != 0; }
  DWORD Index(size_t i) const;
  void SetIndex(size_t i, DWORD value);
  // Whether every index is below the vertex count.
  bool IndicesInRange() const;
  const float* Position(DWORD vertex) const {
    return reinterpret_cast<const float*>(m_vertices.data() + static_cast<size_t>(vertex) * m_vertexSize);
  }

  DWORD m_numFaces = 0, m_numVertices = 0;
  DWORD m_options = 0, m_fvf = 0;
  size_t m_vertexSize = 0;
  std::vector<BYTE> m_vertices;
  std::vector<BYTE> m_indices;
  std::vector<DWORD> m_attributes;
  int m_vertexLocks = 0, m_indexLocks = 0, m_attributeLocks = 0;
};

// Bytes of one vertex of the format, 0 for a format that is not supported.
size_t D3DXGetFVFVertexSize(DWORD fvf);

// Creates a mesh of the given counts with zeroed buffers on the device.
// D3DERR_INVALIDCALL for a null device or result pointer, a count of 0, an
// unsupported vertex format, or more than 65536 vertices with 16-bit
// indices; E_OUTOFMEMORY for counts beyond kMaxMeshElements or memory that
// cannot be had. *mesh is null on failure.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, CDirect3DDevice8* device,
                          ID3DXMesh** mesh);
constexpr DWORD kMaxMeshElements = DWORD(1) << 26;

// Welds the vertices that are at the same location (equal coordinates): with
// D3DXWELDEPSILONS_WELDALL all of them, otherwise those whose normal and
// texture coordinates each differ by at most their epsilon and whose diffuse
// and specular colours are equal. Each vertex joins the first earlier
// surviving vertex of its location that it matches (the survivor keeps its
// own components). The survivors keep their order, the index buffer is rewritten
// to them and the vertex count shrinks; faces and attributes stay as they
// are, in number and order. Works while the attribute buffer is locked.
// D3DERR_INVALIDCALL for a null mesh or epsilons, flags other than
// D3DXWELDEPSILONS_WELDALL, any adjacency or remap output (not built: pass
// null), or a locked vertex or index buffer; D3DXERR_INVALIDMESH (mesh
// unchanged) when an index is not below the vertex count.
HRESULT D3DXWeldVertices(ID3DXMesh* mesh, const D3DXWELDEPSILONS* epsilons, const DWORD* adjacencyIn,
                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap);
