/*
 * Builds the entry's path for RegEntry, adding a backslash only when the list key does not end in
 * one; a null or empty list key leaves the GUID text alone.
 */
#include "platform/coursedata/CourseRegEntry.h"

#include <string>

#include "platform/util/Guid.h"

namespace {
std::string EntryPath(const GUID& guid, const char* listKeyPath) {
  char text[CGUIDUtils::kGuidTextLength + 1];
  CGUIDUtils::StringFromGUID(&guid, text);
  std::string path = listKeyPath ? listKeyPath : "";
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + text;
}
}  // namespace

CourseRegEntry::CourseRegEntry(const GUID& guid, const char* listKeyPath)
    : RegEntry(HKEY_LOCAL_MACHINE, EntryPath(guid, listKeyPath).c_str()), m_guid(guid) {}
