// Trees and bushes: a DirectX mesh (the high level of detail) that owns its
// medium level (another ".x" mesh of the same name in the medium-LOD folder)
// and its low level (an OBJ mesh of the same name in the low-LOD folder, or
// the generic billboard of two crossed quads).
#pragma once

#include <cstdint>

#include "library/FileKinds.h"
#include "library/items/LibXObject.h"
#include "library/items/RememberedSchema.h"

// The medium level of a tree.
class CLibMedObject : public CLibXObject {
public:
  int GetObjectKind() override { return kFileMedLodObjects; }
};

// The low level of a tree; the generic one is built as a billboard.
class CLibSmallObject : public CLibOBJObject {
public:
  static constexpr const char* kGenericName = "GENERIC LOW TREE LOD";
  static constexpr const char* kBillboardTexture = "low lod.tga";

  int GetObjectKind() override { return kFileLowLodObjects; }
  // The OBJ object's poly object; for the generic low level the billboard,
  // textured with the library texture of the low-LOD picture (texture 0
  // when the library has none), its quads crossing at the picture's trunk.
  tagPolyObject* GetPolyObject() override;
};

class CLib3DTree : public CLibXObject {
  DECLARE_SERIAL(CLib3DTree)
public:
  static constexpr int kSchema = 3;
  static constexpr int32_t kMediumLodMarker = 0x02418860;
  static constexpr float kTreeScale = 10.48f;
  static constexpr int kMaxPoints = 1024;
  static constexpr int kMaxPolys = 1024;
  static constexpr int kMaxGroups = 4;

  CLib3DTree() = default;
  // Deletes the medium and low levels.
  ~CLib3DTree() override;

  // Loads the high level from the path (its prefix parts removed), then the
  // medium level and the low level from their folders, falling back to the
  // generic low level (and making the document use it for every later tree);
  // then the low-LOD bitmap. True.
  bool Load(const char* path) override;
  // The object payload, then the low level and the medium level (behind the
  // marker, or int32 0); reads every stored schema.
  void Serialize(CArchive& ar) override;
  // The payload of the writer pass: 0 the tree's poly object, 1 the medium
  // one, 2 the low one fitted to the tree's box, 3 the animation, 4 the
  // medium ".x" chunk.
  void WriteData(TFile& dataFile) override;
  // The tree's ".x" chunk, then the bytes of its animation file.
  void WriteAnimation(TFile& dataFile);
  int GetObjectKind() override { return kFileHiLodObjects; }

  // The low-LOD bitmap: the low-LOD folder and "<file name>.tga".
  CString GetThumbName() override;
  // For a tree with the generic low level and an existing file: the
  // thumbnail shows it and the billboard takes it as its texture.
  void SetThumbFile(const char* path) override;
  // For a tree with the generic low level: the bitmap is rendered when
  // forced or missing (a failed render is logged), then SetThumbFile with it.
  void UpdateLowLodBitmap(bool force);

  CLibMedObject* GetMediumLod() const { return m_pMedium; }
  CLibSmallObject* GetLowLod() const { return m_pLow; }
  bool HasGenericLowLod() const { return m_bGenericLowLod != 0; }

private:
  void SetMediumLod(CLibMedObject* medium);
  void SetLowLod(CLibSmallObject* low);
  // A new low level loaded from the path, with its folder current.
  void LoadLowLod(const CString& path);

  CLibMedObject* m_pMedium = nullptr;  // owned
  CLibSmallObject* m_pLow = nullptr;   // owned
  uint8_t m_bGenericLowLod = 1;

  static RememberedSchema s_Schema;
};

// The trunk's column of a TGA picture, as a fraction of its width: the middle
// of the first row's opaque pixels when they span less than a quarter of the
// width; 0.5 otherwise and for a picture that cannot be read.
float GetTrunkCentre(const char* path);
// The drive and folder of the path setting, then the name (with ".obj" for
// the low-LOD objects).
CString GetLodObjectPath(int pathId, const CString& name);
// Makes the high-LOD folder current and the file-search kind 0; the path
// with its prefix parts removed.
CString SetHiLodFolder(const CString& path);
// Removes each part of the document's "Misc"/"Tree name prefix" from the
// path's file name.
void StripTreeNamePrefix(CString& path);
// The name, its prefix parts removed, as the ".x" file of that title in the
// drive and folder of the given path.
void MakeTreeXPath(CString& name, const CString& folder);
// Removes every occurrence of the part, left to right (at most 255 characters kept).
void RemoveSubstring(CString& text, const char* part);
// Logs "<tree> doesn't have a <level> LOD.".
void ReportMissingLod(const char* treeName, const char* level);
