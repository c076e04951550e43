/*
 * Replaces a file in one step, so that readers find either the old content or the new. Open
 * creates an unnamed file in the target's folder, or a temporarily named one where that is not
 * supported; Write and Seek fill it; Commit syncs it and links or renames it to the target. Until
 * then the target is untouched, and the destructor or another Open discards the work. Temporary
 * names carry the process id, by which later calls find and delete the files of processes that
 * ended.
 */
#include "platform/win/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/util/Crc.h"
#include "platform/win/Path.h"

namespace atomicfile {
namespace {

constexpr size_t kNameMax = 255;
constexpr size_t kRandomLetters = 6;
constexpr const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kNameAttempts = 100;

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

uint32_t NameHash(std::string_view text) { return CrcC::MakeCRC(text.data(), static_cast<unsigned long>(text.size())); }

std::string RandomLetters() {
  unsigned char bytes[kRandomLetters] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: the clock and a counter still differ between calls.
    static unsigned counter = 0;
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    uint32_t x = NameHash(std::to_string(t.tv_nsec) + "/" + std::to_string(++counter));
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(x & 0xFF);
      // The hash has 4 bytes for 6 letters, so the rotation makes the last two letters repeat the
      // first two.
      x = (x >> 8) | (x << 24);
    }
  }
  std::string s;
  for (unsigned char b : bytes) s += kAlphabet[b % (sizeof kAlphabet - 1)];
  return s;
}

// The folder part for system calls: "." for a bare name.
std::string CallFolder(std::string_view path) {
  std::string folder = tpath::FolderOf(path);
  return folder.empty() ? std::string(".") : folder;
}

std::string InFolder(std::string_view path, const std::string& name) { return tpath::FolderOf(path) + name; }

bool ProcessIsGone(long pid) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  // Signal 0 only asks whether the process exists. EPERM means that it does, under another user,
  // so only ESRCH counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// O_TMPFILE is refused this way where the file system has no unnamed files.
bool UnnamedUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Unnamed files are linked in through /proc when the kernel does not let
// an unprivileged process link the descriptor itself.
bool CanLinkUnnamed() { return ::access("/proc/self/fd", X_OK) == 0; }

