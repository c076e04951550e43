// 3D library objects: meshes that the library writer turns into poly objects.
// CLib3DObject keeps what every object has (texture map, thumbnail, poly
// object, scale); CLibOBJObject builds its poly object from a Wavefront OBJ
// file; CLib3DObjectThumb is an object's thumbnail bitmap and writes the
// thumbnail chunk of the library file.
#pragma once

#include <cstdint>
#include <vector>

#include "library/items/DrawableBmp.h"
#include "library/items/LibBmp.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/CString.h"

class CDrawableBmpArray;
class CObjFileEntity;
class OBJFile;
class Patch_s;
struct D3DVERTEX;
struct tagPolyObject;

#pragma pack(push, 1)
// The head of a thumbnail chunk in the library file; the thumbnail name and
// its terminating zero follow, then the bitmap payload when there is one.
struct ThumbChunkHeader {
  uint8_t kind;          // 0
  float scale;           // 10.0
  int32_t bitmapOffset;  // from the chunk's start; 0 without bitmap data
};
#pragma pack(pop)
static_assert(sizeof(ThumbChunkHeader) == 9);

namespace thumbchunk {
constexpr uint8_t kKind = 0;
constexpr float kScale = 10.0f;
}  // namespace thumbchunk

// The thumbnail of a 3D object (or, in the library writer, the description
// holder of a terrain texture). Known to the framework as a CLibBmp.
class CLib3DObjectThumb : public CLibBmp {
public:
  CLib3DObjectThumb() = default;

  // The CLibBmp form; the thumbnail name is not stored in the document.
  void Serialize(CArchive& ar) override;
  // The thumbnail chunk at the data file's position: header, name, and the
  // bitmap payload when the source file exists. The header is written again
  // with the bitmap offset once the chunk is complete.
  void WriteData(TFile& dataFile) override;

  // Frees the pixels and clears the loaded flag; the names stay.
  void FreeImage();

  const CString& GetThumbName() const { return m_strThumbName; }
  void SetThumbName(const char* name) { m_strThumbName = name; }

private:
  CString m_strThumbName;
};


// The base of every 3D library object.
class CLib3DObject : public CDrawableBmp {
public:
  static constexpr float kDefaultScale = 12.0f;
  // A mesh texture whose name holds this is listed in the map but never
  // added to the library.
  static constexpr const char* kLowLodTextureMarker = "low lod.tga";

  // Texture list of the current document (GetDoc), empty map, no thumbnail
  // or poly object, listing value 1, scale 12, no splitting at seams.
  CLib3DObject();
  // Deletes the poly object and the thumbnail.
  ~CLib3DObject() override;
  CLib3DObject(const CLib3DObject&) = delete;
  CLib3DObject& operator=(const CLib3DObject&) = delete;

  // The document payload: the item names, the thumbnail's CLibBmp form, the
  // texture map and the int32 listing value (documents of version 1 hold
  // neither: the map is read again from the source). Clears the loaded flag.
  void Serialize(CArchive& ar) override;
  // Sets the names and makes the thumbnail from "<source>.tga", or from the
  // built-in placeholder when that file does not exist. The thumbnail's load result.
  bool Load(const char* path) override;
  // Objects draw nothing at a point or in a rectangle.
  void DrawAt(CDC*, POINT) override {}
  void DrawInRect(CDC*, const RECT&) override {}
  // Draws the thumbnail fitted and centred.
  void DrawCentred(CDC* pDC, const RECT& rect) override;
  // Whether the source mesh was found when the textures were last read.
  bool IsLoaded() override { return m_bLoaded != 0; }

  // The poly object, built on first use; null when it cannot be built.
  virtual tagPolyObject* GetPolyObject() = 0;
  // Fills the texture map from the source mesh.
  virtual void LoadTextures() = 0;
  // The file kind of the object's source folder (0, 1, 2, 4 or 7).
  virtual int GetObjectKind() = 0;
  // The thumbnail picture's path: the source path followed by "-thumb.tga".
  virtual CString GetThumbName();
  // Makes the thumbnail the 134 by 134 picture of the image (nothing when the
  // image does not exist).
  virtual void SetThumbFile(const char* path);
  // The option flags handed to the OBJ reader.
  virtual unsigned long GetOBJFileFlags() { return 1; }

  // Adds name -> name to the map when the name is not mapped yet; then the
  // library index of that texture (added when absent), or -1 for the low-LOD
  // picture or without a texture list.
  int AddTexture(const char* name);
  // The index of the texture of that name in the library, appended when
  // absent; its listed flag becomes the listing value byte. -1 without a texture list.
  int AddTextureToLibrary(const char* name);
  // The library index of the texture used for a mesh texture name, -1 when
  // there is none (or the name is empty).
  int FindTextureIndex(const char* name);
  // Entry i of the map (in iteration order): false when there is no entry i.
  bool GetTextureMapping(int i, CString& name) const;
  // Maps entry i (the last when i is past the end; a new entry with an empty
  // key in an empty map) to the name, adds that texture to the library and
  // drops the poly object.
  void SetTextureMapping(int i, const char* name);
  // Maps every mesh texture to itself again and drops the poly object.
  void ResetTextureMapping();

