/*
 * Loads, stores and writes trees with three levels of detail: a DirectX mesh that owns a medium
 * mesh and a low OBJ mesh or billboard. Loading runs from high to medium to low, because the lower
 * paths are built from the file name the high level ends up with. Each step first changes the
 * process's working folder and the document's file-search kind, so the steps cannot be reordered
 * or interleaved. Writing is split into passes, and each call emits the payload of the current
 * one. The generic flag links the billboard to the low-LOD bitmap: without it the bitmap methods
 * do nothing.
 */
#include "library/items/Lib3DTree.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "library/DrawableBmpArray.h"
#include "library/IniFileSubstitute.h"
#include "library/LowLodBitmap.h"
#include "library/TallowmereDoc.h"
#include "platform/assettools/Log.h"
#include "platform/mfc/CArchive.h"
#include "platform/util/Dib.h"
#include "platform/util/FilePath.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "shared/CompilerTypes.h"
#include "shared/PolyObject.h"

// VERSIONABLE_SCHEMA lets the archive accept objects of older schemas, which Serialize then tells
// apart by number.
IMPLEMENT_SERIAL(CLib3DTree, CDrawableBmp, CLib3DTree::kSchema | VERSIONABLE_SCHEMA)

RememberedSchema CLib3DTree::s_Schema;