int OpenUnnamed(const std::string& folder, mode_t mode) {
#ifdef O_TMPFILE
  // Checked before the file is made, since an unnamed file that cannot be linked would fail only
  // at Commit. The errno set here sends the callers on to CreateNamed.
  if (!CanLinkUnnamed()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
#else
  (void)folder;
  (void)mode;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

bool LinkDescriptor(int fd, const std::string& path) {
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Creates and opens a new file under a temporary name of the target; the fd,
// or -1 with errno set.
int CreateNamed(std::string_view target, std::string* name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string path = InFolder(target, TemporaryName(target));
    // O_EXCL makes a taken name fail instead of opening another writer's file; just that failure
    // is tried again with new letters.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *name = path;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string TemporaryName(std::string_view target) {
  std::string name = tpath::NameOf(target);
  const std::string tail = kMarker + std::to_string(static_cast<long>(::getpid())) + "-";
  // The room left in 255 bytes beside the dot, the tail and the 6 letters. A longer name is cut 9
  // bytes shorter still, for the '~' and the 8 hash digits computed from the whole name.
  const size_t room = kNameMax - 1 - tail.size() - kRandomLetters;
  if (name.size() > room) {
    char hash[10];
    std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(NameHash(name)));
    name = name.substr(0, room - (sizeof hash - 1)) + hash;
  }
  return "." + name + tail + RandomLetters();
}

bool IsTemporaryName(std::string_view fileName, long* pid) {
  const std::string_view marker(kMarker);
  if (fileName.size() < 1 + marker.size() + 3 + kRandomLetters || fileName.front() != '.') return false;
  // Read from the right, since the target's own name may hold dashes, digits or the marker: 6
  // letters, a dash, 1 to 10 digits, then the marker.
  const size_t letters = fileName.size() - kRandomLetters;
  for (size_t i = letters; i < fileName.size(); ++i)
    if (!IsAlnum(fileName[i])) return false;
  if (fileName[letters - 1] != '-') return false;
  size_t digits = letters - 1;
  while (digits > 0 && fileName[digits - 1] >= '0' && fileName[digits - 1] <= '9') --digits;
  const size_t count = letters - 1 - digits;
  if (count == 0 || count > 10 || digits < 1 + marker.size()) return false;
  if (fileName.substr(digits - marker.size(), marker.size()) != marker) return false;
  if (pid) *pid = std::strtol(std::string(fileName.substr(digits, count)).c_str(), nullptr, 10);
  return true;
}

void RemoveStaleTemporaries(std::string_view folder) {
  const std::string dirPath = folder.empty() ? std::string(".") : std::string(folder);
  DIR* dir = ::opendir(dirPath.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    long pid = 0;
    // Files of running processes, this one included, may still be in use and stay.
    if (IsTemporaryName(e->d_name, &pid) && ProcessIsGone(pid)) ::unlinkat(dirFd, e->d_name, 0);
  }
  ::closedir(dir);
}

int CreateUnnamedFile(std::string_view folder) {
  const std::string dir = folder.empty() ? std::string(".") : tpath::Resolve(folder);
  RemoveStaleTemporaries(dir);
  int fd = OpenUnnamed(dir, 0600);
  if (fd >= 0 || !UnnamedUnsupported(errno)) return fd;
  std::string name;
  fd = CreateNamed(tpath::Join(dir, "unnamed"), &name);
  // With the name gone the file lives until its last descriptor is closed, as an unnamed one does.
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Syncing a file need not store the folder entry that names it; fsync on the folder does.
bool FlushFolder(std::string_view folder) {
  const std::string dir = folder.empty() ? std::string(".") : std::string(folder);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace atomicfile

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(std::string_view target) {
  Abandon();
  m_failed = false;
  m_target = tpath::Resolve(target);
  if (m_target.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string folder = atomicfile::CallFolder(m_target);
  atomicfile::RemoveStaleTemporaries(folder);
  m_fd = atomicfile::OpenUnnamed(folder, 0666);
  if (m_fd >= 0) return true;
  if (!atomicfile::UnnamedUnsupported(errno)) return false;
  // A filled m_temp tells Commit to rename and Abandon to delete; it stays empty for an unnamed
  // file.
  m_fd = atomicfile::CreateNamed(m_target, &m_temp);
  if (m_fd < 0) return false;
  // A created file has the mode 0666 less the umask, as the target would.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(m_fd, 0666 & ~mask);
  return true;
}

// write may take fewer bytes than asked, so the loop goes on with the rest. A failure is
// remembered in m_failed, and Commit then leaves the target alone.
bool AtomicFile::Write(const void* data, size_t size) {
  if (m_fd < 0 || m_failed) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(m_fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_failed = true;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::Seek(long long offset) {
  if (m_fd < 0 || m_failed) return false;
  if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    m_failed = true;
    return false;
  }
  return true;
}

long long AtomicFile::Tell() const {
  return m_fd < 0 ? -1 : static_cast<long long>(::lseek(m_fd, 0, SEEK_CUR));
}

int AtomicFile::OpenAnotherDescriptor() const {
  if (m_fd < 0) {
    errno = EBADF;
    return -1;
  }
  // An unnamed file is opened again through its descriptor's link.
  const std::string path = m_temp.empty() ? "/proc/self/fd/" + std::to_string(m_fd) : m_temp;
  // A new open has its own file position, unlike dup, and starts at 0; the caller closes it.
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

CachedPagesRelease::CachedPagesRelease(std::string_view path) {
  // Not a link: the rename replaces the link, not the file it names.
  const int fd = tpath::OpenFd(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return;
  // The thread owns the descriptor and closes it; the catch does so when no thread starts.
  try {
    m_thread = std::thread([fd] {
      (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    });
  } catch (const std::system_error&) {
    ::close(fd);  // no thread to be had: the rename frees them
  }
}

CachedPagesRelease::~CachedPagesRelease() {
  if (m_thread.joinable()) m_thread.join();
}

bool AtomicFile::StartFlushing(long long offset, long long end) const {
  // An empty range is refused because sync_file_range takes a length of 0 as up to the end of the
  // file. The call only starts the writing; the fdatasync in Commit is what waits for it.
  if (m_fd < 0 || offset < 0 || end <= offset) return false;
  return ::sync_file_range(m_fd, offset, end - offset, SYNC_FILE_RANGE_WRITE) == 0;
}

bool AtomicFile::Commit() {
  if (m_fd < 0) return false;
  // The data must be on disk before the target's name leads to it, or a crash could leave that
  // name with incomplete content.
  bool ok = !m_failed && ::fdatasync(m_fd) == 0;
  if (ok && m_temp.empty()) {
    // A target that does not exist yet gets the file's first name; one that
    // exists is replaced by a rename, which needs a name in between.
    if (!atomicfile::LinkDescriptor(m_fd, m_target)) {
      ok = errno == EEXIST;
      for (int attempt = 0; ok && attempt < atomicfile::kNameAttempts; ++attempt) {
        std::string name = atomicfile::InFolder(m_target, atomicfile::TemporaryName(m_target));
        if (atomicfile::LinkDescriptor(m_fd, name)) {
          m_temp = name;
          break;
        }
        ok = errno == EEXIST;
      }
      // When all 100 names were taken, ok is still true but m_temp is empty, so both are tested.
      ok = ok && !m_temp.empty() && std::rename(m_temp.c_str(), m_target.c_str()) == 0;
    }
  } else if (ok) {
    ok = std::rename(m_temp.c_str(), m_target.c_str()) == 0;
  }
  // close stands first in the expression so that it runs even when ok is already false.
  ok = (::close(m_fd) == 0) && ok;
  m_fd = -1;
  if (!ok && !m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
  if (ok) atomicfile::FlushFolder(atomicfile::CallFolder(m_target));
  return ok;
}

void AtomicFile::Abandon() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  // Closing is enough to drop an unnamed file; a named one must also lose its name.
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}

bool WriteFileAtomically(std::string_view target, const void* data, size_t size) {
  AtomicFile f;
  // A failed step skips the rest, and the destructor discards the temporary file.
  return f.Open(target) && f.Write(data, size) && f.Commit();
}
