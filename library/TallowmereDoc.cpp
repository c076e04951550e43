/*
 * Keeps a library's item lists, settings and light pages together, moves them through one archive
 * stream and answers which document is current. Serialize fixes the stream order: version and
 * library GUIDs, settings, five picture lists, structures, sounds and, from version 4 on, one
 * trailing integer. While a load runs, the version GUID is the file's own, so GetVersion tells
 * items which layout they are reading; afterwards it returns to the current version. Light pages
 * are created with the document and refilled from the settings after each load.
 */
#include "library/TallowmereDoc.h"

#include <array>
#include <utility>

#include "library/FileSearch.h"
#include "library/Lights.h"
#include "library/items/Lib3DObject.h"
#include "library/items/LibSound.h"
#include "library/items/LibTexture.h"
#include "library/items/RememberedSchema.h"
#include "library/items/SoundRef.h"
#include "platform/assettools/Log.h"
#include "platform/coursecompiler/Light.h"
#include "platform/d3d/D3DTypes.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/util/Guid.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"

namespace {
// The document last constructed or serialized; its destructor clears this.
CTallowmereDoc* g_pLastDoc = nullptr;
// Set for the length of a DocumentInProgress scope.
CTallowmereDoc* g_pDocInProgress = nullptr;
// Null until a source is registered; not deleted here.
ActiveDocumentSource* g_pActiveSource = nullptr;

constexpr int kLowLodAmbient = 180;
constexpr float kLowLodDirection[3] = {-53.0f, 0.0f, 0.0f};
constexpr const char* kDatFolderProbe = "dummy";
constexpr const char* kDocumentExtension = ".tlb";
constexpr const char* kLogExtension = ".log";
// The generic-low-LOD-used word follows the lists from this version on.
constexpr int kGenericLowLodVersion = 4;

// The item classes a document file names. Naming them here keeps their
// run-time class records (and so their loading by name) in the program.
[[maybe_unused]] const CRuntimeClass* const kDocumentItemClasses[] = {RUNTIME_CLASS(CLibTexture),
                                                                      RUNTIME_CLASS(CLibSound)};

// A function-local static, so the accessor exists even when it is set during another file's static
// initialisation.
CTallowmereDoc::SoundRefOfItem& SoundRefAccessor() {
  static CTallowmereDoc::SoundRefOfItem accessor;
  return accessor;
}

// Cuts what follows the last "\\" (without one, the last "/"); a text with
// neither stays whole.
CString FolderPart(const CString& path) {
  // "D:\work\oak.dat" becomes "D:\work\", with the separator kept.
  int cut = path.ReverseFind('\\');
  if (cut < 0) cut = path.ReverseFind('/');
  return cut < 0 ? path : path.Left(cut + 1);
}

}  // namespace

IMPLEMENT_DYNCREATE(CTallowmereDoc, CDocument)

DocumentInProgress::DocumentInProgress(CTallowmereDoc* doc) : m_previous(g_pDocInProgress) {
  g_pDocInProgress = doc;
}

// Putting back the previous document, not null, lets these scopes nest.
DocumentInProgress::~DocumentInProgress() { g_pDocInProgress = m_previous; }

// Returns the previous source so that the caller can restore it.
ActiveDocumentSource* SetActiveDocumentSource(ActiveDocumentSource* source) {
  ActiveDocumentSource* previous = g_pActiveSource;
  g_pActiveSource = source;
  return previous;
}

CDocument* ShowAppLogFile() { return g_pActiveSource ? g_pActiveSource->ShowLogFile() : nullptr; }

CTallowmereDoc* GetAppActiveDocument() { return g_pActiveSource ? g_pActiveSource->GetActiveDocument() : nullptr; }

// The document being built or serialized comes first, so items created meanwhile find their own
// document even when another one is active. The last document serves when no source is set or it
// has no active document.
CTallowmereDoc* GetDoc() {
  if (g_pDocInProgress) return g_pDocInProgress;
  if (g_pActiveSource) {
    if (CTallowmereDoc* doc = g_pActiveSource->GetActiveDocument()) return doc;
  }
  return g_pLastDoc;
}

CTallowmereDoc* CTallowmereDoc::GetLastDocument() { return g_pLastDoc; }

const CString& CTallowmereDoc::CurrentVersionString() {
  // Version numbers start at 1, the table at 0.
  static const CString current(kDocumentVersionGuids[kCurrentDocumentVersion - 1]);
  return current;
}

