// The ini engine: a file read through the private-profile functions and the
// indexed ("K[n]") readers with the section and key names that the file
// itself spells, then one key written and read back.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assettools/LibProfile.h"
#include "platform/ini/IniEngine.h"
#include "platform/util/Profile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

bool Plain(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ' ' && c != '.') return false;
  return s.front() != ' ' && s.back() != ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  static const std::string path = fuzz_support::File("in.ini");
  fuzz_support::WriteFile(path, data, size);
  ini::IniEngine engine(path);
  engine.Reload();

  std::vector<std::string> sections{"", "misc"}, keys{"", "Name"};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t pos = 0; pos < text.size() && sections.size() + keys.size() < 24;) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    std::string t = Trim(line);
    if (t.empty()) continue;
    if (t[0] == '[') {
      size_t close = t.rfind(']');
      if (close != std::string::npos) sections.push_back(Trim(std::string_view(t).substr(1, close - 1)));
    } else if (size_t eq = t.find('='); eq != std::string::npos) {
      std::string key = Trim(std::string_view(t).substr(0, eq));
      keys.push_back(key);
      if (size_t open = key.find('['); open != std::string::npos) keys.push_back(Trim(key.substr(0, open)));
    }
  }

  ProfileC profile(path.c_str());
  LibProfileC lib(path.c_str());
  char buffer[64];
  CString value;
  for (const std::string& s : sections) {
    TProfile tp(path.c_str(), s.c_str());
    for (const std::string& k : keys) {
      for (DWORD n : {0u, 1u, 2u, 7u, DWORD(sizeof buffer)})
        GetPrivateProfileStringA(s.c_str(), k.c_str(), "def  ", buffer, n, path.c_str());
      GetPrivateProfileIntA(s.c_str(), k.c_str(), -3, path.c_str());
      engine.GetInt(s, k, 5);
      profile.GetString(s.c_str(), k.c_str(), value);
      profile.GetString(s.c_str(), k.c_str(), buffer, 3);
      tp.GetInt(k.c_str(), 1);
      tp.GetString(k.c_str(), buffer, sizeof buffer, "x");
      for (int i : {-1, 0, 1, 2, 9}) {
        profile.GetSubInt(s.c_str(), k.c_str(), i, 4);
        profile.GetSubString(s.c_str(), k.c_str(), i, value);
        profile.GetSubString(s.c_str(), k.c_str(), i, buffer, sizeof buffer);
        lib.GetSubString(s.c_str(), k.c_str(), i, buffer, 5, false);
      }
      lib.GetString(s.c_str(), k.c_str(), buffer, sizeof buffer, false);
      lib.GetInt(s.c_str(), k.c_str(), 0);
    }
  }

  // A key written is read back, through a fresh parse as well. Writes are
  // slow (a temporary file renamed over the target), so one input in four.
  const std::string& s = sections.back();
  const std::string& k = keys.back();
  if (size % 4 == 0 && Plain(s) && Plain(k) && engine.Write(s, k, "fuzz value")) {
    if (engine.Find(s, k) != std::optional<std::string>("fuzz value")) __builtin_trap();
    engine.Reload();
    if (engine.Find(s, k) != std::optional<std::string>("fuzz value")) __builtin_trap();
    if (!engine.DeleteKey(s, k)) __builtin_trap();
  }
  return 0;
}
