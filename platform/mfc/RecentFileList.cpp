/*
 * Keeps a bounded list of paths in memory, newest first, and exchanges it with the profile only
 * when ReadList or WriteList is called.
 */
#include "platform/mfc/RecentFileList.h"

#include <algorithm>

#include "platform/mfc/FrameworkProfile.h"

CRecentFileList::CRecentFileList(int size) : m_size(size > 0 ? size : 0) {}

void CRecentFileList::Add(const CString& path) {
  if (path.IsEmpty() || m_size == 0) return;
  auto same = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const CString& entry) { return entry.CompareNoCase(path) == 0; });
  if (same != m_entries.end()) m_entries.erase(same);
  m_entries.insert(m_entries.begin(), path);
  // One call adds a single entry, so at most the last one is cut off here.
  if (static_cast<int>(m_entries.size()) > m_size) m_entries.resize(static_cast<size_t>(m_size));
}

void CRecentFileList::Remove(int index) {
  if (index < 0 || index >= static_cast<int>(m_entries.size())) return;
  m_entries.erase(m_entries.begin() + index);
}

void CRecentFileList::ReadList(const CFrameworkProfile& profile) {
  m_entries.clear();
  // Gaps close up: if File1 is empty and File2 holds a path, that path becomes the first entry and
  // is written back as File1.
  for (const CString& path : profile.LoadRecentFileList(m_size))
    if (!path.IsEmpty()) m_entries.push_back(path);
}

BOOL CRecentFileList::WriteList(CFrameworkProfile& profile) const {
  return profile.SaveRecentFileList(m_entries, m_size);
}
