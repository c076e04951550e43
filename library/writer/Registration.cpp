#include "library/writer/Registration.h"

#include <string>

#include "platform/coursedata/CourseRegEntry.h"
#include "platform/mfc/CString.h"
#include "platform/util/Guid.h"
#include "platform/util/Registry.h"
#include "platform/win/Path.h"

namespace {

// Removes "<SwapFiles>\\<name>". An empty folder setting removes nothing:
// the name alone would point at the file-system root.
void RemoveSwapFile(const char* name) {
  CRegistry game(HKEY_LOCAL_MACHINE, "");
  CString folder;
  if (!game.GetString(registration::kSwapFilesValue, folder) || folder.IsEmpty()) return;
  tpath::Remove((folder + "\\" + name).view());
}

}  // namespace

void RegisterLibrary(const GUID& guid, const char* filePath, const char* displayName, const char* keyName) {
  CRegistry list(HKEY_LOCAL_MACHINE, keyName);
  list.OpenKey(CString(CGUIDUtils::ToString(guid)));
  list.SetString(registration::kNameValue, displayName);
  list.SetString(registration::kFilenameValue, filePath);
}

namespace {

// The first library of the list, other than `except`, that registers the
// file path (compared ignoring letter case).
bool FindRegistration(const char* filePath, const GUID* except, GUID* found) {
  const CString path(filePath);
  RegEntry list(HKEY_LOCAL_MACHINE, registration::kLibrariesPath);
  char name[registration::kEntryNameSize];
  while (list.NextValue(name, sizeof name)) {
    GUID other{};
    if (CGUIDUtils::GUIDFromString(name, &other) != 0) continue;
    if (except && CGUIDUtils::IsEqualGuid(&other, except)) continue;
    CourseRegEntry entry(other, registration::kLibrariesPath);
    // Zeroed, so a number stored under "Filename" still reads as a terminated text.
    char value[registration::kFilenameSize] = {};
    if (entry.GetValue(registration::kFilenameValue, value, sizeof value) > 0 && path.CompareNoCase(value) == 0) {
      if (found) *found = other;
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsLibraryFileRegistered(const char* filePath, const GUID& guid) { return FindRegistration(filePath, &guid, nullptr); }

bool FindLibraryRegisteredFor(const char* filePath, GUID* guid) { return FindRegistration(filePath, nullptr, guid); }

void DeleteLibrarySwapFiles(const GUID& guid) {
  RemoveSwapFile(CString(CGUIDUtils::ToString(guid)) + registration::kSwapFileExtension);
  RemoveSwapFile(registration::kFixedSwapFile);
}
