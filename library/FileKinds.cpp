/*
 * Describes each file kind by a table row and builds file dialog requests from it. The kind picks
 * a filter, which a bitmap file name or the caller's own filter can override. The start folder
 * comes from the current document's file search when there is one.
 */
#include "library/FileKinds.h"

#include "library/FileSearch.h"
#include "library/TallowmereDoc.h"
#include "platform/ui/Prompt.h"
#include "resources/StringTable.h"

namespace {
// Names and keys as the settings of existing documents spell them.
constexpr FileKindInfo kFileKinds[kFileKindCount] = {
    {"High LOD Objects", "Hi LOD Objects", "Trees", "X"},
    {"Med LOD Objects", "Med LOD Objects", "Trees", "X"},
    {"Low LOD Objects", "Low LOD Objects", "Trees", "OBJ"},
    {"Terrain", "DGN File", "Terrain", "OBJ"},
    {"Structures", "Structure Objects", "Structures", "OBJ"},
    {"Tournament Objects", "Tournament Objects", "Tournament", "OBJ"},
    {"Panoramas", "Panoramas", "Panoramas", "OBJ"},
    {"Skydomes", "Skydomes", "Skydomes", "OBJ"},
    {"Sounds", "Sounds", "Sounds", "WAV"},
    {"QZB Library Files", "Bitmaps 16", "Outputs", "QZB"},
    {"QZK Course  Files", "Max Detail", "Outputs", "QZK"},
    {"TLB Files", "tlb", ".", "TLB"},
    {"Lie Indicator Files", "indicator", "Bitmaps", "TGA"},
    {"Intermediate Files", "Dat File", "Temp", "DAT"},
    {"Textures", "Textures", "Trees", "TGA"},
    {"Grass Effect Textures", "Grass Effect Textures", "", "TGA"},
    {"Position File", "Position File", "Inputs", "INI"},
    {"Situation File", "Situation File (stn)", "Inputs", "STN"},
    {"Object Placement", "DXF Objects", "Objects", "OBJ"},
    {"Misc Files", "Unkown", "Misc", "*"},
};

constexpr const char* kDefaultDialogExt = "*.tga";
}  // namespace

const FileKindInfo& GetFileKindInfo(int kind) {
  // An index outside the table falls back to the miscellaneous row, so the reference is always
  // valid; a kind word must have its texture flag removed first, or it lands here too.
  if (kind < 0 || kind >= kFileKindCount) kind = kFileMisc;
  return kFileKinds[kind];
}

UINT FileKindFilterId(int kind) {
  switch (kind) {
    case kFileHiLodObjects:
    case kFileMedLodObjects: return ids::kXFilter;
    case kFileLowLodObjects:
    case kFilePanoramas:
    case kFileSkydomes: return ids::kObjFilter;
    case kFileSounds: return ids::kSoundFilter;
    case kFileLibrary: return ids::kLibraryFilter;
    case kFileCourse: return ids::kCourseFilter;
    case kFileLieIndicator:
    case kFileTextures: return ids::kBitmapFilter;
    // Zero means that the kind has no filter of its own; FileKindFilter turns it into an empty
    // string instead of loading a resource.
    default: return 0;
  }
}

CString FileKindFilter(int kind) {
  UINT id = FileKindFilterId(kind);
  return id ? LoadStringId(id) : CString();
}

CString BitmapDialogFilter(int kind, const char* fileName) {
  CString name(fileName);
  // The name outranks the kind: a bitmap name passed with kFileSounds still gets the texture
  // filter.
  if (CFileSearch::IsBitmapName(name)) return FileKindFilter(kFileTextures);
  return FileKindFilter(kind);
}

FileDialogRequest BitmapDialogRequest(int kind, bool openDialog, const char* defaultExt, const char* fileName,
                                      DWORD flags, const char* filter) {
  FileDialogRequest request;
  request.kind = openDialog ? PromptKind::OpenFile : PromptKind::SaveFile;
  request.open = openDialog;
  // Only a null filter is derived from the kind and name; an empty string from the caller is kept
  // as given. The default extension below follows the same rule.
  request.filter = filter ? CString(filter) : BitmapDialogFilter(kind, fileName);
  request.defaultExt = defaultExt ? defaultExt : kDefaultDialogExt;
  request.fileName = fileName;
  request.flags = flags;
  CTallowmereDoc* doc = GetDoc();
  // Without a document or its file search, startFolder keeps its initial value.
  if (doc && doc->m_pFileSearch) request.startFolder = doc->m_pFileSearch->GetPath(kind, fileName);
  return request;
}
