/*
 * Maps opaque key handles to a hive file and key path, and resolves them against the hive on each
 * use. A handle stores no pointer to a key, so it outlives reloads of the hive, and CurrentKey
 * reports a key deleted meanwhile as ERROR_FILE_NOT_FOUND.
 */
#include "platform/util/RegistryHandles.h"

#include <cstdint>
#include <map>

#include "platform/util/RegistryFile.h"

namespace reghive {
namespace {

struct HandleTable {
  std::map<uintptr_t, OpenKeyInfo> open;
  uintptr_t next = 0x1000;
};

HandleTable& Handles() {
  static HandleTable t;
  return t;
}

}  // namespace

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

bool CloseHandle(HKEY key) { return Handles().open.erase(reinterpret_cast<uintptr_t>(key)) > 0; }

HKEY NewHandle(OpenKeyInfo info) {
  HandleTable& t = Handles();
  uintptr_t id = t.next;
  // A number is not handed out again after a close: 0x1000 is followed by 0x1004, so a closed
  // handle is unknown instead of naming a newer key.
  t.next += 4;
  t.open.emplace(id, std::move(info));
  return reinterpret_cast<HKEY>(id);
}

OpenKeyInfo Below(const OpenKeyInfo& base, LPCSTR subKey) {
  OpenKeyInfo info = base;
  for (std::string& name : SplitPath(subKey ? subKey : "")) info.path.push_back(std::move(name));
  return info;
}

LONG CurrentKey(HKEY key, std::shared_ptr<const Hive>* hive, const RegKey** found, OpenKeyInfo* info) {
  OpenKeyInfo local;
  if (!Describe(key, &local)) return ERROR_INVALID_HANDLE;
  *hive = LoadHive(local.file);
  if (!*hive) return ERROR_ACCESS_DENIED;
  *found = Walk(**hive, local.path);
  if (info) *info = std::move(local);
  // `*found` points into `*hive`, so the caller must keep that pointer for as long as it uses the
  // key.
  return *found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

}  // namespace reghive
