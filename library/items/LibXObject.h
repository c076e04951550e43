// 3D library objects whose mesh is a DirectX ".x" file beside the source: the
// mesh's materials fill the texture map, its poly object is made from the
// mesh, and the ".x" file itself can be written into the library with its
// texture names replaced by the library's.
#pragma once

#include <cstdint>
#include <memory>

#include "library/items/Lib3DObject.h"

class SkinnedMeshC;

#pragma pack(push, 1)
// The head of a ".x" chunk in the library file; the file's bytes follow.
struct XChunkHeader {
  int32_t headerSize;  // 12
  int32_t chunkSize;   // the file's length plus 12
  float scale;
};
#pragma pack(pop)
static_assert(sizeof(XChunkHeader) == 12);

class CLibXObject : public CLibOBJObject {
public:
  static constexpr const char* kTextureNameTag = "TextureFilename";
  // Behind the tag: a token and a string token, then the int32 character
  // count and the characters.
  static constexpr size_t kNameCountOffset = 4;
  static constexpr size_t kNameCharsOffset = 8;
  static constexpr int kMaxTextureName = 255;

  CLibXObject();
  ~CLibXObject() override;

  // CLibOBJObject::Load, then the mesh and the texture map from the ".x"
  // file; true.
  bool Load(const char* path) override;
  // The mesh of "<source without extension>.x", loaded on first use with its
  // v coordinates flipped; null (logged) when the file is missing or cannot
  // be converted.
  SkinnedMeshC* LoadXMesh();
  // v := 1 - v for every vertex of every container; E_FAIL without a mesh or
  // with a container whose vertex buffer is missing.
  HRESULT FlipTextureV();
  // Empties the texture map and refills it from the materials in order; each
  // material's texture index and attribute id become the library index (255
  // for none). Loaded flag := a mesh exists.
  void LoadTextures() override;
  // The same walk with the textures the library already holds; nothing added.
  void BindMeshTextures();
  // The poly object made from the mesh, on first use and again when its
  // texture indices went stale, named by the first 24 characters of the
  // item's file name; null when there is no mesh.
  tagPolyObject* GetPolyObject() override;
  // Appends the ".x" chunk (header, then the file with its texture names
  // replaced). 0, or -1 with nothing written when the ".x" file is missing.
  int WriteXFile(TFile& dataFile, float scale);
  // Replaces, in a binary ".x" image, each stored texture name that the
  // library knows by the library texture's file name, zero-padded to the
  // stored length. A name that does not fit, or a count that runs past the
  // buffer, is left as it is.
  void PatchXTextureNames(uint8_t* buffer, size_t length);

  SkinnedMeshC* GetMesh() const { return m_pMesh.get(); }
  // The path of the ".x" file: the source path with the extension ".x".
  CString GetXPath() const;

private:
  // Sets each material's texture index and attribute id from lookup(name).
  template <class Lookup>
  void AssignMaterialTextures(Lookup lookup);

  std::unique_ptr<SkinnedMeshC> m_pMesh;
};

// The first place at or after start where pattern's bytes stand with at least
// one byte behind them before end; null when there is none.
const uint8_t* FindBytes(const uint8_t* start, const char* pattern, const uint8_t* end);
