// The framework's binary file over the path layer, and a file in memory.
//
// CFile::Open resolves the name through tpath (both separators, mapped drives,
// components matched ignoring case). The share flags are accepted and have no
// effect here; there is no text translation, so typeText and typeBinary are
// the same. Read, Write, Seek and Close throw CFileException where the
// framework does; Open answers FALSE and fills the exception it is given.
//
// modeAtomic (with modeCreate and modeWrite or modeReadWrite) is the way to
// write a finished file: the bytes go to a temporary file beside the target
// (AtomicFile), and only a successful Close renames it over the target. Abort,
// the destructor, or a failed Close drop the temporary file and leave the
// previous target as it was, so an exception during a save never leaves half
// a file in place of a good one.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/CException.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class AtomicFile;

using LONGLONG = int64_t;
using ULONGLONG = uint64_t;

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
public:
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    modeAtomic = 0x10000  // this port's: write through a temporary file, see above
  };
  enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
  static constexpr int hFileNull = -1;

  CFile();
  // Opens the file; throws CFileException when it cannot.
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens the file with the flags above. FALSE when it cannot, with the cause,
  // errno and name in *pError when given. modeCreate empties an existing file
  // unless modeNoTruncate is set; a missing folder is badPath.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

  // Reads up to nCount bytes; fewer only at the end of the file (0 there).
  virtual UINT Read(void* lpBuf, UINT nCount);
  // Writes all nCount bytes or throws (diskFull, accessDenied, ...).
  virtual void Write(const void* lpBuf, UINT nCount);
  // Moves to lOff from begin, current or end; the new position. badSeek before the start.
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  // Cuts or extends (with zeros) the file to the length.
  virtual void SetLength(ULONGLONG dwNewLen);
  // Nothing is buffered in user space; kept for callers written against it.
  virtual void Flush();
  // Closes the file (an atomic file is put in place here); throws on failure.
  virtual void Close();
  // Closes without throwing; an atomic file is dropped.
  virtual void Abort();

  // The name as given to Open (or SetFilePath); its last component.
  virtual CString GetFilePath() const { return m_strFileName; }
  CString GetFileName() const;
  void SetFilePath(LPCTSTR lpszNewName) { m_strFileName = lpszNewName; }
  virtual bool IsOpen() const { return m_hFile != hFileNull; }

  // Deletes a file; throws CFileException when it cannot.
  static void Remove(LPCTSTR lpszFileName);

  int m_hFile = hFileNull;  // the descriptor, hFileNull when closed

private:
  BOOL OpenAtomic(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
  [[noreturn]] void ThrowErrno(int error) const;

  CString m_strFileName;
  std::unique_ptr<AtomicFile> m_atomic;
};

// A file in memory, growing as it is written. Close keeps the bytes, so a
// scratch archive's output can be taken after the archive is closed.
class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
public:
  CMemFile() = default;
  // A file holding a copy of the bytes, positioned at the start.
  CMemFile(const void* lpBuffer, UINT nBufferSize);
  explicit CMemFile(const std::vector<BYTE>& bytes) : CMemFile(bytes.data(), static_cast<UINT>(bytes.size())) {}

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetPosition() const override { return m_pos; }
  ULONGLONG GetLength() const override { return m_data.size(); }
  void SetLength(ULONGLONG dwNewLen) override;
  void Flush() override {}
  void Close() override {}
  void Abort() override {}
  bool IsOpen() const override { return true; }

  // Everything written so far.
  const std::vector<BYTE>& Bytes() const { return m_data; }

private:
  std::vector<BYTE> m_data;
  size_t m_pos = 0;
};
