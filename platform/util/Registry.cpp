/*
 * Implements the Windows registry calls over hive files, with two small classes on top. A handle
 * stands for a hive file and a key path; each call that uses one resolves it again under the
 * registry lock. Reads look at a loaded hive, while changes run as a callback inside ModifyHive
 * that reports through its flag whether anything changed. RegEntry opens and closes a handle
 * within each call, whereas CRegistry keeps one open until it is replaced or destroyed.
 */
#include "platform/util/Registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/util/RegistryFile.h"
#include "platform/util/RegistryHandles.h"
#include "platform/win/Ascii.h"
#include "platform/win/Path.h"

using namespace reghive;

namespace {

// Copies a value's bytes the way RegQueryValueEx does.
LONG CopyValue(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (type) *type = v.type;
  // Strings are stored without their terminator but reported with it: "abc" needs 4 bytes, a
  // number its plain 4.
  DWORD needed = static_cast<DWORD>(v.type == REG_SZ ? v.data.size() + 1 : v.data.size());
  // Without a buffer this is a size query, which succeeds and lets the caller allocate before
  // asking again.
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  // The caller's room is saved before the needed size overwrites it, so a buffer that is too small
  // still learns what to allocate.
  DWORD room = *size;
  *size = needed;
  if (room < needed) return ERROR_MORE_DATA;
  std::memcpy(data, v.data.data(), v.data.size());
  if (v.type == REG_SZ) data[v.data.size()] = 0;
  return ERROR_SUCCESS;
}

// Copies a name the way the enumeration functions do.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  // Equality fails too, because the terminator needs a place: a name of 5 characters needs a
  // buffer of 6. On failure neither the buffer nor the size is changed.
  if (*size <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}


}  // namespace

