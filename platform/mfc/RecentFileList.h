// The framework's recent-file list: the last files opened or saved, most
// recent first, kept in the framework profile as "File1" to "File<n>".
#pragma once

#include <vector>

#include "platform/mfc/CString.h"

class CFrameworkProfile;

class CRecentFileList {
public:
  // A list of at most `size` entries.
  explicit CRecentFileList(int size);

  int GetSize() const { return m_size; }
  // The entries, most recent first; never holds an empty path.
  const std::vector<CString>& Entries() const { return m_entries; }

  // Puts the path first; an entry naming the same path (ignoring case) is
  // moved rather than repeated, and the oldest entry drops off a full list.
  // An empty path is ignored.
  void Add(const CString& path);
  // Removes the entry at the index; out-of-range indexes are ignored.
  void Remove(int index);

  // Reads the list from the profile (entries missing there are skipped) and
  // writes it back; Write answers FALSE when the registry cannot be written.
  void ReadList(const CFrameworkProfile& profile);
  BOOL WriteList(CFrameworkProfile& profile) const;

private:
  int m_size;
  std::vector<CString> m_entries;
};
