// The asset-tools library's ini reader (LibProfileC) and its ini file record
// (IniFile), over the one ini engine (platform/ini/IniEngine.h).
#pragma once

#include "platform/ini/IniEngine.h"
#include "platform/win/Types.h"

// Reads a library ini. String reads answer whether the key is present and
// copy its value cut to size - 1 bytes (an empty text when it is missing).
// Their last argument says the key is required: a required key that is
// missing is reported with Error, so the log of an import names every texture
// whose required entries (the ball coefficients of its lies) fell back to a
// default; the import switches the error display off with ShowErrors(false).
class LibProfileC {
public:
  explicit LibProfileC(const char* fileName);
  // Over an engine of its own choosing (an ini held in memory).
  explicit LibProfileC(ini::IniEngine engine);

  // The key's number (leading decimal digits), the default when missing.
  int GetInt(const char* section, const char* key, int defaultValue) const;
  // The key's value; false when it is missing.
  bool GetString(const char* section, const char* key, char* buffer, int size, bool required) const;
  // Entry `index` of an indexed key: "key[index]", for 0 also a plain "key".
  bool GetSubString(const char* section, const char* key, int index, char* buffer, int size, bool required) const;

private:
  ini::IniEngine m_engine;
};

enum IniErrorFlag_e {
  kIniErrorNone = 0,
  kIniErrorNameTooLong = 1,  // SetFileName refused a name that does not fit the buffer
  kIniErrorNoName = 2,       // SetFileName was given no name
};

// An ini file's name and state. The name buffer is the object's own, so a
// copy never shares or overruns another object's buffer.
class IniFile {
public:
  // Room for a path of MAX_PATH - 1 characters and its terminator.
  static constexpr size_t kFileNameSize = MAX_PATH;

  IniFile() = default;
  explicit IniFile(const char* fileName) { SetFileName(fileName); }
  IniFile(const IniFile& other) { *this = other; }
  IniFile& operator=(const IniFile& other);

  void SetErrorFlag(IniErrorFlag_e flag) { m_errorFlag = flag; }
  IniErrorFlag_e ErrorFlag() const { return static_cast<IniErrorFlag_e>(m_errorFlag); }
  // Non-zero when the last SetFileName took its name.
  int IsOk() const { return m_state; }
  // Copies the name with its terminator into the buffer. A name that does not
  // fit is refused (the buffer becomes empty, the error flag is set, IsOk is
  // false), so a cut name never points at another file.
  void SetFileName(const char* fileName);
  const char* FileName() const { return m_fileName; }

private:
  char m_buffer[kFileNameSize] = {};
  char* m_fileName = m_buffer;
  int32_t m_errorFlag = kIniErrorNone;
  int32_t m_state = 0;
};
