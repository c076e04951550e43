// The registry's hive text read from memory: every key and value below the
// root walked, the text written again (which must read back to the same
// text), and one value set and read back.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/util/Registry.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

int g_keys;

void Walk(const registry::HiveText& hive, const std::string& path, int depth) {
  if (++g_keys > 200) return;
  for (const std::string& name : hive.ValueNames(path)) {
    DWORD type = 0;
    std::string data;
    if (!hive.GetValue(path, name, &type, &data)) __builtin_trap();
    if (type == REG_DWORD && data.size() != 4) __builtin_trap();
  }
  if (depth > 6) return;
  for (const std::string& name : hive.Subkeys(path)) Walk(hive, path.empty() ? name : path + "\\" + name, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  registry::HiveText hive(std::string_view(reinterpret_cast<const char*>(data), size));
  g_keys = 0;
  Walk(hive, "", 0);

  // What a change writes is read back whole and written the same again.
  const std::string text = hive.Text();
  registry::HiveText again(text);
  if (again.BadLines() != 0 || again.Text() != text) __builtin_trap();

  hive.SetString("Software\\Fuzz", "Name", "fuzz value");
  DWORD type = 0;
  std::string back;
  if (!hive.GetValue("software\\FUZZ", "name", &type, &back) || type != REG_SZ || back != "fuzz value")
    __builtin_trap();
  return 0;
}
