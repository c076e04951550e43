// A file written in full or not at all: the bytes go to a temporary file in
// the target's folder, which Commit flushes and renames over the target. A
// writer that is destroyed without Commit leaves the target as it was.
//
// The temporary file has no name where the file system allows it (O_TMPFILE),
// so a writer that is killed leaves nothing behind; it gets a name only for
// the moment of the rename. Elsewhere it is named
// ".<target name>.tallowmere-<pid>-XXXXXX" (the name cut and hashed so that it
// always fits in a file name), and every writer first removes the program's
// temporaries in its folder whose process is gone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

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

  // Starts writing the bytes from `offset` up to `end` to disk and returns
  // without waiting for them, so that Commit has less left to wait for. Only
  // a hint: the file's bytes and Commit are the same without it. False when
  // the system did not take it.
  bool StartFlushing(long long offset, long long end) const;

  // Flushes the file to disk, renames it over the target and flushes the
  // folder, so the new file survives a crash once Commit has answered. False
  // when anything failed; the target is then untouched.
  bool Commit();
  // Drops the temporary file.
  void Abandon();

  const std::string& TargetPath() const { return m_target; }
  int Descriptor() const { return m_fd; }
  // A second way into the temporary file, with a position of its own, so
  // that one region can be written while another is written through
  // Descriptor(). The caller closes it before Commit; -1 with errno set when
  // none can be opened.
  int OpenAnotherDescriptor() const;

private:
  int m_fd = -1;
  bool m_failed = false;
  std::string m_target;
  std::string m_temp;  // the temporary file's name; empty while it has none
};

// While one lives, a thread of its own drops the cached pages of the file at
// the path, which a commit is about to replace: the rename over it then has
// fewer pages to free, and the thread did that work beside the writer. Only
// a hint: the file's bytes stay as they are, and nothing fails.
class CachedPagesRelease {
public:
  explicit CachedPagesRelease(std::string_view path);
  ~CachedPagesRelease();  // waits for the thread
  CachedPagesRelease(const CachedPagesRelease&) = delete;
  CachedPagesRelease& operator=(const CachedPagesRelease&) = delete;

private:
  std::thread m_thread;
};

// Writes a whole file atomically; false on any failure.
bool WriteFileAtomically(std::string_view target, const void* data, size_t size);

namespace atomicfile {

// The marker in the names of the program's temporary files.
constexpr const char* kMarker = ".tallowmere-";

// A name for a temporary file of the target in the target's folder, unique
// to this process: ".<name>.tallowmere-<pid>-" followed by six random
// letters and digits. Always a valid file name, whatever the target's length.
std::string TemporaryName(std::string_view target);

// True when the file name has the form of TemporaryName; *pid gets the
// process that made it.
bool IsTemporaryName(std::string_view fileName, long* pid);

// Removes the program's temporary files in the folder ("" is the current
// folder) whose process has ended. Files of running processes, and every
// other file, stay.
void RemoveStaleTemporaries(std::string_view folder);

// An open read-write file in the folder that has no name and disappears when
// it is closed (also when the process is killed); -1 with errno set when the
// folder cannot take one. Where the file system has no unnamed files, the
// file is created exclusively under a temporary name and unlinked at once.
int CreateUnnamedFile(std::string_view folder);

// Flushes a folder's entries to disk (after a rename into it); false when
// the folder cannot be opened or flushed.
bool FlushFolder(std::string_view folder);

}  // namespace atomicfile
