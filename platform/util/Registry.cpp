#include "platform/util/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/assettools/Log.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace {

constexpr std::string_view kFileComment = "; Tallowmere registry hive, format 1\n";
constexpr std::string_view kDwordPrefix = "dword:";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kBackupSuffix = ".bak";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

namespace registry::detail {

// ---- In-memory hive -------------------------------------------------------

struct RegValue {
  std::string name;
  DWORD type = REG_SZ;
  std::string data;  // REG_SZ: the text; REG_DWORD: 4 little-endian bytes
};

struct RegKey {
  std::string name;
  std::vector<RegValue> values;
  std::vector<std::unique_ptr<RegKey>> subkeys;  // sorted by lower-cased name

  RegKey* Find(std::string_view child) const {
    std::string lower = Lower(child);
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), lower,
                               [](const std::unique_ptr<RegKey>& k, const std::string& l) { return Lower(k->name) < l; });
    return it != subkeys.end() && EqualNoCase((*it)->name, child) ? it->get() : nullptr;
  }

  RegKey* FindOrAdd(std::string_view child, bool* created) {
    if (RegKey* k = Find(child)) return k;
    std::string lower = Lower(child);
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), lower,
                               [](const std::unique_ptr<RegKey>& k, const std::string& l) { return Lower(k->name) < l; });
    auto fresh = std::make_unique<RegKey>();
    fresh->name = std::string(child);
    if (created) *created = true;
    return subkeys.insert(it, std::move(fresh))->get();
  }

  const RegValue* FindValue(std::string_view valueName) const {
    for (const RegValue& v : values)
      if (EqualNoCase(v.name, valueName)) return &v;
    return nullptr;
  }
  RegValue* FindValue(std::string_view valueName) {
    return const_cast<RegValue*>(static_cast<const RegKey*>(this)->FindValue(valueName));
  }
};

struct Hive {
  RegKey root;
  int badLines = 0;
};

}  // namespace registry::detail

namespace {


using registry::detail::Hive;
using registry::detail::RegKey;
using registry::detail::RegValue;

using KeyPath = std::vector<std::string>;

// The names of a path joined by backslashes; empty names are skipped.
KeyPath SplitPath(std::string_view path) {
  KeyPath out;
  while (!path.empty()) {
    size_t sep = path.find('\\');
    std::string_view name = path.substr(0, sep);
    if (!name.empty()) out.emplace_back(name);
    if (sep == std::string_view::npos) break;
    path.remove_prefix(sep + 1);
  }
  return out;
}

const RegKey* Walk(const Hive& hive, const KeyPath& path) {
  const RegKey* k = &hive.root;
  for (const std::string& name : path) {
    k = k->Find(name);
    if (!k) return nullptr;
  }
  return k;
}

RegKey* Walk(Hive& hive, const KeyPath& path) {
  return const_cast<RegKey*>(Walk(static_cast<const Hive&>(hive), path));
}

// ---- Text form ------------------------------------------------------------

void AppendHex(std::string& out, char prefix, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  out += prefix;
  out += kDigits[c >> 4];
  out += kDigits[c & 15];
}

std::string EscapeKeyName(std::string_view name) {
  std::string out;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '%' || IsControl(c))
      AppendHex(out, '%', c);
    else
      out += ch;
  }
  return out;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '\\' || ch == '"') {
      out += '\\';
      out += ch;
    } else if (IsControl(c)) {
      out += '\\';
      AppendHex(out, 'x', c);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

bool UnescapeKeyPath(std::string_view text, KeyPath* out) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (IsControl(static_cast<unsigned char>(c))) return false;
    if (c != '%') {
      decoded += c;
      continue;
    }
    int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    char byte = static_cast<char>(hi * 16 + lo);
    if (byte == '\\') return false;  // a name never holds the separator
    decoded += byte;
    i += 2;
  }
  *out = SplitPath(decoded);
  return true;
}

