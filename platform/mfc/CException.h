// The framework's exceptions.
//
// Convention: exceptions are thrown by value and caught by reference,
//   try { ... } catch (CArchiveException& e) { ... e.GetErrorMessage() ... }
//   catch (CException& e) { ... }       // any framework exception
// The C++ runtime owns the exception object, so there is no Delete: a handler
// neither frees nor must remember to free what it caught. Every framework
// exception is also a std::exception whose what() is the user's text.
#pragma once

#include <exception>
#include <string>

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class CException : public CObject, public std::exception {
  DECLARE_DYNAMIC(CException)
public:
  // The text for the user, "" when there is none to show (the user exception:
  // the user has been told already).
  CString GetErrorMessage() const { return Describe(); }
  // The text copied into a buffer of maxChars characters, cut to fit and
  // always terminated; FALSE (and an empty buffer) when there is no text.
  // The help context, when asked for, is always 0.
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;

  const char* what() const noexcept override;

protected:
  CException() = default;
  virtual CString Describe() const;

private:
  mutable std::string m_what;
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
public:
  enum {
    none,
    generic,
    readOnly,   // a write to an archive that loads
    endOfFile,  // the data ends before what is being read
    writeOnly,  // a read from an archive that stores
    badIndex,   // a reference to an object or class that was never read
    badClass,   // a class the program does not know, or not the one expected
    badSchema,  // a stored schema the class cannot read
    sharedObject  // this program's own: one object stored in two lists, which would delete it twice
  };

  explicit CArchiveException(int cause = none, LPCTSTR lpszArchiveName = nullptr)
      : m_cause(cause), m_strFileName(lpszArchiveName) {}

  int m_cause;
  CString m_strFileName;

protected:
  CString Describe() const override;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
public:
  enum {
    none,
    generic,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };

  explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr)
      : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

  // The cause for an operating-system error number (errno).
  static int OsErrorToException(LONG lOsError);
  // Throws the exception for errno value lOsError on the file.
  [[noreturn]] static void ThrowOsError(LONG lOsError, LPCTSTR lpszFileName = nullptr);

  int m_cause;
  LONG m_lOsError;  // errno, -1 when there is none
  CString m_strFileName;

protected:
  CString Describe() const override;
};

// Abandons the running command after the user has been told why.
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
public:
  CUserException() = default;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
public:
  CMemoryException() = default;

protected:
  CString Describe() const override;
};

[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = nullptr);
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr);
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowMemoryException();