CTallowmereDoc::CTallowmereDoc() {
  // Must precede the creation of lights and file search: GetDoc then answers with this document
  // during construction.
  DocumentInProgress inProgress(this);
  // Documents name these classes only in their files; referencing them keeps them linked.
  RegisterObjectItemClasses();
  // Without a new GUID the library carries the null one until a load replaces it.
  if (CoCreateGuid(&m_LibraryGuid) != S_OK) m_LibraryGuid = GUID_NULL;
  g_pLastDoc = this;
  m_fScale = kDefaultScale;
  m_nTextureMemory = 0;
  m_bSettingsMode = true;
  m_bInteractive = true;
  m_VersionGuid = GUID_NULL;
  CGUIDUtils::GUIDFromString(CurrentVersionString(), &m_VersionGuid);
  CreateLights();
  m_pFileSearch = new CFileSearch(this);
  m_nGenericLowLodUsed = 0;
}

// Course light ids run consecutively from kCourseLight1; GetLightPage depends on that to turn an
// id into an index. Of the course lights, just the first gets defaults here.
void CTallowmereDoc::CreateLights() {
  for (int i = 0; i < kCourseLightCount; ++i)
    m_pCourseLights[i] = new CLightPage(static_cast<int>(ids::kCourseLight1) + i, kLightCourse);
  m_pTreeLight = new CLightPage(ids::kTreeLight, kLightTree);
  m_pLowLodTreeLight = new CLightPage(ids::kLowLodTreeLight, kLightTree);
  m_pStructLight = new CLightPage(ids::kStructLight, kLightStructure);

  m_pCourseLights[0]->SetDefaults();
  m_pTreeLight->SetDefaults();
  m_pLowLodTreeLight->SetDefaults();
  m_pStructLight->SetDefaults();

  // Set after SetDefaults so that these values stand.
  for (int32_t& c : m_pLowLodTreeLight->m_nAmbient) c = kLowLodAmbient;
  for (int i = 0; i < 3; ++i) m_pLowLodTreeLight->m_fDirection[i] = kLowLodDirection[i];
}

// Each list deletes the items it holds, so an item held by two lists would be deleted twice.
void CTallowmereDoc::DeleteAllItems() {
  m_Textures.DeleteAllItems();
  m_GrassTextures.DeleteAllItems();
  m_FourthList.DeleteAllItems();
  m_Trees.DeleteAllItems();
  m_Structures.DeleteAllItems();
  m_SkyDomes.DeleteAllItems();
  m_Sounds.DeleteAllItems();
}

// Empties the document for reuse. The version returns to the current one because a load may have
// left an older file's GUID; the light pages stay, and the next load refills them.
void CTallowmereDoc::DeleteContents() {
  DeleteAllItems();
  m_Settings.DeleteEntries();
  CGUIDUtils::GUIDFromString(CurrentVersionString(), &m_VersionGuid);
  m_nGenericLowLodUsed = 0;
}

CTallowmereDoc::~CTallowmereDoc() {
  // Items go first, while the lights and file search still exist and GetDoc can still return this
  // document.
  DeleteAllItems();

  for (CLightPage*& page : m_pCourseLights) {
    delete page;
    page = nullptr;
  }
  delete m_pTreeLight;
  delete m_pLowLodTreeLight;
  delete m_pStructLight;
  m_pTreeLight = m_pLowLodTreeLight = m_pStructLight = nullptr;

  delete m_pFileSearch;
  m_pFileSearch = nullptr;

  // Cleared so that GetDoc cannot return a deleted document.
  if (g_pLastDoc == this) g_pLastDoc = nullptr;
  if (g_pDocInProgress == this) g_pDocInProgress = nullptr;
}

// "C:\Lib\Oak.TLB" gives "c:\lib\oak.log"; a path without ".tlb" gets ".log" appended, as in
// "oak.ini.log".
CString CTallowmereDoc::LogPathFor(const CString& documentPath) {
  CString log = documentPath;
  log.MakeLower();
  if (log.Replace(kDocumentExtension, kLogExtension) == 0) log += kLogExtension;
  return log;
}

// Tells whether both lists went through whole, which decides if Serialize may read the trailing
// integer. Errors while storing leave as exceptions.
bool CTallowmereDoc::SerializeGuarded(CArchive& ar, std::unordered_set<const CObject*>& held) {
  if (ar.IsStoring()) {
    // A list stored in part would make the rest of the file unreadable.
    m_Structures.Serialize(ar);
    m_Sounds.Serialize(ar);
    return true;
  }
  try {
    // If this fails, the sounds are not attempted, since their start in the stream is unknown.
    m_Structures.LoadItems(ar, held);
    m_Sounds.LoadItems(ar, held);
  } catch (CException& e) {
    // A cut or unreadable file is no file to open: what follows would be
    // read from wherever the cut left the stream.
    auto* archive = dynamic_cast<CArchiveException*>(&e);
    if ((archive && archive->m_cause == CArchiveException::endOfFile) || dynamic_cast<CFileException*>(&e)) throw;
    // The items read before the error stay; the rest of the two lists is skipped.
    Error(FormatC("%s  The structures and sounds after the first %d structures and %d sounds were left out.",
                  e.GetErrorMessage().c_str(), m_Structures.GetSize(), m_Sounds.GetSize())
              .c_str());
    return false;
  }
  return true;
}

