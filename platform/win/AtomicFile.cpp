#include "platform/win/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/win/Path.h"

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(std::string_view target) {
  Abandon();
  m_failed = false;
  m_target = tpath::Resolve(target);
  if (m_target.empty()) { errno = ENOENT; return false; }
  std::string folder = tpath::FolderOf(m_target);
  std::string tmpl = folder + "." + tpath::NameOf(m_target) + ".XXXXXX";
  m_fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (m_fd < 0) return false;
  m_temp = tmpl;
  // mkstemp makes 0600; a finished file gets the usual mode.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(m_fd, 0666 & ~mask);
  return true;
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (m_fd < 0 || m_failed) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(m_fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) { m_failed = true; return false; }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::Seek(long long offset) {
  if (m_fd < 0 || m_failed) return false;
  if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) { m_failed = true; return false; }
  return true;
}

long long AtomicFile::Tell() const {
  return m_fd < 0 ? -1 : static_cast<long long>(::lseek(m_fd, 0, SEEK_CUR));
}

bool AtomicFile::Commit() {
  if (m_fd < 0) return false;
  bool ok = !m_failed;
  ok = (::close(m_fd) == 0) && ok;
  m_fd = -1;
  if (ok) ok = std::rename(m_temp.c_str(), m_target.c_str()) == 0;
  if (!ok) ::unlink(m_temp.c_str());
  m_temp.clear();
  return ok;
}

void AtomicFile::Abandon() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}

bool WriteFileAtomically(std::string_view target, const void* data, size_t size) {
  AtomicFile f;
  return f.Open(target) && f.Write(data, size) && f.Commit();
}