// Reads a quoted text at the start of `text`; the rest is left in `text`.
bool ReadQuoted(std::string_view& text, std::string* out) {
  if (text.empty() || text.front() != '"') return false;
  out->clear();
  size_t i = 1;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return true;
    }
    if (IsControl(static_cast<unsigned char>(c))) return false;
    if (c != '\\') {
      *out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return false;
    char e = text[i + 1];
    if (e == '\\' || e == '"') {
      *out += e;
      i += 2;
    } else if (e == 'x' && i + 3 < text.size() && HexValue(text[i + 2]) >= 0 && HexValue(text[i + 3]) >= 0) {
      *out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 4;
    } else {
      return false;
    }
  }
  return false;  // no closing quote
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool ParseValueLine(std::string_view text, RegValue* value) {
  if (!text.empty() && text.front() == '@') {
    value->name.clear();
    text.remove_prefix(1);
  } else if (!ReadQuoted(text, &value->name)) {
    return false;
  }
  text = TrimBlanks(text);
  if (text.empty() || text.front() != '=') return false;
  text = TrimBlanks(text.substr(1));
  if (!text.empty() && text.front() == '"') {
    value->type = REG_SZ;
    return ReadQuoted(text, &value->data) && text.empty();
  }
  if (text.substr(0, kDwordPrefix.size()) != kDwordPrefix) return false;
  text.remove_prefix(kDwordPrefix.size());
  if (text.empty() || text.size() > 8) return false;
  uint32_t n = 0;
  for (char c : text) {
    int v = HexValue(c);
    if (v < 0) return false;
    n = (n << 4) | static_cast<uint32_t>(v);
  }
  value->type = REG_DWORD;
  value->data.assign(reinterpret_cast<const char*>(&n), 4);
  return true;
}

void ParseHive(std::string_view text, Hive* hive) {
  RegKey* current = nullptr;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      KeyPath path;
      if (!UnescapeKeyPath(line.substr(1, line.size() - 2), &path)) {
        ++hive->badLines;
        current = nullptr;
        continue;
      }
      current = &hive->root;
      for (const std::string& name : path) current = current->FindOrAdd(name, nullptr);
      continue;
    }
    RegValue value;
    if (!current || !ParseValueLine(line, &value)) {
      ++hive->badLines;
      continue;
    }
    if (!current->FindValue(value.name)) current->values.push_back(std::move(value));  // the first wins
  }
}

void SerializeKey(const RegKey& key, const std::string& path, bool isRoot, std::string& out) {
  if (!isRoot || !key.values.empty()) {
    out += "\n[" + path + "]\n";
    for (const RegValue& v : key.values) {
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += '=';
      if (v.type == REG_DWORD) {
        uint32_t n = 0;
        std::memcpy(&n, v.data.data(), std::min<size_t>(4, v.data.size()));
        out += FormatC("dword:%08x", static_cast<unsigned>(n));
      } else {
        out += Quote(v.data);
      }
      out += '\n';
    }
  }
  for (const auto& child : key.subkeys)
    SerializeKey(*child, isRoot ? EscapeKeyName(child->name) : path + "\\" + EscapeKeyName(child->name), false, out);
}

std::string SerializeHive(const Hive& hive) {
  std::string out(kFileComment);
  SerializeKey(hive.root, "", true, out);
  return out;
}

// ---- Hive files -----------------------------------------------------------

struct FileSig {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long sec = 0;
  long nsec = 0;
  bool operator==(const FileSig&) const = default;

  static FileSig Of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
  }
};

enum class ReadResult { Ok, Missing, Unreadable };

// Reads and parses a hive file, with its identity.
ReadResult ReadHiveFile(const std::string& file, Hive* hive, FileSig* sig) {
  *hive = Hive();
  *sig = FileSig();
  int fd = tpath::OpenFd(file, O_RDONLY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size > registry::kMaxHiveFileSize) {
    ::close(fd);
    return ReadResult::Unreadable;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  while (have < text.size()) {
    ssize_t n = ::read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  bool ok = have == text.size();
  ::close(fd);
  if (!ok) return ReadResult::Unreadable;
  ParseHive(text, hive);
  *sig = FileSig::Of(st);
  return ReadResult::Ok;
}

struct CachedHive {
  FileSig sig;
  std::shared_ptr<const Hive> hive;
};

std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}

std::map<std::string, CachedHive>& HiveCache() {
  static std::map<std::string, CachedHive> cache;
  return cache;
}

// The current content of a hive file; null when it exists but cannot be read.
// Callers hold RegistryLock().
std::shared_ptr<const Hive> LoadHive(const std::string& file) {
  struct stat st;
  FileSig now;
  if (::stat(file.c_str(), &st) == 0) now = FileSig::Of(st);
  auto& cache = HiveCache();
  auto it = cache.find(file);
  if (it != cache.end() && it->second.sig == now && it->second.hive) return it->second.hive;
  auto hive = std::make_shared<Hive>();
  FileSig sig;
  ReadResult r = ReadHiveFile(file, hive.get(), &sig);
  if (r == ReadResult::Unreadable) {
    Error(FormatC("%s: the registry file cannot be read", file.c_str()).c_str());
    cache.erase(file);
    return nullptr;
  }
  cache[file] = {sig, hive};
  return hive;
}

// Holds the lock file of a hive for one change.
class HiveLock {
public:
  explicit HiveLock(const std::string& file) {
    m_fd = tpath::OpenFd(file + kLockSuffix, O_RDWR | O_CREAT, 0644);
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      ::close(m_fd);
      m_fd = -1;
      return;
    }
  }
  ~HiveLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  bool Held() const { return m_fd >= 0; }

private:
  int m_fd = -1;
};

