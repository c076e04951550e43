// The course-data library's registry entry of one course or library: the
// subkey named by its GUID's text form under a list key such as
// "Software\\Velkaro\\Tarnholt\\Libraries" of HKEY_LOCAL_MACHINE.
#pragma once

#include "platform/util/Registry.h"

class CourseRegEntry : public RegEntry {
public:
  // The entry "<listKeyPath>\\{GUID}".
  CourseRegEntry(const GUID& guid, const char* listKeyPath);

  GUID GetCourseGuid() const { return m_guid; }

private:
  GUID m_guid;
};
