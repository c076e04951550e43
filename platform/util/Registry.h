// The registry, kept in text files: one file per hive in the registry folder,
// $TALLOWMERE_REGISTRY, else $XDG_CONFIG_HOME/tallowmere, else
// ~/.config/tallowmere. HKEY_LOCAL_MACHINE is "machine.reg",
// HKEY_CURRENT_USER "user.reg".
//
// Keys and value names match ignoring ASCII case and keep the case they were
// created with. Values are strings (REG_SZ) or 32-bit numbers (REG_DWORD).
// Subkeys enumerate in case-blind alphabetical order, values in the order they
// were first set. Every change is written at once: under an exclusive flock of
// "<hive file>.lock" the hive file is read afresh, changed, written to a
// temporary file and renamed over the old one, so processes that run one
// after another, or at the same time, see and keep each other's entries.
// Every open reads the file afresh (a parsed copy is reused only while the
// file's identity and time stamp are unchanged).
//
// File format (bytes; lines end in LF, a CR before it is ignored):
//
//   ; comment line
//   [Software\Velkaro\Tarnholt\Libraries\{0AB4...}]
//   "Name"="Links Library"
//   "Filename"="C:\\Libraries\\links.QZB"
//   "Launch Code"=dword:0024e8ac
//   @="the key's default value"
//
// - "[path]" starts a key; the path is the key's full path below the hive,
//   its names joined by "\". In a name, "%", control bytes (below 0x20) and
//   0x7F are written as "%" and two hex digits. "[]" is the hive's root.
// - A value line is a quoted name (or "@" for the unnamed value), "=", then a
//   quoted string or "dword:" and one to eight hex digits. Inside quotes "\\"
//   is a backslash, "\"" a quote, "\xHH" a byte; control bytes and 0x7F are
//   always written as "\xHH". Other bytes stand for themselves.
// - Blanks at either end of a line and around "=" are ignored.
// - Blank lines and lines starting with ";" are skipped. Any other line that
//   does not read as above (and a value before the first key) is skipped too;
//   the next change then keeps the old file as "<hive file>.bak" and logs it,
//   so nothing unreadable is lost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;

namespace reghive {
struct Hive;
}

namespace registry {

// The game's key, under which CRegistry resolves its key names.
constexpr const char* kGameKey = "Software\\Velkaro\\Tarnholt";
constexpr const char* kMachineHiveFile = "machine.reg";
constexpr const char* kUserHiveFile = "user.reg";
// Hive files larger than this are refused rather than read or overwritten.
constexpr long long kMaxHiveFileSize = 64ll * 1024 * 1024;

// The registry folder (see the header comment), without a trailing separator.
std::string Folder();
// The file of a hive root; "" for any other key.
std::string HiveFile(HKEY root);

// The text of a hive file held in memory, read as the hive files are read:
// its keys (key paths joined by "\\", matching ignoring case), its values and
// the lines that could not be read. Changes stay in memory; Text is what
// writing the hive would store.
class HiveText {
public:
  explicit HiveText(std::string_view text);
  ~HiveText();
  HiveText(const HiveText&) = delete;
  HiveText& operator=(const HiveText&) = delete;

  int BadLines() const;
  std::string Text() const;
  // The names of the subkeys and of the values of a key, in the registry's
  // order; none for a missing key.
  std::vector<std::string> Subkeys(std::string_view keyPath) const;
  std::vector<std::string> ValueNames(std::string_view keyPath) const;
  // A value's type and bytes (a REG_DWORD as 4 little-endian bytes); false
  // when the key or the value is missing.
  bool GetValue(std::string_view keyPath, std::string_view name, DWORD* type, std::string* data) const;
  // Sets a REG_SZ value (the text up to a NUL), creating the key.
  void SetString(std::string_view keyPath, std::string_view name, std::string_view text);

private:
  std::unique_ptr<reghive::Hive> m_hive;
};

}  // namespace registry

// The Windows registry functions over the hive files, with their results:
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or value),
// ERROR_INVALID_HANDLE, ERROR_MORE_DATA (the buffer is too small; the size
// says what is needed), ERROR_NO_MORE_ITEMS (enumeration ended),
// ERROR_INVALID_PARAMETER, ERROR_ACCESS_DENIED (the hive cannot be read or
// written). Access masks and options are accepted and not checked.

// Opens an existing key below `key`.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result);
// Opens a key below `key`, creating every missing key on the way.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM sam,
                     const void* security, PHKEY result, LPDWORD disposition);
LONG RegCloseKey(HKEY key);
// Reads a value: its type, and its bytes when `data` is given (a string with
// its terminator). `size` holds the buffer size and receives the value's.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// Sets a REG_SZ (the bytes up to the first NUL within `size`) or a REG_DWORD
// (exactly 4 bytes) value.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, LPCSTR name);
// The name of subkey `index`; `nameSize` holds the buffer size in characters
// and receives the name's length without the terminator.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                   LPDWORD classSize, FILETIME* lastWriteTime);
// The name (and type and data, when asked) of value `index`.
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize);

// One registry key given by a root and a full sub-key path. It holds no open
// handle: every call opens the key afresh, so copies are independent.
class RegEntry {
public:
  RegEntry(HKEY root, const char* subKeyPath);
  virtual ~RegEntry() = default;
  RegEntry(const RegEntry&) = default;
  RegEntry& operator=(const RegEntry&) = default;

  // Copies value `name` into the buffer: a string with its terminator, cut to
  // the buffer, or a number's 4 bytes. Returns the bytes stored, 0 when the key
  // or value is missing or the buffer has no room.
  int GetValue(const char* name, char* buffer, int size) const;
  // The name of the next subkey, in the registry's order, cut to the buffer
  // and terminated; false when none is left.
  bool NextValue(char* buffer, int size);
  // True when the key exists.
  bool Exists() const;

  const std::string& Path() const { return m_path; }

private:
  HKEY m_root;
  std::string m_path;
  DWORD m_position = 0;
};

// A key of the game, named below "Software\\Velkaro\\Tarnholt": "Libraries",
// "Courses", or "" for the game's key itself.
class CRegistry {
public:
  // Opens the key when it exists; Valid() says whether it did.
  CRegistry(HKEY root, const char* keyName);
  ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  bool Valid() const { return m_hKey != nullptr; }
  // Opens the key `path` below the constructor's key, creating it (and the
  // constructor's key) when missing; false when that fails, leaving no key open.
  bool OpenKey(const char* path);
  // The string value of the open key; false when there is none.
  bool GetString(const char* name, CString& value) const;
  // Sets a string value of the open key; false when no key is open or the
  // hive cannot be written.
  bool SetString(const char* name, const char* value) const;

  HKEY m_hKey = nullptr;

private:
  void Close();

  HKEY m_root;
  std::string m_keyPath;
};
