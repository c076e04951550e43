// The kinds of source and output files: a display name, the settings key that
// holds the kind's folder, the default sub-folder and the extension of each,
// and the file-dialog filter that a kind offers. The file search, the file
// dialog by kind and the path pages all read these tables.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

struct FileDialogRequest;

// A file kind: an index into the file-kind table.
enum FileKind : int {
  kFileHiLodObjects = 0,
  kFileMedLodObjects = 1,
  kFileLowLodObjects = 2,
  kFileTerrain = 3,
  kFileStructures = 4,
  kFileTournamentObjects = 5,
  kFilePanoramas = 6,
  kFileSkydomes = 7,
  kFileSounds = 8,
  kFileLibrary = 9,
  kFileCourse = 10,
  kFileTlb = 11,
  kFileLieIndicator = 12,
  kFileIntermediate = 13,
  kFileTextures = 14,
  kFileGrassEffectTextures = 15,
  kFilePositionFile = 16,
  kFileSituationFile = 17,
  kFileObjectPlacement = 18,
  kFileMisc = 19,  // also the default kind; for CFileSearch::Locate it stands for the current kind
};

constexpr int kFileKindCount = 20;

struct FileKindInfo {
  const char* displayName;
  const char* settingsKey;  // a key of section "intermediate files"
  const char* subFolder;    // "" for none
  const char* extension;
};

// The table entry of the kind; a kind below 0 or above 19 gives entry 19.
const FileKindInfo& GetFileKindInfo(int kind);

// The string id of the file-dialog filter of a kind, 0 for a kind that offers none.
UINT FileKindFilterId(int kind);
// The file-dialog filter of a kind ("" for a kind that offers none).
CString FileKindFilter(int kind);

// The filter of the file dialog by kind when its caller gives none: the
// filter of kind 14 when the file name is a bitmap name (".tga" or ".bmp"
// after its first character, in any case), else the kind's own filter.
CString BitmapDialogFilter(int kind, const char* fileName);

// The request of the file dialog by kind: the given filter or the one chosen
// by BitmapDialogFilter, the default extension ("*.tga" when none is given),
// the initial file name, the flags passed unchanged, and as start folder what
// the file search of the current document (GetDoc) gives for the kind and
// name (empty without a document).
FileDialogRequest BitmapDialogRequest(int kind, bool openDialog, const char* defaultExt, const char* fileName,
                                      DWORD flags, const char* filter);
