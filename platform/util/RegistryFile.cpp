/*
 * Loads, caches and rewrites registry hive files. LoadHive compares the file's current signature
 * with the one stored beside the parsed copy and parses again when they differ. ModifyHive passes
 * over that copy: it takes the lock file, reads the hive from disk, runs the change on its private
 * copy, replaces the file through AtomicFile and then caches the result. The cache has no lock of
 * its own, so callers hold RegistryLock around both.
 */
#include "platform/util/RegistryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/assettools/Log.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/FileSig.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace reghive {
namespace {

constexpr const char* kLockSuffix = ".lock";
constexpr const char* kBackupSuffix = ".bak";

enum class ReadResult { Ok, Missing, Unreadable };

// Reads and parses a hive file, with its identity.
ReadResult ReadHiveFile(const std::string& file, Hive* hive, FileSig* sig) {
  *hive = Hive();
  *sig = FileSig();
  int fd = tpath::OpenFd(file, O_RDONLY);
  // A path whose parent is not a folder (ENOTDIR) counts as missing too, so it loads as an empty
  // hive instead of an error.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size > registry::kMaxHiveFileSize) {
    ::close(fd);
    return ReadResult::Unreadable;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  while (have < text.size()) {
    ssize_t n = ::read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the file shrank after fstat; the short count then gives Unreadable instead
    // of a truncated hive.
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  bool ok = have == text.size();
  ::close(fd);
  if (!ok) return ReadResult::Unreadable;
  ParseHive(text, hive);
  *sig = FileSig::Of(st);
  return ReadResult::Ok;
}

struct CachedHive {
  FileSig sig;
  std::shared_ptr<const Hive> hive;
};

std::map<std::string, CachedHive>& HiveCache() {
  static std::map<std::string, CachedHive> cache;
  return cache;
}

// Holds the lock file of a hive for one change.
class HiveLock {
public:
  // The lock sits on a file of its own because AtomicFile puts a new file in the hive's place, and
  // a lock on the old one would not stop a process that opens the new one. flock belongs to each
  // open, so a change that calls ModifyHive for the same file would wait for itself.
  explicit HiveLock(const std::string& file) {
    m_fd = tpath::OpenFd(file + kLockSuffix, O_RDWR | O_CREAT, 0644);
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      ::close(m_fd);
      m_fd = -1;
      return;
    }
  }
  ~HiveLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  bool Held() const { return m_fd >= 0; }

private:
  int m_fd = -1;
};

}  // namespace

std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const Hive> LoadHive(const std::string& file) {
  struct stat st;
  FileSig now;
  if (::stat(file.c_str(), &st) == 0) now = FileSig::Of(st);
  auto& cache = HiveCache();
  auto it = cache.find(file);
  // A missing file leaves `now` at its default, which matches the default signature cached with
  // the empty hive of a missing file.
  if (it != cache.end() && it->second.sig == now && it->second.hive) return it->second.hive;
  auto hive = std::make_shared<Hive>();
  FileSig sig;
  ReadResult r = ReadHiveFile(file, hive.get(), &sig);
  if (r == ReadResult::Unreadable) {
    Error(FormatC("%s: the registry file cannot be read", file.c_str()).c_str());
    cache.erase(file);
    return nullptr;
  }
  cache[file] = {sig, hive};
  return hive;
}

LONG ModifyHive(const std::string& file, const Change& change) {
  if (!tpath::MakeDirs(tpath::FolderOf(file))) return ERROR_ACCESS_DENIED;
  HiveLock lock(file);
  if (!lock.Held()) return ERROR_ACCESS_DENIED;
  Hive hive;
  FileSig sig;
  if (ReadHiveFile(file, &hive, &sig) == ReadResult::Unreadable) {
    Error(FormatC("%s: the registry file cannot be read; nothing was changed", file.c_str()).c_str());
    return ERROR_ACCESS_DENIED;
  }
  bool changed = false;
  LONG rc = change(hive, &changed);
  if (rc != ERROR_SUCCESS || !changed) return rc;
  // SerializeHive writes only what was parsed, so the old file is copied aside first, and a failed
  // copy stops the change.
  if (hive.badLines > 0) {
    std::string backup = file + kBackupSuffix;
    if (!tpath::Copy(file, backup, false)) return ERROR_ACCESS_DENIED;
    Error(FormatC("%s: %d unreadable lines were dropped; the previous file is kept as %s", file.c_str(),
                  hive.badLines, backup.c_str()).c_str());
    hive.badLines = 0;
  }
  std::string text = SerializeHive(hive);
  AtomicFile out;
  struct stat st;
  // The fstat comes before Commit because Commit closes the descriptor.
  if (!out.Open(file) || !out.Write(text.data(), text.size()) || ::fstat(out.Descriptor(), &st) != 0 ||
      !out.Commit()) {
    HiveCache().erase(file);
    return ERROR_ACCESS_DENIED;
  }
  HiveCache()[file] = {FileSig::Of(st), std::make_shared<Hive>(std::move(hive))};
  return ERROR_SUCCESS;
}

}  // namespace reghive
