/*
 * Turns hive text into a tree of keys and values and back, and gives HiveText the same tree for
 * work on text alone. ParseHive goes line by line: a header selects a key, creating it through
 * FindOrAdd, and the value lines below it are added there. SerializeKey walks the tree in the
 * opposite direction, with the escapes that the reading functions undo. Lookups ignore ASCII case;
 * subkeys are kept sorted for a binary search, while values keep the order in which they were
 * added.
 */
#include "platform/util/RegistryHive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/win/Ascii.h"
#include "platform/win/Number.h"

namespace reghive {
namespace {

constexpr std::string_view kFileComment = "; Tallowmere registry hive, format 1\n";
constexpr std::string_view kDwordPrefix = "dword:";

using ascii::EqualNoCase;
using ascii::LessNoCase;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void AppendHex(std::string& out, char prefix, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  out += prefix;
  out += kDigits[c >> 4];
  out += kDigits[c & 15];
}

// '%' is escaped along with the control bytes so that a '%' in the file always starts an escape:
// the name `a%b` is written `a%25b`. A ']' needs none, since ParseHive takes the last character of
// the line as the closing bracket.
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

// A line break becomes \x0a, so a value stays on one line whatever its text; bytes from 0x80 up
// pass unchanged.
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
    // A digit missing at the end of the text gives -1 and rejects the path. For `%41` hi is 4 and
    // lo is 1, so the byte is 65, 'A'.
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
      // Only success moves `text` past the closing quote; ParseValueLine goes on from there to the
      // '='.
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

// '\r' is dropped at the end only, which lets files with CR LF line ends parse.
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
    // Anything left after the closing quote makes the line bad.
    return ReadQuoted(text, &value->data) && text.empty();
  }
  if (text.substr(0, kDwordPrefix.size()) != kDwordPrefix) return false;
  text.remove_prefix(kDwordPrefix.size());
  // More than 8 digits would shift the first ones out of the 32 bits. `dword:1f` gives n = 1, then
  // 1 * 16 + 15 = 31.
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

void SerializeKey(const RegKey& key, const std::string& path, bool isRoot, std::string& out) {
  // An empty key still gets its header, or it would be gone after the next load; the root is
  // written, as `[]`, only when it has values.
  if (!isRoot || !key.values.empty()) {
    out += "\n[" + path + "]\n";
    for (const RegValue& v : key.values) {
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += '=';
      if (v.type == REG_DWORD) {
        uint32_t n = 0;
        // Data shorter than 4 bytes leaves the remaining bytes of n zero.
        std::memcpy(&n, v.data.data(), std::min<size_t>(4, v.data.size()));
        out += FormatC("dword:%08x", static_cast<unsigned>(n));
      } else {
        out += Quote(v.data);
      }
      out += '\n';
    }
  }
  // Subkeys follow the key's own values because a value line belongs to the last header above it.
  // Names directly below the root get no leading backslash.
  for (const auto& child : key.subkeys)
    SerializeKey(*child, isRoot ? EscapeKeyName(child->name) : path + "\\" + EscapeKeyName(child->name), false, out);
}

}  // namespace

namespace {

// The first subkey whose name is not before the child's, ignoring case.
auto SubkeyPlace(const std::vector<std::unique_ptr<RegKey>>& subkeys, std::string_view child) {
  // The binary search needs `subkeys` sorted by this same LessNoCase; FindOrAdd keeps them so by
  // inserting at the place found here.
  return std::lower_bound(subkeys.begin(), subkeys.end(), child,
                          [](const std::unique_ptr<RegKey>& k, std::string_view c) { return LessNoCase(k->name, c); });
}

}  // namespace

RegKey* RegKey::Find(std::string_view child) const {
  auto it = SubkeyPlace(subkeys, child);
  return it != subkeys.end() && EqualNoCase((*it)->name, child) ? it->get() : nullptr;
}

