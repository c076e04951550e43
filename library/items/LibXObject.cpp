/*
 * Loads the ".x" mesh that belongs to a 3D object, ties its materials to library textures, and
 * supplies it both as a poly object and as a chunk of the library file. LoadXMesh loads the mesh
 * once and the item owns it from then on; the texture and poly object methods work on that shared
 * mesh. WriteXFile does not use it: it reads the file again and patches the texture names in that
 * copy.
 */
#include "library/items/LibXObject.h"

#include <cstring>
#include <string>
#include <vector>

#include "library/DrawableBmpArray.h"
#include "platform/assettools/Log.h"
#include "platform/coursedata/PolyObjectFromMesh.h"
#include "platform/d3d/SkinnedMesh.h"
#include "platform/util/ByteReader.h"
#include "platform/util/FilePath.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "shared/CompilerTypes.h"
#include "shared/PolyObject.h"

namespace {
constexpr uint8_t kNoTexture = 255;

}  // namespace

CLibXObject::CLibXObject() = default;
CLibXObject::~CLibXObject() = default;

CString CLibXObject::GetXPath() const { return CFilePath(m_strPath).ReplaceExt(".x"); }

// The result is true even when the mesh is missing or cannot be converted; the loaded flag and
// GetMesh tell whether there is one.
bool CLibXObject::Load(const char* path) {
  CLibOBJObject::Load(path);
  LoadXMesh();
  LoadTextures();
  return true;
}

SkinnedMeshC* CLibXObject::LoadXMesh() {
  // Only success is remembered. After a failure the next call tries the file again and logs again.
  if (m_pMesh) return m_pMesh.get();
  const CString meshPath = GetXPath();
  if (!tpath::Exists(meshPath.view())) {
    CString message;
    message.Format(
        "The 3d object %s has no associated .x file mesh.  Unable to find the file %s\r\nThis tree/bush will not show "
        "up in the game",
        m_strFileName.c_str(), meshPath.c_str());
    Error(message);
    return nullptr;
  }
  SkinnedMeshManagerC manager(0);
  SkinnedMeshC* mesh = nullptr;
  if (manager.LoadMeshHierarchy(reinterpret_cast<const unsigned char*>(meshPath.c_str()), mesh, 0) == S_OK &&
      manager.GenerateMesh(1, mesh, kMeshVertexFVF) != S_OK) {
    // The hierarchy was loaded but could not be made into a mesh, so it is freed here and reported
    // below.
    delete mesh;
    mesh = nullptr;
  }
  if (!mesh) {
    CString message;
    message.Format("An error occured converting %s to a DirectX mesh.  File might be corrupt or different format.",
                   meshPath.c_str());
    Error(message);
    return nullptr;
  }
  m_pMesh.reset(mesh);
  // Must happen just once for each loaded mesh, because a second flip undoes the first: 0.25
  // becomes 0.75, then 0.25 again.
  FlipTextureV();
  return m_pMesh.get();
}

HRESULT CLibXObject::FlipTextureV() {
  if (!m_pMesh) return E_FAIL;
  for (SMeshContainer* c = m_pMesh->m_pFirst; c; c = c->m_pNext) {
    CSkinMesh* skin = c->m_pSkinMesh;
    if (!skin) continue;
    unsigned char* bytes = nullptr;
    const HRESULT rc = skin->LockVertexBuffer(0, 0, &bytes, 0);
    if (rc < 0) return rc;
    auto* vertices = reinterpret_cast<D3DVERTEX*>(bytes);
    for (uint32_t i = 0; i < skin->GetNumVertices(); ++i) vertices[i].tv = 1.0f - vertices[i].tv;
    skin->UnlockVertexBuffer();
  }
  return S_OK;
}

// Needs a mesh; both callers check for one. A negative index from lookup means no texture and is
// stored as 255.
template <class Lookup>
void CLibXObject::AssignMaterialTextures(Lookup lookup) {
  for (SMeshContainer* c = m_pMesh->m_pFirst; c; c = c->m_pNext) {
    if (!c->m_pSkinMesh) continue;
    for (size_t i = 0; i < c->m_materials.size(); ++i) {
      const int index = lookup(c->m_materials[i].m_textureFile);
      const uint8_t id = index < 0 ? kNoTexture : static_cast<uint8_t>(index & 0xFF);
      c->m_materials[i].m_textureIndex = id;
      // Entry i of the attribute table belongs to material i, but the table may be shorter than
      // the material list.
      if (i < c->m_attributeTable.size()) c->m_attributeTable[i].AttribId = id;
    }
  }
}