using Change = std::function<LONG(Hive&, bool* changed)>;

// Applies a change to the hive file as it is now, under its lock, and writes
// the result; the file stays as it was when the change or the write fails.
// Callers hold RegistryLock().
LONG ModifyHive(const std::string& file, const Change& change) {
  if (!tpath::MakeDirs(tpath::FolderOf(file))) return ERROR_ACCESS_DENIED;
  HiveLock lock(file);
  if (!lock.Held()) return ERROR_ACCESS_DENIED;
  Hive hive;
  FileSig sig;
  if (ReadHiveFile(file, &hive, &sig) == ReadResult::Unreadable) {
    Error(FormatC("%s: the registry file cannot be read; nothing was changed", file.c_str()).c_str());
    return ERROR_ACCESS_DENIED;
  }
  bool changed = false;
  LONG rc = change(hive, &changed);
  if (rc != ERROR_SUCCESS || !changed) return rc;
  if (hive.badLines > 0) {
    std::string backup = file + kBackupSuffix;
    if (!tpath::Copy(file, backup, false)) return ERROR_ACCESS_DENIED;
    Error(FormatC("%s: %d unreadable lines were dropped; the previous file is kept as %s", file.c_str(),
                  hive.badLines, backup.c_str()).c_str());
    hive.badLines = 0;
  }
  std::string text = SerializeHive(hive);
  AtomicFile out;
  struct stat st;
  if (!out.Open(file) || !out.Write(text.data(), text.size()) || ::fstat(out.Descriptor(), &st) != 0 ||
      !out.Commit()) {
    HiveCache().erase(file);
    return ERROR_ACCESS_DENIED;
  }
  HiveCache()[file] = {FileSig::Of(st), std::make_shared<Hive>(std::move(hive))};
  return ERROR_SUCCESS;
}

// ---- Handles --------------------------------------------------------------

struct OpenKeyInfo {
  std::string file;
  KeyPath path;
};

struct HandleTable {
  std::map<uintptr_t, OpenKeyInfo> open;
  uintptr_t next = 0x1000;
};

HandleTable& Handles() {
  static HandleTable t;
  return t;
}

// What a handle names: a hive root or a key opened before. Callers hold
// RegistryLock().
bool Describe(HKEY key, OpenKeyInfo* out) {
  std::string file = registry::HiveFile(key);
  if (!file.empty()) {
    *out = {file, {}};
    return true;
  }
  auto it = Handles().open.find(reinterpret_cast<uintptr_t>(key));
  if (it == Handles().open.end()) return false;
  *out = it->second;
  return true;
}

HKEY NewHandle(OpenKeyInfo info) {
  HandleTable& t = Handles();
  uintptr_t id = t.next;
  t.next += 4;
  t.open.emplace(id, std::move(info));
  return reinterpret_cast<HKEY>(id);
}

OpenKeyInfo Below(const OpenKeyInfo& base, LPCSTR subKey) {
  OpenKeyInfo info = base;
  for (std::string& name : SplitPath(subKey ? subKey : "")) info.path.push_back(std::move(name));
  return info;
}

