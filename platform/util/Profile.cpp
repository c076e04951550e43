/*
 * Adapts C-string callers to the ini engine, which does the lookups and writes. Null pointers
 * become empty views on the way in, and an optional result becomes a presence flag plus a value on
 * the way out. ProfileC takes the section with each call, while TProfile fixes it at construction
 * and only reads.
 */
#include "platform/util/Profile.h"

#include <utility>

using ini::CopyToBuffer;

namespace {
// A string_view must not be built from a null pointer, so null becomes an empty view here. The
// view does not own the text, which must outlive the call using it.
std::string_view View(const char* text) { return text ? std::string_view(text) : std::string_view(); }
}  // namespace

ProfileC::ProfileC(const char* fileName) : m_engine(View(fileName)) {}

ProfileC::ProfileC(ini::IniEngine engine) : m_engine(std::move(engine)) {}

int ProfileC::GetInt(const char* section, const char* key, int defaultValue) const {
  return m_engine.GetInt(View(section), View(key), defaultValue);
}

bool ProfileC::GetString(const char* section, const char* key, CString& value) const {
  std::optional<std::string> v = m_engine.Find(View(section), View(key));
  // The output is assigned even when the key is missing, so a caller's earlier value does not
  // survive a failed read.
  value = v ? CString(*v) : CString();
  return v.has_value();
}

bool ProfileC::GetString(const char* section, const char* key, char* buffer, int size) const {
  std::optional<std::string> v = m_engine.Find(View(section), View(key));
  // A negative size would turn into a huge size_t, so zero and below are passed as 0.
  CopyToBuffer(v ? *v : std::string_view(), buffer, size > 0 ? static_cast<size_t>(size) : 0);
  return v.has_value();
}

int ProfileC::GetSubInt(const char* section, const char* key, int index, int defaultValue) const {
  std::optional<std::string> v = m_engine.FindIndexed(View(section), View(key), index);
  // The default is used for a missing entry and is also handed to the parser for a present one.
  return v ? ini::ParseProfileInt(*v, defaultValue) : defaultValue;
}

bool ProfileC::GetSubString(const char* section, const char* key, int index, CString& value) const {
  std::optional<std::string> v = m_engine.FindIndexed(View(section), View(key), index);
  value = v ? CString(*v) : CString();
  return v.has_value();
}

bool ProfileC::GetSubString(const char* section, const char* key, int index, char* buffer, int size) const {
  std::optional<std::string> v = m_engine.FindIndexed(View(section), View(key), index);
  CopyToBuffer(v ? *v : std::string_view(), buffer, size > 0 ? static_cast<size_t>(size) : 0);
  return v.has_value();
}

bool ProfileC::WriteInt(const char* section, const char* key, int value) {
  return m_engine.Write(View(section), View(key), std::to_string(value));
}

bool ProfileC::WriteString(const char* section, const char* key, const char* value) {
  // A null value is written as an empty one; it does not remove the key.
  return m_engine.Write(View(section), View(key), View(value));
}

bool ProfileC::WriteSubInt(const char* section, const char* key, int index, int value) {
  return m_engine.WriteIndexed(View(section), View(key), index, std::to_string(value));
}

bool ProfileC::WriteSubString(const char* section, const char* key, int index, const char* value) {
  return m_engine.WriteIndexed(View(section), View(key), index, View(value));
}

// The section name is copied into m_section, so the caller's string need not outlive the object.
TProfile::TProfile(const char* fileName, const char* section) : m_engine(View(fileName)), m_section(View(section)) {}

TProfile::TProfile(ini::IniEngine engine, const char* section) : m_engine(std::move(engine)), m_section(View(section)) {}

int TProfile::GetInt(const char* key, int defaultValue) const {
  return m_engine.GetInt(m_section, View(key), defaultValue);
}

bool TProfile::GetString(const char* key, char* buffer, unsigned size, const char* defaultValue) const {
  std::optional<std::string> v = m_engine.Find(m_section, View(key));
  // Unlike ProfileC, a missing key puts the default in the buffer, or an empty text when the
  // default is null. The result is still false then, so it tells a stored value from the default.
  CopyToBuffer(v ? std::string_view(*v) : View(defaultValue), buffer, size);
  return v.has_value();
}
