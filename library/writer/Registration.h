// The registry entries through which the game and the course designer find
// libraries and courses, and the game's cached swap files of a library.
//
// Under HKEY_LOCAL_MACHINE, "Software\\Velkaro\\Tarnholt":
//   "Libraries\\{GUID}" and "Courses\\{GUID}" with the strings "Name" and
//   "Filename" (the full path of the file);
//   the game key's "SwapFiles": the folder of the swap files "{GUID}.lsw".
#pragma once

#include "platform/win/Types.h"

namespace registration {

// The key names under the game's key.
constexpr const char* kLibrariesKey = "Libraries";
constexpr const char* kCoursesKey = "Courses";
// The full path of the list that the duplicate check walks.
constexpr const char* kLibrariesPath = "Software\\Velkaro\\Tarnholt\\Libraries";
constexpr const char* kNameValue = "Name";
constexpr const char* kFilenameValue = "Filename";
constexpr const char* kSwapFilesValue = "SwapFiles";
constexpr const char* kSwapFileExtension = ".lsw";
// The swap file the game keeps beside every library's own; removed whichever
// library was written.
constexpr const char* kFixedSwapFile = "{62CF3183-8AC2-11d2-A7A3-006097B90AF5}.lsw";
// The buffers of the duplicate check: a subkey name, a "Filename" value.
constexpr int kEntryNameSize = 260;
constexpr int kFilenameSize = 512;

}  // namespace registration

// Writes "Name" and "Filename" of the entry of `guid` under `keyName`
// ("Libraries" or "Courses"), creating the entry when it is missing and
// rewriting it when it exists. A registry that cannot be written leaves the
// entry incomplete; nothing is reported.
void RegisterLibrary(const GUID& guid, const char* filePath, const char* displayName, const char* keyName);

// True when a library other than `guid` has registered `filePath` (compared
// ignoring letter case). Entries whose names are not GUIDs, and entries
// without a readable "Filename", are passed over.
bool IsLibraryFileRegistered(const char* filePath, const GUID& guid);

// The GUID of a library registered for `filePath` (compared as
// IsLibraryFileRegistered compares), the first in the registry's order;
// false when no library is.
bool FindLibraryRegisteredFor(const char* filePath, GUID* guid);

// Removes the swap files "<GUID>.lsw" and the fixed swap file from the folder
// named by "SwapFiles". Missing files, a missing or empty "SwapFiles" and
// files that cannot be removed are passed over silently.
void DeleteLibrarySwapFiles(const GUID& guid);
