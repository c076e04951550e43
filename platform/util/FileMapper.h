// A file mapped into memory. Files are mapped for reading only or for
// writing according to the program-wide setting of MakeReadWrite at the time
// they are opened. In read-only mode the bytes may still be changed in memory,
// but changes never reach the file; in read-write mode they do.
// Copies share one mapping, which the last copy to go unmaps.
#pragma once

#include <cassert>
#include <memory>
#include <string>

class FileMapperC {
public:
  FileMapperC() = default;
  // Opens and maps the file (see Open).
  explicit FileMapperC(const char* name);
  FileMapperC(const FileMapperC&) = default;
  FileMapperC& operator=(const FileMapperC&) = default;
  virtual ~FileMapperC();

  // Maps the whole file, found through the path layer, in the mode now set.
  // False, with nothing mapped, when the file is missing, cannot be opened in
  // that mode, is not a regular file, is empty or exceeds 2 GiB.
  bool Open(const char* name);
  // Unmaps (when no copy still holds the mapping) and forgets the file.
  void Close();

  // Sets whether files opened from now on are mapped for writing; returns the
  // previous setting (off at program start).
  static bool MakeReadWrite(bool readWrite);

  // Sets the mode for a scope; the mode found comes back at its end, also
  // when the scope changed it in between.
  class ScopedMode {
  public:
    explicit ScopedMode(bool readWrite) : m_previous(MakeReadWrite(readWrite)) {}
    ~ScopedMode() { MakeReadWrite(m_previous); }
    ScopedMode(const ScopedMode&) = delete;
    ScopedMode& operator=(const ScopedMode&) = delete;

  private:
    bool m_previous;
  };

  // The mapped bytes, null when nothing is mapped.
  unsigned char* GetMem() const { return m_pMem; }
  // The mapped bytes + offset (0 to Size()); null when nothing is mapped.
  unsigned char* GetPointer(int offset) const {
    assert(offset >= 0 && offset <= m_size);
    return m_pMem ? m_pMem + offset : nullptr;
  }
  bool IsFileMapped() const { return m_pMem != nullptr; }
  bool IsInWriteMode() const { return m_writeMode; }
  // The mapped size in bytes, 0 when nothing is mapped.
  int Size() const { return m_size; }
  // The name given to Open ("" before any).
  const char* GetName() const { return m_name.c_str(); }
  // The position of the open file handle, -1 when no file is open.
  long Position() const;

private:
  struct Mapping;

  int m_hFile = -1;
  unsigned char* m_pMem = nullptr;
  int m_size = 0;
  std::string m_name;
  bool m_writeMode = false;
  std::shared_ptr<Mapping> m_mapping;
};