void CLibXObject::LoadTextures() {
  if (!m_pMesh) LoadXMesh();
  // Set before the early return, so a failed load also clears the flag. The texture map is then
  // left as it was.
  m_bLoaded = m_pMesh ? 1 : 0;
  if (!m_pMesh) return;
  m_TextureMap.RemoveAll();
  AssignMaterialTextures([this](const CString& name) { return AddTexture(name); });
}

void CLibXObject::BindMeshTextures() {
  if (!m_pMesh) return;
  AssignMaterialTextures([this](const CString& name) { return FindTextureIndex(name); });
}

tagPolyObject* CLibXObject::GetPolyObject() {
  DropStalePolyObject();
  if (m_pPolyObject) return m_pPolyObject;
  if (!LoadXMesh()) return nullptr;
  // Library indices may have changed since the mesh was loaded, so the materials are bound again
  // before the conversion takes them over.
  BindMeshTextures();
  m_pPolyObject = PolyObjectFromMesh(m_pMesh.get());
  // Named like an OBJ object's: the course build tells a library's trees by it.
  if (m_pPolyObject) m_pPolyObject->SetName(m_strFileName.Left(static_cast<int>(tagPolyObject::kNameLength)));
  RememberPolyObjectTextures();
  return m_pPolyObject;
}

int CLibXObject::WriteXFile(TFile& dataFile, float scale) {
  const CString path = GetXPath();
  std::vector<uint8_t> bytes;
  // The whole file is read before anything is written, so a failure leaves the library file
  // untouched.
  if (tpath::ReadWholeFile(path.view(), bytes) != tpath::ReadStatus::Ok) return -1;
  // A file of 1000 bytes gets headerSize 12 and chunkSize 1012. The size stays right because the
  // patching below never changes the length.
  const XChunkHeader header{static_cast<int32_t>(sizeof(XChunkHeader)),
                            static_cast<int32_t>(bytes.size() + sizeof(XChunkHeader)), scale};
  _write(dataFile.m_hFile, &header, sizeof header);
  PatchXTextureNames(bytes.data(), bytes.size());
  _write(dataFile.m_hFile, bytes.data(), static_cast<unsigned>(bytes.size()));
  return 0;
}

void CLibXObject::PatchXTextureNames(uint8_t* buffer, size_t length) {
  const size_t tagLength = std::strlen(kTextureNameTag);
  const uint8_t* end = buffer + length;
  for (const uint8_t* hit = FindBytes(buffer, kTextureNameTag, end); hit; hit = FindBytes(hit + 1, kTextureNameTag, end)) {
    const size_t behind = static_cast<size_t>(hit - buffer) + tagLength;
    // The subtraction cannot wrap, as FindBytes only reports a tag that ends before the buffer
    // does. The tag has 15 characters, so a hit at offset 100 puts the count at 119 and the name
    // at 123.
    if (length - behind < kNameCharsOffset) continue;
    const uint32_t count = bytes::LoadU32(buffer + behind + kNameCountOffset);
    uint8_t* chars = buffer + behind + kNameCharsOffset;
    // Text files and damaged counts have no name here that fits the buffer.
    if (count > length - behind - kNameCharsOffset) continue;
    const size_t shown = std::min<size_t>(count, kMaxTextureName);
    std::string stored(reinterpret_cast<const char*>(chars), shown);
    // Cuts the name at its first NUL, since the stored length may include padding that would spoil
    // the lookup.
    stored = stored.c_str();
    const int index = FindTextureIndex(stored.c_str());
    if (index < 0 || !m_pTextures || index >= m_pTextures->GetSize() || !m_pTextures->GetAt(index)) continue;
    const CString name = m_pTextures->GetAt(index)->GetFileName();
    // A name exactly as long as the stored one still fits, and then has no NUL after it.
    if (static_cast<uint32_t>(name.GetLength()) > count) {
      CString message;
      message.Format("The texture name %s does not fit in place of %s in %s; the name is left as it is", name.c_str(),
                     stored.c_str(), GetXPath().c_str());
      Error(message);
      continue;
    }
    // The count stays as stored and the rest is zeroed: "rock.tga" in a field of 12 leaves four
    // zero bytes, and nothing behind it moves.
    std::memset(chars, 0, count);
    std::memcpy(chars, name.c_str(), static_cast<size_t>(name.GetLength()));
  }
}

const uint8_t* FindBytes(const uint8_t* start, const char* pattern, const uint8_t* end) {
  const size_t n = std::strlen(pattern);
  // Testing start against end first keeps a negative distance from turning into a huge unsigned
  // one.
  if (start >= end || static_cast<size_t>(end - start) <= n) return nullptr;
  for (const uint8_t* p = start; static_cast<size_t>(end - p) > n; ++p)
    if (std::memcmp(p, pattern, n) == 0) return p;
  return nullptr;
}
