// A file written in full or not at all: the bytes go to a temporary file in
// the target's folder, which Commit renames over the target. A writer that is
// destroyed without Commit removes its temporary file and leaves the target
// as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class AtomicFile {
public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside the target; false when the folder
  // cannot be written (errno tells why).
  bool Open(std::string_view target);
  bool IsOpen() const { return m_fd >= 0; }

  // Writes all bytes; false once any write failed.
  bool Write(const void* data, size_t size);
  // Moves to an absolute offset of the temporary file (for back-patched headers).
  bool Seek(long long offset);
  long long Tell() const;

  // Flushes, closes and renames over the target. False when anything failed;
  // the target is then untouched.
  bool Commit();
  // Drops the temporary file.
  void Abandon();

  const std::string& TargetPath() const { return m_target; }
  int Descriptor() const { return m_fd; }

private:
  int m_fd = -1;
  bool m_failed = false;
  std::string m_target;
  std::string m_temp;
};

// Writes a whole file atomically; false on any failure.
bool WriteFileAtomically(std::string_view target, const void* data, size_t size);
