// The ini engine over a text in memory: the readers (the engine, ProfileC,
// TProfile, LibProfileC, the indexed "K[n]" keys) asked for the section and
// key names that the text itself spells, then one key written, read back,
// and read back again from the written text.
#include <cctype>
#include <cstdint>
#include <optional>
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
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ini::IniEngine engine = ini::IniEngine::FromText(text);
  if (engine.Text() != text) __builtin_trap();  // read, nothing changed

  // The names the text spells, each key with its own section, and a few
  // that it may not hold.
  struct Name {
    std::string section, key;
  };
  std::vector<Name> names{{"", ""}, {"misc", "Name"}};
  std::string section;
  for (size_t pos = 0; pos < text.size() && names.size() < 16;) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string t = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (t.empty()) continue;
    if (t[0] == '[') {
      size_t close = t.rfind(']');
      if (close != std::string::npos) section = Trim(std::string_view(t).substr(1, close - 1));
    } else if (size_t eq = t.find('='); eq != std::string::npos) {
      std::string key = Trim(std::string_view(t).substr(0, eq));
      names.push_back({section, key});
      if (size_t open = key.find('['); open != std::string::npos) names.push_back({section, Trim(key.substr(0, open))});
      names.push_back({"misc", key});
    }
  }

  ProfileC profile(engine);
  LibProfileC lib(engine);
  char buffer[64];
  CString value;
  for (const Name& n : names) {
    const char* s = n.section.c_str();
    const char* k = n.key.c_str();
    TProfile tp(engine, s);
    std::optional<std::string> found = engine.Find(n.section, n.key);
    for (size_t room : {size_t(0), size_t(1), size_t(7)})
      ini::CopyToBuffer(found ? *found : std::string("def"), buffer, room);
    profile.GetString(s, k, buffer, 3);
    tp.GetInt(k, 1);
    tp.GetString(k, buffer, sizeof buffer, "x");
    for (int i : {0, 2}) {
      profile.GetSubInt(s, k, i, 4);
      profile.GetSubString(s, k, i, value);
      lib.GetSubString(s, k, i, buffer, 5, false);
    }
    lib.GetString(s, k, buffer, sizeof buffer, false);
  }

  // A key written is read back, from the engine and from its written text;
  // deleting it again removes it (a text may hold the key twice, and then the
  // second one is found after the first is deleted).
  const std::string& s = names.back().section;
  const std::string& k = names.back().key;
  if (Plain(s) && Plain(k)) {
    const bool heldBefore = engine.Find(s, k).has_value();
    if (!engine.Write(s, k, "fuzz value")) __builtin_trap();
    if (engine.Find(s, k) != std::optional<std::string>("fuzz value")) __builtin_trap();
    ini::IniEngine written = ini::IniEngine::FromText(engine.Text());
    if (written.Find(s, k) != std::optional<std::string>("fuzz value")) __builtin_trap();
    if (!engine.DeleteKey(s, k)) __builtin_trap();
    if (!heldBefore && engine.Find(s, k).has_value()) __builtin_trap();
  }
  return 0;
}
