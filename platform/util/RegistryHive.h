// The registry's hives in memory and their text form: the file format that
// platform/util/Registry.h describes. Used by the hive files and the
// registry functions only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/Registry.h"

namespace reghive {

struct RegValue {
  std::string name;
  DWORD type = REG_SZ;
  std::string data;  // REG_SZ: the text; REG_DWORD: 4 little-endian bytes
};

struct RegKey {
  std::string name;
  std::vector<RegValue> values;
  std::vector<std::unique_ptr<RegKey>> subkeys;  // sorted by lower-cased name

  // The subkey of that name, ignoring case; null when there is none.
  RegKey* Find(std::string_view child) const;
  // The subkey of that name, added in its place when missing (*created is
  // then set).
  RegKey* FindOrAdd(std::string_view child, bool* created);
  // The value of that name, ignoring case; null when there is none.
  const RegValue* FindValue(std::string_view valueName) const;
  RegValue* FindValue(std::string_view valueName);
};

struct Hive {
  RegKey root;
  int badLines = 0;
};

using KeyPath = std::vector<std::string>;

// The names of a path joined by backslashes; empty names are skipped.
KeyPath SplitPath(std::string_view path);
// The key at the path below the hive's root; null when a key is missing.
const RegKey* Walk(const Hive& hive, const KeyPath& path);
RegKey* Walk(Hive& hive, const KeyPath& path);

// Reads the text of a hive file into the hive; every line that does not read
// as the format says is counted in badLines and skipped.
void ParseHive(std::string_view text, Hive* hive);
// The text of a hive file: the format's comment line, then every key with values.
std::string SerializeHive(const Hive& hive);

}  // namespace reghive
