// The file-backed registry: a hive file read by walking every key and value
// below the root, then one value set (the file rewritten) and read back.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/util/Registry.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

int g_keys;

void Walk(HKEY key, int depth) {
  if (++g_keys > 2000) return;
  for (DWORD i = 0;; ++i) {
    char name[300];
    DWORD nameSize = sizeof name;
    DWORD type = 0;
    BYTE value[300];
    DWORD valueSize = sizeof value;
    LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, value, &valueSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
    if (rc == ERROR_SUCCESS) {
      DWORD small = 2;
      RegQueryValueExA(key, name, nullptr, &type, value, &small);
      DWORD need = 0;
      RegQueryValueExA(key, name, nullptr, &type, nullptr, &need);
    }
  }
  if (depth > 12) return;
  for (DWORD i = 0;; ++i) {
    char name[300];
    DWORD nameSize = sizeof name;
    LONG rc = RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) {
      if (rc == ERROR_MORE_DATA) continue;
      break;
    }
    HKEY sub = nullptr;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      Walk(sub, depth + 1);
      RegCloseKey(sub);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  static const std::string hive = fuzz_support::File("registry/user.reg");
  fuzz_support::WriteFile(hive, data, size);

  g_keys = 0;
  Walk(HKEY_CURRENT_USER, 0);

  CRegistry libraries(HKEY_CURRENT_USER, "Libraries");
  if (libraries.Valid()) {
    CString value;
    libraries.GetString("Name", value);
  }
  RegEntry entry(HKEY_CURRENT_USER, "Software\\Velkaro\\Tarnholt\\Libraries");
  char buffer[64];
  while (entry.NextValue(buffer, sizeof buffer)) {
  }

  // A value set is read back: the change rewrites the file from what was
  // read. Changes are slow (a lock and a rename), so one input in four.
  HKEY key = nullptr;
  if (size % 4 == 0 && RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    const char text[] = "fuzz value";
    if (RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text) ==
        ERROR_SUCCESS) {
      char back[32] = {};
      DWORD backSize = sizeof back;
      DWORD type = 0;
      if (RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(back), &backSize) !=
              ERROR_SUCCESS ||
          type != REG_SZ || std::strcmp(back, text) != 0)
        __builtin_trap();
    }
    RegCloseKey(key);
  }
  return 0;
}