namespace {

constexpr int kSchemaWithLowLod = 2;
constexpr int kSchemaWithMediumLod = 3;
constexpr int kFirstVersionWithXSource = 2;
constexpr int kMaxRemovedText = 255;
constexpr int kMaxPrefixSetting = 99;
constexpr double kMaxTrunkWidth = 0.25;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Both texture coordinate sets receive the same u and v.
TerrainVertex Corner(float x, float y, float z, float u, float v) { return TerrainVertex{x, y, z, kWhite, u, v, u, v}; }

int CountPoints(tagPolyObject& poly) {
  int n = 0;
  for (int g = 0; g < poly.m_numGroups; ++g) n += poly.Group(g)->m_numPoints;
  return n;
}

int CountPolys(tagPolyObject& poly) {
  int n = 0;
  for (int g = 0; g < poly.m_numGroups; ++g) n += poly.Group(g)->m_numPolys;
  return n;
}

// The ratio of two extents; 1 where the second has none, so that a flat
// low level is not scaled to infinity.
float Ratio(float wanted, float have) { return have > 0.0f ? wanted / have : 1.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Free functions

float GetTrunkCentre(const char* path) {
  CDib dib;
  if (!path || !*path || !dib.LoadTarga(path) || !dib.HasAlpha()) return 0.5f;
  const int width = dib.Width();
  // The first row holding a pixel with non-zero alpha decides alone; later rows are not looked at.
  // In a picture 100 wide with such pixels from column 40 to 59, the span is 0.59 - 0.40 = 0.19,
  // below the limit, and the centre is 0.495. A span of 0.25 or more gives 0.5.
  for (int y = 0; y < dib.Height(); ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x) {
      uint8_t rgba[4];
      if (dib.GetPixelRGBA(x, y, rgba) && rgba[3] != 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    const float left = static_cast<float>(first) / static_cast<float>(width);
    const float right = static_cast<float>(last) / static_cast<float>(width);
    if (std::fabs(static_cast<double>(right) - static_cast<double>(left)) < kMaxTrunkWidth)
      return (left + right) * 0.5f;
    return 0.5f;
  }
  return 0.5f;
}

// The name is appended without a separator, and without a document the result is the bare name.
CString GetLodObjectPath(int pathId, const CString& name) {
  CTallowmereDoc* doc = GetDoc();
  const CString folder = doc ? CString(tpath::FolderOfSetting(doc->ReadPathById(pathId).view())) : CString();
  CString path = folder + name;
  if (pathId == kPathLowLodTrees) path = CFilePath(path).ReplaceExt(".obj");
  return path;
}

// Only the drive and folder of the built path matter to SetWorkingFolder, so the unstripped name
// does no harm there. The returned path keeps its own folder.
CString SetHiLodFolder(const CString& path) {
  SetWorkingFolder(GetLodObjectPath(kPathHiLodTrees, CFilePath(path).Name()), true);
  SetFileSearchMode(kFileHiLodObjects);
  CString stripped = path;
  StripTreeNamePrefix(stripped);
  return stripped;
}

void StripTreeNamePrefix(CString& path) {
  CTallowmereDoc* doc = GetDoc();
  if (!doc) return;
  const CString setting = doc->m_Settings.ReadString("Misc", "Tree name prefix", kMaxPrefixSetting);
  CFilePath parts(path);
  CString name = parts.Name();
  int start = 0;
  // Running up to and including the length lets the last part, which no comma follows, end at the
  // end of the text. With "hi_,big_" the name "hi_oak" becomes "oak". Empty parts are skipped, and
  // a part is removed wherever it stands in the name, not just at its start.
  while (start <= setting.GetLength()) {
    int comma = setting.Find(',', start);
    if (comma < 0) comma = setting.GetLength();
    const CString part = setting.Mid(start, comma - start);
    if (!part.IsEmpty()) RemoveSubstring(name, part);
    start = comma + 1;
  }
  if (name != parts.Name()) path = parts.ReplaceName(name);
}

void MakeTreeXPath(CString& name, const CString& folder) {
  StripTreeNamePrefix(name);
  name = CFilePath(CString(tpath::FolderOfSetting(folder.view()))).ReplaceNameExt(CFilePath(name).Name(), "x");
}

void RemoveSubstring(CString& text, const char* part) {
  const std::string needle = part ? part : "";
  if (needle.empty()) return;
  const std::string& source = text.str();
  std::string result;
  // The result is built apart from the source, so text that only forms a match through a removal
  // stays: taking "ab" out of "aabb" leaves "ab". An empty part returns earlier, without the
  // length limit.
  for (size_t i = 0; i < source.size();) {
    if (source.compare(i, needle.size(), needle) == 0) {
      i += needle.size();
    } else {
      result += source[i++];
    }
  }
  if (result.size() > static_cast<size_t>(kMaxRemovedText)) result.resize(kMaxRemovedText);
  text = CString(result);
}

void ReportMissingLod(const char* treeName, const char* level) {
  CString message;
  message.Format("%s doesn't have a %s LOD.", treeName, level);
  Error(message);
}

// ---------------------------------------------------------------------------
// CLibSmallObject

tagPolyObject* CLibSmallObject::GetPolyObject() {
  // The name alone selects the billboard, so the generic low level needs no OBJ file on disk.
  if (m_strFileName.Find(kGenericName) < 0) return CLibOBJObject::GetPolyObject();
  DropStalePolyObject();
  if (m_pPolyObject) return m_pPolyObject;

  tagPolyObject* poly = CreateEmptyPolyObject(1);
  if (!poly) return nullptr;
  int texture = FindTextureIndex(kBillboardTexture);
  // Covers both -1 (not found) and index 0. The list may still be null or empty, hence the checks
  // before the picture path is read; an empty path gives a trunk centre of 0.5.
  if (texture <= 0) texture = 0;
  CString picture;
  if (m_pTextures && texture < m_pTextures->GetSize() && m_pTextures->GetAt(texture))
    picture = m_pTextures->GetAt(texture)->GetPath();
  const float a = GetTrunkCentre(picture);
  if (!poly->CreateGroup(0, 4, 8, texture, nullptr, 0)) {
    // The member does not own the object yet, so it must be freed here.
    DeletePolyObject(poly);
    return nullptr;
  }
  // Two upright quads, one along x and one along z, each 1 wide and 2 high before scaling.
  // Shifting them by the trunk's column puts the trunk on the origin, where they cross: with a =
  // 0.3 they run from -0.3 to 0.7.
  const TerrainVertex corners[8] = {
      Corner(-a, 0, 0, 0, 1.0f),     Corner(-a, 2.0f, 0, 0, 0.01f),     Corner(1 - a, 0, 0, 1.0f, 1.0f),
      Corner(1 - a, 2.0f, 0, 1.0f, 0.01f), Corner(0, 0, -a, 0, 1.0f),  Corner(0, 2.0f, -a, 0, 0.01f),
      Corner(0, 0, 1 - a, 1.0f, 1.0f), Corner(0, 2.0f, 1 - a, 1.0f, 0.01f),
  };
  TerrainVertex* points = poly->PointsOf(0);
  // ApplyScale works on a D3DVERTEX, so the position takes a detour through one. The first corner
  // sets the extents and the others widen them; the box must hold scaled positions, since
  // WriteData fits the low level by it.
  for (int i = 0; i < 8; ++i) {
    D3DVERTEX v{corners[i].x, corners[i].y, corners[i].z, 0, 0, 0, corners[i].u, corners[i].v};
    ApplyScale(v);
    points[i] = corners[i];
    points[i].x = v.x;
    points[i].y = v.y;
    points[i].z = v.z;
    if (i == 0)
      poly->SetExtents(v.x, v.y, v.z);
    else
      poly->UpdateExtents(v.x, v.y, v.z);
  }
  // Two triangles for each quad, sharing its diagonal and wound the same way.
  static const uint16_t kIndices[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
  tagPolyTriangle* triangles = poly->PolysOf(0);
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 3; ++k) triangles[t].v[k] = kIndices[3 * t + k];
  // Set before the textures are remembered, because that step reads the groups of the member's
  // poly object.
  m_pPolyObject = poly;
  RememberPolyObjectTextures();
  return m_pPolyObject;
}

// ---------------------------------------------------------------------------
// CLib3DTree

CLib3DTree::~CLib3DTree() {
  delete m_pMedium;
  delete m_pLow;
}

// Takes ownership; null just removes the level. The old level is deleted first, so the argument
// must not be the one already held, and pointers from GetMediumLod become invalid.
void CLib3DTree::SetMediumLod(CLibMedObject* medium) {
  delete m_pMedium;
  m_pMedium = medium;
}

void CLib3DTree::SetLowLod(CLibSmallObject* low) {
  delete m_pLow;
  m_pLow = low;
}

void CLib3DTree::LoadLowLod(const CString& path) {
  SetWorkingFolder(path, true);
  SetFileSearchMode(kFileLowLodObjects);
  SetLowLod(new CLibSmallObject);
  m_pLow->Load(path);
}

bool CLib3DTree::Load(const char* path) {
  const CString high = SetHiLodFolder(CString(path));
  CLibXObject::Load(high);
  SetScale(kTreeScale, kTreeScale, kTreeScale);
  // Cleared before the low level is chosen; only the fallback below sets it again.
  m_bGenericLowLod = 0;

  const CString medium = GetLodObjectPath(kPathMedLodTrees, m_strFileName);
  SetWorkingFolder(medium, true);
  SetFileSearchMode(kFileMedLodObjects);
  SetMediumLod(new CLibMedObject);
  m_pMedium->Load(medium);

  CTallowmereDoc* doc = GetDoc();
  // Once the document is marked, a tree's own low file is no longer tried. On a first load m_pLow
  // is then still null, which leads into the fallback.
  if (!doc || !doc->m_nGenericLowLodUsed) LoadLowLod(GetLodObjectPath(kPathLowLodTrees, m_strFileName));
  if (!m_pLow || !tpath::Exists(m_pLow->GetPath().view())) {
    m_bGenericLowLod = 1;
    if (doc) doc->m_nGenericLowLodUsed = 1;
    LoadLowLod(CString(tpath::Join(tpath::ProgramFolder(), std::string(CLibSmallObject::kGenericName) + ".obj")));
  }
  if (tpath::Exists(high.view())) UpdateLowLodBitmap(false);
  return true;
}

void CLib3DTree::Serialize(CArchive& ar) {
  CLib3DObject::Serialize(ar);
  const int schema = s_Schema.Get(ar);
  if (ar.IsStoring()) {
    // The low level has no marker in front of it, so an empty one is stored when there is none;
    // otherwise the reader would take the medium marker for its data.
    CLibSmallObject empty;
    (m_pLow ? *m_pLow : empty).CLib3DObject::Serialize(ar);
    if (m_pMedium) {
      ar << kMediumLodMarker;
      m_pMedium->CLib3DObject::Serialize(ar);
    } else {
      ar << static_cast<int32_t>(0);
    }
    return;
  }
  CTallowmereDoc* doc = GetDoc();
  if (doc && doc->GetVersion() < kFirstVersionWithXSource) {
    m_strPath = CFilePath(m_strPath).ReplaceExt(".x");
    SetFileName(m_strPath);
  }
  SetMediumLod(nullptr);
  SetLowLod(new CLibSmallObject);
  if (schema >= kSchemaWithLowLod) m_pLow->CLib3DObject::Serialize(ar);
  if (schema >= kSchemaWithMediumLod) {
    int32_t marker = 0;
    ar >> marker;
    if (marker == kMediumLodMarker) {
      // Held by the unique_ptr until it is read completely, so that an exception from the archive
      // does not leak it.
      auto medium = std::make_unique<CLibMedObject>();
      medium->CLib3DObject::Serialize(ar);
      SetMediumLod(medium.release());
    }
  }
  // The flag is not stored but derived from the low level's path. It must be set before
  // SetThumbFile, which returns at once without it.
  m_bGenericLowLod = m_pLow->GetPath().Find(CLibSmallObject::kGenericName) >= 0 ? 1 : 0;
  m_pLow->GetPolyObject();
  SetThumbFile(GetThumbName());
}

void CLib3DTree::WriteData(TFile& dataFile) {
  switch (GetPass()) {
    case 0: {
      if (tagPolyObject* poly = GetPolyObject()) {
        const int points = CountPoints(*poly), polys = CountPolys(*poly), groups = poly->m_numGroups;
        // Exceeding a limit is only logged; the poly object is written all the same. Exactly 1024
        // points still pass.
        if (points > kMaxPoints || polys > kMaxPolys || groups > kMaxGroups) {
          CString message;
          message.Format("%s has too much data.\rModel\r:  Points = %d\rPolys %d\rGroups =%d\rMax\r:  Points = %d\rPolys "
                         "%d\rGroups =%d\r",
                         m_strFileName.c_str(), points, polys, groups, kMaxPoints, kMaxPolys, kMaxGroups);
          Error(message);
        }
      }
      CLibOBJObject::WriteData(dataFile);
      break;
    }
    case 1:
      if (m_pMedium)
        m_pMedium->WriteData(dataFile);
      else
        CLibOBJObject::WriteData(dataFile);
      break;
    case 2: {
      if (!m_pLow) {
        ReportMissingLod(m_strFileName, "low");
        break;
      }
      tagPolyObject* tree = GetPolyObject();
      tagPolyObject* low = m_pLow->GetPolyObject();
      // Each axis is fitted on its own: a tree 30 wide and a low level 24 wide give a factor of
      // 1.25. Rescale multiplies the scale and rebuilds at once, so a repeated write finds
      // matching boxes and factors of about 1.
      if (tree && low)
        m_pLow->Rescale(Ratio(tree->Width(), low->Width()), Ratio(tree->Height(), low->Height()),
                        Ratio(tree->Depth(), low->Depth()));
      m_pLow->WriteData(dataFile);
      break;
    }
    case 3:
      WriteAnimation(dataFile);
      break;
    case 4: {
      if (!m_pMedium) break;
      tagPolyObject* tree = GetPolyObject();
      tagPolyObject* medium = m_pMedium->GetPolyObject();
      // One factor for all axes, from the heights alone: 30 over 20 gives 1.5. A missing or flat
      // mesh gives 1.
      const float scale = tree && medium && medium->Height() > 0.0f ? tree->Height() / medium->Height() : 1.0f;
      m_pMedium->WriteXFile(dataFile, scale);
      break;
    }
    default:
      break;
  }
}

void CLib3DTree::WriteAnimation(TFile& dataFile) {
  const CFilePath source(m_strPath);
  // For "oak.x" this tries "oak.ax" first and then "oak_a.x", which is also the name the message
  // reports when neither can be opened.
  CString animation = source.ReplaceExt(".ax");
  if (!tpath::Exists(animation.view())) animation = source.ReplaceNameExt(source.Name() + "_a", ".x");
  // Written before the animation is opened, so the mesh chunk is there even without one.
  WriteXFile(dataFile, 1.0f);
  FILE* f = tpath::Open(animation.view(), "rb");
  if (!f) {
    CString message;
    message.Format("%s has no animation.  Make sure the file %s exists or it won't be animated in the game.",
                   m_strPath.c_str(), animation.c_str());
    Error(message);
    return;
  }
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) _write(dataFile.m_hFile, block, static_cast<unsigned>(n));
  std::fclose(f);
}

CString CLib3DTree::GetThumbName() {
  CTallowmereDoc* doc = GetDoc();
  const CString folder = doc ? CString(tpath::FolderOfSetting(doc->ReadPathById(kPathLowLodTrees).view())) : CString();
  return folder + m_strFileName + ".tga";
}

void CLib3DTree::SetThumbFile(const char* path) {
  if (!m_bGenericLowLod || !path || !tpath::Exists(path)) return;
  CLib3DObject::SetThumbFile(path);
  // Remapping also drops the built billboard, so the next GetPolyObject looks up the texture and
  // the trunk's column again.
  if (m_pLow) m_pLow->SetTextureMapping(0, path);
}

void CLib3DTree::UpdateLowLodBitmap(bool force) {
  if (!m_bGenericLowLod) return;
  const CString bitmap = GetThumbName();
  if (force || !tpath::Exists(bitmap.view())) {
    if (GenerateLowLodBitmap(this) < 0) {
      CString message;
      message.Format("The low LOD bitmap %s of %s was not generated.", bitmap.c_str(), m_strFileName.c_str());
      Error(message);
    }
  }
  // Runs after a failed render too: an older bitmap is still used, and a missing one makes the
  // call do nothing.
  SetThumbFile(bitmap);
}