namespace registry {

std::string Folder() {
  const char* own = std::getenv("TALLOWMERE_REGISTRY");
  // This setting names the folder itself, so nothing is appended to it, unlike the other two
  // sources.
  if (own && *own) return own;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {  // a relative value is to be ignored
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      // With HOME unset or empty, the home folder comes from the user's entry in the password
      // database.
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "";
    }
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/tallowmere";
}

// The empty result also serves RegCloseKey as the test for a key that is not one of the two roots.
std::string HiveFile(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return tpath::Join(Folder(), kMachineHiveFile);
  if (root == HKEY_CURRENT_USER) return tpath::Join(Folder(), kUserHiveFile);
  return "";
}

}  // namespace registry

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::mutex> guard(RegistryLock());
  OpenKeyInfo base;
  if (!Describe(key, &base)) return ERROR_INVALID_HANDLE;
  OpenKeyInfo info = Below(base, subKey);
  std::shared_ptr<const Hive> hive = LoadHive(info.file);
  if (!hive) return ERROR_ACCESS_DENIED;
  // The key must exist now, but the handle records only its file and path. Later calls walk the
  // path again and can find the key gone.
  if (!Walk(*hive, info.path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(std::move(info));
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, const void*, PHKEY result,
                     LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::mutex> guard(RegistryLock());
  OpenKeyInfo base;
  if (!Describe(key, &base)) return ERROR_INVALID_HANDLE;
  OpenKeyInfo info = Below(base, subKey);
  bool created = false;
  LONG rc = ModifyHive(info.file, [&](Hive& hive, bool* changed) {
    RegKey* k = &hive.root;
    // An empty path skips the loop, so k stays at the hive's root and no change is reported.
    for (const std::string& name : info.path) k = k->FindOrAdd(name, &created);
    *changed = created;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(std::move(info));
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  // The predefined roots were never allocated as handles, so closing one succeeds and does
  // nothing.
  if (!registry::HiveFile(key).empty()) return ERROR_SUCCESS;
  return CloseHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  // k points into the loaded hive, so this shared pointer must stay in scope until the value has
  // been copied.
  std::shared_ptr<const Hive> hive;
  const RegKey* k = nullptr;
  LONG rc = CurrentKey(key, &hive, &k);
  if (rc != ERROR_SUCCESS) return rc;
  // A null name means the key's unnamed value, the same as an empty one.
  const RegValue* v = k->FindValue(name ? name : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  return CopyValue(*v, type, data, size);
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  RegValue value;
  value.name = name ? name : "";
  value.type = type;
  if (type == REG_SZ) {
    if (!data && size) return ERROR_INVALID_PARAMETER;
    const char* text = reinterpret_cast<const char*>(data);
    // The text ends at the first NUL or at size, whichever comes first: "ab", NUL, "cd" with size
    // 5 stores "ab". Null data with size 0 stores an empty string.
    value.data.assign(text ? text : "", text ? strnlen(text, size) : 0);
  } else if (type == REG_DWORD) {
    if (!data || size != 4) return ERROR_INVALID_PARAMETER;
    value.data.assign(reinterpret_cast<const char*>(data), 4);
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(RegistryLock());
  OpenKeyInfo info;
  if (!Describe(key, &info)) return ERROR_INVALID_HANDLE;
  return ModifyHive(info.file, [&](Hive& hive, bool* changed) {
    RegKey* k = Walk(hive, info.path);
    if (!k) return ERROR_FILE_NOT_FOUND;  // removed by another writer since it was opened
    // Setting a value to the type and bytes it already has reports no change.
    if (RegValue* old = k->FindValue(value.name)) {
      *changed = old->type != value.type || old->data != value.data;
      old->type = value.type;
      old->data = value.data;  // the name keeps the case it was created with
    } else {
      k->values.push_back(value);
      *changed = true;
    }
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  OpenKeyInfo info;
  if (!Describe(key, &info)) return ERROR_INVALID_HANDLE;
  std::string valueName = name ? name : "";
  return ModifyHive(info.file, [&](Hive& hive, bool* changed) {
    RegKey* k = Walk(hive, info.path);
    if (!k) return ERROR_FILE_NOT_FOUND;
    auto it = std::find_if(k->values.begin(), k->values.end(),
                           [&](const RegValue& v) { return ascii::EqualNoCase(v.name, valueName); });
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    // Later values move down one place, so deleting during an upward enumeration skips one: with
    // A, B, C, deleting index 0 puts B there.
    k->values.erase(it);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR, LPDWORD,
                   FILETIME* lastWriteTime) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  std::shared_ptr<const Hive> hive;
  const RegKey* k = nullptr;
  LONG rc = CurrentKey(key, &hive, &k);
  if (rc != ERROR_SUCCESS) return rc;
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  // The hive keeps no write times, so a zero time is returned.
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return CopyName(k->subkeys[index]->name, name, nameSize);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  std::shared_ptr<const Hive> hive;
  const RegKey* k = nullptr;
  LONG rc = CurrentKey(key, &hive, &k);
  if (rc != ERROR_SUCCESS) return rc;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& v = k->values[index];
  // The name goes first, and nameSize already holds its length if copying the data then fails. A
  // caller that retries must set nameSize back to the buffer size.
  rc = CopyName(v.name, name, nameSize);
  if (rc != ERROR_SUCCESS) return rc;
  return (type || data || dataSize) ? CopyValue(v, type, data, dataSize) : ERROR_SUCCESS;
}

// ---- RegEntry -------------------------------------------------------------

RegEntry::RegEntry(HKEY root, const char* subKeyPath) : m_root(root), m_path(subKeyPath ? subKeyPath : "") {}

// False also covers a hive that could not be read, not just a missing key.
bool RegEntry::Exists() const {
  HKEY key = nullptr;
  if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

int RegEntry::GetValue(const char* name, char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD type = REG_NONE, needed = 0;
  std::string bytes;
  // The first query gets the size, the second the bytes. The lock is released in between, so the
  // value may change: if it grew, the second query fails and the result is 0; if it shrank, the
  // second resize trims the rest.
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &needed);
  if (rc == ERROR_SUCCESS) {
    bytes.resize(needed);
    rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(bytes.data()), &needed);
    bytes.resize(needed);
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return 0;
  if (type == REG_SZ) {
    // The stored terminator is left out of the count and a new one is added after the cut. "links"
    // arrives as 6 bytes; with size 4, n is min(5, 3) = 3, so "lin" is stored and 4 returned.
    size_t n = std::min(bytes.empty() ? 0 : bytes.size() - 1, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n + 1);
  }
  // A number is copied whole or not at all, since part of its bytes would be meaningless.
  if (static_cast<size_t>(size) < bytes.size()) return 0;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

// Enumerates subkeys, not values, one for each call. m_position is a plain index into the current
// list, so keys added or removed between calls can cause a name to be repeated or skipped.
bool RegEntry::NextValue(char* buffer, int size) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char name[1024];
  DWORD length = sizeof name;
  LONG rc = RegEnumKeyExA(key, m_position, name, &length, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return false;
  // The position also moves past a name that did not fit; otherwise the next call would meet the
  // same one again. Such a name is returned as an empty string with true.
  ++m_position;
  if (rc == ERROR_MORE_DATA) name[0] = '\0';  // longer than any key name the game writes
  if (buffer && size > 0) {
    size_t n = std::min(std::strlen(name), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
  }
  return true;
}

// ---- CRegistry ------------------------------------------------------------

CRegistry::CRegistry(HKEY root, const char* keyName) : m_root(root), m_keyPath(registry::kGameKey) {
  // "Libraries" gives "Software\Velkaro\Tarnholt\Libraries"; a null or empty name leaves the
  // game's key itself.
  if (keyName && *keyName) m_keyPath += std::string("\\") + keyName;
  if (RegOpenKeyExA(m_root, m_keyPath.c_str(), 0, KEY_ALL_ACCESS, &m_hKey) != ERROR_SUCCESS) m_hKey = nullptr;
}

CRegistry::~CRegistry() { Close(); }

void CRegistry::Close() {
  if (m_hKey) RegCloseKey(m_hKey);
  // Clearing the handle makes a second Close do nothing, which matters as both OpenKey and the
  // destructor call it.
  m_hKey = nullptr;
}

bool CRegistry::OpenKey(const char* path) {
  // The old handle goes first, so a failed call does not fall back to the earlier key. The path
  // starts from m_keyPath, not from the key open before: opening "A" and then "B" reaches
  // siblings.
  Close();
  std::string full = m_keyPath;
  if (path && *path) full += std::string("\\") + path;
  if (RegCreateKeyExA(m_root, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_hKey,
                      nullptr) != ERROR_SUCCESS)
    m_hKey = nullptr;
  return Valid();
}

bool CRegistry::GetString(const char* name, CString& value) const {
  if (!m_hKey) return false;
  DWORD type = REG_NONE, size = 0;
  if (RegQueryValueExA(m_hKey, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  std::string bytes(size, '\0');
  // The type is checked again because another writer may have replaced the value since the size
  // query.
  if (RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(bytes.data()), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  // Drops the terminator that the query counts: "abc" comes back as size 4 and is cut to 3.
  bytes.resize(size > 0 ? size - 1 : 0);
  value = CString(bytes);
  return true;
}

bool CRegistry::SetString(const char* name, const char* value) const {
  if (!m_hKey) return false;
  const char* text = value ? value : "";
  // The length includes the terminator, as Windows callers pass it; RegSetValueExA stops at the
  // NUL and does not store it.
  return RegSetValueExA(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}
