/*
 * Reads and writes an application's settings as registry values below one profile key, with a
 * subkey for each named section. The constructor fixes the key path, SectionPath extends it, and
 * each access opens its own handle and closes it before returning, so no registry handle is kept
 * between calls. Reads fall back to the caller's default, while writes report success as a BOOL.
 * The launch code and the recent-file list are built on these same string and number calls.
 */
#include "platform/mfc/FrameworkProfile.h"

#include <cstring>

#include "platform/util/Registry.h"
#include "platform/win/Number.h"

namespace {

// Opens a key for reading; null when it does not exist.
HKEY OpenForRead(const std::string& path) {
  HKEY key = nullptr;
  return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

// Creates the key, with missing levels of its path, when it does not exist yet, so a first write
// needs no preparation. The caller must close a non-null handle.
HKEY OpenForWrite(const std::string& path) {
  HKEY key = nullptr;
  return RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, &key, nullptr) == ERROR_SUCCESS
             ? key
             : nullptr;
}

}  // namespace

CFrameworkProfile::CFrameworkProfile(const char* registryKey, const char* profileName) {
  m_keyPath = registryKey ? registryKey : "";
  // The separator goes in only between two non-empty parts: "A" and "B" give "A\B", while "B"
  // alone stays "B".
  if (profileName && *profileName) m_keyPath += std::string(m_keyPath.empty() ? "" : "\\") + profileName;
}

std::string CFrameworkProfile::SectionPath(const char* section) const {
  if (!section || !*section) return m_keyPath;
  return m_keyPath + "\\" + section;
}

CString CFrameworkProfile::GetProfileString(const char* section, const char* entry, const char* defaultValue) const {
  CString result(defaultValue ? defaultValue : "");
  HKEY key = OpenForRead(SectionPath(section));
  if (!key) return result;
  DWORD type = REG_NONE, size = 0;
  // The first query passes no buffer and only learns the type and byte count; the second fetches
  // the text. The type is tested again because the value can change between the two calls, and on
  // a failure the default stays in place.
  if (RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::string bytes(size, '\0');
    if (RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(bytes.data()), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      // The byte count includes the terminating null that WriteProfileString stores: "abc"
      // occupies 4 bytes and is cut back to 3 characters.
      bytes.resize(size > 0 ? size - 1 : 0);
      result = CString(bytes);
    }
  }
  RegCloseKey(key);
  return result;
}

UINT CFrameworkProfile::GetProfileInt(const char* section, const char* entry, int defaultValue) const {
  UINT result = static_cast<UINT>(defaultValue);
  HKEY key = OpenForRead(SectionPath(section));
  if (!key) return result;
  // Read into a separate variable, so that a failed query or a value of another type cannot
  // disturb the default in result. The size limits the read to four bytes.
  DWORD type = REG_NONE, value = 0, size = sizeof value;
  if (RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD)
    result = value;
  RegCloseKey(key);
  return result;
}

BOOL CFrameworkProfile::WriteProfileString(const char* section, const char* entry, const char* value) {
  if (!entry) return FALSE;
  if (!value) {
    HKEY key = OpenForRead(SectionPath(section));
    if (!key) return TRUE;  // nothing to remove
    LONG rc = RegDeleteValueA(key, entry);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }
  HKEY key = OpenForWrite(SectionPath(section));
  if (!key) return FALSE;
  LONG rc = RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

BOOL CFrameworkProfile::WriteProfileInt(const char* section, const char* entry, int value) {
  if (!entry) return FALSE;
  HKEY key = OpenForWrite(SectionPath(section));
  if (!key) return FALSE;
  // A negative number keeps its bit pattern: -1 is stored as 0xFFFFFFFF, and GetProfileInt hands
  // it back as 4294967295 until the caller casts it to int.
  DWORD v = static_cast<DWORD>(value);
  LONG rc = RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

int CFrameworkProfile::GetLaunchCode() const {
  return static_cast<int>(GetProfileInt("", kLaunchCodeEntry, kDefaultLaunchCode));
}

std::vector<CString> CFrameworkProfile::LoadRecentFileList(int count) const {
  std::vector<CString> files;
  // The result has one element for each slot, so element i belongs to entry i + 1; a count of 0 or
  // less gives an empty list.
  for (int i = 0; i < count; ++i)
    files.push_back(GetProfileString(kRecentFileSection, FormatC(kRecentFileEntry, i + 1).c_str()));
  return files;
}

BOOL CFrameworkProfile::SaveRecentFileList(const std::vector<CString>& files, int count) {
  BOOL ok = TRUE;
  for (int i = 0; i < count; ++i) {
    std::string entry = FormatC(kRecentFileEntry, i + 1);
    // Goes through all count slots, not just the files given: with two files and a count of 4,
    // File3 and File4 are passed as null. One failed write makes the result FALSE but does not
    // stop the rest.
    bool has = static_cast<size_t>(i) < files.size() && !files[static_cast<size_t>(i)].IsEmpty();
    if (!WriteProfileString(kRecentFileSection, entry.c_str(), has ? files[static_cast<size_t>(i)].c_str() : nullptr))
      ok = FALSE;
  }
  return ok;
}
