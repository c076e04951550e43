// The framework's profile in the registry: the application's settings below
// HKEY_CURRENT_USER\<registry key>\<profile name>\<section>, as the
// application object reads and writes them (GetProfileString and its sisters).
// An empty section names the profile key itself.
#pragma once

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class CFrameworkProfile {
public:
  // The registry key the program gives the framework.
  static constexpr const char* kRegistryKey = "Software\\Velkaro\\Tarnholt";
  // The value that holds the launch code, in the profile key itself.
  static constexpr const char* kLaunchCodeEntry = "Launch Code";
  static constexpr int kDefaultLaunchCode = 2418860;
  // The framework's recent-file list: entries "File1" to "File<n>".
  static constexpr const char* kRecentFileSection = "Recent File List";
  static constexpr const char* kRecentFileEntry = "File%d";

  // registryKey "Software\\Velkaro\\Tarnholt", profileName the program's title.
  CFrameworkProfile(const char* registryKey, const char* profileName);

  // The string value, the default when it is missing (or not a string).
  CString GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr) const;
  // The number value (REG_DWORD), the default when it is missing (or not a number).
  UINT GetProfileInt(const char* section, const char* entry, int defaultValue) const;
  // Sets a value; a null value removes the entry. FALSE when the registry
  // cannot be written.
  BOOL WriteProfileString(const char* section, const char* entry, const char* value);
  BOOL WriteProfileInt(const char* section, const char* entry, int value);

  // The launch code: "Launch Code" of the profile key, 2418860 when absent.
  int GetLaunchCode() const;

  // The recent-file list of `count` entries, empty texts where an entry is missing.
  std::vector<CString> LoadRecentFileList(int count) const;
  // Writes the list as "File1".."File<count>"; empty or missing entries are removed.
  BOOL SaveRecentFileList(const std::vector<CString>& files, int count);

  // The profile key's path below HKEY_CURRENT_USER.
  const std::string& KeyPath() const { return m_keyPath; }

private:
  std::string SectionPath(const char* section) const;

  std::string m_keyPath;
};
