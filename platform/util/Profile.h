// The utility library's ini readers and writers, over the one ini engine
// (platform/ini/IniEngine.h has the file rules).
//
// String reads answer whether the key is present; a present key with an empty
// value is present. Integer reads take the leading decimal number of the value
// and give the default when the key is missing. The indexed ("Sub") forms
// address entry n of key K as the key "K[n]"; entry 0 also reads a plain "K"
// when "K[0]" is missing, and writes always use "K[n]".
#pragma once

#include "platform/ini/IniEngine.h"
#include "platform/mfc/CString.h"

class ProfileC {
public:
  // A file name without a folder names a file in the current folder.
  explicit ProfileC(const char* fileName);
  // Over an engine of its own choosing (an ini held in memory).
  explicit ProfileC(ini::IniEngine engine);

  // The key's number, the default when the key is missing.
  int GetInt(const char* section, const char* key, int defaultValue) const;
  // The key's value; false (and an empty value) when the key is missing.
  bool GetString(const char* section, const char* key, CString& value) const;
  // The same into a buffer, cut to size - 1 bytes and always terminated.
  bool GetString(const char* section, const char* key, char* buffer, int size) const;

  // Entry `index` of an indexed key, as GetInt and GetString.
  int GetSubInt(const char* section, const char* key, int index, int defaultValue) const;
  bool GetSubString(const char* section, const char* key, int index, CString& value) const;
  bool GetSubString(const char* section, const char* key, int index, char* buffer, int size) const;

  // Set a key ("%d" for numbers); false when the file cannot be written.
  bool WriteInt(const char* section, const char* key, int value);
  bool WriteString(const char* section, const char* key, const char* value);
  bool WriteSubInt(const char* section, const char* key, int index, int value);
  bool WriteSubString(const char* section, const char* key, int index, const char* value);

  const std::string& FileName() const { return m_engine.FileName(); }

private:
  ini::IniEngine m_engine;
};

// Reads the keys of one section of an ini file.
class TProfile {
public:
  TProfile(const char* fileName, const char* section);
  TProfile(ini::IniEngine engine, const char* section);

  // The key's number, the default when the key is missing.
  int GetInt(const char* key, int defaultValue) const;
  // Copies the key's value, or the default when the key is missing, cut to
  // size - 1 bytes and terminated; true when the key is present.
  bool GetString(const char* key, char* buffer, unsigned size, const char* defaultValue) const;

private:
  ini::IniEngine m_engine;
  std::string m_section;
};
