#include "platform/win/LowIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/win/Path.h"

namespace {
int PosixFlags(int flags) {
  int result = 0;
  switch (flags & 3) {
    case lowio::kWrOnly: result = O_WRONLY; break;
    case lowio::kRdWr: result = O_RDWR; break;
    default: result = O_RDONLY; break;
  }
  if (flags & lowio::kAppend) result |= O_APPEND;
  if (flags & lowio::kCreat) result |= O_CREAT;
  if (flags & lowio::kTrunc) result |= O_TRUNC;
  if (flags & lowio::kExcl) result |= O_EXCL;
  return result;
}

mode_t PosixMode(int permission) {
  // The runtime knows only "read-only" or not; the umask does the rest.
  return (permission & lowio::kIWrite) ? 0666 : 0444;
}
}  // namespace

int _sopen(const char* path, int flags, int /*shareMode*/, int permission) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return tpath::OpenFd(path, PosixFlags(flags), static_cast<int>(PosixMode(permission)));
}

int _open(const char* path, int flags, int permission) { return _sopen(path, flags, _SH_DENYNO, permission); }

int _read(int handle, void* buffer, unsigned int count) {
  if (count > INT_MAX) count = INT_MAX;
  for (;;) {
    ssize_t n = ::read(handle, buffer, count);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

int _write(int handle, const void* buffer, unsigned int count) {
  if (count > INT_MAX) {
    errno = EINVAL;
    return -1;
  }
  const char* p = static_cast<const char*>(buffer);
  unsigned int done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<unsigned int>(n);
  }
  return static_cast<int>(done);
}

long _lseek(int handle, long offset, int origin) {
  off_t r = ::lseek(handle, offset, origin);
  return r < 0 ? -1L : static_cast<long>(r);
}

long _tell(int handle) { return _lseek(handle, 0, SEEK_CUR); }

long _filelength(int handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

int _close(int handle) { return ::close(handle) == 0 ? 0 : -1; }
