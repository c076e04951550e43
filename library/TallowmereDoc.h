// The library document: the seven item lists that the editor's pages show and
// Create Library writes, the settings store with every path and option, the
// eight lights, the file search that finds the items' source files, the
// library's identity and the two mode flags that tell the interactive editor
// from the headless run.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "library/DrawableBmpArray.h"
#include "library/IniFileSubstitute.h"
#include "platform/mfc/Document.h"
#include "platform/win/Types.h"

class CArchive;
class CFileSearch;
class CLightPage;
class SoundRefC;
struct D3DVECTOR;

// Menu commands of the document.
namespace doccmd {
constexpr UINT kCreateLibrary = 32771;
constexpr UINT kCreateCourse = 32777;
constexpr UINT kCopyTreeRotations = 32781;
constexpr UINT kOpenFromIni = 32776;
constexpr UINT kAddTexturesFromObj = 32775;
constexpr UINT kSortTexturesByAlpha = 32778;
constexpr UINT kGenerateLowLodBitmaps = 32782;
constexpr UINT kSaveTextureProps = 32779;
constexpr UINT kRestoreTextureProps = 32780;
constexpr UINT kCreateIniFile = 32774;  // shown, never enabled
}  // namespace doccmd

// Document format versions: the version GUID's place (from 1) in this table.
constexpr int kDocumentVersionCount = 4;
constexpr const char* kDocumentVersionGuids[kDocumentVersionCount] = {
    "{24188600-0000-0000-0000-000000000000}",
    "{24188601-0000-0000-0000-000000000000}",
    "{24188602-0000-0000-0000-000000000000}",
    "{24188603-0000-0000-0000-000000000000}",
};
constexpr int kCurrentDocumentVersion = 4;

class CTallowmereDoc : public CDocument {
  DECLARE_DYNCREATE(CTallowmereDoc)
public:
  static constexpr float kDefaultScale = 12.0f;
  static constexpr int kLibraryNameSize = 256;
  static constexpr int kTempFolderSize = 260;
  static constexpr int kPathReadLength = 200;
  static constexpr int kDatFileReadLength = 255;
  static constexpr int kCourseLightCount = 5;

  // A new document: empty lists and settings, a new library GUID, the current
  // version, scale 12, both mode flags on, the eight lights (course light 1
  // and the three special lights at their defaults, the low-LOD tree light
  // with ambient 180 and direction (-53, 0, 0)) and its file search. While it
  // is constructed GetDoc answers it.
  CTallowmereDoc();
  // Deletes the items (textures, grass-effect textures, fourth list, trees,
  // structures, sky domes, sounds), the lights and the file search.
  ~CTallowmereDoc() override;

  // The document file: the version GUID, the library GUID, the settings, the
  // sky domes, textures, grass-effect textures, fourth list, trees,
  // structures and sounds, and from version 4 on the generic-low-LOD-used
  // word. While it runs GetDoc answers this document; the remembered item
  // schemas are forgotten first; storing first sends the store hint to the
  // views. A framework exception while structures or sounds are loaded is
  // dropped (the items read so far stay); while they are stored it ends the
  // save, so no file with half a list replaces a good one. After loading:
  // the library GUID from "Misc"/"Library Id" (created when missing), the
  // lights rebuilt from the settings, version 4. With a file path the log
  // goes beside the document (LogPathFor). Other archive errors are thrown.
  void Serialize(CArchive& ar) override;
  // Deletes the items of the seven lists (each last first), empties the
  // settings and sets the version back to the current one: what a failed
  // open leaves, and what a new document starts from.
  void DeleteContents() override;

  // The framework's new document, nothing else.
  BOOL OnNewDocument() override;
  // A path containing ".ini" is saved through Save As (the user names the
  // file); otherwise the framework's save.
  BOOL DoFileSave() override;

  // The version (1 to 4) of the version GUID, -1 when it is none of the table.
  int GetVersion() const;
  // The folder for intermediate files, ending in a separator ("" when none is
  // set). In settings mode the folder of "intermediate files"/"Dat File", else
  // the temporary folder field.
  CString GetDatFolder();
  // In settings mode scales the position into course space (x and z moved by
  // the minimum x and z of the course extents); otherwise leaves it.
  void ToCourseSpace(float& x, float& y, float& z) const;
  void ToCourseSpace(D3DVECTOR& position) const;
  // The index of the last sound item whose reference equals the given one
  // (the item's reference on the left), else the id stored in the reference.
  int FindSoundIndex(const SoundRefC& ref) const;
  // The sound reference of an item that is a sound item, null for any other
  // item; the sound class installs it. Returns the one installed before.
  using SoundRefOfItem = std::function<const SoundRefC*(CDrawableBmp&)>;
  static SoundRefOfItem SetSoundRefOfItem(SoundRefOfItem accessor);
  // AddTextureIfAbsent on the grass-effect textures.
  int AddEffectTexture(const char* path);