  // Multiplies the scale; a built poly object is built again at once.
  void Rescale(float x, float y, float z);
  // The vertex position times the scale.
  void ApplyScale(D3DVERTEX& vertex) const;

  CMapStringToString& GetTextureMap() { return m_TextureMap; }
  const CMapStringToString& GetTextureMap() const { return m_TextureMap; }
  CDrawableBmpArray* GetTextureList() const { return m_pTextures; }
  CLib3DObjectThumb* GetThumbnail() const { return m_pThumb; }
  bool HasPolyObject() const { return m_pPolyObject != nullptr; }
  // Deletes the poly object; the next GetPolyObject builds it again.
  void DropPolyObject();

  bool SplitsAtSeams() const { return m_bSplitAtSeams != 0; }
  void SetSplitAtSeams(bool on) { m_bSplitAtSeams = on ? 1 : 0; }
  uint8_t GetTextureListing() const { return m_nTextureListing; }
  void SetTextureListing(uint8_t value) { m_nTextureListing = value; }
  float GetScaleX() const { return m_fScale[0]; }
  float GetScaleY() const { return m_fScale[1]; }
  float GetScaleZ() const { return m_fScale[2]; }
  // Sets the scale; a changed scale drops the poly object.
  void SetScale(float x, float y, float z);

protected:
  // Remembers which library texture each of these texture indices names, so
  // that a later reorder or removal in the texture list is noticed. Objects
  // that keep texture indices of their own (mesh materials) hand them here.
  void RememberTextureIndices(const std::vector<int>& indices);
  // RememberTextureIndices with the group textures of the poly object.
  void RememberPolyObjectTextures();
  // Whether a remembered index no longer names the texture it named (the
  // list was sorted, shortened or changed in place since).
  bool TextureIndicesStale() const;
  // Drops the poly object when its texture indices went stale.
  void DropStalePolyObject();
  // Replaces the thumbnail (owned from now on).
  void SetThumbnail(CLib3DObjectThumb* thumb);

  uint8_t m_bLoaded = 0;
  CDrawableBmpArray* m_pTextures = nullptr;  // the document's terrain textures (not owned)
  CMapStringToString m_TextureMap;           // mesh texture name -> library texture name
  CLib3DObjectThumb* m_pThumb = nullptr;     // owned
  tagPolyObject* m_pPolyObject = nullptr;    // owned
  uint8_t m_bSplitAtSeams = 0;
  uint8_t m_nTextureListing = 1;
  float m_fScale[3] = {kDefaultScale, kDefaultScale, kDefaultScale};

private:
  // One texture index of the poly object and what it named when built.
  struct UsedTexture {
    int index;
    const CDrawableBmp* item;
    CString name;
  };
  std::vector<UsedTexture> m_usedTextures;
};

// A 3D object built from a Wavefront OBJ file.
class CLibOBJObject : public CLib3DObject {
public:
  static constexpr int kStructurePolyObjectId = 666;
  static constexpr const char* kObjExtensionMarker = ".obj";

  CLibOBJObject() = default;
  explicit CLibOBJObject(int /*unused*/) {}

  // CLib3DObject::Load, then the texture map from the file; true.
  bool Load(const char* path) override;
  // Loaded flag := the source exists and its path holds ".obj" (exact case);
  // when so, the map is emptied and refilled with the file's texture names.
  void LoadTextures() override;
  // The poly object, built from the source file on first use and again when
  // its texture indices went stale; null (logged) when none can be built.
  tagPolyObject* GetPolyObject() override;
  // The poly object's stored form; nothing when there is none.
  void WriteData(TFile& dataFile) override;
  // The id handed to the patch builder.
  virtual int GetPolyObjectId() { return kStructurePolyObjectId; }
};

// Puts the next entity group of the OBJ file (at most 100 entities) into the
// patch as structure triangles, textured through the object's texture map and
// placed in course space or scaled by the object. The group name receives the
// first polygroup name of the group's first entity. True when more entities follow.
bool AddOBJEntitiesToPatch(CLib3DObject* object, OBJFile& reader, Patch_s& patch, CString& groupName,
                           bool toCourseSpace);
// Group name := the entity's first polygroup name (when it has one); logs each
// polygroup whose name differs from it, last first.
void CheckEntityGroupNames(CObjFileEntity* entity, CString& groupName);
// The process-wide switch of the missing-texture message of
// AddOBJEntitiesToPatch (on at start); returns the previous value.
bool SetReportMissingTextures(bool on);
// Replaces a texture path by where the current document's file search puts
// its name and extension for the kind. Without a document the path stays.
void ResolveTextureFile(CString& path, int kind);

// References the serialisable 3D object classes that only document files
// name, so the linker keeps their records in every program that loads
// documents. Answers how many there are.
int RegisterObjectItemClasses();
