/*
 * Answers key lookups in an ini through the engine a reader owns, and separately keeps a file name
 * with its status in a fixed buffer. Integer reads go straight to the engine, while both string
 * reads look up an optional value and hand it to one shared helper, which fills the caller's
 * buffer and logs a missing required key. The name record is not tied to the reader, and nothing
 * here opens the file it names.
 */
#include "platform/assettools/LibProfile.h"

#include <cstring>
#include <utility>

#include "platform/assettools/Log.h"
#include "platform/win/Number.h"

namespace {

// A string_view must not be built from a null pointer, so null becomes an empty view.
std::string_view View(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// Copies the value (or nothing) into the buffer and reports a required key
// that is missing.
bool Answer(const std::optional<std::string>& value, const ini::IniEngine& engine, const char* section,
            const std::string& key, char* buffer, int size, bool required) {
  // The buffer is filled before the missing key is reported, so the caller finds an empty text
  // there even when the answer is false.
  ini::CopyToBuffer(value ? std::string_view(*value) : std::string_view(), buffer,
                    size > 0 ? static_cast<size_t>(size) : 0);
  if (!value && required)
    Error(FormatC("%s: section [%s] has no key \"%s\"", engine.FileName().c_str(), section ? section : "",
                  key.c_str()).c_str());
  return value.has_value();
}

}  // namespace

LibProfileC::LibProfileC(const char* fileName) : m_engine(View(fileName)) {}

LibProfileC::LibProfileC(ini::IniEngine engine) : m_engine(std::move(engine)) {}

int LibProfileC::GetInt(const char* section, const char* key, int defaultValue) const {
  return m_engine.GetInt(View(section), View(key), defaultValue);
}

bool LibProfileC::GetString(const char* section, const char* key, char* buffer, int size, bool required) const {
  return Answer(m_engine.Find(View(section), View(key)), m_engine, section, std::string(View(key)), buffer, size,
                required);
}

bool LibProfileC::GetSubString(const char* section, const char* key, int index, char* buffer, int size,
                               bool required) const {
  return Answer(m_engine.FindIndexed(View(section), View(key), index), m_engine, section,
                ini::IndexedKeyName(View(key), index), buffer, size, required);
}

IniFile& IniFile::operator=(const IniFile& other) {
  if (this != &other) {
    std::memcpy(m_buffer, other.m_fileName, kFileNameSize);
    // The pointer must lead to this object's own buffer; copying the other's pointer would tie
    // this name to the other object's lifetime.
    m_fileName = m_buffer;
    m_errorFlag = other.m_errorFlag;
    m_state = other.m_state;
  }
  return *this;
}

void IniFile::SetFileName(const char* fileName) {
  size_t length = fileName ? std::strlen(fileName) : 0;
  if (!fileName || length >= kFileNameSize) {
    m_fileName[0] = '\0';
    m_errorFlag = fileName ? kIniErrorNameTooLong : kIniErrorNoName;
    m_state = 0;
    if (fileName) Error(FormatC("Ini file name of %zu characters is too long", length).c_str());
    return;
  }
  std::memcpy(m_fileName, fileName, length + 1);
  m_errorFlag = kIniErrorNone;
  m_state = 1;
}