// Needs the settings already loaded. A null from BuildLight counts as a light that is off.
void CTallowmereDoc::ReloadLights() {
  bool anyLight = false;
  for (CLightPage* page : m_pCourseLights) {
    if (!page) continue;
    page->LoadFromIni(m_Settings);
    if (page->BuildLight()) anyLight = true;
  }
  // With no course light on, the first falls back to its defaults.
  if (!anyLight && m_pCourseLights[0]) m_pCourseLights[0]->SetDefaults();
  for (CLightPage* page : {m_pTreeLight, m_pLowLodTreeLight, m_pStructLight})
    if (page) page->LoadFromIni(m_Settings);
}

void CTallowmereDoc::Serialize(CArchive& ar) {
  DocumentInProgress inProgress(this);
  g_pLastDoc = this;
  // Nothing remembered from an earlier archive may apply to this one.
  RememberedSchema::ForgetAll();
  // Views are told before the first byte is written, so changes they make to the document on this
  // hint still reach the file.
  if (ar.IsStoring()) UpdateAllViews(nullptr, kStoreHint, nullptr);

  if (ar.IsStoring()) {
    ar.Write(&m_VersionGuid, sizeof m_VersionGuid);
    ar.Write(&m_LibraryGuid, sizeof m_LibraryGuid);
  } else {
    // The version must be known before any item loads, because items ask GetVersion for it.
    ar.Read(&m_VersionGuid, sizeof m_VersionGuid);
    ar.Read(&m_LibraryGuid, sizeof m_LibraryGuid);
  }
  m_Settings.Serialize(ar);
  // No item may stand in two lists: each list deletes its own.
  std::unordered_set<const CObject*> held;
  // This order is the file layout; changing it would make existing files unreadable.
  for (CDrawableBmpArray* list : {&m_SkyDomes, &m_Textures, &m_GrassTextures, &m_FourthList, &m_Trees}) {
    if (ar.IsStoring())
      list->Serialize(ar);
    else
      list->LoadItems(ar, held);
  }
  // After an error inside the guard the stream stands somewhere inside the
  // two lists: the trailing word is not read from there.
  const bool whole = SerializeGuarded(ar, held);
  // A version 3 file ends after the sounds, and an unknown version gives -1; in both cases the
  // member keeps its earlier value.
  if (GetVersion() >= kGenericLowLodVersion && whole) {
    if (ar.IsStoring()) {
      ar << static_cast<int>(m_nGenericLowLodUsed);
    } else {
      int used = 0;
      ar >> used;
      m_nGenericLowLodUsed = used;
    }
  }

  if (ar.IsLoading()) {
    // The id in the settings wins over the one read from the stream, which still had to be read to
    // advance past it.
    m_LibraryGuid = m_Settings.GetGuidFromINI(settings::kLibraryId);
    ReloadLights();
  }
  // From here on GetVersion reports the current version, so the next store writes the current
  // layout and labels it so.
  CGUIDUtils::GUIDFromString(CurrentVersionString(), &m_VersionGuid);
  if (!ar.m_strFileName.IsEmpty()) SetLogFile(LogPathFor(ar.m_strFileName));
}

BOOL CTallowmereDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

BOOL CTallowmereDoc::DoFileSave() {
  // A document that came from an ini asks for a new name, as a plain save would write the binary
  // archive over the ini text.
  if (m_strPathName.Find(".ini") >= 0) return DoSave(nullptr);
  return CDocument::DoFileSave();
}

int CTallowmereDoc::GetVersion() const {
  // Items ask for it while they load, so the table is parsed once.
  static const std::array<GUID, kDocumentVersionCount> versions = [] {
    std::array<GUID, kDocumentVersionCount> parsed{};
    for (size_t i = 0; i < parsed.size(); ++i) CGUIDUtils::GUIDFromString(kDocumentVersionGuids[i], &parsed[i]);
    return parsed;
  }();
  for (size_t i = 0; i < versions.size(); ++i)
    if (versions[i] == m_VersionGuid) return static_cast<int>(i) + 1;
  // Fails any "at least version n" test.
  return -1;
}

