/*
 * Wraps POSIX descriptors in the framework's file interface, and gives the same interface over a
 * byte vector for files in memory. Open ends either with a plain descriptor in m_hFile or, for
 * modeAtomic, with an AtomicFile in m_atomic whose descriptor m_hFile only mirrors. Reading,
 * seeking and sizing use m_hFile in both cases, while Write, Close, Abort and the destructor must
 * ask m_atomic first. Open reports failure through Fill; the later calls throw. CMemFile overrides
 * the data calls and works on m_data and m_pos alone.
 */
#include "platform/mfc/CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/win/AtomicFile.h"
#include "platform/win/Path.h"

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {

constexpr UINT kAccessMask = 0x3;

// The access modes are values of a two-bit field, not separate flags, and modeRead is 0, so the
// field is masked and compared: 0x1001 (modeCreate with modeWrite) masks to 1 and gives O_WRONLY.
int AccessFlags(UINT nOpenFlags) {
  switch (nOpenFlags & kAccessMask) {
    case CFile::modeWrite:
      return O_WRONLY;
    case CFile::modeReadWrite:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

// Windows tells a missing folder (badPath) from a missing file (fileNotFound);
// when creating, only the folder can be missing.
void Fill(CFileException* pError, int error, UINT nOpenFlags, LPCTSTR name) {
  if (!pError) return;
  pError->m_lOsError = error;
  pError->m_cause = CFileException::OsErrorToException(error);
  if (error == ENOENT && (nOpenFlags & CFile::modeCreate)) pError->m_cause = CFileException::badPath;
  pError->m_strFileName = name;
}

int SeekWhence(UINT nFrom) {
  switch (nFrom) {
    case CFile::current:
      return SEEK_CUR;
    case CFile::end:
      return SEEK_END;
    default:
      return SEEK_SET;
  }
}

}  // namespace

CFile::CFile() = default;

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) throw e;
}

// A destructor must not throw, so the result of closing is dropped here; a caller who needs to
// know that the data was written calls Close first.
CFile::~CFile() {
  if (m_atomic) {
    m_atomic->Abandon();
  } else if (m_hFile != hFileNull) {
    ::close(m_hFile);
  }
  m_hFile = hFileNull;
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  assert(m_hFile == hFileNull && "CFile::Open on an open file");
  m_strFileName = lpszFileName;
  if (nOpenFlags & modeAtomic) return OpenAtomic(lpszFileName, nOpenFlags, pError);

  int flags = AccessFlags(nOpenFlags);
  // modeCreate with modeWrite gives O_WRONLY, O_CREAT and O_TRUNC; adding modeNoTruncate leaves
  // out O_TRUNC and keeps the old bytes.
  if (nOpenFlags & modeCreate) flags |= O_CREAT | ((nOpenFlags & modeNoTruncate) ? 0 : O_TRUNC);
  int fd = tpath::OpenFd(lpszFileName ? lpszFileName : "", flags, 0666);
  if (fd < 0) {
    Fill(pError, errno, nOpenFlags, lpszFileName);
    return FALSE;
  }
  // A folder opens for reading here; on Windows it is refused.
  struct stat st;
  // The check is made on the open descriptor, so it concerns exactly what was opened. m_hFile is
  // not set yet, so the descriptor has to be closed here or nothing would close it.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fill(pError, EISDIR, nOpenFlags, lpszFileName);
    return FALSE;
  }
  m_hFile = fd;
  return TRUE;
}

BOOL CFile::OpenAtomic(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  assert((nOpenFlags & modeCreate) && (nOpenFlags & kAccessMask) != modeRead && !(nOpenFlags & modeNoTruncate) &&
         "modeAtomic replaces the whole file");
  std::string name = lpszFileName ? lpszFileName : "";
  std::string target = tpath::Resolve(name);
  // Replacing a file by renaming would pass over a write-protected target.
  struct stat st;
  // A target that does not exist yet has no protection to respect, so a failing stat is no error
  // here.
  if (!target.empty() && ::stat(target.c_str(), &st) == 0) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : (::access(target.c_str(), W_OK) != 0 ? EACCES : 0);
    if (error) {
      Fill(pError, error, nOpenFlags, lpszFileName);
      return FALSE;
    }
  }
  auto file = std::make_unique<AtomicFile>();
  if (!file->Open(name)) {
    Fill(pError, errno ? errno : EIO, nOpenFlags, lpszFileName);
    return FALSE;
  }
  // Both members are set only after every check has passed, so a failed open leaves the object
  // closed. The number is copied before the move empties the local pointer.
  m_hFile = file->Descriptor();
  m_atomic = std::move(file);
  return TRUE;
}

void CFile::ThrowErrno(int error) const { CFileException::ThrowOsError(error, m_strFileName); }