// `*created` is not cleared when the key exists, so the caller sets it to false first. Subkeys are
// held by pointer, so an insertion leaves RegKey pointers taken earlier valid.
RegKey* RegKey::FindOrAdd(std::string_view child, bool* created) {
  if (RegKey* k = Find(child)) return k;
  auto it = SubkeyPlace(subkeys, child);
  auto fresh = std::make_unique<RegKey>();
  fresh->name = std::string(child);
  if (created) *created = true;
  return subkeys.insert(it, std::move(fresh))->get();
}

const RegValue* RegKey::FindValue(std::string_view valueName) const {
  for (const RegValue& v : values)
    if (EqualNoCase(v.name, valueName)) return &v;
  return nullptr;
}
RegValue* RegKey::FindValue(std::string_view valueName) {
  return const_cast<RegValue*>(static_cast<const RegKey*>(this)->FindValue(valueName));
}

KeyPath SplitPath(std::string_view path) {
  // A path of backslashes alone gives no names, like an empty one, and so stands for the root in
  // Walk.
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

void ParseHive(std::string_view text, Hive* hive) {
  RegKey* current = nullptr;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, nl));
    // The last line may lack a newline; the whole rest is then removed, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      KeyPath path;
      if (!UnescapeKeyPath(line.substr(1, line.size() - 2), &path)) {
        ++hive->badLines;
        // Without a current key the value lines under a bad header count as bad too and do not
        // land in the key before it: a bad header with two values adds 3 to badLines.
        current = nullptr;
        continue;
      }
      // A repeated header finds the existing key through FindOrAdd and goes on adding to it.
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

std::string SerializeHive(const Hive& hive) {
  std::string out(kFileComment);
  SerializeKey(hive.root, "", true, out);
  return out;
}

}  // namespace reghive

namespace registry {

HiveText::HiveText(std::string_view text) : m_hive(std::make_unique<reghive::Hive>()) {
  reghive::ParseHive(text, m_hive.get());
}

// Defined here, where Hive is a complete type, as deleting it through the unique_ptr requires.
HiveText::~HiveText() = default;

int HiveText::BadLines() const { return m_hive->badLines; }

std::string HiveText::Text() const { return reghive::SerializeHive(*m_hive); }

std::vector<std::string> HiveText::Subkeys(std::string_view keyPath) const {
  std::vector<std::string> names;
  if (const reghive::RegKey* key = reghive::Walk(*m_hive, reghive::SplitPath(keyPath)))
    for (const auto& child : key->subkeys) names.push_back(child->name);
  return names;
}

std::vector<std::string> HiveText::ValueNames(std::string_view keyPath) const {
  std::vector<std::string> names;
  if (const reghive::RegKey* key = reghive::Walk(*m_hive, reghive::SplitPath(keyPath)))
    for (const reghive::RegValue& v : key->values) names.push_back(v.name);
  return names;
}

// A missing key or value leaves `*type` and `*data` untouched; either pointer may be null.
bool HiveText::GetValue(std::string_view keyPath, std::string_view name, DWORD* type, std::string* data) const {
  const reghive::RegKey* key = reghive::Walk(static_cast<const reghive::Hive&>(*m_hive), reghive::SplitPath(keyPath));
  const reghive::RegValue* value = key ? key->FindValue(name) : nullptr;
  if (!value) return false;
  if (type) *type = value->type;
  if (data) *data = value->data;
  return true;
}

void HiveText::SetString(std::string_view keyPath, std::string_view name, std::string_view text) {
  reghive::RegKey* key = &m_hive->root;
  for (const std::string& part : reghive::SplitPath(keyPath)) key = key->FindOrAdd(part, nullptr);
  reghive::RegValue* value = key->FindValue(name);
  if (!value) {
    key->values.push_back(reghive::RegValue{std::string(name), REG_SZ, std::string()});
    // The pointer is taken after push_back, which may move the values.
    value = &key->values.back();
  }
  value->type = REG_SZ;
  // The text ends at its first NUL; without one, find returns npos and substr keeps it whole.
  value->data = std::string(text.substr(0, text.find('\0')));
}

}  // namespace registry
