/*
 * Maps the runtime's integer-handle calls onto POSIX descriptors and, while a WriteGathering lives
 * on the thread, holds small writes back in memory. t_gathered points at that object's list, where
 * read, write, seek, length and close look up their handle; one that is not listed goes straight
 * to the system. Gathered bytes reach the file only through Put, so calls that need the real
 * position or length run it first. Once a Put has failed, later reads, writes and seeks on that
 * handle return -1.
 */
#include "platform/win/LowIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/win/Path.h"

namespace {
int PosixFlags(int flags) {
  int result = 0;
  // The low two bits pick the access mode, and the value 3 falls to read-only. 0x0301 becomes
  // O_WRONLY | O_CREAT | O_TRUNC; the text and binary bits are dropped.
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

namespace {

// Writes gathered in memory up to this much; a write as large goes at once,
// with what was gathered before it.
constexpr size_t kGatherLimit = 64 * 1024;

thread_local std::vector<lowio::WriteGathering::Gathered>* t_gathered = nullptr;

lowio::WriteGathering::Gathered* GatheredFor(int handle) {
  if (!t_gathered) return nullptr;
  for (auto& g : *t_gathered)
    if (g.handle == handle) return &g;
  return nullptr;
}

// Writes the pieces in order at the handle's position: all of them, or false.
bool WriteAllOf(int handle, iovec* pieces, int count, size_t* written) {
  *written = 0;
  while (count > 0) {
    const ssize_t n = ::writev(handle, pieces, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    *written += static_cast<size_t>(n);
    // writev may stop anywhere: with pieces of 10 and 100 bytes and 30 written, the first piece is
    // skipped and the second resumes 20 bytes in with 80 left.
    size_t left = static_cast<size_t>(n);
    while (count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return true;
}

// Writes what is gathered for the handle, then `size` more bytes of `data`.
bool Put(lowio::WriteGathering::Gathered& g, const void* data, size_t size) {
  if (g.failed) return false;
  iovec pieces[2] = {{g.bytes.data(), g.bytes.size()}, {const_cast<void*>(data), size}};
  iovec* first = g.bytes.empty() ? pieces + 1 : pieces;
  // With size 0 the last piece is left out, so an empty buffer gives count 0 and no system call.
  const int count = static_cast<int>(pieces + 2 - first) - (size == 0 ? 1 : 0);
  size_t written = 0;
  const bool ok = count == 0 || WriteAllOf(g.handle, first, count, &written);
  // Bytes that got out before a failure still move the position; the rest are dropped with the
  // buffer.
  g.position += static_cast<off_t>(written);
  g.bytes.clear();
  if (!ok) g.failed = true;
  return ok;
}

bool FlushHandle(int handle) {
  lowio::WriteGathering::Gathered* g = GatheredFor(handle);
  return !g || Put(*g, nullptr, 0);
}

}  // namespace

namespace lowio {

WriteGathering::WriteGathering(std::initializer_list<int> handles) : m_active(t_gathered == nullptr) {
  if (!m_active) return;  // another gathers on this thread: this one gathers nothing
  for (int handle : handles) {
    // A handle that cannot seek, such as a pipe, is not listed, so its writes go out directly.
    const off_t at = handle >= 0 ? ::lseek(handle, 0, SEEK_CUR) : -1;
    if (at >= 0) m_handles.push_back(Gathered{handle, at, {}, false});
  }
  t_gathered = &m_handles;
}

WriteGathering::~WriteGathering() {
  Flush();
  if (m_active) t_gathered = nullptr;
}

bool WriteGathering::Flush() {
  bool ok = true;
  // Put stands before ok so that one failed handle does not keep the others from being flushed.
  for (Gathered& g : m_handles) ok = Put(g, nullptr, 0) && ok;
  return ok;
}

}  // namespace lowio

int _read(int handle, void* buffer, unsigned int count) {
  if (count > INT_MAX) count = INT_MAX;
  lowio::WriteGathering::Gathered* g = GatheredFor(handle);
  if (g && !Put(*g, nullptr, 0)) return -1;
  for (;;) {
    ssize_t n = ::read(handle, buffer, count);
    if (n >= 0) {
      if (g) g->position += n;
      return static_cast<int>(n);
    }
    if (errno != EINTR) return -1;
  }
}

int _write(int handle, const void* buffer, unsigned int count) {
  if (count > INT_MAX) {
    errno = EINVAL;
    return -1;
  }
  if (lowio::WriteGathering::Gathered* g = GatheredFor(handle)) {
    if (g->failed) {
      errno = EIO;
      return -1;
    }
    // With 60000 bytes gathered, 6000 more would pass 65536, so both go out together in Put.
    // Success here means only that the bytes are in memory; a write error shows up in a later
    // call.
    if (count < kGatherLimit && g->bytes.size() + count <= kGatherLimit) {
      const char* p = static_cast<const char*>(buffer);
      g->bytes.insert(g->bytes.end(), p, p + count);
      return static_cast<int>(count);
    }
    return Put(*g, buffer, count) ? static_cast<int>(count) : -1;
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
  lowio::WriteGathering::Gathered* g = GatheredFor(handle);
  // Answers a plain position query without flushing: position 100 with 20 bytes gathered gives
  // 120.
  if (g && origin == SEEK_CUR && offset == 0 && !g->failed)
    return static_cast<long>(g->position + static_cast<off_t>(g->bytes.size()));
  if (g && !Put(*g, nullptr, 0)) return -1L;
  off_t r = ::lseek(handle, offset, origin);
  if (g && r >= 0) g->position = r;
  return r < 0 ? -1L : static_cast<long>(r);
}

long _tell(int handle) { return _lseek(handle, 0, SEEK_CUR); }

long _filelength(int handle) {
  if (!FlushHandle(handle)) return -1;
  struct stat st;
  if (::fstat(handle, &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

int _close(int handle) {
  const bool flushed = FlushHandle(handle);
  // The system may give the same number to the next file opened, so the entry must not outlive the
  // handle.
  if (t_gathered)
    std::erase_if(*t_gathered, [handle](const lowio::WriteGathering::Gathered& g) { return g.handle == handle; });
  // close comes first in the condition so that it runs even when the flush failed.
  return ::close(handle) == 0 && flushed ? 0 : -1;
}