  // Path settings of section "intermediate files" by key, at most 200 characters.
  CString ReadPath(const char* key);
  void WritePath(const char* key, const char* value);
  // Path settings by PathSettingId, at most 200 characters.
  CString ReadPathById(int id);
  void WritePathById(int id, const char* value);

  // Switches both mode flags for a library build (interactive off, settings
  // mode from the argument) and runs Create Library; TRUE.
  BOOL CreateLibrary(bool bSettingsMode);
  // Create Library (menu "Create Library..."): the target and name from the
  // settings (or the save dialog and the file title) in settings mode, else
  // "<temporary folder>/<library name>.QZB" (a name holding a separator or
  // "..", an empty name or an empty folder is refused with a message); the
  // questions of the mode flags, the tree light, the scale, the texture
  // sort, the save, then the library writer. In the interactive run the
  // report, a second save and the log. m_bLibraryWritten tells whether the
  // file was written. A missing texture tool ends it with the user exception.
  void OnCreateLibrary();

  // Open from Ini (menu 32776): the open dialog of kind 19 for a library
  // ini, then ImportIni; nothing on Cancel.
  void OnOpenFromIni();
  // Adds the terrain textures, sounds and panorama sky dome of the library
  // ini and takes its "misc" GUID, name and temporary folder; the document is
  // marked modified. The error display is switched off for good. Never
  // removes an item; a missing ini adds nothing and empties the three fields.
  void ImportIni(const char* path);
  // The three parts of ImportIni: textures of slots 0 to 254 of "Terrain
  // Textures"; sounds of sections "Sound0" to "Sound254" with a "Name", in the
  // folder of "paths 16bit"/"Sounds"; the sky dome built from "pan.obj",
  // written beside the ini from its "panorama" section.
  void ImportTexturesFromIni(const char* path);
  void ImportSoundsFromIni(const char* path);
  void ImportPanorama(const char* path);

  // Sort Textures by Alpha (menu 32778): when a texture without the Alpha
  // render flag follows one with it, the list is sorted so that every
  // texture without the flag comes first (the order within each group kept)
  // and the views are told with hint 32778; otherwise nothing changes.
  void OnSortTexturesByAlpha();
  // Generate Low LOD Bitmaps (menu 32782): every tree renders its low-LOD
  // bitmap again (forced); the document is marked modified.
  void OnGenerateLowLodBitmaps();
  // Save texture render props to ini (menu 32779): a save dialog, then every
  // texture's section of the render-properties ini. Not a modification.
  void OnSaveTextureProps();
  // Restore texture render props from ini (menu 32780): an open dialog, then
  // every texture reads its section; the document is marked modified.
  // Nothing on Cancel or when the chosen file does not exist.
  void OnRestoreTextureProps();
  // Add Textures From .obj (menu 32775), under the wait cursor: the textures
  // of the terrain OBJ ("DGN File", terrain switch on, kind 3), of the
  // numbered structures files ("Structure Objects", structure switch, kind 4)
  // and tournament files ("Tournament Objects", tournament switch, kind 5)
  // and of every sky dome (kind 6, which stays current). An interactive
  // document asks whether to add 3D objects; on Yes the trees of the
  // numbered placement files ("DXF Objects", kind 0) are added, up to the
  // first missing number. An interactive document without a sky dome is
  // told so.
  void OnAddTexturesFromObj();
  // Turns the missing-file question on, then adds a CBestGuessTexture for
  // each material name of the OBJ file that neither the texture list nor the
  // missing list has, unless it is empty or holds "lambert" (any case). A
  // texture whose file is not found goes into the missing list instead, so it
  // is looked for once per run. A missing file adds nothing.
  void AddTexturesFromObj(const char* path, CDrawableBmpArray& missing);
  // For each material name of the OBJ file, the tree of the ".x" mesh of that
  // name in the "Hi LOD Objects" folder (nothing when that setting is empty):
  // a tree already in the list collects its textures again; a new one is
  // added when its mesh exists, else it goes into the missing list so it is
  // looked for once per run.
  void AddTreesFromObj(const char* path, CDrawableBmpArray& missing);
  // Whether the document has a handler for the menu command, and running it.
  static bool HasCommand(UINT id);
  void OnCommand(UINT id);
  // A handler of a document command that lives in a layer above the library
  // (Create Course), installed by that layer; an empty handler removes it.
  // Returns the one installed before.
  using CommandHandler = std::function<void(CTallowmereDoc&)>;
  static CommandHandler InstallCommand(UINT id, CommandHandler handler);

  // Makes course lights 1 to 5 the compiler's lights (a disabled one adds
  // none); "Use vertex color only" is that of the last enabled one, off when
  // none is enabled.
  void AddCourseLights();
  // Makes the low-LOD tree light (bLowLod) or the tree light the only light.
  void SelectTreeLight(bool bLowLod);
  // The light of that string id (139 to 146), null for another id.
  CLightPage* GetLightPage(int lightNumber) const;

  // The update hint that saving sends to the views first, so that the
  // settings pages put their fields into the settings store.
  static constexpr LPARAM kStoreHint = 0xC0C31;
  // The log file of a document at the path: the path in lower case with every
  // ".tlb" replaced by ".log"; "<path>.log" for a path without ".tlb", so the
  // log is never the document itself.
  static CString LogPathFor(const CString& documentPath);