// The key a handle names in the hive as it is now.
LONG CurrentKey(HKEY key, std::shared_ptr<const Hive>* hive, const RegKey** found, OpenKeyInfo* info = nullptr) {
  OpenKeyInfo local;
  if (!Describe(key, &local)) return ERROR_INVALID_HANDLE;
  *hive = LoadHive(local.file);
  if (!*hive) return ERROR_ACCESS_DENIED;
  *found = Walk(**hive, local.path);
  if (info) *info = std::move(local);
  return *found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// Copies a value's bytes the way RegQueryValueEx does.
LONG CopyValue(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (type) *type = v.type;
  DWORD needed = static_cast<DWORD>(v.type == REG_SZ ? v.data.size() + 1 : v.data.size());
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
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
  if (*size <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

namespace registry {

std::string Folder() {
  const char* own = std::getenv("TALLOWMERE_REGISTRY");
  if (own && *own) return own;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {  // a relative value is to be ignored
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "";
    }
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/tallowmere";
}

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
  if (!registry::HiveFile(key).empty()) return ERROR_SUCCESS;
  return Handles().open.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  std::shared_ptr<const Hive> hive;
  const RegKey* k = nullptr;
  LONG rc = CurrentKey(key, &hive, &k);
  if (rc != ERROR_SUCCESS) return rc;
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
                           [&](const RegValue& v) { return EqualNoCase(v.name, valueName); });
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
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
  rc = CopyName(v.name, name, nameSize);
  if (rc != ERROR_SUCCESS) return rc;
  return (type || data || dataSize) ? CopyValue(v, type, data, dataSize) : ERROR_SUCCESS;
}

// ---- RegEntry -------------------------------------------------------------

RegEntry::RegEntry(HKEY root, const char* subKeyPath) : m_root(root), m_path(subKeyPath ? subKeyPath : "") {}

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
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &needed);
  if (rc == ERROR_SUCCESS) {
    bytes.resize(needed);
    rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(bytes.data()), &needed);
    bytes.resize(needed);
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return 0;
  if (type == REG_SZ) {
    size_t n = std::min(bytes.empty() ? 0 : bytes.size() - 1, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n + 1);
  }
  if (static_cast<size_t>(size) < bytes.size()) return 0;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

bool RegEntry::NextValue(char* buffer, int size) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char name[1024];
  DWORD length = sizeof name;
  LONG rc = RegEnumKeyExA(key, m_position, name, &length, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return false;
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
  if (keyName && *keyName) m_keyPath += std::string("\\") + keyName;
  if (RegOpenKeyExA(m_root, m_keyPath.c_str(), 0, KEY_ALL_ACCESS, &m_hKey) != ERROR_SUCCESS) m_hKey = nullptr;
}

CRegistry::~CRegistry() { Close(); }

void CRegistry::Close() {
  if (m_hKey) RegCloseKey(m_hKey);
  m_hKey = nullptr;
}

bool CRegistry::OpenKey(const char* path) {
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
  if (RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(bytes.data()), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  bytes.resize(size > 0 ? size - 1 : 0);
  value = CString(bytes);
  return true;
}

bool CRegistry::SetString(const char* name, const char* value) const {
  if (!m_hKey) return false;
  const char* text = value ? value : "";
  return RegSetValueExA(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

namespace registry {

HiveText::HiveText(std::string_view text) : m_hive(std::make_unique<Hive>()) { ParseHive(text, m_hive.get()); }

HiveText::~HiveText() = default;

int HiveText::BadLines() const { return m_hive->badLines; }

std::string HiveText::Text() const { return SerializeHive(*m_hive); }

std::vector<std::string> HiveText::Subkeys(std::string_view keyPath) const {
  std::vector<std::string> names;
  if (const RegKey* key = Walk(*m_hive, SplitPath(keyPath)))
    for (const auto& child : key->subkeys) names.push_back(child->name);
  return names;
}

std::vector<std::string> HiveText::ValueNames(std::string_view keyPath) const {
  std::vector<std::string> names;
  if (const RegKey* key = Walk(*m_hive, SplitPath(keyPath)))
    for (const RegValue& v : key->values) names.push_back(v.name);
  return names;
}

bool HiveText::GetValue(std::string_view keyPath, std::string_view name, DWORD* type, std::string* data) const {
  const RegKey* key = Walk(*m_hive, SplitPath(keyPath));
  const RegValue* value = key ? key->FindValue(name) : nullptr;
  if (!value) return false;
  if (type) *type = value->type;
  if (data) *data = value->data;
  return true;
}

void HiveText::SetString(std::string_view keyPath, std::string_view name, std::string_view text) {
  RegKey* key = &m_hive->root;
  for (const std::string& part : SplitPath(keyPath)) key = key->FindOrAdd(part, nullptr);
  RegValue* value = key->FindValue(name);
  if (!value) {
    key->values.push_back(RegValue{std::string(name), REG_SZ, std::string()});
    value = &key->values.back();
  }
  value->type = REG_SZ;
  value->data = std::string(text.substr(0, text.find('\0')));
}

}  // namespace registry