// In settings mode the folder of the configured dat file is used, or the file search's
// intermediate folder when none is configured. Otherwise it is the temporary folder. The result
// ends in a separator.
CString CTallowmereDoc::GetDatFolder() {
  if (!m_bSettingsMode) return CString(tpath::WithSeparator(m_szTempFolder));
  CString path = m_Settings.ReadString(settings::kIntermediateFiles, settings::kDatFile, kDatFileReadLength);
  if (path.IsEmpty()) {
    CTallowmereDoc* doc = GetDoc();
    if (!doc) doc = this;
    // The probe name stands in for a file name, which FolderPart then cuts off.
    if (doc->m_pFileSearch) path = doc->m_pFileSearch->GetPath(kFileIntermediate, kDatFolderProbe);
  }
  return CString(tpath::WithSeparator(FolderPart(path).view()));
}

// Scales first, then shifts x and z by the course extents; y is only scaled. With scale 2 and
// extent 100, x = 80 becomes 60. Outside settings mode positions pass unchanged.
void CTallowmereDoc::ToCourseSpace(float& x, float& y, float& z) const {
  if (!m_bSettingsMode) return;
  x = x * m_fScale - m_fCourseExtents[0];
  y = y * m_fScale;
  z = z * m_fScale - m_fCourseExtents[2];
}

void CTallowmereDoc::ToCourseSpace(D3DVECTOR& position) const { ToCourseSpace(position.x, position.y, position.z); }

CTallowmereDoc::SoundRefOfItem CTallowmereDoc::SetSoundRefOfItem(SoundRefOfItem accessor) {
  return std::exchange(SoundRefAccessor(), std::move(accessor));
}

int CTallowmereDoc::FindSoundIndex(const SoundRefC& ref) const {
  const SoundRefOfItem& soundRef = SoundRefAccessor();
  if (soundRef) {
    // Searching from the end makes the last of several equal references win.
    for (int i = m_Sounds.GetSize() - 1; i >= 0; --i) {
      CDrawableBmp* item = m_Sounds.GetAt(i);
      const SoundRefC* itemRef = item ? soundRef(*item) : nullptr;
      if (itemRef && *itemRef == ref) return i;
    }
  }
  // Without an accessor or a match, the reference's own id is the answer.
  return ref.GetId();
}

int CTallowmereDoc::AddEffectTexture(const char* path) { return m_GrassTextures.AddTextureIfAbsent(path); }

CString CTallowmereDoc::ReadPath(const char* key) {
  return m_Settings.ReadString(settings::kIntermediateFiles, key, kPathReadLength);
}

void CTallowmereDoc::WritePath(const char* key, const char* value) {
  m_Settings.WriteStr(settings::kIntermediateFiles, key, value);
}

// Uses the same id mapping as WritePathById, so a path is read back from where it was written.
CString CTallowmereDoc::ReadPathById(int id) {
  CString section, key;
  GetIniKeyForPathId(id, section, key);
  return m_Settings.ReadString(section, key, kPathReadLength);
}

void CTallowmereDoc::WritePathById(int id, const char* value) {
  CString section, key;
  GetIniKeyForPathId(id, section, key);
  m_Settings.WriteStr(section, key, value);
}

BOOL CTallowmereDoc::CreateLibrary(bool bSettingsMode) {
  // Both flags must be set before OnCreateLibrary runs; GetDatFolder, for one, chooses its folder
  // by the mode.
  m_bInteractive = false;
  m_bSettingsMode = bSettingsMode;
  OnCreateLibrary();
  return TRUE;
}

void CTallowmereDoc::AddCourseLights() {
  // Removing the old lights first makes this a replacement, so repeated calls do not add up.
  ltRemoveLights();
  // The course lights alone decide: with none of them on, no switch left by
  // a tree or structure light keeps the course's vertices from being lit.
  BaseLightC::VertexColorOnly(false);
  for (CLightPage* page : m_pCourseLights) ltAddLight(page ? page->BuildLight() : nullptr);
}

// Leaves the tree light as the sole one, so the course lights must be added again before the
// course is lit.
void CTallowmereDoc::SelectTreeLight(bool bLowLod) {
  ltRemoveLights();
  CLightPage* page = bLowLod ? m_pLowLodTreeLight : m_pTreeLight;
  ltAddLight(page ? page->BuildLight() : nullptr);
}

// The page stays owned by the document; an unknown number gives null.
CLightPage* CTallowmereDoc::GetLightPage(int lightNumber) const {
  int first = static_cast<int>(ids::kCourseLight1);
  if (lightNumber >= first && lightNumber < first + kCourseLightCount) return m_pCourseLights[lightNumber - first];
  switch (lightNumber) {
    case ids::kTreeLight: return m_pTreeLight;
    case ids::kStructLight: return m_pStructLight;
    case ids::kLowLodTreeLight: return m_pLowLodTreeLight;
    default: return nullptr;
  }
}