  // The document constructed or serialised last; null once it is destroyed.
  static CTallowmereDoc* GetLastDocument();
  // The current version GUID text, the last entry of the version table.
  static const CString& CurrentVersionString();

  // Fields, in this order.
  CLightPage* m_pCourseLights[kCourseLightCount] = {};
  CLightPage* m_pTreeLight = nullptr;
  CLightPage* m_pLowLodTreeLight = nullptr;
  CLightPage* m_pStructLight = nullptr;
  int32_t m_nTextureMemory = 0;
  CDrawableBmpArray m_SkyDomes;
  CDrawableBmpArray m_Textures;
  CDrawableBmpArray m_FourthList;  // nothing adds to it; saved and emptied like the others
  CDrawableBmpArray m_Trees;
  CDrawableBmpArray m_Structures;
  CDrawableBmpArray m_Sounds;
  CDrawableBmpArray m_GrassTextures;
  CFileSearch* m_pFileSearch = nullptr;
  GUID m_LibraryGuid;
  GUID m_VersionGuid;
  IniFileSubstitute m_Settings;
  float m_fCourseExtents[6] = {};  // minimum x, y, z, then maximum x, y, z
  float m_fScale;
  bool m_bSettingsMode;
  bool m_bInteractive;
  char m_szLibraryName[kLibraryNameSize] = {};
  char m_szTempFolder[kTempFolderSize] = {};
  int32_t m_nGenericLowLodUsed = 0;
  // Whether the last library ini import gave a usable "misc"/"GUID"; without
  // one the headless build keeps the id already registered for its file.
  bool m_bIniGuidUsable = true;

  // Set by the library writer when it has written the library file; the
  // headless run's exit status follows it.
  bool m_bLibraryWritten = false;

private:
  // The headless build of a library ini without a usable GUID: the id of the
  // library already registered for the target, else the new one it has.
  void KeepRegisteredGuid(const CString& target);
  void CreateLights();
  void DeleteAllItems();
  // The structures and sounds. A framework error while they load is
  // discarded (the rest of the two lists is skipped) and answers false; a
  // file that ends inside them, or cannot be read, fails the whole load.
  bool SerializeGuarded(CArchive& ar, std::unordered_set<const CObject*>& held);
  void ReloadLights();
  // AddTexturesFromObj on the path and up to 99 successors
  // (IncrementPathNumber); missing numbers are skipped, a name without a
  // number ends the walk.
  void AddTexturesFromNumberedObjs(CString path, CDrawableBmpArray& missing);
};

// The document that items, dialogs, pages and commands work on: the document
// being constructed or serialised; else the application's active document
// (the headless run's, else the active view's); else the document constructed
// or serialised last. Null when there is none.
CTallowmereDoc* GetDoc();

// Where GetDoc asks for the application's active document; the application
// installs itself.
class ActiveDocumentSource {
public:
  virtual ~ActiveDocumentSource() = default;
  virtual CTallowmereDoc* GetActiveDocument() = 0;
  // Closes the log file and opens it as a log document; null when that
  // cannot be done (no user interface).
  virtual CDocument* ShowLogFile() { return nullptr; }
};
// ShowLogFile of the installed source; null without one.
CDocument* ShowAppLogFile();
// GetActiveDocument of the installed source (the application's active
// document); null without a source.
CTallowmereDoc* GetAppActiveDocument();
// Installs the source (null: none); returns the one installed before.
ActiveDocumentSource* SetActiveDocumentSource(ActiveDocumentSource* source);

// The sort order of Sort Textures by Alpha: 1 when only the first texture
// has the Alpha render flag, -1 when only the second has it, else 0. An item
// that is not a texture counts as one without the flag.
int CompareAlphaFlag(CDrawableBmp* first, CDrawableBmp* second);

// Installs a document command's handler for a scope and puts the one
// installed before back at its end.
class ScopedDocumentCommand {
public:
  ScopedDocumentCommand(UINT id, CTallowmereDoc::CommandHandler handler)
      : m_id(id), m_previous(CTallowmereDoc::InstallCommand(id, std::move(handler))) {}
  ~ScopedDocumentCommand() { CTallowmereDoc::InstallCommand(m_id, std::move(m_previous)); }
  ScopedDocumentCommand(const ScopedDocumentCommand&) = delete;
  ScopedDocumentCommand& operator=(const ScopedDocumentCommand&) = delete;

private:
  UINT m_id;
  CTallowmereDoc::CommandHandler m_previous;
};

// Keeps GetDoc on a document for a scope (construction, serialisation).
class DocumentInProgress {
public:
  explicit DocumentInProgress(CTallowmereDoc* doc);
  ~DocumentInProgress();
  DocumentInProgress(const DocumentInProgress&) = delete;
  DocumentInProgress& operator=(const DocumentInProgress&) = delete;

private:
  CTallowmereDoc* m_previous;
};
