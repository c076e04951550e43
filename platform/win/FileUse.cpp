#include "platform/win/FileUse.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/util/Crc.h"
#include "platform/win/Path.h"

namespace fileuse {
namespace {

// The claim still holds the file that the path names.
bool NamesTheClaimedFile(int claim, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(claim, &held) == 0 && held.st_nlink > 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int Lock(int fd, int operation) {
  int rc;
  do rc = ::flock(fd, operation);
  while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

int Claim(std::string_view path) {
  const std::string resolved = tpath::Resolve(path);
  int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // A run removing the file holds it exclusively until it is gone; the claim
  // then finds it unlinked.
  if (Lock(fd, LOCK_SH) != 0 || !NamesTheClaimedFile(fd, resolved)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool RemoveUnlessClaimed(int claim, std::string_view path) {
  if (claim < 0) return false;
  const std::string resolved = tpath::Resolve(path);
  bool removed = Lock(claim, LOCK_EX | LOCK_NB) == 0 && NamesTheClaimedFile(claim, resolved) &&
                 ::unlink(resolved.c_str()) == 0;
  ::close(claim);
  return removed;
}

void Release(int claim) {
  if (claim >= 0) ::close(claim);
}

NameLock::NameLock(std::string_view folder, std::string_view name) {
  constexpr uint32_t kBytes = 1u << 16;
  const uint32_t h = CrcC::MakeCRC(name.data(), static_cast<unsigned long>(name.size()));
  const std::string path = tpath::Join(tpath::Resolve(folder), kLockFileName);
  m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (m_fd < 0) return;
  // Locks of the open file description: each NameLock its own, so threads of
  // one process exclude each other as processes do.
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = static_cast<off_t>(h % kBytes);
  byte.l_len = 1;
  int rc;
  do rc = ::fcntl(m_fd, F_OFD_SETLKW, &byte);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

NameLock::~NameLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing the description releases its lock
}

}  // namespace fileuse