// One read call may return less than asked, so the loop goes on until the count is met or a read
// gives 0. With 4 bytes left and nCount 10, the calls give 4 and then 0, and the result is 4.
UINT CFile::Read(void* lpBuf, UINT nCount) {
  assert(IsOpen());
  char* p = static_cast<char*>(lpBuf);
  UINT done = 0;
  while (done < nCount) {
    ssize_t n = ::read(m_hFile, p + done, nCount - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno);
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  assert(IsOpen());
  if (m_atomic) {
    if (!m_atomic->Write(lpBuf, nCount)) ThrowErrno(errno ? errno : EIO);
    return;
  }
  const char* p = static_cast<const char*>(lpBuf);
  UINT done = 0;
  while (done < nCount) {
    ssize_t n = ::write(m_hFile, p + done, nCount - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 makes no progress and would loop for ever, so it is reported as a
    // full disk.
    if (n <= 0) ThrowErrno(n < 0 ? errno : ENOSPC);
    done += static_cast<UINT>(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  assert(IsOpen());
  // Seek(-4, end) on a 10-byte file gives 6. A position past the end is accepted, and the file
  // grows only when something is written there.
  off_t pos = ::lseek(m_hFile, static_cast<off_t>(lOff), SeekWhence(nFrom));
  if (pos < 0) throw CFileException(CFileException::badSeek, errno, m_strFileName);
  return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetPosition() const {
  assert(IsOpen());
  off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
  if (pos < 0) throw CFileException(CFileException::badSeek, errno, m_strFileName);
  return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
  assert(IsOpen());
  struct stat st;
  if (::fstat(m_hFile, &st) != 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  assert(IsOpen());
  // off_t is signed, so a larger length has to be refused before the cast.
  if (dwNewLen > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max())) ThrowErrno(EFBIG);
  // ftruncate leaves the file position where it was, unlike CMemFile::SetLength, which pulls it
  // back to the new end.
  if (::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0) ThrowErrno(errno);
}

void CFile::Flush() {}

void CFile::Close() {
  if (m_atomic) {
    // Cleared first so that a failed Commit that sets no errno is reported as EIO and not as some
    // earlier error. The value is saved before the reset, which may change errno.
    errno = 0;
    bool ok = m_atomic->Commit();
    int error = errno;
    m_atomic.reset();
    m_hFile = hFileNull;
    if (!ok) ThrowErrno(error ? error : EIO);
    return;
  }
  if (m_hFile == hFileNull) return;
  int fd = m_hFile;
  // Forgotten before the call, so that a throw below cannot lead the destructor to close the same
  // number again, by then perhaps another file's.
  m_hFile = hFileNull;
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
}

void CFile::Abort() {
  if (m_atomic) {
    m_atomic->Abandon();
    m_atomic.reset();
  } else if (m_hFile != hFileNull) {
    ::close(m_hFile);
  }
  m_hFile = hFileNull;
}

CString CFile::GetFileName() const { return CString(tpath::NameOf(m_strFileName.view())); }

void CFile::Remove(LPCTSTR lpszFileName) {
  if (!tpath::Remove(lpszFileName ? lpszFileName : "")) CFileException::ThrowOsError(errno, lpszFileName);
}

CMemFile::CMemFile(const void* lpBuffer, UINT nBufferSize)
    : m_data(static_cast<const BYTE*>(lpBuffer), static_cast<const BYTE*>(lpBuffer) + nBufferSize) {}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  // Seek may leave m_pos past the end; without this test the unsigned subtraction below would wrap
  // to a huge count.
  if (m_pos >= m_data.size()) return 0;
  size_t n = std::min(static_cast<size_t>(nCount), m_data.size() - m_pos);
  std::memcpy(lpBuf, m_data.data() + m_pos, n);
  m_pos += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  // With 4 bytes held and m_pos 10, writing 2 bytes resizes to 12 and leaves bytes 4 to 9 zero. A
  // write inside the data overwrites in place and keeps what follows.
  if (m_data.size() < m_pos + nCount) m_data.resize(m_pos + nCount);  // a gap after a far seek is zeros
  std::memcpy(m_data.data() + m_pos, lpBuf, nCount);
  m_pos += nCount;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
  LONGLONG base = nFrom == current ? static_cast<LONGLONG>(m_pos)
                  : nFrom == end   ? static_cast<LONGLONG>(m_data.size())
                                   : 0;
  // The first half refuses a position before the start: with 10 bytes, Seek(-11, end) would give
  // -1. The second tests for overflow without doing the addition. m_pos is unchanged when this
  // throws.
  if ((lOff < 0 && base + lOff < 0) || (lOff > 0 && base > std::numeric_limits<LONGLONG>::max() - lOff))
    throw CFileException(CFileException::badSeek, EINVAL, GetFilePath());
  m_pos = static_cast<size_t>(base + lOff);
  return m_pos;
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
  m_data.resize(static_cast<size_t>(dwNewLen));
  if (m_pos > m_data.size()) m_pos = m_data.size();
}
