// The one ini engine behind every ini reader and writer of the program, with
// the semantics of the Windows private-profile functions:
//
// - "[section]" lines open a section; the name is the text between "[" and the
//   last "]", trimmed. A line that opens with "[" but has no "]" opens nothing.
// - "key=value" lines belong to the section above them; the key is the text
//   before the first "=", the value the text after it, both trimmed of blanks.
//   One pair of double quotes around the value is removed on reading.
// - Lines starting with ";" are comments; lines without "=" are ignored, and so
//   are keys above the first section.
// - Sections and keys match ignoring ASCII case; the first section of a name
//   is the one used, and within it the first key of a name.
// - A write replaces the first key's line in place ("key=value", the key as the
//   file spells it) and leaves every other byte of the file as it was; a new
//   key goes after the last key of its section, a new section at the end of the
//   file. New lines end in CRLF. Values are written as given.
// - A file name without a folder names a file in the current folder.
//
// Files are parsed once and kept in a process-wide cache; every read checks
// the file's identity (device, inode, size, modification time) and parses it
// again when another writer changed it (within a ReadSnapshot only the first). Every write goes to a temporary file
// renamed over the target, so a reader never sees half a file.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/Types.h"

namespace ini {

// Files larger than this are refused: reads give defaults, writes fail, so a
// stray huge file is neither loaded whole nor overwritten.
constexpr long long kMaxIniFileSize = 64ll * 1024 * 1024;

// The key that holds entry `index` of the indexed key `key`: "coefs[2]".
std::string IndexedKeyName(std::string_view key, int index);

// The number an integer read takes from a value: the leading signed decimal
// number after blanks ("12abc" gives 12, "abc" gives 0), wrapping at 32 bits
// as the Windows reader does; an empty value gives the default.
int ParseProfileInt(std::string_view value, int defaultValue);

// Copies text into a buffer of `size` bytes, cut to size - 1 bytes and
// terminated; returns the bytes copied. Nothing when there is no room.
size_t CopyToBuffer(std::string_view text, char* buffer, size_t size);

struct IniDocument;

// While one lives (on any thread), each ini file is looked at once, at its
// first read, and read from its parsed form after that: the reads of one
// command see one state of the file, without a look at it for each setting.
// Writes through the engine are seen at once as always; a change that another
// program makes meanwhile is seen by the first read after the last snapshot
// ends. Snapshots nest.
class ReadSnapshot {
public:
  ReadSnapshot();
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
};

// One ini file. Objects are cheap; all objects of one file share its parsed
// form, so a write through one is seen at once by the others.
class IniEngine {
public:
  explicit IniEngine(std::string_view fileName);
  // An ini held in memory, parsed from the text: the same reads and writes
  // with no file behind them (writes change only the text). Copies share it.
  static IniEngine FromText(std::string_view text);
  // The whole text as it stands (after writes); "" when the file cannot be read.
  std::string Text() const;

  const std::string& FileName() const { return m_fileName; }

  // The value of a key, or nothing when the file, the section or the key is
  // missing (or the file cannot be read).
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The value of a key, or the default when it is missing.
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // ParseProfileInt of the key's value, the default when the key is missing.
  int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

  // Entry `index` of an indexed key: "key[index]", for index 0 the plain "key"
  // when "key[0]" is missing.
  std::optional<std::string> FindIndexed(std::string_view section, std::string_view key, int index) const;

  // Sets a key (see the header comment). False when the file cannot be read or
  // written; the file is then as it was.
  bool Write(std::string_view section, std::string_view key, std::string_view value);
  // Writes "key[index]".
  bool WriteIndexed(std::string_view section, std::string_view key, int index, std::string_view value);
  // Removes the first key of that name from the first section of that name
  // (true also when there was none), or the whole section with its lines.
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

  // Forgets the parsed form: the next read parses the file (or the text held
  // in memory) again even when it looks unchanged.
  void Reload();

private:
  std::shared_ptr<IniDocument> Document() const;

  std::string m_fileName;
  std::shared_ptr<IniDocument> m_memory;  // set for an ini held in memory
};

}  // namespace ini

// The Windows private-profile functions over the engine.
//
// GetPrivateProfileStringA copies the value (or the default, whose trailing
// blanks are dropped; null means "") into the buffer, at most size - 1 bytes
// and a terminator, and returns the number of bytes copied. A null section or
// key (the Windows enumeration forms) copies nothing and returns 0.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
// The leading number of the value (ini::ParseProfileInt); the default when
// the key is missing or empty.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
// Sets the key; a null value removes the key, a null key the whole section.
// FALSE when the file cannot be written or the section is null.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
