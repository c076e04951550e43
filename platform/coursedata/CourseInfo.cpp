/*
 * Fills a course's or library's name and file name from its registry entry; the GUID-only Init()
 * finds that entry through the virtual ListKey(), so a library is looked up under its own list.
 */
#include "platform/coursedata/CourseInfo.h"

#include <string>

namespace {
const std::string kCourses = std::string(registry::kGameKey) + "\\Courses";
const std::string kLibraries = std::string(registry::kGameKey) + "\\Libraries";

// GetValue() is offered one byte less than the zeroed buffer, which keeps a terminator.
CString Value(const CourseRegEntry& entry, const char* name) {
  char text[1024] = {};
  entry.GetValue(name, text, sizeof(text) - 1);
  return CString(text);
}
}  // namespace

bool CourseInfoC::Init(CourseRegEntry& entry, GUID guid) {
  m_guid = guid;
  m_name = Value(entry, "Name");
  m_fileName = Value(entry, "Filename");
  return !m_fileName.IsEmpty();
}

bool CourseInfoC::Init(GUID guid) {
  CourseRegEntry entry(guid, ListKey());
  return Init(entry, guid);
}

const char* CourseInfoC::ListKey() const { return kCourses.c_str(); }

const char* LibraryInfoC::ListKey() const { return kLibraries.c_str(); }
