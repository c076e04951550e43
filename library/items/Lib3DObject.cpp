/*
 * Turns OBJ files into the scaled polygon objects and thumbnails of 3D library items. Loading
 * resolves the path, picks a thumbnail and enters the file's textures in the object's map and the
 * document's texture list. GetPolyObject reads the file again, turns polygroup names into texture
 * indices through that map and caches the result. The cached object depends on scale, map and list
 * order, so changes to scale or map drop it, and the textures remembered at building time are
 * compared with the list before it is used again.
 */
#include "library/items/Lib3DObject.h"

#include <cassert>
#include <cmath>
#include <memory>
#include <string>

#include "library/DrawableBmpArray.h"
#include "library/FileSearch.h"
#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/BuiltinBitmaps.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibSkyDome.h"
#include "library/items/LibStructure.h"
#include "platform/assettools/Log.h"
#include "platform/assettools/ObjFile.h"
#include "platform/coursecompiler/Patch.h"
#include "platform/mfc/CArchive.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "shared/CompilerTypes.h"
#include "shared/PolyObject.h"

namespace {
// Texture coordinates of a shared corner may differ by less than this before
// an object that splits at seams gives the corner a point of its own.
constexpr double kSeamThreshold = 0.1;

// The OBJ file is read at scale 1; the object's own scale is applied per vertex.
constexpr float kReadScale = 1.0f;

// The earliest document layout that stores the texture map of an object.
constexpr int kFirstVersionWithTextureMap = 2;

// The built-in picture an object without a thumbnail file shows.
constexpr UINT kPlaceholderBitmapId = 260;

// Name and extension of a path, without drive and folder.
CString NameAndExt(const char* path) {
  std::string name, ext;
  tpath::SplitPath(path ? path : "", nullptr, nullptr, &name, &ext);
  return CString(tpath::MakePath(nullptr, nullptr, name.c_str(), ext.c_str()));
}

// The version of the document being read; the current one without a document.
int DocumentVersion() {
  CTallowmereDoc* doc = GetDoc();
  return doc ? doc->GetVersion() : kCurrentDocumentVersion;
}

// The position of entry i when walking the map: i below 0 gives the first
// entry, i past the end the last. Null for an empty map.
POSITION EntryPosition(const CMapStringToString& map, int i) {
  POSITION pos = map.GetStartPosition();
  for (int step = 0; pos && step < i; ++step) {
    // Stepped on a copy, because GetNextAssoc leaves null after the last entry: with three entries
    // and i = 7 the walk breaks at step 2, still holding the third.
    POSITION next = pos;
    CString key, value;
    map.GetNextAssoc(next, key, value);
    if (!next) break;
    pos = next;
  }
  return pos;
}

// The face corner whose point FaceToD3DVert put into its vertex k.
int CornerOfVertex(const OBJFile& reader, int k) {
  // Forced backfacing swaps the last two corners, so vertex 1 belongs to corner 2. Without this
  // table a vertex would be filed under another corner's point index.
  static constexpr int kBack[3] = {0, 2, 1};
  return reader.IsForcingBackfacing() ? kBack[k] : k;
}

// Adds the triangles of one polygroup. Corners that use one OBJ point share
// one compiler point, unless the object splits at seams and their texture
// coordinates are too far apart.
void AddPolyGroup(CLib3DObject& object, OBJFile& reader, Patch_s& patch, CObjFileEntity* entity,
                  const OBJPolyGroup& group, const CTallowmereDoc* doc, bool toCourseSpace) {
  int texture = object.FindTextureIndex(group.m_name);
  if (texture < 0) {
    if (Switches().reportMissingTextures) {
      CString message;
      message.Format("Unable to find the texture %s.  The first texture in the library will be used instead.",
                     group.m_name.c_str());
      Error(message);
    }
    // Used whether or not the message was shown, so the group's faces are kept.
    texture = 0;
  }

  const int pointCount = entity->m_points.GetSize();
  // One slot for each point of the entity, new for every polygroup, so points are shared within a
  // group but not between groups.
  std::vector<Point3DClass*> corners(static_cast<size_t>(pointCount), nullptr);
  for (int f = 0; f < group.m_faces.GetSize(); ++f) {
    const OBJFace& face = group.m_faces[f];
    D3DVERTEX vertex[3];
    OBJColor colour[3];
    // The reader checks every index of the face against the entity's arrays.
    if (!reader.FaceToD3DVert(entity, face, vertex[0], vertex[1], vertex[2], &colour[0], &colour[1], &colour[2]))
      continue;

    Point3DClass* point[3];
    for (int k = 0; k < 3; ++k) {
      D3DVERTEX& v = vertex[k];
      // Course space and the object's own scale exclude each other here. In course space without a
      // document the vertices stay as read.
      if (toCourseSpace) {
        if (doc) {
          float x = v.x, y = v.y, z = v.z;
          doc->ToCourseSpace(x, y, z);
          v.x = x;
          v.y = y;
          v.z = z;
        }
      } else {
        object.ApplyScale(v);
      }

      const int index = face.corner[CornerOfVertex(reader, k)].point;
      Point3DClass*& shared = corners[static_cast<size_t>(index)];
      // The first corner to use a point creates it from its own vertex, so its texture coordinates
      // are the ones later corners are compared with.
      if (!shared) shared = new Point3DClass(v);
      point[k] = shared;

      if (object.SplitsAtSeams()) {
        float sharedU, sharedV;
        shared->GetTexturePt(sharedU, sharedV);
        const float u = v.tu, w = v.tv;
        // The extra point does not go into the slot, so later corners are still compared with the
        // first. A shared U of 0.95 against 0.05 differs by 0.9 and splits; 0.50 against 0.55
        // stays joined if V is as close.
        if (std::fabs(sharedU - u) >= kSeamThreshold || std::fabs(sharedV - w) >= kSeamThreshold)
          point[k] = new Point3DClass(v);
      }
      // Set for every corner, so a shared point is given the colour of each corner using it in
      // turn, while its texture coordinates stay those of the first.
      point[k]->SetColor(colour[k].r, colour[k].g, colour[k].b, colour[k].a);
    }
    patch.AddStructurePoly(point[0], point[1], point[2], texture);
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// CLib3DObjectThumb

void CLib3DObjectThumb::Serialize(CArchive& ar) { CLibBmp::Serialize(ar); }

void CLib3DObjectThumb::FreeImage() {
  FreeDibMemory(m_Dib);
  // The flag goes with the memory, so it does not stay set for a picture that is gone; the names
  // are kept.
  m_bLoaded = 0;
}

// The header is written twice: first with offset 0 to reserve its space, then again once the
// bitmap's position is known. The offset counts from the start of this chunk, so a nine-letter
// name puts the bitmap at the header size plus 10. It stays 0 when there is no file at the path,
// and then no bitmap follows.
void CLib3DObjectThumb::WriteData(TFile& dataFile) {
  const long start = _tell(dataFile.m_hFile);
  ThumbChunkHeader header{thumbchunk::kKind, thumbchunk::kScale, 0};
  _write(dataFile.m_hFile, &header, sizeof header);
  // The extra byte is the terminating zero, so even an empty name takes one byte.
  _write(dataFile.m_hFile, m_strThumbName.c_str(), static_cast<unsigned>(m_strThumbName.GetLength()) + 1);
  if (tpath::Exists(m_strPath.view())) {
    header.bitmapOffset = static_cast<int32_t>(_tell(dataFile.m_hFile) - start);
    CLibBmp::WriteData(dataFile);
  }
  const long end = _tell(dataFile.m_hFile);
  _lseek(dataFile.m_hFile, start, SEEK_SET);
  _write(dataFile.m_hFile, &header, sizeof header);
  // Back to the end, since WriteEntry takes the payload size from the position and the next
  // payload follows there.
  _lseek(dataFile.m_hFile, end, SEEK_SET);
}

// ---------------------------------------------------------------------------
// CLib3DObject

CLib3DObject::CLib3DObject() {
  // The list belongs to the document and is not deleted here; texture lookups answer -1 for an
  // object without a list.
  if (CTallowmereDoc* doc = GetDoc()) m_pTextures = &doc->m_Textures;
}

CLib3DObject::~CLib3DObject() {
  DropPolyObject();
  delete m_pThumb;
  m_pThumb = nullptr;
}

// The remembered textures describe the cached object, so both go together. A pointer obtained from
// GetPolyObject must not be used after this.
void CLib3DObject::DropPolyObject() {
  DeletePolyObject(m_pPolyObject);
  m_pPolyObject = nullptr;
  m_usedTextures.clear();
}

// Takes ownership of the thumb and deletes the previous one. Passing the present thumb again must
// do nothing, or it would be deleted and then kept.
void CLib3DObject::SetThumbnail(CLib3DObjectThumb* thumb) {
  if (thumb == m_pThumb) return;
  delete m_pThumb;
  m_pThumb = thumb;
}

void CLib3DObject::SetScale(float x, float y, float z) {
  // The scale is built into the cached vertices, so only a real change costs a rebuild.
  if (x == m_fScale[0] && y == m_fScale[1] && z == m_fScale[2]) return;
  m_fScale[0] = x;
  m_fScale[1] = y;
  m_fScale[2] = z;
  DropPolyObject();
}

bool CLib3DObject::Load(const char* path) {
  SetFileName(path);
  // Appended to the whole path: tree.obj looks for tree.obj.tga, not tree.tga.
  CString thumbPath = m_strPath + ".tga";
  if (!tpath::Exists(thumbPath.view())) thumbPath = BuiltinBitmaps::PathOf(kPlaceholderBitmapId);
  auto* thumb = new CLib3DObjectThumb;
  SetThumbnail(thumb);
  // Reports only whether the thumbnail loaded. The object already owns the thumb, so it keeps it
  // after a failure too.
  return thumb->Load(thumbPath);
}

void CLib3DObject::DrawCentred(CDC* pDC, const RECT& rect) {
  if (m_pThumb) m_pThumb->DrawCentred(pDC, rect);
}

void CLib3DObject::SetThumbFile(const char* path) {
  if (!m_pThumb) SetThumbnail(new CLib3DObjectThumb);
  m_pThumb->FreeImage();
  MakeThumbnailBitmap(*m_pThumb, path);
}

// Names, thumbnail, texture map and listing value must be read in the order they are written.
void CLib3DObject::Serialize(CArchive& ar) {
  CDrawableBmp::Serialize(ar);
  m_bLoaded = 0;
  if (ar.IsStoring()) {
    // An object never loaded has no thumbnail yet; it stores an empty one.
    CLib3DObjectThumb empty;
    (m_pThumb ? *m_pThumb : empty).Serialize(ar);
    m_TextureMap.Serialize(ar);
    ar << static_cast<int>(m_nTextureListing);
    return;
  }
  // Held apart until it is fully read, so an exception from the archive leaks nothing and leaves
  // the present thumbnail in place.
  auto thumb = std::make_unique<CLib3DObjectThumb>();
  thumb->Serialize(ar);
  SetThumbnail(thumb.release());
  // Older layouts hold neither map nor listing value. Reading them there would consume the bytes
  // that follow, so the textures are taken from the OBJ file instead.
  if (DocumentVersion() >= kFirstVersionWithTextureMap) {
    m_TextureMap.RemoveAll();
    m_TextureMap.Serialize(ar);
    int listing = 0;
    ar >> listing;
    m_nTextureListing = static_cast<uint8_t>(listing & 0xFF);
  } else {
    LoadTextures();
  }
  DropPolyObject();
  // LoadTextures may have set the flag for an older layout; clearing it leaves both layouts in the
  // same state.
  m_bLoaded = 0;
}

// A new name maps to itself, while an existing mapping is kept. A name with the low-detail marker
// enters the map but not the library, and gives -1.
int CLib3DObject::AddTexture(const char* name) {
  CString key(name);
  CString mapped;
  if (!m_TextureMap.Lookup(key, mapped)) m_TextureMap.SetAt(key, key);
  if (key.Find(kLowLodTextureMarker) >= 0) return -1;
  return AddTextureToLibrary(key);
}

int CLib3DObject::AddTextureToLibrary(const char* name) {
  if (!m_pTextures) return -1;
  int index = m_pTextures->AddTextureIfAbsent(name);
  if (index >= 0) {
    // Applies to a texture that was already in the list too, so the last object to add it decides
    // the flag.
    if (CDrawableBmp* texture = m_pTextures->GetAt(index)) texture->SetListedFlag(m_nTextureListing);
  }
  return index;
}

int CLib3DObject::FindTextureIndex(const char* name) {
  CString key(name);
  if (key.IsEmpty() || !m_pTextures) return -1;
  if (m_TextureMap.IsEmpty()) return m_pTextures->FindItemByFileName(key, false);
  CString mapped;
  if (m_TextureMap.Lookup(key, mapped)) return m_pTextures->FindItemByFileName(mapped, false);
  // Replaces key with the file search's answer, so the second lookup can succeed where the first
  // failed. Without a document or file search key stays the same and the result is -1.
  ResolveTextureFile(key, GetObjectKind());
  if (m_TextureMap.Lookup(key, mapped)) return m_pTextures->FindItemByFileName(mapped, false);
  return -1;
}

bool CLib3DObject::GetTextureMapping(int i, CString& name) const {
  // Needed because EntryPosition clamps i instead of refusing it. The index follows the map's
  // walking order, which added entries can change, so it should not be kept across changes.
  if (i < 0 || i >= m_TextureMap.GetCount()) return false;
  POSITION pos = EntryPosition(m_TextureMap, i);
  CString key;
  m_TextureMap.GetNextAssoc(pos, key, name);
  return true;
}

void CLib3DObject::SetTextureMapping(int i, const char* name) {
  CString key, value;
  if (POSITION pos = EntryPosition(m_TextureMap, i)) m_TextureMap.GetNextAssoc(pos, key, value);
  // Only the value changes; the key stays the name used in the OBJ file, by which FindTextureIndex
  // looks it up.
  m_TextureMap.SetAt(key, name);
  AddTextureToLibrary(name);
  DropPolyObject();
}

void CLib3DObject::ResetTextureMapping() {
  // The keys are gathered first so that the map is not modified while it is being walked.
  std::vector<CString> keys;
  for (POSITION pos = m_TextureMap.GetStartPosition(); pos;) {
    CString key, value;
    m_TextureMap.GetNextAssoc(pos, key, value);
    keys.push_back(key);
  }
  for (const CString& key : keys) m_TextureMap.SetAt(key, key);
  DropPolyObject();
}

// Multiplies the present scale, where SetScale replaces it: 2 and then 1.5 gives 3. An object
// already built is rebuilt at once; otherwise building waits for GetPolyObject.
void CLib3DObject::Rescale(float x, float y, float z) {
  m_fScale[0] *= x;
  m_fScale[1] *= y;
  m_fScale[2] *= z;
  if (m_pPolyObject) {
    DropPolyObject();
    GetPolyObject();
  }
}

void CLib3DObject::ApplyScale(D3DVERTEX& vertex) const {
  vertex.x = vertex.x * m_fScale[0];
  vertex.y = vertex.y * m_fScale[1];
  vertex.z = vertex.z * m_fScale[2];
}

CString CLib3DObject::GetThumbName() {
  CString name;
  name.Format("%s-thumb.tga", m_strPath.c_str());
  return name;
}

// Records each index once, with the item and name found there. An index outside the list gets a
// null item, so a texture appearing there later counts as a change.
void CLib3DObject::RememberTextureIndices(const std::vector<int>& indices) {
  m_usedTextures.clear();
  for (int index : indices) {
    bool known = false;
    for (const UsedTexture& used : m_usedTextures) known = known || used.index == index;
    if (known) continue;
    const CDrawableBmp* item = nullptr;
    CString name;
    if (m_pTextures && index >= 0 && index < m_pTextures->GetSize()) {
      CDrawableBmp* texture = m_pTextures->GetAt(index);
      item = texture;
      if (texture) name = texture->GetFileName();
    }
    m_usedTextures.push_back(UsedTexture{index, item, name});
  }
}

void CLib3DObject::RememberPolyObjectTextures() {
  std::vector<int> indices;
  if (m_pPolyObject)
    for (int g = 0; g < m_pPolyObject->m_numGroups; ++g) {
      const int texture = m_pPolyObject->Group(g)->m_texture;  // a packed field: copied, never bound
      indices.push_back(texture);
    }
  RememberTextureIndices(indices);
}

// If index 4 was remembered and the texture at 2 is removed, another item moves to 4 and the
// object is stale. The remembered pointer may belong to a deleted item, so it is compared but
// never followed; the name catches a renamed item or a new one at the same address.
bool CLib3DObject::TextureIndicesStale() const {
  for (const UsedTexture& used : m_usedTextures) {
    CDrawableBmp* now = nullptr;
    if (m_pTextures && used.index >= 0 && used.index < m_pTextures->GetSize()) now = m_pTextures->GetAt(used.index);
    // The same item still at its index is alive (the list holds it), so its name can be asked.
    if (now != used.item || (now && now->GetFileName() != used.name)) return true;
  }
  return false;
}

void CLib3DObject::DropStalePolyObject() {
  if (m_pPolyObject && TextureIndicesStale()) DropPolyObject();
}

// ---------------------------------------------------------------------------
// CLibOBJObject

bool CLibOBJObject::Load(const char* path) {
  // The thumbnail's result is ignored and Load answers true even without an OBJ file; m_bLoaded
  // tells whether one was found.
  CLib3DObject::Load(path);
  LoadTextures();
  return true;
}

void CLibOBJObject::LoadTextures() {
  m_bLoaded = tpath::Exists(m_strPath.view()) && m_strPath.Find(kObjExtensionMarker) >= 0 ? 1 : 0;
  // Returns before the map is cleared, so a missing file leaves the present mappings alone.
  if (!m_bLoaded) return;
  OBJFile reader(m_strPath, GetOBJFileFlags(), kReadScale);
  m_TextureMap.RemoveAll();
  DropPolyObject();
  CString name;
  while (reader.NextTexture(name)) AddTexture(name);
}

// The object stays owned by this item. A failure is not cached, so the next call reads the file
// and reports again.
tagPolyObject* CLibOBJObject::GetPolyObject() {
  DropStalePolyObject();
  if (m_pPolyObject) return m_pPolyObject;

  if (tpath::Exists(m_strPath.view())) {
    Patch_s patch;
    OBJFile reader(m_strPath, GetOBJFileFlags(), kReadScale);
    // Set before the first group is read, since CornerOfVertex relies on the same setting for
    // every face.
    reader.ForceAllBackfacing(true);
    bool more;
    do {
      CString groupName;
      // Each call adds one entity group and tells whether another follows.
      more = AddOBJEntitiesToPatch(this, reader, patch, groupName, false);
    } while (more);
    patch.PolyObjFromStructPolys(m_pPolyObject, GetPolyObjectId());
    // The thresholds are static and outlive this patch, so zero is what the next patch starts
    // with.
    Patch_s::SetDuplicatePointThresholds(0, 0, 0);
    if (m_pPolyObject) m_pPolyObject->SetName(m_strFileName.Left(static_cast<int>(tagPolyObject::kNameLength)));
  }

  if (!m_pPolyObject) {
    CString message;
    message.Format("Unable to create an 3D object for %s", m_strPath.c_str());
    Error(message);
    return nullptr;
  }
  RememberPolyObjectTextures();
  return m_pPolyObject;
}

void CLibOBJObject::WriteData(TFile& dataFile) {
  // Without an object nothing is written, and WriteEntry records a size of 0.
  if (tagPolyObject* poly = GetPolyObject()) poly->Write(dataFile);
}

// ---------------------------------------------------------------------------
// Free functions

bool AddOBJEntitiesToPatch(CLib3DObject* object, OBJFile& reader, Patch_s& patch, CString& groupName,
                           bool toCourseSpace) {
  assert(object && "an object looks the textures up");
  // The course builder's document; GetDoc answers the active document when
  // no document is being constructed or read.
  const CTallowmereDoc* doc = GetDoc();
  CObjFileEntity* entities[OBJFile::kMaxGroupEntities] = {};
  int count = 0;
  bool more = false;
  reader.GetEntityGroup(entities, count, more);
  for (int e = 0; e < count; ++e) {
    CObjFileEntity* entity = entities[e];
    if (!entity) continue;
    for (int g = 0; g < entity->m_polyGroups.GetSize(); ++g)
      AddPolyGroup(*object, reader, patch, entity, entity->m_polyGroups[g], doc, toCourseSpace);
    // Only the first entity names the group and has its polygroup names checked.
    if (e == 0) CheckEntityGroupNames(entity, groupName);
  }
  return more;
}

// The first polygroup's name becomes the group name and each differing one is reported, from last
// to first: a, b, a gives one message, for b. Without polygroups groupName is left as it was.
void CheckEntityGroupNames(CObjFileEntity* entity, CString& groupName) {
  if (!entity) return;
  const int count = entity->m_polyGroups.GetSize();
  if (count > 0) groupName = entity->m_polyGroups[0].m_name;
  for (int g = count - 1; g >= 0; --g) {
    const CString& name = entity->m_polyGroups[g].m_name;
    if (name.Compare(groupName) == 0) continue;
    CString message;
    message.Format("The object %s has an invalid object name %s", entity->m_name.c_str(), name.c_str());
    Error(message);
  }
}

// Returns the previous setting so that a caller can restore it.
bool SetReportMissingTextures(bool on) {
  bool previous = Switches().reportMissingTextures;
  Switches().reportMissingTextures = on;
  return previous;
}

void ResolveTextureFile(CString& path, int kind) {
  CTallowmereDoc* doc = GetDoc();
  if (!doc || !doc->m_pFileSearch) return;
  // The folder is dropped, so the search goes by kind and file name alone; its answer replaces the
  // caller's path.
  path = doc->m_pFileSearch->GetPath(kind, NameAndExt(path));
}

int RegisterObjectItemClasses() {
  static const CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CLibSkyDome), RUNTIME_CLASS(CLibStructure),
                                                  RUNTIME_CLASS(CLib3DTree)};
  int registered = 0;
  // Counts a class only when its name leads back to the same runtime record, as reading an archive
  // by class name requires; 3 means all were found.
  for (const CRuntimeClass* c : kClasses) registered += CRuntimeClass::FromName(c->m_lpszClassName) == c ? 1 : 0;
  return registered;
}
