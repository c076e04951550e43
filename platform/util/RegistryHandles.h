// The registry's open-key handles: a handle names a hive file and a key
// path in it; the hive roots are handles of their own. Used by the registry
// functions only, with RegistryLock() held.
#pragma once

#include <memory>
#include <string>

#include "platform/util/RegistryHive.h"

namespace reghive {

struct OpenKeyInfo {
  std::string file;
  KeyPath path;
};

// What a handle names: a hive root or a key opened before; false for anything else.
bool Describe(HKEY key, OpenKeyInfo* out);
// A new handle for the key.
HKEY NewHandle(OpenKeyInfo info);
// Forgets a handle; false when it was none (a hive root is never forgotten).
bool CloseHandle(HKEY key);
// The key `subKey` (a path, maybe empty) below the base.
OpenKeyInfo Below(const OpenKeyInfo& base, LPCSTR subKey);
// The key a handle names in the hive as it is now: ERROR_SUCCESS with the
// hive and the key, ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED (the hive
// cannot be read) or ERROR_FILE_NOT_FOUND (the key is gone).
LONG CurrentKey(HKEY key, std::shared_ptr<const Hive>* hive, const RegKey** found, OpenKeyInfo* info = nullptr);

}  // namespace reghive
